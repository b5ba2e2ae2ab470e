/*
 * Builds the change lists for deleting markers and for editing one. Both look markers up by id in
 * the project's timeline and stop with a not-found error for an unknown id. Entries carry whole
 * markers: a removal holds the marker as it was, a change holds the old and the new one.
 */
#include "commands/body.hpp"
#include "qm/core/commands/marker/marker_delete.hpp"
#include "qm/core/commands/marker/marker_modify.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/text_cleanup.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/hex_colour.hpp"

namespace qm_core::commands {

namespace marker::marker_delete {

Result run(const Project& project, const MarkerDelete& args) {
  // An empty list is an error here, not a command that does nothing.
  if (args.marker_ids.empty())
    return std::unexpected(edit::CoreError::invalid("marker_ids must list at least one item"));
  edit::ChangeList out;
  for (auto at = args.marker_ids.begin(); at != args.marker_ids.end(); ++at) {
    const MarkerId& id = *at;
    // An id named twice is removed once, so undo gives back one marker.
    if (std::find(args.marker_ids.begin(), at, id) != at) continue;
    const model::marker::Marker* m = project.timeline.find_marker(id);
    // One unknown id fails the whole command; the removals gathered so far are dropped with `out`.
    if (!m) return std::unexpected(edit::CoreError::not_found("marker", id));
    out.push_back(edit::change::MarkerRemoved{*m});
  }
  return out;
}

}  // namespace marker::marker_delete

namespace marker::marker_modify {

namespace {

// "#" and six hex digits after trimming, stored upper-cased; none for anything else.
std::optional<std::string> marker_color(std::string_view given) {
  const auto digits = model::hex_colour_digits(text::trim_space(given), {});
  if (!digits) return std::nullopt;
  return model::upper_hex_colour(*digits);
}

}  // namespace

Result run(const Project& project, const MarkerModify& args) {
  const model::marker::Marker* m = project.timeline.find_marker(args.marker_id);
  if (!m) return std::unexpected(edit::CoreError::not_found("marker", args.marker_id));
  // Edits go to a copy, so `*m` can still supply the old state for the change entry.
  model::marker::Marker after = *m;
  if (args.title) after.title = std::string(text::trim_space(*args.title));
  if (args.time) {
    if (args.time->us < 0)
      return std::unexpected(edit::CoreError::invalid("markers can't sit before 0:00"));
    after.time = *args.time;
  }
  if (args.kind) after.kind = *args.kind;
  // Two levels of optional: without the outer one the color stays, with an empty inner one it is
  // cleared, and otherwise the text is parsed.
  if (args.color) {
    if (!*args.color) {
      after.color.reset();
    } else {
      after.color = marker_color(**args.color);
      // An unreadable color is an error, so a typing slip can't clear the marker's color.
      if (!after.color)
        return std::unexpected(
            edit::CoreError::invalid("a marker's color is #RRGGBB, like #FFB020"));
    }
  }
  edit::ChangeList out;
  out.push_back(edit::change::MarkerChanged{*m, std::move(after)});
  return out;
}

}  // namespace marker::marker_modify

}  // namespace qm_core::commands
