/*
 * Checks how Group Policy's script settings become "Restricted", "AllSigned" or nothing, at two
 * depths. One table gives ready-made readings to forcedScriptPolicy, so scope order and name
 * matching are tested without a registry. The other puts raw values into a fake platform and calls
 * readScriptPolicy, so type checks, byte decoding and the choice between scopes run together. An
 * unreadable EnableScripts must count as "not found", which is different from a readable 0.
 */
#include "cmd/kavori-setup/script_policy.h"

#include <functional>

#include "cmd/kavori-setup/platform_fake.h"
#include "gtest/gtest.h"

namespace kavori {
namespace {

const ScriptPolicyReading kNotFound;

// Fills the fields by position, so the order of ScriptPolicyReading's members matters here.
ScriptPolicyReading found(std::uint64_t enable, const std::string& policy) {
  return ScriptPolicyReading{true, enable, policy};
}

// The last row guards the width of enable_scripts: 0x100000000 is not zero in 64 bits, so scripts
// count as enabled and nothing is forced. Cut to 32 bits it would be 0 and give "Restricted".
TEST(forcedScriptPolicy, FirstFoundScopeDecides) {
  struct Case {
    const char* name;
    ScriptPolicyReading machine, user;
    std::string policy;
  } cases[] = {
      {"neither found", kNotFound, kNotFound, ""},
      {"machine scripts off", found(0, ""), kNotFound, "Restricted"},
      {"machine scripts off beats AllSigned", found(0, "AllSigned"), kNotFound, "Restricted"},
      {"machine allsigned with spaces", found(1, " allsigned "), kNotFound, "AllSigned"},
      {"machine AllSigned with tab and line end", found(1, "\tALLSIGNED\r\n"), kNotFound,
       "AllSigned"},
      {"machine RemoteSigned hides user off", found(1, "RemoteSigned"), found(0, ""), ""},
      {"machine Unrestricted", found(1, "Unrestricted"), kNotFound, ""},
      {"machine Bypass", found(1, "Bypass"), kNotFound, ""},
      {"machine any non-zero value", found(2, "AllSigned"), kNotFound, "AllSigned"},
      {"no machine key, user off", kNotFound, found(0, ""), "Restricted"},
      {"no machine key, user AllSigned", kNotFound, found(1, "AllSigned"), "AllSigned"},
      {"AllSigned inside other text", found(1, "AllSignedX"), kNotFound, ""},
      {"high bits only", found(0x100000000ull, ""), kNotFound, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(forcedScriptPolicy(c.machine, c.user), c.policy) << c.name;
}

const char kMachine[] = "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\PowerShell";
const char kUser[] = "HKCU\\SOFTWARE\\Policies\\Microsoft\\Windows\\PowerShell";

TEST(readScriptPolicy, RegistryValues) {
  using Setup = std::function<void(FakePlatform&)>;
  // The key is added even when both values are absent, so a row can tell an existing key without
  // values from a missing key. An empty RegistryValue stands for an absent value.
  auto key = [](FakePlatform& p, const std::string& k, RegistryValue enable, RegistryValue policy) {
    p.registry_keys.insert(k);
    if (enable.present)
      p.registry[k + "\\EnableScripts"] = enable;
    if (policy.present)
      p.registry[k + "\\ExecutionPolicy"] = policy;
  };
  struct Case {
    const char* name;
    Setup setup;
    std::string policy;
  } cases[] = {
      {"no keys", [](FakePlatform&) {}, ""},
      {"machine DWORD 0", [&](FakePlatform& p) { key(p, kMachine, registryDword(0), {}); },
       "Restricted"},
      {"machine QWORD 0", [&](FakePlatform& p) { key(p, kMachine, registryQword(0), {}); },
       "Restricted"},
      {"machine allsigned, lower case and spaces",
       [&](FakePlatform& p) { key(p, kMachine, registryDword(1), registryString(" allsigned ")); },
       "AllSigned"},
      {"expandable string",
       [&](FakePlatform& p) {
         key(p, kMachine, registryDword(1), registryString("AllSigned", kRegExpandSz));
       },
       "AllSigned"},
      {"machine RemoteSigned, user off",
       [&](FakePlatform& p) {
         key(p, kMachine, registryDword(1), registryString("RemoteSigned"));
         key(p, kUser, registryDword(0), {});
       },
       ""},
      {"no machine key, user off", [&](FakePlatform& p) { key(p, kUser, registryDword(0), {}); },
       "Restricted"},
      {"machine EnableScripts a string: not found, user decides",
       [&](FakePlatform& p) {
         // A string type gives readInteger no size to read, so the text "0" does not count as
         // scripts off.
         key(p, kMachine, registryString("0"), {});
         key(p, kUser, registryDword(1), registryString("AllSigned"));
       },
       "AllSigned"},
      {"machine key without EnableScripts: not found",
       [&](FakePlatform& p) {
         key(p, kMachine, {}, registryString("AllSigned"));
         key(p, kUser, registryDword(0), {});
       },
       "Restricted"},
      {"policy stored as a DWORD is no policy",
       [&](FakePlatform& p) { key(p, kMachine, registryDword(1), registryDword(1)); }, ""},
      {"policy without terminator",
       [&](FakePlatform& p) {
         // Dropping the two terminator bytes leaves 18 bytes, nine UTF-16 units, and readString
         // must stop at the end of the data.
         RegistryValue v = registryString("AllSigned");
         v.data.resize(v.data.size() - 2);
         key(p, kMachine, registryDword(1), v);
       },
       "AllSigned"},
      {"policy with a no-break space",
       [&](FakePlatform& p) {
         RegistryValue v = registryString("AllSigned");
         // Bytes A0 00 are the little-endian unit 0x00a0, which readString turns into a space for
         // trimSpace to remove. They go before the terminator, since reading stops there, and the
         // length 2 keeps the zero byte in the string.
         v.data.insert(v.data.size() - 2, std::string("\xA0\x00", 2));
         key(p, kMachine, registryDword(1), v);
       },
       "AllSigned"},
      {"DWORD with too few bytes",
       [&](FakePlatform& p) {
         RegistryValue v = registryDword(0);
         // Two bytes are fewer than a DWORD's four, so the scope is not found. Reading them as 0
         // would wrongly give "Restricted".
         v.data.resize(2);
         key(p, kMachine, v, {});
       },
       ""},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    c.setup(platform);
    EXPECT_EQ(readScriptPolicy(platform), c.policy) << c.name;
  }
}

}  // namespace
}  // namespace kavori
