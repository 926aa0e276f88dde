// Runs the verified package: extraction folder, script host, clean-up.
#ifndef KAVORI_SETUP_RUN_PACKAGE_H_
#define KAVORI_SETUP_RUN_PACKAGE_H_

#include <string>

#include "cmd/kavori-setup/control_events.h"
#include "cmd/kavori-setup/error.h"
#include "cmd/kavori-setup/manifest.h"
#include "cmd/kavori-setup/package_tree.h"
#include "cmd/kavori-setup/platform.h"

namespace kavori {

// At most one of |stopped| and |answered| is true; both are false when |failure| is set.
struct RunOutcome {
  bool stopped = false;   // a close event came before the script host started or while it ran
  bool answered = false;  // the script host ran to its end with exit code 0
  Status failure;         // why the script host was not run
};

// Extracts the package into a new folder under Program Files, runs the entry script in the
// launcher's console and deletes the folder on every way out, before returning.
RunOutcome runPackage(Platform& platform, Handle output, const checkManifest& manifest,
                      const PackageTree& tree, Handle input, CloseQueue& close_events);

// Creates "KavoriSetup-{random}" in |parent|, drawing another number while the name exists.
Status newExtractionFolder(Platform& platform, const std::string& parent, std::string* folder);

// Waits for the script host on a thread of its own while listening for close events; after a
// close event still waits for its end, so its folder is never deleted under it. Closes |process|.
RunOutcome waitForScriptHostOrClose(Platform& platform, Handle process, CloseQueue& close_events);

// The script host's command line items for the extraction folder.
std::vector<std::string> scriptHostCommand(const std::string& system_folder,
                                           const std::string& folder);

}  // namespace kavori

#endif  // KAVORI_SETUP_RUN_PACKAGE_H_
