// The package tree compiled into the executable (generated from the package folder at build time).
#ifndef KAVORI_SETUP_EMBEDDED_PACKAGE_H_
#define KAVORI_SETUP_EMBEDDED_PACKAGE_H_

#include <cstddef>
#include <string>

#include "cmd/kavori-setup/package_tree.h"

namespace kavori {

PackageTree embeddedPackage();

}  // namespace kavori

#endif  // KAVORI_SETUP_EMBEDDED_PACKAGE_H_
