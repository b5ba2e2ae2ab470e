// Effect-lab transitions: the layers read at a moment and applied to the two pictures, the
// items they lay in, and the cache of effects with a variant applied.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "scene/effect_stage.hpp"

namespace qm_engine::transitions {
namespace {

namespace te = qm_core::model::transition_effect;
using draw_list::Camera;
using draw_list::ColorLayer;
using draw_list::Shape;
constexpr float kPi = std::numbers::pi_v<float>;

// A picture that fills the output. The frame's x and y are its offset and z and w its scale, so
// the moves and scales expected below count from 0, 0, 1, 1.
Camera full() {
  Camera c;
  c.frame = {0, 0, 1, 1};
  return c;
}

te::EffectLayer layer(te::EffectLayerKind kind, bool hidden = false) {
  te::EffectLayer l;
  l.kind = std::move(kind);
  l.hidden = hidden;
  return l;
}

// Builds a value from pairs of time and value, leaving each key's easing at its default. The keys
// stay in the order given, so a test can also pass them unsorted.
te::Value keyed(std::vector<std::pair<float, float>> keys) {
  te::Value v;
  for (auto [at, value] : keys) v.keys.push_back({at, value, {}});
  return v;
}

TEST(EffectValueAt, HoldsOutsideItsKeysAndEasesBetween) {
  const te::Value ramp = keyed({{0.2f, 10}, {0.6f, 30}, {1.0f, 0}});
  // Half way between two keys gives the mean: 0.4 lies midway from 0.2 to 0.6, so 10 and 30 give
  // 20. Before the first key and after the last the nearest key's value holds, and a NaN time
  // reads as the first key.
  const struct {
    float t, want;
  } cases[] = {{0, 10}, {0.2f, 10}, {0.4f, 20}, {0.6f, 30}, {0.8f, 15}, {1, 0}, {2, 0}, {NAN, 10}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(effect_value_at(ramp, c.t), c.want) << c.t;
  EXPECT_EQ(effect_value_at(te::fixed(3), 0.7f), 3);
  te::Value eased = keyed({{0, 0}, {1, 1}});
  eased.keys[0].ease = qm_core::model::animation::easing::Hold{};
  EXPECT_FLOAT_EQ(effect_value_at(eased, 0.9f), 0) << "the earlier key's easing";
  // Keys out of order still give one of their values.
  const float odd = effect_value_at(keyed({{0.8f, 1}, {0.2f, 2}, {0.5f, 3}}), 0.6f);
  // Only the range is checked, since unsorted keys have no single right answer; the result just
  // must not run outside the values given.
  EXPECT_TRUE(odd >= 1 && odd <= 3) << odd;
}

TEST(TransitionLabLayers, ClipLayersMoveTheirPictureAndCompose) {
  te::TransitionEffect e;
  te::effect_layer_kind::Clip move;
  move.clip = te::EffectClip::incoming;
  move.x = te::fixed(0.5f);
  move.y = te::fixed(0.25f);
  move.scale = te::fixed(2);
  move.rotation = te::fixed(90);
  move.opacity = te::fixed(0.5f);
  move.blur = te::fixed(20);
  te::effect_layer_kind::Clip again = move;
  again.blur = te::fixed(5);
  te::effect_layer_kind::Clip other;
  other.clip = te::EffectClip::outgoing;
  other.x = keyed({{0, 0}, {1, -1}});
  // Two incoming moves compose, one layer moves the outgoing picture, and the hidden last one must
  // be skipped: if it counted, the scale below would be 8 instead of 4.
  e.layers = {layer(move), layer(again), layer(other), layer(move, true)};
  Camera a = full(), b = full();
  // The first camera is the picture on the effect's own side and the second is the other one. Both
  // are changed in place, while the returned items are only the extra things to draw, none for
  // clip layers.
  const auto items = transition_lab_layers(e, te::EffectClip::incoming, a, b, 0.5f, 1, 1920, 1080);
  EXPECT_TRUE(items.empty());
  // x 0.5 is one clip-space unit (half the output) to the right; y is up in clip space.
  EXPECT_FLOAT_EQ(a.frame.x, 2.0f);
  EXPECT_FLOAT_EQ(a.frame.y, -1.0f);
  // Scales multiply, 2 x 2, while offsets add without being scaled: 1 + 1 gives the 2 in x above.
  EXPECT_FLOAT_EQ(a.frame.z, 4);
  EXPECT_FLOAT_EQ(a.frame.w, 4);
  // Rotations add up and are stored in radians: 90 + 90 degrees is pi. Opacities multiply, 0.5 x
  // 0.5.
  EXPECT_FLOAT_EQ(a.look.x, kPi);
  EXPECT_FLOAT_EQ(a.look.y, 0.25f);
  EXPECT_FLOAT_EQ(a.fx.y, 20) << "the larger blur wins";
  // Half way through, the keys 0 and -1 give -0.5, which is doubled into clip-space units.
  EXPECT_FLOAT_EQ(b.frame.x, -1.0f) << "the outgoing side, at its keyed value";
  EXPECT_EQ(b.frame.z, 1);

  // The same layers on an effect made for the outgoing side act on the other picture.
  Camera a2 = full(), b2 = full();
  transition_lab_layers(e, te::EffectClip::outgoing, a2, b2, 0.5f, 1, 640, 360);
  EXPECT_FLOAT_EQ(b2.frame.x, 2.0f);
  EXPECT_FLOAT_EQ(b2.fx.y, 20 * 360.0f / 1080) << "blur in px at 1080, on the smaller side";
  EXPECT_FLOAT_EQ(a2.frame.x, -1.0f);
}

TEST(TransitionLabLayers, MasksFilmLooksAndFills) {
  te::effect_layer_kind::Mask iris;
  iris.shape = te::MaskShape::iris;
  iris.amount = te::fixed(0.3f);
  iris.angle = te::fixed(180);
  iris.feather = te::fixed(0.5f);
  te::effect_layer_kind::Mask erase = iris;
  erase.shape = te::MaskShape::film_erase;
  erase.flip = true;
  // Feather scales with the smaller side as blur does: 27 x 360 / 1080 is the 9 expected below.
  // The iris's 0.5 would shrink to about 0.17 and comes out as 1 instead.
  erase.feather = te::fixed(27);
  te::effect_layer_kind::FilmLook burn;
  burn.look = te::EffectFilmLook::gate_leak;
  burn.variant = 2;
  burn.progress = te::fixed(1.5f);
  burn.amount = te::fixed(0.4f);
  burn.cut = false;
  te::effect_layer_kind::FilmLook cut = burn;
  cut.look = te::EffectFilmLook::ink;
  cut.progress = te::fixed(0.25f);
  // With the cut on, the look also writes the picture's mask, carrying its progress (0.25) second
  // and its variant (2) last.
  cut.cut = true;
  te::effect_layer_kind::Fill red{"#FF0000", te::fixed(3)};
  te::effect_layer_kind::Fill bad{"red", te::fixed(1)};
  const struct {
    const char* what;
    std::vector<te::EffectLayer> layers;
    draw_list::Vec4 mask;
  } cases[] = {
      {"iris, not flipped: inverted code", {layer(iris)}, {2 + 16, 0.3f, kPi, 1}},
      {"a later mask replaces an earlier one", {layer(iris), layer(erase)}, {7, 0.3f, kPi, 9}},
      {"a hidden mask does nothing", {layer(iris, true)}, {}},
      {"a film look without the cut leaves the masks", {layer(burn)}, {}},
      {"a film look with the cut masks by the look", {layer(cut)}, {15, 0.25f, 15, 2}},
  };
  for (const auto& c : cases) {
    te::TransitionEffect e;
    e.layers = c.layers;
    Camera a = full(), b = full();
    transition_lab_layers(e, te::EffectClip::incoming, a, b, 0.5f, 2, 640, 360);
    EXPECT_EQ(a.mask, c.mask) << c.what;
    if (c.mask.x != 0) {
      // The box is centre and half size in output pixels, here the whole 640 x 360. It is checked
      // only where a mask was set, as a first component of 0 means none.
      EXPECT_EQ(a.mask_box, (draw_list::Vec4{320, 180, 320, 180})) << c.what;
    }
    EXPECT_EQ(b.mask, draw_list::Vec4{}) << c.what;
  }

  te::TransitionEffect e;
  e.layers = {layer(burn), layer(red), layer(bad), layer(red, true)};
  Camera a = full(), b = full();
  const auto items = transition_lab_layers(e, te::EffectClip::incoming, a, b, 0.5f, 2.5f, 640, 360);
  // One item for each visible film look or fill, in layer order; the hidden fill adds none. This
  // has to stop the test on failure because the items are indexed below.
  ASSERT_EQ(items.size(), 3u);
  const auto& film = std::get<ColorLayer>(items[0]);
  ASSERT_TRUE(film.film.has_value());
  EXPECT_EQ(*film.film, (draw_list::FilmLook{16, 2, 1, 2.5f, 0.4f})) << "progress clamped";
  EXPECT_EQ(film.strength, 1);
  const auto& fill = std::get<Shape>(items[1]);
  EXPECT_EQ(fill.rect, (draw_list::Vec4{0, 0, 640, 360}));
  EXPECT_EQ(fill.fill, (draw_list::Vec4{1, 0, 0, 1})) << "alpha clamped";
  // A colour that can't be parsed still yields its item, with an all-zero fill, so the item count
  // doesn't depend on the colour being valid.
  EXPECT_EQ(std::get<Shape>(items[2]).fill, draw_list::Vec4{}) << "an unreadable colour: none";
}

te::TransitionEffect with_variants() {
  te::TransitionEffect e;
  e.name = "Slide";
  e.camera.perspective = 2;  // a default camera is left out of the written form
  te::effect_layer_kind::Clip move;
  move.clip = te::EffectClip::incoming;
  e.layers = {layer(move)};
  // A variant is a list of paths into the effect's written form with the values to put there. The
  // path must exist in that form, which is why the perspective above is not the default, and why
  // the second variant can't be applied.
  te::EffectVariant far{"Far", {{"/camera/perspective", nlohmann::json(3.0)}}};
  te::EffectVariant broken{"Broken", {{"/no/such/place", nlohmann::json(1)}}};
  e.variants = {far, broken};
  return e;
}

TEST(EffectWithVariant, AppliesOnceAndFallsBackToTheEffect) {
  const te::TransitionEffect e = with_variants();
  const auto applied = effect_with_variant(e, 1);
  EXPECT_EQ(applied->camera.perspective, 3.0f);
  EXPECT_TRUE(applied->variants.empty());
  EXPECT_EQ(effect_with_variant(e, 1).get(), applied.get()) << "the cached version";
  // Variants count from 1, so 0 is the plain effect, 2 is the one whose path doesn't exist, and 3
  // and 255 are past the end. The fallback points at the caller's own effect rather than a copy,
  // so that effect must outlive the result.
  for (const std::uint8_t v : {0, 2, 3, 255})
    EXPECT_EQ(effect_with_variant(e, v).get(), &e) << "variant " << int(v);

  // An effect edited in place, or another at the same place, is built afresh.
  te::TransitionEffect edited = e;
  const auto first = effect_with_variant(edited, 1);
  // The effect keeps its address while its content changes, so a cache that went by address alone
  // would return the stale version. Holding on to the first result also keeps its memory from
  // being reused, which makes comparing the two pointers meaningful.
  edited.variants[0].set[0].value = nlohmann::json(5.0);
  const auto second = effect_with_variant(edited, 1);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(second->camera.perspective, 5.0f);
}

}  // namespace
}  // namespace qm_engine::transitions
