/*
 * Builds small trees in memory and records what walk passes to its visitor: the order of the
 * paths, the stop at an error, and the report of a missing root.
 */
#include "cmd/kavori-setup/package_tree.h"

#include <vector>

#include "gtest/gtest.h"

namespace kavori {
namespace {

TEST(PackageTree, WalkVisitsEachFolderInNameOrderAndDescends) {
  PackageTree tree;
  // "other/x" lies outside the root and must not show up. "A.ps1" comes before "a" because names
  // compare by byte value.
  for (const char* path : {"assets/b.ps1", "assets/a-b.txt", "assets/a/z.txt",
                           "assets/payload/package.json", "assets/A.ps1", "other/x"})
    tree.add(path, "");
  std::vector<std::string> seen;
  EXPECT_FALSE(tree.walk("assets", [&](const std::string& path, bool is_dir, const Status& err) {
    EXPECT_FALSE(err) << path;
    seen.push_back(path + (is_dir ? "/" : ""));
    return Status();
  }));
  // The folder "a" comes before the file "a-b.txt": a walk sorts by name, not by full path.
  EXPECT_EQ(seen, (std::vector<std::string>{"assets/", "assets/A.ps1", "assets/a/",
                                            "assets/a/z.txt", "assets/a-b.txt", "assets/b.ps1",
                                            "assets/payload/", "assets/payload/package.json"}));
}

TEST(PackageTree, WalkStopsAtTheFirstError) {
  PackageTree tree;
  tree.add("assets/a", "");
  tree.add("assets/b", "");
  int visits = 0;
  Status err = tree.walk("assets", [&](const std::string& path, bool, const Status&) {
    ++visits;
    return path == "assets/a" ? fail("stop") : Status();
  });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "stop");
  // The two visits are the root and "assets/a"; "assets/b" is not reached.
  EXPECT_EQ(visits, 2);
}

TEST(PackageTree, MissingRootIsReportedToTheVisitor) {
  PackageTree tree;
  // The visitor returns the error it was given, and that is how it comes out of walk: a visitor
  // that returned success here would make walk succeed on a missing root.
  Status err = tree.walk("assets",
                         [](const std::string&, bool, const Status& walk_err) { return walk_err; });
  EXPECT_TRUE(err);
  std::string bytes;
  EXPECT_TRUE(tree.read("assets/x", &bytes));
}

}  // namespace
}  // namespace kavori
