/*
 * Judges a setup tree in stages and stops at the first refusal: manifest text, package mode,
 * listed files, then, for a pilot, its bootstrap and release policy. The manifest is parsed first
 * because the mode flags, names and digests the later stages use come from it. An empty Status
 * means success, so the branch under a call such as tree.read is the failure path. The manifest
 * and the bootstrap are built in locals and handed over only once their checks pass, so a refusal
 * leaves the caller's object untouched.
 */
#include "cmd/kavori-setup/setup_package.h"

#include <nlohmann/json.hpp>

#include "cmd/kavori-setup/extract.h"
#include "cmd/kavori-setup/sha256.h"
#include "internal/base/text.h"
#include "internal/cloudnet/cloudnet.h"
#include "setup/release/json_text.h"
#include "setup/release/keys.h"
#include "setup/release/policy.h"

namespace kavori {

const char* const kSetupRequiredFiles[15] = {
    "Setup.ps1",
    "Managed.psm1",
    "Invoke-Agent.ps1",
    "Invoke-RepairRun.ps1",
    "Invoke-FreshRun.ps1",
    "Invoke-Writeback.ps1",
    "Writeback.psm1",
    "WritebackDatabase.psm1",
    "WritebackConsole.psm1",
    "payload/kavori-daemon.exe",
    "payload/kavori-updater.exe",
    "payload/bootstrap.json",
    "payload/updater.json",
    "payload/validator/python/python.exe",
    "payload/validator/validate_spool.py",
};

namespace {

using nlohmann::json;

const char kPilotRefused[] = "pilot requires public cloud HTTPS and a valid updater policy";

// "HH:MM" at |at|: minutes after midnight, or -1.
int clockMinutes(const std::string& text, size_t at) {
  // Nothing here checks bounds: the caller must have five characters from |at|.
  // validBackupWindow's length test of 11 covers both uses, at 0 and 6.
  auto d = [&](size_t i) { return text[at + i] >= '0' && text[at + i] <= '9'; };
  if (!d(0) || !d(1) || text[at + 2] != ':' || !d(3) || !d(4))
    return -1;
  int hours = (text[at] - '0') * 10 + (text[at + 1] - '0');
  int minutes = (text[at + 3] - '0') * 10 + (text[at + 4] - '0');
  return hours <= 23 && minutes <= 59 ? hours * 60 + minutes : -1;
}

Status modeRule(const packageManifest& m) {
  if (m.Development && m.Pilot)
    return fail("invalid package mode");
  // Comes before the next rule so that a manual-only package with neither mode flag still gets the
  // message about manual updates.
  if (m.ManualUpdatesOnly)
    return fail(
        "this package has manual program updates only, which this Kavori Setup no longer "
        "supports; nothing was changed");
  if (!m.Development && !m.Pilot)
    return fail(
        "this package is neither a pilot nor a development package, which this Kavori Setup no "
        "longer supports; nothing was changed");
  if (m.NoRead && !validBackupWindow(*m.NoRead))
    return fail("invalid package backup time");
  return std::nullopt;
}

Status verifyFiles(const PackageTree& tree, const packageManifest& m) {
  // Kept across the whole loop, because a duplicate can only be seen against the names that came
  // before it.
  PackageNames seen;
  for (const auto& [name, hash] : m.Files) {
    if (Status err = packageNameRule(name, &seen))
      return err;
    std::string bytes, digest;
    if (tree.read("assets/" + name, &bytes))
      return fail("missing package asset");
    if (sha256Hex(bytes, &digest) || digest != hash)
      return fail("package integrity check failed");
  }
  // A look in the manifest is enough here: the loop above has already read each listed file and
  // matched its digest. The lookup is by exact name.
  for (const char* name : kSetupRequiredFiles) {
    if (m.Files.count(name) == 0)
      return fail(std::string("package is incomplete: ") + name);
  }
  return std::nullopt;
}

}  // namespace

bool validBackupWindow(const std::string& raw_json) {
  json value = json::parse(raw_json, nullptr, /*allow_exceptions=*/false);
  if (!value.is_string())
    return false;
  const std::string text = value.get<std::string>();
  if (text.size() != 11 || text[5] != '-')
    return false;
  int start = clockMinutes(text, 0), end = clockMinutes(text, 6);
  // The end may come before the start, for a window over midnight: "23:30-01:00" gives 1410 and 60
  // and passes.
  return start >= 0 && end >= 0 && start != end;
}

Status parseBootstrap(const std::string& bytes, bootstrapFile* bootstrap) {
  // Looks at the raw bytes before the parser does, since nlohmann takes a NUL byte as the end of
  // its input.
  if (Status err = release::checkJSONText(bytes))
    return err;
  json value = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object())
    return fail("bootstrap: not a JSON object");
  bootstrapFile b;
  if (auto it = value.find("api_origin"); it != value.end()) {
    if (!it->is_string())
      return fail("bootstrap: api_origin has the wrong type");
    b.APIOrigin = it->get<std::string>();
  }
  if (auto it = value.find("local_test"); it != value.end()) {
    if (!it->is_boolean())
      return fail("bootstrap: local_test has the wrong type");
    // Tells an absent flag from an explicit false; validatePilotPolicy refuses a pilot that leaves
    // it out.
    b.has_local_test = true;
    b.LocalTest = it->get<bool>();
  }
  *bootstrap = std::move(b);
  return std::nullopt;
}

Status validatePilotPolicy(const std::string& dashboard_url, const std::string& version,
                           const std::string& bootstrap, const std::string& policy) {
  bootstrapFile b;
  release::Policy p;
  bool parsed = !parseBootstrap(bootstrap, &b) && !release::Decode(policy, &p);
  if (!parsed || !b.has_local_test || b.LocalTest || p.LocalTest ||
      !cloudnet::ValidURL(b.APIOrigin, /*strict=*/true) ||
      !cloudnet::ValidURL(dashboard_url, /*strict=*/false))
    return fail(kPilotRefused);
  // An empty origin passes here on purpose of order: ValidateAutoPilot refuses it later with the
  // more exact "invalid pinned origin".
  if (!p.AllowedOrigin.empty() && !cloudnet::ValidURL(p.AllowedOrigin, /*strict=*/true))
    return fail(kPilotRefused);
  if (Status err = p.Validate())
    return err;
  if (Status err = p.ValidateAutoPilot())
    return fail("invalid pilot automatic update policy: " + err->message);
  if (Status err = release::ValidatePilotKeys(p.Keys, version))
    return fail("invalid pilot automatic update policy: " + err->message);
  return std::nullopt;
}

Status verifyPackageFS(const PackageTree& tree, packageManifest* manifest) {
  std::string bytes;
  if (tree.read("assets/payload/package.json", &bytes))
    return fail("this is a source build; create an installer with deploy/managed/build-pilot");
  packageManifest m;
  if (release::checkJSONText(bytes) || parseManifest(bytes, &m) || m.Files.empty())
    return fail("invalid package manifest");
  if (Status err = modeRule(m))
    return err;
  if (Status err = verifyFiles(tree, m))
    return err;
  // Both files are on the required list, so verifyFiles has matched their digests by now; this
  // block judges what they say. Development packages skip it.
  if (m.Pilot) {
    std::string bootstrap, policy;
    if (tree.read("assets/payload/bootstrap.json", &bootstrap))
      return fail("missing pilot bootstrap");
    if (tree.read("assets/payload/updater.json", &policy))
      return fail("missing pilot updater policy");
    if (Status err = validatePilotPolicy(m.DashboardURL, m.Version, bootstrap, policy))
      return err;
  }
  *manifest = std::move(m);
  return std::nullopt;
}

}  // namespace kavori
