// The signing key's platform parts in the executable: crypt32 reads the PEM block and the
// SubjectPublicKeyInfo, CNG imports the RSA key and exports its modulus and public exponent.
// windows.h first: the other Windows headers need its types.
#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include <cstring>

#include "setup/release/signing_key.h"

namespace kavori::release {

namespace {

// The modulus's length in bits, counted from its most significant byte as OpenSSL counts it.
unsigned bitLength(const std::string& big_endian) {
  // Without this, an empty number would make size() - 1 wrap around below.
  if (big_endian.empty())
    return 0;
  // Counts the significant bits of the first byte, then adds 8 for each byte after it. For 384
  // bytes starting with 0x3F that is 383 * 8 + 6 = 3070. The caller strips leading zero bytes
  // first, because several of them would be counted as length.
  unsigned top = static_cast<unsigned char>(big_endian[0]), bits = 0;
  while (top) {
    ++bits;
    top >>= 1;
  }
  return static_cast<unsigned>((big_endian.size() - 1) * 8) + bits;
}

// Imports the key into CNG just to export it as a flat blob from which the numbers can be cut.
// |out| is written only after the blob's sizes have been checked, so an error leaves it unchanged.
Status rsaModulus(const CERT_PUBLIC_KEY_INFO* spki, SigningKey* out) {
  BCRYPT_KEY_HANDLE key = nullptr;
  if (!CryptImportPublicKeyInfoEx2(X509_ASN_ENCODING, const_cast<CERT_PUBLIC_KEY_INFO*>(spki),
                                   /*flags=*/0, /*aux=*/nullptr, &key))
    return fail("RSA key not importable");
  ULONG size = 0;
  std::string blob;
  // Without a buffer this call only reports the size needed; the second one fills the blob.
  NTSTATUS status =
      BCryptExportKey(key, nullptr, BCRYPT_RSAPUBLIC_BLOB, nullptr, 0, &size, /*flags=*/0);
  if (BCRYPT_SUCCESS(status)) {
    blob.resize(size);
    status = BCryptExportKey(key, nullptr, BCRYPT_RSAPUBLIC_BLOB,
                             reinterpret_cast<PUCHAR>(&blob[0]), size, &size, 0);
  }
  // Released before the status is looked at, so a failed export does not leak the handle.
  BCryptDestroyKey(key);
  BCRYPT_RSAKEY_BLOB header;
  if (!BCRYPT_SUCCESS(status) || blob.size() < sizeof header)
    return fail("RSA key not exportable");
  std::memcpy(&header, blob.data(), sizeof header);
  // The exponent follows the header and the modulus follows the exponent: with a 3-byte exponent
  // the modulus starts 3 bytes after the header. The check below keeps substr from quietly
  // returning a cut modulus.
  size_t at = sizeof header + header.cbPublicExp;
  if (at + header.cbModulus > blob.size())
    return fail("RSA key not exportable");
  std::string exponent = blob.substr(sizeof header, header.cbPublicExp);
  exponent.erase(0, exponent.find_first_not_of('\0'));
  out->exponent = std::move(exponent);
  std::string modulus = blob.substr(at, header.cbModulus);
  modulus.erase(0, modulus.find_first_not_of('\0'));
  out->bits = bitLength(modulus);
  out->modulus = std::move(modulus);
  return std::nullopt;
}

}  // namespace

Status decodePemBlock(const std::string& block, std::string* der) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                            CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
    return fail("PEM: unreadable block");
  std::string bytes(size, '\0');
  if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                            CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(&bytes[0]), &size,
                            nullptr, nullptr))
    return fail("PEM: unreadable block");
  // The second call sets size to the bytes actually written, which may be fewer than first
  // reported.
  bytes.resize(size);
  *der = std::move(bytes);
  return std::nullopt;
}

Status parsePublicKeyInfo(const std::string& der, PublicKeyInfo* info) {
  CERT_PUBLIC_KEY_INFO* spki = nullptr;
  DWORD size = 0;
  // With CRYPT_DECODE_ALLOC_FLAG the function allocates the structure itself and stores its
  // address in spki, to be released with LocalFree.
  if (der.empty() || !CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO,
                                          reinterpret_cast<const BYTE*>(der.data()),
                                          static_cast<DWORD>(der.size()), CRYPT_DECODE_ALLOC_FLAG,
                                          nullptr, &spki, &size))
    return fail("not a SubjectPublicKeyInfo");
  info->rsa = std::strcmp(spki->Algorithm.pszObjId, szOID_RSA_RSA) == 0;
  // Stays empty for a key that is not RSA: rsa is then false, and parseSigningKey reports "RSA key
  // too small".
  Status err;
  if (info->rsa)
    err = rsaModulus(spki, &info->key);
  // Must come after rsaModulus, which still reads the structure.
  LocalFree(spki);
  return err;
}

}  // namespace kavori::release
