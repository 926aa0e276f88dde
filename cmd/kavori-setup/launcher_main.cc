// The exit of both modes, in a file of its own: an executable built for one mode links this and
// that mode's run only, never launcher.cc, which names both.
#include "cmd/kavori-setup/check_mode.h"
#include "cmd/kavori-setup/launcher.h"

namespace kavori {

int launcherMainFor(Platform& platform, ControlEvents& events, const std::string& launcher_mode,
                    const PackageTree& package, ModeRun mode_run) {
  if (Status err = mode_run(platform, events, package)) {
    displayError(platform, launcher_mode, err->message);
    return 1;
  }
  return 0;
}

}  // namespace kavori
