// libFuzzer target: any manifest bytes beside an intact set of the check's files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cmd/kavori-setup/check_package.h"
#include "cmd/kavori-setup/package_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kavori::PackageTree base = [] {
    kavori::PackageFixture fixture;
    fixture.without_manifest = true;
    return fixture.tree();
  }();
  kavori::PackageTree tree = base;
  tree.add("assets/payload/package.json", std::string(reinterpret_cast<const char*>(data), size));
  kavori::checkManifest manifest;
  if (!kavori::verifyCheckPackageFS(tree, &manifest)) {
    // An accepted package names exactly the check's five files.
    if (manifest.Files.size() != 5 || !manifest.Check.value_or(false))
      __builtin_trap();
  }
  return 0;
}
