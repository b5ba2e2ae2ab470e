// Writing systems that the app's own fonts don't draw, each drawn with a downloadable font pack
// (a sans and a serif face): which packs a text, a language or a project needs, whether a
// family is a serif family, and which weight of a pack face stands in for a requested one.
// Pure logic over fixed tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace qm_core::model::project {
struct Project;
}

namespace qm_core::logic::scripts {

struct WeightRange {
  std::uint16_t min = 100;
  std::uint16_t max = 900;
};

// One font pack. `id` is the ISO 15924 script code in lower case.
struct ScriptPack {
  std::string_view id;
  std::string_view name;
  std::string_view sans;   // family of the sans face
  std::string_view serif;  // family of the serif face
  std::uint64_t sans_bytes = 0;   // one weight's file
  std::uint64_t serif_bytes = 0;
  WeightRange sans_weights{};
  WeightRange serif_weights{};
  char32_t sample = 0;  // one character of the script
};

// Row order matters: a row's position is its bit in every pack mask and every list of packs
// comes out in this order.
inline constexpr std::array<ScriptPack, 20> SCRIPT_PACKS{{
    {"jpan",
     "Japanese",
     "Noto Sans JP",
     "Noto Serif JP",
     5703608,
     8005896,
     {100, 900},
     {200, 900},
     U'\u3042'},
    {"hans",
     "Simplified Chinese",
     "Noto Sans SC",
     "Noto Serif SC",
     10540644,
     14785412,
     {100, 900},
     {200, 900},
     U'\u4EEC'},
    {"hant",
     "Traditional Chinese",
     "Noto Sans TC",
     "Noto Serif TC",
     7090820,
     9934616,
     {100, 900},
     {200, 900},
     U'\u5011'},
    {"kore",
     "Korean",
     "Noto Sans KR",
     "Noto Serif KR",
     6170740,
     14058936,
     {100, 900},
     {200, 900},
     U'\uD55C'},
    {"thai",
     "Thai",
     "Noto Sans Thai",
     "Noto Serif Thai",
     45660,
     59704,
     {100, 900},
     {100, 900},
     U'\u0E01'},
    {"laoo",
     "Lao",
     "Noto Sans Lao",
     "Noto Serif Lao",
     51004,
     61952,
     {100, 900},
     {100, 900},
     U'\u0E81'},
    {"khmr",
     "Khmer",
     "Noto Sans Khmer",
     "Noto Serif Khmer",
     104132,
     140068,
     {100, 900},
     {100, 900},
     U'\u1780'},
    {"mymr",
     "Burmese",
     "Noto Sans Myanmar",
     "Noto Serif Myanmar",
     181864,
     258384,
     {100, 900},
     {100, 900},
     U'\u1000'},
    {"deva",
     "Devanagari",
     "Noto Sans Devanagari",
     "Noto Serif Devanagari",
     215028,
     232404,
     {100, 900},
     {100, 900},
     U'\u0915'},
    {"beng",
     "Bengali",
     "Noto Sans Bengali",
     "Noto Serif Bengali",
     138780,
     244600,
     {100, 900},
     {100, 900},
     U'\u0995'},
    {"guru",
     "Gurmukhi",
     "Noto Sans Gurmukhi",
     "Noto Serif Gurmukhi",
     57528,
     66024,
     {100, 900},
     {100, 900},
     U'\u0A15'},
    {"gujr",
     "Gujarati",
     "Noto Sans Gujarati",
     "Noto Serif Gujarati",
     173540,
     140520,
     {100, 900},
     {100, 900},
     U'\u0A95'},
    {"orya",
     "Odia",
     "Noto Sans Oriya",
     "Noto Serif Oriya",
     166712,
     146672,
     {100, 900},
     {400, 700},
     U'\u0B15'},
    {"taml",
     "Tamil",
     "Noto Sans Tamil",
     "Noto Serif Tamil",
     77724,
     88572,
     {100, 900},
     {100, 900},
     U'\u0B95'},
    {"telu",
     "Telugu",
     "Noto Sans Telugu",
     "Noto Serif Telugu",
     178492,
     241900,
     {100, 900},
     {100, 900},
     U'\u0C15'},
    {"knda",
     "Kannada",
     "Noto Sans Kannada",
     "Noto Serif Kannada",
     143576,
     171220,
     {100, 900},
     {100, 900},
     U'\u0C95'},
    {"mlym",
     "Malayalam",
     "Noto Sans Malayalam",
     "Noto Serif Malayalam",
     105608,
     104324,
     {100, 900},
     {100, 900},
     U'\u0D15'},
    {"sinh",
     "Sinhala",
     "Noto Sans Sinhala",
     "Noto Serif Sinhala",
     235928,
     242752,
     {100, 900},
     {100, 900},
     U'\u0D9A'},
    {"arab",
     "Arabic",
     "Noto Sans Arabic",
     "Noto Naskh Arabic",
     192144,
     197420,
     {100, 900},
     {400, 700},
     U'\u0628'},
    {"hebr",
     "Hebrew",
     "Noto Sans Hebrew",
     "Noto Serif Hebrew",
     46496,
     54636,
     {100, 900},
     {100, 900},
     U'\u05D0'},
}};

// What one character needs: nothing, Japanese (kana), Korean (Hangul), Han (shared by Chinese,
// Japanese and Korean, decided by the rest of the text) or the pack at row `pack`.
struct CharClass {
  enum class Kind : std::uint8_t { None, Kana, Hangul, Han, Pack };
  Kind kind = Kind::None;
  std::uint8_t pack = 0;  // with Kind::Pack
  bool operator==(const CharClass&) const = default;
};

// What a scan of text has seen so far.
struct ScriptTally {
  std::uint32_t packs = 0;        // bit i: row i seen
  std::uint32_t traditional = 0;  // Han characters only traditional Chinese writes
  std::uint32_t simplified = 0;   // Han characters only simplified Chinese writes
  bool kana = false;
  bool hangul = false;
  bool han = false;
  bool operator==(const ScriptTally&) const = default;
};

// One pack face a project's text uses, with the face weights it needs in the order first
// needed.
struct FontNeed {
  const ScriptPack* pack = nullptr;
  bool serif = false;
  std::vector<std::uint16_t> weights;
  bool operator==(const FontNeed&) const = default;
};

// Weight lists by (pack index, serif): sans before serif within a pack.
using NeedsMap = std::map<std::pair<std::size_t, bool>, std::vector<std::uint16_t>>;

struct PackFace {
  const ScriptPack* pack = nullptr;
  bool serif = false;
  bool operator==(const PackFace&) const = default;
};

// The row whose id is `id` byte for byte, or null.
const ScriptPack* pack_by_id(std::string_view id);
// The rows of SCRIPT_PACKS whose bit is set in `mask`, in table order.
std::vector<const ScriptPack*> font_packs_in_mask(std::uint32_t mask);
// The row's index; none for an id that is not in the table.
std::optional<std::size_t> pack_index(std::string_view id);
// The pack whose sans or serif family is `family` (case matters), with which face it is.
std::optional<PackFace> pack_for_family(std::string_view family);
// The pack an interface in the language of `tag` needs, or null.
const ScriptPack* pack_for_language(std::string_view tag);
bool is_serif_family(std::string_view family);

CharClass classify_char(char32_t c);
// Adds every character of the UTF-8 text to the tally.
void tally_text(ScriptTally& tally, std::string_view text);
// The packs the tally needs, in table order.
std::vector<const ScriptPack*> packs_for_tally(const ScriptTally& tally);
std::vector<const ScriptPack*> packs_for_text(std::string_view text);

// The weight of the pack face that stands in for `weight`: to the nearest hundred (halves
// up) within 100–900, then within the face's range.
std::uint16_t face_weight(const ScriptPack& pack, bool serif, std::uint16_t weight);

// Every pack face and weight the project's text needs, by pack and sans before serif.
std::vector<FontNeed> project_font_needs(const model::project::Project& project);
// Adds one run of text: Han characters go to `project_pack` (nothing without one).
void add_run_needs(const ScriptPack* project_pack, NeedsMap& needs, std::string_view text,
                   std::optional<std::string_view> family, std::uint16_t weight);

// One need per entry, in key order: the script's pack, the serif flag and the weights from
// light to heavy. Every script index must name a pack.
std::vector<FontNeed> script_font_needs(const NeedsMap& needs);

}  // namespace qm_core::logic::scripts
