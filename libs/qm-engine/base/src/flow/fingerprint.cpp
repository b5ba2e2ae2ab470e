/*
 * Identifies a file cheaply: the hash covers its length and first 64 KiB, plus the last 64 KiB of
 * a longer file. cache_stem joins that number to the media id, so a file with a new fingerprint
 * gets new cache names.
 */
#include "qm/engine/flow/fingerprint.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <fmt/format.h>

#include "qm/core/text/sip_hash.hpp"

namespace qm_engine::flow {

namespace {

// Writes the low byte first by shifting, so the hash does not depend on the machine's byte order.
void put_le(qm_core::text::SipHash13& h, std::uint64_t v) {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  h.write(bytes, sizeof bytes);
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
    // Above 131072 bytes the two parts cannot overlap: at 131073 the tail starts at 65537.
    const bool want_tail = length > 2 * kPart;
    if (want_tail) tail = read_once(fd, kPart, static_cast<off_t>(length - kPart));
    if (head && (!want_tail || tail)) {
      qm_core::text::SipHash13 h;
      put_le(h, length);
      // The sizes actually read go in before the bytes, so the hash also fixes where each part
      // ends.
      put_le(h, head->size());
      h.write(head->data(), head->size());
      if (tail) {
        put_le(h, tail->size());
        h.write(tail->data(), tail->size());
      }
      result = h.finish();
    }
  }
  ::close(fd);
  return result;
}

std::string cache_stem(const qm_core::MediaId& media, std::uint64_t fingerprint) {
  return fmt::format("{}.{:016x}", media.to_string(), fingerprint);
}

}  // namespace qm_engine::flow
