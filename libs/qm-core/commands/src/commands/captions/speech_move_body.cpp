/*
 * Moves a stretch of the timeline to another place, while what lies between slides the other way
 * to fill the hole. One Shift maps old times to new ones for clips and zooms alike, so they stay
 * in step. A clip that no edge of the move crosses is shifted whole; captions and speech clips
 * that are crossed are split there, and each piece is mapped by its start. The result is a list of
 * changes, and the project is only read.
 */
#include "commands/body.hpp"
#include "qm/core/commands/captions/speech_move.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "logic/range_cut.hpp"
#include "logic/speech_words.hpp"
#include "qm/core/logic/cut_times.hpp"
#include "qm/core/model/media/words.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::captions {

namespace {

using model::clip::Clip;
using time::saturating_add;
using time::saturating_sub;

}  // namespace

namespace speech_move {

namespace {

// In microseconds, so 1 ms: a split piece shorter than this is dropped instead of becoming a clip.
constexpr std::int64_t shortest_piece = 1000;

// Where a timeline time goes: the stretch lands at `to`, and what lies between the stretch and
// `to` moves the other way by the stretch's length. Each time is worked out from the nearest
// edge, so that a stretch that lands at the 64-bit limits still lands exactly at `to`.
struct Shift {
  // The stretch is [s, e), t is its target and length is e − s. The target must lie outside the
  // stretch and off both its edges, which run checks before building a Shift.
  Time s, e, t;
  Time length;

  // Ranges are half-open, so each time falls under one rule. Moving 2–4 to 10 sends 3 to 9 and 7
  // to 5; moving 8–10 back to 3 sends 9 to 4 and 5 to 7. Times outside the affected part come back
  // unchanged.
  Time moved(Time x) const {
    if (s < t) {
      if (s <= x && x < e) return saturating_sub(t, saturating_sub(e, x));
      if (e <= x && x < t) return saturating_sub(x, length);
    } else {
      if (s <= x && x < e) return saturating_add(t, saturating_sub(x, s));
      if (t <= x && x < s) return saturating_add(x, length);
    }
    return x;
  }
};

// The boundaries of a span cut at the times of the move that lie inside it.
std::vector<Time> bounds_of(const Shift& shift, Time low, Time high) {
  // Neighbouring bounds enclose a part that no edge of the move crosses, so mapping its start is
  // enough to move all of it. Just two bounds mean that the span isn't split.
  std::vector<Time> b{low};
  for (Time p : logic::cut_times_inside({shift.s, shift.e, shift.t}, low, high)) b.push_back(p);
  b.push_back(high);
  return b;
}

void move_caption(const Clip& clip, const std::vector<Time>& bounds, const Shift& shift,
                  edit::ChangeList& out) {
  const auto words = logic::usable_caption_words(clip);
  // A caption without usable words can't be divided by them, so it stays whole and in place with
  // no change recorded.
  if (!words) return;
  std::vector<Clip> pieces;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const Time lo = bounds[i], hi = bounds[i + 1];
    std::vector<std::string> kept;
    std::vector<Time> times;
    for (std::size_t w = 0; w < words->words.size(); ++w) {
      // Word times count from the caption's start, while the bounds are timeline times. A word
      // exactly on a bound belongs to the piece that begins there, so it is never in two pieces.
      const Time at = saturating_add(clip.start, words->times[w]);
      if (!(lo <= at && at < hi)) continue;
      kept.push_back(words->words[w]);
      times.push_back(saturating_sub(at, lo));
    }
    if (kept.empty() || saturating_sub(hi, lo).us < shortest_piece) continue;
    Clip piece = clip;
    // The first piece kept inherits the caption's id, and later ones need fresh ids to stay
    // distinct.
    if (!pieces.empty()) piece.id = ClipId::random();
    piece.start = shift.moved(lo);
    piece.duration = saturating_sub(hi, lo);
    piece.keyframes.clear();
    logic::set_caption_words(piece, kept, times);
    pieces.push_back(std::move(piece));
  }
  // The removal goes in before the additions because the first piece carries the same id as the
  // removed clip.
  edit::push_clip_removed(out, clip);
  for (Clip& p : pieces) edit::push_clip_added(out, std::move(p));
}

void move_speech_clip(const Clip& clip, const std::vector<Time>& bounds, const Shift& shift,
                      edit::ChangeList& out) {
  edit::push_clip_removed(out, clip);
  bool first = true;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const Time lo = bounds[i], hi = bounds[i + 1];
    // Skipping happens before `first` is cleared, so a sliver at the front doesn't use up the
    // first-piece role passed to speech_piece.
    if (saturating_sub(hi, lo).us < shortest_piece) continue;
    Clip piece = logic::speech_piece(clip, lo, hi, first);
    first = false;
    piece.start = shift.moved(lo);
    edit::push_clip_added(out, std::move(piece));
  }
}

}  // namespace

Result run(const Project& project, const SpeechMove& args) {
  if (!args.media_id && !logic::has_transcribed_speech(project))
    return std::unexpected(logic::nothing_transcribed());
  if (!(args.end > args.start)) return std::unexpected(edit::CoreError::invalid("nothing to move"));
  // Together with the next check this leaves the target strictly before or strictly after the
  // stretch, the two cases that Shift tells apart.
  if (args.start < args.to && args.to < args.end)
    return std::unexpected(edit::CoreError::invalid("words can't go inside themselves"));
  if (args.to == args.start || args.to == args.end)
    return std::unexpected(edit::CoreError::invalid("the words are already there"));

  const Shift shift{args.start, args.end, args.to, saturating_sub(args.end, args.start)};
  const auto& timeline = project.timeline;
  edit::ChangeList out;
  for (const Clip& clip : timeline.clips) {
    const std::vector<Time> bounds = bounds_of(shift, clip.start, model::timeline::clip_end(clip));
    // Holds for clips of every kind: one lying wholly inside a moved part goes along, and one
    // whose start maps to itself yields no change.
    if (bounds.size() == 2) {
      const Time to = shift.moved(clip.start);
      if (to == clip.start) continue;
      Clip after = clip;
      after.start = to;
      edit::push_clip_changed(out, clip, std::move(after));
    } else if (clip.kind == model::clip::ClipKind::Caption) {
      move_caption(clip, bounds, shift, out);
    } else if (logic::is_speech_clip(clip)) {
      move_speech_clip(clip, bounds, shift, out);
    }
    // Anything else across an edge (music, titles, B-roll) stays whole where it is.
  }
  for (const auto& zoom : timeline.zooms) {
    // A zoom crossed by an edge of the move stays where it is, as it is not split.
    if (!logic::cut_times_inside({shift.s, shift.e, shift.t}, zoom.range.start, zoom.range.end)
             .empty())
      continue;
    const Time to = shift.moved(zoom.range.start);
    if (to == zoom.range.start) continue;
    auto after = zoom;
    // The end moves by the same amount as the start, so the zoom keeps its length. Mapping the end
    // by itself could go wrong, since an end lying exactly on an edge already belongs to the next
    // part.
    after.range = {to, saturating_add(zoom.range.end, saturating_sub(to, zoom.range.start))};
    out.push_back(edit::change::ZoomChanged{zoom, std::move(after)});
  }
  return out;
}

}  // namespace speech_move

}  // namespace qm_core::commands::captions
