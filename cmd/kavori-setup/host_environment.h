// What the elevated script host takes from the launcher's environment.
#ifndef KAVORI_SETUP_HOST_ENVIRONMENT_H_
#define KAVORI_SETUP_HOST_ENVIRONMENT_H_

#include <string>
#include <vector>

namespace kavori {

// The environment of every script host: the launcher's entries, in order, without those that
// would let a folder the person can write without elevation put code into the elevated script
// host, and then "PSModulePath={system folder}\WindowsPowerShell\v1.0\Modules;{Program
// Files}\WindowsPowerShell\Modules". Dropped, by name ignoring case: the .NET Framework's profiler
// and runtime settings (COR_*, COMPlus_*), which load or configure code for the runtime, and
// PSModulePath, whose first folder is the person's own. |folder| is the extraction folder, directly
// in Program Files.
std::vector<std::string> scriptHostEnvironment(const std::vector<std::string>& entries,
                                               const std::string& system_folder,
                                               const std::string& folder);

}  // namespace kavori

#endif  // KAVORI_SETUP_HOST_ENVIRONMENT_H_
