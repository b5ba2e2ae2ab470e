/*
 * Hashes the bytes of "project.json" so that two states of a package can be compared by one
 * number.
 */
#include "qm/library/package/fingerprint.hpp"

#include "fs/posix_file.hpp"
#include "qm/core/text/sip_hash.hpp"

namespace qm_library::package {

std::uint64_t content_fingerprint(std::string_view bytes) {
  qm_core::text::SipHash13 h;
  unsigned char count[8];
  std::uint64_t n = bytes.size();
  // The length goes in first as eight bytes, lowest first, whatever the machine's byte order: 300
  // gives 0x2C, 0x01 and six zeros. Changing this changes every fingerprint.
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
