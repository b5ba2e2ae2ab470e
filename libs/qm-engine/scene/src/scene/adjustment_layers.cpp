/*
 * Turns clips without a picture of their own into records that act on the frame drawn so far, and
 * works out the blur ramps that ordinary layers share. The dispatcher at the end picks a branch by
 * the clip's content; each branch reads the clip at the frame's time, drops out when the effect
 * would not show, and otherwise appends its record together with a step in the scene's order.
 * Calls must therefore come in draw order, and a following focus layer needs the recording's box
 * to be among the boxes already. Bad numbers are mostly replaced by defaults before they are
 * clamped.
 */
#include "scene/adjustment_layers.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/engine/lut/lut_tables.hpp"
#include "qm/engine/mask_raster/mask_raster.hpp"
#include "grade/grade_uniforms.hpp"

namespace qm_engine::scene {

namespace clip = qm_core::model::clip;
using draw_list::ColorLayer;
using draw_list::SceneKind;
using draw_list::Vec4;

namespace {

constexpr float kMinOpacity = 0.001f;

// A non-finite opacity becomes 0, so the callers' threshold tests drop the layer instead of
// passing NaN on.
float opacity_of(const clip::Clip& c, Time time) {
  const auto pose = clip::transform_at(c, time);
  const float o = clip_opacity_at(c, pose.opacity, time);
  return std::isfinite(o) ? o : 0.0f;
}

// The order step holds only the kind, no index, so record and step have to be added together and
// in the same sequence.
void push(draw_list::Scene& s, ColorLayer layer) {
  s.color_layers.push_back(std::move(layer));
  s.order.push_back(std::uint8_t(SceneKind::ColorLayer));
}

bool color_layer(draw_list::Scene& s, const clip::Clip& c, Time time, const FrameConstants& k) {
  const float opacity = opacity_of(c, time);
  const Time local{time.us - c.start.us};
  const auto grade = clip::grade_at(c, local);
  const bool keyed = c.color_key.has_value();
  // True means the clip was dealt with, not that something was added. A colour key without a grade
  // still makes a layer.
  if (!(opacity > kMinOpacity) || (!grade && !keyed)) return true;
  ColorLayer layer;
  if (grade) {
    // A scratch camera that is never drawn: the grade code writes its numbers into camera fields,
    // and they are copied from there onto the layer.
    draw_list::Camera cam;
    cam.grain.z = k.layer_clock;
    grade::camera_grade_uniforms(cam, *grade, k.frame_unit);
    layer.grade = cam.grade;
    layer.vignette = cam.fx.x;
    layer.faded_blacks = cam.fx.w;
    layer.split_tone = cam.tone.x;
    layer.lut_amount = cam.tone.y;
    layer.lut_points = std::max(cam.tone.z, 2.0f);
    layer.grain = cam.grain;
    layer.lut = lut::grade_table_name(*grade);
  }
  if (!c.masks.empty()) {
    const float aspect = float(std::max(k.width, 1u)) / float(std::max(k.height, 1u));
    if (auto m = mask_raster::rasterize(c.masks, local.us, aspect))
      layer.mask = draw_list::MaskBitmap{m->coverage, m->key, m->width, m->height};
  }
  if (keyed) layer.key = color_key_params(*c.color_key);
  // Opacity does not alter the grade's own numbers; it travels separately as the layer's strength.
  layer.strength = std::clamp(opacity, 0.0f, 1.0f);
  push(s, std::move(layer));
  return true;
}

bool film_layer(draw_list::Scene& s, const clip::Clip& c, const clip::FilmContent& film,
                Time time) {
  const float opacity = opacity_of(c, time);
  if (!(film.amount > kMinOpacity) || !(opacity > kMinOpacity)) return true;
  ColorLayer layer;
  // The clip's own time goes along in seconds, divided as a double before narrowing to float:
  // 2,500,000 µs into the clip gives 2.5.
  layer.film =
      draw_list::FilmLook{float(std::uint8_t(film.look) | 32u), float(film.variant), 0,
                          float(double(time.us - c.start.us) / 1e6), std::min(film.amount, 1.0f)};
  layer.strength = std::min(opacity, 1.0f);
  push(s, std::move(layer));
  return true;
}

// A blur ramp over the frame drawn so far, sharp around the focus region. Following the
// pointer of the recording under it, the focus point is a share of that recording's picture and
// goes where the recording is drawn; with the recording not drawn in this frame it stays a share
// of the canvas.
bool focus_layer(draw_list::Scene& s, const FrameProject& p, std::span<const ClipBox> boxes,
                 const clip::Clip& c, Time time, const FrameConstants& k) {
  // With the scene's ramps full the layer is left out, yet still reported as handled.
  if (s.ramps.size() >= draw_list::kMaxRamps) return true;
  const float opacity = opacity_of(c, time);
  // The quad is the whole canvas. Opacity scales the blur itself, so a fading focus layer grows
  // sharper rather than being mixed in.
  auto r = focus_ramp(c, looks::FocusQuad{0, 0, 1, 1}, time, k, std::min(opacity, 1.0f));
  if (!r) return true;
  if (c.focus && c.focus->follow != qm_core::model::focus::FocusFollow::Off)
    if (const clip::Clip* followed = p.project.recording_under(c)) {
      const auto box = std::ranges::find(boxes, followed->id, &ClipBox::clip);
      if (box != boxes.end()) {
        // The followed point is a share of the cropped picture; an uncropped recording counts as
        // cropped to its whole.
        const auto crop =
            followed->crop ? followed->crop->kept_rect() : std::array<float, 4>{0, 0, 1, 1};
        const auto at = point_through_box(*box, {r->focus.x, r->focus.y}, crop, k.aspect,
                                          followed->transform.flip_h, followed->transform.flip_v);
        r->focus.x = at[0];
        r->focus.y = at[1];
      }
    }
  s.ramps.push_back(*r);
  // An empty mask entry keeps this list in step with the ramps.
  s.ramp_masks.emplace_back();
  s.order.push_back(std::uint8_t(SceneKind::BackdropRamp));
  return true;
}

}  // namespace

// Example: the point (0.5, 0.5) in the crop (0.2, 0, 0.5, 1) is (0.45, 0.5) of the source; one
// quarter turn makes it (0.5, 0.45); a box at (0.25, 0.25, 0.5, 0.5) showing the whole source puts
// it at (0.5, 0.475).
std::array<float, 2> point_through_box(const ClipBox& box, std::array<float, 2> in_crop,
                                       std::array<float, 4> crop, float aspect, bool flip_h,
                                       bool flip_v) {
  auto finite = [](float v, float d) { return std::isfinite(v) ? v : d; };
  const float x = crop[0] + finite(in_crop[0], 0.5f) * crop[2];
  const float y = crop[1] + finite(in_crop[1], 0.5f) * crop[3];
  std::array<float, 2> q{x, y};
  switch (box.quarter_turns & 3) {
    case 1:
      q = {1 - y, x};
      break;
    case 2:
      q = {1 - x, 1 - y};
      break;
    case 3:
      q = {y, 1 - x};
      break;
    default:
      break;
  }
  const auto& v = box.source;
  const auto& r = box.rect;
  // The floor keeps an empty shown part from dividing by zero. A point outside the shown part
  // lands outside the rectangle and is held only to the canvas.
  const float sw = std::max(v[2], 1e-6f), sh = std::max(v[3], 1e-6f);
  const float u = (q[0] - v[0]) / sw, w = (q[1] - v[1]) / sh;
  float px = r[0] + r[2] * (flip_h ? 1 - u : u);
  float py = r[1] + r[3] * (flip_v ? 1 - w : w);
  if (std::isfinite(box.rotation) && box.rotation != 0) {
    // Turned clockwise about the rectangle's centre, in pixels (y down).
    const float a = box.rotation * 0.017453292f, co = std::cos(a), si = std::sin(a);
    const float cx = r[0] + r[2] / 2, cy = r[1] + r[3] / 2;
    // Widths are scaled by the aspect so both offsets are in canvas heights; turning raw shares
    // would skew the result on a canvas that isn't square.
    const float dx = (px - cx) * aspect, dy = py - cy;
    px = cx + (dx * co - dy * si) / std::max(aspect, 1e-6f);
    py = cy + dx * si + dy * co;
  }
  return {std::clamp(finite(px, 0.5f), 0.0f, 1.0f), std::clamp(finite(py, 0.5f), 0.0f, 1.0f)};
}

std::optional<draw_list::Ramp> focus_ramp(const clip::Clip& c, const looks::FocusQuad& quad,
                                          Time time, const FrameConstants& k, float strength) {
  if (!c.focus) return std::nullopt;
  // Strength is folded into the pixel factor, so 0.5 halves the blur.
  const looks::OutputFactors factors{float(k.width), float(k.height), strength * k.frame_unit};
  const auto pass = looks::focus_pass_at(c, quad, time, factors);
  if (!pass) return std::nullopt;
  return looks::focus_ramp_of(*pass, c.focus->falloff);
}

std::optional<draw_list::Ramp> blur_ramp(const clip::Clip& c, const looks::FocusQuad& quad,
                                         Time time, const FrameConstants& k) {
  namespace ramp = qm_core::model::blur_ramp;
  namespace anim = qm_core::model::animation;
  if (!c.blur_ramp) return std::nullopt;
  const ramp::BlurRamp& b = *c.blur_ramp;
  const Time local{time.us - c.start.us};
  auto keyed = [&](anim::AnimProp prop, float stored) {
    return clip::keyed_value_at(c.keyframes, prop, local, stored).value;
  };
  float angle = 0;
  switch (b.direction) {
    case ramp::BlurRampDirection::LeftToRight:
      angle = 0;
      break;
    case ramp::BlurRampDirection::RightToLeft:
      angle = 180;
      break;
    case ramp::BlurRampDirection::TopToBottom:
      angle = 90;
      break;
    case ramp::BlurRampDirection::BottomToTop:
      angle = 270;
      break;
    case ramp::BlurRampDirection::Angle:
      angle = b.angle;
      break;
    case ramp::BlurRampDirection::Outwards:
      angle = 0;
      break;
  }
  auto finite = [](float v, float d) { return std::isfinite(v) ? v : d; };
  const float amount =
      std::clamp(finite(keyed(anim::AnimProp::BlurRampAmount, b.amount), 0), 0.0f, 120.0f);
  const float start =
      std::clamp(finite(keyed(anim::AnimProp::BlurRampStart, b.start), 0), -1.0f, 2.0f);
  const float end = std::clamp(finite(keyed(anim::AnimProp::BlurRampEnd, b.end), 1), -1.0f, 2.0f);
  // The direction's angle is only the stored value handed to the key lookup, so angle keys apply
  // to the fixed directions too.
  angle = finite(keyed(anim::AnimProp::BlurRampAngle, angle), 0);
  const float radius = amount * k.frame_unit;
  // Measured in output pixels: an amount of 0.8 at a frame unit of 0.5 gives 0.4 and no ramp.
  // Written negated so that NaN also ends here.
  if (!(radius >= 0.5f)) return std::nullopt;
  const float W = float(k.width), H = float(k.height);
  draw_list::Ramp r;
  // Centre and half size in pixels; scale touches only the half size, so the box grows about its
  // centre. A quad at x 0.25, 0.5 wide, on 1920 pixels gives 960 and 480.
  r.box_ = {finite(W * (quad.x + quad.w / 2), 0), finite(H * (quad.y + quad.h / 2), 0),
            finite(W * quad.w * quad.scale / 2, 0), finite(H * quad.h * quad.scale / 2, 0)};
  r.shape = {finite(quad.rotation, 0) * 0.017453292f, radius, start, end};
  // Measures of the ramp: 0 along the angle, 1 outwards from the middle.
  r.dir = {angle * 0.017453292f, b.direction == ramp::BlurRampDirection::Outwards ? 1.0f : 0.0f,
           float(static_cast<std::uint8_t>(b.falloff)), 0};
  r.focus = {0.5f, 0.5f, 0, 0};
  return r;
}

std::optional<draw_list::Ramp> layer_ramp(const clip::Clip& c, const looks::FocusQuad& quad,
                                          Time time, const FrameConstants& k) {
  // The setting's presence decides: a blur ramp too weak to draw does not fall back to the focus
  // blur.
  if (c.blur_ramp) return blur_ramp(c, quad, time, k);
  return focus_ramp(c, quad, time, k, 1);
}

looks::FocusQuad quad_of(const Pose& seen) {
  return {seen.x,        seen.y,     seen.width,    seen.height,
          seen.rotation, seen.scale, seen.rotate_x, seen.rotate_y};
}

looks::FocusQuad quad_of(const draw_list::Camera& cam) {
  constexpr float kDegrees = 57.29578f;
  // A half size in clip space, which spans 2, equals the full size as a canvas share, so nothing
  // is doubled. Frame (0, 0, 0.5, 0.5) becomes a quad at 0.25, 0.25, and y is flipped because clip
  // space points up.
  const float w = cam.frame.z, h = cam.frame.w;
  return {
      (cam.frame.x + 1) / 2 - w / 2, (1 - cam.frame.y) / 2 - h / 2, w, h, cam.look.x * kDegrees, 1,
      cam.look.z * kDegrees,         cam.look.w * kDegrees};
}

std::optional<std::array<Vec4, 3>> color_key_params(const clip::ClipColorKey& key) {
  // Inverting or showing the selection changes the picture even at full ranges, so either one
  // keeps the key.
  const bool everything = key.hue_width >= 359.5f && key.sat_min <= 0 && key.sat_max >= 100 &&
                          key.luma_min <= 0 && key.luma_max >= 100 && !key.invert &&
                          !key.show_selection;
  if (everything) return std::nullopt;
  const auto p = key.pass_params();
  return std::array<Vec4, 3>{Vec4{p[0], p[1], p[2], p[3]}, Vec4{p[4], p[5], p[6], p[7]},
                             Vec4{p[8], p[9], p[10], p[11]}};
}

bool push_adjustment_layer(draw_list::Scene& s, const FrameProject& p,
                           std::span<const ClipBox> boxes, const clip::Clip& c, Time time,
                           const FrameConstants& k) {
  if (!c.content) return false;
  if (std::holds_alternative<clip::ColorLayerContent>(*c.content))
    return color_layer(s, c, time, k);
  if (std::holds_alternative<clip::FocusLayerContent>(*c.content))
    return focus_layer(s, p, boxes, c, time, k);
  if (const auto* film = std::get_if<clip::FilmContent>(&*c.content))
    return film_layer(s, c, *film, time);
  return false;
}

}  // namespace qm_engine::scene
