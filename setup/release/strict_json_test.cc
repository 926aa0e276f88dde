/*
 * Tests the JSON layers from the bottom up. uniqueValue is tried alone on key and structure
 * faults, parseStrict on bytes that must be refused before parsing, and Decode on whole policies.
 * The Decode refusals repeat some faults of the lower layers to show that their messages come
 * through unchanged. They also check that a refused text leaves the caller's policy as it was.
 */
#include "setup/release/strict_json.h"

#include "gtest/gtest.h"
#include "setup/release/json_text.h"
#include "setup/release/policy.h"

namespace kavori::release {
namespace {

const char kDuplicate[] = "duplicate or invalid JSON key";
const char kTrailing[] = "trailing JSON";

// The walk alone: distinct keys at every depth, one value, white space after it.
TEST(uniqueValue, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: accepted; "*": the reader's own error
  } cases[] = {
      {"object", R"({"a":1,"b":{"a":2},"c":[{"a":3},{"a":4}]})", ""},
      {"scalar", "5", ""},
      {"white space after", "{}\r\n\t ", ""},
      {"duplicate at the top", R"({"a":1,"a":1})", kDuplicate},
      {"duplicate nested", R"({"keys":{"x":"1","x":"2"}})", kDuplicate},
      {"duplicate in an array's object", R"([{"k":1},{"k":1,"k":2}])", kDuplicate},
      {"keys differing in case are distinct", R"({"a":1,"A":1})", ""},
      {"escaped form of the same key", R"({"a":1,"\u0061":2})", kDuplicate},
      {"second value", "{} {}", kTrailing},
      {"text after", "{}x", kTrailing},
      {"comma after", "[1],", kTrailing},
      {"unclosed", R"({"a":1)", "*"},
      {"empty", "", "*"},
      {"comment", "{} // note", kTrailing},
      {"deep nesting", std::string(20000, '['), "JSON nests too deeply"},
  };
  for (const Case& c : cases) {
    Status err = uniqueValue(c.text);
    if (c.error.empty()) {
      EXPECT_FALSE(err) << c.name << ": " << err->message;
    } else {
      ASSERT_TRUE(err) << c.name << ": accepted";
      // The reader's wording belongs to the JSON library, so these rows only require that it is
      // neither of the two fixed messages. Both texts end before a first value is whole, which is
      // why "trailing JSON" would be wrong for them.
      if (c.error == "*")
        EXPECT_TRUE(err->message != kDuplicate && err->message != kTrailing)
            << c.name << ": " << err->message;
      else
        EXPECT_EQ(err->message, c.error) << c.name;
    }
  }
}

// Text the reader must never see: refused before parsing, whatever follows.
TEST(parseStrict, RefusesByteOrderMarkNulAndInvalidUtf8) {
  // The rows with a NUL give their length (4 and 11 bytes), because a string built from the bare
  // literal would end at the NUL and the fault would vanish. The invalid sequences differ in kind:
  // C0 AF is a two-byte spelling of "/", ED A0 80 encodes the surrogate U+D800, and E2 82 lacks
  // the third byte of its character.
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF{}", "JSON text begins with a byte-order mark"},
      {"NUL after the value", std::string("{}\0{", 4), "JSON text holds a NUL byte"},
      {"NUL in a string", std::string("{\"a\":\"x\0y\"}", 11), "JSON text holds a NUL byte"},
      {"lone continuation byte", "{\"a\":\"\x80\"}", "JSON text is not UTF-8"},
      {"overlong slash", "{\"a\":\"\xC0\xAF\"}", "JSON text is not UTF-8"},
      {"surrogate", "{\"a\":\"\xED\xA0\x80\"}", "JSON text is not UTF-8"},
      {"cut sequence at the end", "{}\xE2\x82", "JSON text is not UTF-8"},
  };
  for (const Case& c : cases) {
    nlohmann::json value;
    Status err = parseStrict(c.text, &value);
    ASSERT_TRUE(err) << c.name << ": accepted";
    EXPECT_EQ(err->message, c.error) << c.name;
  }
  nlohmann::json value;
  // The counterpart to the table: well-formed two-byte (C3 BC) and three-byte (E2 82 AC)
  // characters pass. The rows above would not notice a check that refused all non-ASCII text.
  EXPECT_FALSE(parseStrict("{\"name\":\"Zahnarztpraxis M\xC3\xBCller \xE2\x82\xAC\"}", &value));
}

TEST(Decode, SoundPolicy) {
  Policy p;
  // The key texts are not PEM, yet decoding succeeds: Decode checks the members' types and leaves
  // judging the keys to ValidateAutoPilot.
  Status err = Decode(R"({
    "minimum_sequence": 18446744073709551615,
    "keys": {"program-kms-1": "pem one", "program-op-1": "pem two"},
    "allowed_origin": "https://releases.kavori.com",
    "feed_url": "https://releases.kavori.com/pilot/feed.json",
    "publisher_thumbprints": [],
    "local_test": false,
    "executable_trust": "manifest_sha256",
    "channel": "pilot"
  })",
                      &p);
  ASSERT_FALSE(err) << err->message;
  // The largest 64-bit value, 2^64 - 1, must arrive exactly; passing through a double would round
  // it up to 2^64.
  EXPECT_EQ(p.MinimumSequence, 18446744073709551615u);
  EXPECT_EQ(p.Keys.size(), 2u);
  EXPECT_EQ(p.Keys.at("program-op-1"), "pem two");
  EXPECT_EQ(p.AllowedOrigin, "https://releases.kavori.com");
  EXPECT_EQ(p.FeedURL, "https://releases.kavori.com/pilot/feed.json");
  EXPECT_TRUE(p.PublisherThumbprints.empty());
  EXPECT_FALSE(p.LocalTest);
  EXPECT_EQ(p.ExecutableTrust, "manifest_sha256");
  EXPECT_EQ(p.Channel, "pilot");
  // Keys that may be left out are left at their empty values.
  Policy empty;
  // Decoding requires no member to be present. The sequence of 0 left here is what
  // ValidateAutoPilot later refuses.
  ASSERT_FALSE(Decode("{}", &empty));
  EXPECT_EQ(empty.ExecutableTrust, "");
  EXPECT_EQ(empty.MinimumSequence, 0u);
}

TEST(Decode, Refusals) {
  // The sequence must be written as an unsigned integer: 1.0 is refused although its value is
  // whole, and 18446744073709551616 is 2^64, one more than fits. Null does not count as a missing
  // member but as a wrong type.
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"duplicate member", R"({"local_test":false,"local_test":false})", kDuplicate},
      {"duplicate key id", R"({"keys":{"program-kms-1":"a","program-kms-1":"b"}})", kDuplicate},
      {"trailing value", R"({"channel":"pilot"}{"channel":"x"})", kTrailing},
      {"byte-order mark", "\xEF\xBB\xBF{}", "JSON text begins with a byte-order mark"},
      {"unknown member", R"({"channel":"pilot","feed":"x"})", "unknown policy key \"feed\""},
      {"member in another case", R"({"Channel":"pilot"})", "unknown policy key \"Channel\""},
      {"not an object", "[]", "the policy is not a JSON object"},
      {"sequence as text", R"({"minimum_sequence":"1"})",
       "policy key \"minimum_sequence\" has the wrong type"},
      {"negative sequence", R"({"minimum_sequence":-1})",
       "policy key \"minimum_sequence\" has the wrong type"},
      {"fractional sequence", R"({"minimum_sequence":1.0})",
       "policy key \"minimum_sequence\" has the wrong type"},
      {"sequence beyond 64 bits", R"({"minimum_sequence":18446744073709551616})",
       "policy key \"minimum_sequence\" has the wrong type"},
      {"keys a list", R"({"keys":["a"]})", "policy key \"keys\" has the wrong type"},
      {"a key a number", R"({"keys":{"program-kms-1":1}})",
       "policy key \"keys\" has the wrong type"},
      {"thumbprints text", R"({"publisher_thumbprints":"ab"})",
       "policy key \"publisher_thumbprints\" has the wrong type"},
      {"thumbprint a number", R"({"publisher_thumbprints":[1]})",
       "policy key \"publisher_thumbprints\" has the wrong type"},
      {"local_test as text", R"({"local_test":"false"})",
       "policy key \"local_test\" has the wrong type"},
      {"local_test null", R"({"local_test":null})", "policy key \"local_test\" has the wrong type"},
      {"channel a number", R"({"channel":1})", "policy key \"channel\" has the wrong type"},
      {"origin null", R"({"allowed_origin":null})",
       "policy key \"allowed_origin\" has the wrong type"},
  };
  for (const Case& c : cases) {
    Policy p;
    // A marker that no row's text contains. The unknown-member row holds a valid "channel" beside
    // the bad key, so a Decode that stored members as it went could leave "pilot" here.
    p.Channel = "untouched";
    Status err = Decode(c.text, &p);
    // Ends the test if a text is accepted, as there would be no message to compare.
    ASSERT_TRUE(err) << c.name << ": accepted";
    EXPECT_EQ(err->message, c.error) << c.name;
    EXPECT_EQ(p.Channel, "untouched") << c.name << ": a refused text changes nothing";
  }
}

}  // namespace
}  // namespace kavori::release
