/*
 * Creates groups and sub-groups, trims a whole group at one edge, and inserts a saved group as new
 * layers. A group is no object of its own: each member clip carries a ClipGroup record with the
 * group's id and a list of parts, the path of sub-groups from the outside in. Grouping therefore
 * means writing the same record or part into each clip. The functions gather before-and-after
 * pairs in a ChangeList and leave the given project alone, so later steps that depend on earlier
 * edits must be handed that list or a copy.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_group.hpp"
#include "qm/core/commands/clip/clip_group_insert.hpp"
#include "qm/core/commands/clip/clip_group_trim.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "commands/clip/group_lanes.hpp"
#include "commands/preset/items.hpp"
#include "commands/text_cleanup.hpp"
#include "logic/group_lists.hpp"
#include "logic/groups.hpp"
#include "logic/reformat.hpp"
#include "qm/core/edit/patch.hpp"
#include "qm/core/logic/clip_selection.hpp"
#include "qm/core/logic/trim_checks.hpp"
#include "qm/core/model/clip/clip_steps.hpp"
#include "qm/core/model/clip/group_lists.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip {

using model::clip::Clip;
using model::clip::ClipGroup;
using model::clip::GroupPart;
using model::clip::TrackKind;
using model::timeline::LaneKey;
using model::timeline::Timeline;

namespace {

// True when ids[i] occurred earlier in the list. For A, B, A it is true at index 2, so a clip
// listed twice is changed once.
bool listed_before(const std::vector<ClipId>& ids, std::size_t i) {
  return logic::id_listed(std::span(ids).first(i), ids[i]);
}

bool same_row(const Clip& a, const Clip& b) {
  return a.track == b.track && a.lane_index == b.lane_index;
}

}  // namespace

namespace clip_group {

namespace {

edit::CoreError not_all_in_that_group() {
  return edit::CoreError::invalid("the clips aren't all in that group");
}

// A new level inside the group every listed clip shares.
Result make_sub_group(const Project& project, const ClipGroupCreate& args, const GroupId& shared,
                      std::string name) {
  const Timeline& timeline = project.timeline;
  std::vector<const ClipGroup*> paths;
  // The dereferences rely on the caller, which has already found each listed clip and its group.
  for (const ClipId& id : args.clip_ids) paths.push_back(&*timeline.find_clip(id)->group);
  const std::vector<GroupPart>& reference = paths.front()->parts;

  // The number of parts that stay outside the new level; 0 puts it directly inside the shared
  // group, as when args.into names that group itself.
  std::size_t depth = 0;
  if (args.into && *args.into != shared) {
    auto at = std::find_if(reference.begin(), reference.end(),
                           [&](const GroupPart& p) { return p.id == *args.into; });
    if (at == reference.end()) return std::unexpected(not_all_in_that_group());
    const std::size_t k = static_cast<std::size_t>(at - reference.begin());
    // Each clip must reach the part by the same path, so parts 0 to k are compared as whole
    // records. A clip with a shorter path isn't in that sub-group.
    for (const ClipGroup* g : paths)
      if (g->parts.size() <= k ||
          !std::equal(reference.begin(), reference.begin() + k + 1, g->parts.begin()))
        return std::unexpected(not_all_in_that_group());
    depth = k + 1;
  } else if (!args.into) {
    // Without a target the new level goes inside the deepest sub-group common to all. Paths A/B/C,
    // A/B and A/B/D take depth from 3 to 2, and the level lands after B.
    depth = reference.size();
    for (const ClipGroup* g : paths) {
      std::size_t common = 0;
      while (common < depth && common < g->parts.size() &&
             g->parts[common].id == reference[common].id)
        ++common;
      depth = common;
    }
  }

  // Built once, outside the loop, because the clips belong together only if they all carry the
  // same new id.
  const GroupPart level{GroupId::random(), std::move(name), std::nullopt, true};
  edit::ChangeList list;
  for (std::size_t i = 0; i < args.clip_ids.size(); ++i) {
    if (listed_before(args.clip_ids, i)) continue;
    auto found = timeline.clip_for_edit(args.clip_ids[i]);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& clip = **found;
    Clip after = clip;
    auto& parts = after.group->parts;
    // Parts past depth move one level further in: A/C with depth 1 becomes A/new/C.
    parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(std::min(depth, parts.size())), level);
    if (!(after == clip)) edit::push_clip_changed(list, clip, std::move(after));
  }
  return list;
}

// The sound of a new group gets rows of its own: a lane holding no clip from outside the group
// and no sound of the group already placed at that time.
std::expected<std::uint16_t, edit::CoreError> own_sound_lane(const Timeline& timeline,
                                                             const std::vector<ClipId>& listed,
                                                             std::span<const Clip> placed,
                                                             const Clip& copy) {
  // The two tests differ on purpose: a clip from outside the group rules out the lane at any time,
  // while a sound already placed for the group does so only where the times overlap.
  auto passes = [&](std::uint32_t lane) {
    for (const Clip& c : timeline.clips)
      if (c.track == copy.track && c.lane_index == lane &&
          std::find(listed.begin(), listed.end(), c.id) == listed.end())
        return false;
    return !model::clip::lane_range_taken(placed, copy.track, static_cast<std::uint16_t>(lane),
                                          copy.start, copy.duration);
  };
  if (passes(copy.lane_index)) return copy.lane_index;
  // The counter is wider than a lane number, so the loop would end even if last_lane were the
  // largest 16-bit value.
  for (std::uint32_t lane = 0; lane <= model::timeline::last_lane; ++lane)
    if (passes(lane)) return static_cast<std::uint16_t>(lane);
  return std::unexpected(model::timeline::no_free_lane_error(copy.track));
}

Result make_group(const Project& project, const ClipGroupCreate& args, std::string name) {
  const Timeline& timeline = project.timeline;
  ClipGroup group;
  group.id = GroupId::random();
  group.name = std::move(name);

  edit::ChangeList list;
  std::vector<Clip> sounds;
  for (std::size_t i = 0; i < args.clip_ids.size(); ++i) {
    if (listed_before(args.clip_ids, i)) continue;
    auto found = timeline.clip_for_edit(args.clip_ids[i]);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& clip = **found;
    Clip after = clip;
    // Replaces the old record entirely, so clips taken from other groups leave them, sub-group
    // parts included.
    after.group = group;
    if (model::timeline::is_sound_track(after.track)) {
      auto lane = own_sound_lane(timeline, args.clip_ids, sounds, after);
      if (!lane) return std::unexpected(std::move(lane.error()));
      after.lane_index = *lane;
      // Noted with its new lane, so the next sound is tested against it. The timeline can't show
      // this, as it still holds the old lanes.
      sounds.push_back(after);
    }
    if (!(after == clip)) edit::push_clip_changed(list, clip, std::move(after));
  }
  return list;
}

}  // namespace

Result run(const Project& project, const ClipGroupCreate& args) {
  // With a target group named, a single clip is enough, since it can form a sub-group there.
  if (args.clip_ids.size() < 2 && !args.into)
    return std::unexpected(edit::CoreError::invalid("a group needs two or more clips"));
  std::string name = logic::new_group_name(args.name);

  std::optional<GroupId> shared;
  // An empty list shares nothing, which also keeps make_sub_group from reading the front of an
  // empty vector.
  bool share = !args.clip_ids.empty();
  for (const ClipId& id : args.clip_ids) {
    const Clip* c = project.timeline.find_clip(id);
    // An unknown id also ends the sharing here. Without a target group, make_group then meets it
    // and returns the lookup's own error.
    if (!c || !c->group || (shared && *shared != c->group->id)) {
      share = false;
      break;
    }
    shared = c->group->id;
  }
  if (share) return make_sub_group(project, args, *shared, std::move(name));
  if (args.into) return std::unexpected(not_all_in_that_group());
  return make_group(project, args, std::move(name));
}

}  // namespace clip_group

namespace clip_group_trim {

namespace {

// The edge handed to trim_edge leaves a member at least this long.
constexpr Time shortest_member = Time::from_us(100'000);

struct Span {
  Time start{};
  Time end{};
};

// The list must not be empty, because the front member seeds the result; run refuses an empty
// group before this is reached.
Span span_of(std::span<const Clip* const> members) {
  Span s{members.front()->start, model::timeline::clip_end(*members.front())};
  for (const Clip* m : members) {
    s.start = std::min(s.start, m->start);
    s.end = std::max(s.end, model::timeline::clip_end(*m));
  }
  return s;
}

// Moves one member's edge to `to` and notes the pair; a member on a locked lane stays.
std::expected<void, edit::CoreError> move_member_edge(const Project& project, const Clip& member,
                                                      logic::Edge edge, Time to, bool edge_layer,
                                                      edit::ChangeList& pairs) {
  const bool end_edge = edge == logic::Edge::end;
  const Time now = end_edge ? model::timeline::clip_end(member) : member.start;
  // An edge that stays put adds no pair, so the change list names just the members that move.
  if (to == now) return {};
  // The lookup error is dropped on purpose: a member that can't be edited is passed over and the
  // rest of the group is still trimmed.
  if (!project.timeline.clip_for_edit(member.id)) return {};
  auto trimmed = logic::trim_edge(project, member, edge, to);
  if (!trimmed) return std::unexpected(std::move(trimmed.error()));
  // The shift is signed, negative when the edge moves earlier.
  if (edge_layer)
    logic::keep_keys_with_their_edge(*trimmed, member.duration, time::saturating_sub(to, now),
                                     end_edge);
  edit::push_clip_changed(pairs, member, std::move(*trimmed));
  return {};
}

// Row neighbours: other clips of the timeline on the member's lane with its group membership.
template <class Fn>
void for_row_neighbours(const Timeline& timeline, const Clip& member, Fn&& fn) {
  // Clips with another membership on the same lane don't limit a trim; run calls
  // lift_groups_off_overlaps once the edges are set.
  for (const Clip& c : timeline.clips)
    if (c.id != member.id && same_row(c, member) && logic::same_group_membership(c, member)) fn(c);
}

std::expected<void, edit::CoreError> move_start(const Project& project,
                                                std::span<const Clip* const> members, Time to,
                                                edit::ChangeList& pairs) {
  const Span group = span_of(members);
  // How close to the group's start a layer must begin to count as lying at its edge: a tenth of
  // the group, but at least 0.25 s. That is 1 s for a 10 s group and 0.25 s for a 1 s group.
  const Time zone = std::max(Time{time::saturating_sub(group.end.us, group.start.us) / 10},
                             Time::from_us(250'000));
  Time first_end = model::timeline::clip_end(*members.front());
  for (const Clip* m : members) first_end = std::min(first_end, model::timeline::clip_end(*m));
  // Keeps the new start at least 0.1 s before the earliest member end, or that member would be
  // left with no time. With ends at 4 s and 9 s, a request for 6 s becomes 3.9 s.
  const Time new_start =
      std::min(std::max(to, Time{}), time::saturating_sub(first_end, shortest_member));
  const Time delta = time::saturating_sub(new_start, group.start);

  for (const Clip* w : members) {
    // A layer moves with the edge if it isn't sound, begins inside the zone and has no other
    // member ending before it on its row.
    const bool edge_layer =
        !model::timeline::is_sound_track(w->track) &&
        w->start <= time::saturating_add(group.start, zone) &&
        std::none_of(members.begin(), members.end(), [&](const Clip* o) {
          return o->id != w->id && same_row(*o, *w) && model::timeline::clip_end(*o) <= w->start;
        });
    // Edge layers shift by delta and so keep their offset: moving the group from 2 s to 1 s takes
    // a layer at 2.5 s to 1.5 s. Other members are cut where the new start passes them and are not
    // extended.
    const Time target =
        edge_layer ? time::saturating_add(w->start, delta) : std::max(new_start, w->start);
    // The end of the nearest earlier neighbour on the row; with none it stays 0, the start of the
    // timeline.
    Time before_gap{};
    for_row_neighbours(project.timeline, *w, [&](const Clip& c) {
      if (model::timeline::clip_end(c) <= w->start)
        before_gap = std::max(before_gap, model::timeline::clip_end(c));
    });
    const logic::EdgeRoom room = logic::media_edge_room(project, *w);
    // The earliest start allowed, by whichever is tighter, the media or the neighbour. A layer at
    // 5 s with 2 s of media before it and a neighbour ending at 4 s can go back to 4 s. The outer
    // min keeps the present start allowed.
    const Time lower =
        std::min(w->start, std::max(time::saturating_sub(w->start, room.before), before_gap));
    // The shortest length is applied last, so it wins over the lower limit.
    const Time at = std::min(std::max(target, lower),
                             time::saturating_sub(model::timeline::clip_end(*w), shortest_member));
    if (auto ok = move_member_edge(project, *w, logic::Edge::start, at, edge_layer, pairs); !ok)
      return ok;
  }
  return {};
}

std::expected<void, edit::CoreError> move_end(const Project& project,
                                              std::span<const Clip* const> members, Time to,
                                              edit::ChangeList& pairs) {
  const Span group = span_of(members);
  const Time zone = std::max(Time{time::saturating_sub(group.end.us, group.start.us) / 10},
                             Time::from_us(250'000));
  // Mirror of move_start: the group can't end before its last-starting member has 0.1 s. With
  // starts at 0 and 7 s, a request for 5 s becomes 7.1 s.
  Time last_start = members.front()->start;
  for (const Clip* m : members) last_start = std::max(last_start, m->start);
  const Time new_end = std::max(to, time::saturating_add(last_start, shortest_member));
  const Time delta = time::saturating_sub(new_end, group.end);

  for (const Clip* w : members) {
    const Time end = model::timeline::clip_end(*w);
    // Here the layer must end inside the zone, with no other member starting after it on its row.
    const bool edge_layer = !model::timeline::is_sound_track(w->track) &&
                            time::saturating_add(end, zone) >= group.end &&
                            std::none_of(members.begin(), members.end(), [&](const Clip* o) {
                              return o->id != w->id && same_row(*o, *w) && o->start >= end;
                            });
    const Time target = edge_layer ? time::saturating_add(end, delta) : std::min(new_end, end);
    // The latest end allowed: the media left after the clip, cut short by the next neighbour on
    // the row.
    Time upper = time::saturating_add(end, logic::media_edge_room(project, *w).after);
    for_row_neighbours(project.timeline, *w, [&](const Clip& c) {
      if (c.start >= end) upper = std::min(upper, c.start);
    });
    // The inner max keeps the present end allowed. The shortest length comes last and wins.
    const Time at = std::max(std::min(std::max(end, upper), target),
                             time::saturating_add(w->start, shortest_member));
    if (auto ok = move_member_edge(project, *w, logic::Edge::end, at, edge_layer, pairs); !ok)
      return ok;
  }
  return {};
}

}  // namespace

Result run(const Project& project, const ClipGroupTrim& args) {
  const auto members = logic::group_members(project.timeline.clips, args.group_id);
  if (members.empty())
    return std::unexpected(edit::CoreError::invalid("that group isn't in the project"));
  // Both steps share this list, since the overlaps to lift depend on where all the trimmed edges
  // ended up.
  edit::ChangeList pairs;
  auto moved = args.edge == clip_trim::TrimEdge::start
                   ? move_start(project, members, args.to, pairs)
                   : move_end(project, members, args.to, pairs);
  if (!moved) return std::unexpected(std::move(moved.error()));
  if (auto ok = lift_groups_off_overlaps(project, pairs); !ok)
    return std::unexpected(std::move(ok.error()));
  return pairs;
}

}  // namespace clip_group_trim

namespace clip_group_insert {

namespace {

template <class Id>
const Id* mapped(const std::vector<std::pair<Id, Id>>& map, const Id& from) {
  // Returns a pointer into the map, so it holds only until the map next grows; null means the id
  // has no entry.
  for (const auto& [saved, now] : map)
    if (saved == from) return &now;
  return nullptr;
}

// The group record every new layer carries.
ClipGroup new_group_record(const ClipGroupInsert& args, std::string name) {
  ClipGroup group;
  group.id = GroupId::random();
  // Has to come before the next line, which moves the name away. A group named Intro gets
  // "preset:Intro".
  group.copy_of = "preset:" + name;
  group.name = std::move(name);
  // The first saved clip that has a layout supplies it for the whole group, whereas one clip with
  // scale_contents is enough to set that flag.
  for (const Clip& c : args.clips)
    if (c.group && c.group->layout) {
      group.layout = c.group->layout;
      break;
    }
  group.scale_contents = std::any_of(args.clips.begin(), args.clips.end(), [](const Clip& c) {
    return c.group && c.group->scale_contents;
  });
  return group;
}

// The saved lane order, moved up with the new layers' lanes, written into the project's full
// stacking order at the places those lanes hold there; none when nothing changes.
std::optional<std::vector<LaneKey>> wanted_stack(const Project& project,
                                                 const ClipGroupInsert& args,
                                                 const std::map<TrackKind, std::uint16_t>& shifts,
                                                 std::span<const Clip> layers) {
  std::vector<LaneKey> wanted;
  for (const LaneKey& k : args.stack) {
    const auto shift = shifts.find(k.track);
    // Added in 32 bits so that a sum past the 16-bit range is caught below instead of wrapping
    // round to a low lane.
    const std::uint32_t lane =
        std::uint32_t{k.lane_index} + (shift == shifts.end() ? 0 : shift->second);
    // A lane moved past the last lane number names no lane.
    if (lane > model::timeline::last_lane) continue;
    wanted.push_back({k.track, static_cast<std::uint16_t>(lane)});
  }
  // Fewer than two lanes have no order among themselves to restore.
  if (wanted.size() < 2) return std::nullopt;

  // A throwaway timeline with old and new clips together, so that the full order also lists lanes
  // which the new layers are the first to use.
  Timeline scratch;
  scratch.clips = project.timeline.clips;
  scratch.clips.insert(scratch.clips.end(), layers.begin(), layers.end());
  const std::vector<LaneKey> order =
      model::timeline::lane_stack_order(scratch, project.timeline.stack);

  auto in = [](std::span<const LaneKey> keys, const LaneKey& k) {
    return std::find(keys.begin(), keys.end(), k) != keys.end();
  };
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < order.size(); ++i)
    if (in(wanted, order[i])) places.push_back(i);
  std::vector<LaneKey> kept;
  for (const LaneKey& k : wanted)
    if (in(order, k)) kept.push_back(k);
  // The counts differ when a lane is listed twice in wanted, for example; the pairing below needs
  // exactly one lane for each place.
  if (places.size() != kept.size()) return std::nullopt;

  std::vector<LaneKey> result = order;
  // Only the places held by wanted lanes are refilled, so the others don't move: order A, X, B
  // with B, A wanted becomes B, X, A.
  for (std::size_t j = 0; j < places.size(); ++j) result[places[j]] = kept[j];
  if (result == order) return std::nullopt;
  return result;
}

// Lays the new layers out again for this canvas, on a copy that holds the edit so far.
Result reflowed(const Project& project, const edit::ChangeList& list,
                const model::project::Aspect& made_on, std::span<const Clip> layers) {
  // The edit is applied to the copy, and the result is then compared with the untouched project.
  // The list returned thus covers the insert and the new layout together and replaces the one
  // passed in.
  Project copy = project;
  if (auto ok = edit::patch::apply(list, copy); !ok) return std::unexpected(std::move(ok.error()));
  // Limits the catalogue step to the new layers; what that step returns is then given to
  // reflow_for_aspect.
  std::set<ClipId> filter;
  logic::collect_clip_ids(layers, {}, {}, filter);
  auto rest = preset::reflow_catalogue_items(copy, made_on, filter);
  if (!rest) return std::unexpected(std::move(rest.error()));
  logic::reformat::reflow_for_aspect(copy, made_on, *rest);
  edit::ChangeList out = logic::reformat::changes_between(project, copy);
  for (const auto& m : copy.media)
    if (!find_media(project, m.id)) edit::push_media_added(out, m);
  return out;
}

}  // namespace

Result run(const Project& project, const ClipGroupInsert& args) {
  if (args.clips.empty())
    return std::unexpected(edit::CoreError::invalid("clips must list at least one item"));
  if (args.at.us < 0) return std::unexpected(edit::CoreError::invalid("at must be ≥ 0"));
  const Timeline& timeline = project.timeline;

  edit::ChangeList list;
  std::vector<std::pair<MediaId, MediaId>> media_map;
  // Media are matched by path: a file the project already has is reused under its existing id, and
  // others are added under a fresh one. Either way media_map leads from the saved id to the one in
  // use.
  for (const auto& saved : args.media) {
    auto same = std::find_if(project.media.begin(), project.media.end(),
                             [&](const auto& m) { return m.path == saved.path; });
    if (same != project.media.end()) {
      media_map.emplace_back(saved.id, same->id);
      continue;
    }
    auto copy = saved;
    copy.id = MediaId::random();
    media_map.emplace_back(saved.id, copy.id);
    edit::push_media_added(list, std::move(copy));
  }

  // The earliest start, whatever order the clips are listed in, is the origin that
  // group_copy_clips gets along with args.at.
  Time group_start = args.clips.front().start;
  for (const Clip& c : args.clips) group_start = std::min(group_start, c.start);
  const ClipGroup group = new_group_record(args, std::string(text::trim_space(args.name)));

  std::vector<std::pair<ClipId, ClipId>> clip_map;
  for (const Clip& c : args.clips) clip_map.emplace_back(c.id, ClipId::random());
  // Every sub-group gets its new id before any layer is written, so that the records a layer
  // carries for a sub-group it is not in name the same new id as that sub-group's layers.
  std::vector<std::pair<GroupId, GroupId>> part_map;
  for (const Clip& c : args.clips)
    if (c.group)
      for (const GroupPart& p : c.group->parts)
        if (!mapped(part_map, p.id)) part_map.emplace_back(p.id, GroupId::random());

  std::vector<Clip> layers = model::clip::group_copy_clips(args.clips, clip_map, media_map,
                                                           part_map, group, args.at, group_start);

  // A layer's media must be in the project already or among those mapped above. Both are looked
  // at, as newly added media are so far only in the change list.
  for (const Clip& layer : layers) {
    if (!layer.media_id || find_media(project, *layer.media_id)) continue;
    const bool brought = std::any_of(media_map.begin(), media_map.end(),
                                     [&](const auto& e) { return e.second == *layer.media_id; });
    if (!brought)
      return std::unexpected(edit::CoreError::invalid("layer " + layer.id.to_string() +
                                                      " uses media that isn't in the saved group"));
  }

  // One shift per track, so layers keep their distance from each other: lanes 0 and 1 with a shift
  // of 2 become 2 and 3.
  std::map<TrackKind, std::uint16_t> shifts;
  for (const Clip& layer : layers) shifts.emplace(layer.track, 0);
  for (auto& [track, shift] : shifts) {
    auto n = logic::lane_shift_for_track(project, track, layers);
    if (!n) return std::unexpected(std::move(n.error()));
    shift = *n;
    for (Clip& layer : layers)
      if (layer.track == track)
        layer.lane_index = static_cast<std::uint16_t>(layer.lane_index + shift);
  }
  // Needs the final shifts and the layers on their shifted lanes, so it can't run before the loop
  // above.
  const auto stack = wanted_stack(project, args, shifts, layers);

  for (const Clip& layer : layers) {
    // The lock is tested on the shifted lane, and a single locked one refuses the whole insert.
    if (timeline.lane_locked(layer.track, layer.lane_index))
      return std::unexpected(edit::CoreError::lane_locked(layer.track, layer.lane_index));
    edit::push_clip_added(list, layer);
  }
  if (stack) list.push_back(edit::change::StackChanged{timeline.stack, *stack});

  // A group saved for this same aspect keeps its layout as it is.
  if (args.made_on && !(*args.made_on == project.aspect))
    return reflowed(project, list, *args.made_on, layers);
  return list;
}

}  // namespace clip_group_insert

}  // namespace qm_core::commands::clip
