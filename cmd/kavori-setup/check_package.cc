/*
 * Decides whether a package tree is the server check's own. verifyCheckPackageFS reads the
 * manifest, then tests its flags, its API origin, the hash of each required file and finally the
 * number of entries. The first broken rule supplies the message, so reordering the steps changes
 * which refusal the person sees.
 */
#include "cmd/kavori-setup/check_package.h"

#include "cmd/kavori-setup/sha256.h"
#include "internal/cloudnet/cloudnet.h"

namespace kavori {

const char* const kCheckRequiredFiles[5] = {
    "Check.psm1",
    "CheckWindow.ps1",
    "Invoke-Check.ps1",
    "Managed.psm1",
    "managed_schema_requirements.json",
};

namespace {

// A server check package, and not a Setup package built from the same tree.
bool isCheckPackage(const checkManifest& m) {
  // Exactly one of Development and Pilot must be set. A Check without a value counts as false,
  // while NoRead disqualifies the package by having any value.
  return m.Check.value_or(false) && (m.Development != m.Pilot) && !m.ManualUpdatesOnly &&
         !m.NoRead.has_value();
}

// |name| is relative to assets/. The digest must equal the listed text exactly, letter case
// included.
Status verifyFile(const PackageTree& tree, const checkManifest& m, const std::string& name) {
  auto listed = m.Files.find(name);
  if (listed == m.Files.end())
    return fail("package is incomplete: " + name);
  std::string bytes;
  if (tree.read("assets/" + name, &bytes))
    return fail("missing package asset");
  std::string digest;
  // A digest that cannot be computed proves nothing: the file is refused like a changed one.
  if (sha256Hex(bytes, &digest) || digest != listed->second)
    return fail("package integrity check failed");
  return std::nullopt;
}

}  // namespace

Status verifyCheckPackageFS(const PackageTree& tree, checkManifest* manifest) {
  std::string bytes;
  if (tree.read("assets/payload/package.json", &bytes))
    return fail(
        "this is a source build; create the server check with deploy/managed/build-pilot "
        "--check-only");
  // Filled locally, so |manifest| stays untouched on every refusal.
  checkManifest m;
  if (parseCheckManifest(bytes, &m) || m.Files.empty())
    return fail("invalid package manifest");
  if (!isCheckPackage(m))
    return fail("this package is not a server check package; nothing was changed");
  if (!cloudnet::ValidURL(m.APIOrigin, /*strict=*/true))
    return fail("this server check package has no valid Kavori API origin; nothing was changed");
  for (const char* name : kCheckRequiredFiles) {
    if (Status err = verifyFile(tree, m, name))
      return err;
  }
  // All five names were found above, so a larger count, such as six, means an entry that is not
  // required.
  if (m.Files.size() > std::size(kCheckRequiredFiles))
    return fail(
        "this server check package carries files other than the check's own; nothing was "
        "changed");
  *manifest = std::move(m);
  return std::nullopt;
}

}  // namespace kavori
