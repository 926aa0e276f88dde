/*
 * Drives Setup mode from argument words to the script host's exit, with a fake platform that
 * records calls and an in-memory package. Small tables cover the parser, the command builders and
 * the exit-code rule; the RunSetupTest cases then call runSetup and check results, recorded calls
 * and console text. The order of calls is part of what is tested: arguments, package verification,
 * elevation, the sweep of stale folders, then this launch's own folder. The window path reports
 * failures through the returned Status, while the write-back path tells a failed command in the
 * console and returns no error for it.
 */
#include "cmd/kavori-setup/setup_mode.h"

#include <algorithm>
#include <functional>

#include "cmd/kavori-setup/hold_test_support.h"
#include "cmd/kavori-setup/launcher.h"
#include "cmd/kavori-setup/platform_fake.h"
#include "cmd/kavori-setup/setup_fixture.h"
#include "gtest/gtest.h"

namespace kavori {
namespace {

// The script host's module path: the system's own module folders only.
const char kModulePath[] =
    "PSModulePath=C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\Modules;C:\\Program "
    "Files\\WindowsPowerShell\\Modules";
const char kArguments[] =
    "Kavori Setup takes no arguments except -WriteBack on, off, status or limits.";
const char kPressEnter[] = "Press Enter to close.\r\n";
const char kAgain[] = "Open Kavori Setup again to see the result.";

// Accepted rows expect the table's spelling, not the typed one, because the result is passed on to
// an elevated copy and to the script. Refused rows show that matching is by whole words and exact
// count: "on " with a trailing space fails, and so does -Reenroll after "off".
TEST(parseWriteBack, Table) {
  using Words = std::vector<std::string>;
  struct Case {
    Words words;
    Words command;  // empty with |refused| false: no command
    bool refused;
  } cases[] = {
      {{}, {}, false},
      {{"-WriteBack", "on"}, {"-WriteBack", "on"}, false},
      {{"-writeback", "ON"}, {"-WriteBack", "on"}, false},
      {{"-WriteBack", "on", "-reenroll"}, {"-WriteBack", "on", "-Reenroll"}, false},
      {{"-WRITEBACK", "Off"}, {"-WriteBack", "off"}, false},
      {{"-WriteBack", "status"}, {"-WriteBack", "status"}, false},
      {{"-WriteBack", "LIMITS"}, {"-WriteBack", "limits"}, false},
      {{"-WriteBack"}, {}, true},
      {{"-WriteBack", "maybe"}, {}, true},
      {{"/WriteBack", "on"}, {}, true},
      {{"-WriteBack", "off", "-Reenroll"}, {}, true},
      {{"-WriteBack", "on", "-Reenroll", "x"}, {}, true},
      {{"-WriteBack:on"}, {}, true},
      {{""}, {}, true},
      {{"-WriteBack", "on "}, {}, true},
      // Only A to Z change case: the Kelvin sign is no "k".
      {{"-WriteBac\xE2\x84\xAA", "on"}, {}, true},
  };
  for (const Case& c : cases) {
    // Brackets keep an empty word and a trailing space visible in a failure, as in
    // "[-WriteBack][on ]".
    std::string label;
    for (const std::string& w : c.words)
      label += "[" + w + "]";
    // Starts non-empty so that the row without words proves parseWriteBack clears the command.
    // Leftover words would make runSetup take the write-back path instead of opening the window.
    WriteBack command = {"stale"};
    Status err = parseWriteBack(c.words, &command);
    if (c.refused) {
      EXPECT_EQ(err ? err->message : "accepted", kArguments) << label;
    } else {
      EXPECT_FALSE(err) << label;
      EXPECT_EQ(command, c.command) << label;
    }
  }
}

TEST(scriptHostCommands, SetupAndWriteBack) {
  const std::string sys = "C:\\Windows\\system32", folder = "C:\\Program Files\\KavoriSetup-9",
                    launcher = "D:\\Kavori Installer";
  EXPECT_EQ(setupCommand(sys, folder, launcher),
            (std::vector<std::string>{
                "C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe", "-NoProfile",
                "-STA", "-ExecutionPolicy", "Bypass", "-File",
                "C:\\Program Files\\KavoriSetup-9\\Setup.ps1", "-InstallerFolder", launcher}));
  EXPECT_EQ(
      writeBackCommand(sys, folder, launcher, {"-WriteBack", "on", "-Reenroll"}),
      (std::vector<std::string>{"C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe",
                                "-NoProfile", "-ExecutionPolicy", "Bypass", "-File",
                                "C:\\Program Files\\KavoriSetup-9\\Invoke-Writeback.ps1",
                                "-Command", "on", "-Reenroll", "-InstallerFolder", launcher}));
  // Seven items come first, from the script host at 0 to -Command at 6, so index 7 holds the first
  // word after -WriteBack. The "-WriteBack" word itself is dropped.
  EXPECT_EQ(writeBackCommand(sys, folder, launcher, {"-WriteBack", "status"})[7], "status");
}

TEST(setupExitError, Table) {
  EXPECT_FALSE(setupExitError(std::nullopt, 0));
  EXPECT_FALSE(setupExitError(std::nullopt, 3));
  // 1, 2 and 4 surround the accepted 3, so a range check in place of the two exact values would
  // fail here.
  for (std::uint32_t code : {1u, 2u, 4u, 0xC000013Au})
    EXPECT_EQ(setupExitError(std::nullopt, code)->message, kAgain) << code;
  // A run error outweighs exit code 0, and its own text "wait: x" is replaced by the general
  // message.
  EXPECT_EQ(setupExitError(fail("wait: x"), 0)->message, kAgain);
}

// Each test starts with a sound package, a fresh fake platform and fresh control events, changes
// what it needs and then calls runIt.
class RunSetupTest : public ::testing::Test {
 protected:
  // The folder name has a space, so the expected command lines also check quoting.
  RunSetupTest() { platform.executable = "D:\\Kavori Installer\\kavori-setup.exe"; }
  // The tree is built at the call, so changes to the fixture count as long as they are made before
  // it.
  Status runIt() { return runSetup(platform, events, fixture.tree()); }
  // Compares prefixes because recorded calls can carry their arguments, as in "shellRunAs
  // D:\\...".
  bool called(const std::string& prefix) {
    for (const std::string& call : platform.calls()) {
      if (call.compare(0, prefix.size(), prefix) == 0)
        return true;
    }
    return false;
  }
  // A call that was not made gets the size of the list, behind every recorded one, so it fails as
  // the smaller side of EXPECT_LT.
  size_t indexOf(const std::string& prefix) {
    std::vector<std::string> calls = platform.calls();
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].compare(0, prefix.size(), prefix) == 0)
        return i;
    }
    return calls.size();
  }

  SetupFixture fixture;
  FakePlatform platform;
  ControlEvents events;
};

TEST_F(RunSetupTest, UnknownArgumentsAreRefusedBeforeAnythingElse) {
  platform.words = {"-WriteBack", "maybe"};
  Status err = runIt();
  EXPECT_EQ(err ? err->message : "accepted", kArguments);
  // The exact list shows that a refusal happens before the elevation check and the sweep touch the
  // platform.
  EXPECT_EQ(platform.calls(), std::vector<std::string>{"argumentWords"});
}

TEST_F(RunSetupTest, TamperedPackageIsRefusedBeforeElevation) {
  // The digests are fixed before the file changes. Without this line tree() would compute them
  // from the changed bytes and the package would verify.
  fixture.manifest["files"] = fixture.listing(fixture.allFiles());
  fixture.files["Setup.ps1"] += " changed";
  // Without elevation a launch would normally go on to ask for it, so the missing shellRunAs call
  // shows that verification stopped the run first.
  platform.elevated = false;
  Status err = runIt();
  EXPECT_EQ(err ? err->message : "accepted", "package integrity check failed");
  EXPECT_FALSE(called("tokenElevated"));
  EXPECT_FALSE(called("shellRunAs"));
}

TEST_F(RunSetupTest, NotElevatedPassesTheCommandInTheTablesCase) {
  struct Case {
    std::vector<std::string> words;
    std::string call;
  } cases[] = {
      {{"-writeback", "status"},
       "shellRunAs D:\\Kavori Installer\\kavori-setup.exe [-WriteBack status]"},
      {{"-writeback", "ON", "-REENROLL"},
       "shellRunAs D:\\Kavori Installer\\kavori-setup.exe [-WriteBack on -Reenroll]"},
      {{}, "shellRunAs D:\\Kavori Installer\\kavori-setup.exe []"},
  };
  for (const Case& c : cases) {
    // A new platform for each row keeps an earlier row's elevation mark from turning the next
    // request into a refusal.
    FakePlatform p;
    p.executable = platform.executable;
    p.elevated = false;
    p.words = c.words;
    EXPECT_FALSE(runSetup(p, events, fixture.tree()));
    EXPECT_EQ(p.calls().back(), c.call);
    // Extraction belongs to the elevated copy; the launcher that asks for elevation writes no
    // files.
    EXPECT_TRUE(p.written.empty());
  }
  platform.elevated = false;
  // A declined prompt comes back with the shell's own message, unchanged.
  platform.runas_error = fail("ShellExecute runas: The operation was canceled by the user");
  Status err = runIt();
  EXPECT_EQ(err ? err->message : "accepted", platform.runas_error->message);
}

// A copy the shell started without elevation (UAC off, a standard account) must not ask again.
TEST_F(RunSetupTest, ACopyStartedWithoutElevationDoesNotAskAgain) {
  platform.elevated = false;
  platform.words = {"-WriteBack", "on"};
  ASSERT_FALSE(runIt());
  EXPECT_TRUE(called("markElevationRequest"));
  FakePlatform copy;
  copy.executable = platform.executable;
  copy.elevated = false;
  copy.words = platform.words;
  // Carrying the mark over is what makes this platform look like the copy started by the first
  // one's request. Without it runSetup would ask for elevation again.
  copy.elevation_mark = platform.elevation_mark;
  Status err = runSetup(copy, events, fixture.tree());
  EXPECT_EQ(err ? err->message : "accepted", "The requested operation requires elevation.");
  for (const std::string& call : copy.calls())
    EXPECT_EQ(call.rfind("shellRunAs", 0), std::string::npos) << call;
}

TEST_F(RunSetupTest, SetupRunsHiddenAfterTheSweep) {
  platform.folder_entries = {{"KavoriSetup-5", true, 0}};
  // Thirty days at ten million ticks a second, 25,920,000,000,000, which makes the entry with time
  // 0 stale. The 64-bit cast comes first because the product does not fit in 32 bits.
  platform.now = std::int64_t{30} * 24 * 60 * 60 * 10000000;
  // Two entries must not reach the script host: the COMPlus_ one, and psmodulepath, which is
  // matched in spite of its lower case. The module path Setup builds is added at the end.
  platform.environment_entries = {"PATH=C:\\Windows", "KAVORI_CHECK_LAUNCHER=x",
                                  "COMPlus_EnableDiagnostics=1", "psmodulepath=C:\\x"};
  Status err = runIt();
  ASSERT_FALSE(err) << err->message;
  EXPECT_TRUE(platform.started_hidden);
  EXPECT_FALSE(called("allocConsole"));
  EXPECT_EQ(platform.spec.command_line,
            "C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe -NoProfile -STA "
            "-ExecutionPolicy Bypass -File \"C:\\Program Files\\KavoriSetup-42\\Setup.ps1\" "
            "-InstallerFolder \"D:\\Kavori Installer\"");
  EXPECT_EQ(platform.spec.environment,
            (std::vector<std::string>{"PATH=C:\\Windows", "KAVORI_CHECK_LAUNCHER=x", kModulePath}));
  // The stale folder goes first, then this launch's folder is made, used and deleted.
  EXPECT_EQ(platform.removed, (std::vector<std::string>{"C:\\Program Files\\KavoriSetup-5",
                                                        "C:\\Program Files\\KavoriSetup-42"}));
  EXPECT_LT(indexOf("listFolder"), indexOf("createFolder"));
  // The mutex name contains the folder's name, so a sweep can ask about one particular folder.
  EXPECT_EQ(platform.mutexes, std::vector<std::string>{"Global\\KavoriSetupFolder-KavoriSetup-42"});
  // allFiles() leaves out payload/package.json, which tree() adds by itself, hence the one extra
  // write.
  EXPECT_EQ(platform.written.size(), fixture.allFiles().size() + 1) << "files and the manifest";
  EXPECT_TRUE(platform.written.count("C:\\Program Files\\KavoriSetup-42\\payload\\updater.json"));
}

TEST_F(RunSetupTest, InstallerFolderIsTheLaunchersFolder) {
  // The folder is written as it appears on the command line, with quotes where it has a space. For
  // "C:\\kavori-setup.exe" the last backslash is at index 2 after a colon, so folderOf keeps three
  // characters, "C:\\"; a bare "C:" would mean the drive's current folder.
  struct Case {
    const char* executable;
    const char* folder;
  } cases[] = {
      {"D:\\Kavori Installer\\kavori-setup.exe", "\"D:\\Kavori Installer\""},
      {"C:\\kavori-setup.exe", "C:\\"},
      {"\\\\server\\share\\kavori-setup.exe", "\\\\server\\share"},
  };
  for (const Case& c : cases) {
    FakePlatform p;
    p.executable = c.executable;
    ASSERT_FALSE(runSetup(p, events, fixture.tree())) << c.executable;
    const std::string line = p.spec.command_line;
    // "-InstallerFolder " is 17 characters long with its space, and its value is the last
    // argument, so the rest of the line is the folder.
    EXPECT_EQ(line.substr(line.find("-InstallerFolder ") + 17), c.folder) << c.executable;
  }
}

TEST_F(RunSetupTest, SetupOutcomes) {
  using Change = std::function<void(FakePlatform&)>;
  // Where a failure happens decides its text. Errors before the start, such as extraction or a
  // missing system folder, are returned as they are; from the start onwards setupExitError
  // replaces them with the message to open Setup again.
  struct Case {
    const char* name;
    Change change;
    std::string error;
    bool removed;  // this launch's folder existed and was deleted
  } cases[] = {
      {"exit 0", [](FakePlatform&) {}, "", true},
      {"exit 3", [](FakePlatform& p) { p.exit_code = 3; }, "", true},
      {"exit 1", [](FakePlatform& p) { p.exit_code = 1; }, kAgain, true},
      {"not started", [](FakePlatform& p) { p.start_error = fail("start x: not found"); }, kAgain,
       true},
      {"wait failed", [](FakePlatform& p) { p.wait_error = fail("wait: x"); }, kAgain, true},
      {"extraction failed", [](FakePlatform& p) { p.write_error = fail("write x: disk full"); },
       "write x: disk full", true},
      {"no system folder",
       [](FakePlatform& p) { p.system_folder_error = fail("GetSystemDirectory: x"); },
       "GetSystemDirectory: x", true},
      {"no own path", [](FakePlatform& p) { p.executable_error = fail("GetModuleFileName: x"); },
       "GetModuleFileName: x", true},
      {"deletion fails silently", [](FakePlatform& p) { p.remove_error = fail("remove: held"); },
       "", true},
      {"no Program Files", [](FakePlatform& p) { p.program_files = ""; },
       "Program Files is unavailable", false},
      {"folder not created",
       [](FakePlatform& p) { p.create_folder_error = fail("create folder x: denied"); },
       "create folder x: denied", false},
  };
  for (const Case& c : cases) {
    FakePlatform p;
    c.change(p);
    Status err = runSetup(p, events, fixture.tree());
    // The streamed message is evaluated only when the check fails, so err is not read while it is
    // empty.
    if (c.error.empty())
      EXPECT_FALSE(err) << c.name << ": " << err->message;
    else
      EXPECT_EQ(err ? err->message : "accepted", c.error) << c.name;
    // The fake records the attempt even if the deletion then fails, so that row also expects one.
    // With no Program Files or no created folder there is nothing to delete.
    EXPECT_EQ(p.removed.size(), c.removed ? 1u : 0u) << c.name;
    EXPECT_TRUE(p.console_output.empty()) << c.name << ": Setup has no console";
  }
}

TEST_F(RunSetupTest, WriteBackRunsInTheConsoleAndHoldsIt) {
  using Change = std::function<void(FakePlatform&, ControlEvents&)>;
  // The output column is the whole console text. Exit codes 0 and 1 give the same prompt because
  // the command's exit code is not looked at, while a row with a close or shutdown event expects
  // no text at all, not even the prompt.
  struct Case {
    const char* name;
    Change change;
    std::string output;
    bool started;
  } cases[] = {
      {"exit 0", [](FakePlatform&, ControlEvents&) {}, kPressEnter, true},
      {"exit 1", [](FakePlatform& p, ControlEvents&) { p.exit_code = 1; }, kPressEnter, true},
      {"not started",
       [](FakePlatform& p, ControlEvents&) { p.start_error = fail("start x: not found"); },
       std::string("Kavori Setup could not run the write-back command: start x: not found. "
                   "Nothing was changed.\r\n") +
           kPressEnter,
       false},
      {"folder not deleted",
       [](FakePlatform& p, ControlEvents&) { p.remove_error = fail("remove: held"); },
       std::string("Kavori Setup could not delete its temporary folder C:\\Program "
                   "Files\\KavoriSetup-42.\r\n") +
           kPressEnter,
       true},
      {"console closed while running",
       [](FakePlatform& p, ControlEvents& e) {
         // Raises the event from within the start, so it is already waiting when the launcher
         // begins to wait for the script host.
         p.on_start = [&e] { e.onEvent(ControlEvent::kClose); };
       },
       "", true},
      // The script host died of the close event before the launcher's handler posted it.
      {"script host ended by the close event",
       [](FakePlatform& p, ControlEvents&) { p.exit_code = 0xC000013A; }, "", true},
      {"console closed after the command, before the hold",
       [](FakePlatform& p, ControlEvents& e) {
         p.on_call = [&e](const std::string& call) {
           // "removeFolderTree" is 16 characters, and the path follows it. By then the command has
           // ended, so the event has no process left to stop but must still keep the prompt from
           // being written.
           if (call.compare(0, 16, "removeFolderTree") == 0)
             e.onEvent(ControlEvent::kClose);
         };
       },
       "", true},
      {"shutdown before the start",
       [](FakePlatform& p, ControlEvents& e) {
         p.on_call = [&e](const std::string& call) {
           // The system folder is asked for while the command line is being built, so the event
           // lands after the folder was made and before the start. Nothing may start, yet the
           // folder must still be deleted.
           if (call == "systemFolder")
             e.onEvent(ControlEvent::kShutdown);
         };
       },
       "", false},
  };
  for (const Case& c : cases) {
    FakePlatform p;
    ControlEvents e;
    p.executable = platform.executable;
    p.words = {"-WriteBack", "on", "-Reenroll"};
    // One typed Enter answers the prompt and lets the hold end.
    p.typed = {"\n"};
    c.change(p, e);
    // Even "not started" returns no error, because the person has already read the failure in the
    // console; returning it too would report it twice.
    EXPECT_FALSE(runSetup(p, e, fixture.tree())) << c.name;
    EXPECT_EQ(p.console_output, c.output) << c.name;
    EXPECT_EQ(p.started, c.started) << c.name;
    EXPECT_FALSE(p.started_hidden) << c.name;
    // This launch's folder is deleted on each path, including those ended by an event.
    EXPECT_EQ(p.removed.size(), 1u) << c.name;
    std::vector<std::string> calls = p.calls();
    // The output stream closes before the input stream, the reverse of the order they were opened
    // in, and nothing may use the platform after that.
    EXPECT_EQ(calls[calls.size() - 2], "close 2") << c.name;
    EXPECT_EQ(calls.back(), "close 1") << c.name;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "showConsoleWindow"), 0) << c.name;
    if (c.started) {
      EXPECT_EQ(p.spec.command_line,
                "C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe -NoProfile "
                "-ExecutionPolicy Bypass -File "
                "\"C:\\Program Files\\KavoriSetup-42\\Invoke-Writeback.ps1\" -Command on "
                "-Reenroll -InstallerFolder \"D:\\Kavori Installer\"")
          << c.name;
      // The script host is given the launcher's own console streams, so its answer appears in the
      // window that is then held.
      EXPECT_EQ(p.spec.std_input, FakePlatform::kConsoleInput) << c.name;
      EXPECT_EQ(p.spec.std_output, FakePlatform::kConsoleOutput) << c.name;
      // The fake's default entries pass through unchanged and in order, with the module path added
      // after them.
      std::vector<std::string> environment = p.environment_entries;
      environment.push_back(kModulePath);
      EXPECT_EQ(p.spec.environment, environment) << c.name;
    }
  }
}

// While "Press Enter to close." waits and nobody types, closing the console ends the launcher
// at once: nothing more is written and the streams are closed.
TEST_F(RunSetupTest, CloseEventEndsTheWriteBackHold) {
  platform.words = {"-WriteBack", "status"};
  expectCloseEndsTheHold(platform, events, [this] { return runIt(); });
  // A log-off or shutdown reaches the run as a close event too.
  EXPECT_LT(indexOf("watchSessionEnd"), indexOf("allocConsole"));
}

// With no usable console there is nowhere to print the failure, so runSetup returns it to its
// caller. The input stream is opened first and must be closed again when opening the output fails.
TEST_F(RunSetupTest, WriteBackConsoleFailuresAreReturned) {
  platform.words = {"-WriteBack", "off"};
  platform.console_output_error = fail("open CONOUT$: denied");
  Status err = runIt();
  EXPECT_EQ(err ? err->message : "accepted", "open CONOUT$: denied");
  EXPECT_EQ(platform.calls().back(), "close 1") << "the input stream is closed";
  // The console comes before extraction, so a failure here leaves no folder to clean up.
  EXPECT_FALSE(called("createFolder"));
}

// Goes through launcherMain to check that a returned Status becomes exit code 1 and a message box
// captioned for Setup. The second half passes an empty tree, which has its own message telling a
// source build from a damaged package.
TEST(launcherMain, SetupModeErrorsAreCaptionedKavoriSetup) {
  FakePlatform platform;
  ControlEvents events;
  platform.words = {"-WriteBack"};
  EXPECT_EQ(launcherMain(platform, events, "setup", SetupFixture().tree()), 1);
  EXPECT_EQ(platform.calls().back(), std::string("messageBox Kavori Setup: ") + kArguments);
  FakePlatform source;
  EXPECT_EQ(launcherMain(source, events, "setup", PackageTree()), 1);
  EXPECT_EQ(source.calls().back(),
            "messageBox Kavori Setup: this is a source build; create an installer with "
            "deploy/managed/build-pilot");
}

}  // namespace
}  // namespace kavori
