/*
 * Works out where the program keeps its settings, data, cache, presets and stickers, and turns
 * free text into usable file names. The cache and presets lookups go from an environment variable
 * to a pointer file, a small text file in the data folder holding one absolute path, and then to a
 * default folder. The two setters write or remove those pointer files, and the lookups read them
 * back through `pointer_folder`.
 */
#include "qm/core/folders.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "qm/core/text/utf8.hpp"

namespace qm_core::folders {

namespace {

constexpr std::string_view kApp = "app.quillmont";
constexpr std::string_view kCachePointer = "cache-folder.txt";
constexpr std::string_view kPresetsPointer = "presets-folder.txt";

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// An XDG variable counts only when it holds an absolute path.
Path xdg_or(const char* variable, std::string_view fallback) {
  if (auto v = env(variable); v && !v->empty() && (*v)[0] == '/') return Path(*v);
  return home_dir() / fallback;
}

std::optional<std::string> read_text(const Path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  // An empty file sets the fail bit on `s`, not on `in`, so it comes back as an empty string
  // rather than as a failure.
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

std::optional<Path> pointer_folder(std::string_view file) {
  const auto text = read_text(data_dir() / file);
  if (!text) return std::nullopt;
  const std::string_view trimmed = text::utf8::trim_white_space(*text);
  // A blank file or a relative path counts as no pointer, so the caller falls back to its default.
  if (trimmed.empty() || trimmed.front() != '/') return std::nullopt;
  return Path(std::string(trimmed));
}

// The path's text with ill-formed UTF-8 replaced, so the file always holds text.
std::string path_text(const Path& path) {
  const std::string raw = path.string();
  std::string out;
  for (std::size_t at = 0; at < raw.size();) text::utf8::append(out, text::utf8::next(raw, at));
  return out;
}

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

std::expected<void, std::error_code> write_all(const Path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::unexpected(last_error());
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The error is taken before `fclose`, which may overwrite `errno`. A failed close is an error
  // too, since buffered bytes may reach the file only then.
  const std::error_code written = ok ? std::error_code() : last_error();
  if (std::fclose(f) != 0 && ok) return std::unexpected(last_error());
  if (!ok) return std::unexpected(written);
  return {};
}

std::expected<void, std::error_code> remove_pointer(const Path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) || ec) return {};
  // `remove` returns false without an error when the file went away after the check above; that
  // still counts as removed.
  if (!std::filesystem::remove(path, ec) && ec) return std::unexpected(ec);
  return {};
}

std::expected<void, std::error_code> make_data_dir() {
  std::error_code ec;
  // The return value is false for a folder that already exists, so only `ec` tells a failure.
  std::filesystem::create_directories(data_dir(), ec);
  if (ec) return std::unexpected(ec);
  return {};
}

// The XDG_VIDEOS_DIR line of user-dirs.dirs: a quoted path, "$HOME/..." or absolute.
std::optional<Path> user_videos_dir() {
  const auto text = read_text(xdg_or("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  // The last usable line wins, as when a shell reads the file; a malformed line is skipped and
  // leaves an earlier find in place.
  std::optional<Path> found;
  while (std::getline(lines, line)) {
    const std::string_view l = text::utf8::trim_white_space(line);
    constexpr std::string_view key = "XDG_VIDEOS_DIR=";
    if (!l.starts_with(key)) continue;
    std::string_view v = l.substr(key.size());
    // The size test comes first because a lone quote would pass as both the opening and the
    // closing one.
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') continue;
    v = v.substr(1, v.size() - 2);
    if (v.starts_with("$HOME")) {
      const std::string_view rest = v.substr(5);
      // `$HOME` must end here or go on with a slash: `$HOME/Films` is expanded, while
      // `$HOMEWORK/Films` names another variable and is passed over.
      if (!rest.empty() && rest.front() != '/') continue;
      found = home_dir().string() + std::string(rest);
    } else if (!v.empty() && v.front() == '/') {
      found = Path(std::string(v));
    }
  }
  return found;
}

// Windows device names, compared without regard to ASCII case: `con` and `lpt1` match, `com10`
// does not because the numbered names have exactly four characters.
bool is_reserved_device(std::string_view stem) {
  std::string upper(stem);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (std::string_view name : {"CON", "PRN", "AUX", "NUL"})
    if (upper == name) return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '0' && upper[3] <= '9';
}

}  // namespace

// With neither variable set the path is empty, and folders built on it become relative to the
// working directory.
Path home_dir() {
  if (auto v = env("HOME")) return Path(*v);
  if (auto v = env("USERPROFILE")) return Path(*v);
  return Path();
}

Path config_dir() { return xdg_or("XDG_CONFIG_HOME", ".config") / kApp; }
Path data_dir() { return xdg_or("XDG_DATA_HOME", ".local/share") / kApp; }
Path default_cache_dir() { return xdg_or("XDG_CACHE_HOME", ".cache") / kApp; }

Path videos_dir() {
  const auto videos = user_videos_dir();
  return (videos ? *videos : home_dir() / "Videos") / "Quillmont";
}

Path default_presets_dir() { return videos_dir() / "Shots"; }
Path stickers_dir() { return cache_dir() / "Stickers"; }

std::string sticker_file_name(std::string_view id) { return std::string(id) + ".png"; }

Path sticker_file_path(std::string_view id) { return stickers_dir() / sticker_file_name(id); }

std::optional<Path> configured_cache_dir() {
  // The variable wins over the pointer file and is taken as written, without the absolute-path
  // test that pointer files go through.
  if (auto v = env("QM_CACHE_DIR")) return Path(*v);
  return pointer_folder(kCachePointer);
}

Path cache_dir() {
  // Settled at the first call and kept for the life of the process, so files already placed in the
  // cache keep their folder; a pointer written after that call counts from the next start.
  static const std::optional<Path> configured = configured_cache_dir();
  return configured ? *configured : default_cache_dir();
}

std::optional<Path> presets_dir_from_pointer() { return pointer_folder(kPresetsPointer); }

Path presets_dir() {
  if (auto v = env("QM_PRESETS_DIR")) return Path(*v);
  if (auto p = presets_dir_from_pointer()) return *p;
  return default_presets_dir();
}

std::expected<void, std::error_code> set_cache_dir_pointer(const std::optional<Path>& folder) {
  const Path pointer = data_dir() / kCachePointer;
  if (!folder) return remove_pointer(pointer);
  if (auto made = make_data_dir(); !made) return made;
  // The text goes to `cache-folder.tmp` beside the pointer and is then renamed over it, so a
  // reader meets the old path or the new one, not half of one. Sharing the folder keeps the rename
  // within one file system.
  Path temp = pointer;
  temp.replace_extension("tmp");
  if (auto w = write_all(temp, path_text(*folder)); !w) return w;
  std::error_code ec;
  std::filesystem::rename(temp, pointer, ec);
  if (ec) return std::unexpected(ec);
  return {};
}

std::expected<void, std::error_code> set_presets_dir_pointer(const std::optional<Path>& folder) {
  const Path pointer = data_dir() / kPresetsPointer;
  if (!folder) return remove_pointer(pointer);
  if (auto made = make_data_dir(); !made) return made;
  return write_all(pointer, path_text(*folder));
}

// Looks beside the executable first, then under the install prefix: for a program in `/usr/bin`
// the second candidate is `/usr/lib/Quillmont/name`. Where `/proc/self/exe` cannot be read the
// result is none.
std::optional<Path> program_resource_path(std::string_view name) {
  std::error_code ec;
  const Path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !program.has_parent_path()) return std::nullopt;
  const Path d = program.parent_path();
  const std::array<Path, 3> candidates = {d / name, d / ".." / "lib" / "Quillmont" / name,
                                          d / ".." / "lib" / "Quillmont" / "lib" / name};
  for (const Path& p : candidates)
    if (std::filesystem::exists(p, ec)) return p;
  return std::nullopt;
}

// Reserved and control characters each become a dash, then dots and spaces are cut from the ends:
// `a/b: c.` gives `a-b- c`. A text of nothing but dots gives an empty name, which the caller must
// expect.
std::string safe_file_name(std::string_view text) {
  std::string cleaned;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = text::utf8::next(text, at);
    const bool reserved = c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' ||
                          c == '?' || c == '\\' || c == '|';
    const bool control = c < 32 || (c >= 127 && c <= 159);
    text::utf8::append(cleaned, reserved || control ? U'-' : c);
  }
  std::string_view v = text::utf8::trim_white_space(cleaned);
  while (!v.empty() && v.front() == '.') v.remove_prefix(1);
  while (!v.empty() && (v.back() == '.' || v.back() == ' ')) v.remove_suffix(1);
  // Cutting the leading dots can uncover white space that the first trim could not reach, as in
  // `.. name`.
  v = text::utf8::trim_white_space(v);
  // Windows reserves a device name whatever extension follows, so the part before the first dot
  // decides: `nul.txt` becomes `_nul.txt`.
  const std::string_view stem = v.substr(0, v.find('.'));
  if (is_reserved_device(stem)) return "_" + std::string(v);
  return std::string(v);
}

}  // namespace qm_core::folders
