// Runs the verified package: extraction folder, script host, clean-up.
#ifndef KAVORI_SETUP_RUN_PACKAGE_H_
#define KAVORI_SETUP_RUN_PACKAGE_H_

#include <functional>
#include <string>

#include "cmd/kavori-setup/control_events.h"
#include "internal/base/error.h"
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

// Fills in the program, command line and environment of the command to run in |folder|.
using CommandBuilder = std::function<Status(const std::string& folder, ProcessSpec* spec)>;

// Extracts |manifest|'s files into a new folder under Program Files, runs the command |build|
// gives in the launcher's console (its input and output) and deletes the folder on every way out,
// before returning; |product| names the launcher in the line shown when it cannot.
RunOutcome runInNewFolder(Platform& platform, Handle output, Handle input,
                          const packageManifest& manifest, const PackageTree& tree,
                          const std::string& product, const CommandBuilder& build,
                          CloseQueue& close_events);

// Creates "KavoriSetup-{random}" in |parent|, drawing another number while the name exists.
Status newExtractionFolder(Platform& platform, const std::string& parent, std::string* folder);

// The script host's command line items for the extraction folder.
std::vector<std::string> scriptHostCommand(const std::string& system_folder,
                                           const std::string& folder);

}  // namespace kavori

#endif  // KAVORI_SETUP_RUN_PACKAGE_H_
