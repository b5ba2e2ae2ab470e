// Layer preset animations: when the In, Out and Combo play, and what each preset does to the
// evaluated transform. Expected numbers are worked out by hand from the preset formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/layer_anim.hpp"
#include "support/clip_fixtures.hpp"

namespace model_layer_anim_test {

using namespace qm_test::clips;
namespace la = qm_core::model::layer_anim;
using qm_core::model::clip::AnimatedTransform;
using qm_core::model::clip::transform_at;

// The name goes in as given, so tests can also pass names that match no preset.
la::LayerAnim anim(const char* preset, std::int64_t us) {
  return la::LayerAnim{preset, Time::from_us(us)};
}

// A 2 s picture layer at 1 s on the timeline, with a keyed x so the presets sit on keyed values.
Clip layer() {
  Clip c = clip(1, TrackKind::Images, 1, 2, ClipKind::Image);
  c.transform.x = 0.2f;
  c.transform.y = 0.1f;
  c.transform.width = 0.5f;
  c.transform.height = 0.4f;
  // Key times are in ms from the layer's start, so the second key sits exactly on the end of the 2
  // s layer.
  c.keyframes = {key(AnimProp::X, 0, 0.2f), key(AnimProp::X, 2000, 0.6f)};
  return c;
}

// Local time in microseconds to timeline time.
Time at(std::int64_t local_us) { return Time::from_us(1000000 + local_us); }

// Compares transform_at, which takes timeline time, with animated_at on the same keys at local
// time. The times include 5 ms before the layer and 0.5 s past its end, so the two must agree
// outside the layer as well.
TEST(LayerAnims, NoPresetsEvaluateAsTheKeysAlone) {
  const Clip c = layer();
  for (std::int64_t t : {-5000, 0, 700000, 1000000, 2000000, 2500000}) {
    SCOPED_TRACE(t);
    const AnimatedTransform plain = qm_core::model::clip::animated_at(
        c.transform, c.keyframes, c.expressions, Time::from_us(t));
    EXPECT_EQ(transform_at(c, at(t)), plain);
  }
}

TEST(LayerAnims, InOutAndComboPlayAtTheirTimes) {
  // flash is linear, so its amount is the plain distance from rest; pulse with a 1 s cycle
  // scales by 1.03 at a quarter cycle and 1.06 at half.
  struct Case {
    const char* name;
    la::LayerAnims anims;
    // Local time in microseconds; at() adds the layer's 1 s start before the evaluation.
    std::int64_t t;
    // Picks the one field the row compares, since each preset shows itself in a different one.
    std::function<float(const AnimatedTransform&)> field;
    float want;
  };
  const auto flash = [](const AnimatedTransform& a) { return a.flash; };
  const auto opacity = [](const AnimatedTransform& a) { return a.opacity; };
  const auto scale = [](const AnimatedTransform& a) { return a.scale; };
  // The members go In, Out, Combo; empty braces leave that role without a preset.
  la::LayerAnims in_flash{anim("flash", 500000), {}, {}};
  la::LayerAnims out_flash{{}, anim("flash", 500000), {}};
  la::LayerAnims in_fade{anim("fade", 500000), {}, {}};
  la::LayerAnims pulse{{}, {}, anim("pulse", 1000000)};
  // 5 s is more than the 2 s layer holds. Alone, the In is cut to 2 s, so at 1 s its flash is 0.5.
  // With an Out beside it each gets 1 s, so the In is already half done at 0.5 s and the Out
  // begins at 1 s.
  la::LayerAnims long_in{anim("flash", 5000000), {}, {}};
  la::LayerAnims long_both{anim("flash", 5000000), anim("fade", 5000000), {}};
  la::LayerAnims zero_in{anim("fade", 0), {}, {}};
  la::LayerAnims zero_combo{{}, {}, anim("pulse", 0)};
  // The eased fades are cubic at their midpoint: half way leaves 0.5³ = 0.125 of the amount, and
  // opacity is 1 − 0.125 = 0.875, for ease_out on the In as for ease_in on the Out. The
  // zero-length Combo at 0.15 s is half way through its second 0.1 s cycle, which is the pulse's
  // peak of 1.06.
  const Case cases[] = {
      {"In at its start", in_flash, 0, flash, 1.0f},
      {"In halfway", in_flash, 250000, flash, 0.5f},
      {"In at its end leaves the layer", in_flash, 500000, flash, 0.0f},
      {"In mid-layer", in_flash, 1000000, flash, 0.0f},
      {"fade In at its start hides", in_fade, 0, opacity, 0.0f},
      {"fade In halfway through ease_out", in_fade, 250000, opacity, 0.875f},
      {"fade In at its end", in_fade, 500000, opacity, 1.0f},
      {"Out before it starts", out_flash, 1500000, flash, 0.0f},
      {"Out halfway", out_flash, 1750000, flash, 0.5f},
      {"Out at the layer's end", out_flash, 2000000, flash, 1.0f},
      {"Out mid-layer", out_flash, 1000000, flash, 0.0f},
      {"Combo at the start", pulse, 0, scale, 1.0f},
      {"Combo at a quarter cycle", pulse, 250000, scale, 1.03f},
      {"Combo at half a cycle", pulse, 500000, scale, 1.06f},
      {"Combo one cycle on", pulse, 1500000, scale, 1.06f},
      {"Combo at the end", pulse, 2000000, scale, 1.0f},
      {"an In longer than the layer spans the layer", long_in, 1000000, flash, 0.5f},
      {"with an Out the In takes half the layer", long_both, 500000, flash, 0.5f},
      {"with an In the Out takes half the layer", long_both, 1000000, opacity, 1.0f},
      {"the Out's half through ease_in", long_both, 1500000, opacity, 0.875f},
      {"a zero-length In lasts one microsecond", zero_in, 1, opacity, 1.0f},
      {"a zero-length Combo loops every 0.1 s", zero_combo, 150000, scale, 1.06f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clip clip = layer();
    clip.anim = c.anims;
    // The tolerance takes up the float rounding in the easing and the sine; the layer is rebuilt
    // for each row, so no preset carries over.
    EXPECT_NEAR(c.field(transform_at(clip, at(c.t))), c.want, 2e-6f);
  }
}

// Compares whole transforms, not single fields, so a slide that also touched opacity, scale or
// anything else would fail here.
TEST(LayerAnims, PresetsChangeOnlyWhatTheyMove) {
  Clip c = layer();
  c.anim.in = anim("slide_left", 500000);
  const AnimatedTransform plain = transform_at(layer(), at(0));
  AnimatedTransform want = plain;
  // The keyed x is 0.2 at the start, so the layer enters at 1.3.
  want.x += 1.1f;  // entering from the right: x − 1.1·h·e with h = −1, e = 1
  EXPECT_EQ(transform_at(c, at(0)), want);
  // Rest is reached at the end of the In: the keyed x comes through untouched.
  EXPECT_EQ(transform_at(c, at(500000)), transform_at(layer(), at(500000)));
}

// The fall below zero has to reach the scale, which gives pop its bounce, while opacity must stop
// at exactly 1. Sampling at 0.7 of the In lands in the overshoot.
TEST(LayerAnims, OvershootingEasingsOvershootScaleButNotOpacity) {
  Clip c = layer();
  c.anim.in = anim("pop", 1000000);
  // back_out passes 1 near the end: the amount goes negative.
  const AnimatedTransform a = transform_at(c, at(700000));
  EXPECT_GT(a.scale, 1.0f);
  EXPECT_EQ(a.opacity, 1.0f);
}

// Strobe depends on two things: the parity of the twentieth of a second, which decides hiding, and
// the distance left to rest, which sets the flash and ends the hiding near the finish.
TEST(LayerAnims, StrobeInHidesOnEvenTwentieths) {
  Clip c = layer();
  c.anim.in = anim("strobe", 1000000);
  const AnimatedTransform even = transform_at(c, at(10000));  // 1/100 s: twentieth 0
  EXPECT_EQ(even.opacity, 0.0f);
  const AnimatedTransform odd = transform_at(c, at(60000));  // twentieth 1
  EXPECT_EQ(odd.opacity, 1.0f);
  // After 0.06 of the In, 0.94 of the way to rest is left, and the flash is 0.4 of that.
  EXPECT_NEAR(odd.flash, 0.4f * 0.94f, 1e-6f);
  // Near rest g falls under 0.05: an even twentieth no longer hides.
  c.anim.in = anim("strobe", 2000000);
  // With a 2 s In, 1.92 s is twentieth 38 and 1.82 s is twentieth 36, both even. The distance left
  // is 0.04 in the first and 0.09 in the second, so just the second still hides.
  EXPECT_EQ(transform_at(c, at(1920000)).opacity, 1.0f);
  EXPECT_EQ(transform_at(c, at(1820000)).opacity, 0.0f);
}

TEST(LayerAnims, NamesAreExactAndMeanDifferentThingsPerRole) {
  Clip c = layer();
  const AnimatedTransform plain = transform_at(c, at(100000));
  // A wrong capital, a trailing space and a name that belongs to the Combos must all leave the
  // layer as its keys have it: an unknown name is no error, it does nothing.
  for (const char* name : {"Fade", "fade ", "", "pulse"}) {
    SCOPED_TRACE(name);
    c.anim.in = anim(name, 500000);
    EXPECT_EQ(transform_at(c, at(100000)), plain);
  }
  EXPECT_TRUE(la::is_combo_preset("rock"));
  EXPECT_TRUE(la::is_combo_preset("float"));
  EXPECT_FALSE(la::is_combo_preset("Rock"));
  EXPECT_FALSE(la::is_combo_preset("fade"));

  // rock: a decaying wiggle as an In, a steady sway as a Combo.
  c.anim = {};
  c.anim.in = anim("rock", 1000000);
  // One tenth into the In the sine is at its peak of 1, and the decay leaves 1 − 0.1 of the 14°
  // swing: 12.6°, the same number as the rock row of InOutFormulas.
  EXPECT_NEAR(transform_at(c, at(100000)).rotation, 0.9f * 14.0f * std::sin(0.5f * 3.1415927f),
              1e-4f);
  // Clearing drops the In, so the rotation below comes from the Combo alone. A quarter cycle is
  // the sway's peak of 10°.
  c.anim = {};
  c.anim.combo = anim("rock", 1000000);
  EXPECT_NEAR(transform_at(c, at(250000)).rotation, 10.0f, 1e-4f);
}

// The neutral transform the formula tests start from: a unit box at the origin, with the remaining
// fields at their defaults. Offsets and size factors can then be read straight off the result.
AnimatedTransform rest() {
  AnimatedTransform a;
  a.x = 0;
  a.y = 0;
  a.width = 1;
  a.height = 1;
  return a;
}

// Calls in_out_preset directly, so the amounts arrive as written, without the timing and easing
// that transform_at would apply first.
TEST(LayerAnims, InOutFormulas) {
  // amount a, closeness r, direction h; each row names the fields it expects changed.
  struct Case {
    const char* preset;
    // An amount of 0 is rest and 1 the far end, but easings can overshoot, so rows may go beyond
    // 1. h is −1 for a layer coming in, as in the slide_left test; presets with a direction flip
    // their sign with it.
    float a, r, h;
    std::function<void(AnimatedTransform&)> want;
  };
  // Rows past the normal range pin the limits: spring at 1.2 stops at scale 0 instead of turning
  // negative, and flip at 2 is expected at 90°. The two drop rows differ just in h, and y changes
  // sign with it. Shake with r = 1 must be fully at rest, and an unknown name must change nothing.
  const Case cases[] = {
      {"fade", 0.25f, 0, 1, [](auto& t) { t.opacity = 0.75f; }},
      {"pop", 1, 0, -1, [](auto& t) { t.opacity = 0, t.scale = 0.4f; }},
      {"drop", 1, 0, -1, [](auto& t) { t.y = -0.25f, t.opacity = 0; }},
      {"drop", 1, 0, 1, [](auto& t) { t.y = 0.25f, t.opacity = 0; }},
      {"rise", 1, 0, -1, [](auto& t) { t.y = 0.25f, t.opacity = 0; }},
      {"grow", 0.25f, 0, -1, [](auto& t) { t.scale = 0.75f; }},
      {"spring", 1.2f, 0, -1, [](auto& t) { t.scale = 0; }},
      {"rock", 0, 0.1f, -1, [](auto& t) { t.rotation = 12.6f; }},
      {"spin", 0.5f, 0, 1, [](auto& t) { t.rotation = 90, t.opacity = 0.5f, t.scale = 0.75f; }},
      {"tilt", 1, 0, -1, [](auto& t) { t.rotate_x = 70, t.opacity = 0; }},
      {"flip", 2, 0, 1, [](auto& t) { t.rotate_y = 90; }},
      {"blur", 0.5f, 0, 1, [](auto& t) { t.blur = 20, t.opacity = 0.6f; }},
      {"wipe", 0.25f, 0, 1, [](auto& t) { t.reveal = 0.75f; }},
      {"diamond", 1, 0, 1, [](auto& t) { t.reveal = 0; }},
      {"flash", 0.5f, 0, 1, [](auto& t) { t.flash = 0.5f; }},
      {"punch", 1, 0, 1, [](auto& t) { t.opacity = 0.3f, t.scale = 1.35f; }},
      {"swirl", 1, 0, -1,
       [](auto& t) { t.rotation = -220, t.blur = 30, t.opacity = 0, t.scale = 0.3f; }},
      {"bounce", 1, 0, 1, [](auto& t) { t.y = -0.6f; }},
      {"glitch", 0.5f, 0, 1, [](auto& t) { t.glitch = 0.5f, t.opacity = 0.7f; }},
      {"zoom_in", 1, 0, -1, [](auto& t) { t.opacity = 0, t.scale = 0.55f; }},
      {"zoom_out", 1, 0, -1, [](auto& t) { t.opacity = 0, t.scale = 1.45f; }},
      {"slide_up", 1, 0, 1, [](auto& t) { t.y = -1.1f; }},
      {"slide_down", 1, 0, -1, [](auto& t) { t.y = -1.1f; }},
      {"slide_right", 0.5f, 0, 1, [](auto& t) { t.x = 0.55f; }},
      {"whip_left", 1, 0, -1, [](auto& t) { t.x = 1.1f, t.blur = 60; }},
      {"whip_right", 1, 0, 1, [](auto& t) { t.x = 1.1f, t.blur = 60; }},
      {"zoom_blur", 1, 0, 1, [](auto& t) { t.blur = 50, t.opacity = 0.2f, t.scale = 0.4f; }},
      {"flash_zoom", 1, 0, -1, [](auto& t) { t.flash = 1, t.scale = 1.2f; }},
      {"glass_pop", 0, 0.125f, -1,
       [](auto& t) {
         // The amount is 0 here, so this motion comes from r. Width gains 0.0374683 and height
         // loses the same; x and y shift by half of that, −0.0187341 and +0.0187341, which keeps
         // the centre of the unit box at 0.5, 0.5.
         t.width = 1.0374683f, t.height = 0.9625317f, t.x = -0.0187341f, t.y = 0.0187341f;
         t.opacity = 0.8333333f, t.scale = 0.8404738f;
       }},
      {"unfold", 1, 1, 1, [](auto& t) { t.blur = 24, t.opacity = 0.1f, t.scale = 1.25f; }},
      {"shake", 1, 1, 1, [](auto&) {}},
      {"nothing", 1, 0, 1, [](auto&) {}},
  };
  // Rotation gets a wider tolerance because floats near 220 are about 1.5e-5 apart, more than tol.
  // A NaN in a compared field fails the match, since comparisons with NaN are false.
  auto near = [](const AnimatedTransform& got, const AnimatedTransform& want) {
    const float tol = 2e-6f;
    return std::abs(got.x - want.x) < tol && std::abs(got.y - want.y) < tol &&
           std::abs(got.width - want.width) < tol && std::abs(got.height - want.height) < tol &&
           std::abs(got.rotation - want.rotation) < 2e-5f &&
           std::abs(got.opacity - want.opacity) < tol && std::abs(got.scale - want.scale) < tol &&
           std::abs(got.blur - want.blur) < tol && std::abs(got.rotate_x - want.rotate_x) < tol &&
           std::abs(got.rotate_y - want.rotate_y) < tol &&
           std::abs(got.reveal - want.reveal) < tol && std::abs(got.glitch - want.glitch) < tol &&
           std::abs(got.flash - want.flash) < tol;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " a=" + std::to_string(c.a));
    AnimatedTransform got = rest();
    // The last argument is the time in seconds. It matters to presets that run on a clock, such as
    // shake.
    la::in_out_preset(got, c.preset, c.a, c.r, c.h, 0.5f);
    AnimatedTransform want = rest();
    c.want(want);
    EXPECT_TRUE(near(got, want)) << "x " << got.x << " y " << got.y << " w " << got.width << " h "
                                 << got.height << " rot " << got.rotation << " op " << got.opacity
                                 << " sc " << got.scale << " blur " << got.blur;
  }
}

// The jitter is a function of the thirtieth of a second: 0.101 · 30 and 0.115 · 30 both fall in
// step 3, 0.140 · 30 in step 4. Being repeatable, it gives the same picture whenever the same time
// is evaluated.
TEST(LayerAnims, JitterIsPerFrameAndFadesAtRest) {
  AnimatedTransform a = rest(), b = rest(), c = rest();
  la::in_out_preset(a, "shake", 1, 0, -1, 0.101f);
  la::in_out_preset(b, "shake", 1, 0, -1, 0.115f);  // the same thirtieth of a second
  la::in_out_preset(c, "shake", 1, 0, -1, 0.140f);  // the next one
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_LE(std::abs(a.x), 0.03f);
  EXPECT_LE(std::abs(a.rotation), 4.0f);
  // Without this, a shake that did nothing would satisfy the two bounds above.
  EXPECT_NE(a.x, 0.0f);
}

// NaN spreads through arithmetic, so one bad amount could otherwise reach the evaluated flash. The
// value that was there before must survive.
TEST(LayerAnims, NanAmountKeepsTheFlash) {
  AnimatedTransform a = rest();
  a.flash = 0.3f;
  la::in_out_preset(a, "flash", std::nanf(""), 0, 1, 0);
  EXPECT_EQ(a.flash, 0.3f);
}

TEST(LayerAnims, ComboFormulas) {
  struct Case {
    const char* preset;
    float phi;
    std::function<void(AnimatedTransform&)> want;
  };
  // Several names are shared with In and Out but follow other formulas: bounce lifts by 0.04 at
  // mid-cycle here and by 0.6 at full amount there. Strobe has one row on each side of its switch,
  // visible at 0.4 and hidden at 0.6.
  const Case cases[] = {
      {"rock", 0.25f, [](auto& t) { t.rotation = 10; }},
      {"swing", 0.25f, [](auto& t) { t.rotation = 6; }},
      {"wobble", 0.75f, [](auto& t) { t.rotate_y = -14; }},
      {"jello", 0.25f, [](auto& t) { t.rotate_y = -8; }},
      {"pulse", 0.5f, [](auto& t) { t.scale = 1.06f; }},
      {"float", 0.25f, [](auto& t) { t.y = -0.015f; }},
      {"bounce", 0.5f, [](auto& t) { t.y = -0.04f; }},
      {"breathe", 0.25f, [](auto& t) { t.scale = 1.03f; }},
      {"breathe", 0.75f, [](auto& t) { t.opacity = 0.85f, t.scale = 0.97f; }},
      {"strobe", 0.6f, [](auto& t) { t.opacity = 0; }},
      {"strobe", 0.4f, [](auto&) {}},
      {"heartbeat", 0.1f, [](auto& t) { t.scale = 1.07f; }},
      {"beat_zoom", 0.05f, [](auto& t) { t.scale = 1.12f; }},
      {"beat_flash", 0.04f, [](auto& t) { t.flash = 0.8f; }},
      {"nothing", 0.3f, [](auto&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " phi=" + std::to_string(c.phi));
    la::LayerAnims anims;
    anims.combo = anim(c.preset, 1000000);
    AnimatedTransform got = rest();
    // Two whole cycles on, so the phase is the fraction of the cycle.
    anims.apply(got, Time::from_us(2000000 + static_cast<std::int64_t>(c.phi * 1e6f)),
                Time::from_us(10000000));
    AnimatedTransform want = rest();
    c.want(want);
    // These six fields are the ones the rows move. A row for a preset that moves another field
    // needs its own comparison here.
    EXPECT_NEAR(got.rotation, want.rotation, 1e-4f);
    EXPECT_NEAR(got.rotate_y, want.rotate_y, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-6f);
    EXPECT_NEAR(got.scale, want.scale, 1e-5f);
    EXPECT_NEAR(got.opacity, want.opacity, 1e-6f);
    EXPECT_NEAR(got.flash, want.flash, 1e-6f);
  }
  // Vibrate and flicker move within their bounds and hold within one step of their clocks.
  la::LayerAnims v;
  // Their values are pseudo-random, so the test pins bounds and steadiness instead of exact
  // numbers. The samples at 1.01 s and 1.02 s must fall in the same vibrate step.
  v.combo = anim("vibrate", 1000000);
  AnimatedTransform a = rest(), b = rest();
  v.apply(a, Time::from_us(1010000), Time::from_us(5000000));
  v.apply(b, Time::from_us(1020000), Time::from_us(5000000));
  EXPECT_EQ(a, b);
  EXPECT_LE(std::abs(a.x), 0.012f);
  v.combo = anim("flicker", 1000000);
  // Back to rest, because apply changes the transform it is given and the vibration would
  // otherwise carry over.
  a = rest();
  v.apply(a, Time::from_us(1010000), Time::from_us(5000000));
  EXPECT_GE(a.opacity, 0.7f);
  EXPECT_LE(a.opacity, 1.0f);
}

}  // namespace model_layer_anim_test
