// Verification of Kavori Setup's package in setup mode, and the pilot's bootstrap file.
#ifndef KAVORI_SETUP_SETUP_PACKAGE_H_
#define KAVORI_SETUP_SETUP_PACKAGE_H_

#include <string>

#include "internal/base/error.h"
#include "cmd/kavori-setup/manifest.h"
#include "cmd/kavori-setup/package_tree.h"

namespace kavori {

// Setup's own files, in the order their presence is checked. Other files may be listed too.
extern const char* const kSetupRequiredFiles[15];

// Proves the tree is an intact pilot or development setup package and, for a pilot, that its
// bootstrap file and release policy are sound; fills |manifest|. Otherwise gives the refusal
// shown to the person.
Status verifyPackageFS(const PackageTree& tree, packageManifest* manifest);

// "payload/bootstrap.json" as far as the launcher reads it.
struct bootstrapFile {
  std::string APIOrigin;
  bool has_local_test = false;
  bool LocalTest = false;
};

// Ordinary JSON reading (other keys are ignored); "api_origin" must be a string when present and
// "local_test" a boolean.
Status parseBootstrap(const std::string& bytes, bootstrapFile* bootstrap);

// The pilot's cloud addresses and update policy, in the order the rules are tested.
Status validatePilotPolicy(const std::string& dashboard_url, const std::string& version,
                           const std::string& bootstrap, const std::string& policy);

// HH:MM-HH:MM on the 24-hour clock, start different from end, as the raw JSON value of "no_read".
bool validBackupWindow(const std::string& raw_json);

}  // namespace kavori

#endif  // KAVORI_SETUP_SETUP_PACKAGE_H_
