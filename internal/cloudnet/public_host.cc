#include <regex>

#include "internal/cloudnet/cloudnet.h"

namespace kavori::cloudnet {

namespace {

// Names that only resolve locally or are reserved for tests, in the order they are tested.
const char* const kLocalOnlyNames[] = {"localhost", "local",   "internal", "home.arpa",
                                       "test",      "invalid", "example"};

const std::regex& labelPattern() {
  static const std::regex pattern("^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$");
  return pattern;
}

// Hosts such as 10.1 or 0x7f.1 that some resolvers read as IPv4 addresses.
const std::regex& numericHostPattern() {
  static const std::regex pattern(R"(^(?:[0-9]+|0x[0-9a-f]+)(?:\.(?:[0-9]+|0x[0-9a-f]+))*$)");
  return pattern;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool localOnly(const std::string& host) {
  for (const char* name : kLocalOnlyNames) {
    if (host == name || endsWith(host, std::string(".") + name))
      return true;
  }
  return false;
}

bool labelsValid(const std::string& host) {
  size_t start = 0;
  while (true) {
    size_t dot = host.find('.', start);
    std::string label =
        host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!std::regex_match(label, labelPattern()))
      return false;
    if (dot == std::string::npos)
      return true;
    start = dot + 1;
  }
}

}  // namespace

bool publicHost(const std::string& written) {
  std::string host = written;
  // Lower case in ASCII only: any other letter fails the label rules anyway.
  for (char& c : host) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  if (!host.empty() && host.back() == '.')
    host.pop_back();
  IPAddr addr;
  if (parseIP(host, &addr))
    return IsPublicAddr(host);
  // Single-label names never reach the public Internet.
  if (host.size() > 253 || host.find('.') == std::string::npos)
    return false;
  if (std::regex_match(host, numericHostPattern()))
    return false;
  if (localOnly(host))
    return false;
  return labelsValid(host);
}

}  // namespace kavori::cloudnet
