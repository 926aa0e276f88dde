// What every JSON text of a setup package must be before a reader sees it: UTF-8 without a
// byte-order mark and without NUL bytes. The reader would skip a byte-order mark by itself, and a
// raw NUL can end another reader's input early, so both are refused here first.
#ifndef KAVORI_RELEASE_JSON_TEXT_H_
#define KAVORI_RELEASE_JSON_TEXT_H_

#include <string>

#include "internal/base/error.h"

namespace kavori::release {

Status checkJSONText(const std::string& bytes);

// True when |bytes| is well-formed UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF).
bool validUTF8(const std::string& bytes);

}  // namespace kavori::release

#endif  // KAVORI_RELEASE_JSON_TEXT_H_
