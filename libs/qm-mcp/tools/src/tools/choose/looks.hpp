// The scene builder's five looks: a backdrop gradient, a texture overlay, the transition and
// whoosh on every cut, a heading font, an accent colour, and for each scene role the catalogue
// items that suit it best. The catalogue is JSON text inside the program, read on every use.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm_mcp::choose {

struct Direction {
  std::string id;        // the name agents give as "direction"
  std::string use_when;  // what the look suits
  std::vector<std::string> stops;  // three "#RRGGBB" backdrop colours, in order
  std::string texture;             // catalogue item of the texture overlay
  float texture_opacity = 0;
  std::string cut;    // catalogue item of the transition on every cut
  std::string sound;  // sound-effect preset played on cuts
  std::string font;   // heading font family
  std::string accent;  // "#RRGGBB" for items with an accent blank
  std::vector<std::string> moods;
  // role → item ids, best first
  std::vector<std::pair<std::string, std::vector<std::string>>> family;

  // The items for a role; null when the look has no list for it.
  const std::vector<std::string>* family_for(std::string_view role) const;
  bool operator==(const Direction&) const = default;
};

// One look from its JSON object; a value of another kind is "invalid type: …, expected struct
// Direction".
std::expected<Direction, std::string> read_direction(const nlohmann::json& value);

// The looks of the catalogue in order (empty when it cannot be read).
std::vector<Direction> looks();

// The look named by `direction` (exact), else among the looks that list the mood (all of them
// when none does) the one at variation mod their count, in catalogue order.
std::optional<Direction> pick_look(const std::optional<std::string>& direction,
                                   std::string_view mood, std::uint64_t variation);

}  // namespace qm_mcp::choose
