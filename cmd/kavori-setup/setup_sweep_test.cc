#include "cmd/kavori-setup/setup_sweep.h"

#include "cmd/kavori-setup/platform_fake.h"
#include "gtest/gtest.h"

namespace kavori {
namespace {

const std::int64_t kDay = std::int64_t{24} * 60 * 60 * 10000000;
const std::int64_t kNow = 134000000000000000;  // a Windows file time in 2025

TEST(staleSetupFolders, Table) {
  struct Case {
    setupFolderEntry entry;
    bool in_use;
    bool stale;
  } cases[] = {
      {{"KavoriSetup-8", true, kNow - 8 * kDay}, false, true},
      {{"KavoriSetup-6", true, kNow - 6 * kDay}, false, false},
      {{"KavoriSetup-7", true, kNow - 7 * kDay}, false, false},  // exactly seven days
      {{"KavoriSetup-71", true, kNow - 7 * kDay - 1}, false, true},
      {{"KavoriSetup-30", true, kNow - 30 * kDay}, true, false},   // held by a launcher
      {{"KavoriSetup-1", false, kNow - 30 * kDay}, false, false},  // junction or link
      {{"kavorisetup-1", true, kNow - 30 * kDay}, false, false},
      {{"KAVORISETUP-2", true, kNow - 30 * kDay}, false, false},
      {{"KavoriSetup", true, kNow - 30 * kDay}, false, false},
      {{"Kavori", true, kNow - 30 * kDay}, false, false},
      {{"KavoriSetup-99", true, kNow + 30 * kDay}, false, false},  // modified in the future
      // Only the prefix and decimal digits: Windows reads these as another folder's name, or
      // they are no launcher's.
      {{"KavoriSetup-5.", true, kNow - 30 * kDay}, false, false},
      {{"KavoriSetup-5 ", true, kNow - 30 * kDay}, false, false},
      {{"KavoriSetup-5. .", true, kNow - 30 * kDay}, false, false},
      {{"KavoriSetup-", true, kNow - 30 * kDay}, false, false},
      {{"KavoriSetup-x5", true, kNow - 30 * kDay}, false, false},
      {{"KavoriSetup-+5", true, kNow - 30 * kDay}, false, false},
      {{"KavoriSetup-5\xEF\xBC\x95", true, kNow - 30 * kDay}, false, false},  // full-width 5
  };
  std::vector<setupFolderEntry> entries;
  std::vector<std::string> want;
  for (const Case& c : cases) {
    entries.push_back(c.entry);
    if (c.stale)
      want.push_back(c.entry.name);
  }
  std::vector<std::string> asked;
  std::vector<std::string> got = staleSetupFolders(entries, kNow, [&](const std::string& name) {
    asked.push_back(name);
    for (const Case& c : cases) {
      if (c.entry.name == name)
        return c.in_use;
    }
    return true;
  });
  EXPECT_EQ(got, want);
  // Only old plain folders of the right name cost a look at their mutex.
  EXPECT_EQ(asked, (std::vector<std::string>{"KavoriSetup-8", "KavoriSetup-71", "KavoriSetup-30"}));
}

TEST(setupFolderInUse, Table) {
  struct Case {
    const char* name;
    MutexProbe probe;
    bool in_use;
  } cases[] = {
      {"KavoriSetup-1", MutexProbe::kNotFound, false},
      {"KavoriSetup-1", MutexProbe::kExists, true},
      {"KavoriSetup-1", MutexProbe::kFailed, true},  // access denied, for one
      {"KavoriSetup-a\\b", MutexProbe::kNotFound, true},
      {"Other-1", MutexProbe::kNotFound, true},
  };
  for (const Case& c : cases) {
    FakePlatform p;
    p.probes["Global\\KavoriSetupFolder-" + std::string(c.name)] = c.probe;
    EXPECT_EQ(setupFolderInUse(p, c.name), c.in_use) << c.name;
  }
}

TEST(removeStaleSetupFolders, RemovesOnlyStaleFoldersAndIgnoresFailures) {
  FakePlatform p;
  p.folder_entries = {{"KavoriSetup-1", true, kNow - 9 * kDay},
                      {"KavoriSetup-2", true, kNow - 9 * kDay},
                      {"KavoriSetup-3", true, kNow - 1 * kDay}};
  p.probes["Global\\KavoriSetupFolder-KavoriSetup-2"] = MutexProbe::kExists;
  p.remove_error = fail("remove: access denied");
  removeStaleSetupFolders(p, "C:\\Program Files", kNow,
                          [&](const std::string& name) { return setupFolderInUse(p, name); });
  EXPECT_EQ(p.removed, std::vector<std::string>{"C:\\Program Files\\KavoriSetup-1"});
}

}  // namespace
}  // namespace kavori
