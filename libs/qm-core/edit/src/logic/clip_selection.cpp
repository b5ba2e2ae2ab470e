/*
 * Picks clips out of a clip list by id, link, preset, effect target or media. Functions that walk
 * the ids answer in id order, and those that walk the clips answer in clip order. Results of type
 * `ClipRefs` point into the caller's clips, so they hold only while that storage stays in place.
 * Larger membership tests go through a sorted copy of the ids.
 */
#include "qm/core/logic/clip_selection.hpp"

#include <algorithm>

#include "qm/core/model/media/word_lists.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

bool id_listed(std::span<const ClipId> ids, const ClipId& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

namespace {

using model::clip::Clip;
using model::clip::TrackKind;

// Linear search that returns the first clip with the id, or null, which callers must check.
const Clip* find(std::span<const Clip> clips, const ClipId& id) {
  for (const Clip& c : clips)
    if (c.id == id) return &c;
  return nullptr;
}

// Membership tests over an id list, sorted once so large sets stay fast.
class IdSet {
 public:
  explicit IdSet(std::span<const ClipId> ids) : ids_(ids.begin(), ids.end()) {
    std::sort(ids_.begin(), ids_.end());
  }
  // Binary search relies on the order set up in the constructor; the ids are not changed
  // afterwards.
  bool contains(const ClipId& id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }
  bool empty() const { return ids_.empty(); }

 private:
  std::vector<ClipId> ids_;
};

}  // namespace

// All or nothing: the first unknown id ends the lookup with an error naming it, and the clips
// found so far are dropped. A repeated id gives its clip again.
std::expected<ClipRefs, edit::CoreError> clips_by_ids(std::span<const ClipId> ids,
                                                      std::span<const Clip> clips) {
  ClipRefs out;
  for (const ClipId& id : ids) {
    const Clip* c = find(clips, id);
    if (!c) return std::unexpected(edit::CoreError::not_found("clip", id));
    out.push_back(c);
  }
  return out;
}

// The lenient form of `clips_by_ids`: unknown ids are passed over, so the result may be shorter
// than `ids`.
ClipRefs clips_by_ids_known(std::span<const ClipId> ids, std::span<const Clip> clips) {
  ClipRefs out;
  for (const ClipId& id : ids)
    if (const Clip* c = find(clips, id)) out.push_back(c);
  return out;
}

// Gives each clip's centre, size and depth for the camera. An id without a clip or without an
// entry in `depth` is left out, so targets can't be matched to `ids` by index.
std::vector<CameraTarget> camera_move_targets(std::span<const ClipId> ids,
                                              std::span<const Clip> clips, const DepthMap& depth,
                                              float base, float spacing) {
  std::vector<CameraTarget> out;
  for (const ClipId& id : ids) {
    const Clip* c = find(clips, id);
    if (!c) continue;
    const auto place = depth.find(id);
    if (place == depth.end()) continue;
    const auto& t = c->transform;
    // With a depth entry of 3, `base` 1, `spacing` 100 and the clip's own z of 5, the last value
    // is (3 - 1) * 100 + 5 = 205.
    out.push_back({t.x + t.width / 2, t.y + t.height / 2, t.width, t.height,
                   (static_cast<float>(place->second) - base) * spacing + t.z});
  }
  return out;
}

std::vector<ClipId> preset_made_clip_ids(std::span<const Clip> clips,
                                         std::optional<std::span<const ClipId>> only) {
  // No `only` means no restriction, while an `only` that is present but empty selects nothing.
  std::optional<IdSet> set;
  if (only) set.emplace(*only);
  std::vector<ClipId> out;
  for (const Clip& c : clips)
    if (c.preset_ref && (!set || set->contains(c.id))) out.push_back(c.id);
  return out;
}

// Yields one link per chosen linked clip, so a link shared by two chosen clips appears twice.
std::vector<LinkId> link_ids_of_clips(std::span<const Clip> clips, std::span<const ClipId> chosen) {
  const IdSet set(chosen);
  std::vector<LinkId> out;
  for (const Clip& c : clips)
    if (c.link && set.contains(c.id)) out.push_back(*c.link);
  return out;
}

std::vector<ClipId> clips_with_links(std::span<const Clip> clips, std::span<const LinkId> links) {
  std::vector<ClipId> out;
  for (const Clip& c : clips)
    if (c.link && std::find(links.begin(), links.end(), *c.link) != links.end())
      out.push_back(c.id);
  return out;
}

// The span is compared with `reference`, not with `clip`, so the two may differ. `clip` itself is
// left out, but `reference` can be in the result if it carries the link. Start and duration must
// match exactly.
ClipRefs linked_clips_with_same_span(std::span<const Clip> clips, const Clip& clip,
                                     const LinkId& link, const Clip& reference) {
  ClipRefs out;
  for (const Clip& c : clips)
    if (c.id != clip.id && c.link == link && c.start == reference.start &&
        c.duration == reference.duration)
      out.push_back(&c);
  return out;
}

std::vector<ClipId> other_clip_ids(std::span<const ClipId> chosen, const Clip& source) {
  std::vector<ClipId> out;
  for (const ClipId& id : chosen)
    if (id != source.id) out.push_back(id);
  return out;
}

// Returns copies, so the result does not depend on the storage behind `clips`.
std::vector<Clip> clips_outside_set_cloned(std::span<const Clip> clips,
                                           std::span<const ClipId> set) {
  const IdSet ids(set);
  std::vector<Clip> out;
  for (const Clip& c : clips)
    if (!ids.contains(c.id)) out.push_back(c);
  return out;
}

// Being in `leave_out` wins over having a wanted target. The ids in `targets` are those of the
// clips aimed at, not of the effects returned.
ClipRefs lab_effects_targeting(std::span<const Clip> clips, std::span<const ClipId> leave_out,
                               std::span<const ClipId> targets) {
  const IdSet skip(leave_out), wanted(targets);
  ClipRefs out;
  for (const Clip& c : clips) {
    if (skip.contains(c.id) || !c.content) continue;
    const auto* lab = std::get_if<model::clip::LabEffectContent>(&*c.content);
    if (!lab) continue;
    // Null when the effect's target is not a clip; such effects are skipped.
    const ClipId* target = lab->target.clip_id();
    if (target && wanted.contains(*target)) out.push_back(&c);
  }
  return out;
}

// Pairs each clip with the source range it shows, from its source start to that start plus its
// duration taken through its time map. The end saturates instead of overflowing.
std::vector<SourceSpan> media_clip_source_spans(std::span<const Clip> clips, const MediaId& media) {
  std::vector<SourceSpan> out;
  for (const Clip* c : model::media::recorded_clips_of_media(clips, media)) {
    const double shown =
        model::timing::source_offset(c->time_map(), static_cast<double>(c->duration.us));
    out.push_back(
        {c, c->source_in, time::saturating_add(c->source_in, Time{time::trunc_saturating(shown)})});
  }
  return out;
}

}  // namespace qm_core::logic
