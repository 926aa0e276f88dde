/*
 * Checks raw JSON bytes before parsing and returns the first failure found, so the order of tests
 * decides the message.
 */
#include "setup/release/json_text.h"

#include "internal/base/text.h"

namespace kavori::release {

bool validUTF8(const std::string& bytes) {
  return kavori::validUtf8(bytes);
}

Status checkJSONText(const std::string& bytes) {
  // Text shorter than three bytes simply compares unequal.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    return fail("JSON text begins with a byte-order mark");
  if (bytes.find('\0') != std::string::npos)
    return fail("JSON text holds a NUL byte");
  if (!validUTF8(bytes))
    return fail("JSON text is not UTF-8");
  return std::nullopt;
}

}  // namespace kavori::release
