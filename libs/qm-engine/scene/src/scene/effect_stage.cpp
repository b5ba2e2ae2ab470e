/*
 * Reads an effect's layers at one moment and turns them into changes on two cameras, plus a list
 * of film and fill items in the layers' own order. Clip layers add to or multiply what the cameras
 * already hold, so the same pair run through twice would move, turn and scale twice. Masks are
 * plain assignments, so the last one written wins. Built variants sit in a small list guarded by a
 * mutex that belongs to the current caches, and callers share the results through shared pointers.
 */
#include "scene/effect_stage.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <numbers>

#include "qm/core/model/hex_colour.hpp"
#include "qm/engine/caches/caches.hpp"
#include "qm/engine/effects/effect_values.hpp"
#include "qm/core/logic/effect_variant.hpp"
#include "qm/core/model/clip/privacy.hpp"

namespace qm_engine::transitions {

namespace te = qm_core::model::transition_effect;
using draw_list::Camera;

namespace {

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

// The reveal-mask code of each mask shape, in the shape list's order.
constexpr float kMaskCodes[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12};

// NaN is caught first because std::clamp would hand it straight back.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

}  // namespace

float effect_value_at(const te::Value& value, float t) { return effects::keyed_value(value, t); }

std::vector<TransitionItem> transition_lab_layers(const TransitionEffect& effect,
                                                  te::EffectClip a_side, Camera& a, Camera& b,
                                                  float t, float seconds, std::uint32_t width,
                                                  std::uint32_t height) {
  const float w = float(width), h = float(height);
  // Blur and feather are sized for a short side of 1080 pixels: at 3840 by 2160 the unit is 2, so
  // a blur of 10 becomes 20.
  const float unit = float(std::min(width, height)) / 1080.0f;
  const draw_list::Vec4 full_box{w / 2, h / 2, w / 2, h / 2};
  std::vector<TransitionItem> items;
  for (const auto& layer : effect.layers) {
    if (layer.hidden) continue;
    if (const auto* c = std::get_if<te::effect_layer_kind::Clip>(&layer.kind)) {
      Camera& target = c->clip == a_side ? a : b;
      // An x of 0.25 adds 0.5 to the frame, while a y of 0.25 takes 0.5 off, the two axes having
      // opposite signs.
      target.frame.x += 2 * effect_value_at(c->x, t);
      target.frame.y -= 2 * effect_value_at(c->y, t);
      const float scale = effect_value_at(c->scale, t);
      target.frame.z *= scale;
      target.frame.w *= scale;
      target.look.x += effect_value_at(c->rotation, t) * kDegrees;
      target.look.y *= effect_value_at(c->opacity, t);
      const float blur = effect_value_at(c->blur, t) * unit;
      // Blurs do not add up: layers of 4 and 10 on one clip give 10, and a stronger blur already
      // on the camera stays.
      if (!std::isnan(blur)) target.fx.y = std::max(target.fx.y, blur);
    } else if (const auto* m = std::get_if<te::effect_layer_kind::Mask>(&layer.kind)) {
      // A shape past the end of the table takes the last code. Without flip 16 is added, so the
      // third shape is sent as 19 and its flipped form as 3. The mask goes on `a`, whichever clip
      // the other layers move.
      const std::size_t shape = std::min(std::size_t(m->shape), std::size(kMaskCodes) - 1);
      a.mask_box = full_box;
      a.mask = {kMaskCodes[shape] + (m->flip ? 0.0f : 16.0f), effect_value_at(m->amount, t),
                effect_value_at(m->angle, t) * kDegrees,
                std::max(effect_value_at(m->feather, t) * unit, 1.0f)};
    } else if (const auto* f = std::get_if<te::effect_layer_kind::FilmLook>(&layer.kind)) {
      const float look = float(std::uint8_t(f->look));
      const float progress = effect_value_at(f->progress, t);
      if (f->cut) {
        a.mask_box = full_box;
        a.mask = {15, progress, look, float(f->variant)};
      }
      draw_list::ColorLayer film;
      film.film = draw_list::FilmLook{look, float(f->variant), clamp01(progress), seconds,
                                      clamp01(effect_value_at(f->amount, t))};
      film.lut_points = 2;
      film.strength = 1;
      items.emplace_back(std::move(film));
    } else if (const auto* fill = std::get_if<te::effect_layer_kind::Fill>(&layer.kind)) {
      draw_list::Shape s{};
      s.rect = {0, 0, w, h};
      // An unreadable colour still lays the quad in, without colour.
      if (const auto rgb = qm_core::model::parse_hex_rgb8(fill->color))
        s.fill = {(*rgb)[0], (*rgb)[1], (*rgb)[2], clamp01(effect_value_at(fill->opacity, t))};
      s.extra = {4, 0.5f, 1, 1};
      items.emplace_back(s);
    }
  }
  return items;
}

namespace {

// Applied versions of effects. An entry matches only the very effect it was made from and
// only while that effect still holds the same definition (an edited or freed effect stops
// matching); the oldest entries go once the list is full, so long sessions stay bounded.
struct VariantEntry {
  // Compared as an address and not read through, so it may outlive the effect it points to.
  const TransitionEffect* source;
  TransitionEffect definition;
  std::uint8_t variant;
  std::shared_ptr<const TransitionEffect> result;
};
constexpr std::size_t kVariantCacheSize = 32;

struct Variants {
  std::mutex lock;
  std::deque<VariantEntry> entries;
};
// Hold this lock for as long as the list from variant_cache() is in use.
std::mutex& variant_lock() { return caches::current().get<Variants>().lock; }
std::deque<VariantEntry>& variant_cache() { return caches::current().get<Variants>().entries; }

}  // namespace

std::shared_ptr<const TransitionEffect> effect_with_variant(const TransitionEffect& effect,
                                                            std::uint8_t variant) {
  // The caller's effect, not owned: it lives as long as the project that holds it.
  const std::shared_ptr<const TransitionEffect> itself(std::shared_ptr<const TransitionEffect>{},
                                                       &effect);
  // The handle returned here keeps nothing alive, unlike a built variant, which owns its
  // definition. A caller must not keep it longer than the effect.
  if (variant == 0 || variant > effect.variants.size()) return itself;
  const std::lock_guard lock(variant_lock());
  auto& cache = variant_cache();
  for (const auto& e : cache)
    if (e.source == &effect && e.variant == variant && e.definition == effect) return e.result;
  // Built with the lock held, so a second thread asking for the same variant waits and then finds
  // it in the list.
  auto built = qm_core::logic::effect_with_variant(effect, variant);
  if (!built) return itself;
  auto result = std::make_shared<const TransitionEffect>(std::move(*built));
  // The entry added first goes, however recently it was used. A result already handed out lives on
  // through its shared pointer.
  if (cache.size() >= kVariantCacheSize) cache.pop_front();
  cache.push_back({&effect, effect, variant, result});
  return result;
}

}  // namespace qm_engine::transitions
