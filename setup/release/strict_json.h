// Strict JSON reading for the setup package's release policy: one value, every object's keys
// distinct, nothing after the value but white space.
#ifndef KAVORI_RELEASE_STRICT_JSON_H_
#define KAVORI_RELEASE_STRICT_JSON_H_

#include <string>

#include <nlohmann/json.hpp>

#include "internal/base/error.h"

namespace kavori::release {

// Walks the whole text: a key given twice in one object (at any depth) fails with "duplicate or
// invalid JSON key", text after the first value with "trailing JSON", anything else the reader
// cannot read with the reader's own error.
Status uniqueValue(const std::string& bytes);

// checkJSONText, then uniqueValue, then the value itself.
Status parseStrict(const std::string& bytes, nlohmann::json* value);

}  // namespace kavori::release

#endif  // KAVORI_RELEASE_STRICT_JSON_H_
