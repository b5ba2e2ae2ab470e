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

}  // namespace
