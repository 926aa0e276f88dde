// Verification of the server check package the executable carries.
#ifndef KAVORI_SETUP_CHECK_PACKAGE_H_
#define KAVORI_SETUP_CHECK_PACKAGE_H_

#include "internal/base/error.h"
#include "cmd/kavori-setup/manifest.h"
#include "cmd/kavori-setup/package_tree.h"

namespace kavori {

// The check package's files, in the order they are verified.
extern const char* const kCheckRequiredFiles[5];

// Proves the tree is an intact server check package with a public HTTPS API origin and fills
// |manifest|; otherwise gives the refusal shown to the person.
Status verifyCheckPackageFS(const PackageTree& tree, checkManifest* manifest);

}  // namespace kavori

#endif  // KAVORI_SETUP_CHECK_PACKAGE_H_
