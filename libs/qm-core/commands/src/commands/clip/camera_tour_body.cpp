/*
 * Adds a camera clip whose keyframes play one preset move and, for the split move, also spreads a
 * group's layers apart in depth. The keys come from move_keys and the lens from look_of. For a
 * split, group_depth_order ranks the layers by lane, split_layer_placement turns each rank into a
 * depth, and split_framing finds the pan that keeps the spread layers in view, which is added to
 * the camera's keys. The camera's changes come first in the result, followed by the layers'
 * changes, and an error at any step returns neither.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/camera_move.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "commands/clip/camera_split.hpp"
#include "commands/clip/keyframe_steps.hpp"
#include "qm/core/logic/place.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip::camera_move {

namespace {

using model::animation::AnimProp;
using model::animation::Easing;
using model::animation::Keyframe;
using model::clip::Clip;
using model::clip::ClipContent;
using model::clip::ClipKind;
using model::clip::TrackKind;

void push_key(std::vector<Keyframe>& keys, AnimProp prop, std::int64_t at, float value,
              Easing easing = Easing{}) {
  keys.push_back(Keyframe{prop, Time::from_us(at), value, easing, false});
}

// The move's keys, per property with times ascending.
std::vector<Keyframe> move_keys(CameraMove move, std::int64_t d, std::int64_t m) {
  // Times are microseconds from the camera clip's start: `d` is its end and `m` the 60% mark,
  // which only the split move uses.
  std::vector<Keyframe> k;
  const Easing linear{model::animation::easing::Linear{}};
  switch (move) {
    case CameraMove::push_in:
      push_key(k, AnimProp::Z, 0, 0), push_key(k, AnimProp::Z, d, 320);
      break;
    case CameraMove::orbit:
      push_key(k, AnimProp::RotateY, 0, -22), push_key(k, AnimProp::RotateY, d, 22);
      push_key(k, AnimProp::RotateX, 0, -6), push_key(k, AnimProp::RotateX, d, -6);
      break;
    case CameraMove::drift:
      push_key(k, AnimProp::RotateY, 0, 5), push_key(k, AnimProp::RotateY, d, -5);
      push_key(k, AnimProp::X, 0, -0.015f), push_key(k, AnimProp::X, d, 0.015f);
      push_key(k, AnimProp::Z, 0, 0), push_key(k, AnimProp::Z, d, 80);
      break;
    case CameraMove::split:
      // Most of the turn is done by the 60% mark: in a 10 s move the camera reaches -22° at 6 s
      // and creeps to -25° by 10 s. The end values -25, -11 and -260 are also written into
      // split_framing, so changing one here without the other puts the framing off.
      push_key(k, AnimProp::RotateY, 0, 0), push_key(k, AnimProp::RotateY, m, -22);
      push_key(k, AnimProp::RotateY, d, -25);
      push_key(k, AnimProp::RotateX, 0, 0), push_key(k, AnimProp::RotateX, m, -10);
      push_key(k, AnimProp::RotateX, d, -11);
      push_key(k, AnimProp::Z, 0, 0), push_key(k, AnimProp::Z, d, -260);
      break;
    case CameraMove::fly_past:
      // Linear keys keep the speed even, covering 1600 units of depth from -700 to 900 over the
      // clip.
      push_key(k, AnimProp::Z, 0, -700, linear), push_key(k, AnimProp::Z, d, 900, linear);
      push_key(k, AnimProp::RotateY, 0, 14), push_key(k, AnimProp::RotateY, d, -14);
      break;
  }
  return k;
}

// The label points at a string literal, so nothing owns or frees it. An empty lens is passed on to
// the camera content as empty.
struct Look {
  const char* label;
  std::optional<float> lens;
  bool sort_by_depth;
};

Look look_of(CameraMove move) {
  switch (move) {
    case CameraMove::push_in:
      return {"Push in", std::nullopt, false};
    case CameraMove::orbit:
      return {"Orbit", 35.0f, true};
    case CameraMove::drift:
      return {"Drift", std::nullopt, false};
    case CameraMove::split:
      return {"Split", 35.0f, true};
    case CameraMove::fly_past:
      return {"Fly past", 28.0f, true};
  }
  // Reached only with a value outside the listed moves; the switch has no default, so this keeps
  // the function from ending without a result.
  return {"Push in", std::nullopt, false};
}

// Depth levels of a group's layers by lane: the front-most lane 0, each lane further back one
// more; layers on one lane share a level. Layers on lanes that draw nothing get none.
std::map<ClipId, std::uint64_t> group_depth_order(const model::timeline::Timeline& timeline,
                                                  std::span<const Clip* const> layers) {
  const std::vector<model::timeline::LaneKey> order =
      model::timeline::lane_stack_order(timeline, timeline.stack);
  auto position_of = [&](const Clip& c) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i].track == c.track && order[i].lane_index == c.lane_index) return i;
    return std::nullopt;
  };
  // Only lanes the group uses are collected, each once. Lanes of other clips in between therefore
  // leave no gap in the levels.
  std::vector<std::size_t> positions;
  for (const Clip* c : layers)
    if (auto p = position_of(*c)) positions.push_back(*p);
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  std::map<ClipId, std::uint64_t> levels;
  for (const Clip* c : layers) {
    const auto p = position_of(*c);
    if (!p) continue;
    const auto at = std::lower_bound(positions.begin(), positions.end(), *p) - positions.begin();
    // The order runs from back to front, so the index is turned round: lanes at positions 2, 5 and
    // 7 get levels 2, 1 and 0.
    levels.emplace(c->id, positions.size() - 1 - static_cast<std::size_t>(at));
  }
  return levels;
}

}  // namespace

std::optional<SplitPlacement> split_layer_placement(const std::map<ClipId, std::uint64_t>& levels,
                                                    float middle, float spacing,
                                                    const Clip& layer) {
  const auto it = levels.find(layer.id);
  if (it == levels.end()) return std::nullopt;
  const model::clip::Transform& t = layer.transform;
  const float level = static_cast<float>(it->second);
  // With middle 1 and spacing 160, levels 0, 1 and 2 move by -160, 0 and 160. The layer's own z is
  // added, so depth it already had is kept.
  return SplitPlacement{t.x + t.width * 0.5f, t.y + t.height * 0.5f, t.width, t.height,
                        (level - middle) * spacing + t.z};
}

namespace {

// Fractions of the canvas, x of its width and y of its height.
struct Pan {
  double x = 0;
  double y = 0;
};

// The pan that keeps the spread-out layers framed as the camera turns 25° about the vertical
// and 11° about the horizontal axis through its 35 mm lens; a few rounds settle it.
Pan split_framing(std::span<const SplitPlacement> placed, double aspect) {
  constexpr double deg = 3.14159265358979323846 / 180.0;
  const double c25 = std::cos(25 * deg), s25 = std::sin(25 * deg);
  const double c11 = std::cos(11 * deg), s11 = std::sin(11 * deg);
  const double A = aspect;
  // Lengths in this function are measured in canvas heights: x fractions are multiplied by the
  // aspect and depths divided by 1080. On a square or wide canvas this gives 35 / 24, about 1.458;
  // on a narrower one it shrinks with the width.
  const double F = std::min(A, 1.0) * 35.0 / 24.0;
  Pan pan;
  // The pan changes how far each layer is from the lens and so its size in view. Each round
  // therefore measures again from the pan found so far.
  for (int round = 0; round < 4; ++round) {
    double sum_k = 0;
    int counted = 0;
    // The bounds start inside out, so the first corner replaces both. If no corner counts they
    // stay that way, and the check after the loop skips the round.
    double lo_x = std::numeric_limits<double>::infinity(), hi_x = -lo_x;
    double lo_y = lo_x, hi_y = hi_x;
    for (const SplitPlacement& p : placed) {
      const double X = (p.centre_x - 0.5 - pan.x) * A;
      const double Y = p.centre_y - 0.5 - pan.y;
      const double Z = p.depth / 1080.0;
      // Turns the layer's centre about the vertical axis first, then about the horizontal one; the
      // second turn needs the depth that the first produces.
      const double Z1 = Z * c25 - X * s25;
      const double X1 = X * c25 + Z * s25;
      // The distance from the lens, including the final pull-back of 260. A centred layer at depth
      // 0 with F = 1.458 gives d of about 1.699, so it is drawn at k of about 0.858.
      const double d = Z1 * c11 + Y * s11 + F + 260.0 / 1080.0;
      const double Y1 = Y * c11 - Z1 * s11;
      // Behind the lens (or not a number): nothing to frame.
      if (!(d >= 0.05)) continue;
      const double k = F / d;
      sum_k += k;
      ++counted;
      const double hx = p.width * A * 0.5 * k;
      const double hy = p.height * 0.5 * k;
      for (auto [sx, sy] :
           {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}}) {
        const double x = X1 * k + sx * hx * c25 - sy * hy * s11 * s25;
        const double y = Y1 * k + sy * hy * c11;
        // The turned layer's corners lie at different distances, so each gets its own divisor. The
        // floor of 0.1 keeps a corner close to the lens from dividing by zero or flipping sign.
        const double q = std::max((F - sx * hx * s25 - sy * hy * s11 * c25) / F, 0.1);
        const double px = x / q, py = y / q;
        if (!std::isnan(px)) lo_x = std::min(lo_x, px), hi_x = std::max(hi_x, px);
        if (!std::isnan(py)) lo_y = std::min(lo_y, py), hi_y = std::max(hi_y, py);
      }
    }
    if (counted == 0 || !(lo_x <= hi_x) || !(lo_y <= hi_y)) continue;
    const double m = sum_k / counted;
    // The middle of the bounds is how far the picture sits off centre. Dividing by the mean scale
    // turns that back into canvas units, and x is also divided by the aspect: bounds of -0.1 and
    // 0.3 with a scale of 0.8 add 0.125 to pan.y.
    pan.x += (lo_x + hi_x) / 2 / A / m;
    pan.y += (lo_y + hi_y) / 2 / m;
  }
  return pan;
}

}  // namespace

Result run(const Project& project, const CameraMoveAdd& args) {
  if (args.duration.us < 0)
    return std::unexpected(edit::CoreError::invalid("start must be ≥ 0 and duration positive"));
  const std::int64_t d = args.duration.us;
  // 6·D can pass the 64-bit range for a long duration, so it is taken in 128 bits.
  const auto m = static_cast<std::int64_t>(static_cast<__int128>(d) * 6 / 10);

  Clip clip = Clip::make(ClipKind::Effect, TrackKind::Effects, args.start, args.duration);
  const Look look = look_of(args.move);
  clip.label = look.label;
  model::clip::CameraContent content;
  content.include_video = true;
  content.lens = look.lens;
  content.sort_by_depth = look.sort_by_depth;
  content.focus_depth = 0;
  content.focus_blur = 0;
  clip.content = ClipContent(std::move(content));
  clip.keyframes = move_keys(args.move, d, m);

  edit::ChangeList layer_changes;
  if (args.move == CameraMove::split) {
    if (!args.group_id)
      return std::unexpected(
          edit::CoreError::invalid("split needs group_id: the group to spread apart"));
    const model::timeline::Timeline& timeline = project.timeline;
    std::vector<const Clip*> layers;
    for (const Clip& c : timeline.clips)
      if (c.group && c.group->contains(*args.group_id)) layers.push_back(&c);
    if (layers.empty()) return std::unexpected(edit::CoreError::not_found("group", *args.group_id));

    // NaN would spread nothing in a way nobody can see: it counts as not given.
    const float given = args.spacing && !std::isnan(*args.spacing) ? *args.spacing : 160.0f;
    // A negative spacing is allowed and reverses the spread; 8000 is stored as 5000.
    const float spacing = std::clamp(given, -5000.0f, 5000.0f);
    const auto levels = group_depth_order(timeline, layers);
    // Half the highest level is the middle, so the spread is even on both sides: two lanes have
    // middle 0.5 and move by half the spacing each way. A group on one lane has middle 0 and
    // doesn't spread.
    std::uint64_t highest = 0;
    for (const auto& [id, level] : levels) highest = std::max(highest, level);
    const float middle = static_cast<float>(highest) / 2.0f;

    // Filled together so that the same index means the same layer in both; layers without a level
    // are left out of both.
    std::vector<const Clip*> placed_layers;
    std::vector<SplitPlacement> placed;
    for (const Clip* c : layers)
      if (auto p = split_layer_placement(levels, middle, spacing, *c)) {
        placed_layers.push_back(c);
        placed.push_back(*p);
      }

    const auto [cw, ch] = project.canvas_size();
    const Pan pan = split_framing(placed, static_cast<double>(cw) / static_cast<double>(ch));
    const float px = static_cast<float>(pan.x), py = static_cast<float>(pan.y);
    // The pan follows the timing of the turn, with 90% done at the 60% mark and the rest by the
    // end.
    push_key(clip.keyframes, AnimProp::X, 0, 0),
        push_key(clip.keyframes, AnimProp::X, m, 0.9f * px);
    push_key(clip.keyframes, AnimProp::X, d, px);
    push_key(clip.keyframes, AnimProp::Y, 0, 0),
        push_key(clip.keyframes, AnimProp::Y, m, 0.9f * py);
    push_key(clip.keyframes, AnimProp::Y, d, py);

    for (std::size_t i = 0; i < placed_layers.size(); ++i) {
      // A layer on a locked lane is refused rather than moved.
      auto found = timeline.clip_for_edit(placed_layers[i]->id);
      if (!found) return std::unexpected(std::move(found.error()));
      const Clip& before = **found;
      // Turns a timeline time into one inside the layer, limited to its length. For a layer
      // starting at 2 s and a move from 1 s whose 60% mark is at 4 s, the keys fall at 0 and 2 s.
      auto local = [&](std::int64_t at) {
        const std::int64_t t = time::saturating_sub(at, before.start.us);
        return std::max<std::int64_t>(0,
                                      std::min(t, std::max<std::int64_t>(before.duration.us, 0)));
      };
      const float z = before.transform.z;
      // The layer leaves from its own z and reaches its spread depth at the 60% mark, in step with
      // the bulk of the camera's turn.
      const Keyframe keys[] = {
          Keyframe{AnimProp::Z, Time::from_us(local(args.start.us)), z, Easing{}, false},
          Keyframe{AnimProp::Z, Time::from_us(local(time::saturating_add(args.start.us, m))),
                   placed[i].depth, Easing{}, false},
      };
      Clip after = before;
      replace_property_keyframes(after, AnimProp::Z, keys);
      if (!(after == before)) edit::push_clip_changed(layer_changes, before, std::move(after));
    }
  }
  // Placing can still fail, so the layer changes wait in their own list and are joined on only
  // after it succeeds.
  auto placed_camera = logic::place_new_clip(project, std::move(clip));
  if (!placed_camera) return placed_camera;
  for (edit::Change& c : layer_changes) placed_camera->push_back(std::move(c));
  return placed_camera;
}

}  // namespace qm_core::commands::clip::camera_move
