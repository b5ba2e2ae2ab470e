/*
 * Answers questions about clips that share a lane or play within a time range, and prunes clip
 * lists. The searches walk the clips in list order without changing them. Several take a starting
 * answer (`count`, `t`, `gap`, `best`) and hand it back when no clip improves on it, so one call's
 * result can seed the next. A clip that ends at `from` or starts at `to` doesn't count as
 * overlapping. The keep and drop functions at the end edit the given list in place.
 */
#include "qm/core/logic/lane_search.hpp"

#include "qm/core/logic/clip_selection.hpp"

#include "qm/core/model/project/lanes.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

using model::timeline::clip_end;
using model::timeline::last_lane;

namespace {

using model::clip::Clip;
using model::clip::ClipContent;
using model::clip::ClipKind;

bool same_lane(const Clip& a, const Clip& b) {
  return a.track == b.track && a.lane_index == b.lane_index;
}

// Zero or negative when the clip and the range don't meet, so callers test for a result above 0. A
// clip at 2–6 s against the range 4–10 s gives min(10, 6) − max(2, 4) = 2 s.
std::int64_t overlap_with(const Clip& c, Time from, Time to) {
  return time::saturating_sub(std::min(to, clip_end(c)).us, std::max(c.start, from).us);
}

bool is_audio_kind(ClipKind k) {
  return k == ClipKind::MicrophoneAudio || k == ClipKind::SystemAudio || k == ClipKind::Music ||
         k == ClipKind::SoundEffect || k == ClipKind::InteractionSound;
}

bool has_input_recording(const Clip& c, std::span<const model::media::MediaRef> media) {
  if (!c.media_id) return false;
  for (const auto& m : media)
    if (m.id == *c.media_id && m.input) return true;
  return false;
}

bool is_color_layer(const Clip& c) {
  return c.content && std::holds_alternative<ClipContent::ColorLayer>(*c.content);
}

const std::string* text_of(const Clip& c) {
  if (!c.content) return nullptr;
  const auto* t = std::get_if<ClipContent::Text>(&*c.content);
  return t ? &t->text : nullptr;
}

}  // namespace

std::uint16_t lanes_in_use(std::span<const Clip> clips, model::clip::TrackKind track, Time from,
                           Time to, std::uint16_t count) {
  // Counted in 32 bits so that lane 65535 plus one doesn't wrap to 0. With `count` 1, a clip of
  // this track in lane 2 that plays in the range raises `n` to 3.
  std::uint32_t n = count;
  for (const Clip& c : clips)
    if (c.track == track && c.start < to && from < clip_end(c))
      n = std::max<std::uint32_t>(n, std::uint32_t{c.lane_index} + 1);
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(n, last_lane));
}

// Raises `t` to the latest end among the clips before this one in its lane. Only clips of the same
// group count, or ungrouped ones when this clip has no group; one that reaches past this clip's
// start is passed over.
Time previous_end_in_lane(std::span<const Clip> clips, const Clip& clip, Time t) {
  for (const Clip& c : clips) {
    if (c.id == clip.id || !same_lane(c, clip)) continue;
    const bool same_group =
        (!c.group && !clip.group) || (c.group && clip.group && c.group->id == clip.group->id);
    const Time end = clip_end(c);
    if (same_group && end <= clip.start) t = std::max(t, end);
  }
  return t;
}

// Looks for a neighbour whose start lies less than 20,000 µs from this clip's end, on either side:
// with an end at 5,000,000, a start at 5,019,999 counts and one at 5,020,000 doesn't. It must also
// start before `start`; otherwise the answer has a null clip and `start` itself.
TouchingClip next_touching_clip(std::span<const Clip> clips, const Clip& clip, Time start) {
  TouchingClip best{nullptr, start};
  const Time end = clip_end(clip);
  for (const Clip& c : clips) {
    if (c.id == clip.id || !same_lane(c, clip)) continue;
    const std::int64_t d = time::saturating_sub(c.start.us, end.us);
    if (d < -19999 || d > 19999) continue;
    if (c.start < best.start) best = {&c, c.start};
  }
  return best;
}

// The result is measured from this clip's start, not its end: for a clip at 0–4 s with the next
// one at 6 s it is 6 s, unless `gap` is already smaller. Clips linked to this one don't limit it.
Time gap_to_next_clip(std::span<const Clip> clips, const Clip& clip, Time gap) {
  const Time end = clip_end(clip);
  for (const Clip& c : clips) {
    if (c.id == clip.id || !same_lane(c, clip) || c.start < end) continue;
    if (clip.link && c.link == clip.link) continue;
    gap = std::min(gap, time::saturating_sub(c.start, clip.start));
  }
  return gap;
}

Overlapping widest_audio_overlap(std::span<const Clip> clips, const Clip& reference,
                                 std::span<const ClipId> excluded, Time from, Time to,
                                 Overlapping best) {
  for (const Clip& c : clips) {
    if (c.id == reference.id || !is_audio_kind(c.kind) || id_listed(excluded, c.id)) continue;
    if (c.media_id != reference.media_id) continue;
    const std::int64_t o = overlap_with(c, from, to);
    // Only a smaller overlap is passed over, so on a tie the later clip in the list wins.
    if (o <= 0 || o < best.overlap.us) continue;
    best = {&c, Time{o}, c.track == model::clip::TrackKind::Screen};
  }
  return best;
}

Overlapping widest_input_recording(std::span<const Clip> clips, const Clip& reference,
                                   std::span<const model::media::MediaRef> media, Time from,
                                   Time to, Overlapping best) {
  for (const Clip& c : clips) {
    if (c.id == reference.id || is_color_layer(c) || !has_input_recording(c, media)) continue;
    const std::int64_t o = overlap_with(c, from, to);
    if (o <= 0) continue;
    const bool screen = c.track == model::clip::TrackKind::Screen;
    // On equal overlap a Screen clip wins over one on another track, and is never replaced by one;
    // between two of the same sort the later wins.
    if (o > best.overlap.us || (o == best.overlap.us && (screen || !best.on_screen)))
      best = {&c, Time{o}, screen};
  }
  return best;
}

// Takes the first clip in list order that overlaps at all, however briefly, where
// `widest_input_recording` compares them all.
std::optional<Overlapping> first_input_recording(std::span<const Clip> clips, const Clip& reference,
                                                 std::span<const model::media::MediaRef> media,
                                                 Time from, Time to) {
  for (const Clip& c : clips) {
    if (c.id == reference.id || is_color_layer(c) || !has_input_recording(c, media)) continue;
    const std::int64_t o = overlap_with(c, from, to);
    if (o <= 0) continue;
    return Overlapping{&c, Time{o}, c.track == model::clip::TrackKind::Screen};
  }
  return std::nullopt;
}

void keep_clips_in_set(std::vector<Clip>& clips, std::span<const ClipId> set) {
  std::erase_if(clips, [&](const Clip& c) { return !id_listed(set, c.id); });
}

void drop_clips_in_set(std::vector<Clip>& clips, std::span<const ClipId> set) {
  std::erase_if(clips, [&](const Clip& c) { return id_listed(set, c.id); });
}

// Compares track and exact text only, not time or lane. `others` must not include the clips being
// filtered, or each text clip would match itself and be dropped.
void drop_duplicate_text_clips(std::vector<Clip>& clips, std::span<const Clip> others) {
  std::erase_if(clips, [&](const Clip& c) {
    const std::string* text = text_of(c);
    if (!text) return false;
    for (const Clip& o : others)
      if (const std::string* t = text_of(o); t && o.track == c.track && *t == *text) return true;
    return false;
  });
}

void drop_unchanged_clip_pairs(std::vector<edit::change::ClipChanged>& pairs) {
  std::erase_if(pairs, [](const edit::change::ClipChanged& p) { return p.before == p.after; });
}

void drop_clip_effect(std::vector<model::clip_effect::ClipEffect>& effects,
                      const EffectId& effect) {
  std::erase_if(effects, [&](const auto& e) { return e.effect == effect; });
}

}  // namespace qm_core::logic
