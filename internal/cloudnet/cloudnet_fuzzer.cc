// libFuzzer target: the cloud address rules on any text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "internal/cloudnet/cloudnet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavori::cloudnet;
  std::string text(reinterpret_cast<const char*>(data), size);
  IsPublicAddr(text);
  bool host = publicHost(text);
  bool strict = ValidURL(text, /*strict=*/true);
  bool loose = ValidURL(text, /*strict=*/false);
  // A bare origin is also a valid URL.
  if (strict && !loose)
    __builtin_trap();
  // A public host is a valid origin once written as one (IPv6 in brackets).
  if (host && text.find_first_of("/?#@[]%:") == std::string::npos &&
      !ValidURL("https://" + text, /*strict=*/true))
    __builtin_trap();
  return 0;
}
