// The pilot release policy "payload/updater.json": what the program updater of a setup package
// trusts, and the rules a pilot package's policy must meet.
#ifndef KAVORI_RELEASE_POLICY_H_
#define KAVORI_RELEASE_POLICY_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "internal/base/error.h"

namespace kavori::release {

struct Policy {
  std::uint64_t MinimumSequence = 0;
  std::map<std::string, std::string> Keys;  // signing key id -> PEM public key
  std::string AllowedOrigin;
  std::string FeedURL;
  std::vector<std::string> PublisherThumbprints;
  bool LocalTest = false;
  std::string ExecutableTrust;  // "", "authenticode" or "manifest_sha256"
  std::string Channel;

  // The policy's own rules: a known trust mode, a valid channel when there is a feed.
  Status Validate() const;
  // What pilot automatic updates need on top: manifest-hash trust, a channel, no local test, a
  // feed pinned to its origin over HTTPS, a minimum sequence, no publisher pins, at least two
  // RSA signing keys of 3072 bits or more.
  Status ValidateAutoPilot() const;
};

// Reads |bytes| strictly into |policy|: UTF-8 without a byte-order mark or NUL, keys distinct in
// every object, nothing after the value, every key a field of Policy with a value of its type.
Status Decode(const std::string& bytes, Policy* policy);

// The update channel's pattern: ^[a-z][a-z0-9-]{0,31}$.
bool validChannel(const std::string& channel);

// Whether |url| lies at |origin| (same scheme, same host and port ignoring case) over HTTPS, or
// over plain HTTP to this computer when |allow_local_http|.
Status ValidateURL(const std::string& url, const std::string& origin, bool allow_local_http);

}  // namespace kavori::release

#endif  // KAVORI_RELEASE_POLICY_H_
