/*
 * Finds, deciphers and seals the program's built-in media, and serves the catalogues that list it.
 * A container is the four bytes QMA1, a 12-byte nonce, one byte of name length, the name in clear,
 * then the body XORed with a ChaCha20 key stream. Opening one goes through the key lookup and a
 * trial of that key on an installed file, and both results are kept for the life of the process.
 * The trial finds its file through the catalogues and the music folder, so a folder override has
 * to be set before anything is opened.
 */
#include "qm/engine/assets/asset_store.hpp"

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "files/regular_file.hpp"
#include "qm/core/model/hex_colour.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/embed/builtin_catalogues.hpp"

#ifndef QM_BUILT_MUSIC_DIR
// Used when the build defines no path; being relative, it resolves against the working directory.
#define QM_BUILT_MUSIC_DIR "music"
#endif
#ifndef QM_BUILT_ASSET_KEY
#define QM_BUILT_ASSET_KEY "asset.key"
#endif

namespace qm_engine::assets {

namespace fs = std::filesystem;

namespace {

using nlohmann::json;

// Guards `music_dir_override`, which `set_music_dir` writes and `music_dir` reads.
std::mutex music_dir_lock;
std::optional<fs::path> music_dir_override;

// The key, where it was read from, and what is wrong with it (empty when it reads).
struct KeySetting {
  // After `find_container_key` either this is set or `problem` is non-empty, not both. `source`
  // stays empty when no key file could be read.
  std::optional<std::array<std::uint8_t, 32>> key;
  std::string source;
  std::string problem;
};

constexpr std::string_view kNothingOpens = "so no built-in sound or backdrop opens";

// The environment variable comes first, then the key file installed with the program, then the
// path fixed at build time. The first source present decides: a malformed value there is reported
// and later sources are not tried, so a bad setting isn't hidden by a good file.
KeySetting find_container_key() {
  KeySetting out;
  // A variable set to an empty string still counts as set, and is reported as malformed.
  if (const char* env = std::getenv("QM_ASSET_KEY")) {
    out.source = "QM_ASSET_KEY";
    out.key = container_key_of(env);
    if (!out.key)
      out.problem = fmt::format(
          "QM_ASSET_KEY is not a container key (64 hex digits), {}. Unset it to use the key the "
          "program carries (Resources/asset.key), or set the right one",
          kNothingOpens);
    return out;
  }
  std::vector<fs::path> files;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  // Two levels up from the executable: /opt/app/bin/prog gives /opt/app/Resources/asset.key. When
  // the link can't be read, only the build-time path is tried.
  if (!ec) files.push_back(program.parent_path().parent_path() / "Resources" / "asset.key");
  files.emplace_back(QM_BUILT_ASSET_KEY);
  for (const fs::path& file : files) {
    const auto bytes = files::read_regular(file.string(), 256);
    if (!bytes) continue;
    out.source = qm_core::text::utf8::path_text(file);
    out.key = container_key_of(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!out.key)
      out.problem = fmt::format(
          "{} is not a container key (64 hex digits), {}. Install the program again, or set "
          "QM_ASSET_KEY to the key",
          out.source, kNothingOpens);
    return out;
  }
  // `files` holds at least the build-time path, so `front()` exists; it is the installed location
  // whenever the executable's path was readable.
  out.problem = fmt::format(
      "there is no container key: {} is missing and QM_ASSET_KEY is not set, {}. Install the "
      "program again (it carries that file), or set QM_ASSET_KEY to the key",
      qm_core::text::utf8::path_text(files.front()), kNothingOpens);
  return out;
}

// The search runs on the first call only; a later change to the variable or the key file goes
// unnoticed until the process restarts.
const KeySetting& key_setting() {
  static const KeySetting setting = find_container_key();
  return setting;
}

// Whether a body's first bytes are what its stored name says it is; true for a name whose kind
// isn't one of those the built-in files use.
bool body_fits_name(std::span<const std::uint8_t> head, std::string_view name) {
  // A head shorter than the magic counts as no match.
  const auto starts = [&](std::initializer_list<std::uint8_t> magic) {
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
  };
  if (name.ends_with(".wav")) return starts({'R', 'I', 'F', 'F'});
  if (name.ends_with(".ogg") || name.ends_with(".opus")) return starts({'O', 'g', 'g', 'S'});
  if (name.ends_with(".flac")) return starts({'f', 'L', 'a', 'C'});
  if (name.ends_with(".jpg") || name.ends_with(".jpeg")) return starts({0xff, 0xd8, 0xff});
  if (name.ends_with(".png")) return starts({0x89, 'P', 'N', 'G'});
  return true;
}

// One built-in file the key can be tried on: the first sound of the catalogue whose file is
// there, else the first backdrop's.
std::optional<fs::path> some_container_file() {
  // Backdrops are looked for beside the music folder, not in it: /x/music leads to /x/backgrounds.
  // The `error_code` overload makes an unreadable path count as absent instead of throwing.
  std::error_code ec;
  const fs::path music = music_dir();
  for (const MusicItem& row : builtin_sounds())
    if (const fs::path file = music / (row.id + ".qma"); fs::is_regular_file(file, ec)) return file;
  for (const BackgroundItem& row : builtin_backgrounds())
    if (const fs::path file = music.parent_path() / "backgrounds" / (row.id + ".qma");
        fs::is_regular_file(file, ec))
      return file;
  return std::nullopt;
}

// The key tried on one built-in file: the problem when what it deciphers isn't what the file's
// name says (a key of the right form, but not the one the files were made with).
std::string wrong_key_problem(const KeySetting& setting) {
  // An empty answer means either that the key fits or that it couldn't be tried, for want of a
  // file, a key or a well-formed header.
  const auto file = some_container_file();
  if (!file || !setting.key) return {};
  const auto bytes = files::read_regular(file->string(), std::size_t{1} << 30);
  // 17 is the fixed header: 4 bytes of magic, 12 of nonce, 1 of name length.
  if (!bytes || bytes->size() < 17 || std::memcmp(bytes->data(), "QMA1", 4) != 0) return {};
  const std::size_t n = (*bytes)[16];
  if (bytes->size() < 17 + n) return {};
  const std::string_view name(reinterpret_cast<const char*>(bytes->data() + 17), n);
  // At most 16 bytes of the body are deciphered. A stream cipher can be undone from the start for
  // any length, and the longest magic compared is 4 bytes.
  std::vector<std::uint8_t> head(
      bytes->begin() + static_cast<std::ptrdiff_t>(17 + n),
      bytes->begin() + static_cast<std::ptrdiff_t>(std::min(bytes->size(), 17 + n + 16)));
  chacha20_xor(head, *setting.key, std::span(*bytes).subspan<4, 12>());
  if (body_fits_name(head, name)) return {};
  const bool set = setting.source == "QM_ASSET_KEY";
  return fmt::format(
      "the container key in {} doesn't open the built-in files ({} reads as noise with it), {}. "
      "{}",
      setting.source, qm_core::text::utf8::path_text(*file), kNothingOpens,
      set ? "Set QM_ASSET_KEY to the key they were made with, or unset it to use the one the "
            "program carries"
          : "Install the program again, or set QM_ASSET_KEY to the key they were made with");
}

// Assembled byte by byte, so the result is the same on hosts of either byte order.
std::uint32_t load_le(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

// ChaCha20's quarter round on four words of the state, named by index. Each step uses the result
// of the one before, so the order is fixed.
void quarter(std::array<std::uint32_t, 16>& s, int a, int b, int c, int d) {
  s[a] += s[b];
  s[d] = std::rotl(s[d] ^ s[a], 16);
  s[c] += s[d];
  s[b] = std::rotl(s[b] ^ s[c], 12);
  s[a] += s[b];
  s[d] = std::rotl(s[d] ^ s[a], 8);
  s[c] += s[d];
  s[b] = std::rotl(s[b] ^ s[c], 7);
}

// A missing key and a value of another type both give an empty string.
std::string text_at(const json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

template <class T>
T number_at(const json& o, const char* key, T fallback) {
  const auto it = o.find(key);
  return it != o.end() && it->is_number() ? it->get<T>() : fallback;
}

std::vector<BackgroundItem> read_backgrounds(std::string_view text) {
  // With exceptions off, malformed JSON gives a discarded value, which is not an array, so the
  // catalogue comes out empty.
  const json tree = json::parse(text, nullptr, false);
  if (!tree.is_array()) return {};
  std::vector<BackgroundItem> rows;
  for (const json& o : tree) {
    // One entry that isn't an object empties the whole catalogue rather than leaving a partial
    // one.
    if (!o.is_object()) return {};
    rows.push_back({text_at(o, "id"), text_at(o, "title"), text_at(o, "group")});
  }
  return rows;
}

std::vector<MusicItem> read_music(std::string_view text) {
  const json tree = json::parse(text, nullptr, false);
  if (!tree.is_array()) return {};
  std::vector<MusicItem> rows;
  for (const json& o : tree) {
    if (!o.is_object()) return {};
    MusicItem row;
    row.id = text_at(o, "id");
    row.title = text_at(o, "title");
    row.kind = text_at(o, "kind");
    if (const auto g = o.find("group"); g != o.end() && g->is_string())
      row.group = g->get<std::string>();
    if (const auto m = o.find("moods"); m != o.end() && m->is_array())
      for (const json& word : *m)
        if (word.is_string()) row.moods.push_back(word.get<std::string>());
    // Absent or non-numeric fields take the fallback given here; the row is kept either way.
    row.energy = number_at<std::uint8_t>(o, "energy", 3);
    row.seconds = number_at<float>(o, "seconds", 0);
    row.bpm = number_at<float>(o, "bpm", 0);
    row.first_us = number_at<std::int64_t>(o, "first_us", 0);
    row.bar_offset = number_at<std::uint8_t>(o, "bar_offset", 0);
    // Negative and fractional entries are skipped, which moves later peaks forward; larger values
    // are capped, so 300 becomes 255.
    if (const auto p = o.find("peaks"); p != o.end() && p->is_array())
      for (const json& v : *p)
        if (v.is_number_unsigned())
          row.peaks.push_back(
              static_cast<std::uint8_t>(std::min<std::uint64_t>(v.get<std::uint64_t>(), 255)));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

bool is_builtin_media_path(std::string_view path) {
  return path.size() >= 3 && path.starts_with("qm:");
}

std::string builtin_music_path(std::string_view id) { return "qm:music/" + std::string(id); }

std::string builtin_background_path(std::string_view id) { return "qm:bg/" + std::string(id); }

// The first folder set wins; later calls change nothing.
void set_music_dir(const fs::path& folder) {
  const std::lock_guard guard(music_dir_lock);
  if (!music_dir_override) music_dir_override = folder;
}

// Order of choice: the override, QM_MUSIC_DIR, the folder installed with the program, the
// build-time path. Only the installed folder is checked for existence. The lock is released before
// the environment and disk are consulted.
fs::path music_dir() {
  {
    const std::lock_guard guard(music_dir_lock);
    if (music_dir_override) return *music_dir_override;
  }
  if (const char* env = std::getenv("QM_MUSIC_DIR")) return fs::path(env);
  if (auto beside = program_music_dir()) return *beside;
  return fs::path(QM_BUILT_MUSIC_DIR);
}

std::optional<fs::path> program_music_dir() {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  fs::path beside = program.parent_path().parent_path() / "Resources" / "music";
  if (!fs::is_directory(beside, ec)) return std::nullopt;
  return beside;
}

// Parsed once and kept in a static, so the span and pointers to its rows stay valid while the
// program runs.
std::span<const BackgroundItem> builtin_backgrounds() {
  static const std::vector<BackgroundItem> rows =
      read_backgrounds(qm_embed::builtin_catalogues::backgrounds());
  return rows;
}

std::span<const MusicItem> builtin_sounds() {
  static const std::vector<MusicItem> rows = read_music(qm_embed::builtin_catalogues::music());
  return rows;
}

// Compares the row's `id`, not its title; null when no row has it.
const MusicItem* builtin_sound_by_name(std::string_view id) {
  for (const MusicItem& row : builtin_sounds())
    if (row.id == id) return &row;
  return nullptr;
}

const BackgroundItem* builtin_background_by_id(std::string_view id) {
  for (const BackgroundItem& row : builtin_backgrounds())
    if (row.id == id) return &row;
  return nullptr;
}

// Enciphers and deciphers alike, since XOR with the same key stream undoes itself. The state holds
// four constants, eight key words, the block counter in word 12 and three nonce words. Each
// counter value yields 64 bytes: 100 bytes take two blocks, using 64 and then 36.
void chacha20_xor(std::span<std::uint8_t> bytes, std::span<const std::uint8_t, 32> key,
                  std::span<const std::uint8_t, 12> nonce, std::uint32_t counter) {
  std::array<std::uint32_t, 16> start{0x61707865u, 0x3320646eu, 0x79622d32u, 0x6b206574u};
  for (int i = 0; i < 8; ++i) start[4 + i] = load_le(key.data() + 4 * i);
  for (int i = 0; i < 3; ++i) start[13 + i] = load_le(nonce.data() + 4 * i);
  for (std::size_t at = 0; at < bytes.size(); at += 64, ++counter) {
    start[12] = counter;
    // The rounds work on a copy, because the starting state is added back to their result below.
    std::array<std::uint32_t, 16> s = start;
    for (int round = 0; round < 10; ++round) {
      // Four quarter rounds down the columns, then four along the diagonals; ten passes make the
      // cipher's 20 rounds.
      quarter(s, 0, 4, 8, 12);
      quarter(s, 1, 5, 9, 13);
      quarter(s, 2, 6, 10, 14);
      quarter(s, 3, 7, 11, 15);
      quarter(s, 0, 5, 10, 15);
      quarter(s, 1, 6, 11, 12);
      quarter(s, 2, 7, 8, 13);
      quarter(s, 3, 4, 9, 14);
    }
    const std::size_t n = std::min<std::size_t>(64, bytes.size() - at);
    for (std::size_t i = 0; i < n; ++i) {
      // Words are spent lowest byte first: byte 5 comes from word 1, shifted right by 8.
      const std::uint32_t word = s[i / 4] + start[i / 4];
      bytes[at + i] ^= static_cast<std::uint8_t>(word >> (8 * (i % 4)));
    }
  }
}

// Trailing newlines, carriage returns and spaces are dropped so that a key file may end in a line
// break; leading ones make the length wrong and the key is refused.
std::optional<std::array<std::uint8_t, 32>> container_key_of(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  if (text.size() != 64) return std::nullopt;
  std::array<std::uint8_t, 32> key{};
  for (std::size_t i = 0; i < 64; ++i) {
    const int v = qm_core::model::hex_digit_value(text[i]);
    if (v < 0) return std::nullopt;
    // The first digit of a pair ends up in the high half: "a3" gives 10, then 10 × 16 + 3 = 163.
    key[i / 2] = static_cast<std::uint8_t>(key[i / 2] << 4 | v);
  }
  return key;
}

// Tells only that the key has the right form; `container_key_problem` also tries it on a file.
std::optional<std::array<std::uint8_t, 32>> container_key() { return key_setting().key; }

std::optional<std::string> container_key_problem() {
  // Worked out once, trial included, so files installed or a music folder set after the first call
  // don't alter the answer. The trial calls `music_dir`, which takes `music_dir_lock`, so this
  // must not be called with that lock held.
  static const std::string problem = [] {
    const KeySetting& setting = key_setting();
    return setting.problem.empty() ? wrong_key_problem(setting) : setting.problem;
  }();
  if (problem.empty()) return std::nullopt;
  return problem;
}

std::optional<OpenedAsset> open_asset_container(std::span<const std::uint8_t> data) {
  if (data.size() < 17 || std::memcmp(data.data(), "QMA1", 4) != 0) return std::nullopt;
  const std::size_t n = data[16];
  if (data.size() < 17 + n) return std::nullopt;
  OpenedAsset out;
  out.name.assign(reinterpret_cast<const char*>(data.data() + 17), n);
  if (!qm_core::text::utf8::valid(out.name)) return std::nullopt;
  const auto key = container_key();
  // A key that failed its trial opens nothing, so callers get no asset instead of noise.
  if (!key || container_key_problem()) return std::nullopt;
  // The body is copied before deciphering, leaving the input untouched; a container that ends
  // right after its name opens with an empty body.
  out.body.assign(data.begin() + static_cast<std::ptrdiff_t>(17 + n), data.end());
  chacha20_xor(out.body, *key, data.subspan<4, 12>());
  return out;
}

// The inverse of `open_asset_container`. ChaCha20 needs a different nonce for each body sealed
// under one key, and choosing it is left to the caller.
std::vector<std::uint8_t> seal_asset_container(std::span<const std::uint8_t> body,
                                               std::string_view name,
                                               std::span<const std::uint8_t, 12> nonce,
                                               std::span<const std::uint8_t, 32> key) {
  // The length is stored in one byte, so a longer name is cut to its first 255 bytes.
  const std::size_t n = std::min<std::size_t>(name.size(), 255);
  // Sized once and filled in place: the header, the name, then the body.
  std::vector<std::uint8_t> out(17 + n + body.size());
  std::memcpy(out.data(), "QMA1", 4);
  std::copy(nonce.begin(), nonce.end(), out.begin() + 4);
  out[16] = static_cast<std::uint8_t>(n);
  std::copy_n(name.begin(), n, out.begin() + 17);
  const std::size_t at = 17 + n;
  std::copy(body.begin(), body.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  // Only the body is enciphered; the nonce and name stay readable because opening needs them
  // first.
  chacha20_xor(std::span(out).subspan(at), key, nonce);
  return out;
}

std::optional<std::vector<std::uint8_t>> read_whole_file(const fs::path& file) {
  auto bytes = files::read_regular(file.string(), std::size_t{1} << 30);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace qm_engine::assets
