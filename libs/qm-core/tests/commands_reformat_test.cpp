// Canvas shape changes: project_reformat refits every visual layer (fit, fill, keep by thirds),
// project_set_aspect lays pinned layers, motion paths and text on a path out by their own rules and
// keeps every other layer's pixels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/body.hpp"
#include "qm/core/commands/project/project_reformat.hpp"
#include "qm/core/commands/project/project_set_aspect.hpp"
#include "logic/reformat.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_reformat_test {

using namespace qm_test::clips;
using qm_core::commands::CommandCall;
using qm_core::commands::project::project_reformat::ProjectReformat;
using qm_core::commands::project::project_reformat::ReformatFit;
using qm_core::commands::project::project_set_aspect::ProjectSetAspect;
using qm_core::logic::reformat::Box;
using qm_core::logic::reformat::Placement;
using qm_core::model::clip::ClipContent;
using qm_core::model::clip::ClipPin;
using qm_core::model::clip::PinX;
using qm_core::model::clip::PinY;
using qm_core::model::clip::TextAlign;
using qm_core::model::project::Aspect;
namespace ch = qm_core::edit::change;
namespace rf = qm_core::logic::reformat;
using json = nlohmann::json;

// Takes the clip by value, so a fixture passed in stays as it was. The four numbers are fractions
// of the canvas, not pixels: x 0.1 is 192 px on a 1920 px wide canvas and 108 px on a 1080 px wide
// one. That is why a clip must change its numbers to keep its pixels when the canvas changes.
Clip boxed(Clip c, float x, float y, float w, float h) {
  c.transform.x = x;
  c.transform.y = y;
  c.transform.width = w;
  c.transform.height = h;
  return c;
}

// Fills each pixel-sized style field with a value other than its neighbours', so a field that a
// reformat forgets to scale shows up in the tests. The zero entries in the corner and side arrays
// must still be zero after scaling.
Clip shape_clip(int n, float x, float y, float w, float h) {
  Clip c = boxed(clip(n, TrackKind::Shapes, 0, 5, ClipKind::Shape), x, y, w, h);
  ClipContent::Shape s;
  s.stroke_width = 4;
  s.corner_radius = 20;
  s.corners = std::array<float, 4>{8, 8, 0, 0};
  s.stroke_sides = std::array<float, 4>{2, 0, 2, 0};
  c.content = s;
  return c;
}

// Size and stroke width are pixels, while the box is given in fractions. The track can be chosen
// separately from the clip kind, which lets a test put a title on a sound track.
Clip text_clip(int n, std::string words, float size, TextAlign align, float x, float y, float w,
               float h, TrackKind track = TrackKind::Titles) {
  Clip c = boxed(clip(n, track, 0, 5, ClipKind::Title), x, y, w, h);
  ClipContent::Text t;
  t.text = std::move(words);
  t.size = size;
  t.align = align;
  t.stroke_width = 4;
  c.content = t;
  return c;
}

// Sets the aspect after the fixture has built the project, so the boxes are taken as they stand:
// they are already fractions of the given canvas and nothing is laid out again here.
Project on(Aspect aspect, std::vector<Clip> clips) {
  Project p = project(std::move(clips));
  p.aspect = aspect;
  return p;
}

// Needs a clip whose content is set and holds text; std::get throws for another kind. The
// reference points into the clip, so a result taken from a change list is valid only while that
// list lives.
const ClipContent::Text& text_of(const Clip& c) { return std::get<ClipContent::Text>(*c.content); }
const ClipContent::Shape& shape_of(const Clip& c) {
  return std::get<ClipContent::Shape>(*c.content);
}

// The after of the clip-changed entry for `id`, or null when the list has none.
const Clip* after_of(const ChangeList& list, const ClipId& id) {
  // Returns the first match as a pointer into the list, so the list must outlive it and must not
  // be modified meanwhile. Tests read null as "this clip did not change" and check for it before
  // dereferencing.
  for (const Change& c : list)
    if (const auto* e = std::get_if<ch::ClipChanged>(&c); e && e->after.id == id) return &e->after;
  return nullptr;
}

ChangeList reformat(const Project& p, Aspect to, ReformatFit fit) {
  auto r = run(p, ProjectReformat{to, fit});
  EXPECT_TRUE(r);
  // EXPECT_TRUE does not stop the test, so a failed command gives an empty list here instead of a
  // dereference of a missing result. The test is already marked as failed by then, even where an
  // empty list is the expected answer.
  return r ? *r : ChangeList{};
}

ChangeList set_aspect(const Project& p, Aspect to) {
  auto r = run(p, ProjectSetAspect{to});
  EXPECT_TRUE(r) << (r ? "" : r.error().message());
  return r ? *r : ChangeList{};
}

// The arguments are canvas fractions, compared with the small relative tolerance of
// EXPECT_FLOAT_EQ. Expected values worked out in pixels must be divided by the new canvas size
// first.
void expect_box(const Clip& c, float x, float y, float w, float h) {
  EXPECT_FLOAT_EQ(c.transform.x, x);
  EXPECT_FLOAT_EQ(c.transform.y, y);
  EXPECT_FLOAT_EQ(c.transform.width, w);
  EXPECT_FLOAT_EQ(c.transform.height, h);
}

// ---- geometry ----

TEST(ReformatGeometry, CanvasSizesFollowTheShortSide) {
  struct Row {
    Aspect aspect;
    float w, h;
  };
  // The shorter side is 1080 and the longer one follows from the ratio: 4:5 gives 1080 / 0.8 =
  // 1350. The two custom rows sit just on either side of square, where choosing the wrong side as
  // the short one would be easy to miss.
  const Row rows[] = {
      {Aspect::wide(), 1920, 1080},
      {Aspect::tall(), 1080, 1920},
      {Aspect::square(), 1080, 1080},
      {Aspect::portrait(), 1080, 1350},
      {Aspect::custom(1000, 999), 1080.0f * static_cast<float>(1000.0 / 999.0), 1080},
      {Aspect::custom(999, 1000), 1080, 1080.0f / static_cast<float>(999.0 / 1000.0)},
  };
  for (const Row& r : rows) {
    const auto [w, h] = rf::canvas_of(r.aspect);
    EXPECT_FLOAT_EQ(w, r.w) << r.aspect.fmt();
    EXPECT_FLOAT_EQ(h, r.h) << r.aspect.fmt();
  }
  // Checks the near-square width against a plain number, 1080 * 1000 / 999 = 1081.081, so the
  // result does not rest solely on the same formula being repeated in the table.
  EXPECT_NEAR(rf::canvas_of(Aspect::custom(1000, 999)).first, 1081.081f, 0.001f);
}

TEST(ReformatGeometry, ClipBoxNarrowsTextToItsLongestLine) {
  struct Row {
    const char* name;
    Clip clip;
    float w, h;
    Box want;
  };
  // A line of text is estimated at 0.56 of the font size per character, so ten characters at size
  // 100 take 560 px and the longest line decides. Only the width narrows; the height stays that of
  // the box. In the centred row the box runs from 480 to 1440, which leaves 960 - 560 = 400 px
  // spare, 200 on each side. In the bytes row five two-byte characters give 5 * 56 = 280, where
  // counting bytes would give 560. Empty text gets 1 px, so the width is not zero.
  const Row rows[] = {
      {"shape whatever its content",
       shape_clip(1, 0.1f, 0.2f, 0.5f, 0.25f),
       1920,
       1080,
       {192, 216, 1152, 486}},
      {"left text on a wide canvas",
       text_clip(2, "abc\n0123456789\nxy", 100, TextAlign::left, 0.1f, 0, 0.5f, 0.1f),
       1920,
       1080,
       {192, 0, 192 + 560, 108}},
      {"the same on a tall canvas: 1080 on the short side",
       text_clip(3, "0123456789", 100, TextAlign::left, 0, 0, 1, 0.1f),
       1080,
       1920,
       {0, 0, 560, 192}},
      {"characters, not bytes",
       text_clip(4, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 100, TextAlign::left, 0, 0, 1, 1),
       1920,
       1080,
       {0, 0, 280, 1080}},
      {"a box narrower than its estimate keeps its own width",
       text_clip(5, "0123456789", 100, TextAlign::left, 0.1f, 0, 0.1f, 0.1f),
       1920,
       1080,
       {192, 0, 384, 108}},
      {"centred narrows on both sides",
       text_clip(6, "0123456789", 100, TextAlign::center, 0.25f, 0, 0.5f, 0.1f),
       1920,
       1080,
       {480 + 200, 0, 1440 - 200, 108}},
      {"right keeps the right edge",
       text_clip(7, "0123456789", 100, TextAlign::right, 0.25f, 0, 0.5f, 0.1f),
       1920,
       1080,
       {1440 - 560, 0, 1440, 108}},
      {"no characters: 1 px",
       text_clip(8, "", 100, TextAlign::left, 0, 0, 0.5f, 0.1f),
       1920,
       1080,
       {0, 0, 1, 108}},
  };
  for (const Row& r : rows) {
    const Box b = rf::clip_box(r.clip, r.w, r.h);
    EXPECT_FLOAT_EQ(b.left, r.want.left) << r.name;
    EXPECT_FLOAT_EQ(b.top, r.want.top) << r.name;
    EXPECT_FLOAT_EQ(b.right, r.want.right) << r.name;
    EXPECT_FLOAT_EQ(b.bottom, r.want.bottom) << r.name;
  }
  // Tracking is added once per character, the last one included: 10 * (56 + 4) = 600. The box
  // spans the full 1920 px, so its own width does not cap the estimate.
  Clip tracked = text_clip(9, "0123456789", 100, TextAlign::left, 0, 0, 1, 1);
  std::get<ClipContent::Text>(*tracked.content).tracking = 4;
  EXPECT_FLOAT_EQ(rf::clip_box(tracked, 1920, 1080).right, 600);
}

TEST(ReformatGeometry, UnitKeyIsTheGroupElseTheClip) {
  Clip c = clip(1, TrackKind::Titles, 0, 1, ClipKind::Title);
  EXPECT_EQ(rf::unit_key(c), cid(1).to_string());
  // Clips with the same group id get the same key, which is what lets a layout treat them as one
  // unit. Without a group the clip's own id is the key, so it forms a unit by itself.
  c.group = qm_core::model::clip::ClipGroup{};
  c.group->id = gid(3);
  EXPECT_EQ(rf::unit_key(c), gid(3).to_string());
}

TEST(ReformatGeometry, PlaceByThirdsKeepsTheNearerMarginOrTheCentre) {
  struct Row {
    const char* name;
    Box box;
    float c, d;
    Placement want;
  };
  // The box's centre picks the third on each axis separately. At 1750 to 1850 the centre is 1800,
  // past 1280, so the 70 px right margin is kept: 1080 - 70 - 100 = 910. At 910 to 1010 the left
  // edge is 50 px before the old centre, so it lands at 540 - 50 = 490. A 1600 px box shrinks by
  // 1080 / 1600 = 0.675 and its 200 px height becomes 135, centred on 960. The box that starts at
  // -200 keeps scale 1 although it is 1800 px wide, because it already hung over the edge.
  const Row rows[] = {
      {"left third keeps its left, top third its top",
       {50, 40, 150, 140},
       1080,
       1920,
       {50, 40, 50, 40, 1}},
      {"right third keeps the right margin",
       {1750, 900, 1850, 1000},
       1080,
       1920,
       {1750, 900, 1080 - 70 - 100, 1920 - 80 - 100, 1}},
      {"the middle keeps its offset from the centre",
       {910, 490, 1010, 590},
       1080,
       1920,
       {910, 490, 490, 910, 1}},
      {"wider than the new canvas shrinks and is clamped",
       {160, 440, 1760, 640},
       1080,
       1920,
       {160, 440, 0, 960 - 100 * 1080.0f / 1600, 1080.0f / 1600}},
      {"partly off the old canvas: no shrink, no clamp",
       {-200, 440, 1600, 640},
       1080,
       1920,
       {-200, 440, 700 - 960 + 540 - 900, 960 - 100, 1}},
      {"1 px over the edge still counts as inside",
       {-1, -1, 1921, 1081},
       1080,
       1920,
       {-1, -1, 0, (1920 - 1082 * 1080.0f / 1922) / 2, 1080.0f / 1922}},
  };
  for (const Row& r : rows) {
    // The old canvas is 1920 by 1080 for each row; c and d are the width and height of the new
    // one. The result carries the old corner as well as the new one, so a caller can map any point
    // of the unit as new + (point - old) * scale.
    const Placement p = rf::place_by_thirds(r.box, 1920, 1080, r.c, r.d);
    EXPECT_FLOAT_EQ(p.old_left, r.want.old_left) << r.name;
    EXPECT_FLOAT_EQ(p.old_top, r.want.old_top) << r.name;
    EXPECT_FLOAT_EQ(p.new_left, r.want.new_left) << r.name;
    EXPECT_FLOAT_EQ(p.new_top, r.want.new_top) << r.name;
    EXPECT_FLOAT_EQ(p.scale, r.want.scale) << r.name;
  }
}

// ---- project_reformat ----

TEST(ProjectReformat, TheCurrentAspectEmitsNothing) {
  // The box lies off centre and inside the canvas, so a refit would have something to move. An
  // empty list means that not even an aspect entry is emitted, so the command leaves nothing to
  // undo.
  const Project p = on(Aspect::wide(), {shape_clip(1, 0.1f, 0.1f, 0.2f, 0.2f)});
  for (ReformatFit fit : {ReformatFit::fit, ReformatFit::fill, ReformatFit::keep})
    EXPECT_TRUE(reformat(p, Aspect::wide(), fit).empty());
  const Project custom = on(Aspect::custom(3, 2), {shape_clip(1, 0.1f, 0.1f, 0.2f, 0.2f)});
  EXPECT_TRUE(reformat(custom, Aspect::custom(3, 2), ReformatFit::fit).empty());
  // The counter-check: a custom aspect is compared by its numbers, not merely by being custom, so
  // 3:2 to 3:1 does produce changes.
  EXPECT_FALSE(reformat(custom, Aspect::custom(3, 1), ReformatFit::fit).empty());
}

TEST(ProjectReformat, FitScalesAboutTheCentre) {
  Clip title = text_clip(1, "Hello", 100, TextAlign::center, 0.4f, 0.4f, 0.2f, 0.2f);
  // One keyframe for each way a value can be treated: X is a position and Height a size, both
  // stored as canvas fractions, Blur and Shake are pixel amounts that scale, and Opacity has no
  // length and must stay as it is.
  title.keyframes = {key(AnimProp::X, 0, 0.4f), key(AnimProp::Height, 0, 0.2f),
                     key(AnimProp::Blur, 0, 8), key(AnimProp::Opacity, 0, 0.5f),
                     key(AnimProp::Shake, 0, 2)};
  Clip background = boxed(clip(2, TrackKind::Screen, 0, 5), 0, 0, 1, 1);
  const Project p = on(Aspect::wide(), {title, background, shape_clip(3, 0, 0, 0.5f, 0.5f)});
  const ChangeList list = reformat(p, Aspect::tall(), ReformatFit::fit);

  // Fit takes the smaller of the two side ratios, min(1080 / 1920, 1920 / 1080) = 0.5625. This is
  // 9/16, which a float holds exactly, so the array comparisons below can use plain equality.
  const float s = 0.5625f;
  ASSERT_EQ(list.size(), 3u);  // title, shape, aspect: the full-canvas background stays
  EXPECT_EQ(after_of(list, cid(2)), nullptr);
  const Clip* t = after_of(list, cid(1));
  ASSERT_NE(t, nullptr);
  // Each edge is measured from the old centre, scaled, and set off from the new centre. The left
  // edge at 768 px goes to 540 - 192 * 0.5625 = 432 px, which is again 0.4 of 1080. The top at 432
  // px goes to 960 - 108 * 0.5625 = 899.25 px, about 0.468 of 1920. So the fractions across the
  // binding width survive and the vertical ones change.
  expect_box(*t, (540 + (768 - 960) * s) / 1080, (960 + (432 - 540) * s) / 1920,
             0.2f * 1920 * s / 1080, 0.2f * 1080 * s / 1920);
  // Its centre stays at the centre.
  EXPECT_FLOAT_EQ(t->transform.x + t->transform.width / 2, 0.5f);
  EXPECT_FLOAT_EQ(t->transform.y + t->transform.height / 2, 0.5f);
  EXPECT_FLOAT_EQ(text_of(*t).size, 100 * s);
  EXPECT_FLOAT_EQ(text_of(*t).stroke_width, 4 * s);
  ASSERT_EQ(t->keyframes.size(), 5u);
  // Both keyframes began equal to the box's own values and must still match them, or the layer
  // would jump when playback reaches the keyframe. Height is the telling one: it falls from 0.2 to
  // about 0.063, while X happens to remain 0.4.
  EXPECT_FLOAT_EQ(t->keyframes[0].value, t->transform.x);
  EXPECT_FLOAT_EQ(t->keyframes[1].value, t->transform.height);
  EXPECT_FLOAT_EQ(t->keyframes[2].value, 8 * s);
  EXPECT_FLOAT_EQ(t->keyframes[3].value, 0.5f);
  EXPECT_FLOAT_EQ(t->keyframes[4].value, 2 * s);

  const Clip* sh = after_of(list, cid(3));
  ASSERT_NE(sh, nullptr);
  EXPECT_FLOAT_EQ(shape_of(*sh).stroke_width, 4 * s);
  EXPECT_FLOAT_EQ(shape_of(*sh).corner_radius, 20 * s);
  EXPECT_EQ(*shape_of(*sh).corners, (std::array<float, 4>{8 * s, 8 * s, 0, 0}));
  EXPECT_EQ(*shape_of(*sh).stroke_sides, (std::array<float, 4>{2 * s, 0, 2 * s, 0}));

  // The aspect entry comes last, after the clip entries, and carries both the old and the new
  // aspect.
  const auto* aspect = std::get_if<ch::AspectChanged>(&list.back());
  ASSERT_NE(aspect, nullptr);
  EXPECT_EQ(aspect->before, Aspect::wide());
  EXPECT_EQ(aspect->after, Aspect::tall());
}

TEST(ProjectReformat, FillGrowsLayersPastTheEdges) {
  const Project p = on(Aspect::wide(), {shape_clip(1, 0.25f, 0.25f, 0.5f, 0.5f)});
  const ChangeList list = reformat(p, Aspect::tall(), ReformatFit::fill);
  const Clip* c = after_of(list, cid(1));
  ASSERT_NE(c, nullptr);
  // Fill takes the larger side ratio, about 1.778, where fit takes the smaller. The 960 px wide
  // box grows to about 1707 px on a 1080 px canvas, so its left edge lands at 540 - 480 * 1.778,
  // about -313 px. Nothing is clamped. Vertically the fractions stay 0.25 and 0.5, as height is
  // now the binding side.
  const float s = 1920.0f / 1080;
  EXPECT_FLOAT_EQ(shape_of(*c).stroke_width, 4 * s);
  expect_box(*c, (540 + (480 - 960) * s) / 1080, (960 + (270 - 540) * s) / 1920,
             0.5f * 1920 * s / 1080, 0.5f * 1080 * s / 1920);
  EXPECT_LT(c->transform.x, 0);  // off the narrower canvas
}

TEST(ProjectReformat, WhichClipsChange) {
  // The music clip gets a box that a refit would alter, so its absence from the list shows that it
  // was skipped and not that its numbers happened to come out equal.
  Clip music = boxed(clip(1, TrackKind::Music, 0, 5, ClipKind::Music), 0.2f, 0.2f, 0.3f, 0.3f);
  Clip text_on_sound =
      text_clip(2, "Hi", 50, TextAlign::left, 0.2f, 0.2f, 0.3f, 0.3f, TrackKind::Microphone);
  // Under fit, x 0.5 and width 0.5 come out the same because width is the binding side. Scaled
  // plainly, the height would drop to 1080 * 0.5625 = 607.5 px of 1920; the full-height rule holds
  // it at 1, which leaves nothing to record.
  Clip tall_strip = boxed(clip(3, TrackKind::Broll, 0, 5, ClipKind::Broll), 0.5f, 0, 0.5f, 1);
  Clip wide_band = boxed(clip(4, TrackKind::Images, 0, 5, ClipKind::Image), 0, 0.3f, 1, 0.2f);
  Clip dot = boxed(clip(5, TrackKind::Images, 0, 5, ClipKind::Image), 0.5f, 0.5f, 0, 0);
  const Project p = on(Aspect::wide(), {music, text_on_sound, tall_strip, wide_band, dot});
  const ChangeList list = reformat(p, Aspect::tall(), ReformatFit::fit);

  EXPECT_EQ(after_of(list, cid(1)), nullptr);  // sound is never refitted
  EXPECT_NE(after_of(list, cid(2)), nullptr);  // text is, wherever it sits
  // Fit keeps the fractions of the binding side, and full-height or full-width spans stay.
  EXPECT_EQ(after_of(list, cid(3)), nullptr);
  const Clip* band = after_of(list, cid(4));
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band->transform.x, 0);
  EXPECT_EQ(band->transform.width, 1);
  EXPECT_FLOAT_EQ(band->transform.height, 0.2f * 1080 * 0.5625f / 1920);
  EXPECT_EQ(after_of(list, cid(5)), nullptr);  // a zero-size box at the centre stays equal
  EXPECT_TRUE(std::holds_alternative<ch::AspectChanged>(list.back()));
  // The three entries are the text on the sound track, the wide band and the aspect.
  EXPECT_EQ(list.size(), 3u);

  // Keep moves the strip by its right margin and would have shortened it: it stays full height.
  const ChangeList kept = reformat(p, Aspect::tall(), ReformatFit::keep);
  const Clip* strip = after_of(kept, cid(3));
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->transform.y, 0);
  EXPECT_EQ(strip->transform.height, 1);
  // The strip covers 960 to 1920 px, so its right margin is 0 and its 960 px still fit: 1080 - 960
  // = 120. Its 1080 px of height would fill just 0.5625 of the new canvas, but a span that ran
  // from edge to edge keeps doing so.
  EXPECT_FLOAT_EQ(strip->transform.x * 1080, 120);
  EXPECT_FLOAT_EQ(strip->transform.width * 1080, 960);
}

TEST(ProjectReformat, KeepHoldsPixelsAndTheNearerMargins) {
  // Each shape is 192 by 108 px, small enough for the tall canvas at scale 1. Their centres lie in
  // the first, last and middle third on both axes, so the three anchoring rules are each used once
  // per axis.
  const Project p = on(Aspect::wide(), {
                                           shape_clip(1, 0.05f, 0.05f, 0.1f, 0.1f),
                                           shape_clip(2, 0.85f, 0.85f, 0.1f, 0.1f),
                                           shape_clip(3, 0.45f, 0.45f, 0.1f, 0.1f),
                                       });
  const ChangeList list = reformat(p, Aspect::tall(), ReformatFit::keep);
  const Clip* tl = after_of(list, cid(1));
  const Clip* br = after_of(list, cid(2));
  const Clip* mid = after_of(list, cid(3));
  ASSERT_TRUE(tl && br && mid);
  // Top left: left and top edges in px stay.
  EXPECT_FLOAT_EQ(tl->transform.x * 1080, 96);
  EXPECT_FLOAT_EQ(tl->transform.y * 1920, 54);
  // Bottom right: the right and bottom margins stay.
  EXPECT_NEAR(1080 - (br->transform.x + br->transform.width) * 1080, 96, 1e-3);
  // A margin is a small difference between large numbers, which magnifies float rounding, so these
  // checks use an absolute tolerance instead of EXPECT_FLOAT_EQ.
  EXPECT_NEAR(1920 - (br->transform.y + br->transform.height) * 1920, 54, 1e-3);
  // Same pixel size everywhere; strokes keep their size.
  for (const Clip* c : {tl, br, mid}) {
    EXPECT_FLOAT_EQ(c->transform.width * 1080, 192);
    EXPECT_FLOAT_EQ(c->transform.height * 1920, 108);
    EXPECT_FLOAT_EQ(shape_of(*c).stroke_width, 4);
  }
  EXPECT_FLOAT_EQ(mid->transform.x + mid->transform.width / 2, 0.5f);
  EXPECT_FLOAT_EQ(mid->transform.y + mid->transform.height / 2, 0.5f);
}

TEST(ProjectReformat, KeepMovesAGroupAsOneAndShrinksItOnlyWhenItNoLongerFits) {
  // Gives both clips the same group id, which is what joins them into one unit. Each is 384 px
  // wide and would fit at scale 1 by itself, so the shrinking below comes from the group's joint
  // box.
  const auto grouped = [](Clip c) {
    c.group = qm_core::model::clip::ClipGroup{};
    c.group->id = gid(1);
    return c;
  };
  // Together 1536 px wide: wider than the 1080 px of the tall canvas.
  const Project p = on(Aspect::wide(), {grouped(shape_clip(1, 0.1f, 0.4f, 0.2f, 0.2f)),
                                        grouped(shape_clip(2, 0.7f, 0.4f, 0.2f, 0.2f))});
  const ChangeList list = reformat(p, Aspect::tall(), ReformatFit::keep);
  const Clip* a = after_of(list, cid(1));
  const Clip* b = after_of(list, cid(2));
  ASSERT_TRUE(a && b);
  // The joint box runs from 192 to 1728 px, so the scale is 1080 / 1536 = 0.703125. The gap
  // between the two left edges shrinks with it, from 1152 to 810 px, and so do the strokes.
  // Scaling each clip separately would break their arrangement.
  const float t = 1080.0f / 1536;
  EXPECT_FLOAT_EQ(a->transform.x, 0);
  EXPECT_NEAR((b->transform.x + b->transform.width) * 1080, 1080, 1e-3);
  EXPECT_NEAR((b->transform.x - a->transform.x) * 1080, 1152 * t, 1e-3);
  EXPECT_FLOAT_EQ(a->transform.y, b->transform.y);
  EXPECT_FLOAT_EQ(shape_of(*a).stroke_width, 4 * t);
}

TEST(ProjectReformat, KeepRefitsTextBoxesToTheirWords) {
  // 10 characters at size 50: 280 px of words in boxes 960 px wide.
  const Project p =
      on(Aspect::wide(),
         {
             text_clip(1, "0123456789", 50, TextAlign::left, 0.05f, 0.1f, 0.5f, 0.1f),
             text_clip(2, "0123456789", 50, TextAlign::right, 0.45f, 0.8f, 0.5f, 0.1f),
             text_clip(3, "0123456789", 50, TextAlign::center, 0.25f, 0.45f, 0.5f, 0.1f),
             text_clip(4, "0123456789", 50, TextAlign::left, 0.5f, 0.1f, 0.5f, 0.1f),
         });
  // The third is chosen by where the words are, not by the wider box. The right-aligned words
  // cover 1544 to 1824 px, so their 96 px right margin is kept and the box becomes 24 to 984. The
  // centred words lie about 960, which maps to 540, giving a box from 60 to 1020. The last words
  // cover 960 to 1240; their centre is 140 px right of the middle, so they start at 680 - 140 =
  // 540.
  const ChangeList list = reformat(p, Aspect::tall(), ReformatFit::keep);
  const Clip* left = after_of(list, cid(1));
  const Clip* right = after_of(list, cid(2));
  const Clip* centre = after_of(list, cid(3));
  const Clip* edge = after_of(list, cid(4));
  ASSERT_TRUE(left && right && centre && edge);
  const auto px = [](float f) { return f * 1080; };
  // Left: starts at its words, keeps its 960 px.
  EXPECT_NEAR(px(left->transform.x), 96, 1e-3);
  EXPECT_NEAR(px(left->transform.width), 960, 1e-3);
  // Right: the words keep their 96 px right margin; the box grows to the left.
  EXPECT_NEAR(px(right->transform.x + right->transform.width), 1080 - 96, 1e-3);
  EXPECT_NEAR(px(right->transform.width), 960, 1e-3);
  // Centred: the words' middle third offset is kept and the box stays about it.
  EXPECT_NEAR(px(centre->transform.x), 60, 1e-3);
  EXPECT_NEAR(px(centre->transform.width), 960, 1e-3);
  // Words starting at 540 px: the box stops at the canvas edge.
  EXPECT_NEAR(px(edge->transform.x), 540, 1e-3);
  // Only 1080 - 540 = 540 px are left to the right of the words, so the box gives up part of its
  // 960 px. The 280 px of words still fit in it, so nothing has to be scaled.
  EXPECT_NEAR(px(edge->transform.width), 540, 1e-3);
  EXPECT_FLOAT_EQ(text_of(*centre).size, 50);
}

TEST(ProjectReformat, ThroughTheDocumentAsJson) {
  qm_core::edit::Document doc(on(Aspect::wide(), {shape_clip(1, 0.25f, 0.25f, 0.5f, 0.5f)}));
  // Takes the route of a stored or sent command: JSON is decoded to a call, and the document
  // applies the call to its own project. The string "1:1" must come out equal to Aspect::square().
  auto call = CommandCall::from_value(
      json::parse(R"({"command":"project_reformat","args":{"aspect":"1:1","fit":"fill"}})"));
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(call->label(), "Reformat canvas");
  ASSERT_TRUE(doc.apply(*call));
  EXPECT_EQ(doc.project().aspect, Aspect::square());
  const Clip& c = find(doc.project(), cid(1));
  EXPECT_FLOAT_EQ(c.transform.width, 0.5f * 1920 * 1 / 1080);
  EXPECT_FLOAT_EQ(shape_of(c).stroke_width, 4);  // fill on a square: s = max(1080/1920, 1)

  // An unknown fit name fails while the call is being decoded, so there is no command to apply and
  // the document is not touched.
  auto bad = CommandCall::from_value(
      json::parse(R"({"command":"project_reformat","args":{"aspect":"1:1","fit":"stretch"}})"));
  EXPECT_FALSE(bad);
}

// ---- project_set_aspect ----

Clip pinned(Clip c, PinX x, PinY y) {
  // The pin sets one rule per axis, and the two are independent: hold the distance to an edge,
  // hold the offset from the centre, or stretch with the canvas.
  c.pin = ClipPin{x, y};
  return c;
}

TEST(ProjectSetAspect, PinnedLayersKeepTheirPixelsAndMargins) {
  struct Row {
    const char* name;
    PinX x;
    PinY y;
    float want_x, want_w, want_y, want_h;
  };
  // A box at x 0.8, width 0.1, y 0.1, height 0.2 on 16:9, moved to 9:16.
  const Row rows[] = {
      {"right and top", PinX::right, PinY::top, 696.0f / 1080, 192.0f / 1080, 108.0f / 1920,
       216.0f / 1920},
      {"left and bottom", PinX::left, PinY::bottom, 1536.0f / 1080, 192.0f / 1080,
       (1920 - (1080 - 108)) / 1920.0f, 216.0f / 1920},
      {"centre on both", PinX::center, PinY::center, (1536 - 960 + 540) / 1080.0f, 192.0f / 1080,
       (108 - 540 + 960) / 1920.0f, 216.0f / 1920},
      {"stretch on both", PinX::stretch, PinY::stretch, 0.8f, 0.1f, 0.1f, 0.2f},
  };
  // The box covers 1536 to 1728 px across and 108 to 324 px down. Pinned right it keeps a 192 px
  // margin: 1080 - 192 - 192 = 696. Pinned to the bottom it keeps 756 px below: 1920 - 756 - 216 =
  // 948. Pinned left it stays at 1536 px, beyond the 1080 px canvas, because a pin is followed
  // literally and not clamped into the frame.
  for (const Row& r : rows) {
    Clip c = pinned(shape_clip(1, 0.8f, 0.1f, 0.1f, 0.2f), r.x, r.y);
    const Project p = on(Aspect::wide(), {c});
    const ChangeList list = set_aspect(p, Aspect::tall());
    const Clip* got = after_of(list, cid(1));
    // Stretch on both axes keeps the fractions, so the clip is equal to what it was and the aspect
    // is the sole entry. The test looks at x alone, which works because the one row with x
    // stretched has y stretched too; a mixed row would need its own handling.
    if (r.x == PinX::stretch) {
      EXPECT_EQ(got, nullptr) << r.name;
      EXPECT_EQ(list.size(), 1u) << r.name;
      continue;
    }
    ASSERT_NE(got, nullptr) << r.name;
    EXPECT_NEAR(got->transform.x, r.want_x, 1e-6) << r.name;
    EXPECT_NEAR(got->transform.width, r.want_w, 1e-6) << r.name;
    EXPECT_NEAR(got->transform.y, r.want_y, 1e-6) << r.name;
    EXPECT_NEAR(got->transform.height, r.want_h, 1e-6) << r.name;
  }
}

// A layer's box in pixels on the canvas of `aspect`.
Box pixels(const Clip& c, Aspect aspect) {
  // The aspect must be the one the clip is laid out for: the old aspect for a clip from the
  // starting project, the new one for a clip from the change list. Mixing them gives pixels that
  // mean nothing.
  const auto [w, h] = rf::canvas_of(aspect);
  const auto& t = c.transform;
  return {t.x * w, t.y * h, (t.x + t.width) * w, (t.y + t.height) * h};
}

TEST(ProjectSetAspect, OtherLayersKeepTheirShapeAndStayInTheFrame) {
  // A round logo in the middle, an emoji near the right edge, a badge in the top-left corner and
  // a wide band across the bottom, as pictures and a shape on a 16:9 canvas.
  const Clip logo =
      boxed(clip(1, TrackKind::Images, 0, 5, ClipKind::Image), 0.45f, 0.4f, 0.1f, 0.1777778f);
  const Clip emoji =
      boxed(clip(2, TrackKind::Images, 0, 5, ClipKind::Image), 0.78f, 0.08f, 0.14f, 0.25f);
  const Clip badge = shape_clip(3, 0.02f, 0.03f, 0.05f, 0.0888889f);
  // In pixels the logo is 192 by 192, the badge 96 by 96 and the band 1728 by 162. Only the band
  // is wider than the 1080 px that the three target canvases share, so it is the one that has to
  // shrink.
  const Clip band = shape_clip(4, 0.05f, 0.8f, 0.9f, 0.15f);
  const Clip back = boxed(clip(5, TrackKind::Broll, 0, 5), 0, 0, 1, 1);
  const Project p = on(Aspect::wide(), {logo, emoji, badge, band, back});
  for (const Aspect to : {Aspect::tall(), Aspect::square(), Aspect::portrait()}) {
    const ChangeList list = set_aspect(p, to);
    const auto [w1, h1] = rf::canvas_of(to);
    for (const Clip& c : {logo, emoji, badge, band}) {
      const Clip* got = after_of(list, c.id);
      ASSERT_NE(got, nullptr) << to.fmt() << " clip " << c.id.to_string();
      const Box was = pixels(c, Aspect::wide());
      const Box now = pixels(*got, to);
      const float was_w = was.right - was.left, now_w = now.right - now.left;
      // The same shape in pixels, never larger, and wholly inside the new canvas.
      EXPECT_NEAR(now_w / (now.bottom - now.top), was_w / (was.bottom - was.top), 1e-3)
          << to.fmt() << " clip " << c.id.to_string();
      // The slack of 0.01 px absorbs the rounding from turning pixels into fractions and back; it
      // does not allow a visible overhang.
      EXPECT_LE(now_w, was_w + 0.01f) << to.fmt();
      EXPECT_GE(now.left, -0.01f) << to.fmt();
      EXPECT_GE(now.top, -0.01f) << to.fmt();
      EXPECT_LE(now.right, w1 + 0.01f) << to.fmt();
      EXPECT_LE(now.bottom, h1 + 0.01f) << to.fmt();
    }
    // What covers the canvas keeps covering it.
    EXPECT_EQ(after_of(list, cid(5)), nullptr) << to.fmt();
  }

  // On 9:16 the logo keeps its 192 px and its centre in the middle; the emoji keeps its right
  // margin of 154 px; the badge its left and top margins; the band, too wide, shrinks to fit.
  const ChangeList list = set_aspect(p, Aspect::tall());
  const Box logo_now = pixels(*after_of(list, cid(1)), Aspect::tall());
  EXPECT_NEAR(logo_now.right - logo_now.left, 192, 0.05);
  EXPECT_NEAR((logo_now.left + logo_now.right) / 2, 540, 0.05);
  EXPECT_NEAR(pixels(*after_of(list, cid(2)), Aspect::tall()).right, 1080 - (1920 - 0.92f * 1920),
              0.05);
  const Box badge_now = pixels(*after_of(list, cid(3)), Aspect::tall());
  EXPECT_NEAR(badge_now.left, 0.02f * 1920, 0.05);
  EXPECT_NEAR(badge_now.top, 0.03f * 1080, 0.05);
  const Box band_now = pixels(*after_of(list, cid(4)), Aspect::tall());
  EXPECT_NEAR(band_now.right - band_now.left, 1080, 0.05);
  // The band shrinks by 1080 / 1728 = 0.625, and its stroke must follow by the same factor: 4 px
  // becomes 2.5 px.
  EXPECT_FLOAT_EQ(shape_of(*after_of(list, cid(4))).stroke_width, 4 * 1080 / (0.9f * 1920));
}

// A headline too wide for the new shape shrinks into the title-safe area (a twentieth of the
// width from each side), not to the frame's edges; a shape of the same width, with no words,
// still shrinks to the whole width; a title that fits keeps its pixels.
TEST(ProjectSetAspect, WordsThatMustShrinkStayInsideTheTitleSafeArea) {
  const std::string words = "Make your launch video in minutes";
  // The box is 1728 px wide, and its 33 characters at size 60 are estimated at 33 * 60 * 0.56 =
  // 1108.8 px. Both exceed the 972 px left between the safe margins, so the headline has to shrink
  // on either target.
  const Clip headline = text_clip(1, words, 60, TextAlign::center, 0.05f, 0.4f, 0.9f, 0.1f);
  const Clip band = shape_clip(2, 0.05f, 0.8f, 0.9f, 0.15f);
  const Clip small = text_clip(3, "Hi", 40, TextAlign::left, 0.1f, 0.1f, 0.2f, 0.1f);
  const Project p = on(Aspect::wide(), {headline, band, small});
  for (const Aspect to : {Aspect::tall(), Aspect::square()}) {
    const ChangeList list = set_aspect(p, to);
    const auto [w1, h1] = rf::canvas_of(to);
    // The inset is taken from the canvas width, 1080 / 20 = 54. The tall and the square canvas are
    // equally wide, so one expected value serves both.
    const float safe = rf::title_safe_inset(w1);
    EXPECT_FLOAT_EQ(safe, 54) << to.fmt();
    const Clip* got = after_of(list, cid(1));
    ASSERT_NE(got, nullptr) << to.fmt();
    const Box box = pixels(*got, to);
    EXPECT_GE(box.left, safe - 0.05f) << to.fmt();
    EXPECT_LE(box.right, w1 - safe + 0.05f) << to.fmt();
    // Still centred, its words smaller by the same share as its box.
    EXPECT_NEAR((box.left + box.right) / 2, w1 / 2, 0.05f) << to.fmt();
    EXPECT_LT(text_of(*got).size, 60) << to.fmt();
    const Box band_now = pixels(*after_of(list, cid(2)), to);
    EXPECT_NEAR(band_now.right - band_now.left, w1, 0.05) << to.fmt();
    const Clip* kept = after_of(list, cid(3));
    // A null result means the clip was not changed at all, in which case its size is still 40 as
    // well, so both outcomes meet the rule.
    if (kept) {
      EXPECT_FLOAT_EQ(text_of(*kept).size, 40) << to.fmt();
    }
  }
  // The placement itself: a box wider than the canvas inside the margin fits inside it.
  const rf::Placement placed =
      rf::place_by_thirds({96, 400, 1824, 500}, 1920, 1080, 1080, 1920, 54);
  // With an inset of 54 on each side, 1080 - 108 = 972 px are usable, so the 1728 px box is scaled
  // by 0.5625 and starts at the inset. The placement also reports the inset it used. Leaving out
  // the last argument gives the full width and a scale of 0.625.
  EXPECT_FLOAT_EQ(placed.new_left, 54);
  EXPECT_FLOAT_EQ(placed.scale, 972.0f / 1728);
  EXPECT_FLOAT_EQ(placed.inset, 54);
  // Without words the same box still takes the whole width.
  EXPECT_FLOAT_EQ(rf::place_by_thirds({96, 400, 1824, 500}, 1920, 1080, 1080, 1920).scale,
                  1080.0f / 1728);
}

TEST(ProjectSetAspect, TheSameAspectIsNoChange) {
  const Project p = on(Aspect::wide(), {shape_clip(1, 0.3f, 0.2f, 0.1f, 0.4f)});
  EXPECT_TRUE(set_aspect(p, Aspect::wide()).empty());
  const Project tall = on(Aspect::tall(), {});
  // 1080:1920 is the same shape as the tall preset but a different aspect value, so it is recorded
  // as a change and kept as written instead of being reduced to the preset. The project has no
  // clips, which leaves the aspect as the single entry.
  const ChangeList list = set_aspect(tall, Aspect::custom(1080, 1920));
  ASSERT_EQ(list.size(), 1u);
  const auto* aspect = std::get_if<ch::AspectChanged>(&list[0]);
  ASSERT_NE(aspect, nullptr);
  EXPECT_EQ(aspect->after, Aspect::custom(1080, 1920));
}

TEST(ProjectSetAspect, PinnedKeyframesAndMotionPathMoveWithTheLayer) {
  // Different pins on the two axes show that keyframes follow the rule of their own axis: X moves
  // with the right pin, while Y is stretched and keeps its fraction.
  Clip c = pinned(shape_clip(1, 0.8f, 0.1f, 0.1f, 0.2f), PinX::right, PinY::stretch);
  c.keyframes = {key(AnimProp::X, 0, 0.7f), key(AnimProp::Y, 0, 0.3f)};
  qm_core::model::clip::MotionPath path;
  path.points = {{0.2f, 0.4f, std::nullopt}, {0.6f, 0.6f, std::array<float, 2>{0.7f, 0.5f}}};
  c.motion_path = path;
  const Project p = on(Aspect::wide(), {c});
  const ChangeList list = set_aspect(p, Aspect::tall());
  const Clip* got = after_of(list, cid(1));
  ASSERT_NE(got, nullptr);
  // The box moves from 0.8 to 696 / 1080, so dx is about -0.156. The X keyframe is shifted by that
  // same amount, from 0.7 to about 0.544, and so keeps its distance from the layer's resting
  // place.
  const float dx = got->transform.x - 0.8f;
  EXPECT_NEAR(dx, 696.0f / 1080 - 0.8f, 1e-6);
  EXPECT_NEAR(got->keyframes[0].value, 0.7f + dx, 1e-6);
  EXPECT_FLOAT_EQ(got->keyframes[1].value, 0.3f);

  // About the middle (0.4, 0.5): x by 1920/1080 * 0.5625 = 1, y by 1080/1920 * 0.5625.
  const float fy = 1080.0f / 1920 * 0.5625f;
  // The middle is that of the points alone, (0.2 + 0.6) / 2 = 0.4; counting the handle at 0.7
  // would give 0.45. The path is scaled about it to hold its proportions in pixels, then shifted
  // by dx. With fy about 0.316, the first point's y goes from 0.4 to 0.5 - 0.0316, about 0.468.
  const auto& pts = got->motion_path->points;
  EXPECT_NEAR(pts[0].x, 0.4f + dx - 0.2f, 1e-6);
  EXPECT_NEAR(pts[0].y, 0.5f - 0.1f * fy, 1e-6);
  EXPECT_NEAR(pts[1].x, 0.4f + dx + 0.2f, 1e-6);
  // The outgoing handle is stored as a position on the canvas, not as an offset from its point, so
  // it goes through the same mapping: 0.3 right of the old middle stays 0.3 right of the new one.
  EXPECT_NEAR((*pts[1].out)[0], 0.4f + dx + 0.3f, 1e-6);
  EXPECT_NEAR((*pts[1].out)[1], 0.5f, 1e-6);
  // The path records the width-to-height ratio of the canvas it is now laid out for. It has to be
  // updated together with the points, or the next change would scale from the wrong shape.
  EXPECT_FLOAT_EQ(got->motion_path->aspect, 1080.0f / 1920);
}

TEST(ProjectSetAspect, TextOnAPathKeepsItsProportionsAboutItsMiddle) {
  Clip c = text_clip(1, "Round", 60, TextAlign::center, 0.4f, 0.3f, 0.2f, 0.4f);
  // A default path is enough, since its mere presence selects the other layout rule. Clip 2 has
  // the same box without a path, so the two results differ by that rule alone.
  std::get<ClipContent::Text>(*c.content).path = qm_core::model::clip::TextPath{};
  const Project p =
      on(Aspect::wide(), {c, text_clip(2, "Flat", 60, TextAlign::center, 0.4f, 0.3f, 0.2f, 0.4f)});
  const ChangeList list = set_aspect(p, Aspect::tall());
  // The flat one is moved by its pixels instead: its words keep their size.
  ASSERT_NE(after_of(list, cid(2)), nullptr);
  EXPECT_FLOAT_EQ(text_of(*after_of(list, cid(2))).size, 60);
  const Clip* got = after_of(list, cid(1));
  ASSERT_NE(got, nullptr);
  const float w = 0.2f * 1920 * 0.5625f / 1080;
  const float h = 0.4f * 1080 * 0.5625f / 1920;
  // The box goes from 384 by 432 px to 216 by 243 px, both sides by 0.5625, so the curve is not
  // squashed. The width stays 0.2 of the canvas and the height becomes about 0.127, with the
  // centre still at 0.5 on both axes.
  expect_box(*got, 0.4f + (0.2f - w) / 2, 0.3f + (0.4f - h) / 2, w, h);
}

TEST(ProjectSetAspect, FilterAndDifferences) {
  Project before =
      on(Aspect::wide(), {pinned(shape_clip(1, 0.8f, 0.1f, 0.1f, 0.2f), PinX::left, PinY::top),
                          pinned(shape_clip(2, 0.8f, 0.1f, 0.1f, 0.2f), PinX::left, PinY::top)});
  Project after = before;
  after.aspect = Aspect::tall();
  // The project already carries the new aspect when this is called, and the old one is passed in,
  // because the boxes are still laid out for it. The id set limits the work to clip 2; clip 1 is
  // pinned the same way and would have moved without the filter.
  rf::reflow_for_aspect(after, Aspect::wide(), std::set<ClipId>{cid(2)});
  EXPECT_EQ(after.timeline.clips[0], before.timeline.clips[0]);
  EXPECT_NE(after.timeline.clips[1], before.timeline.clips[1]);

  after.timeline.clips.erase(after.timeline.clips.begin());
  after.timeline.clips.push_back(shape_clip(3, 0, 0, 1, 1));
  after.timeline.stack = {{TrackKind::Shapes, 0}};
  // The entries come in a fixed order: changed, added, removed, then the stack. The two projects
  // also differ in aspect, yet there is no entry for that among the four, so a caller that needs
  // one must add it itself.
  const ChangeList list = rf::changes_between(before, after);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(std::get<ch::ClipChanged>(list[0]).after.id, cid(2));
  EXPECT_EQ(std::get<ch::ClipAdded>(list[1]).clip.id, cid(3));
  EXPECT_EQ(std::get<ch::ClipRemoved>(list[2]).clip.id, cid(1));
  EXPECT_EQ(std::get<ch::StackChanged>(list[3]).after.size(), 1u);
}

// ---- apply, undo, redo ----

Project reformat_start() {
  // Mixes text that is rescaled, a full-canvas layer that stays as it is and a shape in a corner,
  // so one round trip covers both changed and unchanged clips.
  return on(Aspect::wide(), {text_clip(1, "Title", 90, TextAlign::center, 0.3f, 0.4f, 0.4f, 0.2f),
                             boxed(clip(2, TrackKind::Screen, 0, 5), 0, 0, 1, 1),
                             shape_clip(3, 0.05f, 0.05f, 0.1f, 0.1f)});
}

Project pinned_start() {
  return on(Aspect::wide(),
            {pinned(shape_clip(1, 0.8f, 0.1f, 0.1f, 0.2f), PinX::right, PinY::bottom)});
}

const std::vector<qm_test::round_trip::Row>& rows() {
  using qm_test::round_trip::command;
  // Built on the first call and kept, so the returned reference stays valid. Each row holds
  // functions, not finished values: the starting project and the commands are made anew whenever
  // they are called, and one run cannot affect another.
  static const std::vector<qm_test::round_trip::Row> r = {
      {"reformat_fit", reformat_start,
       [] { return std::vector{command(ProjectReformat{Aspect::tall(), ReformatFit::fit})}; }},
      {"reformat_keep", reformat_start,
       [] { return std::vector{command(ProjectReformat{Aspect::square(), ReformatFit::keep})}; }},
      {"set_aspect_pinned", pinned_start,
       [] { return std::vector{command(ProjectSetAspect{Aspect::portrait()})}; }},
  };
  return r;
}
QM_ROUND_TRIP_ROWS(Reformat, rows);

}  // namespace commands_reformat_test
