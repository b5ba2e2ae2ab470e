// The built-in media a project may use without any file of the person's: sound effects (and
// music, when a music folder holds some) and backdrop pictures. A project names them by paths
// that begin "qm:"; the two catalogues are carried in the program, the files themselves lie in
// the music folder and in "backgrounds" beside it, one asset container per row.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm_engine::assets {

struct BackgroundItem {
  std::string id, title, group;
  bool operator==(const BackgroundItem&) const = default;
};

struct MusicItem {
  std::string id;
  std::string title;
  std::string kind;  // "track", "loop" or "sound"
  std::optional<std::string> group;
  std::vector<std::string> moods;
  std::uint8_t energy = 3;
  float seconds = 0;
  float bpm = 0;  // 0: no beat grid
  std::int64_t first_us = 0;
  std::uint8_t bar_offset = 0;
  std::vector<std::uint8_t> peaks;  // 48 levels, 0 to 255
  bool operator==(const MusicItem&) const = default;
};

// At least three bytes, beginning "qm:".
bool is_builtin_media_path(std::string_view path);
std::string builtin_music_path(std::string_view id);
std::string builtin_background_path(std::string_view id);

// Makes the folder the process-wide music folder; only the first call counts.
void set_music_dir(const std::filesystem::path& folder);
// The folder given to set_music_dir, else $QM_MUSIC_DIR as it stands, else "Resources/music"
// two levels above the program when that is a folder, else the folder the build fills.
std::filesystem::path music_dir();
// "Resources/music" in the folder above the program's own, where a package puts the built-in
// files beside "bin/"; none when that is not a folder.
std::optional<std::filesystem::path> program_music_dir();

// The catalogues, read once from the program's own copies (empty when one does not read).
std::span<const BackgroundItem> builtin_backgrounds();
std::span<const MusicItem> builtin_sounds();
// The row whose id is exactly that text (no trimming, no case folding).
const MusicItem* builtin_sound_by_name(std::string_view id);
const BackgroundItem* builtin_background_by_id(std::string_view id);

// Asset container: "QMA1", a 12-byte nonce, a name length byte, the name (UTF-8) and the body
// enciphered with ChaCha20 under the container key, one value for every container.
//
// The key is a setting, not part of the code: $QM_ASSET_KEY when set, else the key file a package
// carries ("Resources/asset.key" beside "bin/"), else the build tree's copy; 64 hex digits. Read
// once per process; none when the setting is missing or not 64 hex digits, and then no container
// opens.
std::optional<std::array<std::uint8_t, 32>> container_key();
// What keeps the built-in files shut, naming where the key came from: a setting that is missing
// or not 64 hex digits, or a key that doesn't open them (tried once on one built-in file: its
// body's first bytes must be what its stored name says). None when the key opens them, or when
// no built-in file is there to try it on. While there is a problem no container opens.
std::optional<std::string> container_key_problem();
// The key written as 64 hex digits (a line end after them is allowed); none otherwise.
std::optional<std::array<std::uint8_t, 32>> container_key_of(std::string_view text);
struct OpenedAsset {
  std::vector<std::uint8_t> body;
  std::string name;
};
std::optional<OpenedAsset> open_asset_container(std::span<const std::uint8_t> data);
// The container of a body under a stored name (at most 255 bytes), nonce and key.
std::vector<std::uint8_t> seal_asset_container(std::span<const std::uint8_t> body,
                                               std::string_view name,
                                               std::span<const std::uint8_t, 12> nonce,
                                               std::span<const std::uint8_t, 32> key);
// The ChaCha20 keystream (RFC 8439, counter from 0) laid over the bytes in place.
void chacha20_xor(std::span<std::uint8_t> bytes, std::span<const std::uint8_t, 32> key,
                  std::span<const std::uint8_t, 12> nonce, std::uint32_t counter = 0);

// The bytes of a whole file; none when it cannot be read.
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& file);

}  // namespace qm_engine::assets
