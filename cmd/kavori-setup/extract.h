// The extraction folder: its name rules, its mutex, and writing the package's files into it.
#ifndef KAVORI_SETUP_EXTRACT_H_
#define KAVORI_SETUP_EXTRACT_H_

#include <map>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "cmd/kavori-setup/manifest.h"
#include "cmd/kavori-setup/package_tree.h"
#include "cmd/kavori-setup/platform.h"

namespace kavori {

extern const char kFolderPrefix[];      // "KavoriSetup-"
extern const char kLauncherVariable[];  // "KAVORI_CHECK_LAUNCHER"

// True when |name|, a relative path with "/" separators, may be written under the folder.
bool safeName(const std::string& name);

// "Global\KavoriSetupFolder-{folder}" for an extraction folder's own name, or an error.
Status setupFolderMutexName(const std::string& folder_name, std::string* mutex_name);

// Marks the folder as in use by a live launcher. The mutex lives until the process ends.
void holdSetupFolder(Platform& platform, const std::string& folder);

// The script host's environment: the launcher's, in order, without any KAVORI_CHECK_LAUNCHER
// (any case), then KAVORI_CHECK_LAUNCHER={launcher} last. An empty |launcher| adds nothing.
std::vector<std::string> checkEnvironment(const std::vector<std::string>& entries,
                                          const std::string& launcher);

// What extractPackage needs besides the walk's entry.
struct Extraction {
  Platform* platform;
  const PackageTree* tree;
  const std::map<std::string, std::string>* files;  // the manifest's list
  std::string folder;                               // the extraction folder's full path
};

// Writes one entry of the walk of "assets" when the manifest lists it; an error ends the walk.
Status extractPackage(const Extraction& x, const std::string& path, bool is_dir,
                      const Status& walk_error);

// Writes every file |manifest| lists from the tree's "assets" into |folder|.
Status extractAll(Platform& platform, const PackageTree& tree, const packageManifest& manifest,
                  const std::string& folder);

}  // namespace kavori

#endif  // KAVORI_SETUP_EXTRACT_H_
