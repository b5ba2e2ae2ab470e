/*
 * Computes SipHash-1-3 over bytes that may arrive in several writes. They are gathered into
 * little-endian words, each mixed into the shared state by one round. finish alters that state, so
 * it comes last and runs once.
 */
#include "qm/core/text/sip_hash.hpp"

namespace qm_core::text {

namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// Eight bytes as one little-endian word.
std::uint64_t load_le(const unsigned char* p) {
  std::uint64_t w = 0;
  for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
  return w;
}

}  // namespace

std::uint64_t sip_hash13(std::string_view bytes) {
  SipHash13 h;
  h.write(bytes);
  return h.finish();
}

void SipHash13::write(const unsigned char* p, std::size_t n) {
  length_ += n;
  std::size_t i = 0;
  // A word begun by an earlier write is completed byte by byte, then whole words are taken.
  for (; i < n && filled_ != 0; ++i) {
    word_ |= std::uint64_t{p[i]} << (8 * filled_);
    if (++filled_ == 8) {
      compress(word_);
      word_ = 0;
      filled_ = 0;
    }
  }
  for (; n - i >= 8; i += 8) compress(load_le(p + i));
  // If bytes remain here, filled_ is 0 and at most seven are left, so the word never fills.
  for (; i < n; ++i) {
    word_ |= std::uint64_t{p[i]} << (8 * filled_);
    ++filled_;
  }
}

std::uint64_t SipHash13::finish() {
  // Pending bytes leave the top byte free for the total length modulo 256: 300 bytes store 44.
  compress(word_ | (std::uint64_t{length_ & 0xff} << 56));
  v_[2] ^= 0xff;
  for (int i = 0; i < 3; ++i) round();
  return v_[0] ^ v_[1] ^ v_[2] ^ v_[3];
}

void SipHash13::round() {
  auto& [v0, v1, v2, v3] = v_;
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

void SipHash13::compress(std::uint64_t m) {
  v_[3] ^= m;
  round();
  v_[0] ^= m;
}

}  // namespace qm_core::text
