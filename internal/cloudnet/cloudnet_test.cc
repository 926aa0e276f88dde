#include "internal/cloudnet/cloudnet.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace kavori::cloudnet {
namespace {

struct AddressCase {
  std::string address;
  bool is_public;
  std::string note;
};

// The address table is shared with the engine's own tests of the same rules.
std::vector<AddressCase> readAddressTable() {
  std::ifstream in(std::string(KAVORI_TEST_DATA) + "/ip-addresses.tsv", std::ios::binary);
  std::vector<AddressCase> cases;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::istringstream fields(line);
    AddressCase c;
    std::string is_public;
    std::getline(fields, c.address, '\t');
    std::getline(fields, is_public, '\t');
    std::getline(fields, c.note);
    c.is_public = is_public == "true";
    cases.push_back(c);
  }
  return cases;
}

TEST(IsPublicAddr, SharedAddressTable) {
  std::vector<AddressCase> cases = readAddressTable();
  ASSERT_FALSE(cases.empty()) << "tests/data/ip-addresses.tsv not found under " << KAVORI_TEST_DATA;
  for (const AddressCase& c : cases)
    EXPECT_EQ(IsPublicAddr(c.address), c.is_public) << "\"" << c.address << "\" (" << c.note << ")";
}

TEST(publicHost, Rules) {
  const std::string label63(63, 'a');
  // Four labels of 63 and a dot each: 4 * 64 - 1 = 255; trim to the lengths wanted.
  const std::string long_name = label63 + "." + label63 + "." + label63 + "." + label63;
  const std::string host253 = long_name.substr(long_name.size() - 253);
  const std::string host254 = long_name.substr(long_name.size() - 254);
  struct Case {
    std::string host;
    bool is_public;
  } cases[] = {
      {"api.kavori.com", true},
      {"API.Kavori.COM.", true},  // judged in lower case without the one trailing dot
      {"api.kavori.com..", false},
      {".api.kavori.com", false},
      {"8.8.8.8", true},
      {"10.0.0.1", false},
      {"2606:4700::1111", true},
      {"2001:DB8::1", false},
      {"fe80::1%eth0", false},
      {"printer.local", false},
      {"a.b.internal", false},
      {"home.arpa", false},
      {"clinic.home.arpa", false},
      {"foo.test", false},
      {"x.invalid", false},
      {"www.example", false},
      {"localhost", false},
      {"localhost.", false},
      {"LOCALHOST", false},
      {"a.localhost2", true},  // only the rules for labels apply
      {"local.kavori.com", true},
      {"intranet", false},
      {"10.1", false},
      {"0x7f.1", false},
      {"0X7F.1", false},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {"256.1.1.1", false},
      {"xn--bcher-kva.ch", true},
      {label63 + ".com", true},
      {label63 + "a.com", false},
      {"-api.kavori.com", false},
      {"api-.kavori.com", false},
      {"a-b.kavori.com", true},
      {"api_1.kavori.com", false},
      {"a..b", false},
      {"b\xC3\xBC"
       "cher.ch",
       false},
      {host253, true},
      {host253 + ".", true},
      {host254, false},
      {host254 + ".", false},
      {"", false},
      {".", false},
      {"[2606:4700::1111]", false},
      {"api.kavori.com:443", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(publicHost(c.host), c.is_public) << "\"" << c.host << "\"";
}

TEST(ValidURL, StrictAndNotStrict) {
  struct Case {
    std::string url;
    bool strict_valid;
    bool loose_valid;
  } cases[] = {
      {"https://api.kavori.com", true, true},
      {"https://api.kavori.com/", true, true},
      {"HTTPS://api.kavori.com", true, true},
      {"HttPs://API.KAVORI.COM.", true, true},
      {"http://api.kavori.com", false, false},
      {"ftp://api.kavori.com", false, false},
      {"https://api.kavori.com/v1", false, true},
      {"https://api.kavori.com//", false, true},
      {"https://api.kavori.com/%7E", false, true},
      {"https://api.kavori.com?", false, true},
      {"https://api.kavori.com/?a=b", false, true},
      {"https://api.kavori.com#", false, true},
      {"https://api.kavori.com/#top", false, true},
      {"https://user@api.kavori.com", false, false},
      {"https://@api.kavori.com", false, false},
      {"https://user:secret@api.kavori.com/", false, false},
      {"https://api.kavori.com:443", true, true},
      {"https://api.kavori.com:1/", true, true},
      {"https://api.kavori.com:65535", true, true},
      {"https://api.kavori.com:65536", false, false},
      {"https://api.kavori.com:0", false, false},
      {"https://api.kavori.com:", false, false},
      {"https://api.kavori.com:/", false, false},
      {"https://api.kavori.com:+443", false, false},
      {"https://api.kavori.com:99999999999999999999999", false, false},
      {"https://api.kavori.com:443:443", false, false},
      {"https://8.8.8.8", true, true},
      {"https://10.0.0.1", false, false},
      {"https://192.168.1.10/", false, false},
      {"https://[2606:4700::1111]", true, true},
      {"https://[2606:4700::1111]:8443/", true, true},
      {"https://[2001:db8::1]/", false, false},
      {"https://[fe80::1%25eth0]/", false, false},
      {"https://[api.kavori.com]/", false, false},
      {"https://[8.8.8.8]/", false, false},
      {"https://[2606:4700::1111]x/", false, false},
      {"https://[2606:4700::1111/", false, false},
      {"https://2606:4700::1111/", false, false},
      {"https://printer.local", false, false},
      {"https://kavori", false, false},
      {"https://", false, false},
      {"https:api.kavori.com", false, false},
      {"//api.kavori.com", false, false},
      {"api.kavori.com", false, false},
      {"", false, false},
      {"https://api.kavori.com/a b", false, false},
      {"https://api.kavori.com/%zz", false, false},
      {"https://api.kavori.com\\@evil.com", false, false},
      {"https://api%2ekavori.com", false, false},
      {"https://api.kavori.com/\n", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidURL(c.url, /*strict=*/true), c.strict_valid) << "strict \"" << c.url << "\"";
    EXPECT_EQ(ValidURL(c.url, /*strict=*/false), c.loose_valid) << "not strict \"" << c.url << "\"";
  }
}

TEST(ValidURL, LongURLIsJudgedWithoutExhaustingTheStack) {
  const std::string url = "https://api.kavori.com/" + std::string(300000, 'a');
  EXPECT_TRUE(ValidURL(url, /*strict=*/false));
  EXPECT_FALSE(ValidURL(url, /*strict=*/true));
}

}  // namespace
}  // namespace kavori::cloudnet
