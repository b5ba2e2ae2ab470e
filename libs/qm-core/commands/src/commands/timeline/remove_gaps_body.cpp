/*
 * Closes the gaps on one timeline lane and carries along what belongs to its clips; the project is
 * only read, and the result is a change list. `run` places the lane's clips and records a `Move`
 * for each, moved or not. With linked clips asked for, those moves drive the rest: zooms are
 * adjusted if this is the main lane, then clips elsewhere look for a move to copy, by link or
 * shared recording first and by track second. Followers are checked for collisions only once all
 * of them are planned.
 */
#include "commands/body.hpp"
#include "qm/core/commands/timeline/remove_gaps.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "logic/zooms.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/zoom.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::timeline {

namespace remove_gaps {

namespace {

using model::clip::Clip;
using model::clip::TrackKind;
using model::timeline::clip_end;
using time::saturating_add;
using time::saturating_sub;

// In microseconds, so 80 ms; the comparisons are strict, and a difference of exactly 80 ms no
// longer matches.
constexpr std::int64_t capture_match = 80000;

// |a − b| without overflow.
std::uint64_t distance(Time a, Time b) {
  // Subtracting as unsigned, larger minus smaller, holds even the span from the lowest to the
  // highest int64, which a signed result could not.
  return a.us >= b.us ? static_cast<std::uint64_t>(a.us) - static_cast<std::uint64_t>(b.us)
                      : static_cast<std::uint64_t>(b.us) - static_cast<std::uint64_t>(a.us);
}

bool is_capture_track(TrackKind t) {
  return t == TrackKind::Camera || t == TrackKind::Microphone || t == TrackKind::SystemAudio ||
         t == TrackKind::InteractionSounds;
}

struct Move {
  const Clip* clip;
  Time delta;
};

struct Follower {
  const Clip* clip;
  Time start;  // where it goes
};

std::optional<TrackKind> main_track(const Project& project) {
  // The order is the priority: Camera counts as main only when Screen has no clip on lane 0, and
  // Broll only when both have none.
  for (TrackKind t : {TrackKind::Screen, TrackKind::Camera, TrackKind::Broll})
    if (std::any_of(project.timeline.clips.begin(), project.timeline.clips.end(),
                    [&](const Clip& c) { return c.track == t && c.lane_index == 0; }))
      return t;
  return std::nullopt;
}

// The holes of the lane as it is, from 0: what closing every gap takes out.
std::vector<model::zoom::TimeSpan> lane_gaps(const std::vector<const Clip*>& lane) {
  std::vector<model::zoom::TimeSpan> gaps;
  Time covered{};
  for (const Clip* c : lane) {
    // Clips at 2–5 s and 7–9 s give the gaps (0, 2 s) and (5 s, 2 s), as start and length. This
    // relies on the lane being in start order.
    if (c->start > covered) gaps.push_back({covered, saturating_sub(c->start, covered)});
    // The maximum keeps a short clip inside a longer one from pulling the covered end back and
    // inventing a gap.
    covered = std::max(covered, clip_end(*c));
  }
  return gaps;
}

// The moved lane clip that `o` belongs with by link or by being the same recording's sound;
// of several, the one whose start is nearest.
const Move* linked_move(const Clip& o, const std::vector<Move>& moves) {
  const Move* best = nullptr;
  std::uint64_t best_distance = 0;
  for (const Move& m : moves) {
    // An unmoved clip is passed over, so another linked clip that did move can still be found.
    if (m.delta.us == 0) continue;
    const Clip& c = *m.clip;
    const bool same_link = o.link && c.link && *o.link == *c.link;
    const bool own_sound =
        o.media_id && c.media_id && *o.media_id == *c.media_id && o.start == c.start;
    if (!same_link && !own_sound) continue;
    const std::uint64_t d = distance(o.start, c.start);
    // Strictly nearer, so on a tie the earlier lane clip stays.
    if (!best || d < best_distance) {
      best = &m;
      best_distance = d;
    }
  }
  return best;
}

// The first lane clip (moved or not) that a clip on a follower track belongs with.
const Move* track_move(const Clip& o, const std::vector<Move>& moves) {
  for (const Move& m : moves) {
    const Clip& c = *m.clip;
    // Capture clips must match in both start and length; on other tracks it is enough that the
    // clip starts while the lane clip plays, its end excluded.
    const bool with = is_capture_track(o.track)
                          ? distance(o.start, c.start) < capture_match &&
                                distance(o.duration, c.duration) < capture_match
                          : c.start <= o.start && o.start < clip_end(c);
    if (with) return &m;
  }
  return nullptr;
}

// Ends are exclusive: 0–3 s and 3–5 s only touch and don't overlap.
bool spans_overlap(Time a, Time a_length, Time b, Time b_length) {
  return a < saturating_add(b, b_length) && b < saturating_add(a, a_length);
}

// Followers that would land on another clip of their own lane are dropped, one at a time, the
// check starting over after each drop since a dropped follower stays where it was.
void drop_landing_on_others(const Project& project, std::vector<Follower>& followers) {
  // Other followers count at their planned start, so clips that move together don't block each
  // other.
  const auto position = [&](const Clip& x) {
    for (const Follower& f : followers)
      if (f.clip == &x) return f.start;
    return x.start;
  };
  // The restart can't loop forever, since each one follows a drop that shortens the list.
  for (std::size_t i = 0; i < followers.size();) {
    const Follower& f = followers[i];
    bool lands_on = false;
    for (const Clip& x : project.timeline.clips) {
      if (&x == f.clip || x.track != f.clip->track || x.lane_index != f.clip->lane_index) continue;
      if (spans_overlap(f.start, f.clip->duration, position(x), x.duration)) {
        lands_on = true;
        break;
      }
    }
    if (lands_on) {
      followers.erase(followers.begin() + static_cast<std::ptrdiff_t>(i));
      i = 0;
    } else {
      ++i;
    }
  }
}

}  // namespace

Result run(const Project& project, const TimelineRemoveGaps& args) {
  const auto& timeline = project.timeline;
  if (timeline.lane_locked(args.track, args.lane_index))
    return std::unexpected(edit::CoreError::lane_locked(args.track, args.lane_index));
  const std::vector<const Clip*> lane = timeline.lane_clips(args.track, args.lane_index);
  const auto selected = [&](const Clip& c) {
    return std::find(args.clip_ids.begin(), args.clip_ids.end(), c.id) != args.clip_ids.end();
  };

  edit::ChangeList out;
  std::vector<Move> moves;
  Time end{};
  bool first_selected_seen = false;
  for (const Clip* c : lane) {
    Time start = end;
    if (!args.clip_ids.empty()) {
      // With ids given, unselected clips and the first selected one stay put. Later selected clips
      // close up to the furthest end so far, and `min` keeps them from moving right. Without ids
      // the lane is packed from 0: clips at 2–5 s and 7–9 s go to 0 and 3 s.
      start = c->start;
      if (selected(*c)) {
        if (first_selected_seen) start = std::min(c->start, end);
        first_selected_seen = true;
      }
    }
    if (start != c->start) {
      Clip after = *c;
      after.start = start;
      edit::push_clip_changed(out, *c, std::move(after));
    }
    // Unmoved clips are recorded too, because `track_move` may match one, and its zero delta then
    // keeps the follower in place.
    moves.push_back({c, saturating_sub(start, c->start)});
    end = std::max(end, saturating_add(start, c->duration));
  }
  if (!args.with_linked) return out;

  if (const auto main = main_track(project); main && *main == args.track && args.lane_index == 0)
    logic::shift_zooms_for_removed_time(timeline.zooms, lane_gaps(lane), out);

  std::vector<Follower> followers;
  for (const Clip& o : timeline.clips) {
    if (o.track == args.track && o.lane_index == args.lane_index) continue;
    const Move* m = linked_move(o, moves);
    // Only ungrouped clips on a track listed in `follow` may match by position; a link or shared
    // recording needs neither condition.
    if (!m && !o.group && !lane.empty() &&
        std::find(args.follow.begin(), args.follow.end(), o.track) != args.follow.end())
      m = track_move(o, moves);
    if (!m) continue;
    // A follower at 1 s with a delta of −2 s stops at 0 instead of going negative.
    const Time start = std::max(Time{}, saturating_add(o.start, m->delta));
    if (start != o.start) followers.push_back({&o, start});
  }
  drop_landing_on_others(project, followers);
  for (const Follower& f : followers) {
    Clip after = *f.clip;
    after.start = f.start;
    edit::push_clip_changed(out, *f.clip, std::move(after));
  }
  return out;
}

}  // namespace remove_gaps

}  // namespace qm_core::commands::timeline
