/*
 * Reads the updater policy from JSON and checks it in two stages. Decode parses the bytes strictly
 * and hands each member to the reader that fieldReaders holds for its key; it judges types, not
 * meaning. A caller then runs Validate for the general rules or ValidateAutoPilot, which includes
 * them and adds the stricter pilot rules, with ValidateURL tying the feed to its origin. A Status
 * that holds a value is a failure, and the first one ends the work.
 */
#include "setup/release/policy.h"

#include <functional>

#include <nlohmann/json.hpp>

#include "internal/base/text.h"
#include "internal/cloudnet/cloudnet.h"
#include "setup/release/signing_key.h"
#include "setup/release/strict_json.h"

namespace kavori::release {

namespace {

using nlohmann::json;

// |key| is the top-level policy key even when the fault is deeper: a number inside "keys" is
// reported as "keys".
Status wrongType(const std::string& key) {
  return fail("policy key " + quoteLiteral(key) + " has the wrong type");
}

Status readString(const json& v, const std::string& key, std::string* out) {
  if (!v.is_string())
    return wrongType(key);
  *out = v.get<std::string>();
  return std::nullopt;
}

Status readStringMap(const json& v, const std::string& key,
                     std::map<std::string, std::string>* out) {
  if (!v.is_object())
    return wrongType(key);
  // Entries read before a bad one stay in |out|; Decode discards them together with its local
  // policy.
  for (const auto& [name, text] : v.items()) {
    if (!text.is_string())
      return wrongType(key);
    (*out)[name] = text.get<std::string>();
  }
  return std::nullopt;
}

Status readStringList(const json& v, const std::string& key, std::vector<std::string>* out) {
  if (!v.is_array())
    return wrongType(key);
  for (const json& item : v) {
    if (!item.is_string())
      return wrongType(key);
    out->push_back(item.get<std::string>());
  }
  return std::nullopt;
}

// Each key of the policy and how its value is read. A key not in this table has no field.
using FieldReader = std::function<Status(const json&, const std::string&, Policy*)>;
// The table is built on the first call and shared afterwards, so the iterators from the separate
// calls in Decode belong to one map and may be compared.
const std::map<std::string, FieldReader>& fieldReaders() {
  static const std::map<std::string, FieldReader> readers = {
      {"minimum_sequence",
       [](const json& v, const std::string& key, Policy* p) -> Status {
         // Only a whole number from 0 to 2^64-1 written without a fraction or exponent.
         if (!v.is_number_unsigned())
           return wrongType(key);
         p->MinimumSequence = v.get<std::uint64_t>();
         return std::nullopt;
       }},
      {"keys", [](const json& v, const std::string& key,
                  Policy* p) { return readStringMap(v, key, &p->Keys); }},
      {"allowed_origin", [](const json& v, const std::string& key,
                            Policy* p) { return readString(v, key, &p->AllowedOrigin); }},
      {"feed_url", [](const json& v, const std::string& key,
                      Policy* p) { return readString(v, key, &p->FeedURL); }},
      {"publisher_thumbprints",
       [](const json& v, const std::string& key, Policy* p) {
         return readStringList(v, key, &p->PublisherThumbprints);
       }},
      {"local_test",
       [](const json& v, const std::string& key, Policy* p) -> Status {
         // The number 1 and the string "true" are refused, not converted.
         if (!v.is_boolean())
           return wrongType(key);
         p->LocalTest = v.get<bool>();
         return std::nullopt;
       }},
      {"executable_trust", [](const json& v, const std::string& key,
                              Policy* p) { return readString(v, key, &p->ExecutableTrust); }},
      {"channel", [](const json& v, const std::string& key,
                     Policy* p) { return readString(v, key, &p->Channel); }},
  };
  return readers;
}

// A URL with a host: its parts, or false when it does not split.
bool splitWithHost(const std::string& text, cloudnet::URLParts* parts) {
  return cloudnet::SplitURL(text, parts) && parts->has_authority;
}

bool hasUserInfo(const cloudnet::URLParts& parts) {
  return parts.authority.find('@') != std::string::npos;
}

// An opaque URL ("https:host/x") names no host and no path of one.
bool opaque(const cloudnet::URLParts& parts) {
  // "https:host/x" splits into a scheme and the path "host/x" and is opaque; "https:/x" is not,
  // because its path starts with a slash.
  return !parts.scheme.empty() && !parts.has_authority && !parts.path.empty() &&
         parts.path[0] != '/';
}

}  // namespace

// Keys absent from the JSON are no error and keep the defaults of Policy, so "{}" decodes. The
// rules on values are left to the Validate methods.
Status Decode(const std::string& bytes, Policy* policy) {
  json value;
  if (Status err = parseStrict(bytes, &value))
    return err;
  if (!value.is_object())
    return fail("the policy is not a JSON object");
  // Filled in place of |policy|, so the caller's object stays unchanged when a later key fails.
  Policy decoded;
  for (const auto& [key, v] : value.items()) {
    auto reader = fieldReaders().find(key);
    if (reader == fieldReaders().end())
      return fail("unknown policy key " + quoteLiteral(key));
    if (Status err = reader->second(v, key, &decoded))
      return err;
  }
  *policy = std::move(decoded);
  return std::nullopt;
}

bool validChannel(const std::string& channel) {
  if (channel.empty() || channel.size() > 32 || channel[0] < 'a' || channel[0] > 'z')
    return false;
  for (char c : channel) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
      return false;
  }
  return true;
}

Status Policy::Validate() const {
  if (ExecutableTrust != "" && ExecutableTrust != "authenticode" &&
      ExecutableTrust != "manifest_sha256")
    return fail("unsupported executable trust mode");
  // The channel matters only with a feed; a policy without one may leave it empty.
  if (!FeedURL.empty() && !validChannel(Channel))
    return fail("invalid update channel");
  return std::nullopt;
}

Status Policy::ValidateAutoPilot() const {
  if (Status err = Validate())
    return err;
  if (ExecutableTrust != "manifest_sha256")
    return fail("pilot automatic updates require manifest_sha256 trust");
  // Validate skips the channel when there is no feed, so it is tested here whatever the feed is.
  if (!validChannel(Channel))
    return fail("invalid update channel");
  if (LocalTest)
    return fail("pilot automatic updates cannot enable local_test");
  // This also refuses an empty feed: it splits into an empty scheme and host, which cannot equal
  // those of an origin that must name a host.
  if (Status err = ValidateURL(FeedURL, AllowedOrigin, /*allow_local_http=*/false))
    return err;
  if (MinimumSequence == 0)
    return fail("pilot automatic updates require a minimum sequence");
  if (!PublisherThumbprints.empty())
    return fail("manifest_sha256 trust forbids publisher pins");
  // Counts ids, not distinct keys; ValidatePilotKeys is what compares the keys with one another.
  if (Keys.size() < 2)
    return fail("pilot automatic updates require at least two signing keys");
  for (const auto& [id, pem] : Keys) {
    SigningKey key;
    if (Status err = parseSigningKey(pem, 3072, &key))
      return err;
  }
  return std::nullopt;
}

Status ValidateURL(const std::string& url, const std::string& origin, bool allow_local_http) {
  // |u| is the release URL and |o| the pinned origin. The URL may carry a path and a query, while
  // the origin may have no more than "/" after its host.
  cloudnet::URLParts u, o;
  // Splitting never fails on an empty text, which then has no scheme and no host.
  if (!cloudnet::SplitURL(url, &u) || hasUserInfo(u) || !u.fragment.empty() || opaque(u))
    return fail("invalid release URL");
  if (!splitWithHost(origin, &o) || hasUserInfo(o) || !(o.path.empty() || o.path == "/") ||
      !o.query.empty() || !o.fragment.empty() || o.authority.empty())
    return fail("invalid pinned origin");
  // The authority is compared as text with its port, and no default port is filled in: "host" and
  // "host:443" count as different origins.
  if (asciiLower(u.scheme) != asciiLower(o.scheme) ||
      asciiLower(u.authority) != asciiLower(o.authority))
    return fail("release origin not pinned");
  // Both schemes are equal by now, so testing one covers the origin too.
  const std::string scheme = asciiLower(u.scheme);
  if (scheme == "https")
    return std::nullopt;
  std::string host, port;
  bool has_port = false;
  if (allow_local_http && scheme == "http" &&
      cloudnet::SplitHostPort(u.authority, &host, &has_port, &port) &&
      (host == "localhost" || host == "127.0.0.1" || host == "::1"))
    return std::nullopt;
  return fail("HTTPS is required");
}

}  // namespace kavori::release
