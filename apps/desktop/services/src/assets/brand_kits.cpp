/*
 * Keeps brand kits as folders under the library's Brands folder, with a `brand.json` beside the
 * character and LUT files. The folder is worked out from the brand's name by `brand_kit_dir`, so
 * saving, deleting, adding files and importing find a kit without an index. Saving and importing
 * end by reading the kit back, so the caller gets what is on disk. Export packs a kit into one
 * JSON document with its files as base64; import checks the whole document in memory before it
 * makes a folder.
 */
#include "assets/brand_kits.hpp"

#include <glib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "qm/core/folders.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/engine/vector/base64.hpp"
#include "qm/library/luts/cube_lut.hpp"
#include "qm/library/luts/lut_store.hpp"
#include "qm/mcp/tools/rive/rive_counts.hpp"

namespace qm_desktop::assets {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::edit::AppError;
using qm_core::model::brand::KitCharacter;
using qm_core::model::brand::KitLut;

namespace {

KitError plain(std::string text) { return AppError::internal(std::move(text)); }
KitError coded(std::string code, std::string text,
               std::vector<std::pair<std::string, std::string>> params = {}) {
  return AppError::coded(std::move(code), std::move(params), std::move(text));
}
KitError system_error(const std::error_code& ec) { return plain(ec.message()); }

// A path that can't be examined counts as not a regular file. Links are followed.
bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::expected<std::string, std::error_code> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A stream need not set errno when opening fails, so ENOENT stands in for a zero.
  if (!in) return std::unexpected(std::error_code(errno ? errno : ENOENT, std::generic_category()));
  std::ostringstream out;
  out << in.rdbuf();
  // An empty file sets the fail bit on `out`, not the bad bit on `in`, so it reads as an empty
  // string.
  if (in.bad()) return std::unexpected(std::make_error_code(std::errc::io_error));
  return out.str();
}

// Written beside the target under `part` and renamed into place.
std::expected<void, std::error_code> write_replacing(const fs::path& target, std::string_view bytes,
                                                     const fs::path& part) {
  {
    // The old target stays whole until the rename, which replaces it in one step. The part file
    // must be on the same file system as the target for that to work.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(std::error_code(errno ? errno : EIO, std::generic_category()));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed by hand so that a failure to flush the last bytes is seen before the rename.
    out.close();
    if (!out) return std::unexpected(std::make_error_code(std::errc::io_error));
  }
  std::error_code ec;
  fs::rename(part, target, ec);
  if (ec) return std::unexpected(ec);
  return {};
}

std::expected<void, std::error_code> write_brand_json(const fs::path& folder, const Brand& brand) {
  const std::string text =
      qm_core::rec::dump_json(qm_core::rec::to_tree(brand), qm_core::rec::Style::pretty);
  return write_replacing(folder / "brand.json", text, folder / "brand.json.part");
}

// Folds the whole of Unicode, for sorting brand names; `ascii_lower` below is enough for file
// extensions.
std::string lower(std::string_view text) {
  gchar* down = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string out = down ? down : std::string(text);
  g_free(down);
  return out;
}

// `path` lies inside `from` (whole components): the same place inside `to`.
std::optional<std::string> moved_into(const std::string& path, const fs::path& from,
                                      const fs::path& to) {
  const fs::path p(path);
  // With `from` /L/Brands/Old and `to` /L/Brands/New, /L/Brands/Old/a.cube becomes
  // /L/Brands/New/a.cube, while /L/Brands/Older/a.cube gives none, since "Older" isn't the
  // component "Old".
  auto it = p.begin();
  for (auto f = from.begin(); f != from.end(); ++f, ++it)
    if (it == p.end() || *it != *f) return std::nullopt;
  fs::path out = to;
  for (; it != p.end(); ++it) out /= *it;
  return out.string();
}

std::string hex16(std::uint64_t v) {
  // Sixteen digits and the closing zero. The zero padding keeps names made from a hash at one
  // length.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

// File names on Linux can be any bytes, but the JSON library throws when it dumps text that isn't
// UTF-8. Bad bytes are replaced, so a repaired text may no longer open the file it came from.
std::string path_text(const fs::path& p) {
  const std::string& raw = p.native();
  if (g_utf8_validate(raw.data(), static_cast<gssize>(raw.size()), nullptr)) return raw;
  gchar* fixed = g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size()));
  std::string out = fixed;
  g_free(fixed);
  return out;
}

json to_json(const BrandKitEntry& e) {
  json out = json::object();
  out["brand"] = qm_core::rec::to_tree(e.brand);
  out["folder"] = path_text(e.folder);
  out["shared"] = e.shared;
  out["projects"] = e.projects;
  out["missing"] = e.missing;
  return out;
}

// Only a non-empty absolute path is taken from the setting. Anything else, a relative path or a
// value that isn't a string included, gives the Library folder among the videos.
fs::path asset_library_folder(const std::optional<json>& setting) {
  if (setting && setting->is_string()) {
    const auto& text = setting->get_ref<const std::string&>();
    if (!text.empty() && text.front() == '/') return fs::path(text);
  }
  return qm_core::folders::videos_dir() / "Library";
}

// The one rule from name to folder; every lookup by name depends on it, so a change here would
// lose track of kits already on disk. Spaces and dots are cut from both ends after the cleaning:
// "Acme." becomes "Acme", and a name with nothing left becomes "Brand".
fs::path brand_kit_dir(const fs::path& library, std::string_view name) {
  std::string safe = qm_core::folders::safe_file_name(name);
  const auto first = safe.find_first_not_of(" .");
  const auto last = safe.find_last_not_of(" .");
  safe = first == std::string::npos ? std::string() : safe.substr(first, last - first + 1);
  return library / "Brands" / (safe.empty() ? std::string("Brand") : safe);
}

// None when `brand.json` can't be read or parsed. A LUT or character whose file is gone doesn't
// fail the kit: its path is listed in `missing`, and the entry stays in the brand. `shared` is
// told by the presence of the marker file that `import_brand_kit` writes.
std::optional<BrandKitEntry> read_brand_kit(const fs::path& folder) {
  auto text = read_bytes(folder / "brand.json");
  if (!text) return std::nullopt;
  auto brand = qm_core::rec::from_text<Brand>(*text);
  if (!brand) return std::nullopt;
  BrandKitEntry e;
  e.brand = std::move(*brand);
  for (const auto& lut : e.brand.luts)
    if (!is_regular(lut.path)) e.missing.push_back(lut.path);
  for (const auto& character : e.brand.characters)
    if (!is_regular(character.path)) e.missing.push_back(character.path);
  e.folder = folder;
  e.shared = is_regular(folder / "shared.json");
  return e;
}

std::vector<fs::path> list_brand_kit_folders(const fs::path& library) {
  std::vector<fs::path> out;
  std::error_code ec;
  // When the Brands folder doesn't exist yet, `ec` is set and the list is empty. An error part way
  // ends the listing with the folders found so far.
  fs::directory_iterator it(library / "Brands", ec), end;
  for (; !ec && it != end; it.increment(ec))
    if (is_regular(it->path() / "brand.json")) out.push_back(it->path());
  return out;
}

std::vector<BrandKitEntry> list_brand_kits(const fs::path& library,
                                           const std::vector<std::string>& project_brands) {
  std::vector<std::pair<std::string, BrandKitEntry>> kits;
  for (const auto& folder : list_brand_kit_folders(library)) {
    auto kit = read_brand_kit(folder);
    if (!kit) continue;
    // `project_brands` may repeat a name: three equal entries count as three projects. The match
    // is exact, letter case included.
    kit->projects = static_cast<std::uint32_t>(
        std::count(project_brands.begin(), project_brands.end(), kit->brand.name));
    // The key is made before the move, which happens inside `emplace_back`, so the name is still
    // there to be lowered.
    kits.emplace_back(lower(kit->brand.name), std::move(*kit));
  }
  // The directory gives its entries in no set order, so they are sorted by lowered name, and kits
  // with equal keys keep the order they were found in.
  std::stable_sort(kits.begin(), kits.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<BrandKitEntry> out;
  for (auto& [key, kit] : kits) out.push_back(std::move(kit));
  return out;
}

std::expected<BrandKitEntry, KitError> save_brand_kit(const fs::path& library, Brand brand,
                                                      const std::optional<std::string>& previous) {
  // A name of white space alone is refused. Otherwise the name is stored as given, untrimmed.
  const auto trimmed_from = brand.name.find_first_not_of(" \t\r\n\f\v");
  if (trimmed_from == std::string::npos)
    return std::unexpected(coded("brand.nameMissing", "Give the brand a name."));
  const fs::path target = brand_kit_dir(library, brand.name);
  std::error_code ec;
  // A changed name moves the whole folder, so its files go along. When the old folder doesn't
  // exist there is nothing to move and the brand is saved as a new one.
  if (previous && *previous != brand.name) {
    const fs::path old = brand_kit_dir(library, *previous);
    if (fs::exists(old, ec)) {
      if (fs::exists(target, ec))
        return std::unexpected(coded("brand.exists", "A brand with that name already exists."));
      fs::rename(old, target, ec);
      if (ec) return std::unexpected(system_error(ec));
      // Paths inside the old folder would point nowhere after the rename, so they are moved to the
      // new one; paths elsewhere stay as they are.
      for (auto& lut : brand.luts)
        if (auto moved = moved_into(lut.path, old, target)) lut.path = *moved;
      for (auto& character : brand.characters)
        if (auto moved = moved_into(character.path, old, target)) character.path = *moved;
    }
  }
  fs::create_directories(target, ec);
  if (ec) return std::unexpected(system_error(ec));
  if (auto written = write_brand_json(target, brand); !written)
    return std::unexpected(system_error(written.error()));
  // Fills in `missing` and `shared` from the disk. `projects` isn't counted here;
  // `list_brand_kits` does that.
  auto back = read_brand_kit(target);
  if (!back) return std::unexpected(plain("couldn't read the brand back"));
  return *back;
}

// Only finds the folder and deletes nothing. Requiring `brand.json` keeps a folder that isn't a
// kit from being handed to the caller.
std::expected<fs::path, KitError> brand_kit_to_delete(const fs::path& library,
                                                      std::string_view name) {
  const fs::path folder = brand_kit_dir(library, name);
  if (!is_regular(folder / "brand.json"))
    return std::unexpected(coded("brand.missing", "No brand by that name."));
  return folder;
}

std::expected<KitCharacter, KitError> add_kit_character(const fs::path& library,
                                                        std::string_view kit,
                                                        const fs::path& source) {
  std::error_code ec;
  // The size is asked for before the read, so a file over the limit is never loaded; one of
  // exactly the limit passes.
  const auto size = fs::file_size(source, ec);
  if (ec) return std::unexpected(system_error(ec));
  if (size > k_max_character_bytes)
    return std::unexpected(plain("This character is larger than 128 MB."));
  auto bytes = read_bytes(source);
  if (!bytes) return std::unexpected(system_error(bytes.error()));
  // Counting also serves as the check that the file is a usable character, and it comes before the
  // folder is made so that a refused file leaves nothing behind.
  auto counts = qm_mcp::rive::rive_counts(as_bytes(*bytes));
  if (!counts) return std::unexpected(plain(counts.error()));
  const fs::path folder = brand_kit_dir(library, kit);
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(system_error(ec));
  const std::string stem = source.stem().string();
  // Named by a hash of the contents, so adding the same file again finds it present and skips the
  // write. The source's own name lives on only in the character's `name`.
  const fs::path target =
      folder / ("character-" + hex16(qm_library::assets::fnv1a64(*bytes)) + ".riv");
  if (!fs::exists(target, ec)) {
    fs::path part = target;
    // `+=` extends the file name itself, where `/=` would have made a path below it.
    part += ".part";
    if (auto w = write_replacing(target, *bytes, part); !w)
      return std::unexpected(system_error(w.error()));
  }
  KitCharacter out;
  out.name = stem.empty() ? "Character" : stem;
  out.path = target.string();
  out.artboards = counts->artboards;
  out.inputs = counts->inputs;
  out.bytes = size;
  return out;
}

std::expected<KitLut, KitError> add_kit_lut(const fs::path& library, std::string_view kit,
                                            const fs::path& source) {
  const fs::path folder = brand_kit_dir(library, kit);
  std::error_code ec;
  // Made before the LUT is looked at, so the folder is there even when the import is refused.
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(system_error(ec));
  auto lut = qm_library::assets::import_kit_lut(folder, source);
  if (!lut) return std::unexpected(plain(lut.error().message()));
  return *lut;
}

// Takes only the standard alphabet with full padding: white space, line breaks or a length that
// isn't a multiple of four give none. Empty text gives an empty string.
std::optional<std::string> base64_decode_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  auto value = [](char ch) -> int {
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9') return ch - '0' + 52;
    if (ch == '+') return 62;
    if (ch == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char ch = text[i + static_cast<std::size_t>(k)];
      // Padding is allowed only in the last two places of the last group; anywhere else "=" falls
      // through to `value` and is refused.
      if (ch == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = value(ch);
      if (v[k] < 0) return std::nullopt;
    }
    // Four values of 6 bits make 24 bits, or three bytes, less one for each "=". For "TQ==" the
    // values are 19, 16, 0, 0 and `n` is 0x4D0000; with two pads only the first byte, 0x4D or "M",
    // is kept.
    const std::uint32_t n =
        (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
        (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(n & 0xFF));
  }
  return out;
}

std::expected<void, KitError> export_brand_kit(const fs::path& kit_folder, const fs::path& dest) {
  // Read first, so a folder without a readable `brand.json` is refused before `dest` is touched.
  auto kit = read_brand_kit(kit_folder);
  if (!kit) return std::unexpected(coded("brandKit.gone", "that brand kit is gone"));
  std::error_code ec;
  fs::directory_iterator it(kit_folder, ec), end;
  if (ec) return std::unexpected(system_error(ec));
  json files = json::array();
  std::uint64_t total = 0;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path p = it->path();
    const std::string name = path_text(p.filename());
    // The brand travels under its own key, and `shared.json` speaks of this copy alone. Names with
    // a leading dot include the part files that an import writes.
    if (name == "brand.json" || name == "shared.json" || name.starts_with(".")) continue;
    if (!is_regular(p)) continue;
    std::error_code size_ec;
    const auto status = fs::symlink_status(p, size_ec);
    std::uint64_t size = 0;
    if (!size_ec && fs::is_regular_file(status)) size = fs::file_size(p, size_ec);
    if (size_ec) size = 0;
    total += size;
    // Base64 turns 3 bytes into 4, so the limit is held against the encoded size: 300 bytes count
    // as 400. It is tested before each read, so a kit that is too large is refused without loading
    // the rest.
    if (4 * total / 3 > k_max_kit_file_bytes)
      return std::unexpected(coded("brandKit.exportTooLarge",
                                   "This kit's files are too large to share as one file (the limit "
                                   "is about 380 MB)."));
    auto bytes = read_bytes(p);
    if (!bytes) return std::unexpected(system_error(bytes.error()));
    files.push_back(json::array({name, qm_engine::vector::base64_encode(as_bytes(*bytes))}));
  }
  json doc = json::object();
  doc["format"] = "quillmont-brand-1";
  doc["brand"] = qm_core::rec::to_tree(kit->brand);
  doc["files"] = std::move(files);
  // Opened only once everything has been gathered, so an unreadable kit file doesn't empty an
  // existing `dest`.
  std::ofstream out(dest, std::ios::binary | std::ios::trunc);
  if (!out)
    return std::unexpected(
        system_error(std::error_code(errno ? errno : EIO, std::generic_category())));
  out << doc.dump();
  out.close();
  if (!out) return std::unexpected(system_error(std::make_error_code(std::errc::io_error)));
  return {};
}

std::expected<BrandKitEntry, KitError> import_brand_kit(const fs::path& library,
                                                        const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) return std::unexpected(system_error(ec));
  if (size > k_max_kit_file_bytes)
    return std::unexpected(coded("brandKit.tooLarge", "This brand kit file is too large."));
  auto text = read_bytes(file);
  if (!text) return std::unexpected(system_error(text.error()));
  const auto not_a_kit = [] {
    return coded("brandKit.notAKit", "That isn't a Quillmont brand kit file.");
  };
  // With exceptions off, bad JSON comes back as a discarded value. Each key is tested with
  // `contains` before `[]`, which would otherwise add a missing key as null.
  auto doc = json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("format") ||
      !doc["format"].is_string() || !doc.contains("brand") || !doc.contains("files") ||
      !doc["files"].is_array())
    return std::unexpected(not_a_kit());
  auto parsed = qm_core::rec::from_tree<Brand>(doc["brand"]);
  if (!parsed) return std::unexpected(not_a_kit());
  Brand brand = std::move(*parsed);
  // Holds the decoded files until every entry has passed; nothing is written before then, so a
  // damaged kit leaves no folder.
  std::vector<std::pair<std::string, std::string>> kept;
  for (const auto& entry : doc["files"]) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_string())
      return std::unexpected(not_a_kit());
    // Only the final component counts: "../../x.png" is x.png inside the kit.
    const std::string name = path_text(fs::path(entry[0].get<std::string>()).filename());
    // The two JSON files are written by this function itself, so entries by those names are passed
    // over, not treated as errors.
    if (name.empty() || name == "." || name == ".." || name == "brand.json" ||
        name == "shared.json")
      continue;
    auto bytes = base64_decode_strict(entry[1].get_ref<const std::string&>());
    if (!bytes) return std::unexpected(coded("brandKit.damaged", "a file in the kit is damaged"));
    // Lowered only to tell the kind, so "LOOK.CUBE" is parsed as a LUT too; the file keeps its own
    // spelling. Kinds other than LUTs and characters are kept as they came.
    const std::string folded = ascii_lower(name);
    if (ends_with(folded, ".cube")) {
      if (auto lut = qm_library::luts::parse_cube_lut(*bytes); !lut) {
        const std::string why = lut.error().message();
        return std::unexpected(
            coded("brandKit.badLut", "A LUT in this kit can't be used. " + why, {{"error", why}}));
      }
    } else if (ends_with(folded, ".riv")) {
      if (bytes->size() > k_max_character_bytes)
        return std::unexpected(
            coded("brandKit.characterTooLarge", "A character in this kit is larger than 128 MB."));
      if (auto counts = qm_mcp::rive::rive_counts(as_bytes(*bytes)); !counts)
        return std::unexpected(coded("brandKit.badCharacter",
                                     "A character in this kit can't be used. " + counts.error(),
                                     {{"error", counts.error()}}));
    }
    kept.emplace_back(name, std::move(*bytes));
  }

  const std::string first = brand.name;
  std::string name = first;
  // An import never replaces a kit: with "Acme" and "Acme 2" present the new one is "Acme 3". The
  // test is on the folder, so a name that comes down to a taken folder counts as taken as well.
  for (int n = 2; fs::exists(brand_kit_dir(library, name), ec); ++n)
    name = first + " " + std::to_string(n);
  brand.name = name;
  const fs::path folder = brand_kit_dir(library, name);
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(system_error(ec));
  std::vector<std::string> written;
  for (const auto& [file_name, bytes] : kept) {
    // The leading dot keeps a part file left by an interrupted import out of a later export. When
    // two entries share a name the later one replaces the earlier, and the name is recorded once.
    if (auto w = write_replacing(folder / file_name, bytes, folder / ("." + file_name + ".part"));
        !w)
      return std::unexpected(system_error(w.error()));
    if (std::find(written.begin(), written.end(), file_name) == written.end())
      written.push_back(file_name);
  }
  // The paths in the document belong to the place it was exported from, so only the file name is
  // used: /old/Acme/logo.png becomes logo.png in the new folder when that file was written, and
  // none otherwise.
  const auto rebased = [&](const std::string& path) -> std::optional<std::string> {
    const std::string last = path_text(fs::path(path).filename());
    if (std::find(written.begin(), written.end(), last) == written.end()) return std::nullopt;
    return (folder / last).string();
  };
  // A logo whose file didn't come with the kit is cleared.
  for (auto* logo : {&brand.logo, &brand.logo_wordmark, &brand.logo_mark, &brand.logo_inverted})
    if (*logo) *logo = rebased(**logo);
  // LUTs, and characters below, are dropped from their lists when their file didn't come along, so
  // the new kit doesn't refer to files outside its folder.
  std::erase_if(brand.luts, [&](KitLut& lut) {
    auto p = rebased(lut.path);
    if (p) lut.path = *p;
    return !p;
  });
  std::erase_if(brand.characters, [&](KitCharacter& character) {
    auto p = rebased(character.path);
    if (p) character.path = *p;
    return !p;
  });
  // Written after the kit's files: until `brand.json` exists, `list_brand_kit_folders` passes the
  // folder over, so a half-finished import isn't listed.
  if (auto w = write_brand_json(folder, brand); !w) return std::unexpected(system_error(w.error()));
  // `dump` puts the path in quotes and escapes it. `read_brand_kit` looks only at whether the file
  // exists, not at what it says.
  const std::string marker = "{\"from\":" + json(path_text(file)).dump() + "}";
  if (auto w = write_replacing(folder / "shared.json", marker, folder / "shared.json.part"); !w)
    return std::unexpected(system_error(w.error()));
  auto back = read_brand_kit(folder);
  if (!back) return std::unexpected(plain("couldn't read the kit back"));
  return *back;
}

}  // namespace qm_desktop::assets
