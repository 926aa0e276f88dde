#include "internal/base/text.h"

#include <cstdio>

namespace kavori {

std::string asciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string asciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b) {
  return asciiUpper(a) == asciiUpper(b);
}

std::string trimSpace(const std::string& text) {
  const char* kSpace = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(kSpace);
  if (first == std::string::npos)
    return "";
  size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

namespace {

// Length of the valid UTF-8 sequence at |i|, or 0.
size_t utf8Length(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c >= 0xf0 && c <= 0xf4   ? 4
             : c >= 0xe0 && c <= 0xef ? 3
             : c >= 0xc2 && c < 0xe0  ? 2
                                      : 0;
  if (n == 0 || i + n > s.size())
    return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80)
      return 0;
  }
  unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
  // Overlong forms, surrogates and code points above U+10FFFF are not UTF-8.
  if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0) || (c == 0xf0 && c1 < 0x90) ||
      (c == 0xf4 && c1 >= 0x90))
    return 0;
  return n;
}

std::string hexEscape(const char* form, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, form, value);
  return buffer;
}

}  // namespace

bool validUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = utf8Length(text, i);
    if (n == 0)
      return false;
    i += n;
  }
  return true;
}

std::string quoteLiteral(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t n = utf8Length(text, i);
      // C1 controls (U+0080 to U+009F) are escaped like the other control characters.
      if (n == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
        out += hexEscape("\\u%04x", static_cast<unsigned char>(text[i + 1]));
      } else if (n > 0) {
        out += text.substr(i, n);
      } else {
        out += hexEscape("\\x%02x", c);
        n = 1;
      }
      i += n;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        out +=
            c < 0x20 || c == 0x7f ? hexEscape("\\x%02x", c) : std::string(1, static_cast<char>(c));
    }
    ++i;
  }
  return out + "\"";
}

}  // namespace kavori
