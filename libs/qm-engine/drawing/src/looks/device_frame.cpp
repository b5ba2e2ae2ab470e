/*
 * Lays out a device mockup as quads in output pixels, with sizes kept in screen widths until the
 * last moment. device_proportions gives the edges around the screen, device_frame_quads fits that
 * body into the box to get s, the pixels per screen width, and a Projector then turns device
 * points into pixels. A browser is built from flat rectangles and returns early. The other kinds
 * become one large quad whose colour and stroke slots carry the geometry for the shape pass. Order
 * within back and front matters, since later quads belong on top of earlier ones.
 */
#include "looks/device_frame.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm_engine::looks {

namespace clip = qm_core::model::clip;
using draw_list::Shape;
using draw_list::Vec4;

namespace {

using Rgb = std::array<float, 3>;

Rgb hex(std::uint32_t v) {
  return {float((v >> 16) & 0xFF) / 255.0f, float((v >> 8) & 0xFF) / 255.0f,
          float(v & 0xFF) / 255.0f};
}

Rgb finish_colour(const DeviceStyle& d) {
  const bool phone = d.kind == clip::DeviceKind::phone;
  switch (d.finish) {
    case clip::DeviceFinish::dark:
      return hex(phone ? 0x353538 : 0x303033);
    case clip::DeviceFinish::silver:
      return hex(phone ? 0xDBD9D3 : 0xD2D3D6);
    case clip::DeviceFinish::natural:
      return hex(phone ? 0xB9B1A5 : 0xDDD6C8);
    case clip::DeviceFinish::gold:
      return hex(phone ? 0xC9B39A : 0xE3CCB0);
    case clip::DeviceFinish::blue:
      return hex(phone ? 0x3B4A63 : 0x38465C);
  }
  return hex(0x303033);
}

float lid_radians(const DeviceStyle& d) {
  // std::clamp returns NaN unchanged, so NaN is turned into 0, a closed lid, beforehand. The
  // default 105 degrees gives about 1.833.
  return std::clamp(std::isnan(d.open) ? 0.0f : d.open, 0.0f, 180.0f) * std::numbers::pi_v<float> /
         180;
}

// Points of the device plane (units of s from the screen centre), turned and put in
// perspective round the screen centre.
struct Projector {
  // s is pixels per screen width and d the viewing distance in pixels; the angles are in radians.
  float s, rotation, tilt_x, tilt_y, d, opacity;
  std::array<float, 2> centre;

  struct Seen {
    float x, y, depth;
  };
  // Turned as the shape and video layers turn a layer: the rotation, then about x by
  // -tilt x, then about y by tilt y (y down, z away).
  std::array<float, 3> turn(float x, float y, float z) const {
    const float xr = x * std::cos(rotation) - y * std::sin(rotation);
    const float yr = x * std::sin(rotation) + y * std::cos(rotation);
    const float ax = -tilt_x;
    const float y1 = yr * std::cos(ax) - z * std::sin(ax);
    const float z1 = yr * std::sin(ax) + z * std::cos(ax);
    return {xr * std::cos(tilt_y) + z1 * std::sin(tilt_y), y1,
            -xr * std::sin(tilt_y) + z1 * std::cos(tilt_y)};
  }
  Seen project(float u, float v, float w = 0) const {
    const auto [x, y, z] = turn(u * s, v * s, w * s);
    // Depth is 1 at the screen centre and grows with distance: with d = 1944, a point 194.4 px
    // further away gets 1.1 and is drawn closer to the centre. The floor of 0.1 caps magnification
    // at ten times and keeps points level with or behind the eye from dividing by zero or flipping
    // over.
    const float depth = std::max((z + d) / d, 0.1f);
    return {centre[0] + x / depth, centre[1] + y / depth, depth};
  }
  // A flat rounded rectangle of the device centred at (u, v), w x h and radius r in units of s.
  Shape detail(float u, float v, float w, float h, float r, const Rgb& colour,
               float alpha = 1) const {
    // One depth, taken at the centre, scales the whole rectangle. The rect itself stays upright,
    // and the rotation and tilts travel in shape.w and fx for the drawing stage to apply.
    const Seen at = project(u, v);
    const float k = 1 / at.depth;
    Shape q;
    const float pw = w * s * k, ph = h * s * k;
    q.rect = {at.x - pw / 2, at.y - ph / 2, pw, ph};
    q.fill = {colour[0], colour[1], colour[2], alpha};
    q.shape = {0, r * s * k, 0, rotation};
    q.extra = {4, 0.5f, 1, opacity};
    q.fx = {0, 0, tilt_x, tilt_y};
    return q;
  }
};

// Radius, in screen widths, of a circle round the screen centre that bounds the quad for the solid
// body. For a phone this is hypot(0.545, 1.117) + 0.1, about 1.343. A part added outside this
// radius would be cut off by the quad.
float reach_of(clip::DeviceKind kind, float aspect) {
  switch (kind) {
    case clip::DeviceKind::phone:
      return std::hypot(0.545f, aspect / 2 + 0.034f) + 0.1f;
    case clip::DeviceKind::tablet:
      return std::hypot(0.55f, aspect / 2 + 0.05f) + 0.04f;
    case clip::DeviceKind::laptop:
      return std::hypot(0.56f, aspect / 2 + 0.8f);
    case clip::DeviceKind::desktop:
      return std::hypot(0.53f, aspect / 2 + 0.19f) + 0.12f;
    case clip::DeviceKind::browser:
      return 0;
  }
  return 0;
}

// The numbers are spelled out instead of cast, so reordering the enum cannot change what reaches
// the shape pass in fill.w.
float kind_code(clip::DeviceKind kind) {
  switch (kind) {
    case clip::DeviceKind::phone:
      return 1;
    case clip::DeviceKind::tablet:
      return 2;
    case clip::DeviceKind::laptop:
      return 3;
    case clip::DeviceKind::desktop:
      return 4;
    case clip::DeviceKind::browser:
      return 0;
  }
  return 0;
}

}  // namespace

DeviceProportions device_proportions(const DeviceStyle& d) {
  switch (d.kind) {
    case clip::DeviceKind::phone:
      return {2.1666667f, 0.034f, 0.034f, 0.034f, 0.154f};
    case clip::DeviceKind::laptop: {
      // phi is how far the deck is folded out of the glass plane. At 105 degrees it is 75, and the
      // bottom edge becomes 0.05 + 0.223 + 0.058, about 0.331. Below 90 degrees the cosine turns
      // negative and is held at 0, since the deck then no longer hangs below the hinge.
      const float phi = std::numbers::pi_v<float> - lid_radians(d);
      return {0.625f, 0.08f, 0.028f,
              0.05f + 0.86f * std::max(std::cos(phi), 0.0f) + 0.06f * std::sin(phi), 0.008f};
    }
    case clip::DeviceKind::tablet: {
      const float aspect = d.landscape > 1 ? 0.75f : 1.3333334f;
      // Sizes are in screen widths, so multiplying by the aspect keeps the bezel at 0.033 of the
      // longer side either way up: 0.044 in portrait, 0.033 in landscape. A square box counts as
      // portrait.
      const float bezel = 0.033f * std::max(1.0f, aspect);
      return {aspect, bezel, bezel, bezel, 0.045f * std::max(1.0f, aspect) - bezel};
    }
    case clip::DeviceKind::desktop:
      return {0.5625f, 0.022f, 0.022f, 0.19f, 0.004f};
    case clip::DeviceKind::browser:
      return {0.625f, 0, 0.05f, 0, 0.012f};
  }
  return {};
}

DeviceFrameQuads device_frame_quads(const DeviceStyle& style, const DevicePlacement& at) {
  const DeviceProportions p = device_proportions(style);
  const float body_w = 1 + 2 * p.side, body_h = p.aspect + p.top + p.bottom;
  const float W = at.width, H = at.height;
  // The tighter of the two fits wins. A phone in a full 1920 x 1080 box could be 1797 px wide by
  // width but only about 483 by height, so s is 483.
  const float qa = W * at.box[2] / body_w, qb = H * at.box[3] / body_h;
  // std::min and std::max can pass a NaN on, depending on argument order. A NaN in one fit
  // therefore selects the other, and one that still remains becomes 0 below.
  float s = std::isnan(qa) ? qb : std::isnan(qb) ? qa : std::min(qa, qb);
  s = std::max(s * at.scale, 0.0f);
  if (std::isnan(s)) s = 0;
  const float cx = (at.box[0] + at.box[2] / 2) * W, cy = (at.box[1] + at.box[3] / 2) * H;
  // The body, not the screen, is centred in the box, so a bottom edge thicker than the top moves
  // the screen up by half the difference.
  const std::array<float, 2> screen_centre{cx, cy - (p.bottom - p.top) / 2 * s};
  DeviceFrameQuads out;
  out.back.reserve(9);
  out.screen = {(screen_centre[0] - s / 2) / W, (screen_centre[1] - p.aspect * s / 2) / H, s / W,
                p.aspect * s / H};
  out.screen_radius = p.radius * s;
  const float d = (at.distance > 0 ? at.distance : 1.8f) * H;
  const Projector pr{s, at.rotation, at.tilt_x, at.tilt_y, d, at.opacity, screen_centre};
  const Rgb body = finish_colour(style);
  // The product is the depth component of the turned screen normal. Tilting past 90 degrees about
  // both axes brings the front round again, so neither cosine can be tested alone.
  const bool from_behind = std::cos(at.tilt_x) * std::cos(at.tilt_y) < 0;
  // The body's centre in units of s from the screen centre.
  const float body_v = (p.bottom - p.top) / 2;

  if (style.floor_shadow && style.kind != clip::DeviceKind::browser) {
    float left = 1e30f, right = -1e30f, bottom = -1e30f;
    for (const float u : {-body_w / 2, body_w / 2})
      for (const float v : {body_v - body_h / 2, body_v + body_h / 2}) {
        const auto seen = pr.project(u, v);
        left = std::min(left, seen.x);
        right = std::max(right, seen.x);
        bottom = std::max(bottom, seen.y);
      }
    // The shadow is 8% wider than the projected body. Its height has a floor tied to s, because a
    // device turned edge-on has almost no projected width.
    const float sw = 1.08f * (right - left), sh = std::max(0.1f * sw, 0.05f * s);
    Shape shadow;
    shadow.rect = {(left + right) / 2 - sw / 2, bottom - 0.4f * sh, sw, sh};
    shadow.fill = {0, 0, 0, 0.5f};
    shadow.shape = {0, sh / 2, 0, 0};
    shadow.extra = {4, 0.5f, 1, at.opacity};
    shadow.fx = {2, 0, 0, 0};
    out.back.push_back(shadow);
  }

  std::vector<Shape> front;
  if (style.kind == clip::DeviceKind::browser) {
    const bool dark =
        style.finish == clip::DeviceFinish::dark || style.finish == clip::DeviceFinish::blue;
    auto grey = [&](std::uint32_t dark_v, std::uint32_t light_v) {
      return hex(dark ? dark_v : light_v);
    };
    const float top_bar = p.top, half_h = p.aspect / 2;
    const float bar_v = -half_h - top_bar / 2;
    if (style.floor_shadow) {
      Shape soft = pr.detail(0, body_v, body_w, body_h, p.radius, {0, 0, 0}, 0.5f);
      // fx.x picks the paint, and fx.y scales with s so that the softness follows the device's
      // size.
      soft.fx.x = 3;
      soft.fx.y = 0.035f * s;
      out.back.insert(out.back.begin(), soft);
    }
    out.back.push_back(pr.detail(0, body_v, body_w, body_h, p.radius, grey(0x2E2E2E, 0xF5F5F5)));
    out.back.push_back(pr.detail(0, bar_v, 1, top_bar, 0, grey(0x1B1B1B, 0xE2E2E2)));
    const Rgb buttons[3] = {hex(0xFF5F57), hex(0xFEBC2E), hex(0x28C840)};
    const float at_u[3] = {-0.479f, -0.4625f, -0.446f};
    for (int i = 0; i < 3; ++i)
      front.push_back(pr.detail(at_u[i], bar_v, 0.0105f, 0.0105f, 0.00525f, buttons[i]));
    // Back and forward arrows from thin bars.
    for (const float u : {-0.41f, -0.375f})
      for (const float turn : {0.785398f, -0.785398f}) {
        Shape bar = pr.detail(u, bar_v + (turn > 0 ? -0.0045f : 0.0045f), 0.013f, 0.0018f, 0.0009f,
                              grey(0xA2A2A2, 0x727272));
        // Added to the rotation already set by detail, so the arrows turn with the window. The
        // sign flips for the left pair, which makes one arrow point left and the other right.
        bar.shape.w += u < -0.39f ? -turn : turn;
        front.push_back(bar);
      }
    front.push_back(pr.detail(-0.345f, bar_v, 0.013f, 0.0018f, 0.0009f, grey(0x9C9C9C, 0x6C6C6C)));
    front.push_back(pr.detail(0, bar_v, 0.46f, 0.028f, 0.014f, grey(0x4F4F4F, 0xCBCBCB)));
    front.push_back(pr.detail(0.44f, bar_v, 0.013f, 0.0018f, 0.0009f, grey(0x4A4A4A, 0xC6C6C6)));
    front.push_back(pr.detail(0.465f, bar_v, 0.013f, 0.0018f, 0.0009f, grey(0x4A4A4A, 0xC6C6C6)));
    out.front = std::move(front);
    return out;
  }

  // The solid body, drawn by the shape pass's device paint.
  Shape solid;
  const float R = reach_of(style.kind, p.aspect);
  // Perspective enlarges the near side, so the radius is scaled as if all of it lay at the closest
  // point. For s = 483 and d = 1944, 649 px grows to about 974. The 0.3 floor limits this when the
  // device nearly reaches the eye.
  const float r = s * R / std::max((d - s * R) / d, 0.3f);
  solid.rect = {screen_centre[0] - r - 4, screen_centre[1] - r - 4, 2 * (r + 4), 2 * (r + 4)};
  solid.fill = {screen_centre[0], screen_centre[1], s, kind_code(style.kind)};
  solid.stroke = {at.rotation, at.tilt_x, at.tilt_y, lid_radians(style)};
  solid.fill2 = {body[0], body[1], body[2], 0};
  solid.extra = {p.aspect, R, 1, at.opacity};
  solid.fx = {5, 0, 0, 0};
  if (at.lit) solid.mask_box = {(*at.lit)[0], (*at.lit)[1], 1, 0};
  if (style.kind == clip::DeviceKind::laptop) {
    // A deck swung up in front of the glass, or seen from underneath, is drawn again over the
    // picture: only what lies in front of the glass.
    const float lid = lid_radians(style), phi = std::numbers::pi_v<float> - lid;
    const std::array<float, 3> hinge{0, p.aspect / 2 + 0.05f, 0.007f};
    // Unit vectors running out along the deck from the hinge and through its thickness. At 180
    // degrees along points straight down the device plane; at 90 it points at the viewer, as z
    // grows away.
    const std::array<float, 3> along{0, std::cos(phi), -std::sin(phi)};
    const std::array<float, 3> under{0, std::sin(phi), std::cos(phi)};
    const auto seen_under = pr.turn(under[0], under[1], under[2]);
    if (lid < std::numbers::pi_v<float> / 2 || seen_under[2] < 0) {
      float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
      for (const float u : {-0.518f, 0.518f})
        for (const float a : {0.0f, 0.86f})
          for (const float b : {0.0f, 0.036f}) {
            const auto c = pr.project(u, hinge[1] + along[1] * a + under[1] * b,
                                      hinge[2] + along[2] * a + under[2] * b);
            x0 = std::min(x0, c.x);
            y0 = std::min(y0, c.y);
            x1 = std::max(x1, c.x);
            y1 = std::max(y1, c.y);
          }
      // Copied after solid is complete, so both quads describe the same device; only the bounds
      // and the mode in extra.z differ.
      Shape deck = solid;
      deck.extra.z = 2;
      deck.rect = {x0 - 2, y0 - 2, x1 - x0 + 4, y1 - y0 + 4};
      front.push_back(deck);
    }
  }
  if (style.kind == clip::DeviceKind::phone) {
    const float island_v = -p.aspect / 2 + 0.081f;
    // Goes in front because it has to cover the picture. The radius is half the height, which
    // gives fully round ends.
    front.push_back(pr.detail(0, island_v, 0.313f, 0.092f, 0.046f, {0, 0, 0}));
    front.push_back(pr.detail(0.09f, island_v, 0.03f, 0.03f, 0.015f, hex(0x0B0D16)));
  }
  if (from_behind) {
    // The back faces the viewer and covers the picture.
    out.front = {solid};
  } else {
    out.back.push_back(solid);
    out.front = std::move(front);
  }
  return out;
}

}  // namespace qm_engine::looks
