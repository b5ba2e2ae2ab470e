#include "layers/mirror_layers.hpp"

#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

namespace qm_engine::layers {

namespace {

using draw_list::Shape;
using draw_list::ShapeKind;

constexpr float kPi = std::numbers::pi_v<float>;

// A point's place mirrored about the centre (cx, cy) in the axes turned by `turn`.
std::array<float, 2> mirrored_point(float x, float y, float cx, float cy, float turn, bool h,
                                    bool v) {
  const float c = std::cos(turn), s = std::sin(turn);
  float u = c * (x - cx) + s * (y - cy), w = -s * (x - cx) + c * (y - cy);
  if (h) u = -u;
  if (v) w = -w;
  return {cx + c * u - s * w, cy + s * u + c * w};
}

// A line or an arrow is the same top for bottom; every other kind is the same left for right
// (polygons, stars and asterisks point up).
bool upright_kind(ShapeKind k) { return k != ShapeKind::Line && k != ShapeKind::Arrow; }
// Rectangles and ellipses are also the same top for bottom (their corners aside).
bool level_kind(ShapeKind k) {
  return k != ShapeKind::Polygon && k != ShapeKind::Star && k != ShapeKind::Asterisk;
}

void mirror_quad(Shape& q, float cx, float cy, float turn, bool h, bool v) {
  const auto kind = static_cast<ShapeKind>(std::lround(q.shape.x));
  const auto centre =
      mirrored_point(q.rect.x + q.rect.z / 2, q.rect.y + q.rect.w / 2, cx, cy, turn, h, v);
  q.rect.x = centre[0] - q.rect.z / 2;
  q.rect.y = centre[1] - q.rect.w / 2;
  // Mirrored in the clip's axes, its own turn goes the other way from the clip's; what is left
  // is a mirror in the shape's own axes. Both ways at once is half a turn; a mirror the shape
  // is not the same under is half a turn and the other mirror.
  float rotation = 2 * turn - q.shape.w;
  bool flip_x = false, flip_y = false;
  if (h && v) {
    rotation += kPi;
  } else if (h) {
    if (upright_kind(kind))
      flip_x = true;
    else
      rotation += kPi;
  } else {
    if (level_kind(kind))
      flip_y = true;
    else
      rotation += kPi;
  }
  q.shape.w = rotation;
  auto& r = q.corners;  // top-left, top-right, bottom-right, bottom-left
  if (flip_x) {
    std::swap(r.x, r.y);
    std::swap(r.z, r.w);
  }
  if (flip_y) {
    std::swap(r.x, r.w);
    std::swap(r.y, r.z);
  }
  if (std::lround(q.fx.x) == long(draw_list::Paint::Linear)) {
    if (flip_x) q.fx.y = kPi - q.fx.y;
    if (flip_y) q.fx.y = -q.fx.y;
  }
  // Movement across the shutter, in output axes.
  const auto moved = mirrored_point(q.motion.x, q.motion.y, 0, 0, turn, h, v);
  q.motion.x = moved[0];
  q.motion.y = moved[1];
  if (h != v) q.motion.z = -q.motion.z;
}

bool soft(const Shape& q) { return std::lround(q.fx.x) == long(draw_list::Paint::Soft); }

}  // namespace

void mirror_clip_layers(draw_list::Scene& s, const draw_list::SceneMark& mark, const LayerBox& box,
                        bool h, bool v) {
  if (!h && !v) return;
  if (mark.quads > s.quads.size() || mark.sprites > s.sprites.size()) return;
  const float cx = box.x + box.w / 2, cy = box.y + box.h / 2, turn = box.rotation;
  for (std::size_t i = mark.quads; i < s.quads.size(); ++i) {
    Shape& q = s.quads[i];
    // A shadow (a soft copy just under what casts it) goes where its caster goes and keeps
    // its offset from it: the light does not move.
    const bool shadow = soft(q) && i + 1 < s.quads.size() && !soft(s.quads[i + 1]) &&
                        s.quads[i + 1].rect.z == q.rect.z && s.quads[i + 1].rect.w == q.rect.w;
    if (shadow) {
      Shape caster = s.quads[i + 1];
      const float ox = q.rect.x - caster.rect.x, oy = q.rect.y - caster.rect.y;
      mirror_quad(q, cx, cy, turn, h, v);
      mirror_quad(caster, cx, cy, turn, h, v);
      q.rect.x = caster.rect.x + ox;
      q.rect.y = caster.rect.y + oy;
    } else {
      mirror_quad(q, cx, cy, turn, h, v);
    }
  }
  for (std::size_t i = mark.sprites; i < s.sprites.size(); ++i) {
    auto& sprite = s.sprites[i];
    if (!sprite.layer) continue;
    TextLayer l = *sprite.layer;
    const float w = l.size[0], hh = l.size[1];
    const auto centre =
        mirrored_point(l.position[0] + w / 2, l.position[1] + hh / 2, cx, cy, turn, h, v);
    const float dx = centre[0] - (l.position[0] + w / 2), dy = centre[1] - (l.position[1] + hh / 2);
    l.position = {l.position[0] + dx, l.position[1] + dy};
    if (l.pivot) *l.pivot = mirrored_point((*l.pivot)[0], (*l.pivot)[1], cx, cy, turn, h, v);
    l.rotation = 2 * turn - l.rotation;
    // Its own content turned over: relative to the clip's axes, in the sprite's own.
    l.mirror_h = l.mirror_h != h;
    l.mirror_v = l.mirror_v != v;
    const auto moved = mirrored_point(l.motion[0], l.motion[1], 0, 0, turn, h, v);
    l.motion = moved;
    sprite.layer = std::make_shared<const TextLayer>(std::move(l));
  }
}

}  // namespace qm_engine::layers
