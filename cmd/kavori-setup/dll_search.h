// Where the executable's DLLs come from. It runs elevated from wherever it was saved (usually
// Downloads); a DLL looked for there first, before the system folder, would run as administrator.
#ifndef KAVORI_SETUP_DLL_SEARCH_H_
#define KAVORI_SETUP_DLL_SEARCH_H_

#include "internal/base/error.h"

namespace kavori {

// Limits every later search for a DLL by name to the system folder, before any DLL outside
// Windows' KnownDLLs list is loaded. The executable imports only KnownDLLs directly; bcrypt and
// crypt32 are delay-loaded, at their first call, so they are searched for under this limit.
Status limitDllSearch();

}  // namespace kavori

#endif  // KAVORI_SETUP_DLL_SEARCH_H_
