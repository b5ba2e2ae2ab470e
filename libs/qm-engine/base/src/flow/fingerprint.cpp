#include "qm/engine/flow/fingerprint.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <vector>

#include <fmt/format.h>

namespace qm_engine::flow {

namespace {

struct Sip {
  std::uint64_t v0 = 0x736f6d6570736575ull, v1 = 0x646f72616e646f6dull, v2 = 0x6c7967656e657261ull,
                v3 = 0x7465646279746573ull;
  void round() noexcept {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  void block(std::uint64_t m) noexcept {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

std::uint64_t load_le(const std::uint8_t* p, std::size_t n) noexcept {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

void put_le(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One read call of up to `count` bytes at `offset`.
std::optional<std::vector<std::uint8_t>> read_once(int fd, std::size_t count, off_t offset) {
  std::vector<std::uint8_t> buf(count);
  const ssize_t got = ::pread(fd, buf.data(), count, offset);
  if (got < 0) return std::nullopt;
  buf.resize(static_cast<std::size_t>(got));
  return buf;
}

}  // namespace

std::uint64_t siphash13(std::span<const std::uint8_t> bytes) noexcept {
  Sip s;  // the key is zero, so the constants stand as they are
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) s.block(load_le(bytes.data() + i, 8));
  const std::uint64_t last = load_le(bytes.data() + whole, bytes.size() - whole) |
                             (static_cast<std::uint64_t>(bytes.size() & 0xff) << 56);
  s.block(last);
  s.v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::optional<std::uint64_t> file_fingerprint(const std::filesystem::path& path) {
  constexpr std::size_t kPart = 65536;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  std::optional<std::uint64_t> result;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const auto length = static_cast<std::uint64_t>(st.st_size);
    auto head = read_once(fd, kPart, 0);
    std::optional<std::vector<std::uint8_t>> tail;
    const bool want_tail = length > 2 * kPart;
    if (want_tail) tail = read_once(fd, kPart, static_cast<off_t>(length - kPart));
    if (head && (!want_tail || tail)) {
      std::vector<std::uint8_t> bytes;
      put_le(bytes, length);
      put_le(bytes, head->size());
      bytes.insert(bytes.end(), head->begin(), head->end());
      if (tail) {
        put_le(bytes, tail->size());
        bytes.insert(bytes.end(), tail->begin(), tail->end());
      }
      result = siphash13(bytes);
    }
  }
  ::close(fd);
  return result;
}

std::string cache_stem(const qm_core::MediaId& media, std::uint64_t fingerprint) {
  return fmt::format("{}.{:016x}", media.to_string(), fingerprint);
}

}  // namespace qm_engine::flow
