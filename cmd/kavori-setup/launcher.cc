/*
 * Turns the build's mode and origin macros into constants and chooses between check mode and setup
 * mode from a string. run hands the mode's Status back, while launcherMain passes the chosen
 * function to launcherMainFor, which shows an error and gives the exit code.
 */
#include "cmd/kavori-setup/launcher.h"

#include "cmd/kavori-setup/check_mode.h"
#include "cmd/kavori-setup/setup_mode.h"

namespace kavori {

const char kLauncherMode[] = KAVORI_LAUNCHER_MODE;
const char kReleaseOrigin[] = KAVORI_RELEASE_ORIGIN;
const char kAPIOrigin[] = KAVORI_API_ORIGIN;

Status run(Platform& platform, ControlEvents& events, const std::string& launcher_mode,
           const PackageTree& package) {
  // Compared byte for byte: only exactly "check" is check mode.
  if (launcher_mode == "check")
    return runCheck(platform, events, package);
  // Text such as "Check" or "check " ends up here.
  return runSetup(platform, events, package);
}

int launcherMain(Platform& platform, ControlEvents& events, const std::string& launcher_mode,
                 const PackageTree& package) {
  return launcherMainFor(platform, events, launcher_mode, package,
                         launcher_mode == "check" ? runCheck : runSetup);
}

}  // namespace kavori
