// The signing key's platform parts on Linux: OpenSSL's PEM and SubjectPublicKeyInfo readers.
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "setup/release/signing_key.h"

namespace kavori::release {

Status decodePemBlock(const std::string& block, std::string* der) {
  // The BIO reads the block's own memory without copying it, so |block| must outlive it.
  BIO* bio = BIO_new_mem_buf(block.data(), static_cast<int>(block.size()));
  if (bio == nullptr)
    return fail("PEM: out of memory");
  // PEM_read_bio allocates these three for the caller. They start as null so that freeing them is
  // harmless when the read fails, and |der| gets its own copy before they go.
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long length = 0;
  int ok = PEM_read_bio(bio, &name, &header, &data, &length);
  BIO_free(bio);
  if (ok == 1)
    der->assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(data);
  return ok == 1 ? Status() : fail("PEM: unreadable block");
}

namespace {

// A number's big-endian bytes, without leading zero bytes.
std::string bigEndian(const BIGNUM* number) {
  std::string bytes(static_cast<size_t>(BN_num_bytes(number)), '\0');
  if (!bytes.empty())
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(&bytes[0]));
  return bytes;
}

}  // namespace

Status parsePublicKeyInfo(const std::string& der, PublicKeyInfo* info) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  // d2i_PUBKEY moves p past what it has read, which is what lets the next check find leftover
  // bytes.
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
  if (key == nullptr)
    return fail("not a SubjectPublicKeyInfo");
  // Bytes after the structure make it something else than one public key.
  if (p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    EVP_PKEY_free(key);
    return fail("not a SubjectPublicKeyInfo");
  }
  // Another key type is no error here; parseSigningKey turns rsa == false into "RSA key too
  // small".
  info->rsa = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA;
  Status err;
  if (info->rsa) {
    // Each successful read allocates a new number. Starting from null lets both be freed on every
    // path, even when the modulus was read and the exponent was not.
    BIGNUM *n = nullptr, *e = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) == 1) {
      info->key.modulus = bigEndian(n);
      info->key.bits = static_cast<unsigned>(BN_num_bits(n));
      info->key.exponent = bigEndian(e);
    } else {
      err = fail("RSA key without a modulus or exponent");
    }
    BN_free(n);
    BN_free(e);
  }
  EVP_PKEY_free(key);
  return err;
}

}  // namespace kavori::release
