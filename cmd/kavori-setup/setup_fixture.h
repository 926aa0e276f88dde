// A setup package built in memory for tests: Setup's fifteen files as small stand-ins, a sound
// pilot bootstrap file and release policy, and a manifest listing every file's digest. Tests
// change one thing and build the tree.
#ifndef KAVORI_SETUP_SETUP_FIXTURE_H_
#define KAVORI_SETUP_SETUP_FIXTURE_H_

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "cmd/kavori-setup/package_tree.h"
#include "cmd/kavori-setup/setup_package.h"
#include "cmd/kavori-setup/sha256.h"
#include "setup/release/test_keys.h"

namespace kavori {

struct SetupFixture {
  std::map<std::string, std::string> files;
  nlohmann::json bootstrap = {{"api_origin", "https://api.kavori.com"}, {"local_test", false}};
  nlohmann::json policy = {
      {"minimum_sequence", 1},
      {"keys",
       {{"program-kms-1", release::testKey("rsa3072-a")},
        {"program-op-1", release::testKey("rsa3072-b")}}},
      {"allowed_origin", "https://releases.kavori.com"},
      {"feed_url", "https://releases.kavori.com/pilot/feed.json"},
      {"publisher_thumbprints", nlohmann::json::array()},
      {"local_test", false},
      {"executable_trust", "manifest_sha256"},
      {"channel", "pilot"},
  };
  nlohmann::json manifest = {
      {"version", "0.6.0-pilot"},
      {"dashboard_url", "https://app.kavori.com/clinics?welcome=1"},
      {"pilot", true},
      {"development", false},
      {"manual_updates_only", false},
      {"api_origin", "https://api.kavori.com"},
  };
  // When set, these bytes as they are instead of the JSON above.
  std::string raw_manifest, raw_bootstrap, raw_policy;
  bool without_manifest = false;

  SetupFixture() {
    for (const char* name : kSetupRequiredFiles)
      files[name] = std::string("stand-in for ") + name;
  }

  // The files' digests as the manifest lists them (computed when the tree is built, so a test
  // that changes a file after listing it sets manifest["files"] itself).
  nlohmann::json listing(const std::map<std::string, std::string>& all) const {
    nlohmann::json list = nlohmann::json::object();
    for (const auto& [name, bytes] : all) {
      std::string digest;
      sha256Hex(bytes, &digest);
      list[name] = digest;
    }
    return list;
  }

  std::map<std::string, std::string> allFiles() const {
    std::map<std::string, std::string> all = files;
    if (all.count("payload/bootstrap.json"))
      all["payload/bootstrap.json"] = raw_bootstrap.empty() ? bootstrap.dump() : raw_bootstrap;
    if (all.count("payload/updater.json"))
      all["payload/updater.json"] = raw_policy.empty() ? policy.dump() : raw_policy;
    return all;
  }

  PackageTree tree() const {
    PackageTree t;
    std::map<std::string, std::string> all = allFiles();
    for (const auto& [name, bytes] : all)
      t.add("assets/" + name, bytes);
    nlohmann::json m = manifest;
    if (!m.contains("files"))
      m["files"] = listing(all);
    if (!without_manifest)
      t.add("assets/payload/package.json", raw_manifest.empty() ? m.dump() : raw_manifest);
    return t;
  }
};

}  // namespace kavori

#endif  // KAVORI_SETUP_SETUP_FIXTURE_H_
