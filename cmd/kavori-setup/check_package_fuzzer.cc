// libFuzzer target: any manifest bytes beside an intact set of the check's files. An accepted
// manifest must have been read whole: no NUL byte, UTF-8 throughout, and the JSON it was parsed
// into, written out again, reads back as the same value and the same record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "cmd/kavori-setup/check_package.h"
#include "cmd/kavori-setup/package_fixture.h"
#include "internal/base/text.h"

namespace {

bool sameRecord(const kavori::checkManifest& a, const kavori::checkManifest& b) {
  return a.Version == b.Version && a.DashboardURL == b.DashboardURL &&
         a.Development == b.Development && a.Pilot == b.Pilot &&
         a.ManualUpdatesOnly == b.ManualUpdatesOnly && a.NoRead == b.NoRead && a.Files == b.Files &&
         a.Check == b.Check && a.APIOrigin == b.APIOrigin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kavori::PackageTree base = [] {
    kavori::PackageFixture fixture;
    fixture.without_manifest = true;
    return fixture.tree();
  }();
  const std::string input(reinterpret_cast<const char*>(data), size);
  kavori::PackageTree tree = base;
  tree.add("assets/payload/package.json", input);
  kavori::checkManifest manifest;
  if (kavori::verifyCheckPackageFS(tree, &manifest))
    return 0;
  // An accepted package names exactly the check's five files.
  if (manifest.Files.size() != 5 || !manifest.Check.value_or(false))
    __builtin_trap();
  if (std::memchr(data, 0, size) != nullptr || !kavori::validUtf8(input))
    __builtin_trap();
  nlohmann::json parsed = nlohmann::json::parse(input, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded())
    __builtin_trap();
  const std::string again = parsed.dump();
  if (nlohmann::json::parse(again, nullptr, false) != parsed)
    __builtin_trap();
  kavori::PackageTree rewritten = base;
  rewritten.add("assets/payload/package.json", again);
  kavori::checkManifest reread;
  if (kavori::verifyCheckPackageFS(rewritten, &reread) || !sameRecord(manifest, reread))
    __builtin_trap();
  return 0;
}
