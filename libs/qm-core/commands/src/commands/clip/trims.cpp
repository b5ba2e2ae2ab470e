/*
 * Moves the edges of clips on the timeline, moves the part of the file a clip plays, and cuts
 * clips in two. Each command works on copies, checks them and collects the results in a change
 * list, so a refusal halfway leaves the project as it was. Roll, slide, set duration and slip also
 * carry along the linked clips that share the clip's span, while a split picks its partners by
 * link alone. A plain trim starts from the one clip and then hands its list to the group lane
 * step.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_edit_trim.hpp"
#include "qm/core/commands/clip/clip_split.hpp"
#include "qm/core/commands/clip/clip_trim.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "commands/clip/group_lanes.hpp"
#include "logic/zooms.hpp"
#include "qm/core/logic/clip_selection.hpp"
#include "qm/core/logic/lane_search.hpp"
#include "qm/core/logic/split.hpp"
#include "qm/core/logic/trim_checks.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/zoom.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip {

using logic::Edge;
using model::clip::Clip;
using model::timeline::Timeline;

namespace {

// A lane is known by its track and index together; the same index on another track is a different
// lane.
bool same_lane(const Clip& a, const Clip& b) {
  return a.track == b.track && a.lane_index == b.lane_index;
}

// The first other clip on the clip's lane that starts where it ends.
const Clip* next_touching(const Timeline& timeline, const Clip& clip) {
  // The times must match to the microsecond: the smallest gap or overlap means the clips don't
  // touch.
  const Time end = model::timeline::clip_end(clip);
  for (const Clip& c : timeline.clips)
    if (c.id != clip.id && same_lane(c, clip) && c.start == end) return &c;
  return nullptr;
}

// The first other clip on the clip's lane that ends where it starts.
const Clip* previous_touching(const Timeline& timeline, const Clip& clip) {
  for (const Clip& c : timeline.clips)
    if (c.id != clip.id && same_lane(c, clip) && model::timeline::clip_end(c) == clip.start)
      return &c;
  return nullptr;
}

edit::CoreError shorter_than_a_frame(const char* which) {
  return edit::CoreError::invalid(std::string(which) + " would be shorter than a frame");
}

// How long the clip may play before it reads past its file: none for pictures, looping and
// play-once clips, speed curves and media of unknown length.
std::optional<Time> file_limit(const Project& project, const Clip& clip) {
  const auto* m = media_of(project, clip);
  if (!m || m->kind == model::media::MediaKind::image || !m->duration || clip.looped ||
      clip.play_once || clip.speed_curve)
    return std::nullopt;
  // What is left of the file is divided by the speed: a 10 s file entered at 4 s and played at
  // double speed lasts 3 s. Rounding down keeps the last fraction from reading past the end, and
  // the lower bound on speed prevents a division by zero.
  const double rest = static_cast<double>(m->duration->us) - static_cast<double>(clip.source_in.us);
  const double speed = std::max(static_cast<double>(clip.speed), 0.001);
  return Time{time::trunc_saturating(std::floor(rest / speed))};
}

// How far the clip may reach from its start before the next clip on its lane (its own linked
// clips aside); none when nothing follows it.
std::optional<Time> room_before_next_clip(const Timeline& timeline, const Clip& clip) {
  constexpr Time unbounded{std::numeric_limits<std::int64_t>::max()};
  // The largest time serves as the search limit, and getting it back unchanged is read as nothing
  // following.
  const Time gap = logic::gap_to_next_clip(timeline.clips, clip, unbounded);
  if (gap == unbounded) return std::nullopt;
  return gap;
}

}  // namespace

namespace clip_edit_trim {

// Moves the cut between two touching clips to `to`, changing both sides through `roll_cut`. Linked
// clips roll along only in pairs, where a partner of this clip and a partner of the next one lie
// on the same lane. They share the spans of the main pair, so their cut is at the same time and
// the same target fits.
Result run(const Project& project, const EditRoll& args) {
  const Timeline& timeline = project.timeline;
  auto found = timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;
  const Clip* next = next_touching(timeline, clip);
  if (!next)
    return std::unexpected(edit::CoreError::invalid(
        "no clip starts right where this one ends on its lane: roll needs two touching clips "
        "(use clip_trim for one edge)"));
  edit::ChangeList list;
  if (auto ok = logic::roll_cut(project, clip, *next, args.to, list); !ok)
    return std::unexpected(std::move(ok.error()));
  if (!clip.link) return list;

  const auto next_partners = next->link ? logic::linked_clips_with_same_span(timeline.clips, *next)
                                        : std::vector<const Clip*>{};
  for (const Clip* partner : logic::linked_clips_with_same_span(timeline.clips, clip)) {
    const Clip* counterpart = nullptr;
    for (const Clip* p : next_partners)
      if (same_lane(*p, *partner)) {
        counterpart = p;
        break;
      }
    // A partner with no matching clip on its lane has no shared cut to roll, so it stays as it is.
    if (!counterpart) continue;
    // One locked lane refuses the whole roll, since moving only some of the linked clips would put
    // them out of step.
    if (timeline.lane_locked(partner->track, partner->lane_index))
      return std::unexpected(edit::CoreError::lane_locked(partner->track, partner->lane_index));
    if (auto ok = logic::roll_cut(project, *partner, *counterpart, args.to, list); !ok)
      return std::unexpected(std::move(ok.error()));
  }
  return list;
}

// Moves a clip between its neighbours while its own length and source stay the same. Sliding a
// clip at 4–6 s by 1 s puts it at 5–7 s: the clip before now ends at 5 s and the one after starts
// at 7 s. One touching neighbour is enough.
Result run(const Project& project, const EditSlide& args) {
  const Timeline& timeline = project.timeline;
  auto found = timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;
  if (args.by.us == 0) return std::unexpected(edit::CoreError::invalid("by must not be 0"));
  const Clip* previous = previous_touching(timeline, clip);
  const Clip* next = next_touching(timeline, clip);
  if (!previous && !next)
    return std::unexpected(edit::CoreError::invalid(
        "this clip has no neighbour touching it on its lane: move it with clip_move"));
  // Saturating, so that a huge `by` stops at the limit of the type instead of wrapping round to a
  // wrong time.
  const Time start = time::saturating_add(clip.start, args.by);
  if (start.us < 0)
    return std::unexpected(edit::CoreError::invalid("that would move the clip before 0"));

  edit::ChangeList list;
  if (previous) {
    // The clip before has to end exactly at the new start, which may lengthen it. That is why its
    // source range is checked as well as its shortest length.
    auto trimmed = logic::trim_edge(project, *previous, Edge::end, start);
    if (!trimmed) return std::unexpected(std::move(trimmed.error()));
    if (trimmed->duration < logic::shortest_piece)
      return std::unexpected(shorter_than_a_frame("the clip before"));
    if (auto ok = logic::check_source_range(project.media, *trimmed); !ok)
      return std::unexpected(std::move(ok.error()));
    edit::push_clip_changed(list, *previous, std::move(*trimmed));
  }
  if (next) {
    auto trimmed =
        logic::trim_edge(project, *next, Edge::start, time::saturating_add(start, clip.duration));
    if (!trimmed) return std::unexpected(std::move(trimmed.error()));
    if (trimmed->duration < logic::shortest_piece)
      return std::unexpected(shorter_than_a_frame("the clip after"));
    if (auto ok = logic::check_source_range(project.media, *trimmed); !ok)
      return std::unexpected(std::move(ok.error()));
    edit::push_clip_changed(list, *next, std::move(*trimmed));
  }
  // Partners have the clip's own span, so the same shift keeps them aligned. Only their start
  // changes.
  for (const Clip* partner : logic::linked_clips_with_same_span(timeline.clips, clip)) {
    if (timeline.lane_locked(partner->track, partner->lane_index))
      return std::unexpected(edit::CoreError::lane_locked(partner->track, partner->lane_index));
    Clip moved = *partner;
    moved.start = time::saturating_add(partner->start, args.by);
    edit::push_clip_changed(list, *partner, std::move(moved));
  }
  Clip slid = clip;
  slid.start = start;
  edit::push_clip_changed(list, clip, std::move(slid));
  return list;
}

// Sets the length of each listed clip by moving its end; the start stays. The asked length is
// shortened to fit the file and the room before the next clip, so a clip may end up shorter than
// asked without an error.
Result run(const Project& project, const ClipSetDuration& args) {
  const Timeline& timeline = project.timeline;
  if (args.clip_ids.empty())
    return std::unexpected(edit::CoreError::invalid("give at least one clip"));
  if (args.duration < logic::shortest_piece)
    return std::unexpected(edit::CoreError::invalid("a clip must be at least a frame long"));

  edit::ChangeList list;
  // Clips already dealt with, either as listed or as someone's partner. Without it, an id given
  // twice, or a clip listed together with its linked partner, would put two changes for one clip
  // in the list.
  std::vector<ClipId> handled;
  for (const ClipId& id : args.clip_ids) {
    if (logic::id_listed(handled, id)) continue;
    auto found = timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& clip = **found;

    const std::optional<Time> file = file_limit(project, clip);
    const std::optional<Time> room = room_before_next_clip(timeline, clip);
    Time length = args.duration;
    // The tightest limit wins: 5 s asked with 3 s of room and 4 s of file gives 3 s. The shortest
    // piece is applied last, so that no limit can bring the length below it.
    if (room) {
      length = std::min(length, *room);
      if (file) length = std::min(length, *file);
      length = std::max(length, logic::shortest_piece);
    } else if (file) {
      length = std::max(std::min(length, *file), logic::shortest_piece);
    }
    // Nothing to change, so the partners are left alone too; one that is listed itself still gets
    // its own turn.
    if (length == clip.duration) {
      handled.push_back(id);
      continue;
    }

    auto trimmed =
        logic::trim_edge(project, clip, Edge::end, time::saturating_add(clip.start, length));
    if (!trimmed) return std::unexpected(std::move(trimmed.error()));
    if (trimmed->duration < logic::shortest_piece)
      return std::unexpected(shorter_than_a_frame("the clip"));
    if (auto ok = logic::check_source_range(project.media, *trimmed); !ok)
      return std::unexpected(std::move(ok.error()));
    if (auto ok = logic::check_heavy_effect_length(project, *trimmed); !ok)
      return std::unexpected(std::move(ok.error()));

    // Each partner gets the same final length, measured from its own start.
    for (const Clip* partner : logic::linked_clips_with_same_span(timeline.clips, clip)) {
      if (logic::id_listed(handled, partner->id)) continue;
      auto moved = logic::trim_edge(project, *partner, Edge::end,
                                    time::saturating_add(partner->start, length));
      if (!moved) return std::unexpected(std::move(moved.error()));
      // The length was fitted to the listed clip's file only, so a partner has to pass this check
      // for its own.
      if (auto ok = logic::check_source_range(project.media, *moved); !ok)
        return std::unexpected(std::move(ok.error()));
      edit::push_clip_changed(list, *partner, std::move(*moved));
      handled.push_back(partner->id);
    }
    edit::push_clip_changed(list, clip, std::move(*trimmed));
    handled.push_back(id);
  }
  return list;
}

// Changes which part of the file plays while the clip keeps its place and length on the timeline.
// Linked clips are shifted by a matching amount.
Result run(const Project& project, const ClipSlip& args) {
  const Timeline& timeline = project.timeline;
  auto found = timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;
  if (!clip.media_id)
    return std::unexpected(
        edit::CoreError::invalid("only video and audio clips have a source to slip"));
  // Equal answers mean that both were given or neither was, and exactly one is needed.
  if (args.by.has_value() == args.source_in.has_value())
    return std::unexpected(edit::CoreError::invalid(
        "give either by (source µs to move) or source_in (where in the file to start)"));

  const Time in = args.by ? time::saturating_add(clip.source_in, *args.by) : *args.source_in;
  // Brings both ways of asking down to one shift, which the partners need even when an absolute
  // position was given.
  const Time shift = time::saturating_sub(in, clip.source_in);
  // Linked clips keep in step through timeline time: the shift is taken out of the slipped
  // clip's speed and put through each partner's own.
  const double on_timeline =
      model::timing::timeline_offset(clip.time_map(), static_cast<double>(shift.us));

  edit::ChangeList list;
  Clip slipped = clip;
  slipped.source_in = in;
  if (auto ok = logic::check_source_range(project.media, slipped); !ok)
    return std::unexpected(std::move(ok.error()));
  edit::push_clip_changed(list, clip, std::move(slipped));
  for (const Clip* partner : logic::linked_clips_with_same_span(timeline.clips, clip)) {
    if (timeline.lane_locked(partner->track, partner->lane_index))
      return std::unexpected(edit::CoreError::lane_locked(partner->track, partner->lane_index));
    Clip moved = *partner;
    // With constant speeds, a shift of 2 s in a clip at double speed is 1 s on the timeline, and
    // so 1 s of source for a partner at normal speed.
    const double source = model::timing::source_offset(partner->time_map(), on_timeline);
    moved.source_in =
        Time{time::saturating_add(partner->source_in.us, time::round_saturating(source))};
    if (auto ok = logic::check_source_range(project.media, moved); !ok)
      return std::unexpected(std::move(ok.error()));
    edit::push_clip_changed(list, *partner, std::move(moved));
  }
  return list;
}

}  // namespace clip_edit_trim

namespace clip_trim {

// Moves one edge of a single clip to `to`. The trimmed clip has to be in the list before
// `lift_groups_off_overlaps` runs, because that step works from the list.
Result run(const Project& project, const ClipTrim& args) {
  auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;
  auto trimmed = logic::trim_edge(project, clip,
                                  args.edge == TrimEdge::end ? Edge::end : Edge::start, args.to);
  if (!trimmed) return std::unexpected(std::move(trimmed.error()));
  if (auto ok = logic::check_heavy_effect_length(project, *trimmed); !ok)
    return std::unexpected(std::move(ok.error()));
  edit::ChangeList list;
  edit::push_clip_changed(list, clip, std::move(*trimmed));
  if (auto ok = lift_groups_off_overlaps(project, list); !ok)
    return std::unexpected(std::move(ok.error()));
  return list;
}

}  // namespace clip_trim

namespace clip_split {

namespace {

// A partner playing the split clip as an effect follows the piece that now holds the time
// after the cut.
void retarget(Clip& partner, const ClipId& split, const ClipId& second) {
  // Clips that aren't lab effects, or whose effect targets another clip, pass through unchanged.
  if (!partner.content) return;
  auto* lab = std::get_if<model::clip::LabEffectContent>(&*partner.content);
  if (!lab) return;
  if (const ClipId* target = lab->target.clip_id(); target && *target == split)
    lab->target = model::clip::EffectTarget::clip(second);
}

}  // namespace

// Cuts a clip in two at a time or a fraction of it. The first piece is recorded as a change to the
// existing clip and the second as a new clip. With `linked` set, the clips sharing its link are
// cut or regrouped at the same time.
Result run(const Project& project, const ClipSplit& args) {
  const Timeline& timeline = project.timeline;
  auto found = timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;
  auto at = logic::split_point(clip, args.at, args.fraction);
  if (!at) return std::unexpected(std::move(at.error()));
  const Time cut = *at;

  std::vector<const Clip*> partners;
  if (args.linked && clip.link)
    for (const Clip& c : timeline.clips) {
      // The same link is enough here; the span may differ. A given `partners` list narrows the
      // choice further.
      if (c.id == clip.id || c.link != clip.link) continue;
      if (args.partners &&
          std::find(args.partners->begin(), args.partners->end(), c.id) == args.partners->end())
        continue;
      partners.push_back(&c);
    }
  std::optional<LinkId> link;
  // Everything after the cut gets a fresh link, so the two halves become separate groups. With no
  // partners the second piece has no link at all.
  if (!partners.empty()) link = LinkId::random();

  edit::ChangeList list;
  auto [first, second] = logic::split_clip(project, clip, cut);
  second.start = cut;
  second.link = link;
  // Copied now because `second` is moved into the list before the partners need its id.
  const ClipId second_id = second.id;
  edit::push_clip_changed(list, clip, std::move(first));
  edit::push_clip_added(list, std::move(second));

  for (const Clip* p : partners) {
    // With a cut at 5 s, a partner at 6–8 s only changes to the new link, one at 3–5 s stays with
    // the first piece, and one at 4–7 s is cut. A partner starting exactly at the cut counts as
    // after it.
    if (cut <= p->start) {
      Clip relinked = *p;
      relinked.link = link;
      retarget(relinked, clip.id, second_id);
      edit::push_clip_changed(list, *p, std::move(relinked));
      continue;
    }
    if (cut >= model::timeline::clip_end(*p)) continue;
    // A partner to be cut on a locked lane is passed over, so it stays whole with its old link and
    // the split still goes ahead.
    if (timeline.lane_locked(p->track, p->lane_index)) continue;
    auto [head, tail] = logic::split_clip(project, *p, cut);
    tail.start = cut;
    tail.link = link;
    // Only the tail is pointed at the new piece; the head still plays the clip that keeps the old
    // id.
    retarget(tail, clip.id, second_id);
    edit::push_clip_changed(list, *p, std::move(head));
    edit::push_clip_added(list, std::move(tail));
  }

  // Zooms are cut along only in a linked split on the main picture lane; a cut on another lane
  // leaves them whole.
  if (args.linked)
    if (auto main = logic::main_picture_lane(timeline);
        main && main->track == clip.track && main->lane_index == clip.lane_index)
      logic::split_zooms_at(timeline.zooms, cut, list);
  return list;
}

}  // namespace clip_split

}  // namespace qm_core::commands::clip
