// The fonts an export needed and couldn't fetch, and what the person is told about them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm_desktop::exports {

struct MissingFont {
  std::string id;      // the font pack's
  std::string script;  // the pack's display name
  std::string family;
  std::uint64_t bytes = 0;                 // what the download would have been
  std::optional<std::string> system_font;  // this computer's own font for the script, if any
  bool operator==(const MissingFont&) const = default;
};

// What an export's wait for its fonts ends with: nothing missing (or everything fetched),
// cancelled meanwhile, or the fonts that couldn't be had (none named when the fetch ended
// without an answer).
struct FontsReady {};
struct FontsCancelled {};
using FontsWait = std::variant<FontsReady, FontsCancelled, std::vector<MissingFont>>;

// {"id", "script", "family", "bytes", "system_font" (null when none)}.
nlohmann::json to_json(const MissingFont& font);

// "Couldn't download A and B (no connection?)." and what follows from it: the families this
// computer has no font for, or, when it has one for each, the offer of its own fonts.
std::string fonts_missing_message(const std::vector<MissingFont>& fonts);

// The "export:fonts_missing" payload: {"fonts", "message"}.
nlohmann::json fonts_missing(const std::vector<MissingFont>& fonts);

}  // namespace qm_desktop::exports
