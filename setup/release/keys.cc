/*
 * Classifies signing keys by their id and checks a whole set of pinned keys against a release
 * version. ValidatePilotKeys derives the required prefix from the version, then takes each key
 * through its name, its RSA size and a duplicate test, and last asks whether both classes were
 * seen. The first failure is returned, so faults in single keys are reported before a missing
 * class.
 */
#include "setup/release/keys.h"

#include "internal/base/text.h"
#include "setup/release/signing_key.h"

namespace kavori::release {

namespace {

const size_t kMaxKeys = 4;
const unsigned kMinBits = 3072;

bool lowerLetter(char c) {
  return c >= 'a' && c <= 'z';
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}

// ^[1-9][0-9]{0,5}$
bool keyNumber(const std::string& text) {
  if (text.empty() || text.size() > 6 || text[0] == '0')
    return false;
  for (char c : text) {
    if (!digit(c))
      return false;
  }
  return true;
}

// ^[a-z][a-z0-9]{0,31}$
bool keyName(const std::string& text) {
  if (text.empty() || text.size() > 32 || !lowerLetter(text[0]))
    return false;
  for (char c : text) {
    if (!lowerLetter(c) && !digit(c))
      return false;
  }
  return true;
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

KeyClass KeyClassOf(const std::string& id) {
  // The name holds no hyphen, so its end is the first one.
  size_t dash = id.find('-');
  if (dash == std::string::npos || !keyName(id.substr(0, dash)))
    return kOtherKey;
  // |rest| keeps the hyphen: "program-kms-12" leaves "-kms-12", and the number tested is "12".
  std::string rest = id.substr(dash);
  // substr(5) cannot throw, because a match means |rest| has at least five characters; "-kms-"
  // alone yields an empty number, which keyNumber refuses.
  if (rest.compare(0, 5, "-kms-") == 0 && keyNumber(rest.substr(5)))
    return kCloudKey;
  if (rest.compare(0, 4, "-op-") == 0 && keyNumber(rest.substr(4)))
    return kOperatorKey;
  return kOtherKey;
}

std::string keyIdPrefix(const std::string& version) {
  return endsWith(version, "-synthetic") ? "synthetic-" : "program-";
}

Status ValidatePilotKeys(const std::map<std::string, std::string>& keys,
                         const std::string& version) {
  const std::string prefix = keyIdPrefix(version);
  if (keys.size() > kMaxKeys)
    return fail(std::to_string(keys.size()) + " keys are pinned and at most " +
                std::to_string(kMaxKeys) + " may be");
  bool cloud = false, op = false;
  std::map<std::string, std::string> id_of_modulus;
  // std::map keeps the ids in ascending byte order.
  for (const auto& [id, pem] : keys) {
    KeyClass kind = KeyClassOf(id);
    // Both tests are needed: "backup-kms-1" has a class but not the version's prefix.
    if (kind == kOtherKey || id.compare(0, prefix.size(), prefix) != 0)
      return fail("pinned key id " + quoteLiteral(id) + " is not named " + prefix + "kms-<n> or " +
                  prefix + "op-<n>");
    SigningKey key;
    // A returned Status means failure; its own message is replaced by one that names the id.
    if (parseSigningKey(pem, kMinBits, &key))
      return fail("pinned key " + quoteLiteral(id) + " is not an RSA public key of at least " +
                  std::to_string(kMinBits) + " bits");
    // Comparing the modulus instead of the PEM text finds a key repeated with other text around
    // it. emplace keeps the existing entry, so |earlier| gives the first id.
    auto [earlier, fresh] = id_of_modulus.emplace(key.modulus, id);
    if (!fresh)
      return fail("pinned key ids " + quoteLiteral(earlier->second) + " and " + quoteLiteral(id) +
                  " hold the same key, which the updater counts once");
    cloud = cloud || kind == kCloudKey;
    op = op || kind == kOperatorKey;
  }
  // An empty set of keys skips the loop and is refused here.
  if (!cloud)
    return fail("no cloud key is pinned yet (an id " + prefix + "kms-<n>)");
  if (!op)
    return fail("no operator key is pinned (an id " + prefix + "op-<n>)");
  return std::nullopt;
}

}  // namespace kavori::release
