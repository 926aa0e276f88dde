#include "cmd/kavori-setup/manifest.h"

#include <nlohmann/json.hpp>

#include "internal/base/text.h"

namespace kavori {

namespace {

using nlohmann::json;

Status wrongType(const char* key) {
  return fail(std::string("manifest: ") + key + " has the wrong type");
}

Status readString(const json& object, const char* key, std::string* out) {
  auto it = object.find(key);
  if (it == object.end())
    return std::nullopt;
  if (!it->is_string())
    return wrongType(key);
  *out = it->get<std::string>();
  return std::nullopt;
}

Status readBool(const json& object, const char* key, bool* out) {
  auto it = object.find(key);
  if (it == object.end())
    return std::nullopt;
  if (!it->is_boolean())
    return wrongType(key);
  *out = it->get<bool>();
  return std::nullopt;
}

Status readFiles(const json& object, std::map<std::string, std::string>* files) {
  auto it = object.find("files");
  if (it == object.end())
    return std::nullopt;
  if (!it->is_object())
    return wrongType("files");
  for (const auto& [name, hash] : it->items()) {
    if (!hash.is_string())
      return wrongType("files");
    (*files)[name] = hash.get<std::string>();
  }
  return std::nullopt;
}

Status readCheck(const json& object, std::optional<bool>* check) {
  auto it = object.find("check");
  if (it == object.end() || it->is_null())
    return std::nullopt;
  if (!it->is_boolean())
    return wrongType("check");
  *check = it->get<bool>();
  return std::nullopt;
}

}  // namespace

Status parseManifest(const std::string& bytes, checkManifest* manifest) {
  // nlohmann skips a byte-order mark by itself; the manifest must not carry one.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    return fail("manifest: byte-order mark");
  // The JSON reader takes a NUL byte for the end of its input, so whatever follows one would go
  // unread; and text that is not UTF-8 is no manifest, wherever it stands.
  if (bytes.find('\0') != std::string::npos)
    return fail("manifest: NUL byte");
  if (!validUtf8(bytes))
    return fail("manifest: not UTF-8");
  // Strict parsing: trailing data other than white space fails; comments are not allowed.
  json object = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (object.is_discarded())
    return fail("manifest: not JSON");
  if (!object.is_object())
    return fail("manifest: not a JSON object");
  checkManifest m;
  if (auto it = object.find("no_read"); it != object.end())
    m.NoRead = it->is_structured() ? std::string(it->is_array() ? "[...]" : "{...}") : it->dump();
  for (Status err :
       {readString(object, "version", &m.Version),
        readString(object, "dashboard_url", &m.DashboardURL),
        readBool(object, "development", &m.Development), readBool(object, "pilot", &m.Pilot),
        readBool(object, "manual_updates_only", &m.ManualUpdatesOnly), readCheck(object, &m.Check),
        readString(object, "api_origin", &m.APIOrigin), readFiles(object, &m.Files)}) {
    if (err)
      return err;
  }
  *manifest = std::move(m);
  return std::nullopt;
}

}  // namespace kavori
