/*
 * Tables of names, folders and environment entries check the plain rules, and a fake platform
 * shows what would reach the system. The packageNameRule cases feed their names in order through
 * one PackageNames, since each verdict depends on the names before it. The fixture at the end
 * calls extractPackage directly, one entry at a time, and sets the fake's errors to stop it at a
 * chosen step.
 */
#include "cmd/kavori-setup/extract.h"

#include "cmd/kavori-setup/platform_fake.h"
#include "gtest/gtest.h"

namespace kavori {
namespace {

// Devices are matched by the whole stem, with one digit from 1 to 9: "com1.tar.gz" is cut to COM1
// and refused, while COM0, LPT10 and CONSOLE fall outside and "x.con" has the stem X.
TEST(safeName, Rules) {
  // 236 letters and the four characters of ".ps1" make 240, the longest name accepted. The
  // two-part case reaches the same length as 120 + 1 + 119, so the slash counts.
  const std::string name240 = std::string(236, 'a') + ".ps1";
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"Check.psm1", true},
      {"payload/package.json", true},
      {"a/b/c_d-e.f", true},
      {name240, true},
      {name240 + "1", false},
      {std::string(120, 'a') + "/" + std::string(119, 'b'), true},
      {"", false},
      {"a\\b", false},
      {"c:x", false},
      {"a:b.txt", false},
      {"/etc/x", false},
      {"a//b", false},
      {"a/", false},
      {".", false},
      {"..", false},
      {"dir/../y", false},
      {"./x", false},
      {"x.", false},
      {"dir./x", false},
      {"a b.txt", false},
      {"caf\xC3\xA9.ps1", false},
      {"a*b", false},
      {"con.txt", false},
      {"CON", false},
      {"Lpt1", false},
      {"lpt9.log", false},
      {"com1.tar.gz", false},
      {"dir/nul", false},
      {"aux.json", false},
      {"PRN", false},
      {"COM0.txt", true},
      {"LPT10.txt", true},
      {"CONSOLE.ps1", true},
      {"x.con", true},
      {".hidden", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(safeName(c.name), c.safe) << "\"" << c.name << "\"";
}

// Each case is a package's names in the order the rule meets them; the last one gives |error|.
TEST(packageNameRule, NamesOfOnePackage) {
  const std::string longest(kLongestExtractedName, 'a');
  // 207 letters of folder and "/f" make 209, under the 219 allowed for a whole name. The refusal
  // of "e" + |deepest|, whose folder has 208, can therefore come only from the folder limit.
  const std::string deepest = std::string(kLongestExtractedFolder, 'd') + "/f";
  struct Case {
    const char* name;
    std::vector<std::string> names;
    std::string error;  // empty: every name accepted
  } cases[] = {
      {"ordinary names", {"Setup.ps1", "payload/bootstrap.json", "payload/a/b.exe"}, ""},
      {"the same name in another case", {"Setup.ps1", "setup.ps1"}, "duplicate package path"},
      {"a file named like a folder of an earlier one",
       {"payload/bootstrap.json", "Payload"},
       "duplicate package path"},
      {"a file named like the manifest's folder, alone", {"PAYLOAD"}, "duplicate package path"},
      {"a folder named like an earlier file", {"Tools", "tools/run.ps1"}, "duplicate package path"},
      {"a deeper folder named like an earlier file",
       {"a/b", "A/B/c.txt"},
       "duplicate package path"},
      {"the manifest's own path in another case",
       {"payload/Package.json"},
       "duplicate package path"},
      {"the manifest's own path", {"payload/package.json"}, "duplicate package path"},
      {"a name that only begins like a folder", {"tools", "tools2/run.ps1", "tool"}, ""},
      {"an unsafe name", {"con.txt"}, "invalid package path"},
      {"the longest name for a plain path", {longest}, ""},
      {"one character more", {longest + "b"}, "invalid package path"},
      {"the deepest folder for a plain path", {deepest}, ""},
      {"a folder one character deeper", {"e" + deepest}, "invalid package path"},
  };
  for (const Case& c : cases) {
    PackageNames seen;
    Status err;
    // Counts the names tried, the refused one included: for "Tools", "tools/run.ps1" the second is
    // refused and the count ends at 2, the list's size. A refusal of the first would leave 1 and
    // fail the check below.
    size_t refused_at = 0;
    for (; refused_at < c.names.size() && !err; ++refused_at)
      err = packageNameRule(c.names[refused_at], &seen);
    if (c.error.empty()) {
      EXPECT_FALSE(err) << c.name << ": " << err->message;
    } else {
      EXPECT_EQ(err ? err->message : "accepted", c.error) << c.name;
      EXPECT_EQ(refused_at, c.names.size()) << c.name << ": refused before the last name";
    }
  }
}

// Only the prefix and the absence of separators are required, so a bare "KavoriSetup-" is
// accepted. Unlike package names, the prefix is compared with its case. Errors show the name as a
// quoted literal, with a line feed as \n and the byte FF as \xff.
TEST(setupFolderMutexName, Names) {
  struct Case {
    std::string folder;
    std::string mutex;  // empty when refused
    std::string error;
  } cases[] = {
      {"KavoriSetup-42", "Global\\KavoriSetupFolder-KavoriSetup-42", ""},
      {"KavoriSetup-", "Global\\KavoriSetupFolder-KavoriSetup-", ""},
      {"KavoriSetup-4294967295", "Global\\KavoriSetupFolder-KavoriSetup-4294967295", ""},
      {"kavorisetup-42", "", "\"kavorisetup-42\" is not an extraction folder's name"},
      {"Other-42", "", "\"Other-42\" is not an extraction folder's name"},
      {"KavoriSetup-1\\x", "", "\"KavoriSetup-1\\\\x\" is not an extraction folder's name"},
      {"KavoriSetup-1/x", "", "\"KavoriSetup-1/x\" is not an extraction folder's name"},
      {"say \"hi\"\n", "", "\"say \\\"hi\\\"\\n\" is not an extraction folder's name"},
      {"bad\xFF", "", "\"bad\\xff\" is not an extraction folder's name"},
      {"", "", "\"\" is not an extraction folder's name"},
  };
  for (const Case& c : cases) {
    std::string mutex;
    Status err = setupFolderMutexName(c.folder, &mutex);
    if (c.error.empty()) {
      EXPECT_FALSE(err) << c.folder;
      EXPECT_EQ(mutex, c.mutex) << c.folder;
    } else {
      ASSERT_TRUE(err) << c.folder;
      EXPECT_EQ(err->message, c.error);
    }
  }
}

TEST(holdSetupFolder, MarksTheFolderByItsOwnName) {
  FakePlatform platform;
  holdSetupFolder(platform, "C:\\Program Files\\KavoriSetup-7");
  EXPECT_EQ(platform.mutexes, std::vector<std::string>{"Global\\KavoriSetupFolder-KavoriSetup-7"});
}

// The expected lists pin the order too: kept entries stay in sequence and the launcher's comes
// last. Names are compared whole, so KAVORI_CHECK_LAUNCHER2 stays, and only up to the first "=",
// so a value that holds the name stays as well.
TEST(checkEnvironment, Entries) {
  const std::string launcher = "C:\\Users\\it\\kavori-check.exe";
  const std::string entry = "KAVORI_CHECK_LAUNCHER=" + launcher;
  struct Case {
    const char* name;
    std::vector<std::string> in;
    std::string path;
    std::vector<std::string> out;
  } cases[] = {
      {"appended last", {"A=1", "B=2"}, launcher, {"A=1", "B=2", entry}},
      {"lower case dropped", {"kavori_check_launcher=x", "A=1"}, launcher, {"A=1", entry}},
      {"mixed case dropped",
       {"A=1", "Kavori_Check_Launcher=x", "B=2"},
       launcher,
       {"A=1", "B=2", entry}},
      {"several dropped",
       {"KAVORI_CHECK_LAUNCHER=a", "KAVORI_CHECK_LAUNCHER=b"},
       launcher,
       {entry}},
      {"entry without =", {"KAVORI_CHECK_LAUNCHER", "A=1"}, launcher, {"A=1", entry}},
      {"longer name kept",
       {"KAVORI_CHECK_LAUNCHER2=x"},
       launcher,
       {"KAVORI_CHECK_LAUNCHER2=x", entry}},
      {"value naming it kept",
       {"X=KAVORI_CHECK_LAUNCHER=y"},
       launcher,
       {"X=KAVORI_CHECK_LAUNCHER=y", entry}},
      {"drive entries kept", {"=C:=C:\\x", "A=1"}, launcher, {"=C:=C:\\x", "A=1", entry}},
      {"no path: nothing added", {"kavori_check_launcher=x", "A=1"}, "", {"A=1"}},
      {"empty environment", {}, launcher, {entry}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(checkEnvironment(c.in, c.path), c.out) << c.name;
}

class ExtractPackageTest : public ::testing::Test {
 protected:
  FakePlatform platform;
  PackageTree tree;
  // The second name is listed yet unsafe, to show that a place in the manifest does not override
  // the name rule.
  std::map<std::string, std::string> files = {{"Check.psm1", "x"}, {"a/../b", "x"}};
  // Points at the members above, so what a test adds to |tree| or sets on |platform| is seen by
  // the call.
  Extraction x{&platform, &tree, &files, "C:\\Program Files\\KavoriSetup-1"};
};

TEST_F(ExtractPackageTest, WalkErrorStops) {
  // The entry is listed and well named, so only the walk's error can stop it before the empty tree
  // is read.
  Status err = extractPackage(x, "assets/Check.psm1", false, fail("walk failed"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "walk failed");
}

TEST_F(ExtractPackageTest, ListedUnsafeNameStops) {
  // The tree does hold this file, so the refusal comes from its name and not from a failed read.
  tree.add("assets/a/../b", "x");
  Status err = extractPackage(x, "assets/a/../b", false, std::nullopt);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "invalid asset path");
  EXPECT_TRUE(platform.written.empty());
}

TEST_F(ExtractPackageTest, FoldersAndUnlistedFilesAreSkipped) {
  tree.add("assets/con.txt", "x");
  EXPECT_FALSE(extractPackage(x, "assets/payload", true, std::nullopt));
  // Unlisted, so not even its unsafe name matters.
  EXPECT_FALSE(extractPackage(x, "assets/con.txt", false, std::nullopt));
  // No platform call at all means that no folder was created either.
  EXPECT_TRUE(platform.calls().empty());
}

TEST_F(ExtractPackageTest, FolderOrWriteFailureStops) {
  tree.add("assets/Check.psm1", "x");
  platform.create_folders_error = fail("create folder failed");
  Status err = extractPackage(x, "assets/Check.psm1", false, std::nullopt);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "create folder failed");
  // With the folder error cleared, the same entry gets one step further, to the write.
  platform.create_folders_error.reset();
  platform.write_error = fail("write failed");
  err = extractPackage(x, "assets/Check.psm1", false, std::nullopt);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "write failed");
}

}  // namespace
}  // namespace kavori
