/*
 * Builds the changes that lock keyframes, stagger listed layers in time, and set or clear track
 * mattes. The project is read only: a body edits a copy of a clip and pushes it beside the
 * original, or hands a small edit to modify_listed_clips. An error is returned in place of the
 * list, so a failed command leaves no partial changes. Stagger turns ranks into delays and passes
 * each non-zero one to stagger_one; the matte body settles on a source, checks both layers, then
 * writes.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/motion_tools.hpp"

#include <algorithm>
#include <string>
#include <variant>

#include "commands/clip/keyframe_steps.hpp"
#include "commands/clip/listed_clips.hpp"
#include "qm/core/logic/layers.hpp"
#include "qm/core/logic/motion_tools.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/names.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip::motion_tools {

namespace {

using model::animation::AnimProp;
using model::animation::Keyframe;
using model::clip::Clip;
using model::clip::ClipContent;

constexpr std::int64_t max_stagger_offset = 10'000'000;
// Microseconds, so 0.1 s: the length a layer keeps when a stagger trims its start.
constexpr std::int64_t min_staggered_length = 100'000;

// "rotate_x" → "RotateX".
std::string prop_name(AnimProp p) {
  const auto values = describe(static_cast<const AnimProp*>(nullptr)).values;
  const auto i = static_cast<std::size_t>(p);
  // A value outside the described list is shown as its number, since indexing with it would read
  // past the end.
  if (i >= values.size()) return std::to_string(i);
  return text::upper_camel(values[i].name);
}

bool has_key(const Clip& clip, const KeyRef& ref) {
  return std::any_of(clip.keyframes.begin(), clip.keyframes.end(), [&](const Keyframe& k) {
    return k.property == ref.property && k.time == ref.time;
  });
}

bool is_text_mask(const Clip& c) {
  return c.mask && c.content && std::holds_alternative<ClipContent::Text>(*c.content);
}

// Later keys of a property win over earlier ones at the same time; the order is by time only.
void settle_moved_keys(std::vector<Keyframe>& keys) {
  // The sort must be stable. Keys with equal times keep their list order, and that order decides
  // which twin counts as the later one.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  std::vector<Keyframe> kept;
  kept.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    bool later_twin = false;
    // Scans just the run of keys at the same time. With X=1, Y=5, X=2 at one time, the first X has
    // a later twin and is dropped, while Y and the second X stay.
    for (std::size_t j = i + 1; j < keys.size() && keys[j].time == keys[i].time; ++j)
      later_twin = later_twin || keys[j].property == keys[i].property;
    // Moving the key out is fine here, as later rounds read only keys after it.
    if (!later_twin) kept.push_back(std::move(keys[i]));
  }
  keys = std::move(kept);
}

// Staggering by start trims the front of the clip: the start goes later and the length shrinks by
// the same shift, so the end stays put. The other way leaves the clip's span alone and moves its
// keys.
void stagger_one(Clip& copy, StaggerBy by, Time delay) {
  if (by == StaggerBy::start) {
    const Time room = time::saturating_sub(copy.duration, Time{min_staggered_length});
    // A clip 500,000 long has room for 400,000, so a delay of 600,000 shifts it by 400,000. A clip
    // already under the minimum has negative room; the inner max raises that to 0, which keeps the
    // clamp's bounds in order and the clip where it is.
    const Time shift{std::clamp(delay.us, std::int64_t{0}, std::max(room.us, std::int64_t{0}))};
    copy.start = time::saturating_add(copy.start, shift);
    copy.duration = time::saturating_sub(copy.duration, shift);
    return;
  }
  // Keys pushed past the end gather at the clip's duration and locked keys hold their time. Both
  // can leave keys out of order or on the same time, so the list is settled afterwards.
  for (Keyframe& k : copy.keyframes)
    if (!k.locked) k.time = std::min(time::saturating_add(k.time, delay), copy.duration);
  settle_moved_keys(copy.keyframes);
}

}  // namespace

Result run(const Project& project, const KeyframeLock& args) {
  const auto& timeline = project.timeline;
  // Named keys are checked for existence only when a single clip is listed. With several clips the
  // keys go to lock_keyframes without this check.
  if (args.clip_ids.size() == 1 && args.keys) {
    const Clip* clip = timeline.find_clip(args.clip_ids.front());
    if (!clip) return std::unexpected(edit::CoreError::not_found("clip", args.clip_ids.front()));
    for (const KeyRef& ref : *args.keys)
      if (!has_key(*clip, ref))
        return std::unexpected(edit::CoreError::not_found(
            "keyframe", prop_name(ref.property) + " at " + std::to_string(ref.time.us) + " µs"));
  }
  return modify_listed_clips(project, args.clip_ids,
                             [&](Clip& c) { lock_keyframes(c, args.locked, args.keys); });
}

Result run(const Project& project, const StaggerApply& args) {
  if (args.clip_ids.empty()) return std::unexpected(empty_clip_ids_error());
  if (args.offset.us < 0 || args.offset.us > max_stagger_offset)
    return std::unexpected(
        edit::CoreError::out_of_range("offset", 0, max_stagger_offset, args.offset.us));
  // An id repeated right after itself counts as one layer and uses up one rank: A, A, B makes two
  // layers.
  std::vector<ClipId> layers;
  layers.reserve(args.clip_ids.size());
  for (const ClipId& id : args.clip_ids)
    if (layers.empty() || layers.back() != id) layers.push_back(id);
  const std::vector<std::uint32_t> steps =
      logic::stagger_ranks(layers.size(), args.order, args.seed);

  edit::ChangeList out;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    auto found = project.timeline.clip_for_edit(layers[i]);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& clip = **found;
    // At most 10 s times the list length: far inside 64 bits.
    const Time delay{static_cast<std::int64_t>(steps[i]) * args.offset.us};
    // Rank 0 or a zero offset means no delay. The clip has still been looked up by now, so an id
    // that can't be edited fails the command even then.
    if (delay.us == 0) continue;
    Clip copy = clip;
    stagger_one(copy, args.by, delay);
    if (!(copy == clip)) edit::push_clip_changed(out, clip, std::move(copy));
  }
  return out;
}

Result run(const Project& project, const ClipSetMatte& args) {
  const auto& timeline = project.timeline;
  if (args.clip_ids.empty()) return std::unexpected(empty_clip_ids_error());
  // No mode means taking the matte off, which needs none of the source checks below.
  if (!args.mode)
    return modify_listed_clips(project, args.clip_ids, [](Clip& c) { c.matte.reset(); });

  edit::ChangeList out;
  for (const ClipId& id : args.clip_ids) {
    auto found = timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& clip = **found;
    if (!logic::is_picture_layer(clip))
      return std::unexpected(edit::CoreError::invalid(
          "only a layer with a picture (text, shapes, pictures, video over the recording) takes "
          "a track matte"));
    // The source is the one given, else the one the layer already has, else one found above it.
    // Changing just the mode therefore keeps the present source.
    std::optional<ClipId> source = args.source;
    if (!source && clip.matte) source = clip.matte->source;
    if (!source) source = logic::matte_source_above(timeline, clip);
    if (!source) return std::unexpected(logic::no_matte_source_error());
    const Clip* matte = timeline.find_clip(*source);
    if (!matte) return std::unexpected(edit::CoreError::not_found("clip", *source));
    if (matte->id == clip.id)
      return std::unexpected(edit::CoreError::invalid("a layer can't be its own matte"));
    if (!logic::is_picture_layer(*matte) || is_text_mask(*matte))
      return std::unexpected(edit::CoreError::invalid(
          "the matte must be a layer with a picture (text, a shape, a picture or a video), not "
          "text as a mask, a color, effect or film layer"));
    if (matte->matte)
      return std::unexpected(
          edit::CoreError::invalid("that layer has a track matte of its own, so it can't be one"));
    // Together with the check above this refuses chains from both ends: a layer that has a matte
    // can't serve as one, and a layer that serves as one can't take one.
    const bool is_a_matte =
        std::any_of(timeline.clips.begin(), timeline.clips.end(),
                    [&](const Clip& c) { return c.matte && c.matte->source == clip.id; });
    if (is_a_matte)
      return std::unexpected(edit::CoreError::invalid(
          "this layer is another layer's matte: take that matte off first"));
    const model::motion_tools::TrackMatte wanted{*source, *args.mode};
    // Compared after the checks, so asking again for the same matte adds no change but can still
    // report an error.
    if (clip.matte == wanted) continue;
    Clip copy = clip;
    copy.matte = wanted;
    edit::push_clip_changed(out, clip, std::move(copy));
  }
  return out;
}

}  // namespace qm_core::commands::clip::motion_tools
