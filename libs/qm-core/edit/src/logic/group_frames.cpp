// The painted frames of auto layout levels, made as rectangles for one moment of the timeline.
#include "qm/core/logic/frame_backgrounds.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <variant>

#include "logic/group_layout.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/group_motion.hpp"

namespace qm_core::logic {

using model::timeline::clip_end;
using model::timeline::is_sound_track;
using model::timeline::lane_stack_order;
using model::timeline::last_lane;

namespace {

using model::clip::Clip;
using model::clip::GroupLayout;
using model::timeline::LaneKey;

bool paints(const std::optional<GroupLayout>& l) { return l && l->background; }

// The levels of a clip that paint their frame, outermost first, each with its layout.
std::vector<std::pair<GroupId, const GroupLayout*>> painted_levels(const Clip& c) {
  // The pointers lead into the clip's own layouts, so they hold only while the clip stays alive
  // and its group unchanged.
  std::vector<std::pair<GroupId, const GroupLayout*>> out;
  if (!c.group) return out;
  if (paints(c.group->layout)) out.emplace_back(c.group->id, &*c.group->layout);
  for (const auto& p : c.group->parts)
    if (paints(p.layout)) out.emplace_back(p.id, &*p.layout);
  return out;
}

// The start counts and the end doesn't, so of two clips that meet at `at` only the later one
// shows.
bool on_screen(const Clip& c, Time at) { return c.start <= at && at < clip_end(c); }

// A clip that is an angle of a multicam group shows only while its angle is in force.
bool angle_in_force(const Clip& c, Time at, const std::vector<std::pair<GroupId, Time>>& starts) {
  // A clip without media can't be an angle, so no cut hides it.
  if (!c.media_id) return true;
  for (const auto& m : c.group_multicams) {
    const auto angle = std::find(m.angles.begin(), m.angles.end(), *c.media_id);
    if (angle == m.angles.end()) continue;
    // Cut times count from the group's start; the clip's own start serves when the group has no
    // entry in `starts`.
    Time start = c.start;
    for (const auto& [id, s] : starts)
      if (id == m.group) start = s;
    // The last listed cut that has been reached wins, so the cuts must stand in time order. With a
    // group start of 10 s and cuts at 0 s (angle 0) and 2 s (angle 1), 13 s shows angle 1. Before
    // the first cut angle 0 shows.
    std::uint32_t showing = 0;
    for (const auto& cut : m.cuts)
      if (Time{start.us + cut.time.us} <= at) showing = cut.angle;
    // A clip that is an angle in several groups must be in force in each of them.
    if (static_cast<std::size_t>(angle - m.angles.begin()) != showing) return false;
  }
  return true;
}

// The membership as the level sees it: parts cut after the level's own.
model::clip::ClipGroup level_group(const model::clip::ClipGroup& g, const GroupId& level) {
  model::clip::ClipGroup out = g;
  if (g.id == level) {
    out.parts.clear();
    return out;
  }
  // With parts A, B, C and level B, A and B stay and C goes.
  for (std::size_t i = 0; i < g.parts.size(); ++i)
    if (g.parts[i].id == level) {
      out.parts.resize(i + 1);
      break;
    }
  return out;
}

}  // namespace

bool paints_frames(std::span<const Clip> clips) {
  return std::any_of(clips.begin(), clips.end(),
                     [](const Clip& c) { return !painted_levels(c).empty(); });
}

// Works in two passes: first a shape clip is made for each painted level with a member showing at
// `at`, then each shape gets a free lane and a place in the stack. No value means there is nothing
// to paint.
std::optional<FrameBackgrounds> frame_backgrounds(const model::project::Project& project,
                                                  std::span<const Clip> clips,
                                                  std::span<const LaneKey> order, Time at) {
  if (!paints_frames(clips)) return std::nullopt;
  const auto [cw, ch] = project.canvas_size();

  const auto position = [&](const Clip& c) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i].track == c.track && order[i].lane_index == c.lane_index) return i;
    return std::nullopt;
  };
  // The smallest index in `order` among the lanes that carry each level. Clips off screen at `at`
  // count too, so a frame's depth doesn't jump as members come and go.
  std::map<GroupId, std::size_t> backmost;
  for (const Clip& c : clips) {
    if (is_sound_track(c.track)) continue;
    const auto pos = position(c);
    if (!pos) continue;
    for (const auto& [id, l] : painted_levels(c)) {
      auto [it, fresh] = backmost.try_emplace(id, *pos);
      if (!fresh) it->second = std::min(it->second, *pos);
    }
  }

  std::vector<model::clip::MulticamHolder> holders;
  for (const Clip& c : clips) holders.push_back({c.start, c.group_multicams});
  const auto starts = model::clip::multicam_group_starts(holders);

  struct Made {
    Clip clip;
    LaneKey behind;
  };
  std::vector<Made> made;
  std::set<GroupId> handled;
  for (const LaneKey& lane : order) {
    const auto state = std::find_if(project.timeline.lanes.begin(), project.timeline.lanes.end(),
                                    [&](const auto& s) { return s.key == lane; });
    if (state != project.timeline.lanes.end() && state->hidden) continue;
    for (const Clip& c : clips) {
      if (c.track != lane.track || c.lane_index != lane.lane_index) continue;
      if (!on_screen(c, at) || !angle_in_force(c, at, starts)) continue;
      for (const auto& [level, layout] : painted_levels(c)) {
        // The first showing carrier speaks for the level. The id is marked before the layout runs,
        // so a level without a usable frame isn't tried again with its next member.
        if (!handled.insert(level).second) continue;
        // Only the frame is wanted here: the placements are dropped, and no member moves.
        Placements scratch;
        const auto frame =
            layout_group(clips, clips, level, cw, ch, *layout, *layout, nullptr, scratch, {});
        // The frame is left, top, right, bottom in pixels. The negated tests turn away NaN as well
        // as empty frames.
        if (!frame || !((*frame)[2] - (*frame)[0] > 0) || !((*frame)[3] - (*frame)[1] > 0))
          continue;
        const auto& bg = *layout->background;
        Clip paint =
            Clip::make(model::clip::ClipKind::Shape, model::clip::TrackKind::Shapes, at, Time{1});
        // The shape joins the level with the member's masks and motions, so that these act on the
        // frame as on its members.
        paint.group = level_group(*c.group, level);
        paint.group_masks = c.group_masks;
        paint.group_motions = c.group_motions;
        paint.group_drawn_masks = c.group_drawn_masks;
        // Back to fractions of the canvas: a frame from 100 to 400 on a canvas 1000 wide gives x
        // 0.1 and width 0.3.
        paint.transform.x = (*frame)[0] / cw;
        paint.transform.y = (*frame)[1] / ch;
        paint.transform.width = ((*frame)[2] - (*frame)[0]) / cw;
        paint.transform.height = ((*frame)[3] - (*frame)[1]) / ch;
        model::clip::ShapeContent shape;
        shape.shape = model::clip::ShapeKind::rectangle;
        shape.fill = bg.fill;
        shape.stroke = bg.stroke;
        shape.stroke_width = bg.stroke ? static_cast<float>(bg.stroke_width) : 0.0f;
        shape.corner_radius = static_cast<float>(bg.radius);
        paint.content = model::clip::ClipContent(std::move(shape));
        // A level carried by sound clips alone has no entry and goes by the lane it was found on.
        const auto back = backmost.find(level);
        made.push_back({std::move(paint), back != backmost.end() ? order[back->second] : lane});
      }
    }
  }
  if (made.empty()) return std::nullopt;

  FrameBackgrounds out;
  out.stack.assign(order.begin(), order.end());
  // Lanes of shape clips at other times count as used too, so a frame never shares a lane with a
  // clip of the project.
  std::set<std::uint16_t> used;
  for (const Clip& c : clips)
    if (c.track == model::clip::TrackKind::Shapes) used.insert(c.lane_index);
  // Free lanes are taken from the highest index down. The number says nothing about depth, which
  // `out.stack` alone decides.
  std::uint32_t next = last_lane;
  for (Made& m : made) {
    while (next > 0 && used.contains(static_cast<std::uint16_t>(next))) --next;
    if (used.contains(static_cast<std::uint16_t>(next))) break;  // no lane left: the rest go
    const auto lane = static_cast<std::uint16_t>(next);
    used.insert(lane);
    m.clip.lane_index = lane;
    const LaneKey key{model::clip::TrackKind::Shapes, lane};
    // Each lane goes in right before the one it must lie behind. When an outer and then an inner
    // frame both go behind L1, [L0, L1] becomes [L0, outer, inner, L1], so the inner one paints
    // over the outer.
    out.stack.insert(std::find(out.stack.begin(), out.stack.end(), m.behind), key);
    out.clips.push_back(std::move(m.clip));
  }
  return out;
}

// The project is copied only when a frame was made; without a value the caller can go on with the
// project it has. The copy's stack is the full lane order with the new lanes in it.
std::optional<model::project::Project> frame_background_clips(
    const model::project::Project& project, Time at) {
  const std::vector<LaneKey> order = lane_stack_order(project.timeline, project.timeline.stack);
  auto made = frame_backgrounds(project, project.timeline.clips, order, at);
  if (!made) return std::nullopt;
  model::project::Project copy = project;
  for (Clip& c : made->clips) copy.timeline.clips.push_back(std::move(c));
  copy.timeline.stack = std::move(made->stack);
  return copy;
}

}  // namespace qm_core::logic
