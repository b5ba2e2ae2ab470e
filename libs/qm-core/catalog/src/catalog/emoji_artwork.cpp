/*
 * Finds the artwork of an emoji, still pictures in pack files on disk and moving ones in a pack
 * embedded in the program. For a still picture, LookPacks loads the index of the look's pack once,
 * looks up the name with its tone, and reads just that entry from the file. Moving artwork goes
 * through an index parsed once from the embedded bytes. Both paths retry under the current name
 * when an old id finds nothing. A missing file, a damaged index or an unknown name gives an empty
 * result, not an error.
 */
#include "qm/core/catalog/emoji_artwork.hpp"

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "qm/core/catalog/emoji.hpp"
#include "qm/embed/moving_emoji.hpp"

#ifndef QM_EMOJI_SOURCE_DIR
#define QM_EMOJI_SOURCE_DIR ""
#endif

namespace qm_core::catalog {

namespace fs = std::filesystem;

namespace {

// A text's position is the numeric value of its SkinTone: tone_text indexes with it and
// tone_from_name casts the position back. The order here must therefore follow the enum.
constexpr std::array<std::string_view, 5> kToneTexts = {"light", "medium_light", "medium",
                                                        "medium_dark", "dark"};

// Guards chosen_dir, which set_emoji_dir and emoji_dir may touch from different threads.
std::mutex dir_mutex;
std::optional<fs::path> chosen_dir;

struct LookPack {
  fs::path file;
  QmeIndex index;
};

bool is_dir(const fs::path& p) {
  // The error_code overload doesn't throw, so a path that can't be examined just counts as no
  // folder.
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Reads the head and the index only; the pictures stay on disk until asked for.
std::shared_ptr<const LookPack> load_pack(const fs::path& folder, EmojiLook look) {
  const fs::path file = folder / (std::string(look_text(look)) + ".qme");
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  // The first 12 bytes are enough for qme_index_length to tell how long the index is. The index is
  // then read in behind them, because QmeIndex::parse is given head and index as one piece.
  std::string bytes(12, '\0');
  if (!in.read(bytes.data(), 12)) return nullptr;
  const auto index_length = qme_index_length(bytes);
  if (!index_length) return nullptr;
  bytes.resize(12 + *index_length);
  if (!in.read(bytes.data() + 12, std::streamsize(*index_length))) return nullptr;
  auto index = QmeIndex::parse(bytes);
  if (!index) return nullptr;
  return std::make_shared<const LookPack>(LookPack{file, std::move(*index)});
}

std::optional<std::string> read_entry(const LookPack& pack, const QmeEntry& entry) {
  // A damaged index may name gigabytes: the entry must lie inside the file as it is now.
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(pack.file, ec);
  // The order of the tests keeps the unsigned subtractions from wrapping, as each one relies on
  // the test before it. With a size of 1000, data_start 100 and offset 850, 50 bytes are left: a
  // length of 50 passes and 60 is refused. Adding the three numbers instead could overflow and let
  // a bad entry through.
  if (ec || pack.index.data_start > size || entry.offset > size - pack.index.data_start ||
      entry.length > size - pack.index.data_start - entry.offset)
    return std::nullopt;
  std::ifstream in(pack.file, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(std::streamoff(pack.index.data_start) + std::streamoff(entry.offset));
  std::string bytes(entry.length, '\0');
  if (!in || !in.read(bytes.data(), std::streamsize(entry.length))) return std::nullopt;
  return bytes;
}

// The key used in the packs: "wave" alone, or "wave/dark" with a tone.
std::string entry_name(std::string_view name, std::optional<SkinTone> tone) {
  std::string key(name);
  if (tone) (key += '/') += tone_text(*tone);
  return key;
}

struct BuiltinPack {
  std::optional<QmeIndex> index = QmeIndex::parse(qm_embed::moving_emoji::pack());
};

const BuiltinPack& builtin_pack() {
  static const BuiltinPack pack;
  return pack;
}

}  // namespace

std::string_view look_text(EmojiLook look) { return look == EmojiLook::color ? "color" : "3d"; }

std::string_view tone_text(SkinTone tone) { return kToneTexts[std::size_t(tone)]; }

std::optional<SkinTone> tone_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kToneTexts.size(); ++i)
    if (kToneTexts[i] == name) return SkinTone(i);
  return std::nullopt;
}

void set_emoji_dir(const fs::path& folder) {
  std::lock_guard lock(dir_mutex);
  // The first folder chosen stands and later calls change nothing. Choose it before any artwork is
  // asked for, since a pack already looked up isn't loaded again from another folder.
  if (!chosen_dir) chosen_dir = folder;
}

fs::path emoji_dir() {
  {
    std::lock_guard lock(dir_mutex);
    if (chosen_dir) return *chosen_dir;
  }
  // The variable wins over the folders near the program and is returned without checking that it
  // exists.
  if (const char* env = std::getenv("QM_EMOJI_DIR")) return env;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path beside = program.parent_path();
    // For a program at /opt/app/bin/qm this tries /opt/app/Resources/emoji first, then
    // /opt/app/bin/emoji. If the link can't be read or neither folder exists, the folder set at
    // build time is used.
    if (const fs::path up = beside.parent_path() / "Resources" / "emoji"; is_dir(up)) return up;
    if (const fs::path here = beside / "emoji"; is_dir(here)) return here;
  }
  return QM_EMOJI_SOURCE_DIR;
}

struct LookPacks::State {
  std::function<fs::path()> folder;
  mutable std::shared_mutex mutex;
  // The null entries matter: a look whose pack failed to load is not tried again, so a pack file
  // added later goes unnoticed by this object.
  mutable std::map<EmojiLook, std::shared_ptr<const LookPack>> packs;  // null: tried, no pack

  // Loading happens outside the lock; when two threads load one look at once, the later store
  // stands.
  std::shared_ptr<const LookPack> pack_for(EmojiLook look) const {
    {
      // Readers share the lock once a look is loaded. The shared_ptr returned keeps the pack alive
      // for its caller even if another thread's store replaces the map entry.
      std::shared_lock lock(mutex);
      if (auto found = packs.find(look); found != packs.end()) return found->second;
    }
    auto pack = load_pack(folder(), look);
    std::unique_lock lock(mutex);
    packs[look] = pack;
    return pack;
  }
};

LookPacks::LookPacks(std::function<fs::path()> folder) : state_(std::make_unique<State>()) {
  state_->folder = std::move(folder);
}

// Defined here because State is complete only in this file, and deleting it needs the full type.
LookPacks::~LookPacks() = default;

std::optional<std::string> emoji_artwork(EmojiLook look, std::string_view name,
                                         std::optional<SkinTone> tone) {
  static const LookPacks packs(emoji_dir);
  auto art = packs.artwork(look, name, tone);
  // The name as given goes first, and the alias is consulted only when it yields nothing.
  if (!art)
    if (const auto renamed = emoji_alias(name)) art = packs.artwork(look, *renamed, tone);
  return art;
}

std::optional<std::string> LookPacks::artwork(EmojiLook look, std::string_view name,
                                              std::optional<SkinTone> tone) const {
  const auto pack = state_->pack_for(look);
  if (!pack) return std::nullopt;
  // An exact lookup: if the toned picture isn't in the pack the result is empty, with no fall back
  // to the untoned one as emoji_animation_for has.
  const auto found = pack->index.entries.find(entry_name(name, tone));
  if (found == pack->index.entries.end()) return std::nullopt;
  auto bytes = read_entry(*pack, found->second);
  // The 3d pictures are returned as stored; the color ones are stored Brotli-compressed and
  // unpacked here.
  if (!bytes || look == EmojiLook::three_d) return bytes;
  return brotli_bytes(*bytes);
}

// "qm:emoji/3d/wave/dark" gives the 3d look, the name "wave" and the dark tone;
// "qm:emoji/color/wave" gives no tone. Whether such an emoji exists isn't checked here.
std::optional<EmojiAddress> emoji_address_parse(std::string_view text) {
  constexpr std::string_view prefix = "qm:emoji/";
  if (text.size() <= 8 || !text.starts_with(prefix)) return std::nullopt;
  std::string_view rest = text.substr(prefix.size());
  EmojiAddress address;
  if (rest.starts_with("3d/")) {
    address.look = EmojiLook::three_d;
  } else if (rest.starts_with("color/")) {
    address.look = EmojiLook::color;
  } else {
    return std::nullopt;
  }
  rest.remove_prefix(rest.find('/') + 1);
  const std::size_t slash = rest.find('/');
  // Without a second slash the position is npos, and substr then takes the whole rest as the name.
  address.name = std::string(rest.substr(0, slash));
  if (address.name.empty()) return std::nullopt;
  if (slash != std::string_view::npos) {
    address.tone = tone_from_name(rest.substr(slash + 1));
    if (!address.tone) return std::nullopt;  // an empty or unknown tone, or more after it
  }
  return address;
}

std::optional<std::pair<EmojiLook, std::string>> emoji_address_artwork(std::string_view text) {
  const auto address = emoji_address_parse(text);
  if (!address) return std::nullopt;
  auto bytes = emoji_artwork(address->look, address->name, address->tone);
  if (!bytes) return std::nullopt;
  return std::pair{address->look, std::move(*bytes)};
}

std::optional<std::string> emoji_animation_text(std::string_view pack, const QmeIndex* index,
                                                std::string_view name) {
  if (!index) return std::nullopt;
  const auto stored = index->stored(pack, name);
  if (!stored) return std::nullopt;
  return brotli_text(*stored);
}

std::optional<std::string> emoji_animation_for(std::string_view pack, const QmeIndex* index,
                                               std::string_view name,
                                               std::optional<SkinTone> tone) {
  // A missing toned animation falls back to the untoned one, so a caller can't tell from the
  // result which of them it got.
  if (tone)
    if (auto toned = emoji_animation_text(pack, index, entry_name(name, tone))) return toned;
  return emoji_animation_text(pack, index, name);
}

std::optional<std::string> emoji_animation_text(std::string_view name) {
  const auto& index = builtin_pack().index;
  return emoji_animation_text(qm_embed::moving_emoji::pack(), index ? &*index : nullptr, name);
}

std::optional<std::string> emoji_animation_for(std::string_view name,
                                               std::optional<SkinTone> tone) {
  const auto& index = builtin_pack().index;
  const QmeIndex* found = index ? &*index : nullptr;
  // The full order is name with tone, name alone, new name with tone, new name alone. An untoned
  // animation under the given name thus wins over a toned one under its new name.
  auto text = emoji_animation_for(qm_embed::moving_emoji::pack(), found, name, tone);
  if (!text)
    if (const auto renamed = emoji_alias(name))
      text = emoji_animation_for(qm_embed::moving_emoji::pack(), found, *renamed, tone);
  return text;
}

}  // namespace qm_core::catalog
