/*
 * Runs verifyPackageFS over small variations of a sound pilot package and compares the exact
 * refusal text. Each table row gets its own SetupFixture, and its change edits JSON members, file
 * contents or raw text before fixture.tree() builds the package to verify. The verifier stops at
 * the first fault, so a row must satisfy every rule tested before the one it is about, or it sees
 * a different message. Rows that need the listing and the files to disagree set the manifest's
 * "files" themselves.
 */
#include "cmd/kavori-setup/setup_package.h"

#include <functional>

#include "cmd/kavori-setup/setup_fixture.h"
#include "gtest/gtest.h"

namespace kavori {
namespace {

using release::testKey;
using Change = std::function<void(SetupFixture&)>;

// Written out again because the verifier's own constant has internal linkage; a change of wording
// there must be repeated here.
const char kPilot[] = "pilot requires public cloud HTTPS and a valid updater policy";
// Prefix for refusals by ValidateAutoPilot and ValidatePilotKeys. Errors from the policy's plain
// Validate come without it, as the "unknown trust mode" row shows.
const char kAutoPilot[] = "invalid pilot automatic update policy: ";

struct Case {
  const char* name;
  Change change;
  std::string error;  // empty: accepted
};

// Uses EXPECT and not ASSERT, so one wrong verdict does not hide the rows after it; the row's name
// in the output tells which one failed.
void expectVerdicts(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Made anew for each row, so no change leaks into the next.
    SetupFixture fixture;
    c.change(fixture);
    packageManifest manifest;
    Status err = verifyPackageFS(fixture.tree(), &manifest);
    // GoogleTest evaluates the streamed text only when the expectation fails, so err->message is
    // not touched on an empty Status. The other branch puts "accepted" in place of a missing
    // message, which turns a wrongly accepted package into a readable mismatch.
    if (c.error.empty())
      EXPECT_FALSE(err) << c.name << ": " << err->message;
    else
      EXPECT_EQ(err ? err->message : "accepted", c.error) << c.name;
  }
}

TEST(verifyPackageFS, SoundPilotPackage) {
  SetupFixture fixture;
  fixture.files["Extra/readme.txt"] = "other files may be listed";
  packageManifest manifest;
  Status err = verifyPackageFS(fixture.tree(), &manifest);
  // Must stop the test here: after a refusal the manifest is not filled, and the checks below
  // would only add noise.
  ASSERT_FALSE(err) << err->message;
  EXPECT_EQ(manifest.Version, "0.6.0-pilot");
  // The 15 required files plus Extra/readme.txt. The file was added to the fixture alone, so its
  // tree lists what it holds when "files" is not set by hand.
  EXPECT_EQ(manifest.Files.size(), 16u);
}

// The release policies a pilot must refuse, each with its own message.
TEST(verifyPackageFS, PilotPolicies) {
  // The first row changes nothing and must pass, which shows that each refusal below comes from
  // that row's own change.
  expectVerdicts({
      {"sound policy", [](SetupFixture&) {}, ""},
      {"one key", [](SetupFixture& f) { f.policy["keys"].erase("program-op-1"); },
       std::string(kAutoPilot) + "pilot automatic updates require at least two signing keys"},
      {"five keys",
       [](SetupFixture& f) {
         // The fixture starts with program-kms-1 and program-op-1, so three more make five, one
         // above the limit of four. Each new id gets a different test key, to stay clear of the
         // rule against equal keys.
         f.policy["keys"]["program-kms-2"] = testKey("rsa3072-c");
         f.policy["keys"]["program-op-2"] = testKey("rsa3072-d");
         f.policy["keys"]["program-op-3"] = testKey("rsa3072-e");
       },
       std::string(kAutoPilot) + "5 keys are pinned and at most 4 may be"},
      {"a 2048-bit key",
       [](SetupFixture& f) { f.policy["keys"]["program-op-1"] = testKey("rsa2048"); },
       std::string(kAutoPilot) + "RSA key too small"},
      {"a key with exponent 1",
       [](SetupFixture& f) {
         f.policy["keys"]["program-kms-1"] = testKey("rsa3072-c");
         f.policy["keys"]["program-op-1"] = testKey("rsa3072-exp1");
       },
       std::string(kAutoPilot) + "pilot signing key has an unusable exponent"},
      {"an elliptic-curve key",
       [](SetupFixture& f) { f.policy["keys"]["program-op-2"] = testKey("ec-p256"); },
       std::string(kAutoPilot) + "RSA key too small"},
      {"no operator key",
       [](SetupFixture& f) {
         // Replaces the whole key set. Two different keys still meet the minimum of two, which
         // leaves the missing operator id as the only fault.
         f.policy["keys"] = {{"program-kms-1", testKey("rsa3072-a")},
                             {"program-kms-2", testKey("rsa3072-b")}};
       },
       std::string(kAutoPilot) + "no operator key is pinned (an id program-op-<n>)"},
      {"equal keys",
       [](SetupFixture& f) { f.policy["keys"]["program-op-1"] = testKey("rsa3072-a"); },
       std::string(kAutoPilot) +
           "pinned key ids \"program-kms-1\" and \"program-op-1\" hold the same key, which the "
           "updater counts once"},
      {"HTTP feed at the HTTPS origin",
       [](SetupFixture& f) { f.policy["feed_url"] = "http://releases.kavori.com/pilot/feed.json"; },
       std::string(kAutoPilot) + "release origin not pinned"},
      {"HTTP feed and origin",
       [](SetupFixture& f) {
         f.policy["feed_url"] = "http://releases.kavori.com/pilot/feed.json";
         // With the origin on HTTP as well, validatePilotPolicy's strict URL test refuses before
         // ValidateAutoPilot runs. That is why this row expects the general text and the row
         // above, where only the feed changed, expects the prefixed one.
         f.policy["allowed_origin"] = "http://releases.kavori.com";
       },
       kPilot},
      {"feed on another port",
       [](SetupFixture& f) {
         // The port counts as part of the origin, so the same host on 8443 is not pinned. The next
         // row shows that path and query do not count.
         f.policy["feed_url"] = "https://releases.kavori.com:8443/pilot/feed.json";
       },
       std::string(kAutoPilot) + "release origin not pinned"},
      {"feed with another path and a query",
       [](SetupFixture& f) { f.policy["feed_url"] = "https://releases.kavori.com/x/y?z=1"; }, ""},
      {"origin at a private address",
       [](SetupFixture& f) {
         // The feed moves along with the origin, so the two still agree and the private address is
         // the only fault.
         f.policy["allowed_origin"] = "https://10.0.0.5";
         f.policy["feed_url"] = "https://10.0.0.5/feed.json";
       },
       kPilot},
      {"API origin at a private address",
       [](SetupFixture& f) { f.bootstrap["api_origin"] = "https://192.168.1.20"; }, kPilot},
      {"dashboard at a .local name",
       [](SetupFixture& f) { f.manifest["dashboard_url"] = "https://kavori.local/"; }, kPilot},
      {"no dashboard", [](SetupFixture& f) { f.manifest.erase("dashboard_url"); }, kPilot},
      {"API origin with a path",
       [](SetupFixture& f) { f.bootstrap["api_origin"] = "https://api.kavori.com/v1"; }, kPilot},
      {"duplicate member",
       [](SetupFixture& f) {
         // A JSON object cannot hold the same member twice, so the duplicate has to be made in the
         // text. Position 1 is just after the opening brace, which gives {"channel":"pilot",
         // followed by the dumped members.
         f.raw_policy = f.policy.dump();
         f.raw_policy.insert(1, "\"channel\":\"pilot\",");
       },
       kPilot},
      {"unknown member", [](SetupFixture& f) { f.policy["mirror"] = "https://x.kavori.com"; },
       kPilot},
      {"second JSON value", [](SetupFixture& f) { f.raw_policy = f.policy.dump() + "{}"; }, kPilot},
      {"policy with a byte-order mark",
       [](SetupFixture& f) { f.raw_policy = "\xEF\xBB\xBF" + f.policy.dump(); }, kPilot},
      {"policy local test", [](SetupFixture& f) { f.policy["local_test"] = true; }, kPilot},
      {"bootstrap local test", [](SetupFixture& f) { f.bootstrap["local_test"] = true; }, kPilot},
      {"bootstrap without local_test", [](SetupFixture& f) { f.bootstrap.erase("local_test"); },
       kPilot},
      {"bootstrap local_test as text", [](SetupFixture& f) { f.bootstrap["local_test"] = "false"; },
       kPilot},
      {"bootstrap with a NUL after it",
       [](SetupFixture& f) { f.raw_bootstrap = f.bootstrap.dump() + std::string(1, '\0'); },
       kPilot},
      {"bootstrap's other keys are ignored",
       [](SetupFixture& f) {
         // parseBootstrap looks up only the two keys it knows, so a nested object under another
         // key does no harm. The release policy is stricter: its "unknown member" row is refused.
         f.bootstrap["tenant"] = {{"id", 7}};
       },
       ""},
      {"no allowed origin", [](SetupFixture& f) { f.policy.erase("allowed_origin"); },
       std::string(kAutoPilot) + "invalid pinned origin"},
      {"unknown trust mode", [](SetupFixture& f) { f.policy["executable_trust"] = "sha1"; },
       "unsupported executable trust mode"},
      {"authenticode trust", [](SetupFixture& f) { f.policy["executable_trust"] = "authenticode"; },
       std::string(kAutoPilot) + "pilot automatic updates require manifest_sha256 trust"},
      {"synthetic package with program ids",
       [](SetupFixture& f) { f.manifest["version"] = "0.6.0-synthetic"; },
       std::string(kAutoPilot) +
           "pinned key id \"program-kms-1\" is not named synthetic-kms-<n> or synthetic-op-<n>"},
  });
}

// Covers the stages before the pilot policy: manifest text, mode, backup window, then names and
// files. Two rows bracket the path limit: "payload/" is 8 characters, so 211 more make 219 and
// pass, while 212 make 220 and are refused. The window ending in a line break is 12 bytes long and
// fails the length test of 11.
TEST(verifyPackageFS, PackageRules) {
  expectVerdicts({
      {"no manifest", [](SetupFixture& f) { f.without_manifest = true; },
       "this is a source build; create an installer with deploy/managed/build-pilot"},
      {"manifest not JSON", [](SetupFixture& f) { f.raw_manifest = "{"; },
       "invalid package manifest"},
      {"manifest with a NUL",
       [](SetupFixture& f) { f.raw_manifest = std::string("{\"files\":{}}\0", 13); },
       "invalid package manifest"},
      {"files empty", [](SetupFixture& f) { f.manifest["files"] = nlohmann::json::object(); },
       "invalid package manifest"},
      {"pilot and development", [](SetupFixture& f) { f.manifest["development"] = true; },
       "invalid package mode"},
      {"manual updates only", [](SetupFixture& f) { f.manifest["manual_updates_only"] = true; },
       "this package has manual program updates only, which this Kavori Setup no longer "
       "supports; nothing was changed"},
      {"neither pilot nor development", [](SetupFixture& f) { f.manifest["pilot"] = false; },
       "this package is neither a pilot nor a development package, which this Kavori Setup no "
       "longer supports; nothing was changed"},
      {"development without pilot files",
       [](SetupFixture& f) {
         f.manifest["pilot"] = false;
         f.manifest["development"] = true;
         // A number where the keys belong, and no dashboard address below, would sink a pilot. A
         // development package passes because validatePilotPolicy is not called for it;
         // updater.json must still be present and match its digest.
         f.policy = {{"keys", 1}};
         f.manifest.erase("dashboard_url");
       },
       ""},
      // "check" and "api_origin" belong to the check's manifest: this reader ignores them.
      {"a check-mode key of another type", [](SetupFixture& f) { f.manifest["check"] = "yes"; },
       ""},
      {"an API origin that is a number", [](SetupFixture& f) { f.manifest["api_origin"] = 5; }, ""},
      {"backup window 23:30-01:00", [](SetupFixture& f) { f.manifest["no_read"] = "23:30-01:00"; },
       ""},
      {"backup window 22:00-22:00", [](SetupFixture& f) { f.manifest["no_read"] = "22:00-22:00"; },
       "invalid package backup time"},
      {"backup window 24:00-01:00", [](SetupFixture& f) { f.manifest["no_read"] = "24:00-01:00"; },
       "invalid package backup time"},
      {"backup window 7:00-08:00", [](SetupFixture& f) { f.manifest["no_read"] = "7:00-08:00"; },
       "invalid package backup time"},
      {"backup window 01:60-02:00", [](SetupFixture& f) { f.manifest["no_read"] = "01:60-02:00"; },
       "invalid package backup time"},
      {"backup window with a line end",
       [](SetupFixture& f) { f.manifest["no_read"] = "01:00-02:00\n"; },
       "invalid package backup time"},
      {"backup window null", [](SetupFixture& f) { f.manifest["no_read"] = nullptr; },
       "invalid package backup time"},
      {"backup window a list", [](SetupFixture& f) { f.manifest["no_read"] = {"01:00-02:00"}; },
       "invalid package backup time"},
      {"Setup.ps1 and setup.ps1",
       [](SetupFixture& f) {
         f.manifest["pilot"] = false;
         f.manifest["development"] = true;
         // Differs from Setup.ps1 only in case, so on Windows both would normally land on the same
         // file. An exact comparison of names would miss this.
         f.files["setup.ps1"] = "second copy";
       },
       "duplicate package path"},
      {"an unsafe name", [](SetupFixture& f) { f.files["con.txt"] = "device"; },
       "invalid package path"},
      {"a file named like the payload folder",
       [](SetupFixture& f) { f.files["Payload"] = "a file where a folder must be"; },
       "duplicate package path"},
      {"a file named like a folder of a later file",
       [](SetupFixture& f) {
         // In byte order "E" (0x45) sorts before "e" (0x65), so a sorted listing meets the file
         // first and only then the path that needs a folder of that name.
         f.files["Extra"] = "a file";
         f.files["extra/notes.txt"] = "below a folder of the same name";
       },
       "duplicate package path"},
      {"the manifest's own path in another case",
       [](SetupFixture& f) { f.files["payload/Package.json"] = "would overwrite the manifest"; },
       "duplicate package path"},
      {"a name past Windows' plain path limit",
       [](SetupFixture& f) { f.files["payload/" + std::string(212, 'x')] = "long"; },
       "invalid package path"},
      {"the longest name within it",
       [](SetupFixture& f) { f.files["payload/" + std::string(211, 'x')] = "long"; }, ""},
      {"a listed file missing",
       [](SetupFixture& f) {
         f.manifest["files"] = f.listing(f.allFiles());
         // An entry with no file behind it. The read fails before any digest is compared, so the
         // value given here does not matter.
         f.manifest["files"]["Extra.ps1"] = std::string(64, '0');
       },
       "missing package asset"},
      {"a file changed after listing",
       [](SetupFixture& f) {
         // Fixes the listing while the old contents are in place. Changing the file first would
         // let the digest follow the new bytes, and the package would pass.
         f.manifest["files"] = f.listing(f.allFiles());
         f.files["Writeback.psm1"] += "changed";
       },
       "package integrity check failed"},
      {"an upper-case digest",
       [](SetupFixture& f) {
         f.manifest["files"] = f.listing(f.allFiles());
         std::string hash = f.manifest["files"]["Setup.ps1"];
         // The verifier compares digests as text, so the right hash in capitals is still refused.
         // The cast keeps the argument in the range std::toupper accepts.
         for (char& ch : hash)
           ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         f.manifest["files"]["Setup.ps1"] = hash;
       },
       "package integrity check failed"},
      {"a required file missing", [](SetupFixture& f) { f.files.erase("WritebackConsole.psm1"); },
       "package is incomplete: WritebackConsole.psm1"},
      {"a required file in another case",
       [](SetupFixture& f) {
         f.files.erase("Invoke-Writeback.ps1");
         // The lower-case file is listed with its own correct digest and gets through the hash
         // loop. The refusal comes afterwards, when the exact name Invoke-Writeback.ps1 is not
         // found in the manifest.
         f.files["invoke-writeback.ps1"] = "lower case";
       },
       "package is incomplete: Invoke-Writeback.ps1"},
      {"pilot without a bootstrap file",
       [](SetupFixture& f) {
         f.files.erase("payload/bootstrap.json");
         // Listed, so that only the pilot's own rule is left to refuse it.
         f.manifest["files"] = f.listing(f.allFiles());
         // verifyFiles reads each listed name before the pilot block is reached, so the expected
         // text is the general "missing package asset" and not "missing pilot bootstrap".
         f.manifest["files"]["payload/bootstrap.json"] = std::string(64, 'a');
       },
       "missing package asset"},
      // Rules are tested in order: an earlier fault hides a later one.
      {"bad mode before a bad file",
       [](SetupFixture& f) {
         // Two faults at once: modeRule runs before verifyFiles, so the missing Setup.ps1 is not
         // reported.
         f.manifest["manual_updates_only"] = true;
         f.files.erase("Setup.ps1");
       },
       "this package has manual program updates only, which this Kavori Setup no longer "
       "supports; nothing was changed"},
      {"bad file before a bad policy",
       [](SetupFixture& f) {
         // The file leaves the listing too, since "files" is not set by hand. The refusal is
         // therefore "incomplete" and not "missing package asset", and it comes before the policy
         // is read.
         f.files.erase("Setup.ps1");
         f.policy["local_test"] = true;
       },
       "package is incomplete: Setup.ps1"},
  });
}

// The pilot files are on the required list, so an unlisted one is refused by that rule.
TEST(verifyPackageFS, UnlistedBootstrapIsIncomplete) {
  SetupFixture fixture;
  fixture.manifest["files"] = fixture.listing(fixture.allFiles());
  // Removes only the entry; the file stays in the tree. The hash loop walks the manifest and
  // passes it by, so the required list is what refuses the package.
  fixture.manifest["files"].erase("payload/bootstrap.json");
  packageManifest manifest;
  Status err = verifyPackageFS(fixture.tree(), &manifest);
  EXPECT_EQ(err ? err->message : "accepted", "package is incomplete: payload/bootstrap.json");
}

}  // namespace
}  // namespace kavori
