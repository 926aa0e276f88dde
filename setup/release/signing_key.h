// RSA signing keys pinned by the release policy, as PEM-encoded X.509 SubjectPublicKeyInfo. The
// key itself is read by the platform's own library: CNG and crypt32 in the executable
// (signing_key_cng.cc), OpenSSL in the Linux build (signing_key_openssl.cc).
#ifndef KAVORI_RELEASE_SIGNING_KEY_H_
#define KAVORI_RELEASE_SIGNING_KEY_H_

#include <string>

#include "internal/base/error.h"

namespace kavori::release {

struct SigningKey {
  std::string modulus;  // big-endian, without leading zero bytes
  unsigned bits = 0;    // the modulus's length in bits
};

// The first PEM block of |pem|, which must be a "PUBLIC KEY" followed by nothing but white space,
// read as an RSA public key of at least |min_bits| bits. Errors: "unknown or invalid signing key"
// (no such block), "invalid signing key" (not a public key), "RSA key too small" (not RSA, or
// too short).
Status parseSigningKey(const std::string& pem, unsigned min_bits, SigningKey* key);

// What the platform reads from one PEM block (from its BEGIN line to its END line).
struct PublicKeyInfo {
  bool rsa = false;
  SigningKey key;  // set when rsa
};

// Platform parts. decodePemBlock gives the block's bytes (an error when its base64 is not
// readable); parsePublicKeyInfo reads those bytes as SubjectPublicKeyInfo.
Status decodePemBlock(const std::string& block, std::string* der);
Status parsePublicKeyInfo(const std::string& der, PublicKeyInfo* info);

}  // namespace kavori::release

#endif  // KAVORI_RELEASE_SIGNING_KEY_H_
