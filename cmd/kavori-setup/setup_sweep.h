// The sweep of setup mode: extraction folders that launchers left behind (ended from outside, or
// their deletion failed) are removed once they are old and no running launcher holds them.
#ifndef KAVORI_SETUP_SETUP_SWEEP_H_
#define KAVORI_SETUP_SETUP_SWEEP_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cmd/kavori-setup/platform.h"

namespace kavori {

using setupFolderEntry = FolderEntry;
using InUseTest = std::function<bool(const std::string& name)>;

// Seven days in Windows file time units (100 ns).
extern const std::int64_t kStaleAfter;

// The names to delete, in entry order: plain folders named exactly "KavoriSetup-" (that case) and
// decimal digits, last modified more than seven days before |now|, that |in_use| does not claim.
std::vector<std::string> staleSetupFolders(const std::vector<setupFolderEntry>& entries,
                                           std::int64_t now, const InUseTest& in_use);

// True when a running launcher holds the folder's mutex, or when that cannot be ruled out.
bool setupFolderInUse(Platform& platform, const std::string& name);

// Lists |program_files| and removes every stale extraction folder in it; failures are ignored.
void removeStaleSetupFolders(Platform& platform, const std::string& program_files, std::int64_t now,
                             const InUseTest& in_use);

}  // namespace kavori

#endif  // KAVORI_SETUP_SETUP_SWEEP_H_
