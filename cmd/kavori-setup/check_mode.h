// Check mode: the server check's start, from the command line to the console's last line.
#ifndef KAVORI_SETUP_CHECK_MODE_H_
#define KAVORI_SETUP_CHECK_MODE_H_

#include <string>

#include "cmd/kavori-setup/control_events.h"
#include "internal/base/error.h"
#include "cmd/kavori-setup/package_tree.h"
#include "cmd/kavori-setup/platform.h"

namespace kavori {

// Refuses arguments, verifies |package|, elevates through "runas" or, elevated, opens the
// console, runs the package and holds the console when the run did not answer.
Status runCheck(Platform& platform, ControlEvents& events, const PackageTree& package);

// Shows |text| in an error box captioned for |launcher_mode|.
void displayError(Platform& platform, const std::string& launcher_mode, const std::string& text);

}  // namespace kavori

#endif  // KAVORI_SETUP_CHECK_MODE_H_
