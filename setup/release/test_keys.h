// The test public keys under tests/data/keys (made once with the openssl command; public keys
// only): rsa3072-a to -e, rsa3070 (OpenSSL makes no odd sizes), rsa2048, ec-p256, and rsa3072-pkcs1
// in the "RSA PUBLIC KEY" form rather than SubjectPublicKeyInfo; rsa3072-exp1, -exp2 and
// -exp65536 are key a's modulus encoded again with that public exponent (OpenSSL makes no such
// keys).
#ifndef KAVORI_RELEASE_TEST_KEYS_H_
#define KAVORI_RELEASE_TEST_KEYS_H_

#include <fstream>
#include <iterator>
#include <string>

namespace kavori::release {

inline std::string testKey(const std::string& name) {
  std::ifstream file(std::string(KAVORI_TEST_DATA) + "/keys/" + name + ".pem", std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (text.empty())
    throw std::runtime_error("test key " + name + " is missing");
  return text;
}

}  // namespace kavori::release

#endif  // KAVORI_RELEASE_TEST_KEYS_H_
