/*
 * Checks the naming rules and the refusal messages of the pinned-key code with two tables, one for
 * KeyClassOf and one for ValidatePilotKeys. Rows are judged with EXPECT, so a failing row does not
 * stop the ones after it. Messages are compared whole, so a rewording in keys.cc needs the same
 * change here.
 */
#include "setup/release/keys.h"

#include "gtest/gtest.h"
#include "setup/release/test_keys.h"

namespace kavori::release {
namespace {

// Rows lie on both sides of the length limits: names of 32 and 33 characters, numbers of six and
// seven digits. "pro-gram-kms-1" is cut at its first hyphen, which leaves "-gram-kms-1", and that
// begins with neither class marker.
TEST(KeyClassOf, Table) {
  struct Case {
    const char* id;
    KeyClass want;
  } cases[] = {
      {"program-kms-1", kCloudKey},
      {"program-op-1", kOperatorKey},
      {"synthetic-kms-999999", kCloudKey},
      {"a-op-9", kOperatorKey},
      {"a2345678901234567890123456789012-op-1", kOperatorKey},  // a name of 32 characters
      {"a23456789012345678901234567890123-op-1", kOtherKey},    // 33
      {"program-kms-1000000", kOtherKey},                       // seven digits
      {"program-kms-0", kOtherKey},
      {"program-kms-01", kOtherKey},
      {"program-KMS-1", kOtherKey},
      {"Program-kms-1", kOtherKey},
      {"1program-kms-1", kOtherKey},
      {"program-kms-", kOtherKey},
      {"program-hsm-1", kOtherKey},
      {"pro-gram-kms-1", kOtherKey},
      {"program-kms-1 ", kOtherKey},
      {"program-op-1\n", kOtherKey},
      {"", kOtherKey},
  };
  // The id is printed in quotes so that an empty one or a trailing space shows up in the failure
  // output.
  for (const Case& c : cases)
    EXPECT_EQ(KeyClassOf(c.id), c.want) << '"' << c.id << '"';
}

// Where a row holds several faults, it expects the one the function meets first. In the
// ascending-order row both keys are bad, and "program-kms-1" is reported because it sorts before
// "program-op-1", although it is listed second.
TEST(ValidatePilotKeys, Table) {
  // The row with four keys passes only when the first four are different keys, since a repeated
  // modulus is refused.
  const std::string a = testKey("rsa3072-a"), b = testKey("rsa3072-b"), c3 = testKey("rsa3072-c"),
                    d = testKey("rsa3072-d"), e = testKey("rsa3072-e");
  struct Case {
    const char* name;
    std::map<std::string, std::string> keys;
    const char* version;
    // Empty when the keys must be accepted, otherwise the full message.
    std::string error;
  } cases[] = {
      {"one cloud and one operator key",
       {{"program-kms-1", a}, {"program-op-1", b}},
       "0.6.0-pilot",
       ""},
      {"four keys",
       {{"program-kms-1", a}, {"program-kms-2", b}, {"program-op-1", c3}, {"program-op-2", d}},
       "0.6.0-pilot",
       ""},
      {"five keys",
       {{"program-kms-1", a},
        {"program-kms-2", b},
        {"program-op-1", c3},
        {"program-op-2", d},
        {"program-op-3", e}},
       "0.6.0-pilot",
       "5 keys are pinned and at most 4 may be"},
      {"same key under two ids",
       {{"program-kms-1", a}, {"program-op-1", a}},
       "0.6.0-pilot",
       "pinned key ids \"program-kms-1\" and \"program-op-1\" hold the same key, which the "
       "updater counts once"},
      {"same key with other text around it",
       {{"program-kms-1", a}, {"program-op-1", "note\n" + a + "\n"}},
       "0.6.0-pilot",
       "pinned key ids \"program-kms-1\" and \"program-op-1\" hold the same key, which the "
       "updater counts once"},
      {"no operator key",
       {{"program-kms-1", a}, {"program-kms-2", b}},
       "0.6.0-pilot",
       "no operator key is pinned (an id program-op-<n>)"},
      {"no cloud key",
       {{"program-op-1", a}, {"program-op-2", b}},
       "0.6.0-pilot",
       "no cloud key is pinned yet (an id program-kms-<n>)"},
      {"an id of no class",
       {{"program-kms-1", a}, {"program-op-1", b}, {"backup", c3}},
       "0.6.0-pilot",
       "pinned key id \"backup\" is not named program-kms-<n> or program-op-<n>"},
      {"synthetic ids for a program version",
       {{"synthetic-kms-1", a}, {"synthetic-op-1", b}},
       "0.6.0-pilot",
       "pinned key id \"synthetic-kms-1\" is not named program-kms-<n> or program-op-<n>"},
      {"synthetic version",
       {{"synthetic-kms-1", a}, {"synthetic-op-1", b}},
       "0.6.0-pilot-synthetic",
       ""},
      {"program ids for a synthetic version",
       {{"program-kms-1", a}, {"program-op-1", b}},
       "0.6.0-synthetic",
       "pinned key id \"program-kms-1\" is not named synthetic-kms-<n> or synthetic-op-<n>"},
      {"a 2048-bit key",
       {{"program-kms-1", a}, {"program-op-1", testKey("rsa2048")}},
       "0.6.0-pilot",
       "pinned key \"program-op-1\" is not an RSA public key of at least 3072 bits"},
      {"ids checked in ascending order",
       {{"program-op-1", testKey("ec-p256")}, {"program-kms-1", "x"}},
       "0.6.0-pilot",
       "pinned key \"program-kms-1\" is not an RSA public key of at least 3072 bits"},
      {"an id with a quote is escaped",
       {{"program-kms-1", a}, {"x\"y", b}},
       "0.6.0-pilot",
       "pinned key id \"x\\\"y\" is not named program-kms-<n> or program-op-<n>"},
  };
  for (const Case& c : cases) {
    Status err = ValidatePilotKeys(c.keys, c.version);
    // The streamed err->message is evaluated only when the expectation fails, that is, when there
    // is an error to read. In the other branch "accepted" stands in for a missing error, so a
    // wrongly accepted row fails with a readable difference instead of dereferencing an empty
    // Status.
    if (c.error.empty())
      EXPECT_FALSE(err) << c.name << ": " << err->message;
    else
      EXPECT_EQ(err ? err->message : "accepted", c.error) << c.name;
  }
}

}  // namespace
}  // namespace kavori::release
