/*
 * Holds the rules for layers that depend on other layers: which clip may follow which parent,
 * which may carry masks, and which layer above can serve as a matte. `check_parent_links` only
 * validates and `set_clip_parents` only builds the change list, so the check has to come first.
 * The timeline is read throughout and never written.
 */
#include "qm/core/logic/layers.hpp"

#include <algorithm>

#include "logic/listed_clips.hpp"
#include "qm/core/logic/place.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

using model::clip::TrackKind;
using model::timeline::clip_end;
using model::timeline::is_sound_track;
using model::timeline::lane_stack_order;
using model::timeline::LaneKey;

namespace {

using model::clip::Clip;
using model::clip::ClipContent;

edit::CoreError loop_error() {
  return edit::CoreError::invalid(
      "that would make a loop: a layer can't move with itself or with a layer that moves with it");
}

}  // namespace

// A clip without content counts as a picture unless it is on the Screen track or a sound track;
// with content, a kind not listed here, such as a colour layer, doesn't.
bool is_picture_layer(const Clip& c) {
  if (c.track == TrackKind::Screen || is_sound_track(c.track)) return false;
  if (!c.content) return true;
  return std::holds_alternative<ClipContent::Text>(*c.content) ||
         std::holds_alternative<ClipContent::Shape>(*c.content) ||
         std::holds_alternative<ClipContent::Image>(*c.content) ||
         std::holds_alternative<ClipContent::Code>(*c.content) ||
         std::holds_alternative<ClipContent::Generator>(*c.content);
}

std::expected<void, edit::CoreError> check_parent_links(const model::timeline::Timeline& timeline,
                                                        std::span<const ClipId> clip_ids,
                                                        const ClipId& parent) {
  if (!timeline.find_clip(parent))
    return std::unexpected(edit::CoreError::invalid("no clip " + parent.to_string()));
  // The parent itself and each of its ancestors is one look-up; more than the limit allows
  // is refused, which also ends the walk on a cycle already in the file.
  constexpr std::size_t max_lookups = max_parent_ancestors + 1;
  for (const ClipId& child : clip_ids) {
    // Walks up from the new parent; meeting the child on the way means the child would end up
    // above itself. If B already follows A, giving A the parent B visits B, then A, and is
    // refused.
    ClipId current = parent;
    for (std::size_t lookups = 0;;) {
      if (current == child || lookups == max_lookups) return std::unexpected(loop_error());
      const Clip* c = timeline.find_clip(current);
      ++lookups;
      // An ancestor that can't be found ends the walk just like one without a parent, and the link
      // is accepted.
      if (!c || !c->parent) break;
      current = *c->parent;
    }
  }
  return {};
}

// An empty `parent` detaches the clips. Loops aren't looked for here.
std::expected<edit::ChangeList, edit::CoreError> set_clip_parents(
    const model::timeline::Timeline& timeline, std::span<const ClipId> clip_ids,
    const std::optional<ClipId>& parent) {
  return modify_listed_clips(timeline, clip_ids, [&](Clip& c) { c.parent = parent; });
}

// Any one of three things is enough: the Image kind, fitting content, or a Screen, Camera or Broll
// track whatever the content.
bool can_carry_masks(const Clip& clip) {
  using model::clip::ClipKind;
  using model::clip::TrackKind;
  if (clip.kind == ClipKind::Image) return true;
  if (clip.content && (std::holds_alternative<ClipContent::ColorLayer>(*clip.content) ||
                       std::holds_alternative<ClipContent::Shape>(*clip.content) ||
                       std::holds_alternative<ClipContent::Image>(*clip.content)))
    return true;
  return clip.track == TrackKind::Screen || clip.track == TrackKind::Camera ||
         clip.track == TrackKind::Broll;
}

std::optional<ClipId> matte_source_above(const model::timeline::Timeline& timeline,
                                         const Clip& clip) {
  const std::vector<LaneKey> stack = lane_stack_order(timeline, timeline.stack);
  const std::optional<std::size_t> own = lane_position(stack, clip);
  if (!own) return std::nullopt;
  const Clip* best = nullptr;
  std::size_t best_pos = 0;
  std::int64_t best_overlap = 0;
  for (const Clip& c : timeline.clips) {
    // A layer that has a matte of its own can't be the source for another.
    if (c.id == clip.id || !is_picture_layer(c) || c.matte) continue;
    const std::optional<std::size_t> pos = lane_position(stack, c);
    if (!pos || *pos <= *own) continue;
    const Time overlap =
        time::saturating_sub(std::min(clip_end(clip), clip_end(c)), std::max(clip.start, c.start));
    if (overlap.us <= 0) continue;
    // The nearest lane above wins, and overlap only decides within that lane: for a clip at
    // position 2, a layer at 3 sharing 1 s beats one at 5 sharing 10 s. On a full tie the first in
    // the list stays.
    if (!best || *pos < best_pos || (*pos == best_pos && overlap.us > best_overlap)) {
      best = &c;
      best_pos = *pos;
      best_overlap = overlap.us;
    }
  }
  if (!best) return std::nullopt;
  return best->id;
}

edit::CoreError no_matte_source_error() {
  return edit::CoreError::invalid(
      "no layer above this one plays at the same time: add one (or give `source`)");
}

}  // namespace qm_core::logic
