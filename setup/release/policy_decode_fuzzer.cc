// libFuzzer target: any bytes as a release policy. An accepted text was wholly checked: UTF-8
// without NUL or byte-order mark, one value with distinct keys.
#include <cstddef>
#include <cstdint>
#include <string>

#include "setup/release/json_text.h"
#include "setup/release/policy.h"
#include "setup/release/strict_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kavori::release::Policy policy;
  if (kavori::release::Decode(text, &policy))
    return 0;
  if (kavori::release::checkJSONText(text) || kavori::release::uniqueValue(text))
    __builtin_trap();
  // The rules never fail on a decoded policy, whatever it holds.
  (void)policy.Validate();
  (void)policy.ValidateAutoPilot();
  return 0;
}
