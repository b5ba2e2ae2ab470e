/*
 * Turns a request to put another media file on listed clips into a list of changes, leaving the
 * project itself untouched. run picks the path: a sound goes to sound_swap, a video for footage
 * clips alone to footage_swap, and the rest to a preset item or else to fill_layers. These three
 * walk the ids in order, edit a copy of each clip and record it if it differs, with a list of
 * handled ids so that a repeated clip is changed once. The first refusal drops the changes
 * gathered so far, so a request applies whole or not at all.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "commands/clip/listed_clips.hpp"
#include "commands/preset/items.hpp"
#include "qm/core/commands/clip/clip_replace_media.hpp"
#include "qm/core/logic/trim_checks.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip::clip_replace_media {

namespace {

using edit::ChangeList;
using edit::CoreError;
using model::clip::Clip;
using model::clip::ClipKind;
using model::clip::TrackKind;
using model::media::MediaKind;
using model::media::MediaRef;
using model::timeline::LaneKey;
using model::timeline::Timeline;
using time::saturating_add;

bool is_footage(ClipKind kind) {
  return kind == ClipKind::ScreenVideo || kind == ClipKind::CameraVideo || kind == ClipKind::Broll;
}

bool contains(std::span<const ClipId> ids, const ClipId& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Seconds with two decimals, halves away from zero, exact at the 64-bit limits.
std::string seconds_2(std::int64_t us) {
  const bool negative = us < 0;
  // Negating in unsigned arithmetic gives the right magnitude even for the lowest 64-bit value,
  // whose positive twin does not fit in a signed one.
  const std::uint64_t mag =
      negative ? std::uint64_t{0} - static_cast<std::uint64_t>(us) : static_cast<std::uint64_t>(us);
  // Whole hundredths, plus one when the rest is half or more: −1235000 gives 123 and a rest of
  // 5000, so 124 and the text "-1.24".
  const std::uint64_t cs = mag / 10000 + (mag % 10000 >= 5000 ? 1 : 0);
  std::string frac = std::to_string(cs % 100);
  // Pads to two digits, so 4 hundredths read "04" and not "4".
  frac.insert(0, 2 - frac.size(), '0');
  // The sign is left out when the value rounds to zero, so −4000 reads "0.00".
  return (negative && cs != 0 ? "-" : "") + std::to_string(cs / 100) + "." + frac;
}

// Puts the sound on each clip from its beginning and shortens clips that would outlast it. A clip
// whose present media is missing or not audio refuses the whole request.
Result sound_swap(const Project& project, std::span<const ClipId> ids, const MediaRef& sound) {
  ChangeList list;
  std::vector<ClipId> done;
  for (const ClipId& id : ids) {
    auto found = project.timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& clip = **found;
    const MediaRef* old = media_of(project, clip);
    if (!old || old->kind != MediaKind::audio)
      return std::unexpected(
          CoreError::invalid("clip " + id.to_string() + " isn't a sound; a sound replaces sounds"));
    if (contains(done, id)) continue;
    done.push_back(id);

    Clip copy = clip;
    copy.media_id = sound.id;
    copy.source_in = Time{};
    // A looped or play-once clip keeps its length, and so does any clip when the sound's length is
    // unknown.
    if (sound.duration && !copy.looped && !copy.play_once) {
      const double end =
          model::timing::timeline_offset(copy.time_map(), static_cast<double>(sound.duration->us));
      const Time offset{time::round_saturating(end)};
      // The clip is only ever shortened: a 10 s clip at plain speed given a 4 s sound is cut to 4
      // s, while a 20 s sound leaves it at 10 s. An offset of zero is passed over, as it would
      // leave an empty clip.
      if (offset.us > 0 && offset < copy.duration)
        copy.keep_part(Time{}, offset, true, *sound.duration);
    }
    if (!(copy == clip)) edit::push_clip_changed(list, clip, std::move(copy));
  }
  return list;
}

// Where in the new file the clip starts, or the refusal that says the file is too short.
std::expected<std::int64_t, CoreError> footage_point(const Clip& clip, const MediaRef& file,
                                                     std::optional<Time> given) {
  // Length of source footage the clip uses, which differs from its timeline length when its speed
  // is changed: 5 s at double speed takes 10 s of the file.
  const std::int64_t span = time::round_saturating(
      model::timing::source_offset(clip.time_map(), static_cast<double>(clip.duration.us)));
  // A file of unknown length counts as endless; only a negative source_in is refused there.
  const std::optional<std::int64_t> length =
      file.duration ? std::optional(file.duration->us) : std::nullopt;
  // A given source_in wins. Otherwise the old one is kept if the footage still fits there, and 0
  // is tried if not: from 8 s with a 5 s span, a 10 s file is too short (13 > 10), so the clip
  // starts at 0. The saturating sums keep huge times from overflowing.
  std::int64_t point = 0;
  if (given)
    point = given->us;
  else if (!length || saturating_add(clip.source_in.us, span) <= *length)
    point = clip.source_in.us;

  bool refused = given && given->us < 0;
  // Looped and play-once clips may run past the end of the file. For the others the range may pass
  // it by the shared tolerance at most.
  if (!clip.looped && !clip.play_once && length &&
      saturating_add(point, span) > saturating_add(*length, logic::source_end_tolerance.us))
    refused = true;
  if (refused)
    return std::unexpected(CoreError::invalid(
        "the new file is " + seconds_2(length.value_or(0)) + " s long; this clip shows " +
        seconds_2(span) + " s of footage from " + seconds_2(point) +
        " s: pass an earlier source_in, or trim the clip first"));
  return point;
}

// Swaps the file under each listed clip and its recorded partners, which all get the listed clip's
// start point so that they stay in step.
Result footage_swap(const Project& project, std::span<const ClipId> ids, const MediaRef& file,
                    std::optional<Time> given) {
  const Timeline& timeline = project.timeline;
  ChangeList list;
  std::vector<ClipId> done;
  for (const ClipId& id : ids) {
    auto found = timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& clip = **found;
    auto point = footage_point(clip, file, given);
    if (!point) return std::unexpected(std::move(point.error()));

    // The clip and the partners recorded with it: same link, same start, same old file.
    std::vector<const Clip*> targets{&clip};
    if (clip.link)
      for (const Clip& other : timeline.clips)
        if (&other != &clip && other.link == clip.link && other.start == clip.start &&
            other.media_id == clip.media_id)
          targets.push_back(&other);
    for (const Clip* target : targets) {
      // A partner that is listed too was already changed along with the earlier clip.
      if (contains(done, target->id)) continue;
      done.push_back(target->id);
      // Partners come from a plain scan of the timeline and not from clip_for_edit, so their lanes
      // have to be checked here.
      if (timeline.lane_locked(target->track, target->lane_index))
        return std::unexpected(CoreError::lane_locked(target->track, target->lane_index));
      Clip copy = *target;
      copy.media_id = file.id;
      copy.source_in = Time{*point};
      // A partner has nothing to play from a file without audio, so it is muted. A file with audio
      // leaves the muted flag as it was.
      if (target != &clip && !file.has_audio) copy.muted = true;
      if (!(copy == *target)) edit::push_clip_changed(list, *target, std::move(copy));
    }
  }
  return list;
}

// The picture look a filled layer keeps: its rounded corners and shadow.
model::clip::ImageContent filled_content(const Clip& clip) {
  model::clip::ImageContent image;
  if (!clip.content) return image;
  std::visit(
      [&](const auto& old) {
        using T = std::decay_t<decltype(old)>;
        if constexpr (std::is_same_v<T, model::clip::ShapeContent> ||
                      std::is_same_v<T, model::clip::ImageContent>) {
          image.corner_radius = old.corner_radius;
          image.corners = old.corners;
          image.shadow = old.shadow;
        }
      },
      static_cast<const model::clip::ClipContentBase&>(*clip.content));
  return image;
}

// With content present its type decides, whatever the clip's kind says. The kind counts only for a
// clip that has no content.
bool fillable(const Clip& clip) {
  if (!clip.content) return clip.kind == ClipKind::Image || clip.kind == ClipKind::Overlay;
  return std::holds_alternative<model::clip::ShapeContent>(*clip.content) ||
         std::holds_alternative<model::clip::ImageContent>(*clip.content);
}

// Turns each shape or picture into a layer showing the media from its start. Layers outside the
// pictures track move to new lanes there, and the lane order is rebuilt to match.
Result fill_layers(const Project& project, std::span<const ClipId> ids, const MediaRef& media) {
  const Timeline& timeline = project.timeline;
  // The next free lane on top of the pictures track; 65536 when none is left.
  std::uint32_t next_lane = 0;
  for (const Clip& c : timeline.clips)
    if (c.track == TrackKind::Images)
      next_lane = std::max<std::uint32_t>(next_lane, std::uint32_t{c.lane_index} + 1);

  std::vector<LaneKey> order = timeline.lane_stack();
  bool moved = false;
  ChangeList list;
  std::vector<ClipId> done;
  for (const ClipId& id : ids) {
    auto found = timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& clip = **found;
    if (!fillable(clip))
      return std::unexpected(
          CoreError::invalid("clip " + id.to_string() + " isn't a shape or picture"));
    if (contains(done, id)) continue;
    done.push_back(id);

    Clip copy = clip;
    copy.kind = media.kind == MediaKind::image ? ClipKind::Image : ClipKind::Overlay;
    copy.media_id = media.id;
    copy.source_in = Time{};
    copy.content = filled_content(clip);
    // Each moved layer gets a lane of its own: with picture lanes 0 and 2 in use, the first goes
    // to 3 and the next to 4. The counter is 32 bits wide, so it can pass the last lane without
    // wrapping to 0.
    if (clip.track != TrackKind::Images) {
      if (next_lane > model::timeline::last_lane)
        return std::unexpected(model::timeline::no_free_lane_error(TrackKind::Images));
      const auto lane = static_cast<std::uint16_t>(next_lane);
      if (timeline.lane_locked(TrackKind::Images, lane))
        return std::unexpected(CoreError::lane_locked(TrackKind::Images, lane));
      copy.track = TrackKind::Images;
      copy.lane_index = lane;
      ++next_lane;
      // Right above its old lane, so the layer keeps its place in the picture.
      const LaneKey old{clip.track, clip.lane_index};
      auto at = std::find(order.begin(), order.end(), old);
      order.insert(at == order.end() ? at : at + 1, LaneKey{TrackKind::Images, lane});
      moved = true;
    }
    if (!(copy == clip)) edit::push_clip_changed(list, clip, std::move(copy));
  }
  // One stack change covers all the moves. Without a move nothing is recorded, even if the order
  // from lane_stack differs from the stored one.
  if (moved && order != timeline.stack)
    list.emplace_back(edit::change::StackChanged{timeline.stack, std::move(order)});
  return list;
}

}  // namespace

Result run(const Project& project, const ClipReplaceMedia& args) {
  if (args.clip_ids.empty()) return std::unexpected(empty_clip_ids_error());
  const MediaRef* media = find_media(project, args.media_id);
  if (!media) return std::unexpected(CoreError::invalid("no media " + args.media_id.to_string()));
  if (media->kind == MediaKind::audio) return sound_swap(project, args.clip_ids, *media);
  // A single id that is missing or not footage makes this false and sends the whole list on to the
  // layer paths. source_in is used by the footage path alone.
  const bool all_footage =
      std::all_of(args.clip_ids.begin(), args.clip_ids.end(), [&](const ClipId& id) {
        const Clip* c = project.timeline.find_clip(id);
        return c && is_footage(c->kind);
      });
  if (media->kind == MediaKind::video && all_footage)
    return footage_swap(project, args.clip_ids, *media, args.source_in);
  // A layer holding a catalogue item's picture place fills that value, and the item is rebuilt.
  if (auto item = preset::fill_preset_media(project, args.clip_ids, args.media_id))
    return std::move(*item);
  return fill_layers(project, args.clip_ids, *media);
}

}  // namespace qm_core::commands::clip::clip_replace_media
