#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "qm/core/text/sip_hash.hpp"

namespace {

using qm_core::text::SipHash13;

std::uint64_t whole(const std::string& bytes) {
  SipHash13 h;
  h.write(bytes);
  return h.finish();
}

// Words are taken eight bytes at a time; writes that split a word anywhere must give the same
// hash as one write of the same bytes.
TEST(SipHash13, WritesSplitAnywhereHashAsOneWrite) {
  std::string bytes;
  for (int i = 0; i < 301; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xFF);
  // SipHash-1-3 with both keys zero, worked out apart from this code.
  EXPECT_EQ(whole(""), 0xd1fba762150c532cu);
  EXPECT_EQ(whole(bytes), 0x6b810bb487368aadu);
  for (std::size_t len : {0u, 1u, 7u, 8u, 9u, 16u, 63u, 64u, 65u, 301u}) {
    const std::string part = bytes.substr(0, len);
    const std::uint64_t expected = whole(part);
    for (std::size_t step : {1u, 3u, 5u, 8u, 13u}) {
      SipHash13 h;
      for (std::size_t at = 0; at < part.size(); at += step)
        h.write(std::string_view(part).substr(at, step));
      EXPECT_EQ(h.finish(), expected) << "length " << len << " in pieces of " << step;
    }
  }
}

// Under the key of bytes 00..0f (k0 and k1 little-endian), worked out apart from this code by
// an implementation that gives Python's own hash of bytes under the zero key.
TEST(SipHash13, AKeyMixesIntoTheStateAsTheAlgorithmSays) {
  const std::uint64_t k0 = 0x0706050403020100u;
  const std::uint64_t k1 = 0x0f0e0d0c0b0a0908u;
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += static_cast<char>(i);
  const struct {
    std::string bytes;
    std::uint64_t want;
  } cases[] = {{"", 0xabac0158050fc4dcu}, {fifteen, 0xd320d86d2a519956u}};
  for (const auto& c : cases) {
    SipHash13 h(k0, k1);
    h.write(c.bytes);
    EXPECT_EQ(h.finish(), c.want) << c.bytes.size() << " bytes";
  }
  SipHash13 zero(0, 0);
  zero.write(fifteen);
  EXPECT_EQ(zero.finish(), qm_core::text::sip_hash13(fifteen)) << "the zero key is no key";
}

}  // namespace
