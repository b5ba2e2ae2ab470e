/*
 * Builds a scene as one list of kinds in drawing order beside an array of items for the kinds
 * pushed here. A push appends to both, so an item is found by counting the entries that share its
 * array. To group items, a caller takes a mark, pushes the members and then closes the ramp, which
 * wraps the entries since the mark.
 */
#include "qm/engine/draw_list/scene.hpp"

#include <cmath>

namespace qm_engine::draw_list {

std::array<float, 3> Scene::canvas_color() const {
  if (background_set & 1u) return background;
  return {0.035f, 0.035f, 0.045f};
}

SceneMark scene_mark(const Scene& s) {
  return {s.order.size(), s.quads.size(), s.sprites.size(), s.videos.size()};
}

void scene_push_quad(Scene& s, const Shape& shape, float blend) {
  // NaN counts as non-zero: it starts the list like any other value would.
  if (!s.quad_blend.empty() || blend != 0.0f || std::isnan(blend)) {
    // The blend list stays empty while blends are 0, then is filled up to the quads before this
    // one: a third quad with blend 2 gives {0, 0, 2}. This must run before the quad is pushed, as
    // it uses the old count.
    s.quad_blend.resize(s.quads.size(), 0.0f);
    s.quad_blend.push_back(blend);
  }
  s.quads.push_back(shape);
  s.order.push_back(std::uint8_t(SceneKind::Quad));
}

void scene_push_sprite(Scene& s, const Sprite& sprite) {
  s.sprites.push_back(sprite);
  s.order.push_back(std::uint8_t(SceneKind::Sprite));
}

void scene_push_sprite_over(Scene& s, const Sprite& sprite) {
  s.sprites.push_back(sprite);
  s.order.push_back(std::uint8_t(SceneKind::SpriteOverFrame));
}

void scene_push_privacy(Scene& s, const PrivacyShape& shape) {
  s.privacy_shapes.push_back(shape);
  s.order.push_back(std::uint8_t(SceneKind::Privacy));
}

void scene_push_video(Scene& s, const Camera& camera) {
  s.videos.push_back(camera);
  s.order.push_back(std::uint8_t(SceneKind::Video));
}

bool scene_close_ramp(Scene& s, const SceneMark& mark, Ramp ramp) {
  // Refusals come before the first change, so a false return leaves the scene as it was.
  if (mark.order >= s.order.size() || s.ramps.size() >= kMaxRamps) return false;
  for (std::size_t i = mark.order; i < s.order.size(); ++i) {
    switch (SceneKind(s.order[i])) {
      case SceneKind::Quad:
      case SceneKind::Sprite:
      case SceneKind::Video:
      case SceneKind::CameraOverlay:
      case SceneKind::EffectLayer:
        break;
      // RampBegin lands here too, so a ramp cannot enclose another one.
      default:
        return false;
    }
  }
  // The ramp takes over its members' blend modes: they draw normally into the ramp's layer
  // and the ramp as a whole is blended. The last non-zero mode wins.
  float mode = 0;
  auto take = [&mode](float& value) {
    if (value != 0.0f) mode = value;
    value = 0.0f;
  };
  // Quads past the end of a blend list have no mode to take. Light-pass quads keep their own.
  for (std::size_t q = mark.quads; q < s.quads.size() && q < s.quad_blend.size(); ++q)
    if (std::lround(s.quads[q].fx.x) != long(Paint::LightPass)) take(s.quad_blend[q]);
  for (std::size_t i = mark.sprites; i < s.sprites.size(); ++i)
    if (s.sprites[i].kind == 0) take(s.sprites[i].blend);
  for (std::size_t i = mark.videos; i < s.videos.size(); ++i) take(s.videos[i].cut_offset.z);
  ramp.misc.x = mode;
  // The first sprite and the sprite count: a mark at 3 with 5 sprites now gives 3 and 2.
  ramp.misc.z = float(mark.sprites);
  ramp.misc.w = float(s.sprites.size() - std::min(mark.sprites, s.sprites.size()));
  s.order.insert(s.order.begin() + std::ptrdiff_t(mark.order), std::uint8_t(SceneKind::RampBegin));
  s.order.push_back(std::uint8_t(SceneKind::RampEnd));
  s.ramps.push_back(ramp);
  // Masks grow in step with ramps, so one index serves both; the masked variant relies on this
  // entry being last.
  s.ramp_masks.emplace_back();
  return true;
}

bool scene_close_ramp_masked(Scene& s, const SceneMark& mark, Ramp ramp, RampMask mask) {
  if (!scene_close_ramp(s, mark, ramp)) return false;
  s.ramp_masks.back() = std::move(mask);
  return true;
}

}  // namespace qm_engine::draw_list
