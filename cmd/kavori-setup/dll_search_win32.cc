/*
 * Sets the process-wide default DLL search to System32 alone and turns a refusal into an error.
 */
#include <windows.h>

#include "cmd/kavori-setup/dll_search.h"
#include "cmd/kavori-setup/platform_win32.h"

namespace kavori {

Status limitDllSearch() {
  if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    DWORD code = GetLastError();
    return win32Error("SetDefaultDllDirectories", code);
  }
  return std::nullopt;
}

}  // namespace kavori
