// kavori-check.exe: a GUI-subsystem program, so starting it opens no console by itself.
#include "cmd/kavori-setup/control_events.h"
#include "cmd/kavori-setup/embedded_package.h"
#include "cmd/kavori-setup/launcher.h"
#include "cmd/kavori-setup/platform.h"

int main() {
  // Never destroyed: Windows' threads may call into it while the process ends.
  static kavori::ControlEvents& events = *new kavori::ControlEvents;
  return kavori::launcherMain(kavori::systemPlatform(), events, kavori::kLauncherMode,
                              kavori::embeddedPackage());
}
