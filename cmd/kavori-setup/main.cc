// kavori-check.exe: a GUI-subsystem program, so starting it opens no console by itself.
#include <string_view>

#include "cmd/kavori-setup/check_mode.h"
#include "cmd/kavori-setup/control_events.h"
#include "cmd/kavori-setup/dll_search.h"
#include "cmd/kavori-setup/embedded_package.h"
#include "cmd/kavori-setup/launcher.h"
#include "cmd/kavori-setup/platform.h"
#include "cmd/kavori-setup/setup_mode.h"

namespace {

// The mode fixed by the build; only its run is named below, so only its code is linked in.
constexpr std::string_view kMode = KAVORI_LAUNCHER_MODE;

}  // namespace

int main() {
  kavori::Platform& platform = kavori::systemPlatform();
  // First of all: nothing outside the KnownDLLs has been loaded yet.
  if (kavori::Status err = kavori::limitDllSearch()) {
    kavori::displayError(platform, std::string(kMode), err->message);
    return 1;
  }
  // Never destroyed: Windows' threads may call into it while the process ends.
  static kavori::ControlEvents& events = *new kavori::ControlEvents;
  kavori::ModeRun mode_run;
  // Compared byte for byte: only exactly "check" is check mode.
  if constexpr (kMode == "check")
    mode_run = kavori::runCheck;
  else
    mode_run = kavori::runSetup;
  return kavori::launcherMainFor(platform, events, std::string(kMode), kavori::embeddedPackage(),
                                 mode_run);
}
