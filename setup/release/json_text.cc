#include "setup/release/json_text.h"

namespace kavori::release {

namespace {

// Length of the well-formed UTF-8 sequence at |i|, or 0.
size_t sequenceLength(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80)
    return 1;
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
  if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0) || (c == 0xf0 && c1 < 0x90) ||
      (c == 0xf4 && c1 >= 0x90))
    return 0;
  return n;
}

}  // namespace

bool validUTF8(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size();) {
    size_t n = sequenceLength(bytes, i);
    if (n == 0)
      return false;
    i += n;
  }
  return true;
}

Status checkJSONText(const std::string& bytes) {
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    return fail("JSON text begins with a byte-order mark");
  if (bytes.find('\0') != std::string::npos)
    return fail("JSON text holds a NUL byte");
  if (!validUTF8(bytes))
    return fail("JSON text is not UTF-8");
  return std::nullopt;
}

}  // namespace kavori::release
