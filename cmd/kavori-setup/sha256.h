// SHA-256 from the platform's own library: CNG on Windows, OpenSSL on Linux.
#ifndef KAVORI_SETUP_SHA256_H_
#define KAVORI_SETUP_SHA256_H_

#include <string>

#include "internal/base/error.h"

namespace kavori {

// Writes the digest of |bytes| as 64 lower-case hexadecimal digits.
Status sha256Hex(const std::string& bytes, std::string* hex);

// Shared by both implementations.
inline std::string lowerHex(const unsigned char* digest, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xf];
  }
  return hex;
}

}  // namespace kavori

#endif  // KAVORI_SETUP_SHA256_H_
