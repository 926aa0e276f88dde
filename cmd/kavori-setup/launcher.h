// The launcher's entry: the mode fixed at build time decides what runs.
#ifndef KAVORI_SETUP_LAUNCHER_H_
#define KAVORI_SETUP_LAUNCHER_H_

#include "cmd/kavori-setup/control_events.h"
#include "internal/base/error.h"
#include "cmd/kavori-setup/package_tree.h"
#include "cmd/kavori-setup/platform.h"

namespace kavori {

// Fixed by the build ("check" for the server check); nothing at run time changes it.
extern const char kLauncherMode[];
extern const char kReleaseOrigin[];
extern const char kAPIOrigin[];

// Runs the mode |launcher_mode| selects.
Status run(Platform& platform, ControlEvents& events, const std::string& launcher_mode,
           const PackageTree& package);

// Runs, shows an error in a box, and gives the process exit code: 1 after an error, else 0.
int launcherMain(Platform& platform, ControlEvents& events, const std::string& launcher_mode,
                 const PackageTree& package);

}  // namespace kavori

#endif  // KAVORI_SETUP_LAUNCHER_H_
