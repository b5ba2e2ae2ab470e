#include "commands/recipe/presenter.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/edit/change.hpp"

namespace qm_core::commands::recipe::presenter {

using model::clip::Clip;

std::optional<std::size_t> media_layer(RecipeBuilder& b, std::string_view key,
                                       const CanvasRect& frame, float start, float length,
                                       float radius) {
  if (!b.project || b.project->media.empty()) return std::nullopt;
  const auto& media = b.project->media;
  const auto item = std::find_if(media.begin(), media.end(), [&](const auto& m) {
    return m.id.to_string() == key || m.path == key;
  });
  if (item == media.end() || item->kind == model::media::MediaKind::audio) return std::nullopt;

  // A project holding only this item: the real project never sees the trial.
  Project scratch;
  scratch.metadata.title = "scratch";
  scratch.aspect = b.project->aspect;
  scratch.media = {*item};
  const Time span = seconds_to_time(std::max(length, 0.05f));
  const auto call = clip::clip_add_from_media::ClipAddFromMedia::picture(
      item->id, Time{}, span, radius, frame.x, frame.y, frame.width, frame.height);
  const auto made = clip::clip_add_from_media::run(scratch, call);
  if (!made) return std::nullopt;
  const Clip* clip = nullptr;
  for (const auto& change : *made)
    if (const auto* added = std::get_if<edit::change::ClipAdded>(static_cast<const edit::ChangeBase*>(&change))) clip = &added->clip;
  if (!clip) return std::nullopt;

  const std::size_t i = build::add_layer(b, clip->kind, model::clip::TrackKind::Images, frame,
                                         start, length);
  Clip& layer = b.clips[i];
  Clip placed = *clip;
  placed.id = layer.id;
  placed.group = std::move(layer.group);
  placed.lane_index = layer.lane_index;
  placed.start = layer.start;
  placed.duration = layer.duration;
  placed.transform = layer.transform;
  placed.track = model::clip::TrackKind::Images;
  placed.muted = true;
  layer = std::move(placed);
  return i;
}

void set_parent(RecipeBuilder& b, std::size_t child, std::size_t parent) {
  b.clips.at(child).parent = b.clips.at(parent).id;
}

}  // namespace qm_core::commands::recipe::presenter
