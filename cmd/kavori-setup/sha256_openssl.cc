#include <openssl/evp.h>

#include "cmd/kavori-setup/sha256.h"

namespace kavori {

Status sha256Hex(const std::string& bytes, std::string* hex) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    return fail("SHA-256 is unavailable");
  *hex = lowerHex(digest, size);
  return std::nullopt;
}

}  // namespace kavori
