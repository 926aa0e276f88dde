/*
 * Checks the quoting in two ways over one shared table: against the exact text each item should
 * become and, on Windows, by joining the items and letting the system's own splitter take them
 * apart again. A row added to the table is tried in both directions.
 */
#include "cmd/kavori-setup/command_line.h"

#include "gtest/gtest.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

namespace kavori {
namespace {

struct QuoteCase {
  std::string item;
  std::string quoted;
};

const QuoteCase kQuoteCases[] = {
    {"-NoProfile", "-NoProfile"},
    {"C:\\Windows\\system32\\powershell.exe", "C:\\Windows\\system32\\powershell.exe"},
    {"C:\\Program Files\\KavoriSetup-42\\Invoke-Check.ps1",
     "\"C:\\Program Files\\KavoriSetup-42\\Invoke-Check.ps1\""},
    {"", "\"\""},
    {"a\tb", "\"a\tb\""},
    {"say \"hi\"", "\"say \\\"hi\\\"\""},
    {"a\"b", "\"a\\\"b\""},
    {"a\\\"b", "\"a\\\\\\\"b\""},
    {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
    {"C:\\x\\\\", "C:\\x\\\\"},
    {"a\\\\b c", "\"a\\\\b c\""},
    {"\\\\server\\share x\\", "\"\\\\server\\share x\\\\\""},
};

TEST(quoteArgument, StandardRules) {
  for (const QuoteCase& c : kQuoteCases)
    EXPECT_EQ(quoteArgument(c.item), c.quoted) << "[" << c.item << "]";
}

TEST(buildCommandLine, ScriptHostCommand) {
  EXPECT_EQ(
      buildCommandLine({"C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe",
                        "-NoProfile", "-STA", "-ExecutionPolicy", "Bypass", "-File",
                        "C:\\Program Files\\KavoriSetup-42\\Invoke-Check.ps1"}),
      "C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe -NoProfile -STA "
      "-ExecutionPolicy Bypass -File \"C:\\Program Files\\KavoriSetup-42\\Invoke-Check.ps1\"");
}

#ifdef _WIN32
// Windows' own splitter reads back every item as it was.
TEST(buildCommandLine, CommandLineToArgvWReadsItemsBack) {
  // Windows reads the first item of a line by simpler rules, without backslash escapes, so a plain
  // program path takes that place.
  std::vector<std::string> items = {"C:\\prog.exe"};
  for (const QuoteCase& c : kQuoteCases)
    items.push_back(c.item);
  std::string line = buildCommandLine(items);
  // Widening char by char is exact here because the table holds only ASCII.
  std::wstring wide(line.begin(), line.end());
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &count);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(static_cast<size_t>(count), items.size()) << line;
  for (int i = 0; i < count; ++i) {
    std::wstring arg = argv[i];
    EXPECT_EQ(std::string(arg.begin(), arg.end()), items[i]) << line;
  }
  LocalFree(argv);
}
#endif

}  // namespace
}  // namespace kavori
