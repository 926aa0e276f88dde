#include "cmd/kavori-setup/sha256.h"

#include "gtest/gtest.h"

namespace kavori {
namespace {

TEST(sha256Hex, KnownDigests) {
  struct Case {
    std::string input;
    std::string digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string("\0\xff", 2),
       "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
  };
  for (const Case& c : cases) {
    std::string hex;
    ASSERT_FALSE(sha256Hex(c.input, &hex));
    EXPECT_EQ(hex, c.digest) << c.input.size() << " bytes";
  }
}

}  // namespace
}  // namespace kavori
