// The pilot's pinned signing keys: how their ids are named and which classes must be present.
#ifndef KAVORI_RELEASE_KEYS_H_
#define KAVORI_RELEASE_KEYS_H_

#include <map>
#include <string>

#include "internal/base/error.h"

namespace kavori::release {

enum KeyClass { kOtherKey = 0, kCloudKey = 1, kOperatorKey = 2 };

// kCloudKey for "{name}-kms-{n}", kOperatorKey for "{name}-op-{n}" ({name}: a lower-case letter
// and up to 31 lower-case letters or digits; {n}: 1 to 999999 without a leading zero).
KeyClass KeyClassOf(const std::string& id);

// "synthetic-" for a version ending in "-synthetic", else "program-".
std::string keyIdPrefix(const std::string& version);

// Two to four distinct RSA keys of 3072 bits or more, named with the version's prefix, at least
// one cloud key and one operator key. (Fewer than two is ValidateAutoPilot's rule.)
Status ValidatePilotKeys(const std::map<std::string, std::string>& keys,
                         const std::string& version);

}  // namespace kavori::release

#endif  // KAVORI_RELEASE_KEYS_H_
