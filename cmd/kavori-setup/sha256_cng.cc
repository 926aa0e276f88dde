// windows.h first: the other Windows headers need its types.
#include <windows.h>

#include <bcrypt.h>

#include "cmd/kavori-setup/sha256.h"

namespace kavori {

namespace {

// Closes the CNG objects on every way out.
struct CngHash {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~CngHash() {
    if (hash)
      BCryptDestroyHash(hash);
    if (algorithm)
      BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

}  // namespace

Status sha256Hex(const std::string& bytes, std::string* hex) {
  CngHash cng;
  unsigned char digest[32];
  if (!BCRYPT_SUCCESS(
          BCryptOpenAlgorithmProvider(&cng.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !BCRYPT_SUCCESS(BCryptCreateHash(cng.algorithm, &cng.hash, nullptr, 0, nullptr, 0, 0)))
    return fail("SHA-256 is unavailable");
  // BCryptHashData takes a ULONG length: feed large inputs in pieces.
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ULONG piece = left > 0x40000000u ? 0x40000000u : static_cast<ULONG>(left);
    if (!BCRYPT_SUCCESS(
            BCryptHashData(cng.hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data)), piece, 0)))
      return fail("SHA-256 is unavailable");
    data += piece;
    left -= piece;
  }
  if (!BCRYPT_SUCCESS(BCryptFinishHash(cng.hash, digest, sizeof digest, 0)))
    return fail("SHA-256 is unavailable");
  *hex = lowerHex(digest, sizeof digest);
  return std::nullopt;
}

}  // namespace kavori
