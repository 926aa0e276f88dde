// libFuzzer target: safeName never accepts a name that could leave the extraction folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cmd/kavori-setup/extract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  if (kavori::safeName(name)) {
    std::string wrapped = "/" + name + "/";
    if (name.size() > 240 || name.find_first_of("\\:") != std::string::npos ||
        wrapped.find("/../") != std::string::npos || wrapped.find("/./") != std::string::npos ||
        wrapped.find("//") != std::string::npos)
      __builtin_trap();
  }
  return 0;
}
