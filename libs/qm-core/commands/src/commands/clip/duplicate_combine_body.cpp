/*
 * Copies the selected clips, from the timeline by id and from args.cut, as one block or each after
 * its own source. A first pass over the selection finds its time span, shared links and new ids; a
 * second builds each copy, maps parent, group and link to fresh ids, and picks a start and lane.
 * Later copies are compared with earlier ones, so the order of the selection decides which of them
 * moves up. Changes are listed only after every copy has found its place, so an error on one
 * leaves none.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_arrange.hpp"
#include "qm/core/commands/clip/clip_duplicate.hpp"
#include "qm/core/commands/clip/clip_set_device.hpp"
#include "qm/core/logic/clip_selection.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip::clip_duplicate {

namespace {

using model::clip::Clip;
using model::clip::ClipGroup;
using model::clip::ClipKind;
using model::clip::TrackKind;
using model::timeline::LaneKey;
using model::timeline::Timeline;

// Half-open spans; touching is not overlapping.
bool spans_overlap(Time a_start, Time a_end, Time b_start, Time b_end) {
  return a_start < b_end && b_start < a_end;
}

struct Shifted {
  Time start{};
  Time end{};
  // False for a zero length, and also when saturation at the end of the time range squeezes start
  // and end together.
  bool proper() const { return end > start; }
};

Shifted shifted(const Clip& clip, Time shift) {
  const Time start = time::saturating_add(clip.start, shift);
  return {start, time::saturating_add(start, clip.duration)};
}

// Whether every selected clip, moved by `shift` in time and `rows` lanes up (wrapping), lies
// on a proper span clear of the timeline's clips.
bool block_fits(const Timeline& timeline, const std::vector<const Clip*>& selection, Time shift,
                std::uint32_t rows) {
  for (const Clip* clip : selection) {
    const Shifted span = shifted(*clip, shift);
    if (!span.proper()) return false;
    const auto lane = static_cast<std::uint16_t>((clip->lane_index + rows) % 65536u);
    for (const Clip& other : timeline.clips)
      if (other.track == clip->track && other.lane_index == lane &&
          spans_overlap(other.start, model::timeline::clip_end(other), span.start, span.end))
        return false;
  }
  return true;
}

std::uint32_t block_lane_shift(const Timeline& timeline, const std::vector<const Clip*>& selection,
                               Time shift) {
  // Lanes 2 to 4 make a height of 3, so the shifts tried are 0, then 3, 4, 5 and so on; starting
  // at the height lifts the whole block over its own lanes. If nothing fits, the height itself is
  // returned all the same.
  std::uint32_t lowest = 65535, highest = 0;
  for (const Clip* clip : selection) {
    lowest = std::min<std::uint32_t>(lowest, clip->lane_index);
    highest = std::max<std::uint32_t>(highest, clip->lane_index);
  }
  const std::uint32_t height = highest - lowest + 1;
  if (block_fits(timeline, selection, shift, 0)) return 0;
  if (height >= 65535) return height;
  for (std::uint32_t d = height; d < 65535; ++d)
    if (block_fits(timeline, selection, shift, d)) return d;
  return height;
}

GroupId mapped_group(std::map<GroupId, GroupId>& groups, const GroupId& old) {
  // The first request for an old id makes the new one and later requests return it, so copies of
  // clips from one group land in one new group.
  auto [at, fresh] = groups.try_emplace(old);
  if (fresh) at->second = GroupId::random();
  return at->second;
}

template <class Entries>
void rename_group(Entries& entries, const GroupId& from, const GroupId& to) {
  for (auto& entry : entries)
    if (entry.group == from) entry.group = to;
}

edit::CoreError range_error(Time start, Time end) {
  return edit::CoreError::invalid("range end (" + std::to_string(end.us) +
                                  ") must be after start (" + std::to_string(start.us) + ")");
}

// One above the highest lane in use on the track.
std::expected<std::uint16_t, edit::CoreError> new_row(const Timeline& timeline, TrackKind track) {
  std::uint32_t lane = 0;
  for (const Clip& c : timeline.clips)
    if (c.track == track) lane = std::max<std::uint32_t>(lane, std::uint32_t{c.lane_index} + 1);
  if (lane > model::timeline::last_lane)
    return std::unexpected(model::timeline::no_free_lane_error(track));
  return static_cast<std::uint16_t>(lane);
}

}  // namespace

Result run(const Project& project, const ClipDuplicate& args) {
  const Timeline& timeline = project.timeline;
  if (args.clip_ids.empty() && args.cut.empty())
    return std::unexpected(edit::CoreError::invalid("clip_ids must list at least one item"));

  auto chosen = logic::clips_by_ids(args.clip_ids, timeline.clips);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  std::vector<const Clip*> selection = std::move(*chosen);
  selection.reserve(args.clip_ids.size() + args.cut.size());
  for (const Clip& clip : args.cut) selection.push_back(&clip);

  Time earliest = selection.front()->start;
  Time latest = model::timeline::clip_end(*selection.front());
  bool any_grouped = false;
  for (const Clip* clip : selection) {
    earliest = std::min(earliest, clip->start);
    latest = std::max(latest, model::timeline::clip_end(*clip));
    any_grouped = any_grouped || clip->group.has_value();
  }

  // The count is per selection entry. A link shared by two or more entries gets one fresh id for
  // its copies; a link with a single entry is dropped from the copy.
  struct LinkUse {
    std::size_t count = 0;
    LinkId fresh;
  };
  std::map<LinkId, LinkUse> links;
  for (const Clip* clip : selection)
    if (clip->link) {
      auto [at, fresh] = links.try_emplace(*clip->link);
      if (fresh) at->second.fresh = LinkId::random();
      ++at->second.count;
    }

  std::uint32_t lane_shift = 0;
  if (args.at)
    lane_shift = block_lane_shift(timeline, selection, time::saturating_sub(*args.at, earliest));

  // One fresh id per selection entry, so an id named twice still gives two distinct copies; a
  // parent maps to the copy of its first entry.
  std::vector<ClipId> new_ids;
  new_ids.reserve(selection.size());
  for (std::size_t i = 0; i < selection.size(); ++i) new_ids.push_back(ClipId::random());
  auto mapped_clip = [&](const ClipId& old) -> std::optional<ClipId> {
    for (std::size_t i = 0; i < selection.size(); ++i)
      if (selection[i]->id == old) return new_ids[i];
    return std::nullopt;
  };
  auto selected = [&](const ClipId& id) {
    return std::any_of(selection.begin(), selection.end(),
                       [&](const Clip* c) { return c->id == id; });
  };

  // With a target time or any grouped clip, the whole block moves by one offset. Clips at 2–5 s
  // and 6–10 s then move by 10 − 2 = 8 s, to 10 s and 14 s, or with `at` 20 s by 18 s, to 20 s and
  // 24 s. Otherwise each copy starts where its own source ends, here 5 s and 10 s.
  const bool one_offset = args.at.has_value() || any_grouped;
  const Time block_offset = time::saturating_sub(args.at ? *args.at : latest, earliest);

  std::map<GroupId, GroupId> groups;
  std::vector<const Clip*> copies_so_far;
  std::vector<Clip> copies;
  // copies_so_far points into this vector, so it must not reallocate while the loop runs; the
  // reserve covers one copy per entry.
  copies.reserve(selection.size());
  std::vector<LaneKey> new_rows;
  edit::ChangeList out;

  for (std::size_t i = 0; i < selection.size(); ++i) {
    const Clip& source = *selection[i];
    Clip copy = source;
    copy.id = new_ids[i];
    // A parent outside the selection stays as it is, so the copy hangs on the same parent as its
    // source.
    if (copy.parent)
      if (auto parent = mapped_clip(*copy.parent)) copy.parent = *parent;

    bool to_new_row = false;
    if (source.group) {
      const ClipGroup& g = *source.group;
      // A group is whole when each timeline clip in it is selected. Its copy then becomes a new
      // group, and the group records on the clip must follow the new id, or they would still name
      // the old group.
      const bool whole = std::all_of(
          timeline.clips.begin(), timeline.clips.end(),
          [&](const Clip& c) { return !c.group || !(c.group->id == g.id) || selected(c.id); });
      if (whole) {
        const GroupId fresh = mapped_group(groups, g.id);
        copy.group->id = fresh;
        rename_group(copy.group_motions, g.id, fresh);
        rename_group(copy.group_masks, g.id, fresh);
        rename_group(copy.group_drawn_masks, g.id, fresh);
        rename_group(copy.group_multicams, g.id, fresh);
        // A copy of a copy keeps naming the first group: copying A gives B marked A, and copying B
        // gives C, also marked A.
        copy.group->copy_of = g.copy_of ? *g.copy_of : g.id.to_string();
      } else {
        copy.flex.reset();
        copy.sizing.reset();
        copy.preset_ref.reset();
        // Without leave_groups, a copy from a part-selected group stays in that group.
        if (args.leave_groups) {
          to_new_row = true;
          std::vector<const Clip*> members;
          for (const Clip* c : selection)
            if (c->group && c->group->id == g.id) members.push_back(c);
          if (members.size() < 2) {
            copy.group.reset();
          } else {
            // m becomes the number of leading parts that the chosen members share. With parts
            // A/B/C and A/B/D it is 2: the new group takes B's name, and the copies keep just C
            // and D as their parts.
            std::size_t m = g.parts.size();
            for (const Clip* member : members) {
              const auto& parts = member->group->parts;
              std::size_t k = 0;
              while (k < m && k < parts.size() && parts[k].id == g.parts[k].id) ++k;
              m = k;
            }
            ClipGroup made;
            made.name = m == 0 ? g.name : g.parts[m - 1].name;
            for (std::size_t k = m; k < g.parts.size(); ++k) {
              auto part = g.parts[k];
              part.id = mapped_group(groups, part.id);
              made.parts.push_back(std::move(part));
            }
            made.id = mapped_group(groups, g.id);
            copy.group = std::move(made);
          }
        }
      }
    }

    if (copy.link) {
      const LinkUse& use = links.at(*copy.link);
      if (use.count >= 2)
        copy.link = use.fresh;
      else
        copy.link.reset();
    }

    const Time offset = one_offset ? block_offset : source.duration;
    const Time start = time::saturating_add(source.start, offset);
    const Time end = time::saturating_add(start, copy.duration);
    if (!(end > start)) return std::unexpected(range_error(start, end));
    const Range span{start, end};

    std::uint32_t lane = 0;
    if (to_new_row) {
      // new_row looks at the timeline alone, so copies on one track start from the same row; the
      // loop below lifts those that overlap.
      auto row = new_row(timeline, copy.track);
      if (!row) return std::unexpected(std::move(row.error()));
      lane = *row;
    } else if (args.at) {
      lane = (source.lane_index + lane_shift) % 65536u;
    } else {
      auto free = timeline.first_free_lane(copy.track, span);
      if (!free) return std::unexpected(std::move(free.error()));
      lane = *free;
    }

    // An ungrouped copy off lane 0 of the Screen track moves to Broll, and its lane is chosen anew
    // there, since the earlier one was picked for the Screen track.
    if (copy.track == TrackKind::Screen && lane != 0 && !copy.group) {
      copy.track = TrackKind::Broll;
      if (copy.kind == ClipKind::ScreenVideo || copy.kind == ClipKind::CameraVideo)
        copy.kind = ClipKind::Broll;
      auto free = timeline.first_free_lane(TrackKind::Broll, span);
      if (!free) return std::unexpected(std::move(free.error()));
      lane = *free;
    }
    if (copy.track != source.track || lane != source.lane_index) copy.transition_in.reset();

    // Up past earlier copies, and past timeline clips too: a copy bumped off one copy must not
    // land on a clip that was already there.
    auto taken = [&](const Clip& other) {
      return other.track == copy.track && other.lane_index == lane &&
             spans_overlap(other.start, model::timeline::clip_end(other), start, end);
    };
    // The lambda reads lane by reference, so each step tests the new lane. Timeline clips are
    // searched only after a clash with an earlier copy; the outer test then runs again, because
    // the lane found may hold another copy.
    while (std::any_of(copies_so_far.begin(), copies_so_far.end(),
                       [&](const Clip* earlier) { return taken(*earlier); })) {
      ++lane;
      while (lane <= model::timeline::last_lane &&
             std::any_of(timeline.clips.begin(), timeline.clips.end(), taken))
        ++lane;
      if (lane > model::timeline::last_lane)
        return std::unexpected(model::timeline::no_free_lane_error(copy.track));
    }
    const auto final_lane = static_cast<std::uint16_t>(lane);
    // Tested on the final lane, after all the moves above; one locked lane refuses the whole
    // command.
    if (timeline.lane_locked(copy.track, final_lane))
      return std::unexpected(edit::CoreError::lane_locked(copy.track, final_lane));
    if (to_new_row) new_rows.push_back(LaneKey{copy.track, final_lane});

    copy.start = start;
    copy.lane_index = final_lane;
    copies.push_back(std::move(copy));
    copies_so_far.push_back(&copies.back());
  }

  for (Clip& copy : copies) edit::push_clip_added(out, std::move(copy));
  if (!new_rows.empty()) {
    // Several copies can share a new row, hence the search before each push. New rows go at the
    // end of the stack, in the order of their copies.
    std::vector<LaneKey> after = model::timeline::lane_stack_order(timeline, timeline.stack);
    for (const LaneKey& row : new_rows)
      if (std::find(after.begin(), after.end(), row) == after.end()) after.push_back(row);
    out.emplace_back(edit::change::StackChanged{timeline.stack, std::move(after)});
  }
  return out;
}

}  // namespace qm_core::commands::clip::clip_duplicate
