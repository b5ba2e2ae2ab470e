/*
 * Turns effect files into ProjectEffect records and keeps their footage in step with a project
 * package. A file is loaded whole into memory, then taken as a zip if it begins with "PK" and as
 * JSON text if not; import builds on read and copies in the assets that still lie elsewhere. The
 * effect id names the folder under "effects", and pruning and relinking rely on that same layout.
 * No state is held between calls: it all lives in the folders and the records.
 */
#include "tools/effects/effect_package.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_mcp::effect_package {

namespace fs = std::filesystem;

namespace {

std::string path_text(const fs::path& p) { return qm_core::text::utf8::path_text(p); }

std::expected<std::string, std::string> read_bytes(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    if (ec) return std::unexpected(path_text(file) + ": " + ec.message());
    if (!fs::exists(file, ec))
      return std::unexpected(path_text(file) + ": No such file or directory");
    return std::unexpected(path_text(file) + ": not a file");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(path_text(file) + ": cannot be read");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(path_text(file) + ": cannot be read");
  return bytes;
}

// Writes through "<target>.part" and a rename, so a reader never meets half a file.
std::expected<void, std::string> write_bytes(const fs::path& target, std::string_view bytes) {
  fs::path part = target;
  // The suffix goes after the whole name, "a.mov" becoming "a.mov.part", so both names share one
  // folder and the rename needn't cross file systems.
  part += ".part";
  {
    // The inner block ends the stream's life, so the file is closed before it is renamed; Windows
    // can refuse to rename an open file.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(std::error_code(errno, std::system_category()).message());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Pushes buffered bytes out now, so a full disk shows in the check below; an error met while
    // the destructor closes the file would be lost.
    out.flush();
    if (!out) return std::unexpected(std::error_code(errno, std::system_category()).message());
  }
  std::error_code ec;
  fs::rename(part, target, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

std::expected<void, std::string> make_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

// A relative name that stays inside the folder it is written into.
bool package_name(std::string_view name) {
  // Checks the name part by part between slashes: "assets/a.mov" passes, "a//b" and "a/" fail on
  // an empty part, and "a/../b" fails on "..".
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos)
    return false;
  std::size_t at = 0;
  while (true) {
    const std::size_t slash = name.find('/', at);
    const std::string_view part =
        name.substr(at, slash == std::string_view::npos ? slash : slash - at);
    if (part.empty() || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    at = slash + 1;
  }
}

// ---- zip ----

std::uint32_t u16(std::string_view b, std::size_t at) {
  // Zip numbers are little-endian: bytes 0x34 0x12 give 0x1234. Going through unsigned char stops
  // a byte of 0x80 or more from being sign-extended. There is no bounds check, so callers must
  // make sure that at + 1 is inside the view.
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
std::uint32_t u32(std::string_view b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

struct ZipEntry {
  std::string name;
  std::string data;
};

// Raw DEFLATE that must give exactly `size` bytes; a stream that claims more stops there.
std::optional<std::string> inflate_exact(std::string_view in, std::size_t size) {
  z_stream z{};
  // Negative window bits tell zlib to expect bare DEFLATE data without its own header and
  // checksum, which is how a zip entry holds it.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
  std::string out(size, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // The output buffer has exactly the declared size, so one Z_FINISH call must reach the end of
  // the stream. A longer stream runs out of room and a shorter one leaves total_out below size;
  // both give nullopt.
  const int rc = inflate(&z, Z_FINISH);
  const bool whole = rc == Z_STREAM_END && z.total_out == size;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

// The entries of a zip archive, read through its central directory, folders included. The Lab
// stores its entries; a deflated one (a package zipped again by hand) is read too, any other
// compression refused.
std::expected<std::vector<ZipEntry>, std::string> read_zip(std::string_view b) {
  const std::string broken = "this .qmtransition isn't a package Quillmont can read";
  constexpr std::size_t kEnd = 22;
  if (b.size() < kEnd) return std::unexpected(broken);
  std::size_t end = std::string_view::npos;
  // The end record is 22 bytes plus a comment of up to 65535, so it can't start earlier than this.
  // A 100-byte file gives 0, and the search runs from offset 78 down to 0.
  const std::size_t lowest = b.size() > kEnd + 65535 ? b.size() - kEnd - 65535 : 0;
  // The test compares before it decrements, so the first offset tried is size - 22 and the last is
  // lowest, without the unsigned counter wrapping inside the loop. Going backwards finds the last
  // matching signature first.
  for (std::size_t at = b.size() - kEnd + 1; at-- > lowest;)
    if (u32(b, at) == 0x06054b50) {
      end = at;
      break;
    }
  if (end == std::string_view::npos) return std::unexpected(broken);
  const std::size_t count = u16(b, end + 10);
  std::size_t at = u32(b, end + 16);
  std::vector<ZipEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    // A directory record has 46 fixed bytes. Testing at against the size first keeps the
    // subtraction from wrapping below zero, and the later range checks follow the same pattern.
    if (at > b.size() || b.size() - at < 46 || u32(b, at) != 0x02014b50)
      return std::unexpected(broken);
    const std::uint32_t method = u16(b, at + 10);
    // Sizes are taken from the central directory, since a local header may leave them zero when
    // the archive was written as a stream.
    const std::size_t packed = u32(b, at + 20);
    const std::size_t size = u32(b, at + 24);
    const std::size_t name_length = u16(b, at + 28);
    // The name, extra field and comment follow the fixed part; all three must be passed over to
    // reach the next record, though just the name is used.
    const std::size_t skip = name_length + u16(b, at + 30) + u16(b, at + 32);
    const std::size_t local = u32(b, at + 42);
    if (b.size() - at - 46 < skip) return std::unexpected(broken);
    ZipEntry entry{std::string(b.substr(at + 46, name_length)), {}};
    if (!qm_core::text::utf8::valid(entry.name)) return std::unexpected(broken);
    at += 46 + skip;
    if (method != 0 && method != 8)
      return std::unexpected(entry.name +
                             " is compressed; save the effect from the Rovuzedira Vir again");
    if (local > b.size() || b.size() - local < 30) return std::unexpected(broken);
    // The local header has its own name and extra lengths, and its extra field may differ from the
    // directory's, so the data offset has to come from here. With local 0, the 11-byte name
    // "effect.json" and no extra field, data starts at 41.
    const std::size_t data = local + 30 + u16(b, local + 26) + u16(b, local + 28);
    if (data > b.size() || b.size() - data < packed) return std::unexpected(broken);
    const std::string_view stored = b.substr(data, packed);
    if (method == 0) {
      entry.data = std::string(stored);
    } else {
      auto out = inflate_exact(stored, size);
      if (!out) return std::unexpected(broken);
      entry.data = std::move(*out);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The first entry named exactly "effect.json".
const ZipEntry* definition_of(const std::vector<ZipEntry>& entries) {
  for (const ZipEntry& e : entries)
    if (e.name == "effect.json") return &e;
  return nullptr;
}

std::expected<ProjectEffect, std::string> read_package(const fs::path& file, std::string_view bytes,
                                                       const fs::path& effects_folder) {
  auto entries = read_zip(bytes);
  if (!entries) return std::unexpected(std::move(entries.error()));
  const ZipEntry* definition = definition_of(*entries);
  if (!definition) return std::unexpected(std::string("the package has no effect.json"));
  // The definition is parsed before any entry is written, because its id decides the folder the
  // others go to.
  auto effect = qm_core::rec::from_text<ProjectEffect>(definition->data);
  if (!effect) return std::unexpected(path_text(file) + ": " + effect.error().message);
  const fs::path own = effects_folder / effect->id.to_string();
  for (const ZipEntry& e : *entries) {
    // The definition lives on in the returned record and isn't written out. Folder entries end in
    // a slash and can be skipped, since make_folder creates the parents each file needs.
    if (e.name == "effect.json" || e.name.ends_with('/')) continue;
    if (!package_name(e.name))
      return std::unexpected(e.name + ": not a file name a package can hold");
    const fs::path target = own / fs::path(e.name);
    if (auto made = make_folder(target.parent_path()); !made) return std::unexpected(made.error());
    if (auto written = write_bytes(target, e.data); !written)
      return std::unexpected(e.name + ": " + written.error());
  }
  for (auto& asset : effect->assets) {
    if (!package_name(asset.file)) return std::unexpected(asset.file + ": not inside the package");
    // An asset "assets/a.mov" becomes <effects_folder>/<id>/assets/a.mov, the same path its entry
    // was written to above.
    asset.file = path_text(own / fs::path(asset.file));
  }
  return std::move(*effect);
}

// Whether `file` lies inside `folder` (both made absolute and normal first).
bool lies_inside(const fs::path& file, const fs::path& folder) {
  // Works on the path text alone and doesn't resolve symbolic links. Normalising first folds ".."
  // away, so a path that climbs out of the folder isn't counted as inside.
  const fs::path f = fs::absolute(file).lexically_normal();
  const fs::path d = fs::absolute(folder).lexically_normal();
  auto fi = f.begin();
  for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
    if (di->empty()) continue;  // a trailing separator
    // Whole components are compared, so "/p/effects2/a" isn't taken to lie in "/p/effects" as a
    // plain prefix test would have it.
    if (fi == f.end() || *fi != *di) return false;
  }
  // Something must remain after the folder's components: a folder doesn't lie inside itself.
  return fi != f.end();
}

}  // namespace

std::expected<ProjectEffect, std::string> read(const fs::path& file,
                                               const fs::path& effects_folder) {
  auto bytes = read_bytes(file);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (bytes->starts_with("PK")) return read_package(file, *bytes, effects_folder);
  auto effect = qm_core::rec::from_text<ProjectEffect>(*bytes);
  if (!effect) return std::unexpected(path_text(file) + ": " + effect.error().message);
  const fs::path base = file.parent_path();
  for (auto& asset : effect->assets) {
    const fs::path p(asset.file);
    // For "/d/x.json" the asset "a.mov" becomes "/d/a.mov"; an absolute path is kept as it is.
    if (p.is_relative()) asset.file = path_text(base / p);
  }
  return std::move(*effect);
}

std::expected<ProjectEffect, std::string> peek_effect_file(const fs::path& file) {
  auto bytes = read_bytes(file);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (bytes->starts_with("PK")) {
    auto entries = read_zip(*bytes);
    if (!entries) return std::unexpected(std::move(entries.error()));
    const ZipEntry* definition = definition_of(*entries);
    if (!definition) return std::unexpected(std::string("the package has no effect.json"));
    auto effect = qm_core::rec::from_text<ProjectEffect>(definition->data);
    if (!effect) return std::unexpected(std::move(effect.error().message));
    return std::move(*effect);
  }
  auto effect = qm_core::rec::from_text<ProjectEffect>(*bytes);
  if (!effect) return std::unexpected(std::move(effect.error().message));
  return std::move(*effect);
}

std::size_t prune_effect_folders(const fs::path& package_folder,
                                 const std::vector<EffectId>& keep) {
  std::vector<std::string> kept;
  for (const EffectId& id : keep) kept.push_back(id.to_string());
  std::error_code ec;
  fs::directory_iterator it(package_folder / "effects", ec);
  // A package without an "effects" folder, or one that can't be listed, has nothing to prune and
  // gives 0.
  if (ec) return 0;
  std::size_t removed = 0;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path folder = it->path();
    const std::string name = path_text(folder.filename());
    std::error_code kind;
    // Two conditions protect other content: the name must parse as an effect id and the entry must
    // be a directory.
    if (!EffectId::parse(name) || !it->is_directory(kind) || kind) continue;
    // The name is parsed and printed again so that both sides of the comparison are in the form
    // to_string gives.
    if (std::ranges::find(kept, EffectId::parse(name)->to_string()) != kept.end()) continue;
    // Removal has its own error code, so a folder that can't be deleted goes uncounted and the
    // loop moves on to the next.
    std::error_code gone;
    fs::remove_all(folder, gone);
    if (!gone) ++removed;
  }
  return removed;
}

std::expected<ProjectEffect, std::string> import(const fs::path& package_folder,
                                                 const fs::path& file) {
  const fs::path effects_folder = package_folder / "effects";
  auto effect = read(file, effects_folder);
  if (!effect) return effect;
  const fs::path own = effects_folder / effect->id.to_string();
  const fs::path copies = own / "assets";
  for (auto& asset : effect->assets) {
    // Footage unpacked from a zip already sits in the effect's folder; the copying below serves
    // assets from elsewhere, such as those named by a bare effect file.
    if (lies_inside(asset.file, own)) continue;
    const fs::path source(asset.file);
    if (!source.has_filename()) return std::unexpected(asset.file + ": not a file");
    if (auto made = make_folder(copies); !made) return std::unexpected(made.error());
    const fs::path target = copies / source.filename();
    // Copies under a ".part" name first, so an interrupted copy never stands under the final name.
    fs::path part = target;
    part += ".part";
    std::error_code ec;
    fs::copy_file(source, part, fs::copy_options::overwrite_existing, ec);
    if (ec) return std::unexpected(asset.file + ": " + ec.message());
    fs::rename(part, target, ec);
    if (ec) return std::unexpected(ec.message());
    asset.file = path_text(target);
  }
  return std::move(*effect);
}

std::size_t load_project_effects(
    const fs::path& package_folder,
    std::vector<qm_core::model::project::Shared<ProjectEffect>>& effects) {
  std::size_t moved = 0;
  for (auto& shared : effects) {
    const std::string id = shared->id.to_string();
    const fs::path own = package_folder / "effects" / id;
    // Stays empty until the first asset moves, so an effect with nothing to relink is neither
    // copied nor replaced.
    std::optional<ProjectEffect> changed;
    for (std::size_t i = 0; i < shared->assets.size(); ++i) {
      const fs::path recorded(shared->assets[i].file);
      if (recorded.empty() || lies_inside(recorded, own)) continue;
      // The part of the recorded path after its "effects"/<id> folder.
      fs::path rest;
      bool found = false;
      for (auto it = recorded.begin(); it != recorded.end(); ++it) {
        if (found) {
          rest /= *it;
          continue;
        }
        auto next = std::next(it);
        // Finds the first "effects" component directly followed by this id. With
        // "/old/effects/<id>/assets/a.mov", rest ends up as "assets/a.mov"; stepping to next,
        // together with the loop's own increment, leaves both folder names out.
        if (*it == "effects" && next != recorded.end() && *next == id) {
          found = true;
          it = next;
        }
      }
      if (!found || rest.empty()) continue;
      std::error_code ec;
      // The path is switched only when the file is really here; if not, the recorded one stays.
      if (!fs::is_regular_file(own / rest, ec)) continue;
      if (!changed) changed = *shared;
      changed->assets[i].file = path_text(own / rest);
      ++moved;
    }
    if (changed) shared = std::move(*changed);
  }
  return moved;
}

}  // namespace qm_mcp::effect_package
