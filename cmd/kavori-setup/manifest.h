// The package manifest "payload/package.json": one JSON object listing every file's SHA-256.
#ifndef KAVORI_SETUP_MANIFEST_H_
#define KAVORI_SETUP_MANIFEST_H_

#include <map>
#include <optional>
#include <string>

#include "internal/base/error.h"

namespace kavori {

// The record setup mode shares.
struct packageManifest {
  std::string Version;
  std::string DashboardURL;
  bool Development = false;
  bool Pilot = false;
  bool ManualUpdatesOnly = false;
  // Raw JSON text, present even when null. Only a string is ever a valid value, so an array or
  // object is kept as "[...]" or "{...}" rather than printed back (which would recurse as deep as
  // the input nests).
  std::optional<std::string> NoRead;
  std::map<std::string, std::string> Files;
};

// The record with the keys check mode reads as well.
struct checkManifest : packageManifest {
  std::optional<bool> Check;  // none when absent or null
  std::string APIOrigin;
};

// Parses the manifest's bytes: UTF-8 without a NUL byte, no byte-order mark, one object and
// nothing but white space after it. A key of the wrong JSON type fails; unknown keys are ignored.
Status parseManifest(const std::string& bytes, checkManifest* manifest);

}  // namespace kavori

#endif  // KAVORI_SETUP_MANIFEST_H_
