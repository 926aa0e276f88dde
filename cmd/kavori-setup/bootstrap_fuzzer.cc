// libFuzzer target: any bytes as a pilot's bootstrap file. An accepted file is UTF-8 without NUL
// or byte-order mark, and its API origin is judged by the address rules without failing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cmd/kavori-setup/setup_package.h"
#include "internal/cloudnet/cloudnet.h"
#include "setup/release/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kavori::bootstrapFile bootstrap;
  if (kavori::parseBootstrap(text, &bootstrap))
    return 0;
  if (kavori::release::checkJSONText(text) || (bootstrap.LocalTest && !bootstrap.has_local_test))
    __builtin_trap();
  (void)kavori::cloudnet::ValidURL(bootstrap.APIOrigin, /*strict=*/true);
  return 0;
}
