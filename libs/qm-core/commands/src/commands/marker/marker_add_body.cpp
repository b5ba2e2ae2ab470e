/*
 * Checks the arguments of a new marker and returns a single `MarkerAdded` entry. The project isn't
 * consulted, so a marker at the same time as another is accepted. The checks run before the marker
 * is built, and the first failure returns its error.
 */
#include "commands/body.hpp"
#include "qm/core/commands/marker/marker_add.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/core/text/utf8.hpp"
#include "qm/core/model/hex_colour.hpp"

namespace qm_core::commands::marker::marker_add {

using edit::CoreError;

namespace {

// "#" and six hex digits, upper-cased; none for anything else.
std::optional<std::string> normalize_hex_color(std::string_view text) {
  // Spaces around the color are dropped first, so " #ffb020 " is stored as "#FFB020".
  const auto digits = model::hex_colour_digits(text::utf8::trim_white_space(text), {});
  if (!digits) return std::nullopt;
  return model::upper_hex_colour(*digits);
}

}  // namespace

Result run(const Project&, const MarkerAdd& args) {
  if (args.time.us < 0) return std::unexpected(CoreError::invalid("markers can't sit before 0:00"));
  // An end equal to the start is refused as well: a range from 2 s to 2 s has no length.
  if (args.range_end && *args.range_end <= args.time)
    return std::unexpected(CoreError::invalid("a marker range must end after it starts"));
  std::optional<std::string> color;
  if (args.color) {
    color = normalize_hex_color(*args.color);
    if (!color)
      return std::unexpected(CoreError::invalid("a marker's color is #RRGGBB, like #FFB020"));
  }
  model::marker::Marker m;
  m.id = MarkerId::random();
  m.kind = args.kind;
  m.time = args.time;
  m.range_end = args.range_end;
  m.title = std::string(text::utf8::trim_white_space(args.title));
  m.color = std::move(color);
  std::vector<edit::Change> changes;
  changes.push_back(edit::change::MarkerAdded{std::move(m)});
  return changes;
}

}  // namespace qm_core::commands::marker::marker_add
