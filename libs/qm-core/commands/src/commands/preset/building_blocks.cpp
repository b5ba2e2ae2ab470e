// The small reads that every kind of catalogue item shares: whether a value was given, the
// asked-for length, the layer an item acts on, and lists of texts.
#include "commands/preset/expand.hpp"

#include <nlohmann/json.hpp>

#include "qm/core/edit/patch.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::preset {

using model::clip::Clip;
using model::clip::TrackKind;
using nlohmann::json;

// The command works out its changes against the current state, and the patch then brings that
// state forward. Commands applied in a row therefore build on each other.
std::expected<void, CoreError> WorkingProject::apply(const CommandCall& call) {
  auto list = call.apply(project_);
  if (!list) return std::unexpected(std::move(list.error()));
  return edit::patch::apply_whole(*list, project_);
}

bool value_given(const json& value) {
  if (value.is_null()) return false;
  // Zero, false and an empty object do count as given; only null, an empty list and blank text
  // don't.
  if (value.is_array()) return !value.empty();
  if (value.is_string())
    return !text::utf8::trim_white_space(value.get_ref<const std::string&>()).empty();
  return true;
}

std::optional<Time> given_length(const JsonObject& values) {
  const auto found = values.find("length");
  if (found == values.end() || !found->second.get().is_number()) return std::nullopt;
  // Seconds to microseconds: 2.5 becomes 2'500'000.
  return Time::from_us(time::round_saturating(found->second.get().get<double>() * 1'000'000.0));
}

namespace {

bool picture_track(TrackKind t) {
  return t == TrackKind::Screen || t == TrackKind::Camera || t == TrackKind::Broll ||
         t == TrackKind::Images;
}

}  // namespace

std::optional<Clip> target_clip(const Project& project, const std::optional<ClipId>& target,
                                Time time) {
  const auto& clips = project.timeline.clips;
  // An explicit target ignores the time and the kind of track. An id that isn't found gives
  // nothing, with no fallback to the search below.
  if (target) {
    for (const Clip& c : clips)
      if (c.id == *target) return c;
    return std::nullopt;
  }
  const std::vector<model::timeline::LaneKey> order = project.timeline.lane_stack();
  auto height = [&](const Clip& c) -> std::size_t {
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i].track == c.track && order[i].lane_index == c.lane_index) return i;
    // A lane that isn't in the stack ranks with the first one.
    return 0;
  };
  const Clip* choice = nullptr;
  std::size_t highest = 0;
  for (const Clip& c : clips) {
    // The end is exclusive: where two clips meet, only the later one matches.
    if (!(c.start <= time && time < time::saturating_add(c.start, c.duration))) continue;
    if (!c.media_id || !picture_track(c.track)) continue;
    const auto* media = model::project::find_media(project, *c.media_id);
    if (!media || media->kind == model::media::MediaKind::audio) continue;
    const std::size_t h = height(c);
    // On a tie the clip further on in the list wins.
    if (!choice || h >= highest) {
      choice = &c;
      highest = std::max(highest, h);
    }
  }
  if (!choice) return std::nullopt;
  // Returns a copy, which stays valid while later commands change the project.
  return *choice;
}

}  // namespace qm_core::commands::preset
