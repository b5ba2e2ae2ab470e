/*
 * Cuts a clip in two at a point in time. split_point turns a time or a fraction into a point
 * strictly inside the clip; split_clip then copies the clip twice and trims each copy to its side.
 * Settings that belong to one end, such as the exit animation, are dropped from the other piece,
 * while keyframes, text animation and caption words are shared out and re-timed from the cut.
 * split_clip does not check the point itself, so it has to be validated first. The project is only
 * read, and both pieces are returned by value.
 */
#include "qm/core/logic/split.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "logic/range_cut.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

using model::timeline::clip_end;

namespace {

using model::animation::AnimProp;
using model::animation::Keyframe;
using model::clip::Clip;
using model::clip::ClipKind;
using model::clip::TextContent;

// The media's length when the clip's media is in the project and has one.
std::optional<Time> media_length_of(const model::project::Project& project, const Clip& clip) {
  if (!clip.media_id) return std::nullopt;
  for (const auto& m : project.media)
    if (m.id == *clip.media_id) return m.duration;
  return std::nullopt;
}

TextContent* text_of(Clip& clip) {
  return clip.content ? std::get_if<TextContent>(&*clip.content) : nullptr;
}

// The word times of a piece, from its own start: times before it become 0.
std::vector<Time> times_from(const std::vector<Time>& times, std::size_t from, std::size_t to,
                             Time offset) {
  std::vector<Time> out;
  for (std::size_t i = from; i < to; ++i) {
    // A word spoken before the cut can still be given to the second piece, because
    // split_caption_words leaves neither piece empty. A word at 900 ms with the cut at 1000 ms
    // would start at -100 ms, so it is held at 0.
    const Time t = time::saturating_sub(times[i], offset);
    out.push_back(t.us <= 0 ? Time{} : t);
  }
  return out;
}

// Step 7: a caption's words go to the piece they are spoken in.
bool split_caption_words(const Clip& clip, Time offset, Clip& first, Clip& second) {
  // On every false return the pieces are left untouched and both keep the full text they were
  // copied with.
  if (clip.kind != ClipKind::Caption || !clip.content) return false;
  const auto* text = std::get_if<TextContent>(&*clip.content);
  if (!text || !text->spans.empty()) return false;
  const std::optional<CaptionWords> caption = usable_caption_words(clip);
  if (!caption || caption->words.size() < 2) return false;
  const std::vector<std::string>& words = caption->words;
  const std::vector<Time>& times = caption->times;
  std::size_t k = 0;
  for (const Time& t : times)
    if (t < offset) ++k;
  // The count is the index of the second piece's first word only while the times are sorted. Words
  // at 0, 400 and 900 ms cut at 500 ms give 2; cut at 1000 ms they give 3, clamped to 2 so that
  // the second piece keeps a word.
  k = std::clamp<std::size_t>(k, 1, words.size() - 1);
  set_caption_words(first, {words.begin(), words.begin() + static_cast<std::ptrdiff_t>(k)},
                    times_from(times, 0, k, Time{}));
  set_caption_words(second, {words.begin() + static_cast<std::ptrdiff_t>(k), words.end()},
                    times_from(times, k, words.size(), offset));
  return true;
}

// Reads only the original clip's keys and rebuilds both lists, so any keys the pieces already held
// are discarded.
void split_keyframes(const Clip& clip, Time offset, Clip& first, Clip& second) {
  first.keyframes.clear();
  second.keyframes.clear();
  for (const Keyframe& k : clip.keyframes)
    if (k.time <= offset) first.keyframes.push_back(k);

  std::vector<AnimProp> props;
  for (const Keyframe& k : clip.keyframes)
    if (std::find(props.begin(), props.end(), k.property) == props.end())
      props.push_back(k.property);

  for (AnimProp p : props) {
    const Keyframe* before = nullptr;
    const Keyframe* after = nullptr;
    const Keyframe* first_of_prop = nullptr;
    bool at_cut = false;
    for (const Keyframe& k : clip.keyframes) {
      if (k.property != p) continue;
      if (!first_of_prop) first_of_prop = &k;
      if (k.time == offset) at_cut = true;
      if (k.time <= offset) {
        // Among keys at the same time the last in the list wins here, while the search after the
        // cut keeps the first.
        if (!before || k.time >= before->time) before = &k;
      } else if (!after || k.time < after->time) {
        after = &k;
      }
    }
    float value = 0;
    // The value at the cut is interpolated: keys of 0 at 0 ms and 10 at 1000 ms, cut at 400 ms,
    // give t = 0.4 and, with a linear easing, 4.
    if (before && after) {
      const double span = std::max<double>(
          static_cast<double>(time::saturating_sub(after->time, before->time).us), 1.0);
      const float t = static_cast<float>(
          static_cast<double>(time::saturating_sub(offset, before->time).us) / span);
      value = before->value + (after->value - before->value) * before->easing.apply(t);
    } else {
      // With keys on one side only, the nearest value is held. Each listed property has at least
      // one key, so one of the two pointers is set.
      value = before ? before->value : after->value;
    }
    const model::animation::Easing easing = before ? before->easing : first_of_prop->easing;
    // A closing key is needed only if the curve went on past the cut; a key exactly at the cut was
    // already copied above.
    if (after && !at_cut) first.keyframes.push_back(Keyframe{p, offset, value, easing, false});
    // Opens the second piece at the value where the first one stops. It also stands in for a key
    // exactly at the cut, which the loop below leaves out.
    second.keyframes.push_back(Keyframe{p, Time{}, value, easing, false});
    for (const Keyframe& k : clip.keyframes) {
      if (k.property != p || k.time <= offset) continue;
      Keyframe moved = k;
      moved.time = time::saturating_sub(k.time, offset);
      second.keyframes.push_back(moved);
    }
  }
}

}  // namespace

std::expected<Time, edit::CoreError> split_point(const Clip& clip, Time at,
                                                 std::optional<double> fraction) {
  Time t = at;
  if (fraction) {
    // A given fraction overrides `at`: 0.25 of a 4 s clip starting at 2 s is 3 s. Fractions 0 and
    // 1 land on the edges and are refused below.
    const double product = static_cast<double>(clip.duration.us) * *fraction;
    t = time::saturating_add(clip.start, Time{time::round_saturating(product)});
  }
  if (!(clip.start < t && t < clip_end(clip)))
    return std::unexpected(edit::CoreError::invalid("the split point must be inside the clip"));
  return t;
}

std::pair<Clip, Clip> split_clip(const model::project::Project& project, const Clip& clip,
                                 Time at) {
  const Time offset = time::saturating_sub(at, clip.start);
  const std::optional<Time> media_length = media_length_of(project, clip);
  // An unknown length becomes zero below, so this flag is what tells keep_part whether the length
  // is real.
  const bool wrap = media_length.has_value();
  const Time length = media_length.value_or(Time{});

  Clip first = clip;
  first.keep_part(Time{}, offset, wrap, length);
  first.anim.out.reset();

  Clip second = clip;
  // The first piece keeps the original id, so references to the clip go on meaning its opening
  // part.
  second.id = ClipId::random();
  second.keep_part(offset, time::saturating_sub(clip.duration, offset), wrap, length);
  second.anim.in.reset();
  second.transition_in.reset();
  second.preset_ref.reset();
  if (second.flex) second.flex->tree.reset();
  if (second.skeleton)
    second.skeleton->time_offset = time::saturating_add(second.skeleton->time_offset, offset);

  split_keyframes(clip, offset, first, second);

  if (clip.kind != ClipKind::Caption) {
    if (TextContent* t = text_of(first); t && t->animator) t->animator->leave.reset();
    if (TextContent* t = text_of(second); t && t->animator) {
      // These times may go negative, unlike caption times: a 200 ms delay cut at 500 ms becomes
      // -300 ms, so the animation carries on instead of starting again.
      t->animator->delay = time::saturating_sub(t->animator->delay, offset);
      for (Time& w : t->animator->times) w = time::saturating_sub(w, offset);
    }
  } else {
    split_caption_words(clip, offset, first, second);
  }
  return {std::move(first), std::move(second)};
}

std::optional<model::timeline::LaneKey> main_picture_lane(
    const model::timeline::Timeline& timeline) {
  using model::clip::TrackKind;
  // The track order decides, not the clip order: a screen clip on lane 0 wins over a camera clip
  // listed before it.
  for (TrackKind track : {TrackKind::Screen, TrackKind::Camera, TrackKind::Broll})
    for (const Clip& c : timeline.clips)
      if (c.track == track && c.lane_index == 0) return model::timeline::LaneKey{track, 0};
  return std::nullopt;
}

}  // namespace qm_core::logic
