// Setup mode: the same executable launches Kavori Setup's window script or its write-back
// command from a verified setup package.
#ifndef KAVORI_SETUP_SETUP_MODE_H_
#define KAVORI_SETUP_SETUP_MODE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "cmd/kavori-setup/control_events.h"
#include "internal/base/error.h"
#include "cmd/kavori-setup/manifest.h"
#include "cmd/kavori-setup/package_tree.h"
#include "cmd/kavori-setup/platform.h"

namespace kavori {

// A write-back command's words as the accepted forms write them ("-WriteBack" "on" ...); empty
// when Setup's window is to run.
using WriteBack = std::vector<std::string>;

// No words, or one of the accepted forms in any ASCII letter case; otherwise the refusal.
Status parseWriteBack(const std::vector<std::string>& words, WriteBack* command);

// The script host's items for Setup's window script and for a write-back command.
std::vector<std::string> setupCommand(const std::string& system_folder, const std::string& folder,
                                      const std::string& launcher_folder);
std::vector<std::string> writeBackCommand(const std::string& system_folder,
                                          const std::string& folder,
                                          const std::string& launcher_folder,
                                          const WriteBack& command);

// Setup's script host ended with 0 or 3: none; otherwise, or when it could not be started or
// waited for, the message that sends the person back to Setup.
Status setupExitError(const Status& run_error, std::uint32_t exit_code);

// The setup branch of run: arguments, verification, elevation, the sweep, then Setup's window
// script (hidden, no console) or the write-back command (in a console of the launcher's own).
Status runSetup(Platform& platform, ControlEvents& events, const PackageTree& package);

// Elevated, with a write-back command: the console, the command, the hold.
Status runWriteBack(Platform& platform, ControlEvents& events, const packageManifest& manifest,
                    const PackageTree& package, const WriteBack& command);

}  // namespace kavori

#endif  // KAVORI_SETUP_SETUP_MODE_H_
