// The public cloud address rules: whether an address, host or URL can only name a public HTTPS
// endpoint of Kavori's cloud, never the clinic's own network, a test network or a local-only
// name. Pure functions of their text: nothing is resolved or contacted.
#ifndef KAVORI_CLOUDNET_CLOUDNET_H_
#define KAVORI_CLOUDNET_CLOUDNET_H_

#include <cstdint>
#include <string>

namespace kavori::cloudnet {

// True for a public unicast IPv4 or IPv6 address. An address with an IPv6 zone never is.
bool IsPublicAddr(const std::string& addr);

// True for a host, as written in a URL without port or brackets, that is a public address or a
// public DNS name.
bool publicHost(const std::string& host);

// True for an HTTPS URL on a public host with no user information and a valid port. Strict also
// requires a bare origin: no path beyond "/", no query, no fragment.
bool ValidURL(const std::string& url, bool strict);

// An IP address as parsed from text.
struct IPAddr {
  bool v4 = false;
  std::uint8_t bytes[16] = {};  // IPv4 uses the first 4
  bool zoned = false;           // an IPv6 zone ("%...") was given
};

// Parses dotted-decimal IPv4 with exactly four parts, or IPv6 text with an optional zone.
bool parseIP(const std::string& text, IPAddr* addr);

// The parts of a URL split by RFC 3986 Appendix B, as written: nothing is decoded or normalised.
// A part that is absent differs from one that is present but empty ("https://h?" has an empty
// query).
struct URLParts {
  std::string scheme;
  bool has_authority = false;
  std::string authority;  // user information, host and port
  std::string path;
  bool has_query = false;
  std::string query;
  bool has_fragment = false;
  std::string fragment;
};

// Splits a URL that holds only the characters RFC 3986 allows; false otherwise.
bool SplitURL(const std::string& url, URLParts* parts);

// Splits an authority without user information into its host (IPv6 brackets removed) and port.
// False when brackets hold no IPv6 address or stand where they may not.
bool SplitHostPort(const std::string& authority, std::string* host, bool* has_port,
                   std::string* port);

}  // namespace kavori::cloudnet

#endif  // KAVORI_CLOUDNET_CLOUDNET_H_
