// Small text helpers shared by the launcher and the release policy.
#ifndef KAVORI_BASE_TEXT_H_
#define KAVORI_BASE_TEXT_H_

#include <string>

namespace kavori {

std::string asciiUpper(std::string text);
std::string asciiLower(std::string text);
bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b);
// Removes leading and trailing white space (space, tab, CR, LF, VT, FF).
std::string trimSpace(const std::string& text);
// The text as a double-quoted string literal: quotes, backslashes and control characters are
// escaped, bytes that are not UTF-8 are written as \xNN.
std::string quoteLiteral(const std::string& text);
// True when every byte belongs to a well-formed UTF-8 sequence (no overlong forms, no surrogates,
// nothing above U+10FFFF). A NUL byte is valid UTF-8; callers that refuse it say so.
bool validUtf8(const std::string& text);

}  // namespace kavori

#endif  // KAVORI_BASE_TEXT_H_
