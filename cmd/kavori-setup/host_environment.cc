/*
 * Builds the script host's environment: copies the launcher's entries in order, leaves out those
 * that steer the .NET runtime or PowerShell's module search, and ends with a module path of its
 * own.
 */
#include "cmd/kavori-setup/host_environment.h"

#include "internal/base/text.h"

namespace kavori {

namespace {

bool dropped(const std::string& entry) {
  // Upper case makes the match ignore case, as Windows does for variable names.
  const std::string name = asciiUpper(entry.substr(0, entry.find('=')));
  return name.compare(0, 4, "COR_") == 0 || name.compare(0, 8, "COMPLUS_") == 0 ||
         name == "PSMODULEPATH";
}

}  // namespace

std::vector<std::string> scriptHostEnvironment(const std::vector<std::string>& entries,
                                               const std::string& system_folder,
                                               const std::string& folder) {
  std::vector<std::string> result;
  for (const std::string& entry : entries) {
    if (!dropped(entry))
      result.push_back(entry);
  }
  // The extraction folder's parent serves as Program Files: C:\Program Files\KavoriSetup-7 gives
  // C:\Program Files.
  const std::string program_files = folder.substr(0, folder.find_last_of('\\'));
  result.push_back("PSModulePath=" + system_folder + "\\WindowsPowerShell\\v1.0\\Modules;" +
                   program_files + "\\WindowsPowerShell\\Modules");
  return result;
}

}  // namespace kavori
