/*
 * Copies LUT files into a project package or a brand kit folder and builds the record that the
 * model keeps of each copy. Both imports go through `store`, which reads the source under a size
 * limit, parses it and writes the bytes under a name made from their hash. Importing the same LUT
 * twice into one folder therefore leaves one file. The record holds the path of the stored copy,
 * not that of the source.
 */
#include "qm/library/luts/lut_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fs/atomic_write.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_library::assets {

namespace utf8 = qm_core::text::utf8;
namespace fs = std::filesystem;
using luts::CubeLutError;

namespace {

CubeLutError could_not_open() { return CubeLutError{CubeLutError::Kind::could_not_open}; }

struct Stored {
  fs::path target;
  luts::CubeLut lut;
  std::string bytes;
};

// Reads, parses and stores the LUT as `folder`/`name_prefix`<hash>.cube, unless those bytes
// are stored there already.
std::expected<Stored, CubeLutError> store(const fs::path& folder, std::string_view name_prefix,
                                          const fs::path& source) {
  auto bytes = read_lut_file(source);
  if (!bytes) return std::unexpected(bytes.error());
  auto lut = luts::parse_cube_lut(*bytes);
  if (!lut) return std::unexpected(lut.error());
  // The folder is made only once the text has parsed, so a refused LUT leaves nothing behind.
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(could_not_open());
  const fs::path target = folder / (std::string(name_prefix) + stored_lut_name(*bytes));
  // The name comes from the bytes, so a target already there is not written again. `ec` is not
  // read: a missing target is the ordinary case, and a folder that can't be written shows up in
  // the write.
  if (!fs::exists(fs::status(target, ec))) {
    if (!posix::write_file_atomically(target, *bytes, ".part"))
      return std::unexpected(could_not_open());
  }
  return Stored{target, std::move(*lut), std::move(*bytes)};
}

// Either name is enough: the display name is tried first, then the title inside the file, if it
// has one.
bool looks_log(const std::string& name, const luts::CubeLut& lut) {
  return luts::lut_name_looks_log(name) || (lut.title && luts::lut_name_looks_log(*lut.title));
}

}  // namespace

// 64-bit FNV-1a: each byte is xored in before the multiply. Stored file names rest on it, so a
// change here would store known LUTs again under new names.
std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : bytes) {
    // Where char is signed, a byte of 0x80 or more would sign-extend without the cast and flip the
    // upper bits of the hash too.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string stored_lut_name(std::string_view bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  const std::uint64_t h = fnv1a64(bytes);
  std::string out(16, '0');
  // The lowest four bits land in the last place and leading zeros stay: a hash of 0x1f gives
  // fourteen zeros, then "1f".
  for (int i = 0; i < 16; ++i) out[15 - i] = hex[(h >> (i * 4)) & 15];
  return out + ".cube";
}

std::expected<std::string, CubeLutError> read_lut_file(const fs::path& source) {
  std::error_code ec;
  const auto length = fs::file_size(source, ec);
  if (ec) return std::unexpected(could_not_open());
  // Checked before the file is opened, which also bounds the reserve below.
  if (length > luts::max_lut_bytes)
    return std::unexpected(CubeLutError{CubeLutError::Kind::too_large});
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(could_not_open());
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(length));
  char buf[1 << 16];
  // A file that grew since its size was read is still held to the limit.
  while (bytes.size() <= luts::max_lut_bytes) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::unexpected(could_not_open());
    }
    // The loop stops at the first chunk that passes the limit, so at most 65,536 bytes beyond it
    // are ever held.
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (bytes.size() > luts::max_lut_bytes)
    return std::unexpected(CubeLutError{CubeLutError::Kind::too_large});
  return bytes;
}

std::expected<qm_core::model::clip::LutRef, CubeLutError> import_lut(
    const fs::path& package, const fs::path& source, std::optional<std::string> display_name) {
  auto stored = store(package / "luts", "", source);
  if (!stored) return std::unexpected(stored.error());
  const fs::path file = source.filename();
  const bool named = !file.empty() && file != "." && file != "..";
  // A name given by the caller wins; otherwise "looks/Warm.cube" is shown as "Warm.cube".
  std::string name = display_name ? std::move(*display_name)
                     : named      ? utf8::path_text(file)
                                  : std::string("LUT.cube");
  qm_core::model::clip::LutRef ref;
  ref.path = utf8::path_text(stored->target);
  // Must come before `name` is moved into the record.
  ref.log = looks_log(name, stored->lut);
  ref.name = std::move(name);
  ref.size = stored->lut.size;
  ref.intensity = 100.0f;
  return ref;
}

std::expected<qm_core::model::brand::KitLut, CubeLutError> import_kit_lut(
    const fs::path& kit_folder, const fs::path& source) {
  auto stored = store(kit_folder, "lut-", source);
  if (!stored) return std::unexpected(stored.error());
  // A kit shows the name without its extension, "Warm.cube" as "Warm", while the stored file is
  // named "lut-", the hash and ".cube".
  const fs::path stem = source.stem();
  const bool named = !stem.empty() && stem != "." && stem != "..";
  std::string name = named ? utf8::path_text(stem) : std::string("LUT");
  qm_core::model::brand::KitLut kit;
  kit.path = utf8::path_text(stored->target);
  kit.log = looks_log(name, stored->lut);
  kit.name = std::move(name);
  kit.size = stored->lut.size;
  kit.bytes = stored->bytes.size();
  kit.is_default = false;
  return kit;
}

}  // namespace qm_library::assets
