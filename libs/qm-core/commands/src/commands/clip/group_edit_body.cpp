/*
 * Turns each group command into a list of changes: a run reads the const project, edits copies of
 * its clips and returns the differences, or returns an error and no changes. Clips carry their own
 * copy of the group's name, layout and sub-group path, so an edit to the group is written to its
 * member clips one by one. Adding clips is the command with running state: Placement remembers the
 * clips placed so far, and a later clip picks its lane and stack position against them. Syncing
 * pairs a group's layers with those of its copies, while setting motion edits one set of values
 * and hands it to the members.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_group.hpp"
#include "qm/core/commands/clip/clip_group_motion.hpp"
#include "qm/core/commands/clip/clip_group_sync_copies.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "logic/group_copies.hpp"
#include "logic/group_member_edits.hpp"
#include "logic/groups.hpp"
#include "logic/listed_clips.hpp"
#include "qm/core/model/clip/group_lists.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::ChangeList;
using edit::CoreError;
using model::clip::Clip;
using model::clip::ClipContent;
using model::clip::ClipGroup;
using model::clip::GroupPart;
using model::timeline::LaneKey;

// Null when group_members finds no clip. Callers read the result's group without a check, so they
// rely on group_members returning only clips that have one.
const Clip* first_member(const Project& project, const GroupId& group) {
  const std::vector<const Clip*> members = logic::group_members(project.timeline.clips, group);
  return members.empty() ? nullptr : members.front();
}

}  // namespace

namespace clip_group {

namespace {

// The end is exclusive: a clip at 0–10 and one at 10–20 only touch and may share a lane, while
// 0–11 and 10–20 overlap.
bool spans_overlap(const Clip& a, const Clip& b) {
  return a.start < model::timeline::clip_end(b) && b.start < model::timeline::clip_end(a);
}

// The membership clips join: the named group's, down to the named sub-group.
ClipGroup template_membership(const ClipGroup& reference, const GroupId& named) {
  // Fields not set here stay at their defaults. For the whole group the parts stay empty, so a
  // joining clip lands at the top level and in none of the sub-groups the reference clip happens
  // to be in.
  ClipGroup t;
  t.id = reference.id;
  t.name = reference.name;
  t.layout = reference.layout;
  t.copy_of = reference.copy_of;
  t.scale_contents = reference.scale_contents;
  if (named == reference.id) return t;
  const auto at = std::find_if(reference.parts.begin(), reference.parts.end(),
                               [&](const GroupPart& p) { return p.id == named; });
  // The sub-group's own entry is passed along with its id, so the path can end in its name and
  // layout as the reference clip holds them.
  t.parts = model::clip::parts_path_to(
      reference.parts, named,
      at == reference.parts.end() ? std::nullopt : std::optional<GroupPart>(*at));
  return t;
}

// The size test has to come first: std::equal walks the whole prefix and would read past the end
// of a shorter list. An empty prefix matches everything.
bool begins_with(const std::vector<GroupPart>& parts, const std::vector<GroupPart>& prefix) {
  return parts.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), parts.begin());
}

// The clip's membership once it is in the template's group. A group it was in before comes
// along as a sub-group.
ClipGroup joined(const std::optional<ClipGroup>& old, const ClipGroup& tmpl) {
  if (!old) return tmpl;
  // A clip already inside the named sub-group, at whatever depth, keeps its membership. Adding a
  // clip of the same group to a different sub-group replaces its path, and deeper sub-groups of
  // the old path are dropped.
  if (old->id == tmpl.id) return begins_with(old->parts, tmpl.parts) ? *old : tmpl;
  // The old group goes below the target, followed by its own sub-groups. A clip in group B,
  // sub-group C, that joins sub-group S of group A ends up in A with the path S, B, C.
  ClipGroup g = tmpl;
  g.parts.push_back(GroupPart{old->id, old->name, old->layout, false});
  g.parts.insert(g.parts.end(), old->parts.begin(), old->parts.end());
  return g;
}

// The lanes clip_group_add sees while it places clips: the project's clips that are not being
// put in, and the copies placed so far.
struct Placement {
  // The three references point at the caller's objects, which must outlive the Placement. The
  // caller appends to placed after each clip, and the lookups below depend on that.
  const Project& project;
  const std::vector<ClipId>& listed;
  const GroupId& group;
  std::vector<Clip> placed;

  bool is_listed(const ClipId& id) const {
    return std::find(listed.begin(), listed.end(), id) != listed.end();
  }

  // Calls fn(occupant) for every occupant of the lane.
  template <class Fn>
  void each_occupant(LaneKey lane, Fn&& fn) const {
    // A listed clip is skipped at its stored place because it is about to move; it counts again
    // once its copy is in placed.
    for (const Clip& c : project.timeline.clips)
      if (c.track == lane.track && c.lane_index == lane.lane_index && !is_listed(c.id)) fn(c);
    for (const Clip& c : placed)
      if (c.track == lane.track && c.lane_index == lane.lane_index) fn(c);
  }

  // An empty lane gives occupied false and suits true, which lets lane_for tell a free lane from
  // one the group already uses.
  struct Fit {
    bool occupied = false;
    bool suits = true;
  };

  // The lane suits the clip when it holds only clips of the group, none overlapping it.
  Fit fit(LaneKey lane, const Clip& clip) const {
    Fit f;
    each_occupant(lane, [&](const Clip& o) {
      f.occupied = true;
      // A clip from outside the group rules the lane out even when the two never meet in time.
      if (!(o.group && o.group->id == group) || spans_overlap(o, clip)) f.suits = false;
    });
    return f;
  }

  // Listed clips count here at their stored lanes too, unlike in each_occupant, so a new lane goes
  // above lanes that are still to be vacated.
  std::optional<std::uint16_t> highest_lane(model::clip::TrackKind track) const {
    std::optional<std::uint16_t> top;
    auto see = [&](const Clip& c) {
      if (c.track == track && (!top || c.lane_index > *top)) top = c.lane_index;
    };
    for (const Clip& c : project.timeline.clips) see(c);
    for (const Clip& c : placed) see(c);
    return top;
  }

  // The clip's own lane wins if it suits. Otherwise a sound clip takes the lowest lane that suits,
  // empty or not, while other clips look for a lane the group already uses and failing that open a
  // new one on top.
  std::expected<std::uint16_t, CoreError> lane_for(const Clip& clip) const {
    if (fit({clip.track, clip.lane_index}, clip).suits) return clip.lane_index;
    if (model::timeline::is_sound_track(clip.track)) {
      // The counter is wider than the lane number so that it can step past last_lane and end the
      // loop, whatever 16-bit value that is.
      for (std::uint32_t lane = 0; lane <= model::timeline::last_lane; ++lane)
        if (fit({clip.track, static_cast<std::uint16_t>(lane)}, clip).suits)
          return static_cast<std::uint16_t>(lane);
      return std::unexpected(model::timeline::no_free_lane_error(clip.track));
    }
    // Empty lanes are passed over here. With an outside clip on lane 0, nothing on lane 1 and the
    // group on lane 2, the clip goes to lane 2 if it overlaps nothing there.
    for (std::uint16_t lane = 0; lane < 64; ++lane) {
      const Fit f = fit({clip.track, lane}, clip);
      if (f.occupied && f.suits) return lane;
    }
    const std::optional<std::uint16_t> top = highest_lane(clip.track);
    if (!top) return std::uint16_t{0};
    // The test comes before the addition, so the new lane number can't run past last_lane.
    if (*top == model::timeline::last_lane)
      return std::unexpected(model::timeline::no_free_lane_error(clip.track));
    return static_cast<std::uint16_t>(*top + 1);
  }

  // Another clip of the group lies on the lane.
  bool holds_group(LaneKey lane, const ClipId& self) const {
    // The clip itself is left out by id, since its stored version may be in the group already and
    // would then count as its own neighbour.
    auto on = [&](const Clip& c) {
      return c.id != self && c.track == lane.track && c.lane_index == lane.lane_index && c.group &&
             c.group->id == group;
    };
    return std::any_of(project.timeline.clips.begin(), project.timeline.clips.end(), on) ||
           std::any_of(placed.begin(), placed.end(), on);
  }

  // Puts the clip's lane directly in front of the frontmost lane holding the group.
  void restack(std::vector<LaneKey>& order, const Clip& clip) const {
    const LaneKey lane{clip.track, clip.lane_index};
    // The lane is taken out before the search, so it can't be found as its own anchor, and before
    // end() is read, because erasing invalidates iterators.
    std::erase(order, lane);
    auto at = order.end();
    // The order runs from back to front, so the search starts at the end. With lanes A, B, C, the
    // group on A and the clip on C, the result is A, C, B. If no lane holds the group, the clip's
    // lane goes to the very front.
    for (auto it = order.end(); it != order.begin();) {
      --it;
      if (holds_group(*it, clip.id)) {
        at = it + 1;
        break;
      }
    }
    order.insert(at, lane);
  }
};

}  // namespace

Result run(const Project& project, const ClipGroupAdd& args) {
  const Clip* reference = first_member(project, args.group_id);
  if (!reference) return std::unexpected(CoreError::not_found("group", args.group_id));
  const ClipGroup tmpl = template_membership(*reference->group, args.group_id);
  if (args.clip_ids.empty()) return std::unexpected(logic::empty_clip_ids_error());

  const model::timeline::Timeline& timeline = project.timeline;
  // This is the order worked out from the stored stack. Comparing against it at the end means a
  // stack change goes out only if a lane really moved.
  const std::vector<LaneKey> initial = model::timeline::lane_stack_order(timeline, timeline.stack);
  std::vector<LaneKey> order = initial;
  // A clip listed again is already in; placing it twice would only push it off its own lane.
  std::vector<ClipId> listed;
  for (const ClipId& id : args.clip_ids)
    if (std::find(listed.begin(), listed.end(), id) == listed.end()) listed.push_back(id);

  Placement placement{project, listed, tmpl.id, {}};
  ChangeList list;
  for (const ClipId& id : listed) {
    auto found = timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& stored = **found;
    Clip after = stored;
    // The membership is set before the copy goes into placed: the lane checks for later clips
    // accept it as a neighbour only because it already carries the group's id.
    after.group = joined(stored.group, tmpl);
    // Clips on a group track keep their lane, and sound clips get a lane but no place in the
    // visual stack.
    if (after.track != model::clip::TrackKind::Group) {
      auto lane = placement.lane_for(after);
      if (!lane) return std::unexpected(std::move(lane.error()));
      after.lane_index = *lane;
      if (model::timeline::is_visual_track(after.track)) placement.restack(order, after);
    }
    // Unchanged clips are recorded as well. Their stored versions are hidden as listed, so without
    // this their lanes would look free to the next clip. It also has to happen before the copy is
    // moved into the change list.
    placement.placed.push_back(after);
    if (!(after == stored)) edit::push_clip_changed(list, stored, std::move(after));
  }
  if (order != initial)
    list.emplace_back(edit::change::StackChanged{timeline.stack, std::move(order)});
  return list;
}

Result run(const Project& project, const ClipGroupRename& args) {
  auto members = logic::group_member_ids(project.timeline.clips, args.group_id);
  if (!members) return std::unexpected(std::move(members.error()));
  const std::string name = logic::new_group_name(args.name);
  return logic::modify_listed_clips(project.timeline, *members, [&](Clip& c) {
    // The id may name the whole group or a sub-group, so both places are compared. With a
    // sub-group's id only the matching part is renamed and the outer name stays.
    if (c.group->id == args.group_id) c.group->name = name;
    for (GroupPart& p : c.group->parts)
      if (p.id == args.group_id) p.name = name;
  });
}

Result run(const Project& project, const ClipGroupScaleContents& args) {
  const Clip* first = first_member(project, args.group_id);
  // The setting is stored on the outer membership, so a sub-group's id is widened to the whole
  // group. An id without members is passed on as given, and group_member_ids decides the outcome.
  const GroupId whole = first ? first->group->id : args.group_id;
  auto members = logic::group_member_ids(project.timeline.clips, whole);
  if (!members) return std::unexpected(std::move(members.error()));
  return logic::modify_listed_clips(project.timeline, *members,
                                    [&](Clip& c) { c.group->scale_contents = args.on; });
}

Result run(const Project& project, const ClipGroupDepth& args) {
  auto members = logic::group_member_ids(project.timeline.clips, args.group_id);
  if (!members) return std::unexpected(std::move(members.error()));
  // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
  // Both limits are allowed.
  if (!(std::fabs(args.spacing) <= 5000))
    return std::unexpected(
        CoreError::out_of_range("spacing", -5000, 5000, time::trunc_saturating(args.spacing)));
  // Runs parallel to members: entry i is the step of member i, or nothing for a clip without a
  // depth step.
  const std::vector<std::optional<std::size_t>> steps =
      logic::group_depth_steps(project.timeline, *members);
  ChangeList list;
  for (std::size_t i = 0; i < members->size(); ++i) {
    auto found = project.timeline.clip_for_edit((*members)[i]);
    if (!found) return std::unexpected(std::move(found.error()));
    // A sound or group lane has no place in the depth order: its clip keeps its depth.
    if (!steps[i]) continue;
    const Clip& stored = **found;
    Clip copy = stored;
    // Depth keys move by the same amount as the resting depth, so the animation keeps its shape.
    // At step 2 with spacing 100 the new depth is 200; a clip stored at 50 shifts by 150, and its
    // key at 80 becomes 230.
    const float z = static_cast<float>(*steps[i]) * args.spacing;
    const float shift = z - stored.transform.z;
    for (model::animation::Keyframe& k : copy.keyframes)
      if (k.property == model::animation::AnimProp::Z) k.value += shift;
    copy.transform.z = z;
    if (!(copy == stored)) edit::push_clip_changed(list, stored, std::move(copy));
  }
  return list;
}

}  // namespace clip_group

namespace clip_group_sync_copies {

namespace {

const char* const kNoCopies =
    "this group has no copies: copies come from putting the same saved preset in again, or "
    "duplicating the group";

// The source's text look with the layer's own words: the source's JSON form with the layer's
// "text" and "spans" in place. None when that does not read back.
std::optional<ClipContent> text_with_own_words(const ClipContent& source, const ClipContent& own) {
  nlohmann::json merged = rec::to_tree(source);
  const nlohmann::json mine = rec::to_tree(own);
  // A key the layer lacks is removed from the merged form as well, otherwise the source's words or
  // spans would show up in the copy.
  for (const char* key : {"text", "spans"}) {
    if (mine.contains(key))
      merged[key] = mine[key];
    else
      merged.erase(key);
  }
  auto read = rec::from_tree<ClipContent>(std::move(merged));
  if (!read) return std::nullopt;
  return std::move(*read);
}

template <class Alt>
bool both_are(const ClipContent& a, const ClipContent& b) {
  return std::holds_alternative<Alt>(a) && std::holds_alternative<Alt>(b);
}

// Both clips must have a group. Position, timing, keyframes and names stay the layer's own;
// sizing, opacity and layouts are taken even when the content below is left alone.
void take_look(Clip& layer, const Clip& source) {
  layer.sizing = source.sizing;
  layer.transform.opacity = source.transform.opacity;
  ClipGroup& mine = *layer.group;
  const ClipGroup& theirs = *source.group;
  mine.layout = theirs.layout;
  // Sub-groups are matched by depth and name, because the ids differ or may differ between copies.
  // Levels beyond the shorter path, or with different names, keep their layout.
  const std::size_t shared = std::min(mine.parts.size(), theirs.parts.size());
  for (std::size_t i = 0; i < shared; ++i)
    if (mine.parts[i].name == theirs.parts[i].name) mine.parts[i].layout = theirs.parts[i].layout;
  if (!layer.content || !source.content) return;
  const ClipContent& from = *source.content;
  ClipContent& own = *layer.content;
  // Shapes and images are replaced whole, text goes through the merge, and other or unequal kinds
  // keep their content. A failed merge leaves the layer's text as it was.
  if (both_are<ClipContent::Shape>(from, own) || both_are<ClipContent::Image>(from, own)) {
    own = from;
  } else if (both_are<ClipContent::Text>(from, own)) {
    if (auto merged = text_with_own_words(from, own)) own = std::move(*merged);
  }
}

}  // namespace

Result run(const Project& project, const ClipGroupSyncCopies& args) {
  const std::vector<Clip>& clips = project.timeline.clips;
  const auto in_group = [](const Clip& c, const GroupId& g) { return c.group && c.group->id == g; };
  // Several layers can share one key, so each key holds its clips in timeline order; the pointers
  // refer to the project's clips, which don't change during the run.
  std::map<std::string, std::vector<const Clip*>> sources;
  for (const Clip& c : clips)
    if (in_group(c, args.group_id)) sources[logic::group_layer_key(c)].push_back(&c);
  if (sources.empty())
    return std::unexpected(CoreError::invalid("no group " + args.group_id.to_string()));
  const std::vector<GroupId> copies = logic::group_copy_ids(clips, args.group_id);
  if (copies.empty()) return std::unexpected(CoreError::invalid(kNoCopies));

  ChangeList list;
  for (const GroupId& copy : copies) {
    // Counted afresh for each copy, so every copy starts again at the first source layer of each
    // key.
    std::map<std::string, std::size_t> taken;
    for (const Clip& c : clips) {
      if (!in_group(c, copy)) continue;
      const auto found = sources.find(logic::group_layer_key(c));
      if (found == sources.end()) continue;
      std::size_t& n = taken[found->first];
      // The nth layer of a key takes its look from the nth source layer of that key. With two
      // sources and three matching layers in the copy, the third stays as it is.
      if (n >= found->second.size()) continue;
      const Clip& source = *found->second[n++];
      Clip after = c;
      take_look(after, source);
      if (!(after == c)) edit::push_clip_changed(list, c, std::move(after));
    }
  }
  return list;
}

}  // namespace clip_group_sync_copies

namespace clip_group_motion {

Result run(const Project& project, const ClipGroupSetMotion& args) {
  using model::animation::AnimProp;
  auto found = logic::group_members_and_motion(project.timeline.clips, args.group_id);
  if (!found) return std::unexpected(std::move(found.error()));
  // A reset only changes the starting point: values given in the same command are still applied on
  // top of the defaults.
  model::clip::GroupMotion motion =
      args.reset ? logic::default_group_motion(args.group_id) : std::move(found->motion);
  const std::pair<AnimProp, std::pair<const std::optional<float>*, float*>> values[] = {
      {AnimProp::X, {&args.x, &motion.x}},
      {AnimProp::Y, {&args.y, &motion.y}},
      {AnimProp::Scale, {&args.scale, &motion.scale}},
      {AnimProp::Rotation, {&args.rotation, &motion.rotation}},
      {AnimProp::Opacity, {&args.opacity, &motion.opacity}},
      {AnimProp::RotateX, {&args.rotate_x, &motion.rotate_x}},
      {AnimProp::RotateY, {&args.rotate_y, &motion.rotate_y}},
      {AnimProp::Z, {&args.z, &motion.z}},
  };
  // A value not given keeps what motion holds. The first one refused ends the command, and nothing
  // is lost because motion is a local copy.
  for (const auto& [property, slot] : values) {
    const auto& [given, value] = slot;
    if (!*given) continue;
    if (auto ok = logic::group_motion_value_check(property, **given); !ok)
      return std::unexpected(std::move(ok.error()));
    *value = **given;
  }
  if (args.pivot) {
    const auto inside = [](float v) { return std::isfinite(v) && std::fabs(v) <= 10; };
    if (!inside((*args.pivot)[0]) || !inside((*args.pivot)[1]))
      return std::unexpected(CoreError::invalid("pivot is 0–1 of the canvas"));
    motion.pivot = *args.pivot;
  }
  // Comes after the pivot is set, so centring wins when both are given.
  if (args.center_pivot) motion.pivot.reset();
  return logic::set_group_motion_on_members(project, found->members, motion);
}

}  // namespace clip_group_motion

}  // namespace qm_core::commands::clip
