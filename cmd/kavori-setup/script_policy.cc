#include "cmd/kavori-setup/script_policy.h"

#include "internal/base/text.h"

namespace kavori {

namespace {

const char kPolicyKey[] = "SOFTWARE\\Policies\\Microsoft\\Windows\\PowerShell";

// Unicode white space other than ASCII's, which a policy value may carry around its name.
bool isWideSpace(unsigned unit) {
  return unit == 0x85 || unit == 0xa0 || unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200a) ||
         unit == 0x2028 || unit == 0x2029 || unit == 0x202f || unit == 0x205f || unit == 0x3000;
}

bool readInteger(const RegistryValue& v, std::uint64_t* out) {
  size_t size = v.type == kRegDword ? 4 : v.type == kRegQword ? 8 : 0;
  if (!v.present || size == 0 || v.data.size() < size)
    return false;
  *out = 0;
  for (size_t i = size; i-- > 0;)
    *out = (*out << 8) | static_cast<unsigned char>(v.data[i]);
  return true;
}

// Registry strings are UTF-16LE and may or may not end with a terminator.
bool readString(const RegistryValue& v, std::string* out) {
  if (!v.present || (v.type != kRegSz && v.type != kRegExpandSz))
    return false;
  out->clear();
  for (size_t i = 0; i + 1 < v.data.size(); i += 2) {
    unsigned unit = static_cast<unsigned char>(v.data[i]) |
                    static_cast<unsigned>(static_cast<unsigned char>(v.data[i + 1])) << 8;
    if (unit == 0)
      break;
    // Only ASCII matters for the policy names; other white space is trimmed like a space, and
    // any other character keeps the name from matching.
    *out += unit < 0x80 ? static_cast<char>(unit) : isWideSpace(unit) ? ' ' : '?';
  }
  return true;
}

}  // namespace

ScriptPolicyReading readPolicyScope(Platform& platform, RegistryHive hive) {
  ScriptPolicyReading reading;
  std::vector<RegistryValue> values;
  if (!platform.readRegistryValues(hive, kPolicyKey, {"EnableScripts", "ExecutionPolicy"},
                                   &values) ||
      values.size() != 2)
    return reading;
  reading.found = readInteger(values[0], &reading.enable_scripts);
  if (!reading.found)
    reading.enable_scripts = 0;
  readString(values[1], &reading.execution_policy);
  return reading;
}

std::string forcedScriptPolicy(const ScriptPolicyReading& machine,
                               const ScriptPolicyReading& user) {
  for (const ScriptPolicyReading* scope : {&machine, &user}) {
    if (!scope->found)
      continue;
    if (scope->enable_scripts == 0)
      return "Restricted";
    if (equalsIgnoringAsciiCase(trimSpace(scope->execution_policy), "AllSigned"))
      return "AllSigned";
    return "";
  }
  return "";
}

std::string readScriptPolicy(Platform& platform) {
  ScriptPolicyReading machine = readPolicyScope(platform, RegistryHive::kLocalMachine);
  ScriptPolicyReading user = readPolicyScope(platform, RegistryHive::kCurrentUser);
  return forcedScriptPolicy(machine, user);
}

}  // namespace kavori
