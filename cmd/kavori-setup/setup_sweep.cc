#include "cmd/kavori-setup/setup_sweep.h"

#include "cmd/kavori-setup/extract.h"

namespace kavori {

const std::int64_t kStaleAfter = std::int64_t{7} * 24 * 60 * 60 * 10000000;

namespace {

// Exactly the prefix and decimal digits, as launchers name their folders. Windows would read a
// name with a trailing dot or space ("KavoriSetup-5.") as another folder's ("KavoriSetup-5"),
// whose mutex was never asked about.
bool extractionFolderName(const std::string& name) {
  const std::string prefix = kFolderPrefix;
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
    return false;
  return name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

}  // namespace

std::vector<std::string> staleSetupFolders(const std::vector<setupFolderEntry>& entries,
                                           std::int64_t now, const InUseTest& in_use) {
  std::vector<std::string> stale;
  for (const setupFolderEntry& entry : entries) {
    // A junction or link is never followed: what it points to is not ours.
    if (!entry.real_dir || !extractionFolderName(entry.name))
      continue;
    // Exactly seven days is not stale yet.
    if (now - entry.modified <= kStaleAfter)
      continue;
    // Asked last, so only old folders cost a look at their mutex.
    if (in_use(entry.name))
      continue;
    stale.push_back(entry.name);
  }
  return stale;
}

bool setupFolderInUse(Platform& platform, const std::string& name) {
  std::string mutex_name;
  if (setupFolderMutexName(name, &mutex_name))
    return true;
  // Only Windows' answer that no such mutex exists shows that no launcher holds the folder.
  return platform.probeMutex(mutex_name) != MutexProbe::kNotFound;
}

void removeStaleSetupFolders(Platform& platform, const std::string& program_files, std::int64_t now,
                             const InUseTest& in_use) {
  for (const std::string& name : staleSetupFolders(platform.listFolder(program_files), now, in_use))
    platform.removeFolderTree(program_files + "\\" + name);
}

}  // namespace kavori
