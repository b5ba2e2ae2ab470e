// The person's pass card: its state and look, the file "kiv-pass.json" in the app data folder
// that the tool server and the desktop share, the making of a fresh pass, the shuffle, the
// decorative edition number and the tidying of the name shown on it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm_mcp::kiv_pass {

enum class PassPalette : std::uint8_t {
  midnight_halo,
  orchid_flutes,
  dusk_drift,
  ink_flow,
  daylight_halo
};

inline constexpr std::array<std::string_view, 5> kPaletteNames = {
    "midnight_halo", "orchid_flutes", "dusk_drift", "ink_flow", "daylight_halo"};

std::string_view palette_name(PassPalette palette);
std::optional<PassPalette> palette_named(std::string_view name);  // exactly

struct PassLook {
  PassPalette palette = PassPalette::midnight_halo;
  std::uint32_t seed = 17;
  float angle = 25;
  float phase = 0.33f;
  bool operator==(const PassLook&) const = default;
};

struct PassState {
  std::uint64_t local_seed = 0;  // drawn once; the edition number follows from it
  PassLook look{};
  std::optional<std::string> name{};  // already tidied
  std::int64_t issued_at = 0;         // Unix seconds
  std::optional<std::int64_t> kiv_since{};
  bool discovery_seen = false;
  bool operator==(const PassState&) const = default;
};

// One output of SplitMix64 from x.
std::uint64_t splitmix64(std::uint64_t x);
// 64 random bits: keyed SipHash-1-3 of the Unix time under a per-thread key whose first half
// counts calls, so two calls in one second still differ.
std::uint64_t random_u64();
// The look moved to a new composition by 64 bits; the palette stays.
PassLook shuffle_look(const PassLook& look, std::uint64_t bits);
// 1 to 99999, from local_seed alone.
std::uint32_t edition_number(std::uint64_t local_seed);

// Appends `text` to `out` with control characters (U+0000–U+001F, U+007F–U+009F) as spaces;
// every other character kept.
void spaces_for_controls(std::string_view text, std::string& out);
// White space runs as one space, at most 32 characters, trimmed; none when nothing is left.
std::optional<std::string> clean_text(std::string_view text);

// The file's text: two-space indented, members in their fixed order, no final line break.
std::string state_text(const PassState& state);
// The state in a file's text; none when it breaks a reading rule.
std::optional<PassState> read_state_text(std::string_view text);

// The state in the file, or a fresh pass written over it when the file can't be read.
PassState load_or_create(const std::filesystem::path& file);
// Through "<name>.json.tmp" and a rename; the system's error text when a step fails.
std::expected<void, std::string> write_state(const std::filesystem::path& file,
                                             const PassState& state);

// "kiv-pass.json" in a data folder, and the same two steps there.
std::filesystem::path state_file(const std::filesystem::path& data_folder);
PassState load_state(const std::filesystem::path& data_folder);
std::expected<void, std::string> save_state(const std::filesystem::path& data_folder,
                                            const PassState& state);

}  // namespace qm_mcp::kiv_pass
