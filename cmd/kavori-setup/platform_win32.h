// Error texts of the Windows platform layer, apart so that its tests can reach them.
#ifndef KAVORI_SETUP_PLATFORM_WIN32_H_
#define KAVORI_SETUP_PLATFORM_WIN32_H_

#include <cstdint>
#include <string>

#include "internal/base/error.h"

namespace kavori {

// "{what}: {system text}" for a Windows error code, read right after the failing call.
Error win32Error(const std::string& what, std::uint32_t code);

// ShellExecute's failure: its result is 32 or less. The system's text of |last_error| when
// there is one; otherwise the shell's own result, which is no system error number.
Error shellExecuteError(const std::string& what, std::uint32_t last_error, std::intptr_t result);

// The system's sentence for a Windows error code, as FormatMessage gives it.
std::string systemMessage(std::uint32_t code);

}  // namespace kavori

#endif  // KAVORI_SETUP_PLATFORM_WIN32_H_
