// A server check package built in memory for tests: five small files and a manifest that lists
// their digests. Tests change one thing and build the tree.
#ifndef KAVORI_SETUP_PACKAGE_FIXTURE_H_
#define KAVORI_SETUP_PACKAGE_FIXTURE_H_

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "cmd/kavori-setup/package_tree.h"

namespace kavori {

struct PackageFixture {
  std::map<std::string, std::string> files = {
      {"Check.psm1", "Check module"},
      {"CheckWindow.ps1", "Check window"},
      {"Invoke-Check.ps1", "Invoke check"},
      {"Managed.psm1", "Managed module"},
      {"managed_schema_requirements.json", "{\"tables\":[]}"},
  };
  // SHA-256 of the texts above.
  nlohmann::json manifest = {
      {"version", "0.6.0-pilot"},
      {"pilot", true},
      {"development", false},
      {"manual_updates_only", false},
      {"check", true},
      {"api_origin", "https://api.kavori.com"},
      {"requirements_agent",
       {{"version", "0.5.4-pilot"}, {"commit", "0123456789abcdef0123456789abcdef01234567"}}},
      {"files",
       {{"Check.psm1", "2ed9e091869157be41985a910484b648019ef09d9cb97142ab358f81f10d03bc"},
        {"CheckWindow.ps1", "1099e58a252a771692be7cc9063be3b9f50d463e2cb8ed6a5ca90d420286cea8"},
        {"Invoke-Check.ps1", "9ecf290b3ebc2376060cc3c5127515605739136682011250b2eea32693cdef16"},
        {"Managed.psm1", "8cf23ae35cccf0e4430bbeba07a071143e4ea48930961ea8eb5b780870c2de61"},
        {"managed_schema_requirements.json",
         "cb2b03b89678ec1fb9db96f116e8e8ad81a81f6b9bbc2594bcb7d941e5234ecc"}}},
  };
  // When set, the manifest's bytes as they are, instead of |manifest|.
  std::string raw_manifest;
  bool without_manifest = false;

  PackageTree tree() const {
    PackageTree t;
    for (const auto& [name, bytes] : files)
      t.add("assets/" + name, bytes);
    if (!without_manifest)
      t.add("assets/payload/package.json", raw_manifest.empty() ? manifest.dump() : raw_manifest);
    return t;
  }
};

}  // namespace kavori

#endif  // KAVORI_SETUP_PACKAGE_FIXTURE_H_
