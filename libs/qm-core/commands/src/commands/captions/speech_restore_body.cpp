// A range cut from a speech recording put back where it was cut.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/body.hpp"
#include "commands/text_cleanup.hpp"
#include "commands/captions/transcribed_speech.hpp"
#include "logic/filler_words.hpp"
#include "logic/range_cut.hpp"
#include "logic/speech_words.hpp"
#include "model/clip/unicode_case.hpp"
#include "qm/core/commands/captions/speech_restore.hpp"
#include "qm/core/commands/captions/transcript_word_set.hpp"
#include "qm/core/commands/marker/marker_delete.hpp"
#include "qm/core/commands/marker/marker_modify.hpp"
#include "qm/core/commands/timeline/remove_gaps.hpp"
#include "qm/core/model/clip/compare_steps.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/media/words.hpp"
#include "qm/core/model/media/word_lists.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::captions {

using model::timeline::clip_end;

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::media::MediaRef;
using model::timeline::clip_end;
using time::saturating_add;
using time::saturating_sub;

}  // namespace

namespace speech_restore {

namespace {

// Microseconds of slack, 2 ms, when source times are compared. It is unsigned to match what
// distance returns.
constexpr std::uint64_t tolerance = 2000;

// The part of its source a clip's duration plays, whole microseconds toward zero.
Time source_length(const Clip& c) {
  // Goes through the time map because a clip's duration is timeline time, which differs from
  // source time when the clip is sped up or slowed down.
  return Time{time::trunc_saturating(
      model::timing::source_offset(c.time_map(), static_cast<double>(c.duration.us)))};
}

Time source_end(const Clip& c) { return saturating_add(c.source_in, source_length(c)); }

// The clip `length` longer; keyframes past its old end go.
Clip lengthened(const Clip& c, Time length) {
  Clip copy = c;
  copy.duration = saturating_add(c.duration, length);
  // Tests against the old duration, not the copy's new one; a keyframe exactly at the old end is
  // kept.
  std::erase_if(copy.keyframes, [&](const auto& k) { return k.time > c.duration; });
  return copy;
}

}  // namespace

// Works in three steps: refuse if the range still plays, find the piece and the timeline point
// where it belongs, then open room there. The range is in source time and the room in timeline
// time. Every clip falls under at most one rule of the main loop.
Result run(const Project& project, const SpeechRestore& args) {
  const std::optional<MediaId> media_id =
      args.media_id ? args.media_id : first_transcribed_speech_media(project);
  if (!media_id) return std::unexpected(logic::nothing_transcribed());
  if (!(args.start < args.end)) return std::unexpected(CoreError::invalid("nothing to bring back"));
  const Time span = saturating_sub(args.end, args.start);
  const auto& clips = project.timeline.clips;
  const auto is_piece = [&](const Clip& c) {
    return model::media::is_recording_track(c.track) && c.media_id == *media_id;
  };

  const std::vector<const Clip*> pieces = model::media::recorded_clips_of_media(clips, *media_id);
  if (pieces.empty())
    return std::unexpected(CoreError::invalid("that recording isn't on the timeline"));
  const std::int64_t tol = static_cast<std::int64_t>(tolerance);
  // Narrows the wanted range by the slack on both sides, so a piece that just grazes it doesn't
  // count as already playing it. For 5 s to 6 s, a piece whose source ends at 5.001 s passes,
  // while one running from 4 s to 5.003 s is refused.
  const Time start_late{saturating_add(args.start.us, tol)};
  const Time end_early{saturating_sub(args.end.us, tol)};
  if (std::any_of(pieces.begin(), pieces.end(), [&](const Clip* p) {
        return p->source_in < end_early && source_end(*p) > start_late;
      }))
    return std::unexpected(CoreError::invalid("those words are already in the video"));

  const Clip* anchor = nullptr;
  Time at{};
  // Looks for the piece whose source ends last before the range, so that the words return right
  // behind what was said before them. On equal ends the later one in the list wins.
  for (const Clip* p : pieces)
    if (source_end(*p) <= start_late && (!anchor || source_end(*p) >= source_end(*anchor)))
      anchor = p;
  if (anchor) {
    at = clip_end(*anchor);
  } else {
    // Nothing earlier in the recording is on the timeline, so the words go in front of the piece
    // that follows them soonest in the source.
    for (const Clip* p : pieces)
      if (p->source_in >= end_early && (!anchor || p->source_in < anchor->source_in)) anchor = p;
    if (!anchor) return std::unexpected(CoreError::invalid("nowhere to put those words back"));
    at = anchor->start;
  }
  const double speed = anchor->speed > 0 ? static_cast<double>(anchor->speed) : 1.0;
  // Source time becomes timeline time through the anchor's speed: 3 s of source at speed 1.5 needs
  // 2 s. A speed of zero or less counts as 1, which keeps the division valid.
  const Time length{time::round_saturating(static_cast<double>(span.us) / speed)};

  // Recognises another recording that was cut at the same point: a clip of other media ends at
  // `at`, and the same media goes on there on the same track after skipping as much source as is
  // being restored. If it stops at source 10 s and resumes at 13 s, a 3 s restore makes it grow
  // over its own gap.
  const auto sync_partner = [&](const Clip& c) {
    if (!c.media_id || *c.media_id == *media_id || !model::media::is_recording_track(c.track) ||
        clip_end(c) != at)
      return false;
    const Time after_c = source_end(c);
    return std::any_of(clips.begin(), clips.end(), [&](const Clip& p) {
      return p.media_id == c.media_id && p.track == c.track && p.start == at &&
             distance(saturating_sub(p.source_in, after_c).us, span.us) <= tolerance;
    });
  };

  edit::ChangeList out;
  bool grew = false;
  // The order of the tests matters. Clips ending at the insertion point are tried for growth
  // first, then everything starting at or after it moves right. What is left and still runs past
  // it, such as music, is lengthened to keep covering the same material, unless it belongs to this
  // recording.
  for (const Clip& c : clips) {
    if (sync_partner(c)) {
      edit::push_clip_changed(out, c, lengthened(c, length));
    } else if (is_piece(c) && clip_end(c) == at &&
               distance(source_end(c).us, args.start.us) <= tolerance) {
      edit::push_clip_changed(out, c, lengthened(c, length));
      // Set only for the recording itself, not for a partner, since it decides whether a separate
      // clip is still needed.
      grew = true;
    } else if (c.start >= at) {
      Clip moved = c;
      moved.start = saturating_add(c.start, length);
      edit::push_clip_changed(out, c, std::move(moved));
    } else if (!is_piece(c) && clip_end(c) > at) {
      Clip longer = c;
      longer.duration = saturating_add(c.duration, length);
      edit::push_clip_changed(out, c, std::move(longer));
    }
  }
  // No piece could be extended, for example because the range comes before the anchor or further
  // source is missing between them. A new clip fills the room opened above.
  if (!grew) {
    // Copying the anchor carries over its track and settings. The id must be new, and the speed
    // curve goes because the length was worked out from the plain speed.
    Clip restored = *anchor;
    restored.id = ClipId::random();
    restored.start = at;
    restored.duration = length;
    restored.source_in = args.start;
    restored.speed_curve.reset();
    restored.keyframes.clear();
    edit::push_clip_added(out, std::move(restored));
  }
  return out;
}

}  // namespace speech_restore

}  // namespace qm_core::commands::captions
