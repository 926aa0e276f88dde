// Windows command lines, quoted so that CommandLineToArgvW and the C runtime read back each item.
#ifndef KAVORI_SETUP_COMMAND_LINE_H_
#define KAVORI_SETUP_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace kavori {

// Quotes one item when it is empty or holds white space or a quote; backslashes are doubled only
// where they come before a quote.
std::string quoteArgument(const std::string& item);

// The items quoted and joined by single spaces.
std::string buildCommandLine(const std::vector<std::string>& items);

}  // namespace kavori

#endif  // KAVORI_SETUP_COMMAND_LINE_H_
