/*
 * Checks verifyCheckPackageFS by taking an intact PackageFixture, changing it and verifying the
 * resulting tree. One table lists changes that must be refused, with the exact message; another
 * lists changes that must still pass. Rows with several faults fix the order of the rules:
 * manifest, package kind, API origin, files in their required order, then surplus entries. A new
 * rule in the verification needs a row here, and its place in that order matters.
 */
#include "cmd/kavori-setup/check_package.h"

#include <functional>

#include "cmd/kavori-setup/package_fixture.h"
#include "gtest/gtest.h"

namespace kavori {
namespace {

// The messages are compared in full, so a new wording in the verification has to be repeated here.
const char kNotCheck[] = "this package is not a server check package; nothing was changed";
const char kNoOrigin[] =
    "this server check package has no valid Kavori API origin; nothing was changed";
const char kInvalid[] = "invalid package manifest";
const char kIntegrity[] = "package integrity check failed";
const char kExtra[] =
    "this server check package carries files other than the check's own; nothing was changed";

// The unchanged fixture has to pass, or the refusals below would prove nothing about the change
// each row makes. The fields checked show that the manifest is handed to the caller on success.
TEST(verifyCheckPackageFS, ShippedShapePasses) {
  PackageFixture fixture;
  checkManifest manifest;
  Status err = verifyCheckPackageFS(fixture.tree(), &manifest);
  ASSERT_FALSE(err) << err->message;
  EXPECT_EQ(manifest.Version, "0.6.0-pilot");
  EXPECT_EQ(manifest.APIOrigin, "https://api.kavori.com");
  EXPECT_EQ(manifest.Files.size(), 5u);
}

// Rows are grouped by the rule they break. A row with one fault shows that the rule exists; a row
// with two or more shows which rule speaks first.
TEST(verifyCheckPackageFS, Refusals) {
  using Change = std::function<void(PackageFixture&)>;
  struct Case {
    const char* name;
    Change change;
    std::string message;
  } cases[] = {
      {"no manifest", [](PackageFixture& f) { f.without_manifest = true; },
       "this is a source build; create the server check with deploy/managed/build-pilot "
       "--check-only"},
      {"byte-order mark",
       [](PackageFixture& f) { f.raw_manifest = "\xEF\xBB\xBF" + f.manifest.dump(); }, kInvalid},
      {"text after the object",
       [](PackageFixture& f) { f.raw_manifest = f.manifest.dump() + " x"; }, kInvalid},
      {"second object", [](PackageFixture& f) { f.raw_manifest = f.manifest.dump() + "{}"; },
       kInvalid},
      // The JSON reader stops at a NUL byte: whatever follows must still be refused.
      {"NUL and garbage after the object",
       [](PackageFixture& f) { f.raw_manifest = f.manifest.dump() + std::string("\0garbage", 8); },
       kInvalid},
      {"NUL alone after the object",
       [](PackageFixture& f) { f.raw_manifest = f.manifest.dump() + std::string(1, '\0'); },
       kInvalid},
      {"NUL and bytes that are not UTF-8",
       [](PackageFixture& f) { f.raw_manifest = f.manifest.dump() + std::string("\0\xff\xfe", 3); },
       kInvalid},
      {"a surrogate encoded in UTF-8 after white space",
       [](PackageFixture& f) { f.raw_manifest = f.manifest.dump() + " \xed\xa0\x80"; }, kInvalid},
      {"an overlong slash in a string",
       [](PackageFixture& f) {
         f.raw_manifest = f.manifest.dump();
         // Position 1 is just after the opening brace, so the text stays well-formed JSON apart
         // from the two bytes. They encode a slash in two bytes where UTF-8 allows one, and the
         // manifest must be refused for its encoding alone.
         f.raw_manifest.insert(1, "\"note\":\"\xc0\xaf\",");
       },
       kInvalid},
      {"not JSON", [](PackageFixture& f) { f.raw_manifest = "{\"files\":"; }, kInvalid},
      {"an array", [](PackageFixture& f) { f.raw_manifest = "[1]"; }, kInvalid},
      {"files absent", [](PackageFixture& f) { f.manifest.erase("files"); }, kInvalid},
      {"files null", [](PackageFixture& f) { f.manifest["files"] = nullptr; }, kInvalid},
      {"files empty", [](PackageFixture& f) { f.manifest["files"] = nlohmann::json::object(); },
       kInvalid},
      {"files a list", [](PackageFixture& f) { f.manifest["files"] = {"Check.psm1"}; }, kInvalid},
      {"a hash a number", [](PackageFixture& f) { f.manifest["files"]["Check.psm1"] = 1; },
       kInvalid},
      {"pilot a string", [](PackageFixture& f) { f.manifest["pilot"] = "true"; }, kInvalid},
      {"version a number", [](PackageFixture& f) { f.manifest["version"] = 6; }, kInvalid},
      {"dashboard_url a bool", [](PackageFixture& f) { f.manifest["dashboard_url"] = true; },
       kInvalid},
      {"check a string", [](PackageFixture& f) { f.manifest["check"] = "true"; }, kInvalid},
      {"api_origin null", [](PackageFixture& f) { f.manifest["api_origin"] = nullptr; }, kInvalid},
      {"check false", [](PackageFixture& f) { f.manifest["check"] = false; }, kNotCheck},
      {"check null", [](PackageFixture& f) { f.manifest["check"] = nullptr; }, kNotCheck},
      {"check absent", [](PackageFixture& f) { f.manifest.erase("check"); }, kNotCheck},
      {"pilot and development", [](PackageFixture& f) { f.manifest["development"] = true; },
       kNotCheck},
      {"neither pilot nor development", [](PackageFixture& f) { f.manifest["pilot"] = false; },
       kNotCheck},
      {"pilot absent", [](PackageFixture& f) { f.manifest.erase("pilot"); }, kNotCheck},
      {"manual updates only", [](PackageFixture& f) { f.manifest["manual_updates_only"] = true; },
       kNotCheck},
      {"no_read null", [](PackageFixture& f) { f.manifest["no_read"] = nullptr; }, kNotCheck},
      {"no_read a window", [](PackageFixture& f) { f.manifest["no_read"] = "01:00-03:00"; },
       kNotCheck},
      // Each rule is tested in order: a later fault does not hide an earlier one.
      {"not check with a bad origin and a bad hash",
       [](PackageFixture& f) {
         // Three faults at once: the package kind is tested before the origin, and the origin
         // before any file, so the first of them gives the message.
         f.manifest["check"] = false;
         f.manifest["api_origin"] = "http://x";
         f.files["Check.psm1"] = "changed";
       },
       kNotCheck},
      {"origin absent", [](PackageFixture& f) { f.manifest.erase("api_origin"); }, kNoOrigin},
      {"origin with a path",
       [](PackageFixture& f) { f.manifest["api_origin"] = "https://api.kavori.com/v1"; },
       kNoOrigin},
      {"origin with a query",
       [](PackageFixture& f) { f.manifest["api_origin"] = "https://api.kavori.com?x=1"; },
       kNoOrigin},
      {"origin with a fragment",
       [](PackageFixture& f) { f.manifest["api_origin"] = "https://api.kavori.com#a"; }, kNoOrigin},
      {"origin with user information",
       [](PackageFixture& f) { f.manifest["api_origin"] = "https://kavori@api.kavori.com"; },
       kNoOrigin},
      {"origin a private address",
       [](PackageFixture& f) { f.manifest["api_origin"] = "https://10.1.2.3"; }, kNoOrigin},
      {"origin a .local host",
       [](PackageFixture& f) { f.manifest["api_origin"] = "https://api.local"; }, kNoOrigin},
      {"origin over http",
       [](PackageFixture& f) { f.manifest["api_origin"] = "http://api.kavori.com"; }, kNoOrigin},
      {"origin bad with a bad hash",
       [](PackageFixture& f) {
         // With the package kind in order, the origin is judged next, before any file is hashed.
         f.manifest["api_origin"] = "https://api.local";
         f.files["Check.psm1"] = "changed";
       },
       kNoOrigin},
      {"Check.psm1 not listed", [](PackageFixture& f) { f.manifest["files"].erase("Check.psm1"); },
       "package is incomplete: Check.psm1"},
      {"CheckWindow.ps1 listed in another case",
       [](PackageFixture& f) {
         // The entry is renamed and the count stays at five, so the refusal comes from looking up
         // the name, which is case-sensitive.
         f.manifest["files"]["checkwindow.ps1"] = f.manifest["files"]["CheckWindow.ps1"];
         f.manifest["files"].erase("CheckWindow.ps1");
       },
       "package is incomplete: CheckWindow.ps1"},
      {"requirements not listed, Managed changed",
       [](PackageFixture& f) {
         // The missing entry is fifth in the required order and the changed file fourth, so the
         // loop stops at the changed file and does not get to the missing entry.
         f.manifest["files"].erase("managed_schema_requirements.json");
         f.files["Managed.psm1"] = "changed";
       },
       kIntegrity},  // Managed.psm1 comes first in the required order
      {"listed file missing", [](PackageFixture& f) { f.files.erase("Invoke-Check.ps1"); },
       "missing package asset"},
      {"file changed", [](PackageFixture& f) { f.files["Managed.psm1"] = "Managed module!"; },
       kIntegrity},
      {"hash in upper case",
       [](PackageFixture& f) {
         // Digests are compared as text and not as numbers, so the same digits in capitals do not
         // match.
         f.manifest["files"]["Check.psm1"] =
             "2ED9E091869157BE41985A910484B648019EF09D9CB97142AB358F81F10D03BC";
       },
       kIntegrity},
      {"hash with a space",
       [](PackageFixture& f) {
         // The listed hash is not trimmed, so one leading space is enough for a refusal.
         f.manifest["files"]["Check.psm1"] =
             " 2ed9e091869157be41985a910484b648019ef09d9cb97142ab358f81f10d03bc";
       },
       kIntegrity},
      {"sixth file that exists",
       [](PackageFixture& f) {
         // This file is both in the tree and in the manifest. The loop looks only at the required
         // names, so the refusal comes from the count, six entries against five.
         f.files["Extra.ps1"] = "";
         f.manifest["files"]["Extra.ps1"] =
             "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
       },
       kExtra},
      {"sixth file the manifest itself",
       [](PackageFixture& f) {
         // The manifest cannot list itself either. No hash is compared for this entry; the count
         // alone refuses it.
         f.manifest["files"]["payload/package.json"] = std::string(64, '0');
       },
       kExtra},
  };
  for (const Case& c : cases) {
    // A new fixture for each row keeps one change from leaking into the next.
    PackageFixture fixture;
    // Changing |files| leaves the hashes in |manifest| as they were, which is how the "changed"
    // rows come to a mismatch. A |raw_manifest| is used as the manifest's bytes, for faults that a
    // JSON value cannot express.
    c.change(fixture);
    checkManifest manifest;
    Status err = verifyCheckPackageFS(fixture.tree(), &manifest);
    // Stops here if the package was accepted, because the next line reads the message of an error
    // that would not exist.
    ASSERT_TRUE(err) << c.name << ": accepted";
    EXPECT_EQ(err->message, c.message) << c.name;
  }
}

// The counterpart of the refusals: these variations are harmless, and a stricter rule that caught
// one of them would turn away packages that are accepted now.
TEST(verifyCheckPackageFS, Accepts) {
  using Change = std::function<void(PackageFixture&)>;
  struct Case {
    const char* name;
    Change change;
  } cases[] = {
      {"development instead of pilot",
       [](PackageFixture& f) {
         // Both flags change together because exactly one of them has to be true; setting
         // development alone is the refused row "pilot and development".
         f.manifest["development"] = true;
         f.manifest["pilot"] = false;
       }},
      {"development absent", [](PackageFixture& f) { f.manifest.erase("development"); }},
      {"manual_updates_only absent",
       [](PackageFixture& f) { f.manifest.erase("manual_updates_only"); }},
      {"unknown keys",
       [](PackageFixture& f) {
         // Keys the parser does not know are ignored, so a manifest may gain fields without this
         // launcher refusing it.
         f.manifest["future"] = {{"x", 1}};
       }},
      {"white space after the object",
       [](PackageFixture& f) { f.raw_manifest = f.manifest.dump(2) + "\r\n\t "; }},
      {"origin with a port and a slash",
       [](PackageFixture& f) { f.manifest["api_origin"] = "https://api.kavori.com:8443/"; }},
      {"UTF-8 beyond ASCII in an unknown key",
       [](PackageFixture& f) { f.manifest["note \xc3\xa9\xf0\x9f\xa6\xb7"] = "\xe2\x82\xac"; }},
      {"an unlisted file in the tree", [](PackageFixture& f) { f.files["notes.txt"] = "x"; }},
  };
  // Rows such as the unlisted file show the limits of the rules: the count covers the manifest's
  // entries and not the files in the tree.
  for (const Case& c : cases) {
    PackageFixture fixture;
    c.change(fixture);
    checkManifest manifest;
    Status err = verifyCheckPackageFS(fixture.tree(), &manifest);
    EXPECT_FALSE(err) << c.name << ": " << err->message;
  }
}

}  // namespace
}  // namespace kavori
