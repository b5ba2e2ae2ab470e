/*
 * Makes trimmed copies of clips and checks that the results are allowed. trim_edge moves one edge
 * of a copy, check_source_range tests whether a clip stays within its media file, and roll_cut
 * combines the two to move the cut between two clips, recording changes only once both pass.
 * trim_edge does not run the file check itself, so its callers have to. Failures come back as
 * invalid errors whose text gives times in seconds or microseconds.
 */
#include "qm/core/logic/trim_checks.hpp"

#include <cstdlib>
#include <string>

#include "qm/core/logic/clip_selection.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

using model::timeline::clip_end;

namespace {

using model::clip::Clip;
using model::media::MediaKind;
using model::media::MediaRef;

const MediaRef* media_of(std::span<const MediaRef> media, const Clip& clip) {
  if (!clip.media_id) return nullptr;
  for (const MediaRef& m : media)
    if (m.id == *clip.media_id) return &m;
  return nullptr;
}

}  // namespace

std::string seconds_text(std::int64_t us) {
  // Rounded to whole milliseconds, halves away from zero, without overflowing at the limits.
  const bool negative = us < 0;
  // Negating as unsigned also works for the lowest 64-bit value, which has no positive signed
  // counterpart.
  const std::uint64_t mag =
      negative ? std::uint64_t{0} - static_cast<std::uint64_t>(us) : static_cast<std::uint64_t>(us);
  const std::uint64_t ms = mag / 1000 + (mag % 1000 >= 500 ? 1 : 0);
  std::string frac = std::to_string(ms % 1000);
  // Pads to three digits, so 5 ms reads 0.005 and not 0.5.
  frac.insert(0, 3 - frac.size(), '0');
  // The sign is dropped when the value rounds to zero: -400 µs gives 0.000, while -1500500 µs
  // gives -1.501.
  return (negative && ms != 0 ? "-" : "") + std::to_string(ms / 1000) + "." + frac;
}

std::expected<void, edit::CoreError> check_source_range(std::span<const MediaRef> media,
                                                        const Clip& clip) {
  // Looped and play-once clips, clips without known media and still images pass without any range
  // check.
  if (clip.looped || clip.play_once) return {};
  const MediaRef* m = media_of(media, clip);
  if (!m || m->kind == MediaKind::image) return {};
  if (clip.source_in.us < 0)
    return std::unexpected(edit::CoreError::invalid(
        "that would start " + seconds_text(time::saturating_sub(0, clip.source_in.us)) +
        " s before the beginning of the file"));
  // Comes after the in-point test, so a negative in-point is refused even when the file's length
  // is unknown.
  if (!m->duration) return {};
  const model::timing::TimeMap map = clip.time_map();
  // The time map turns timeline length into source length. At double speed a 4 s clip shows 8 s;
  // from an in-point of 3 s it ends at 11 s, which is 1 s past a 10 s file.
  const double shown = model::timing::source_offset(map, static_cast<double>(clip.duration.us));
  const std::int64_t end = time::saturating_add(clip.source_in.us, time::round_saturating(shown));
  const std::int64_t length = m->duration->us;
  if (end > time::saturating_add(length, source_end_tolerance.us))
    return std::unexpected(edit::CoreError::invalid(
        "that would read " + seconds_text(time::saturating_sub(end, length)) +
        " s past the end of the file (it is " + seconds_text(length) + " s long; the clip shows " +
        seconds_text(time::round_saturating(shown)) + " s of it)"));
  return {};
}

// Works on a copy and can lengthen the clip as well as shorten it: the moved edge is only held
// against the opposite one.
std::expected<Clip, edit::CoreError> trim_edge(const model::project::Project& project,
                                               const Clip& clip, Edge edge, Time t) {
  std::optional<Time> length;
  if (const MediaRef* m = media_of(project.media, clip)) length = m->duration;
  Clip out = clip;
  const Time end = clip_end(clip);
  if (edge == Edge::end) {
    if (!(clip.start < t))
      return std::unexpected(
          edit::CoreError::invalid("the end must stay after the start of the clip"));
    out.keep_part(Time{}, time::saturating_sub(t, clip.start), length.has_value(),
                  length.value_or(Time{}));
    return out;
  }
  if (!(t < end))
    return std::unexpected(
        edit::CoreError::invalid("the start must stay before the end of the clip"));
  // Negative when the start moves earlier: a clip from 5 s to 9 s trimmed to start at 4 s gives -1
  // s and a new length of 5 s.
  const Time moved = time::saturating_sub(t, clip.start);
  // Shifting the offset by the same amount keeps the skeleton in step with the part of the clip
  // that remains.
  if (out.skeleton)
    out.skeleton->time_offset = time::saturating_add(out.skeleton->time_offset, moved);
  out.keep_part(moved, time::saturating_sub(end, t), length.has_value(), length.value_or(Time{}));
  out.start = t;
  return out;
}

std::expected<void, edit::CoreError> roll_cut(const model::project::Project& project,
                                              const Clip& before, const Clip& after, Time cut,
                                              edit::ChangeList& changes) {
  const Time after_end = clip_end(after);
  // Only rules out a cut outside the two clips. The minimum length named in the message is
  // enforced after trimming.
  if (!(before.start < cut && cut < after_end))
    return std::unexpected(edit::CoreError::invalid(
        "the cut must stay inside both clips: between " +
        std::to_string(time::saturating_add(before.start.us, shortest_piece.us)) + " and " +
        std::to_string(time::saturating_sub(after_end.us, shortest_piece.us)) + " µs"));
  // Both edges go to the same time, so the two clips meet at the cut afterwards. Whether they met
  // before is not checked here.
  auto a = trim_edge(project, before, Edge::end, cut);
  if (!a) return std::unexpected(std::move(a.error()));
  auto b = trim_edge(project, after, Edge::start, cut);
  if (!b) return std::unexpected(std::move(b.error()));
  if (a->duration.us < shortest_piece.us)
    return std::unexpected(
        edit::CoreError::invalid("the clip before the cut would be shorter than a frame"));
  if (b->duration.us < shortest_piece.us)
    return std::unexpected(
        edit::CoreError::invalid("the clip after the cut would be shorter than a frame"));
  if (auto ok = check_source_range(project.media, *a); !ok) return ok;
  if (auto ok = check_source_range(project.media, *b); !ok) return ok;
  // Recorded only after each test on both clips has passed, so a refused roll leaves `changes` as
  // it was.
  edit::push_clip_changed(changes, before, std::move(*a));
  edit::push_clip_changed(changes, after, std::move(*b));
  return {};
}

std::vector<const Clip*> linked_clips_with_same_span(std::span<const Clip> clips,
                                                     const Clip& clip) {
  if (!clip.link) return {};
  // The clip supplies both the link to look for and the span to compare with.
  return linked_clips_with_same_span(clips, clip, *clip.link, clip);
}

std::expected<void, edit::CoreError> check_heavy_effect_length(
    const model::project::Project& project, const Clip& clip) {
  if (!clip.content) return {};
  const auto* lab = std::get_if<model::clip::LabEffectContent>(&*clip.content);
  if (!lab) return {};
  for (const auto& e : project.effects) {
    if (e->id != lab->effect) continue;
    // An effect with no clip description counts as heavy, so the limit applies to it too. A length
    // exactly at the limit is accepted.
    const bool heavy = !e->clip || e->clip->cost_class == model::clip_effect::CostClass::heavy;
    if (heavy && clip.duration.us > heavy_effect_limit.us)
      return std::unexpected(
          edit::CoreError::invalid("\"" + e->name + "\" is a heavy effect: it runs at most 3 s"));
    return {};
  }
  // An effect the project does not hold is not an error here.
  return {};
}

}  // namespace qm_core::logic
