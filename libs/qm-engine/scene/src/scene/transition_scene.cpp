/*
 * Builds the drawable scene for one moment, splicing transitions and see-through covering clips
 * into the plain frame. scene_at runs scene_without_effects, which tries covering_clip_scene, then
 * a running transition, then the plain build, and applies clip effects at the end. Both special
 * cases work alike: they take a clip out, build the rest as a base by calling
 * scene_without_effects again, build the clip alone, and insert its picture at the right height.
 * The scene's step order, its arrays per kind and the lane owners run in parallel, so insertions
 * go through the insert helpers, which keep them in step.
 */
#include "scene/transition_scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/transition.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/engine/scene/transition_scene.hpp"
#include "qm/engine/effects/effect_values.hpp"
#include "scene/clip_effects.hpp"
#include "scene/effect_stage.hpp"
#include "scene/frame_clips.hpp"
#include "scene/frame_world.hpp"

namespace qm_engine::transitions {

namespace clip = qm_core::model::clip;
namespace project = qm_core::model::project;
using draw_list::Camera;
using draw_list::SceneKind;
using draw_list::Shape;
using scene::FrameScene;
using scene::LaneKey;
using scene::MediaFrameRequest;
using K = clip::TransitionKind;

namespace {

constexpr std::size_t kMissing = std::numeric_limits<std::size_t>::max();
constexpr std::int64_t kHoldBeforeEnd = 34000;  // the last frame that surely decodes

// The order list stores only kinds: the nth step of a kind draws the nth entry of that kind's
// array. Counting earlier steps therefore gives the array index: in Quad, Video, Quad, Video,
// position 3 is video 1.
std::size_t count_before(const draw_list::Scene& s, std::size_t position, SceneKind kind) {
  return std::size_t(
      std::count(s.order.begin(), s.order.begin() + std::ptrdiff_t(position), std::uint8_t(kind)));
}

// Position may be at most the order's size, and lane_owners must already reach it; this helper
// does not pad the owners, so callers resize them first.
void insert_video_at(FrameScene& f, std::size_t position, const Camera& camera,
                     MediaFrameRequest request, std::optional<LaneKey> lane) {
  const std::size_t n = count_before(f.scene, position, SceneKind::Video);
  f.scene.videos.insert(f.scene.videos.begin() + std::ptrdiff_t(n), camera);
  // There may be fewer requests than video steps; the min keeps the insertion point inside the
  // list.
  f.media_requests.insert(
      f.media_requests.begin() + std::ptrdiff_t(std::min(n, f.media_requests.size())),
      std::move(request));
  f.scene.order.insert(f.scene.order.begin() + std::ptrdiff_t(position),
                       std::uint8_t(SceneKind::Video));
  f.lane_owners.insert(f.lane_owners.begin() + std::ptrdiff_t(position), lane);
}

void insert_color_layer_at(FrameScene& f, std::size_t position, draw_list::ColorLayer layer,
                           std::optional<LaneKey> lane) {
  const std::size_t n = count_before(f.scene, position, SceneKind::ColorLayer);
  f.scene.color_layers.insert(f.scene.color_layers.begin() + std::ptrdiff_t(n), std::move(layer));
  f.scene.order.insert(f.scene.order.begin() + std::ptrdiff_t(position),
                       std::uint8_t(SceneKind::ColorLayer));
  f.lane_owners.insert(f.lane_owners.begin() + std::ptrdiff_t(position), lane);
}

// Past its source's end a side holds its last frame; before its start, its first.
void hold_frame(const FrameProject& p, MediaFrameRequest& r) {
  // Stays unlimited when no media has this path or its duration is unknown, so then only the lower
  // bound of 0 applies.
  std::int64_t hi = std::numeric_limits<std::int64_t>::max();
  for (const auto& m : p.project.media)
    if (m.path == r.path) {
      // A source of 10000000 µs is held at 9966000; one shorter than the margin is held at 0,
      // which also keeps the clamp's bounds in order.
      if (m.duration) hi = std::max<std::int64_t>(m.duration->us - kHoldBeforeEnd, 0);
      break;
    }
  r.source_time.us = std::clamp<std::int64_t>(r.source_time.us, 0, hi);
}

// The frame's clips but those of `ids`, then `added` when given.
FrameProject without(const FrameProject& p, std::initializer_list<ClipId> ids,
                     const clip::Clip* added = nullptr) {
  std::vector<const clip::Clip*> kept;
  kept.reserve(p.clips.size() + 1);
  for (const clip::Clip* c : p.clips)
    if (std::find(ids.begin(), ids.end(), c->id) == ids.end()) kept.push_back(c);
  // The list holds pointers, so the added clip must outlive the returned project. It goes to the
  // end, not to the place of a clip it replaces.
  if (added) kept.push_back(added);
  return FrameProject(p.project, p.facts, std::move(kept));
}

// Keeps a pointer to the clip, which must outlive the result.
FrameProject only(const FrameProject& p, const clip::Clip& c) {
  return FrameProject(p.project, p.facts, {&c});
}

// Where a lane sits in the stack; lanes outside it count as kMissing.
struct LaneOrder {
  std::vector<LaneKey> stack;
  std::size_t pos(const std::optional<LaneKey>& key) const {
    if (!key) return kMissing;
    const auto it = std::find(stack.begin(), stack.end(), *key);
    return it == stack.end() ? kMissing : std::size_t(it - stack.begin());
  }
  // The first step drawn by no lane, a lane outside the stack or one above `pos_of_lane`.
  std::size_t first_above(const FrameScene& f, std::size_t pos_of_lane) const {
    for (std::size_t i = 0; i < f.scene.order.size(); ++i) {
      // Steps past the end of lane_owners count as drawn by no lane, so the search stops there.
      const auto owner = i < f.lane_owners.size() ? f.lane_owners[i] : std::nullopt;
      const auto q = pos(owner);
      // With step owners at stack positions 0, 1, 1, 2, position 1 gives index 3: above the lane's
      // own steps and below the next lane's. A lane outside the stack passes every listed lane and
      // stops at the first unlisted step.
      if (q == kMissing || (pos_of_lane != kMissing && q > pos_of_lane)) return i;
    }
    return f.scene.order.size();
  }
};

void scale_size(Camera& c, float f) {
  c.frame.z *= f;
  c.frame.w *= f;
}

// What a look adds besides moving the two cameras. When top_shown is false, the top picture and
// its quads are left out of the frame.
struct Extras {
  std::optional<Shape> dip;
  std::optional<draw_list::ColorLayer> film;
  std::vector<TransitionItem> items;  // an effect's, in their order
  bool top_shown = true;
};

// Effects of formats 2 and 3 are graphs for the effect pass; the others are layer lists.
bool drawn_by_layers(const TransitionEffect& e) { return e.format != 2 && e.format != 3; }

// Changes the top picture's camera a and the base's camera b for progress p. In most looks a
// leaves as p goes from 0 to 1; in the slides a arrives. For a one-sided clip that is not on top,
// transition_at has already reversed p, so a dissolve a quarter of the way in has p = 0.75 and
// shows the clip at 1 - p = 0.25.
Extras apply_look(const TransitionHit& hit, Camera& a, Camera& b, std::uint32_t w, std::uint32_t h,
                  Time time) {
  const float p = hit.progress;
  const float fw = float(w), fh = float(h);
  const draw_list::Vec4 full_box{fw / 2, fh / 2, fw / 2, fh / 2};
  auto mask = [&](float code, float angle, float feather) {
    a.mask_box = full_box;
    a.mask = {code, p, angle, feather};
  };
  Extras x;
  const auto kind = K(hit.kind);
  const int v = hit.variant;
  switch (kind) {
    case K::dissolve:
      a.look.y *= 1 - p;
      break;
    case K::dip_black:
    case K::dip_white: {
      const float c = kind == K::dip_black ? 0.0f : 1.0f;
      Shape s{};
      s.rect = {0, 0, fw, fh};
      // The fill's alpha rises to 1 at the middle and falls again: p = 0.25 gives 0.5, p = 0.5
      // gives 1, p = 0.75 gives 0.5. The top picture is dropped at 0.5, when the full fill hides
      // the change.
      s.fill = {c, c, c, std::clamp(2 * std::min(p, 1 - p), 0.0f, 1.0f)};
      s.extra = {4, 0.5f, 1, 1};
      x.dip = s;
      x.top_shown = p < 0.5f;
      break;
    }
    // In the pushes the two offsets stay 2 apart, so the pictures travel together: at p = 0.25, a
    // has moved by -0.5 and b still stands at +1.5. At p = 1, b is back at its own place.
    case K::push_left:
      a.frame.x -= 2 * p;
      b.frame.x += 2 * (1 - p);
      break;
    case K::push_right:
      a.frame.x += 2 * p;
      b.frame.x += 2 * (p - 1);
      break;
    case K::push_up:
      a.frame.y += 2 * p;
      b.frame.y -= 2 * (1 - p);
      break;
    case K::push_down:
      a.frame.y -= 2 * p;
      b.frame.y += 2 * (1 - p);
      break;
    // In the slides only a moves, from an offset of 2 to its own place, which is why transition_at
    // marks these kinds as new_on_top.
    case K::slide_left:
      a.frame.x += 2 * (1 - p);
      break;
    case K::slide_right:
      a.frame.x += 2 * (p - 1);
      break;
    case K::slide_up:
      a.frame.y -= 2 * (1 - p);
      break;
    case K::slide_down:
      a.frame.y += 2 * (1 - p);
      break;
    case K::zoom_in:
      scale_size(a, 1 + 0.6f * p);
      a.look.y *= 1 - p;
      break;
    case K::zoom_out:
      // The max keeps the size from turning negative should the eased progress exceed 1.
      scale_size(a, std::max(1 - p, 0.0f));
      a.look.y *= std::max(1 - 0.4f * p, 0.0f);
      break;
    case K::blur: {
      // Scales the blur with the shorter side, so the look keeps its proportion across output
      // sizes: 1 at 1920x1080, 2 at 3840x2160.
      const float s = float(std::min(w, h)) / 1080.0f;
      // Keeps the larger of the clip's own blur and the transition's, so a clip that is already
      // blurred never gets sharper; NaN is ignored.
      auto raise = [](float& blur, float candidate) {
        if (!std::isnan(candidate)) blur = std::max(blur, candidate);
      };
      raise(a.fx.y, 40 * p * s);
      a.look.y *= 1 - p;
      raise(b.fx.y, 40 * (1 - p) * s);
      break;
    }
    case K::spin:
      scale_size(a, std::max(1 - p, 0.0f));
      a.look.x += std::numbers::pi_v<float> * p;
      break;
    case K::film_erase:
    case K::neon_burn:
    case K::scribble:
      // The code follows the enum order: film_erase gives 23 and the other two add their distance
      // from it, so reordering these kinds changes their masks. The feather is 4.32 for a short
      // side of 1080 and never below 1.
      mask(float(23 + int(kind) - int(K::film_erase)), 0,
           std::max(0.004f * float(std::min(w, h)), 1.0f));
      break;
    case K::light_scrawl:
    case K::analog_flash:
    case K::prism_flare:
      // Numbered by enum distance as above, starting from 26.
      mask(float(26 + int(kind) - int(K::light_scrawl)), 0, 1);
      break;
    case K::wipe_right:
      mask(17, 0, 1.5f);
      break;
    case K::wipe_left:
      // The same mask as wipe_right, turned by half a circle.
      mask(17, std::numbers::pi_v<float>, 1.5f);
      break;
    // Both pictures stay as they are. transition_at passes over this kind when it has no effect,
    // so it arrives here only when its effect could not be drawn.
    case K::speed_ramp:
      break;
    default:
      break;  // the film looks, below
  }
  // The film looks form one unbroken run of the enum from film_burn to ink; the other kinds are
  // finished here.
  if (hit.kind < std::uint8_t(K::film_burn) || hit.kind > std::uint8_t(K::ink)) return x;

  // The look's index within the run goes to both the mask on a and the film layer, so the two must
  // be derived from the same value.
  const float look = float(hit.kind - std::uint8_t(K::film_burn));
  mask(15, look, float(v));
  draw_list::ColorLayer film;
  film.film = draw_list::FilmLook{look, float(v), std::clamp(p, 0.0f, 1.0f), float(time.secs()), 1};
  film.lut_points = 2;
  film.strength = 1;
  x.film = film;
  switch (kind) {
    case K::whip_pan: {
      // Rests for the first and last fifth and eases smoothly between: p = 0.35 gives u = 0.25 and
      // e = 0.15625.
      const float e = p <= 0.2f   ? 0
                      : p >= 0.8f ? 1
                                  : [&] {
                                      const float u = (p - 0.2f) / 0.6f;
                                      return u * u * (3 - 2 * u);
                                    }();
      static constexpr float dirs[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
      // The mask with 3 keeps the index inside the table whatever the variant, so variant 5 uses
      // row 1.
      const float dx = dirs[v & 3][0], dy = dirs[v & 3][1];
      a.frame.x += 2 * e * dx;
      a.frame.y -= 2 * e * dy;
      b.frame.x += 2 * (e - 1) * dx;
      b.frame.y -= 2 * (e - 1) * dy;
      break;
    }
    case K::zoom_blur:
      // Every variant starts with a at its own size and ends with b at its own size, so the
      // picture does not jump where the transition begins or ends. Variant 2 also turns both, a
      // away from its angle and b into its own.
      if (v == 1) {
        scale_size(a, 1 - 0.35f * p);
        scale_size(b, 0.75f + 0.25f * p);
      } else if (v == 3) {
        scale_size(a, 1 + 0.9f * p);
        scale_size(b, 1 + 0.5f * (1 - p));
      } else {
        scale_size(a, 1 + 0.45f * p);
        scale_size(b, 1 + 0.3f * (1 - p));
        if (v == 2) {
          a.look.x += 0.6f * p;
          b.look.x -= 0.6f * (1 - p);
        }
      }
      break;
    case K::film_roll: {
      // Variant 1 reverses the direction; the two pictures stay 2 apart. With p = 0.25 and another
      // variant, a is at +0.5 and b at -1.5.
      const float g = v == 1 ? 1.0f : -1.0f;
      a.frame.y -= 2 * p * g;
      b.frame.y -= 2 * (p - 1) * g;
      break;
    }
    case K::sprocket_slide: {
      // Both pictures shrink to 0.76 at the middle and return to full size at the ends.
      const float s = 1 - 0.24f * std::sin(std::numbers::pi_v<float> * std::clamp(p, 0.0f, 1.0f));
      scale_size(a, s);
      scale_size(b, s);
      // The distance between the pictures follows their size plus a small gap. At p = 0.5 it is
      // 0.82, so in variant 0 a stands at -0.82 and b at +0.82.
      const float pitch = s + 0.06f;
      const float q = (v == 1 || v == 3) ? -1.0f : 1.0f;
      // Variants 0 and 1 run sideways, the others vertically; 1 and 3 reverse the direction.
      if (v <= 1) {
        a.frame.x -= 2 * q * p * pitch;
        b.frame.x += 2 * q * (1 - p) * pitch;
      } else {
        a.frame.y += 2 * q * p * pitch;
        b.frame.y -= 2 * q * (1 - p) * pitch;
      }
      break;
    }
    default:
      break;
  }
  return x;
}

}  // namespace

void insert_quad_at(FrameScene& f, std::size_t position, const Shape& shape,
                    std::optional<LaneKey> lane) {
  auto& s = f.scene;
  const std::size_t n = count_before(s, position, SceneKind::Quad);
  s.quads.insert(s.quads.begin() + std::ptrdiff_t(n), shape);
  // quad_blend is either empty or runs parallel to the quads. An empty list is left empty;
  // otherwise the new quad gets its own 0 entry, so later quads keep theirs.
  if (!s.quad_blend.empty() && n <= s.quad_blend.size())
    s.quad_blend.insert(s.quad_blend.begin() + std::ptrdiff_t(n), 0.0f);
  s.order.insert(s.order.begin() + std::ptrdiff_t(position), std::uint8_t(SceneKind::Quad));
  // Pads the owners with "no lane" up to the position, since inserting past the end would be
  // undefined.
  if (f.lane_owners.size() < position) f.lane_owners.resize(position);
  f.lane_owners.insert(f.lane_owners.begin() + std::ptrdiff_t(position), lane);
}

FrameScene transition_scene(const FrameProject& p, Time time, std::uint32_t width,
                            std::uint32_t height, const TransitionHit& hit) {
  const clip::Clip* incoming = p.find_clip(hit.clip);
  const clip::Clip* outgoing = p.find_clip(hit.partner);
  // A hit may name clips this project does not hold; the plain frame is drawn instead.
  if (!incoming || !outgoing) return scene::build_frame_scene(p, time, width, height);
  const bool cut = hit.side == kSideCut;
  const std::int64_t half = hit.half;

  // Handles: each side runs on past its edge for the overlap.
  std::optional<clip::Clip> base_clip;
  clip::Clip top_clip;
  // One-sided: nothing replaces the clip in the base, so what lies under it shows through.
  if (!cut) {
    top_clip = extend_clip(*incoming, half, 0);
  } else if (hit.new_on_top) {
    base_clip = extend_clip(*outgoing, 0, half);
    top_clip = extend_clip(*incoming, half, 0);
  } else {
    base_clip = extend_clip(*incoming, half, 0);
    top_clip = extend_clip(*outgoing, 0, half);
  }
  // base_project and the top's project point at these local copies, which therefore have to live
  // as long as both.
  const clip::Clip* added = base_clip ? &*base_clip : nullptr;
  const FrameProject base_project =
      cut ? without(p, {outgoing->id, incoming->id}, added) : without(p, {incoming->id}, added);
  const LaneKey lane{incoming->track, incoming->lane_index};

  // Goes through the full choice again, so a transition on another lane still runs inside the
  // base. The recursion ends because the carrier has been taken out and the extended copies carry
  // no transition.
  FrameScene base = scene_without_effects(base_project, time, width, height);
  FrameScene top = scene::build_frame_scene(only(p, top_clip), time, width, height);
  if (base.focus_request) hold_frame(p, *base.focus_request);

  // The top picture: the framed video, else the first video plane with the quads around it.
  const bool top_framed = top.focus_request.has_value();
  MediaFrameRequest top_request;
  Camera a;
  std::vector<Shape> quads_before, quads_after;
  if (top_framed) {
    top_request = *top.focus_request;
    a = top.framed_camera;
  } else if (!top.media_requests.empty() && !top.scene.videos.empty()) {
    top_request = top.media_requests.front();
    a = top.scene.videos.front();
    std::size_t quad = 0;
    bool after = false;
    // Splits the quads by whether they are drawn before or after the first video step, so they can
    // go back around the picture in the same order. The counter moves once per Quad step to stay
    // matched with the quads array.
    for (const std::uint8_t step : top.scene.order) {
      if (step == std::uint8_t(SceneKind::Video)) after = true;
      if (step != std::uint8_t(SceneKind::Quad) || quad >= top.scene.quads.size()) continue;
      (after ? quads_after : quads_before).push_back(top.scene.quads[quad++]);
    }
  } else {
    // The top clip yields no picture at this time, so the base alone is the frame.
    return base;
  }
  hold_frame(p, top_request);

  // The base picture: the framed video's camera, or for a cut between planes the base clip's.
  Camera* b = &base.framed_camera;
  // Looks for the video step that belongs to the base clip, by lane and clip id, with n turning
  // steps into video indexes. If none matches, b stays on the framed camera.
  if (cut && !top_framed && base_clip)
    for (std::size_t i = 0, n = 0; i < base.scene.order.size(); ++i) {
      if (base.scene.order[i] != std::uint8_t(SceneKind::Video)) continue;
      const std::size_t vi = n++;
      if (i < base.lane_owners.size() && base.lane_owners[i] == lane &&
          vi < base.media_requests.size() && base.media_requests[vi].clip == base_clip->id &&
          vi < base.scene.videos.size()) {
        b = &base.scene.videos[vi];
        hold_frame(p, base.media_requests[vi]);
        break;
      }
    }
  // The look works on a copy that is written back before anything is inserted: b may point into
  // base.scene.videos, and an insertion there can move the elements.
  Camera b_copy = *b;
  Extras extras;
  // A graph effect is drawn by the effect pass over both pictures; one holding what the pass
  // does not draw yet keeps the transition's own look and is named in the frame.
  std::shared_ptr<const TransitionEffect> graph;
  if (hit.effect && !drawn_by_layers(*hit.effect)) {
    auto applied = effect_with_variant(*hit.effect, hit.variant);
    // An empty reason means the pass can draw the graph. Shader errors are only reported and do
    // not stop it from being used.
    if (auto reason = effects::why_not_drawn(applied->stack); reason.empty()) {
      for (auto& why : effects::shader_errors(applied->stack))
        base.shader_errors.push_back({incoming->id, hit.effect->id, std::move(why)});
      graph = std::move(applied);
    } else {
      base.effects_not_drawn.push_back({incoming->id, hit.effect->id, std::move(reason)});
    }
  }
  const bool b_framed = b == &base.framed_camera;
  if (graph) {
    // Both pictures as they are; the effect moves and mixes them.
  } else if (hit.effect && drawn_by_layers(*hit.effect)) {
    const auto effect = effect_with_variant(*hit.effect, hit.variant);
    namespace te = qm_core::model::transition_effect;
    // The top picture is the outgoing side only in a cut whose new clip lies below; when
    // one-sided, it is the clip itself and counts as incoming.
    const auto a_side =
        cut && !hit.new_on_top ? te::EffectClip::outgoing : te::EffectClip::incoming;
    extras.items = transition_lab_layers(*effect, a_side, a, b_copy, hit.progress,
                                         float(time.secs()), width, height);
  } else {
    // Also reached by a graph effect that cannot be drawn, with the look of the transition's own
    // kind.
    extras = apply_look(hit, a, b_copy, width, height, time);
  }
  *b = b_copy;

  const LaneOrder order{p.stack};
  std::size_t at;
  if (cut && top_framed) {
    // Between two framed videos the top one goes right after the camera overlay step, or before
    // every step when there is none.
    const auto it = std::ranges::find(base.scene.order, std::uint8_t(SceneKind::CameraOverlay));
    at = it == base.scene.order.end() ? 0 : std::size_t(it - base.scene.order.begin()) + 1;
  } else {
    at = order.first_above(base, order.pos(lane));
  }
  // Brings the owners to the same length as the order, which the insert helpers below depend on.
  base.lane_owners.resize(base.scene.order.size());

  if (graph) {
    // The base picture's video index before the top picture goes in.
    std::optional<std::uint32_t> b_video;
    // Taken as a number because the insertions below can invalidate the pointer b.
    if (!b_framed) b_video = std::uint32_t(b - base.scene.videos.data());
    const std::size_t top_index = count_before(base.scene, at, SceneKind::Video);
    // The top picture takes index top_index and pushes later videos up by one: with both at 1, the
    // base's video becomes 2, while a base video at 0 stays 0.
    if (b_video && *b_video >= top_index) ++*b_video;
    for (const Shape& q : quads_before) insert_quad_at(base, at++, q, lane);
    insert_video_at(base, at++, a, std::move(top_request), lane);
    draw_list::EffectInput top_in{draw_list::EffectInput::Tag::Video, std::uint32_t(top_index)};
    draw_list::EffectInput base_in =
        b_video ? draw_list::EffectInput{draw_list::EffectInput::Tag::Video, *b_video}
                : draw_list::EffectInput{draw_list::EffectInput::Tag::Camera, 0};
    // Input b is the incoming picture and a the other one, whichever of them lies on top.
    const bool top_incoming = !(cut && !hit.new_on_top);
    draw_list::EffectLayer pass;
    pass.effect = graph;
    pass.a = top_incoming ? base_in : top_in;
    pass.b = top_incoming ? top_in : base_in;
    pass.progress = std::clamp(hit.progress, 0.0f, 1.0f);
    pass.seconds = float(time.secs());
    // Has to follow the top video's step, since the pass reads that picture; the quads after it
    // are then drawn over the result.
    scene::insert_effect_pass(base, at++, std::move(pass), lane);
    for (const Shape& q : quads_after) insert_quad_at(base, at++, q, lane);
    return base;
  }
  // The top picture goes in first, then the effect's items, the film layer and the dip, and last
  // the quads that followed the video, which therefore lie above all of these.
  if (extras.top_shown) {
    for (const Shape& q : quads_before) insert_quad_at(base, at++, q, lane);
    insert_video_at(base, at++, a, std::move(top_request), lane);
  }
  for (const auto& item : extras.items) {
    if (const auto* layer = std::get_if<draw_list::ColorLayer>(&item))
      insert_color_layer_at(base, at++, *layer, lane);
    else
      insert_quad_at(base, at++, std::get<Shape>(item), lane);
  }
  if (extras.film) insert_color_layer_at(base, at++, *extras.film, lane);
  if (extras.dip) insert_quad_at(base, at++, *extras.dip, lane);
  if (extras.top_shown)
    for (const Shape& q : quads_after) insert_quad_at(base, at++, q, lane);
  return base;
}

std::optional<FrameScene> covering_clip_scene(const project::Project& p, Time time,
                                              std::uint32_t width, std::uint32_t height) {
  const scene::FrameFacts facts = scene::frame_facts(p);
  return covering_clip_scene(FrameProject(p, facts), time, width, height);
}

std::optional<FrameScene> covering_clip_scene(const FrameProject& p, Time time, std::uint32_t width,
                                              std::uint32_t height) {
  const auto& tl = p.project.timeline;
  const auto multicam = scene::project_multicam_starts(p);
  std::vector<const clip::Clip*> shown;
  for (const clip::Clip* c : p.clips)
    if ((c->track == clip::TrackKind::Screen || c->track == clip::TrackKind::Broll) &&
        scene::clip_visible_at(*c, time) && !tl.lane_state(c->track, c->lane_index).hidden &&
        (multicam.empty() || scene::clip_visible_at(p, time, multicam, *c)))
      shown.push_back(c);
  // A single visible clip covers nothing, so the usual path draws it.
  if (shown.size() < 2) return std::nullopt;
  const LaneOrder order{p.stack};
  auto pos = [&](const clip::Clip* c) { return order.pos(LaneKey{c->track, c->lane_index}); };
  sort_later_lanes_first(shown, order.stack);
  const clip::Clip& cover = *shown.front();
  const std::size_t cover_pos = pos(&cover);

  const TransitionHit hit = transition_at(p, time);
  // Steps in during a transition only when the covering clip's lane is strictly higher; otherwise
  // transition_scene handles the frame.
  if (hit.running()) {
    const clip::Clip* carrier = p.find_clip(hit.clip);
    const std::size_t hit_pos = carrier ? pos(carrier) : kMissing;
    // kMissing is the largest value and would rank above every lane, so an unlisted lane counts as
    // the bottom instead.
    auto as_zero = [](std::size_t v) { return v == kMissing ? 0 : v; };
    if (!(as_zero(cover_pos) > as_zero(hit_pos))) return std::nullopt;
  }
  const auto* media = cover.media_id ? p.find_media(*cover.media_id) : nullptr;
  if (!media) return std::nullopt;
  const bool keyed = cover.remove_background && media->matte.has_value();
  // Treats an opacity of 0.999 or more as solid, so 0.9995 does not count as see-through.
  const bool see_through = clip::transform_at(cover, time).opacity < 0.999f;
  // With no transition below, a solid cover needs no special scene.
  if (!hit.running() && !keyed && !see_through) return std::nullopt;

  // The rest is built by the full choice without this clip, so a transition or another see-through
  // clip below is resolved there. Each round has one clip fewer, so it ends.
  FrameScene base = scene_without_effects(without(p, {cover.id}), time, width, height);
  const FrameScene top = scene::build_frame_scene(only(p, cover), time, width, height);
  if (!top.focus_request) return std::nullopt;

  // Above everything the cover's own lane or lower ones draw, and under the first step of a higher
  // lane.
  std::size_t at = order.first_above(base, cover_pos);
  base.lane_owners.resize(base.scene.order.size());
  const LaneKey lane{cover.track, cover.lane_index};
  // Only the overlay quads are taken over from the clip's own scene, and they lie under its video.
  for (const Shape& q : top.scene.overlay_quads) insert_quad_at(base, at++, q, lane);
  insert_video_at(base, at, top.framed_camera, *top.focus_request, lane);
  return base;
}

FrameScene scene_at(const project::Project& project, Time time, std::uint32_t width,
                    std::uint32_t height) {
  const scene::FrameFacts facts = scene::frame_facts(project);
  return scene_at(FrameProject(project, facts), time, width, height);
}

FrameScene scene_without_effects(const FrameProject& p, Time time, std::uint32_t width,
                                 std::uint32_t height) {
  // Has to come before the transition check: a clip above a running transition is taken off first,
  // and the transition is then found in the base built without it.
  if (auto covered = covering_clip_scene(p, time, width, height)) return std::move(*covered);
  const TransitionHit hit = transition_at(p, time);
  if (hit.running()) return transition_scene(p, time, width, height, hit);
  return scene::build_frame_scene(p, time, width, height);
}

FrameScene scene_at(const FrameProject& p, Time time, std::uint32_t width, std::uint32_t height) {
  const scene::FrameWorld world(p.project);
  FrameScene f = scene_without_effects(p, time, width, height);
  // Runs once on the finished scene. The nested bases come from scene_without_effects, so clip
  // effects are not applied again at each level.
  scene::apply_clip_effects(p, time, width, height, f);
  return f;
}

}  // namespace qm_engine::transitions
