/*
 * Table tests that fix which release policies are accepted and the exact message for those
 * refused. The two policy tables start from the same sound policy, apply one row's change and run
 * Validate or ValidateAutoPilot, so an error can be traced to that change. The URL table calls
 * ValidateURL directly with a URL, an origin and the local flag. An empty expected error means
 * acceptance. Messages are compared whole, so rewording one in the policy code means changing the
 * rows here as well.
 */
#include "setup/release/policy.h"

#include <functional>

#include "gtest/gtest.h"
#include "setup/release/test_keys.h"

namespace kavori::release {
namespace {

// Passes both validators, and is built anew for each row so that one row's change cannot reach the
// next. Its sequence of 1 and its two keys are the least ValidateAutoPilot takes: the rows with
// sequence 0 and with one key are refused.
Policy soundPolicy() {
  Policy p;
  p.MinimumSequence = 1;
  p.Keys = {{"program-kms-1", testKey("rsa3072-a")}, {"program-op-1", testKey("rsa3072-b")}};
  p.AllowedOrigin = "https://releases.kavori.com";
  p.FeedURL = "https://releases.kavori.com/pilot/feed.json";
  p.ExecutableTrust = "manifest_sha256";
  p.Channel = "pilot";
  return p;
}

// Validate is the looser of the two checks: it accepts authenticode and an empty trust mode, both
// of which the stricter pilot rules need not allow.
TEST(Validate, Table) {
  using Change = std::function<void(Policy&)>;
  // The channel rows fix the length limit from both sides: "a" plus 31 dashes makes 32 characters
  // and passes, while 33 letters fail.
  struct Case {
    const char* name;
    Change change;
    std::string error;
  } cases[] = {
      {"sound", [](Policy&) {}, ""},
      {"authenticode", [](Policy& p) { p.ExecutableTrust = "authenticode"; }, ""},
      {"no trust mode", [](Policy& p) { p.ExecutableTrust = ""; }, ""},
      {"trust mode in another case", [](Policy& p) { p.ExecutableTrust = "Manifest_SHA256"; },
       "unsupported executable trust mode"},
      {"feed without channel", [](Policy& p) { p.Channel = ""; }, "invalid update channel"},
      {"no feed, no channel",
       [](Policy& p) {
         // An empty channel is accepted here because the feed is cleared with it; with the feed
         // kept, the same empty channel is refused in the row above.
         p.FeedURL = "";
         p.Channel = "";
       },
       ""},
      {"channel with a capital", [](Policy& p) { p.Channel = "Pilot"; }, "invalid update channel"},
      {"channel of 32 characters", [](Policy& p) { p.Channel = "a" + std::string(31, '-'); }, ""},
      {"channel of 33 characters", [](Policy& p) { p.Channel = std::string(33, 'a'); },
       "invalid update channel"},
      {"channel starting with a digit", [](Policy& p) { p.Channel = "1pilot"; },
       "invalid update channel"},
  };
  for (const Case& c : cases) {
    Policy p = soundPolicy();
    c.change(p);
    Status err = p.Validate();
    // The streamed err->message is evaluated only when the expectation fails, that is when err
    // holds an error. In the other branch "accepted" stands in for the missing message, so a
    // wrongly accepted row is reported instead of reading an empty Status.
    if (c.error.empty())
      EXPECT_FALSE(err) << c.name << ": " << err->message;
    else
      EXPECT_EQ(err ? err->message : "accepted", c.error) << c.name;
  }
}

TEST(ValidateAutoPilot, Table) {
  using Change = std::function<void(Policy&)>;
  // The elliptic-curve row adds a third key under a new id rather than replacing one, so it shows
  // that two good keys do not make up for a bad one.
  struct Case {
    const char* name;
    Change change;
    std::string error;
  } cases[] = {
      {"sound", [](Policy&) {}, ""},
      {"feed path and query are free",
       [](Policy& p) { p.FeedURL = "https://releases.kavori.com/other/path?x=1"; }, ""},
      {"origin with a slash", [](Policy& p) { p.AllowedOrigin = "https://releases.kavori.com/"; },
       ""},
      {"host in another case", [](Policy& p) { p.FeedURL = "https://Releases.Kavori.com/f"; }, ""},
      {"unknown trust first",
       [](Policy& p) {
         // Two faults at once: the expected message shows that the trust mode is judged before
         // local_test.
         p.ExecutableTrust = "none";
         p.LocalTest = true;
       },
       "unsupported executable trust mode"},
      {"authenticode", [](Policy& p) { p.ExecutableTrust = "authenticode"; },
       "pilot automatic updates require manifest_sha256 trust"},
      {"no channel without a feed",
       [](Policy& p) {
         // Validate accepts this same pair. Here the channel is required even without a feed, and
         // it is checked before the origin, since a missing feed alone gives "release origin not
         // pinned".
         p.FeedURL = "";
         p.Channel = "";
       },
       "invalid update channel"},
      {"local test", [](Policy& p) { p.LocalTest = true; },
       "pilot automatic updates cannot enable local_test"},
      {"HTTP feed at an HTTPS origin",
       [](Policy& p) { p.FeedURL = "http://releases.kavori.com/feed"; },
       "release origin not pinned"},
      {"HTTP feed at its HTTP origin",
       [](Policy& p) {
         // Feed and origin both move to HTTP so that they match and the scheme rule is reached;
         // with the origin left at HTTPS, the row above stops at the mismatch.
         p.FeedURL = "http://releases.kavori.com/feed";
         p.AllowedOrigin = "http://releases.kavori.com";
       },
       "HTTPS is required"},
      {"feed on another port",
       [](Policy& p) { p.FeedURL = "https://releases.kavori.com:8443/feed"; },
       "release origin not pinned"},
      {"feed on another host", [](Policy& p) { p.FeedURL = "https://cdn.kavori.com/feed"; },
       "release origin not pinned"},
      {"no feed", [](Policy& p) { p.FeedURL = ""; }, "release origin not pinned"},
      {"no origin", [](Policy& p) { p.AllowedOrigin = ""; }, "invalid pinned origin"},
      {"origin with a path", [](Policy& p) { p.AllowedOrigin = "https://releases.kavori.com/v1"; },
       "invalid pinned origin"},
      {"feed with a fragment", [](Policy& p) { p.FeedURL += "#top"; }, "invalid release URL"},
      {"feed with user information",
       [](Policy& p) { p.FeedURL = "https://me@releases.kavori.com/feed"; }, "invalid release URL"},
      {"sequence 0", [](Policy& p) { p.MinimumSequence = 0; },
       "pilot automatic updates require a minimum sequence"},
      {"publisher pin", [](Policy& p) { p.PublisherThumbprints = {"ab"}; },
       "manifest_sha256 trust forbids publisher pins"},
      {"one key", [](Policy& p) { p.Keys.erase("program-op-1"); },
       "pilot automatic updates require at least two signing keys"},
      {"a 2048-bit key", [](Policy& p) { p.Keys["program-op-1"] = testKey("rsa2048"); },
       "RSA key too small"},
      {"an elliptic-curve key", [](Policy& p) { p.Keys["program-op-2"] = testKey("ec-p256"); },
       "RSA key too small"},
      {"no PEM", [](Policy& p) { p.Keys["program-op-1"] = "not a key"; },
       "unknown or invalid signing key"},
  };
  for (const Case& c : cases) {
    Policy p = soundPolicy();
    c.change(p);
    Status err = p.ValidateAutoPilot();
    if (c.error.empty())
      EXPECT_FALSE(err) << c.name << ": " << err->message;
    else
      EXPECT_EQ(err ? err->message : "accepted", c.error) << c.name;
  }
}

TEST(ValidateURL, Table) {
  // Ports are compared as written: ":443" does not match an origin without a port, although it is
  // the HTTPS default. A bare "?" or "#" ending the origin is tolerated, but "?x" or "#x" is not.
  struct Case {
    const char* url;
    const char* origin;
    bool local;
    std::string error;
  } cases[] = {
      {"https://r.kavori.com/a?b", "https://r.kavori.com", false, ""},
      {"HTTPS://r.kavori.com/a", "https://r.kavori.com", false, ""},
      {"https://r.kavori.com/a", "https://r.kavori.com?", false, ""},
      {"https://r.kavori.com/a#", "https://r.kavori.com#", false, ""},
      {"https://r.kavori.com/a", "https://r.kavori.com?x", false, "invalid pinned origin"},
      {"https://r.kavori.com/a", "https://r.kavori.com#x", false, "invalid pinned origin"},
      {"https://r.kavori.com/a", "https://u@r.kavori.com", false, "invalid pinned origin"},
      {"https://r.kavori.com/a", "r.kavori.com", false, "invalid pinned origin"},
      {"https:r.kavori.com/a", "https://r.kavori.com", false, "invalid release URL"},
      {"https://r.kavori.com/a b", "https://r.kavori.com", false, "invalid release URL"},
      {"https://r.kavori.com:443/a", "https://r.kavori.com", false, "release origin not pinned"},
      {"http://localhost:8080/f", "http://localhost:8080", true, ""},
      {"http://127.0.0.1/f", "http://127.0.0.1", true, ""},
      {"http://[::1]:9/f", "http://[::1]:9", true, ""},
      {"http://localhost/f", "http://localhost", false, "HTTPS is required"},
      {"http://r.kavori.com/f", "http://r.kavori.com", true, "HTTPS is required"},
      {"ftp://r.kavori.com/f", "ftp://r.kavori.com", false, "HTTPS is required"},
  };
  for (const Case& c : cases) {
    Status err = ValidateURL(c.url, c.origin, c.local);
    // These rows carry no name, so the URL and origin together identify a failing one.
    std::string label = std::string(c.url) + " at " + c.origin;
    if (c.error.empty())
      EXPECT_FALSE(err) << label << ": " << err->message;
    else
      EXPECT_EQ(err ? err->message : "accepted", c.error) << label;
  }
}

}  // namespace
}  // namespace kavori::release
