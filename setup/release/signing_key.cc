#include "setup/release/signing_key.h"

namespace kavori::release {

namespace {

const char kBegin[] = "-----BEGIN ";
const char kEnd[] = "-----END ";
const char kDashes[] = "-----";

bool whiteSpace(const std::string& text, size_t from) {
  return text.find_first_not_of(" \t\r\n", from) == std::string::npos;
}

// Where the line holding |at| ends: after its line feed, or at the end of the text.
size_t lineEnd(const std::string& text, size_t at) {
  size_t lf = text.find('\n', at);
  return lf == std::string::npos ? text.size() : lf + 1;
}

// Finds the first "-----BEGIN {type}-----" line and its "-----END {type}-----" line, as a PEM
// reader does: text before the block is skipped; |rest| is what follows the END line.
bool firstPemBlock(const std::string& pem, std::string* type, std::string* block, size_t* rest) {
  size_t begin = 0;
  while (true) {
    begin = pem.find(kBegin, begin);
    if (begin == std::string::npos)
      return false;
    if (begin == 0 || pem[begin - 1] == '\n')
      break;
    begin += 1;
  }
  size_t type_start = begin + sizeof kBegin - 1;
  size_t type_end = pem.find(kDashes, type_start);
  size_t line_end = lineEnd(pem, type_start);
  if (type_end == std::string::npos || type_end > line_end ||
      !whiteSpace(pem.substr(type_end + 5, line_end - type_end - 5), 0))
    return false;
  *type = pem.substr(type_start, type_end - type_start);
  const std::string end_line = std::string(kEnd) + *type + kDashes;
  size_t end = pem.find("\n" + end_line, line_end - 1);
  if (end == std::string::npos)
    return false;
  size_t after = end + 1 + end_line.size();
  size_t end_line_end = lineEnd(pem, after);
  if (!whiteSpace(pem.substr(after, end_line_end - after), 0))
    return false;
  *block = pem.substr(begin, end_line_end - begin);
  *rest = end_line_end;
  return true;
}

// An RSA public exponent verifies signatures only when it is odd (an even one has no inverse) and
// at least 3 (1 leaves every message unchanged).
bool usableExponent(const std::string& big_endian) {
  size_t first = big_endian.find_first_not_of('\0');
  if (first == std::string::npos)
    return false;
  const unsigned last = static_cast<unsigned char>(big_endian.back());
  if (last % 2 == 0)
    return false;
  return first + 1 < big_endian.size() || last >= 3;
}

}  // namespace

Status parseSigningKey(const std::string& pem, unsigned min_bits, SigningKey* key) {
  std::string type, block, der;
  size_t rest = 0;
  if (!firstPemBlock(pem, &type, &block, &rest) || type != "PUBLIC KEY" || !whiteSpace(pem, rest) ||
      decodePemBlock(block, &der))
    return fail("unknown or invalid signing key");
  PublicKeyInfo info;
  if (parsePublicKeyInfo(der, &info))
    return fail("invalid signing key");
  if (!info.rsa || info.key.bits < min_bits)
    return fail("RSA key too small");
  if (!usableExponent(info.key.exponent))
    return fail("pilot signing key has an unusable exponent");
  *key = std::move(info.key);
  return std::nullopt;
}

}  // namespace kavori::release
