// SipHash-1-3 with both keys zero: the fast, stable 64-bit hash the stored fingerprints use.
// Callers frame their data themselves (a length before the bytes, or a 0xFF after them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm_core::text {

class SipHash13 {
 public:
  void write(const unsigned char* p, std::size_t n);
  void write(std::string_view bytes) {
    write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  std::uint64_t finish();

 private:
  void round();
  void compress(std::uint64_t m);

  std::array<std::uint64_t, 4> v_{0x736f6d6570736575ULL, 0x646f72616e646f6dULL,
                                  0x6c7967656e657261ULL, 0x7465646279746573ULL};
  std::uint64_t word_ = 0;
  unsigned filled_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace qm_core::text
