/*
 * Drives runPackage as a whole against a fake platform that records its calls and whose errors,
 * random numbers and exit code the tests choose. A package fixture supplies the tree, verification
 * fills the manifest from it, and the run then creates a folder, extracts, starts the script host,
 * waits and deletes. The tests compare the outcome with what the fake recorded, above all that a
 * created folder is removed on each way out and not before the script host has ended. Close events
 * come in through a queue that the fixture shares with the run.
 */
#include "cmd/kavori-setup/run_package.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "cmd/kavori-setup/check_package.h"
#include "cmd/kavori-setup/package_fixture.h"
#include "cmd/kavori-setup/platform_fake.h"
#include "gtest/gtest.h"

namespace kavori {
namespace {

// The script host's module path: the system's own module folders only.
const char kModulePath[] =
    "PSModulePath=C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\Modules;C:\\Program "
    "Files\\WindowsPowerShell\\Modules";
// The folder name that results from the fake's default random number; tests that set |randoms| get
// other names.
const char kFolder[] = "C:\\Program Files\\KavoriSetup-42";

// Each test gets its own fixture, fake and queue. The table tests also make a new fake per case,
// because the recorded calls would otherwise add up.
class RunPackageTest : public ::testing::Test {
 protected:
  // The normal path: verification fills the manifest that the run needs. It uses EXPECT because
  // ASSERT returns without a value, which a function with a result does not allow.
  RunOutcome runIt() {
    checkManifest manifest;
    PackageTree tree = fixture.tree();
    Status err = verifyCheckPackageFS(tree, &manifest);
    EXPECT_FALSE(err) << err->message;
    return runWith(manifest, tree);
  }
  // Takes the manifest as given, so a test can pass one that verification has never seen.
  RunOutcome runWith(const checkManifest& manifest, const PackageTree& tree) {
    return runPackage(platform, FakePlatform::kConsoleOutput, manifest, tree,
                      FakePlatform::kConsoleInput, close_events);
  }
  // Position of the first recorded call that begins with |prefix|, or -1.
  long callAt(const std::string& prefix) {
    std::vector<std::string> calls = platform.calls();
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].compare(0, prefix.size(), prefix) == 0)
        return static_cast<long>(i);
    }
    return -1;
  }

  PackageFixture fixture;
  FakePlatform platform;
  // Declared before the queue that is built on its address, so it is also destroyed after it.
  Wakeup wakeup;
  CloseQueue close_events{&wakeup};
};

TEST_F(RunPackageTest, AnsweredRunExtractsStartsWaitsAndDeletes) {
  // In the tree but not in the manifest, so it must not be written; the expected files below come
  // from a new fixture without it.
  fixture.files["notes.txt"] = "not listed";
  // Only PATH may pass through unchanged. The old launcher entry is in lower case because Windows
  // ignores case in variable names, so it has to be replaced all the same.
  platform.environment_entries = {"PATH=C:\\Windows", "kavori_check_launcher=old",
                                  "COR_ENABLE_PROFILING=1", "PSModulePath=C:\\Users\\it\\Modules"};
  RunOutcome outcome = runIt();
  EXPECT_TRUE(outcome.answered);
  EXPECT_FALSE(outcome.stopped);
  EXPECT_FALSE(outcome.failure);

  EXPECT_EQ(platform.mutexes, std::vector<std::string>{"Global\\KavoriSetupFolder-KavoriSetup-42"});
  std::map<std::string, std::string> expected;
  for (const auto& [name, bytes] : PackageFixture().files)
    expected[std::string(kFolder) + "\\" + name] = bytes;
  // The manifest is written too, next to the files it lists.
  expected[std::string(kFolder) + "\\payload\\package.json"] = fixture.manifest.dump();
  EXPECT_EQ(platform.written, expected);
  EXPECT_GE(callAt("createFolders " + std::string(kFolder) + "\\payload"), 0);

  ASSERT_TRUE(platform.started);
  EXPECT_EQ(platform.spec.program,
            "C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe");
  // Only the last item is quoted, as it alone contains a space.
  EXPECT_EQ(
      platform.spec.command_line,
      "C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe -NoProfile -STA "
      "-ExecutionPolicy Bypass -File \"C:\\Program Files\\KavoriSetup-42\\Invoke-Check.ps1\"");
  // The order counts here: entries kept from the parent, then the module path, then the launcher's
  // own path.
  EXPECT_EQ(platform.spec.environment,
            (std::vector<std::string>{
                "PATH=C:\\Windows", kModulePath,
                "KAVORI_CHECK_LAUNCHER=C:\\Users\\it\\Downloads\\kavori-check.exe"}));
  EXPECT_EQ(platform.spec.std_input, FakePlatform::kConsoleInput);
  EXPECT_EQ(platform.spec.std_output, FakePlatform::kConsoleOutput);

  EXPECT_EQ(platform.removed, std::vector<std::string>{kFolder});
  EXPECT_LT(callAt("script host ended"), callAt("removeFolderTree"));
  EXPECT_EQ(platform.console_output, "");
}

// The script host did run in these cases, so |failure| stays empty and only |answered| and
// |stopped| tell them apart. Exit code 1 gives neither, while 0xC000013A counts as stopped
// although no close event was queued. In the last case the code is 0, but the failed wait still
// rules out an answer.
TEST_F(RunPackageTest, ExitCodesOtherThanZeroOrAFailedWaitAreNotAnswers) {
  struct Case {
    const char* name;
    std::uint32_t exit_code;
    Status wait_error;
    bool stopped;
  } cases[] = {{"exit 1", 1, std::nullopt, false},
               // Ended by the console's close event before the launcher's handler posted it.
               {"exit 0xC000013A", 0xC000013A, std::nullopt, true},
               {"wait failed", 0, fail("wait failed"), false}};
  for (const Case& c : cases) {
    FakePlatform fresh;
    fresh.exit_code = c.exit_code;
    fresh.wait_error = c.wait_error;
    checkManifest manifest;
    PackageTree tree = fixture.tree();
    ASSERT_FALSE(verifyCheckPackageFS(tree, &manifest));
    RunOutcome outcome = runPackage(fresh, FakePlatform::kConsoleOutput, manifest, tree,
                                    FakePlatform::kConsoleInput, close_events);
    EXPECT_FALSE(outcome.answered) << c.name;
    EXPECT_EQ(outcome.stopped, c.stopped) << c.name;
    EXPECT_FALSE(outcome.failure) << c.name;
    EXPECT_EQ(fresh.removed, std::vector<std::string>{kFolder}) << c.name;
  }
}

// Each step before the script host runs fails once, and its error must come back as the outcome's
// failure. |folder_deleted| is true from the point where the folder exists, so it separates
// failures before its creation from those after it.
TEST_F(RunPackageTest, Failures) {
  using Setup = std::function<void(FakePlatform&, PackageFixture&)>;
  struct Case {
    const char* name;
    Setup setup;
    std::string failure;
    bool folder_deleted;
  } cases[] = {
      {"no Program Files",
       [](FakePlatform& p, PackageFixture&) { p.program_files_error = fail("x"); },
       "Program Files is unavailable", false},
      {"empty Program Files", [](FakePlatform& p, PackageFixture&) { p.program_files.clear(); },
       "Program Files is unavailable", false},
      {"folder not created",
       [](FakePlatform& p, PackageFixture&) {
         p.create_folder_error = fail("create folder: Access is denied");
       },
       "create folder: Access is denied", false},
      {"10000 collisions",
       [](FakePlatform& p, PackageFixture&) {
         // Every number from 0 to 9999 meets an existing folder, so all 10000 tries are used up
         // and no folder is created.
         p.randoms.clear();
         for (std::uint32_t i = 0; i < 10000; ++i) {
           p.randoms.push_back(i);
           p.existing.insert("C:\\Program Files\\KavoriSetup-" + std::to_string(i));
         }
         p.randoms.push_back(10000);  // a free name, one try too late
       },
       "C:\\Program Files\\KavoriSetup-*: 10000 names tried, each exists already", false},
      {"write failed",
       [](FakePlatform& p, PackageFixture&) { p.write_error = fail("write: disk full"); },
       "write: disk full", true},
      {"parent folder failed",
       [](FakePlatform& p, PackageFixture&) {
         p.create_folders_error = fail("create folder: denied");
       },
       "create folder: denied", true},
      {"no system folder",
       [](FakePlatform& p, PackageFixture&) {
         // The system folder is first asked for when the command is built, after the extraction,
         // so there is already a folder to delete.
         p.system_folder_error = fail("GetSystemDirectory: x");
       },
       "GetSystemDirectory: x", true},
      {"script host missing",
       [](FakePlatform& p, PackageFixture&) {
         p.start_error = fail("start powershell.exe: not found");
       },
       "start powershell.exe: not found", true},
  };
  for (const Case& c : cases) {
    FakePlatform fresh;
    PackageFixture f;
    c.setup(fresh, f);
    checkManifest manifest;
    PackageTree tree = f.tree();
    ASSERT_FALSE(verifyCheckPackageFS(tree, &manifest)) << c.name;
    RunOutcome outcome = runPackage(fresh, FakePlatform::kConsoleOutput, manifest, tree,
                                    FakePlatform::kConsoleInput, close_events);
    ASSERT_TRUE(outcome.failure) << c.name;
    EXPECT_EQ(outcome.failure->message, c.failure) << c.name;
    EXPECT_FALSE(outcome.answered || outcome.stopped) << c.name;
    EXPECT_FALSE(fresh.started) << c.name;
    EXPECT_EQ(fresh.removed.size(), c.folder_deleted ? 1u : 0u) << c.name;
    // The mutex is taken only after the folder has been created, so without a folder there must be
    // none.
    if (!c.folder_deleted) {
      EXPECT_TRUE(fresh.mutexes.empty()) << c.name;
    }
  }
}

TEST_F(RunPackageTest, CollisionsArePickedAgain) {
  // 7 is taken and drawn twice, so the third draw, 8, names the folder. A repeated number costs a
  // try but does no harm.
  platform.randoms = {7, 7, 8};
  platform.existing.insert("C:\\Program Files\\KavoriSetup-7");
  RunOutcome outcome = runIt();
  EXPECT_TRUE(outcome.answered);
  EXPECT_EQ(platform.removed, std::vector<std::string>{"C:\\Program Files\\KavoriSetup-8"});
}

TEST_F(RunPackageTest, UnsafeListedNameStopsExtractionAndDeletesTheFolder) {
  // Only a package that skipped verification can list such a name.
  checkManifest manifest;
  // CON is a device name in Windows, even with an extension. The extraction checks names itself
  // and does not rely on an earlier verification.
  manifest.Files = {{"con.txt", "x"}};
  PackageTree tree = fixture.tree();
  tree.add("assets/con.txt", "x");
  RunOutcome outcome = runWith(manifest, tree);
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(outcome.failure->message, "invalid asset path");
  EXPECT_FALSE(platform.started);
  // The folder is created before the first name is checked, so it has to be removed although
  // nothing was started.
  EXPECT_EQ(platform.removed, std::vector<std::string>{kFolder});
}

TEST_F(RunPackageTest, CloseEventBeforeStartNeverStartsTheScriptHost) {
  // Queued before the run begins. The package is still extracted, and the queue is looked at just
  // before the start, where the event is found.
  close_events.tryPut(CloseEvent{ControlEvent::kClose});
  RunOutcome outcome = runIt();
  EXPECT_TRUE(outcome.stopped);
  EXPECT_FALSE(outcome.answered);
  EXPECT_FALSE(outcome.failure);
  EXPECT_FALSE(platform.started);
  EXPECT_EQ(platform.removed, std::vector<std::string>{kFolder});
}

TEST_F(RunPackageTest, CloseEventWhileRunningWaitsForTheScriptHostBeforeDeleting) {
  ControlEvents events;
  events.subscribe(&close_events);
  // The event arrives during the start, after the check before it has passed, so it is the wait
  // for the script host that has to notice it.
  platform.on_start = [&] { events.onEvent(ControlEvent::kClose); };
  // The script host takes a moment to end after the close event.
  platform.on_wait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
  RunOutcome outcome = runIt();
  EXPECT_TRUE(outcome.stopped);
  EXPECT_FALSE(outcome.answered) << "a stopped run is not an answer, even with exit code 0";
  EXPECT_FALSE(outcome.failure);
  EXPECT_EQ(platform.removed, std::vector<std::string>{kFolder});
  // With the 50 ms delay, a run that deleted the folder as soon as the close event came would
  // record the two calls the other way round.
  EXPECT_LT(callAt("script host ended"), callAt("removeFolderTree"));
}

TEST_F(RunPackageTest, DeleteFailurePrintsTheFolderAndKeepsTheOutcome) {
  // The platform's own error text is not shown; the user gets the folder's path, which is what is
  // needed to delete it by hand.
  platform.remove_error = fail("remove: in use");
  RunOutcome outcome = runIt();
  EXPECT_TRUE(outcome.answered);
  EXPECT_EQ(platform.console_output,
            "Kavori's server check could not delete its temporary folder C:\\Program "
            "Files\\KavoriSetup-42.\r\n");
}

TEST_F(RunPackageTest, WithoutTheLauncherPathNoEntryIsAdded) {
  platform.executable_error = fail("GetModuleFileName: x");
  // The inherited entry is dropped even though there is no new one, so the script never sees an
  // outdated launcher path.
  platform.environment_entries = {"A=1", "KAVORI_CHECK_LAUNCHER=old"};
  RunOutcome outcome = runIt();
  EXPECT_TRUE(outcome.answered);
  EXPECT_EQ(platform.spec.environment, (std::vector<std::string>{"A=1", kModulePath}));
}

}  // namespace
}  // namespace kavori
