/*
 * Drives runCheck and launcherMain through a FakePlatform that records platform calls as text,
 * with PackageFixture supplying the package and ControlEvents carrying the console events. Tests
 * set answers or faults on the fake, run the launcher, then compare the returned Status or exit
 * code, the console text and the recorded calls. Much of the proof lies in call order: arguments
 * before verification, verification before elevation, console set-up before the run, and folder
 * removal before the hold.
 */
#include "cmd/kavori-setup/check_mode.h"

#include <algorithm>
#include <functional>

#include "cmd/kavori-setup/hold_test_support.h"
#include "cmd/kavori-setup/launcher.h"
#include "cmd/kavori-setup/package_fixture.h"
#include "cmd/kavori-setup/platform_fake.h"
#include "gtest/gtest.h"

namespace kavori {
namespace {

// The exact prompt, line ending included. The outcome table also uses its length to tell a plain
// hold from one that follows a failure line.
const char kPressEnter[] = "Press Enter to close.\r\n";

// Left unchanged, the members describe an elevated launcher without arguments whose run answers,
// so a test states just what differs from that.
class RunCheckTest : public ::testing::Test {
 protected:
  // The tree is built at the moment of the call, so changes to |fixture| must be made before it.
  Status runIt() { return runCheck(platform, events, fixture.tree()); }
  // Matches by prefix because recorded calls carry their operands: "shellRunAs" finds "shellRunAs
  // C:\\Users\\it\\Downloads\\kavori-check.exe".
  bool called(const std::string& prefix) {
    for (const std::string& call : platform.calls()) {
      if (call.compare(0, prefix.size(), prefix) == 0)
        return true;
    }
    return false;
  }
  // Keeps the recorded order and any repeats, and drops calls not in |wanted|. A result equal to
  // |wanted| therefore proves that each listed call happened once and in that order, whatever ran
  // in between.
  std::vector<std::string> callsFrom(const std::vector<std::string>& wanted) {
    std::vector<std::string> seen;
    for (const std::string& call : platform.calls()) {
      for (const std::string& w : wanted) {
        if (call == w)
          seen.push_back(call);
      }
    }
    return seen;
  }

  PackageFixture fixture;
  FakePlatform platform;
  ControlEvents events;
};

TEST_F(RunCheckTest, AnyArgumentIsRefusedBeforeTheVerification) {
  // This package would be refused as well, so getting the argument message shows which check comes
  // first.
  fixture.without_manifest = true;
  platform.arguments = 1;  // an empty quoted argument counts too
  Status err = runIt();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "Kavori's server check takes no arguments.");
  EXPECT_EQ(platform.calls(), std::vector<std::string>{"argumentCount"});
}

TEST_F(RunCheckTest, RefusedPackageIsReportedBeforeAnyElevation) {
  // The new bytes no longer match the hash in the manifest. An intact package would go on to the
  // elevation request here, so the two absent calls show that nobody is asked to approve elevation
  // for a package that is then refused.
  fixture.files["Check.psm1"] = "changed";
  platform.elevated = false;
  Status err = runIt();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "package integrity check failed");
  EXPECT_FALSE(called("tokenElevated"));
  EXPECT_FALSE(called("shellRunAs"));
}

TEST_F(RunCheckTest, NotElevatedAsksTheShellForRunasAndEnds) {
  platform.elevated = false;
  EXPECT_FALSE(runIt());
  // markElevationRequest has to precede shellRunAs: the copy inherits the environment as it is at
  // its start, and a later mark would not reach it.
  EXPECT_EQ(platform.calls(),
            (std::vector<std::string>{"argumentCount", "tokenElevated", "elevationRequested",
                                      "executablePath", "markElevationRequest",
                                      "shellRunAs C:\\Users\\it\\Downloads\\kavori-check.exe"}));
}

// UAC off or a standard account: the shell starts the copy without elevation. Each copy inherits
// the environment of the one that asked; only the first may ask.
TEST_F(RunCheckTest, CopiesStartedWithoutElevationDoNotAskAgain) {
  bool inherited_mark = false;
  int requests = 0;
  std::vector<int> exit_codes;
  std::vector<std::string> boxes;
  // Copy 0 has no mark, asks and exits with 0; copy 1 inherits the mark, shows the box, exits with
  // 1 and ends the loop. The bound of four stops the test if copies keep asking, which would then
  // show as four requests.
  for (int copy = 0; copy < 4; ++copy) {
    FakePlatform p;
    p.elevated = false;
    p.elevation_mark = inherited_mark;
    exit_codes.push_back(launcherMain(p, events, "check", fixture.tree()));
    bool asked = false;
    for (const std::string& call : p.calls()) {
      asked = asked || call.compare(0, 10, "shellRunAs") == 0;
      if (call.compare(0, 10, "messageBox") == 0)
        boxes.push_back(call);
    }
    if (!asked)
      break;
    ++requests;
    // Hands the mark to the next copy, in place of the inherited environment.
    inherited_mark = p.elevation_mark;
  }
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(exit_codes, (std::vector<int>{0, 1}));
  EXPECT_EQ(boxes,
            std::vector<std::string>{
                "messageBox Kavori server check: The requested operation requires elevation."});
}

TEST_F(RunCheckTest, ElevatedCopyWithTheMarkRuns) {
  // The mark is consulted in elevate(), which an elevated process does not enter, so the copy that
  // did get its rights is not refused.
  platform.elevation_mark = true;
  EXPECT_FALSE(runIt());
  EXPECT_TRUE(platform.started);
  EXPECT_FALSE(called("shellRunAs"));
}

TEST_F(RunCheckTest, ElevationFailuresAreReturned) {
  platform.elevated = false;
  platform.runas_error = fail("ShellExecute runas: The operation was canceled by the user");
  Status err = runIt();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "ShellExecute runas: The operation was canceled by the user");

  // The path is read before the mark is set and the shell is asked, so this failure leaves both
  // undone.
  FakePlatform no_path;
  no_path.elevated = false;
  no_path.executable_error = fail("GetModuleFileName: x");
  err = runCheck(no_path, events, fixture.tree());
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "GetModuleFileName: x");
  EXPECT_EQ(no_path.calls().back(), "executablePath");
}

TEST_F(RunCheckTest, ConsoleStreamFailuresAreReturned) {
  // The input stream is opened first. When that fails, the output stream is not opened and the
  // package run, which would ask for programFilesFolder, is not reached.
  platform.console_input_error = fail("open CONIN$: x");
  Status err = runIt();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "open CONIN$: x");
  EXPECT_FALSE(called("open CONOUT$"));
  EXPECT_FALSE(called("programFilesFolder"));

  // Here the input stream is already open as handle 1, so it has to be closed on the way out.
  FakePlatform out_fails;
  out_fails.console_output_error = fail("open CONOUT$: x");
  err = runCheck(out_fails, events, fixture.tree());
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "open CONOUT$: x");
  EXPECT_EQ(out_fails.calls().back(), "close 1") << "the input stream is closed";
}

TEST_F(RunCheckTest, ElevatedRunOrdersConsoleSetUpAndTearDown) {
  EXPECT_FALSE(runIt());
  // The script policy is read after the console opens and before the package runs.
  const std::vector<std::string> order = {
      "installControlHandler",
      "watchSessionEnd",
      "allocConsole",
      "open CONIN$",
      "open CONOUT$",
      "readRegistry HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\PowerShell",
      "readRegistry HKCU\\SOFTWARE\\Policies\\Microsoft\\Windows\\PowerShell",
      "programFilesFolder",
      "close 2",
      "close 1"};
  // Calls outside the list are ignored. The streams close in the reverse of their opening: output
  // (2), then input (1).
  EXPECT_EQ(callsFrom(order), order);
  ASSERT_EQ(platform.control_events, &events);
  // The subscription ended with the run: close events take their ordinary course again.
  EXPECT_EQ(events.onEvent(ControlEvent::kClose), ControlAction::kDefault);
}

TEST_F(RunCheckTest, ScriptPolicyNoticeComesFirst) {
  const std::string key = "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\PowerShell";
  platform.registry_keys.insert(key);
  platform.registry[key + "\\EnableScripts"] = registryDword(1);
  // Spaces and lower case in the registry value must still give the name AllSigned in the notice.
  platform.registry[key + "\\ExecutionPolicy"] = registryString(" allsigned ");
  EXPECT_FALSE(runIt());
  // The whole text is compared: this run answers, so neither a failure line nor the prompt may
  // follow the notice.
  EXPECT_EQ(platform.console_output,
            "Group Policy on this server sets PowerShell's script policy to AllSigned, which can "
            "stop this check and Kavori Setup, whose scripts are not signed. If the check stops "
            "below, clinic IT exempts Kavori from that policy on this server. Send Kavori this "
            "window's text.\r\n\r\n");
}

// Each row is one way for a run to end. Empty output means no hold, either because the run
// answered or because the console is going away; in every other row the person must get time to
// read the window.
TEST_F(RunCheckTest, OutcomeDecidesWhetherTheConsoleIsHeld) {
  using Setup = std::function<void(FakePlatform&, ControlEvents&)>;
  // Pending input is flushed before the prompt is written, so keys pressed during the run cannot
  // close the window. Two reads follow because the typed chunks are "x" and then "y\n".
  const std::vector<std::string> kHold = {"showConsoleWindow", "flushConsoleInput 1", "write 2",
                                          "readConsole 1", "readConsole 1"};
  const std::vector<std::string> kClose = {"close 2", "close 1"};
  struct Case {
    const char* name;
    Setup setup;
    bool started;
    std::string output;  // empty: the console is not held
  } cases[] = {
      {"answered", [](FakePlatform&, ControlEvents&) {}, true, ""},
      {"exit code 1", [](FakePlatform& p, ControlEvents&) { p.exit_code = 1; }, true, kPressEnter},
      {"wait failed", [](FakePlatform& p, ControlEvents&) { p.wait_error = fail("wait: x"); }, true,
       kPressEnter},
      {"could not run",
       [](FakePlatform& p, ControlEvents&) {
         // A failed start is part of the run's outcome, so its text goes to the console ahead of
         // the prompt.
         p.start_error = fail("start C:\\x\\powershell.exe: not found");
       },
       false,
       std::string("Kavori's server check could not run: start C:\\x\\powershell.exe: not found. "
                   "Nothing was changed.\r\n") +
           kPressEnter},
      // The script host died of the close event before the launcher's handler posted it.
      {"script host ended by the close event",
       [](FakePlatform& p, ControlEvents&) { p.exit_code = 0xC000013A; }, true, ""},
      {"console closed after the run, before the hold",
       [](FakePlatform& p, ControlEvents& e) {
         // Exit code 1 alone would hold the console, as in the second row. The event posted during
         // the folder's removal is what keeps the output empty.
         p.exit_code = 1;
         p.on_call = [&e](const std::string& call) {
           if (call.compare(0, 16, "removeFolderTree") == 0)
             e.onEvent(ControlEvent::kClose);
         };
       },
       true, ""},
      {"console closed while running",
       [](FakePlatform& p, ControlEvents& e) {
         p.exit_code = 1;
         p.on_start = [&e] { e.onEvent(ControlEvent::kClose); };
       },
       true, ""},
      {"log-off after extraction, before the start",
       [](FakePlatform& p, ControlEvents& e) {
         p.on_call = [&e](const std::string& call) {
           // The event arrives at the last step before the start and must still prevent it, hence
           // |started| is false.
           if (call == "systemFolder")
             e.onEvent(ControlEvent::kLogoff);
         };
       },
       false, ""},
      // Close events are listened for from before the script policy is read.
      {"console closed while the script policy is read",
       [](FakePlatform& p, ControlEvents& e) {
         p.on_call = [&e](const std::string& call) {
           // runPackage is still called after this event; it must not start the script host, but a
           // folder is removed all the same.
           if (call.compare(0, 17, "readRegistry HKLM") == 0)
             e.onEvent(ControlEvent::kClose);
         };
       },
       false, ""},
  };
  for (const Case& c : cases) {
    FakePlatform fresh;
    ControlEvents fresh_events;
    c.setup(fresh, fresh_events);
    // The third chunk must stay unread: another readConsole call would break the comparison of the
    // calls below.
    fresh.typed = {"x", "y\n", "never read"};
    Status err = runCheck(fresh, fresh_events, fixture.tree());
    // Even "could not run" returns no error: the console has already told the person, and an error
    // would make launcherMain show a box as well.
    EXPECT_FALSE(err) << c.name;
    EXPECT_EQ(fresh.console_output, c.output) << c.name;
    EXPECT_EQ(fresh.started, c.started) << c.name;
    std::vector<std::string> calls = fresh.calls();
    // at(0) throws if no folder was removed, so every row has to get that far.
    auto removed = std::find(calls.begin(), calls.end(), "removeFolderTree " + fresh.removed.at(0));
    ASSERT_NE(removed, calls.end()) << c.name << ": the folder is deleted on every way out";
    EXPECT_EQ(fresh.removed.size(), 1u) << c.name;
    // After the folder is gone: the "could not run" line, then the hold in its order (the read
    // stops at the chunk holding the line feed), then the streams are closed.
    std::vector<std::string> expected;
    // Only the "could not run" row has text longer than the prompt; its failure line is a separate
    // write before the window is shown.
    if (c.output.size() > std::string(kPressEnter).size())
      expected.push_back("write 2");
    if (!c.output.empty())
      expected.insert(expected.end(), kHold.begin(), kHold.end());
    expected.insert(expected.end(), kClose.begin(), kClose.end());
    EXPECT_EQ(std::vector<std::string>(removed + 1, calls.end()), expected) << c.name;
  }
}

// While "Press Enter to close." waits and nobody types, closing the console ends the launcher
// at once: nothing more is written and the streams are closed.
TEST_F(RunCheckTest, CloseEventEndsTheHold) {
  // Exit code 1 is what brings the run to the hold in the first place.
  platform.exit_code = 1;
  expectCloseEndsTheHold(platform, events, [this] { return runIt(); });
}

// An error from either mode must give exit code 1 and a box with that mode's caption. The mode is
// compared exactly, so a capital letter or a trailing space already selects setup mode.
TEST(launcherMain, ErrorsGoToOneBoxAndExitCodeOne) {
  struct Case {
    std::string mode;
    size_t arguments;
    int exit_code;
    std::string box;
  } cases[] = {
      {"check", 1, 1, "messageBox Kavori server check: Kavori's server check takes no arguments."},
      {"check", 0, 0, ""},
      // Any other mode is setup mode, which refuses the check's package.
      {"Check", 0, 1, "messageBox Kavori Setup: package is incomplete: Setup.ps1"},
      {"check ", 0, 1, "messageBox Kavori Setup: package is incomplete: Setup.ps1"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    ControlEvents events;
    platform.arguments = c.arguments;
    EXPECT_EQ(launcherMain(platform, events, c.mode, PackageFixture().tree()), c.exit_code)
        << c.mode;
    std::vector<std::string> calls = platform.calls();
    // A box counts only as the last call; otherwise the text stays empty, which is what the
    // accepted run expects.
    std::string box =
        calls.empty() || calls.back().compare(0, 10, "messageBox") != 0 ? "" : calls.back();
    EXPECT_EQ(box, c.box) << "[" << c.mode << "]";
  }
}

TEST(launcherMain, SourceBuildIsRefused) {
  FakePlatform platform;
  ControlEvents events;
  // An empty tree has no assets/payload/package.json, and that absence is how a source build is
  // recognized.
  EXPECT_EQ(launcherMain(platform, events, "check", PackageTree()), 1);
  EXPECT_EQ(platform.calls().back(),
            "messageBox Kavori server check: this is a source build; create the server check with "
            "deploy/managed/build-pilot --check-only");
}

}  // namespace
}  // namespace kavori
