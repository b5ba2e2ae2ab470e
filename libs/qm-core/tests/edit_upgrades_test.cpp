// Projects written in earlier forms: the transparent backdrop, Effect layers over one clip and
// focus kept in the transform or a blur ramp, each brought into today's form on open.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/model/project/canvas_alpha.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/logic/upgrades.hpp"
#include "support/clip_fixtures.hpp"

namespace edit_upgrades_test {

using namespace qm_test::clips;
namespace model = qm_core::model;
namespace up = qm_core::upgrades;
using model::blur_ramp::BlurRamp;
using model::blur_ramp::BlurRampDirection;
using model::blur_ramp::BlurRampFalloff;
using model::clip::ClipContent;
using model::clip::EffectTarget;
using model::clip_effect::ClipEffect;
using model::clip_effect::EffectSpan;
using model::focus::Focus;
using model::focus::FocusShape;
using model::focus::FocusSpot;
using model::project::Backdrop;

// Runs the upgrade functions on small projects built in an old form and checks both the fields
// they rewrite and the flag they return, which is true only when something changed. They work in
// place, on the project for the backdrop and on the timeline for effect layers and focus. Beside
// the conversions stand the cases that must stay untouched, such as a clip that already has a
// focus. The order within a case matters: the old form is set up first, then the upgrade runs,
// then the result is read.
TEST(Upgrades, CanvasTransparencyMovesFromTheBackdropToTheBackgroundAlpha) {
  struct Case {
    std::optional<std::string> background;
    std::optional<Backdrop> backdrop;
    bool changed;
    std::optional<std::string> after;
    float alpha;
  };
  // A six-digit colour keeps its digits and gains 00. The short form "#abc" isn't expanded: it
  // ends as #09090B00, just as no background does. Without a backdrop the last two digits give the
  // alpha, so 80 in hex is 128 of 255, about 0.5. With a gradient the 00 is ignored and the alpha
  // reads 1.
  const Case cases[] = {
      {"#AABBCC", Backdrop{Backdrop::Transparent{}}, true, "#AABBCC00", 0},
      {"#abc", Backdrop{Backdrop::Transparent{}}, true, "#09090B00", 0},
      {std::nullopt, Backdrop{Backdrop::Transparent{}}, true, "#09090B00", 0},
      {"#AABBCC80", std::nullopt, false, "#AABBCC80", 128 / 255.0f},
      {"#AABBCC", std::nullopt, false, "#AABBCC", 1},
      {"#AABBCC00", Backdrop{Backdrop::Gradient{}}, false, "#AABBCC00", 1},
      {std::nullopt, std::nullopt, false, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    Project p = project({});
    p.background = c.background;
    p.backdrop = c.backdrop;
    EXPECT_EQ(up::upgrade_transparent_backdrop(p), c.changed) << c.background.value_or("none");
    EXPECT_EQ(p.background, c.after);
    if (c.changed) {
      // The transparency now lives in the colour alone, so the old backdrop has to be gone.
      EXPECT_FALSE(p.backdrop.has_value());
    }
    EXPECT_EQ(model::project::background_alpha(p), c.alpha) << c.background.value_or("none");
  }
  // This project is never upgraded. The alpha must read 0 from the old backdrop even though the
  // colour is opaque.
  Project still_transparent = project({});
  still_transparent.background = "#101010";
  still_transparent.backdrop = Backdrop{Backdrop::Transparent{}};
  EXPECT_EQ(model::project::background_alpha(still_transparent), 0);
}

// An Effect layer: effect 7, opacity `opacity`, changing `target` (none: everything below).
Clip effect_layer(int n, double start, double length, std::optional<int> target,
                  float opacity = 1) {
  Clip c = clip(n, TrackKind::Effects, start, length);
  ClipContent::LabEffect layer;
  layer.effect = id_of<qm_core::EffectId>(7);
  layer.variant = 2;
  // A layer either names one clip or covers everything below it, and only the first kind can be
  // turned into a clip's own effect.
  layer.target = target ? EffectTarget::clip(cid(*target)) : EffectTarget::below();
  c.content = ClipContent{layer};
  // The layer's opacity is what later becomes the effect's amount.
  c.transform.opacity = opacity;
  return c;
}

TEST(Upgrades, EffectLayersOverOneClipBecomeItsClipEffects) {
  const auto effect_id = id_of<qm_core::EffectId>(7);
  // Layer 2 runs from 3 to 7 s inside clip 1, which runs from 1 to 11 s. Layer 4 runs from 19 to
  // 25 s and covers clip 3, which runs from 20 to 25 s. Layer 5 has no single target, and layer 6
  // names clip 99, which doesn't exist.
  Project p = project({clip(1, TrackKind::Screen, 1, 10), effect_layer(2, 3, 4, 1, 1.5f),
                       clip(3, TrackKind::Screen, 20, 5), effect_layer(4, 19, 6, 3, 0.25f),
                       effect_layer(5, 0, 2, std::nullopt), effect_layer(6, 0, 2, 99)});

  const auto entries = up::lab_effect_entries(p.timeline.clips);
  // The expected order is read from the timeline, so the test doesn't depend on how the project
  // arranges its clips.
  std::vector<ClipId> layers_in_order;
  for (const Clip& c : p.timeline.clips)
    if (c.track == TrackKind::Effects) layers_in_order.push_back(c.id);
  std::vector<ClipId> entry_layers;
  for (const auto& e : entries) entry_layers.push_back(e.layer);
  EXPECT_EQ(entry_layers, layers_in_order) << "one entry a layer, in clip order";
  // Finds an entry by its layer's id. The layer must have one, because the result is dereferenced
  // at once.
  auto entry_of = [&](int n) {
    return *std::ranges::find(entries, cid(n), &up::LabEffectEntry::layer);
  };
  const auto first = entry_of(2);
  EXPECT_EQ(first.target, cid(1));
  EXPECT_EQ(first.effect.amount, 1.0f) << "opacity clamped to 0-1";
  EXPECT_EQ(first.effect.span, EffectSpan::Length);
  EXPECT_EQ(first.effect.length, secs(4));
  EXPECT_EQ(first.effect.variant, 2);
  // The entry leaves the position unset; the upgrade below fills it in once layer and clip are
  // compared.
  EXPECT_FALSE(first.effect.at.has_value());
  EXPECT_EQ(entry_of(5).target, std::nullopt) << "a layer over everything below";

  EXPECT_TRUE(up::upgrade_effect_layers(p.timeline));
  std::vector<ClipId> left;
  for (const Clip& c : p.timeline.clips) left.push_back(c.id);
  // Both lists are sorted because only which clips remain is being checked, not their order.
  std::ranges::sort(left);
  std::vector<ClipId> want{cid(1), cid(3), cid(5)};
  std::ranges::sort(want);
  EXPECT_EQ(left, want) << "layers over one clip and layers naming a missing clip leave; the one "
                           "over everything below stays";

  // The position counts from the clip's start: the layer began at 3 s and the clip at 1 s, which
  // gives 2 s. The amount keeps its default, which must equal the clamped 1.
  ClipEffect later;
  later.effect = effect_id;
  later.variant = 2;
  later.span = EffectSpan::Length;
  later.length = secs(4);
  later.at = secs(2);
  EXPECT_EQ(find(p, cid(1)).effects, std::vector<ClipEffect>{later});

  // Full cover turns the span into Whole with no position. The length stays the layer's own 6 s
  // although the clip lasts 5 s.
  ClipEffect whole;
  whole.effect = effect_id;
  whole.variant = 2;
  whole.amount = 0.25f;
  whole.span = EffectSpan::Whole;
  whole.length = secs(6);
  EXPECT_EQ(find(p, cid(3)).effects, std::vector<ClipEffect>{whole})
      << "a layer from before the clip's start to past its end covers all of it";

  EXPECT_FALSE(up::upgrade_effect_layers(p.timeline)) << "a second run changes nothing";
}

// Clip and layer hold the same effect with different amounts, 0.5 and 1. The upgrade still removes
// the layer and reports a change, but the clip's own settings win and no second copy is added.
TEST(Upgrades, AClipKeepsTheEffectItAlreadyHas) {
  Project p = project({clip(1, TrackKind::Screen, 0, 10), effect_layer(2, 0, 10, 1)});
  ClipEffect own;
  own.effect = id_of<qm_core::EffectId>(7);
  own.amount = 0.5f;
  p.timeline.clips[0].effects = {own};
  EXPECT_TRUE(up::upgrade_effect_layers(p.timeline));
  ASSERT_EQ(p.timeline.clips.size(), 1u);
  EXPECT_EQ(p.timeline.clips[0].effects, std::vector<ClipEffect>{own});
}

TEST(Upgrades, FocusFromTheTransformOrABlurRamp) {
  // Builds a clip with an old ramp. The amount, angle and falloff are values that can be
  // recognised afterwards in the focus they end up in.
  auto ramp_clip = [](BlurRampDirection d, float start, float end) {
    Clip c = clip(1, TrackKind::Screen, 0, 5);
    BlurRamp r;
    r.amount = 12;
    r.start = start;
    r.end = end;
    r.direction = d;
    r.angle = 33;
    r.falloff = BlurRampFalloff::EaseIn;
    c.blur_ramp = r;
    return c;
  };

  {  // the transform's old focus amount
    Clip c = clip(1, TrackKind::Screen, 0, 5);
    c.transform.focus = 9;
    c.transform.focus_x = 0.2f;
    c.transform.focus_y = 0.7f;
    Project p = project({c});
    EXPECT_TRUE(up::upgrade_focus_from_blur_ramp(p.timeline));
    const Clip& got = p.timeline.clips[0];
    ASSERT_TRUE(got.focus);
    EXPECT_EQ(got.focus->shape, FocusShape::Lens);
    EXPECT_EQ(got.focus->blur, 9);
    EXPECT_EQ(got.focus->sharp, 0);
    EXPECT_EQ(got.focus->x, 0.2f);
    EXPECT_EQ(got.focus->y, 0.7f);
    EXPECT_EQ(got.focus->falloff, BlurRampFalloff::Linear);
    // The old fields go back to no focus at the centre, so the same blur isn't held in two places.
    EXPECT_EQ(got.transform.focus, 0);
    EXPECT_EQ(got.transform.focus_x, 0.5f);
    EXPECT_EQ(got.transform.focus_y, 0.5f);
  }
  {  // a keyed focus amount beside a ramp: the ramp stays, no focus
    Clip c = ramp_clip(BlurRampDirection::LeftToRight, 0, 1);
    // A key on the old focus amount is enough to stop the conversion, even though the ramp alone
    // would have been converted.
    c.keyframes.push_back(key(AnimProp::Focus, 0, 4));
    Project p = project({c});
    EXPECT_FALSE(up::upgrade_focus_from_blur_ramp(p.timeline));
    EXPECT_EQ(p.timeline.clips[0], c);
  }

  struct Case {
    BlurRampDirection direction;
    float start, end;
    std::optional<float> angle;  // none: no focus, the ramp stays
    FocusShape shape;
  };
  // Angles grow clockwise from left to right: 0, then 90 downwards, 180 leftwards and 270 upwards.
  // The ramp's stored 33 counts only when its direction is Angle. In the last row the start lies
  // beyond the end, so there is no focus and the shape given there isn't read.
  const Case cases[] = {
      {BlurRampDirection::BottomToTop, 0.2f, 0.6f, 270, FocusShape::Fade},
      {BlurRampDirection::LeftToRight, 0.2f, 0.6f, 0, FocusShape::Fade},
      {BlurRampDirection::TopToBottom, 0.2f, 0.6f, 90, FocusShape::Fade},
      {BlurRampDirection::RightToLeft, 0.2f, 0.6f, 180, FocusShape::Fade},
      {BlurRampDirection::Angle, 0.2f, 0.6f, 33, FocusShape::Fade},
      {BlurRampDirection::Outwards, 0.2f, 0.6f, 0, FocusShape::Spot},
      {BlurRampDirection::Outwards, 0.6f, 0.2f, std::nullopt, FocusShape::Spot},
  };
  for (const Case& c : cases) {
    const Clip before = ramp_clip(c.direction, c.start, c.end);
    Project p = project({before});
    EXPECT_EQ(up::upgrade_focus_from_blur_ramp(p.timeline), c.angle.has_value());
    const Clip& got = p.timeline.clips[0];
    if (!c.angle) {
      // The whole clip is compared, which also proves that the ramp is still in place.
      EXPECT_EQ(got, before);
      continue;
    }
    ASSERT_TRUE(got.focus);
    // The focus replaces the ramp; keeping both would leave two descriptions of one blur.
    EXPECT_FALSE(got.blur_ramp);
    const Focus& f = *got.focus;
    EXPECT_EQ(f.shape, c.shape);
    EXPECT_EQ(f.angle, *c.angle);
    EXPECT_EQ(f.blur, 12);
    EXPECT_EQ(f.falloff, BlurRampFalloff::EaseIn);
    EXPECT_EQ(f.x, 0.5f);
    // A straight ramp keeps its start and end as they were, and the sharp size isn't taken from
    // them.
    if (c.shape == FocusShape::Fade) {
      EXPECT_EQ(f.start, 0.2f);
      EXPECT_EQ(f.end, 0.6f);
      EXPECT_EQ(f.sharp, 0.3f);
      EXPECT_EQ(f.spot, FocusSpot::Round);
    } else {
      // An outward ramp is sharp up to its start and softens over the rest: 0.6 - 0.2 = 0.4. The
      // subtraction is rounded, hence the tolerant comparison. With start and end swapped it would
      // be -0.4, the case that gets no focus above.
      EXPECT_EQ(f.sharp, 0.2f);
      EXPECT_FLOAT_EQ(f.softness, 0.4f);
      EXPECT_EQ(f.spot, FocusSpot::Wide);
    }
  }

  {  // a clip that already has a focus is left alone, whatever else it holds
    // Holds both old forms as well as a focus, so either one alone would have led to a conversion.
    // The clip must come back equal, old fields included.
    Clip c = ramp_clip(BlurRampDirection::LeftToRight, 0, 1);
    c.transform.focus = 5;
    c.focus = Focus{};
    Project p = project({c});
    EXPECT_FALSE(up::upgrade_focus_from_blur_ramp(p.timeline));
    EXPECT_EQ(p.timeline.clips[0], c);
  }
}

}  // namespace edit_upgrades_test
