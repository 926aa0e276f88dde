// Group Policy's PowerShell script policy, which overrides the policy the launcher passes to the
// script host; the check's scripts are not signed.
#ifndef KAVORI_SETUP_SCRIPT_POLICY_H_
#define KAVORI_SETUP_SCRIPT_POLICY_H_

#include <cstdint>
#include <string>

#include "cmd/kavori-setup/platform.h"

namespace kavori {

// One registry scope's policy.
struct ScriptPolicyReading {
  bool found = false;  // the key exists and EnableScripts reads as an integer
  std::uint64_t enable_scripts = 0;
  std::string execution_policy;  // empty unless it reads as a string
};

// "Restricted", "AllSigned" or empty; the first scope found decides alone.
std::string forcedScriptPolicy(const ScriptPolicyReading& machine, const ScriptPolicyReading& user);

// Reads the machine scope, then the user scope.
std::string readScriptPolicy(Platform& platform);

// Reads one scope's key.
ScriptPolicyReading readPolicyScope(Platform& platform, RegistryHive hive);

}  // namespace kavori

#endif  // KAVORI_SETUP_SCRIPT_POLICY_H_
