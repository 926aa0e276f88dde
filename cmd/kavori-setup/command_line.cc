#include "cmd/kavori-setup/command_line.h"

namespace kavori {

std::string quoteArgument(const std::string& item) {
  if (!item.empty() && item.find_first_of(" \t\n\v\"") == std::string::npos)
    return item;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : item) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; elsewhere they are literal.
    if (c == '"')
      quoted.append(backslashes * 2 + 1, '\\');
    else
      quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Backslashes before the closing quote are doubled so they do not escape it.
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

std::string buildCommandLine(const std::vector<std::string>& items) {
  std::string line;
  for (const std::string& item : items) {
    if (!line.empty())
      line += ' ';
    line += quoteArgument(item);
  }
  return line;
}

}  // namespace kavori
