/*
 * Holds the groundwork for signed downloads: decoding keys and signatures, verifying a payload,
 * telling local locations from remote ones, replacing files and comparing versions. Keys and
 * signatures share one strict base64 decoder, and a malformed one is reported like a missing or
 * wrong one. write_replacing syncs a temporary beside the target and then renames it, so a reader
 * finds either the old file or the new one.
 */
#include "qm/languages/signed_file.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <vector>

#include "qm/core/text/utf8.hpp"

namespace qm_languages {

namespace fs = std::filesystem;

namespace {

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // Also the answer for "=", so padding in the middle of the text is refused.
  return -1;
}

// Standard base64 with canonical padding: whole groups of four, "=" only as the last one or two
// characters, and zero in the low bits of the last character that carry no data.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Empty text passes and decodes to no bytes; the callers' length checks reject it.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  if (text.ends_with("==")) {
    pad = 2;
  } else if (text.ends_with("=")) {
    pad = 1;
  }
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    const std::size_t data = last ? 4 - pad : 4;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      int v = 0;
      if (i < data) {
        v = base64_value(text[at + i]);
        if (v < 0) return std::nullopt;
      }
      // Padding positions add zero bits, so each group always fills 24 bits.
      group = group << 6 | static_cast<std::uint32_t>(v);
    }
    // One pad leaves 2 low bits without data, two pads 4.
    if (last && pad == 1 && (group & 0xFF) != 0) return std::nullopt;
    // "QQ==" gives 0x410000 and decodes to the byte 0x41. "QR==" gives 0x411000, whose stray bits
    // would be lost, so it is refused and each value has a single spelling.
    if (last && pad == 2 && (group & 0xFFFF) != 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (data >= 3) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (data == 4) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

bool sodium_ready() {
  // The static runs sodium_init once, even with several threads. It returns 1 when the library is
  // already set up, hence the test for 0 or more.
  static const bool ready = ::sodium_init() >= 0;
  return ready;
}

// Call it straight after the failing call, before a close can change errno.
std::error_code last_error() { return {errno, std::system_category()}; }

std::expected<void, std::error_code> write_all_synced(const fs::path& path,
                                                      std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(last_error());
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the bytes, so the loop goes on from where it stopped.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const auto e = last_error();
      ::close(fd);
      return std::unexpected(e);
    }
    done += static_cast<std::size_t>(n);
  }
  // The content must reach the disk before write_replacing renames the file, or a crash could
  // leave the new name on incomplete data.
  if (::fsync(fd) != 0) {
    const auto e = last_error();
    ::close(fd);
    return std::unexpected(e);
  }
  if (::close(fd) != 0) return std::unexpected(last_error());
  return {};
}

// Anything but plain digits counts as 0, as does a number too large for 64 bits.
std::uint64_t version_part(std::string_view part) {
  std::uint64_t value = 0;
  if (part.empty()) return 0;
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
  }
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc{} || end != part.data() + part.size()) return 0;
  return value;
}

}  // namespace

std::optional<PublicKey> public_key_from_base64(std::string_view text) {
  const auto bytes = decode_base64(qm_core::text::utf8::trim_white_space(text));
  // The 44 characters of a key end in one "=", so they decode to 33 - 1 = 32 bytes.
  if (!bytes || bytes->size() != PublicKey{}.size()) return std::nullopt;
  PublicKey key;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

bool verify_signed_payload(std::string_view payload, std::string_view signature,
                           const PublicKey& key) {
  const auto bytes = decode_base64(qm_core::text::utf8::trim_white_space(signature));
  // The length is checked first because libsodium reads a fixed number of signature bytes.
  if (!bytes || bytes->size() != crypto_sign_BYTES || !sodium_ready()) return false;
  return ::crypto_sign_verify_detached(bytes->data(),
                                       reinterpret_cast<const unsigned char*>(payload.data()),
                                       payload.size(), key.data()) == 0;
}

std::optional<fs::path> local_path_of(std::string_view location) {
  if (location.starts_with("file://")) {
    std::string path;
    std::string_view rest = location.substr(7);
    while (!rest.empty()) {
      if (rest.starts_with("%20")) {
        path += ' ';
        rest.remove_prefix(3);
      } else {
        path += rest.front();
        rest.remove_prefix(1);
      }
    }
    return fs::path(path);
  }
  if (location.starts_with("/")) return fs::path(location);
  return std::nullopt;
}

// Swaps the last extension, so "de.json.gz" uses "de.json.tmp". It stays in the target's folder
// because rename can't cross file systems. Targets differing only in the last extension share one
// temporary.
fs::path replacing_temporary(const fs::path& target) {
  fs::path temporary = target;
  temporary.replace_extension("tmp");
  return temporary;
}

std::expected<void, std::error_code> write_replacing(const fs::path& target,
                                                     std::string_view bytes) {
  const fs::path temporary = replacing_temporary(target);
  if (auto written = write_all_synced(temporary, bytes); !written) return written;
  if (::rename(temporary.c_str(), target.c_str()) != 0) return std::unexpected(last_error());
  // The rename itself reaches the disk with the folder's entry.
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // The new file is already in place here, so a failure to sync the folder is not reported.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

VersionTriple version_triple(std::string_view text) {
  std::string_view rest = qm_core::text::utf8::trim_white_space(text);
  // Cuts suffixes, so "2.4.1-beta" gives 2, 4, 1 and ranks equal to "2.4.1". Missing parts stay 0
  // and a fourth is ignored.
  if (const auto cut = rest.find_first_of("-+"); cut != std::string_view::npos) {
    rest = rest.substr(0, cut);
  }
  std::uint64_t parts[3] = {0, 0, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = rest.find('.');
    parts[i] = version_part(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return VersionTriple{parts[0], parts[1], parts[2]};
}

// The parts are compared as numbers, so 1.10 is not placed before 1.9 as it would be in text
// order.
bool version_at_least(std::string_view a, std::string_view b) {
  return version_triple(a) >= version_triple(b);
}

}  // namespace qm_languages
