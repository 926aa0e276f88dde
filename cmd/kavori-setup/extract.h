// The extraction folder: its name rules, its mutex, and writing the package's files into it.
#ifndef KAVORI_SETUP_EXTRACT_H_
#define KAVORI_SETUP_EXTRACT_H_

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cmd/kavori-setup/manifest.h"
#include "cmd/kavori-setup/package_tree.h"
#include "cmd/kavori-setup/platform.h"
#include "internal/base/error.h"

namespace kavori {

extern const char kFolderPrefix[];      // "KavoriSetup-"
extern const char kLauncherVariable[];  // "KAVORI_CHECK_LAUNCHER"

// True when |name|, a relative path with "/" separators, may be written under the folder.
bool safeName(const std::string& name);

// The longest file name under the extraction folder that Windows' plain paths can hold wherever
// the folder lands: "X:\Program Files\KavoriSetup-4294967295\" (40 characters) and the name
// stay within 259 characters, and each folder above the file within 247 (CreateDirectory's limit).
extern const size_t kLongestExtractedName;    // 219
extern const size_t kLongestExtractedFolder;  // 207

// What packageNameRule has seen of one package's names, in lower case: the files, starting with
// the manifest's own path "payload/package.json", and every folder above them.
struct PackageNames {
  PackageNames();
  std::set<std::string> files;
  std::set<std::string> folders;
};

// The name rules of a setup package's files, for one name after those in |seen| (this one is
// added): "duplicate package path" for a name that Windows, ignoring case, would write to the
// same place as another (the same name, the manifest's own path, or a file where another name
// needs a folder); "invalid package path" when safeName refuses it or its extraction path would
// pass Windows' plain path limits. The launcher and build-pilot (through kavori-package-names)
// both apply them.
Status packageNameRule(const std::string& name, PackageNames* seen);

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
