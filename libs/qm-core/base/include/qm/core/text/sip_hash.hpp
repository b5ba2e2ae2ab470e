// SipHash-1-3: with both keys zero, the fast, stable 64-bit hash the stored fingerprints use;
// under a key of the caller's, a mix of its input no one can foresee. Callers frame their data
// themselves (a length before the bytes, or a 0xFF after them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm_core::text {

class SipHash13 {
 public:
  SipHash13() = default;
  SipHash13(std::uint64_t k0, std::uint64_t k1)
      : v_{start[0] ^ k0, start[1] ^ k1, start[2] ^ k0, start[3] ^ k1} {}
  void write(const unsigned char* p, std::size_t n);
  void write(std::string_view bytes) {
    write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  std::uint64_t finish();

 private:
  void round();
  void compress(std::uint64_t m);

  static constexpr std::array<std::uint64_t, 4> start{0x736f6d6570736575ULL, 0x646f72616e646f6dULL,
                                                      0x6c7967656e657261ULL, 0x7465646279746573ULL};
  std::array<std::uint64_t, 4> v_ = start;
  std::uint64_t word_ = 0;
  unsigned filled_ = 0;
  std::uint64_t length_ = 0;
};

// The zero-key hash of `bytes` in one write.
std::uint64_t sip_hash13(std::string_view bytes);

}  // namespace qm_core::text
