/*
 * Reads an address from text and decides whether it belongs to the public Internet. parseIP fills
 * an IPAddr with network-order bytes, an IPv4 flag and a zone flag, and IsPublicAddr passes that
 * through globalUnicast, an IPv6 allocation test and the kNonPublic table, where one failed test
 * is enough to refuse. IsPublicAddr also returns false for text that is no address, so publicHost
 * calls parseIP first to tell the two apart.
 */
#include <cstring>

#include "internal/cloudnet/cloudnet.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace kavori::cloudnet {

bool parseIP(const std::string& text, IPAddr* addr) {
  IPAddr parsed;
  std::string bare = text;
  if (size_t percent = text.find('%'); percent != std::string::npos) {
    // A zone belongs to IPv6 only and is never empty.
    if (percent + 1 == text.size() || text.find(':') == std::string::npos)
      return false;
    bare = text.substr(0, percent);
    parsed.zoned = true;
  }
  // inet_pton stops at the first NUL of c_str(), so without this test the text after a NUL would
  // go unnoticed.
  if (bare.find('\0') != std::string::npos)
    return false;
  if (bare.find(':') != std::string::npos) {
    if (inet_pton(AF_INET6, bare.c_str(), parsed.bytes) != 1)
      return false;
  } else {
    // Platforms differ on "08.8.8.8"; a leading zero is never a dotted-decimal address here, so
    // both builds judge it the same.
    for (size_t start = 0; start < bare.size();) {
      size_t dot = bare.find('.', start);
      size_t end = dot == std::string::npos ? bare.size() : dot;
      // Only a part longer than one character is refused for its zero, so "0" passes and "08" does
      // not.
      if (end - start > 1 && bare[start] == '0')
        return false;
      start = end + 1;
    }
    if (inet_pton(AF_INET, bare.c_str(), parsed.bytes) != 1)
      return false;
    parsed.v4 = true;
  }
  *addr = parsed;
  return true;
}

namespace {

// |bits| counts the leading bits of |prefix| that matter; bytes left out of an entry are zero.
struct Range {
  bool v4;
  std::uint8_t prefix[16];
  int bits;
};

// IANA special-purpose ranges that are never Kavori's cloud, in the order they are tested.
const Range kNonPublic[] = {
    {true, {0}, 8},
    {true, {10}, 8},
    {true, {100, 64}, 10},
    {true, {127}, 8},
    {true, {169, 254}, 16},
    {true, {172, 16}, 12},
    {true, {192, 0, 0}, 24},
    {true, {192, 0, 2}, 24},
    {true, {192, 88, 99}, 24},
    {true, {192, 168}, 16},
    {true, {198, 18}, 15},
    {true, {198, 51, 100}, 24},
    {true, {203, 0, 113}, 24},
    {true, {224}, 4},
    {true, {240}, 4},
    {false, {0x20, 0x01}, 23},
    {false, {0x20, 0x01, 0x0d, 0xb8}, 32},
    {false, {0x20, 0x02}, 16},
    {false, {0x3f, 0xff}, 20},
};

bool inPrefix(const std::uint8_t* bytes, const std::uint8_t* prefix, int bits) {
  for (int i = 0; bits > 0; ++i, bits -= 8) {
    // For 172.16/12 the second byte is compared under 0xf0: 172.31 gives 16 and matches, 172.32
    // gives 32 and does not.
    std::uint8_t mask = bits >= 8 ? 0xff : static_cast<std::uint8_t>(0xff << (8 - bits));
    if ((bytes[i] & mask) != (prefix[i] & mask))
      return false;
  }
  return true;
}

// Unspecified, broadcast, loopback, multicast and link-local addresses are not unicast on the
// Internet.
bool globalUnicast(const IPAddr& a) {
  // Private ranges such as 10/8 pass here and are left to kNonPublic.
  const std::uint8_t* b = a.bytes;
  if (a.v4) {
    static const std::uint8_t kZero[4] = {0, 0, 0, 0}, kBroadcast[4] = {255, 255, 255, 255};
    return std::memcmp(b, kZero, 4) != 0 && std::memcmp(b, kBroadcast, 4) != 0 && b[0] != 127 &&
           (b[0] & 0xf0) != 224 && !(b[0] == 169 && b[1] == 254);
  }
  static const std::uint8_t kUnspecified[16] = {};
  static const std::uint8_t kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return std::memcmp(b, kUnspecified, 16) != 0 && std::memcmp(b, kLoopback, 16) != 0 &&
         b[0] != 0xff && !(b[0] == 0xfe && (b[1] & 0xc0) == 0x80);
}

bool v4Mapped(const IPAddr& a) {
  static const std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return !a.v4 && std::memcmp(a.bytes, kMapped, 12) == 0;
}

}  // namespace

bool IsPublicAddr(const std::string& text) {
  IPAddr a;
  if (!parseIP(text, &a) || a.zoned)
    return false;
  if (v4Mapped(a)) {
    std::memmove(a.bytes, a.bytes + 12, 4);
    std::memset(a.bytes + 4, 0, 12);
    a.v4 = true;
  }
  if (!globalUnicast(a))
    return false;
  // Three bits of 0x20 admit first bytes 0x20 to 0x3f, which is why the table needs no entry for
  // IPv6 ranges outside them, such as fc00::/7.
  static const std::uint8_t kGlobalUnicastV6[16] = {0x20};
  if (!a.v4 && !inPrefix(a.bytes, kGlobalUnicastV6, 3))
    return false;
  for (const Range& r : kNonPublic) {
    if (r.v4 == a.v4 && inPrefix(a.bytes, r.prefix, r.bits))
      return false;
  }
  return true;
}

}  // namespace kavori::cloudnet
