#include <regex>

#include "internal/cloudnet/cloudnet.h"

namespace kavori::cloudnet {

namespace {

// libstdc++ matches by backtracking with one level of recursion per character unless asked for
// its automaton matcher, so a long URL would overflow the stack. Every group of the expression
// below is delimited by its own characters, so both matchers give the same parts.
#ifdef __GLIBCXX__
constexpr std::regex::flag_type kLinearTime = std::regex_constants::__polynomial;
#else
constexpr std::regex::flag_type kLinearTime = std::regex::flag_type{};
#endif

bool splitUri(const std::string& text, URLParts* parts) {
  static const std::regex appendixB(R"(^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?)",
                                    std::regex::ECMAScript | kLinearTime);
  std::smatch m;
  if (!std::regex_match(text, m, appendixB))
    return false;
  parts->scheme = m[2].str();
  parts->has_authority = m[3].matched;
  parts->authority = m[4].str();
  parts->path = m[5].str();
  parts->has_query = m[6].matched;
  parts->query = m[7].str();
  parts->has_fragment = m[8].matched;
  parts->fragment = m[9].str();
  return true;
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only the characters RFC 3986 allows, and "%" only as the start of a percent-encoding.
bool allowedCharacters(const std::string& text) {
  static const std::string kAllowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=";
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
        return false;
    } else if (kAllowed.find(text[i]) == std::string::npos) {
      return false;
    }
  }
  return true;
}

std::string asciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool validPort(const std::string& port) {
  if (port.empty())
    return false;
  unsigned long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535)
      return false;
  }
  return value >= 1;
}

}  // namespace

// Splits "host[:port]" or "[ipv6]:port". Brackets must hold an IPv6 address (RFC 6874 writes a
// zone as "%25", which makes the host not public anyway).
bool SplitHostPort(const std::string& authority, std::string* host, bool* has_port,
                   std::string* port) {
  std::string rest;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos)
      return false;
    *host = authority.substr(1, close - 1);
    IPAddr addr;
    if (!parseIP(*host, &addr) || addr.v4)
      return false;
    rest = authority.substr(close + 1);
    if (!rest.empty() && rest[0] != ':')
      return false;
  } else {
    if (authority.find_first_of("[]") != std::string::npos)
      return false;
    size_t colon = authority.find(':');
    *host = authority.substr(0, colon);
    rest = colon == std::string::npos ? "" : authority.substr(colon);
  }
  *has_port = !rest.empty();
  *port = *has_port ? rest.substr(1) : "";
  return true;
}

bool SplitURL(const std::string& url, URLParts* parts) {
  return allowedCharacters(url) && splitUri(url, parts);
}

bool ValidURL(const std::string& url, bool strict) {
  URLParts parts;
  if (!SplitURL(url, &parts))
    return false;
  if (asciiLower(parts.scheme) != "https" || !parts.has_authority)
    return false;
  // User information, even an empty one, could hide the real host from a reader.
  if (parts.authority.find('@') != std::string::npos)
    return false;
  std::string host, port;
  bool has_port = false;
  if (!SplitHostPort(parts.authority, &host, &has_port, &port))
    return false;
  if (!publicHost(host))
    return false;
  // An empty port ("host:") is refused like a bad one.
  if (has_port && !validPort(port))
    return false;
  if (!strict)
    return true;
  return (parts.path.empty() || parts.path == "/") && !parts.has_query &&
         url.find('#') == std::string::npos;
}

}  // namespace kavori::cloudnet
