/*
 * Checks which PEM texts parseSigningKey accepts and which message it gives for the others. One
 * table pairs a text, often an altered copy of a good key, with a minimum size, and expects either
 * an error or a bit length. A second test compares the moduli of parsed keys. The rows go through
 * whichever platform reader is linked in, so they hold CNG and OpenSSL to the same answers.
 */
#include "setup/release/signing_key.h"

#include "gtest/gtest.h"
#include "setup/release/test_keys.h"

namespace kavori::release {
namespace {

const char kUnknown[] = "unknown or invalid signing key";
const char kInvalid[] = "invalid signing key";
const char kSmall[] = "RSA key too small";
const char kExponent[] = "pilot signing key has an unusable exponent";

// A PEM block of the right type around bytes that are no SubjectPublicKeyInfo.
const char kNotSpki[] = "-----BEGIN PUBLIC KEY-----\nAAECAwQFBgc=\n-----END PUBLIC KEY-----\n";

TEST(parseSigningKey, Table) {
  const std::string a = testKey("rsa3072-a");
  struct Case {
    const char* name;
    std::string pem;
    unsigned min_bits;
    std::string error;  // empty: accepted
    // Compared only for accepted rows; refused ones carry 0.
    unsigned bits;
  } cases[] = {
      {"3072-bit RSA", a, 3072, "", 3072},
      {"text before the block is skipped", "comment line\n" + a, 3072, "", 3072},
      {"white space after the block", a + "\r\n \t\n", 3072, "", 3072},
      {"CR LF line ends",
       [&] {
         // The block finder takes the carriage return left at the end of the BEGIN and END lines
         // for white space, so such a file is still one block.
         std::string crlf;
         for (char c : a)
           crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(),
       3072, "", 3072},
      {"3070 bits against 3070", testKey("rsa3070"), 3070, "", 3070},
      {"3070 bits against 3071", testKey("rsa3070"), 3071, kSmall, 0},
      {"2048 bits", testKey("rsa2048"), 3072, kSmall, 0},
      {"elliptic curve", testKey("ec-p256"), 3072, kSmall, 0},
      {"RSA PUBLIC KEY block", testKey("rsa3072-pkcs1"), 3072, kUnknown, 0},
      {"no block", "MIIBojANBgkqhkiG9w0BAQEFAAOCAY8AMIIBigKCAYEA", 3072, kUnknown, 0},
      {"empty", "", 3072, kUnknown, 0},
      {"text after the block", a + "x\n", 3072, kUnknown, 0},
      {"a second block after the first", a + testKey("rsa3072-b"), 3072, kUnknown, 0},
      {"no END line", a.substr(0, a.find("-----END")), 3072, kUnknown, 0},
      {"END of another type", a.substr(0, a.find("-----END")) + "-----END CERTIFICATE-----\n", 3072,
       kUnknown, 0},
      {"not base64", "-----BEGIN PUBLIC KEY-----\n!!!!\n-----END PUBLIC KEY-----\n", 3072, kUnknown,
       0},
      {"bytes that are no key", kNotSpki, 3072, kInvalid, 0},
      // Key a's modulus with another public exponent: 1 leaves every message as it is, and an
      // even exponent has no inverse, so neither verifies anything.
      {"exponent 1", testKey("rsa3072-exp1"), 3072, kExponent, 0},
      {"exponent 2", testKey("rsa3072-exp2"), 3072, kExponent, 0},
      {"exponent 65536", testKey("rsa3072-exp65536"), 3072, kExponent, 0},
      {"too small and exponent 1: size first", testKey("rsa3072-exp1"), 4096, kSmall, 0},
  };
  for (const Case& c : cases) {
    SigningKey key;
    Status err = parseSigningKey(c.pem, c.min_bits, &key);
    if (c.error.empty()) {
      ASSERT_FALSE(err) << c.name << ": " << err->message;
      EXPECT_EQ(key.bits, c.bits) << c.name;
      // Rounds up to whole bytes: 3070 bits give 3077 / 8 = 384, the same as 3072 bits.
      EXPECT_EQ(key.modulus.size(), (c.bits + 7) / 8) << c.name;
    } else {
      // Stops the test here, since the next line would otherwise read the message of an empty
      // Status.
      ASSERT_TRUE(err) << c.name << ": accepted";
      EXPECT_EQ(err->message, c.error) << c.name;
    }
  }
}

TEST(parseSigningKey, ModulusIdentifiesTheKey) {
  SigningKey a1, a2, b;
  ASSERT_FALSE(parseSigningKey(testKey("rsa3072-a"), 3072, &a1));
  // Text before the block must not influence the key that is read.
  ASSERT_FALSE(parseSigningKey("leading text\n" + testKey("rsa3072-a"), 3072, &a2));
  ASSERT_FALSE(parseSigningKey(testKey("rsa3072-b"), 3072, &b));
  EXPECT_EQ(a1.modulus, a2.modulus);
  EXPECT_NE(a1.modulus, b.modulus);
  // Comparing moduli as bytes works only if a number has one form; a padded copy of the same
  // modulus would look like another key.
  EXPECT_NE(static_cast<unsigned char>(a1.modulus[0]), 0u) << "no leading zero byte";
}

}  // namespace
}  // namespace kavori::release
