/*
 * Downloads font families from a CSS font service into one folder per family, one file per style,
 * and lists or removes them. install_family checks the name, sends script pack families to
 * install_pack_family and the others to install_family_in, which fetches the style sheet, takes
 * the file addresses from its @font-face blocks and downloads what isn't on disk. The service
 * setting is shared by the process behind a lock and handed out as copies. Installing or removing
 * a family ends by bumping the font generation, after the files have changed.
 */
#include "tools/fonts/web_fonts.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "qm/core/logic/writing_systems.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/text/font_packs.hpp"
#include "qm/engine/text/text_system.hpp"
#include "tools/fonts/folder_lock.hpp"
#include "tools/fonts/script_packs.hpp"

namespace qm_mcp::fonts {

namespace fs = std::filesystem;
namespace utf8 = qm_core::text::utf8;
namespace scripts = qm_core::logic::scripts;

namespace {

constexpr std::uintmax_t max_font_bytes = 20'000'000;

// Guards service_setting, which is reached only through font_service and set_font_service.
std::mutex& service_lock() {
  static std::mutex m;
  return m;
}

FontService& service_setting() {
  static FontService s{{"https://fonts.googleapis.com/css2", "https://fonts.gstatic.com/", true},
                       "https://fonts.google.com/metadata/fonts"};
  return s;
}

// Two installs in this process never write the same ".part" file at once (the folder's lock
// file does the same between processes).
std::mutex& install_lock() {
  static std::mutex m;
  return m;
}

// Letters, digits and spaces only. That keeps "/" and "." out of a name that becomes a folder, and
// "&" and ":" out of one that goes into a query unescaped. An empty name passes, so callers test
// for it themselves.
bool family_name_chars(std::string_view name) {
  for (const char c : name) {
    const bool ok =
        c == ' ' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!ok) return false;
  }
  return true;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Removes whole runs of the quote at either end, paired or not; quotes inside the text stay.
std::string_view strip(std::string_view s, char quote) {
  while (!s.empty() && s.front() == quote) s.remove_prefix(1);
  while (!s.empty() && s.back() == quote) s.remove_suffix(1);
  return s;
}

std::string plus_for_spaces(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == ' ') c = '+';
  return out;
}

// `ec` is set on failure but not cleared on success, so the caller must pass a fresh one.
std::string read_whole(const fs::path& file, std::error_code& ec) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    // errno may still be 0 after a failed open, and an error code of 0 would read as success.
    ec = std::error_code(errno ? errno : EIO, std::generic_category());
    return {};
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) ec = std::make_error_code(std::errc::io_error);
  return bytes;
}

bool regular_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

// Returns a copy, so a caller can work with the addresses after the lock is released, even if the
// setting is replaced meanwhile.
FontService font_service() {
  std::lock_guard hold(service_lock());
  return service_setting();
}

void set_font_service(FontService service) {
  std::lock_guard hold(service_lock());
  service_setting() = std::move(service);
}

FontSource default_source() { return font_service().source; }

std::optional<fs::path> fonts_dir() {
  fs::path dir = qm_engine::font_packs::fonts_dir();
  // An empty path from the engine means there is no place for fonts; callers see that as none.
  if (dir.empty()) return std::nullopt;
  return dir;
}

// Unlike fonts_dir, creates the folder and treats having no place for it as an error; a folder
// that already exists is fine.
std::expected<fs::path, std::string> ensure_fonts_dir() {
  auto dir = fonts_dir();
  if (!dir) return std::unexpected(std::string("no home folder"));
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) return std::unexpected(ec.message());
  return *dir;
}

std::vector<std::string> family_folders(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code kind;
    // Plain files, and entries whose kind can't be read, are skipped without ending the walk.
    if (!fs::is_directory(it->path(), kind) || kind) continue;
    const std::string name = it->path().filename().native();
    // Names that aren't valid UTF-8 are left out, so the results can be used as text.
    if (!utf8::valid(name)) continue;
    out.push_back(name);
  }
  return out;
}

// Returns the names of the family folders, not of the files in them, sorted by bytes because
// directory order is unspecified.
std::vector<std::string> installed_font_files() {
  auto dir = fonts_dir();
  if (!dir) return {};
  std::vector<std::string> names = family_folders(*dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Style sheets and font files share these limits: 5 redirects, 20,000,000 bytes and 300 seconds.
// Callers that want a file add the output path themselves.
web::Get font_get(std::string address, bool https_only) {
  return web::Get{.address = std::move(address),
                  .https_only = https_only,
                  .max_redirects = 5,
                  .max_bytes = 20'000'000,
                  .max_time = std::chrono::seconds(300)};
}

// The key includes its colon: "font-weight:" in "font-weight: 400;" gives "400". The value ends at
// the first semicolon, at a repeat of the key or at the end of the block, and loses outer spaces
// and single quotes.
std::optional<std::string> css_value(std::string_view block, std::string_view key) {
  const std::size_t at = block.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = block.substr(at + key.size());
  if (const std::size_t again = rest.find(key); again != std::string_view::npos)
    rest = rest.substr(0, again);
  if (const std::size_t semi = rest.find(';'); semi != std::string_view::npos)
    rest = rest.substr(0, semi);
  return std::string(strip(utf8::trim_white_space(rest), '\''));
}

// Takes the first address only: url('a.ttf') and url("a.ttf") both give a.ttf.
std::optional<std::string> css_url(std::string_view block) {
  const std::size_t at = block.find("url(");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = block.substr(at + 4);
  if (const std::size_t close = rest.find(')'); close != std::string_view::npos)
    rest = rest.substr(0, close);
  return std::string(strip(strip(utf8::trim_white_space(rest), '\''), '"'));
}

// Each block runs from just after one marker to the next, or to the end, and text before the first
// marker is ignored. The blocks are views into `css`, which must outlive them.
std::vector<std::string_view> font_face_blocks(std::string_view css) {
  constexpr std::string_view marker = "@font-face";
  std::vector<std::string_view> blocks;
  std::size_t at = css.find(marker);
  while (at != std::string_view::npos) {
    const std::size_t begin = at + marker.size();
    const std::size_t next = css.find(marker, begin);
    blocks.push_back(css.substr(begin, next == std::string_view::npos ? css.npos : next - begin));
    at = next;
  }
  return blocks;
}

// Reads a whole number of at most 65535 with an optional plus sign: "400" and "+400" give 400,
// while "", "400i" and "100 900" give none.
std::optional<std::uint16_t> read_weight(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (!all_digits(text)) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Testing after each digit keeps the 32-bit value from overflowing, however long the text is.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::optional<FontFace> font_face(std::string_view block, std::string_view prefix) {
  // A block without a font-style counts as normal here, whereas family_style_files skips it.
  if (auto style = css_value(block, "font-style:"); style && *style != "normal")
    return std::nullopt;
  auto weight = css_value(block, "font-weight:");
  if (!weight) return std::nullopt;
  auto value = read_weight(*weight);
  if (!value) return std::nullopt;
  auto address = css_url(block);
  // Only addresses that start with the configured prefix are taken, and only .ttf ones, since the
  // files are stored under that ending.
  if (!address || !address->starts_with(prefix) || !address->ends_with(".ttf")) return std::nullopt;
  return FontFace{*value, std::move(*address)};
}

std::vector<FontFace> font_faces(std::string_view css, std::string_view prefix) {
  std::vector<FontFace> out;
  for (std::string_view block : font_face_blocks(css))
    if (auto face = font_face(block, prefix)) out.push_back(std::move(*face));
  return out;
}

// Gives each style a key that later becomes its file name: weight 700 is "700" when normal and
// "700i" when italic.
std::vector<StyleFile> family_style_files(std::string_view css, std::string_view prefix) {
  std::vector<StyleFile> out;
  for (std::string_view block : font_face_blocks(css)) {
    auto weight = css_value(block, "font-weight:");
    auto style = css_value(block, "font-style:");
    if (!weight || !style || !all_digits(*weight)) continue;
    auto address = css_url(block);
    if (!address || !address->starts_with(prefix) || !address->ends_with(".ttf")) continue;
    std::string key = *weight + (*style == "italic" ? "i" : "");
    // A style sheet may repeat a weight and style; the first block wins, so two addresses never
    // compete for one file.
    bool seen = false;
    for (const StyleFile& f : out) seen = seen || f.key == key;
    if (!seen) out.push_back({std::move(key), std::move(*address)});
  }
  return out;
}

bool has_font_signature(std::string_view bytes) {
  if (bytes.size() < 4) return false;
  const std::string_view head = bytes.substr(0, 4);
  // The length is given because the literal holds zero bytes; without it the view would end at the
  // first one and be empty.
  return head == "true" || head == "OTTO" || head == std::string_view("\0\1\0\0", 4);
}

std::string bad_family_name_text(std::string_view name) {
  return fmt::format("\"{}\" isn't a Google Fonts family name", name);
}

std::expected<std::vector<std::string>, std::string> install_family_in(const FontSource& source,
                                                                       const fs::path& folder,
                                                                       std::string_view name) {
  const std::string family = plus_for_spaces(name);
  const std::string base = source.css_address + "?family=" + family;
  // Ordered from the widest request to the plainest, because the service can refuse a request for
  // styles the family lacks. A family without italics may fail the first form and succeed with the
  // second.
  const std::string forms[3] = {
      base +
          ":ital,wght@0,100;0,200;0,300;0,400;0,500;0,600;0,700;0,800;0,900;1,100;1,200;"
          "1,300;1,400;1,500;1,600;1,700;1,800;1,900",
      base + ":wght@100;200;300;400;500;600;700;800;900",
      base,
  };
  std::optional<std::string> css;
  for (const std::string& address : forms) {
    auto run = web::get(font_get(address, source.https_only));
    if (!run) continue;
    std::string text = utf8::lossy(run->body);
    // An answer without a single font block is no use either, so the next form is tried.
    if (text.find("@font-face") == std::string::npos) continue;
    css = std::move(text);
    break;
  }
  if (!css)
    return std::unexpected(
        fmt::format("Google Fonts has no family called \"{}\" (fonts_search finds them)", name));
  const std::vector<StyleFile> files = family_style_files(*css, source.file_prefix);
  const std::string none_sent = fmt::format("Google Fonts sent no files for \"{}\"", name);
  if (files.empty()) return std::unexpected(none_sent);

  // Taken only now, so the style sheet requests above don't hold up other installs; it stays held
  // through all the downloads.
  std::lock_guard hold(install_lock());
  const fs::path dir = folder / std::string(name);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(ec.message());
  // Other processes sharing the folder wait here too; the files they find on their turn are
  // whole, and theirs to keep.
  auto shared = FolderLock::take(folder, install_lock_name);
  if (!shared) return std::unexpected(std::move(shared.error()));
  std::vector<std::string> installed;
  for (const StyleFile& f : files) {
    const fs::path final_file = dir / (f.key + ".ttf");
    // A file under its final name is complete, so it's kept and reported as installed. A repeated
    // install after a failure thus fetches only the missing styles.
    if (regular_file(final_file)) {
      installed.push_back(f.key);
      continue;
    }
    const fs::path part = dir / ("." + f.key + ".part");
    web::Get request = font_get(f.address, source.https_only);
    request.output = part;
    auto got = web::get(request);
    if (!got)
      return std::unexpected(fmt::format("couldn't download {} {}: {}", name, f.key, got.error()));
    std::error_code read_ec;
    const std::string bytes = read_whole(part, read_ec);
    if (read_ec) return std::unexpected(read_ec.message());
    // Checked before the rename, so a page sent in place of a font is deleted and never gets a
    // style's file name.
    if (bytes.size() > max_font_bytes || !has_font_signature(bytes)) {
      fs::remove(part, ec);
      return std::unexpected(fmt::format("the {} download isn't a font file", name));
    }
    fs::rename(part, final_file, ec);
    if (ec) return std::unexpected(ec.message());
    installed.push_back(f.key);
  }
  if (installed.empty()) {
    fs::remove(dir, ec);  // only when empty
    return std::unexpected(none_sent);
  }
  return installed;
}

std::expected<InstalledFamily, std::string> install_family(std::string_view asked) {
  const std::string name(utf8::trim_white_space(asked));
  // Tested after trimming; the result becomes both the folder name and part of the request.
  if (name.empty() || name.size() > 64 || !family_name_chars(name))
    return std::unexpected(bad_family_name_text(name));
  // Script pack families get only the weights 400 and 700, and fetch_pack_in bumps the font
  // generation for them, so this branch returns without doing it.
  if (auto face = scripts::pack_for_family(name)) {
    auto styles = install_pack_family(*face->pack, face->serif);
    if (!styles) return std::unexpected(std::move(styles.error()));
    return InstalledFamily{name, std::move(*styles)};
  }
  auto folder = ensure_fonts_dir();
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto styles = install_family_in(default_source(), *folder, name);
  if (!styles) return std::unexpected(std::move(styles.error()));
  // Runs even when every file was already on disk, as install_family_in doesn't tell the two cases
  // apart.
  qm_engine::text::bump_font_generation();
  return InstalledFamily{name, std::move(*styles)};
}

std::expected<void, std::string> remove_family(std::string_view asked) {
  const std::string name(utf8::trim_white_space(asked));
  // The empty test matters most here: an empty name would make `dir` the fonts folder itself, and
  // remove_all would delete every family. The character test rules out ".." in the same way.
  if (name.empty() || !family_name_chars(name)) return std::unexpected(bad_family_name_text(name));
  auto folder = ensure_fonts_dir();
  if (!folder) return std::unexpected(std::move(folder.error()));
  const fs::path dir = *folder / name;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return std::unexpected(fmt::format("{} isn't downloaded", name));
  // Removes the folder with everything in it, including any ".part" file left from a download.
  fs::remove_all(dir, ec);
  if (ec) return std::unexpected(ec.message());
  qm_engine::text::bump_font_generation();
  return {};
}

}  // namespace qm_mcp::fonts
