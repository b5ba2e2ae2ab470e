#include "qm/library/package/fingerprint.hpp"

#include <cstring>

#include "fs/posix_file.hpp"

namespace qm_library::package {

namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-1-3 (one compression round, three finalisation rounds), both keys zero.
class Sip13 {
 public:
  void write(const unsigned char* p, std::size_t n) {
    length_ += n;
    while (n > 0) {
      tail_ |= static_cast<std::uint64_t>(*p++) << (8 * ntail_);
      --n;
      if (++ntail_ == 8) {
        compress(tail_);
        tail_ = 0;
        ntail_ = 0;
      }
    }
  }

  std::uint64_t finish() {
    compress(tail_ | (static_cast<std::uint64_t>(length_ & 0xFF) << 56));
    v2_ ^= 0xFF;
    for (int i = 0; i < 3; ++i) round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  void round() {
    v0_ += v1_;
    v1_ = rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = rotl(v0_, 32);
    v2_ += v3_;
    v3_ = rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = rotl(v2_, 32);
  }
  void compress(std::uint64_t m) {
    v3_ ^= m;
    round();
    v0_ ^= m;
  }

  std::uint64_t v0_ = 0x736f6d6570736575u;
  std::uint64_t v1_ = 0x646f72616e646f6du;
  std::uint64_t v2_ = 0x6c7967656e657261u;
  std::uint64_t v3_ = 0x7465646279746573u;
  std::uint64_t tail_ = 0;
  unsigned ntail_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace

std::uint64_t content_fingerprint(std::string_view bytes) {
  Sip13 h;
  unsigned char count[8];
  std::uint64_t n = bytes.size();
  for (unsigned char& c : count) {
    c = static_cast<unsigned char>(n & 0xFF);
    n >>= 8;
  }
  h.write(count, sizeof count);
  h.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return h.finish();
}

std::optional<std::uint64_t> package_fingerprint(const std::filesystem::path& package) {
  auto bytes = posix::read_file(package / "project.json");
  if (!bytes) return std::nullopt;
  return content_fingerprint(*bytes);
}

}  // namespace qm_library::package
