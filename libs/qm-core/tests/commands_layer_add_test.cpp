// Layers laid over the picture: focus layers, blur ramps, shape trims, emoji clips, lines and
// Film layers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "commands/clip/clip_add_line_body.hpp"
#include "commands/clip/emoji_layer_body.hpp"
#include "logic/film_layers.hpp"
#include "qm/core/commands/clip/clip_set_blur_ramp.hpp"
#include "qm/core/commands/clip/film_layer.hpp"
#include "qm/core/commands/clip/focus_layer.hpp"
#include "qm/core/commands/clip/path_anim.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/logic/code_layers.hpp"
#include "qm/core/logic/loop_check.hpp"
#include "support/clip_fixtures.hpp"
#include "support/rec_test_support.hpp"
#include "support/round_trip.hpp"

namespace commands_layer_add_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace mc = qm_core::model::clip;
namespace mf = qm_core::model::focus;
namespace mb = qm_core::model::blur_ramp;
namespace em = qm_core::commands::clip::emoji_layer;
using mc::ClipContent;
using qm_core::Range;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_add_content::CanvasRect;
using qm_core::commands::clip::clip_set_blur_ramp::ClipSetBlurRamp;
using qm_core::commands::clip::emoji_layer::ClipAddEmoji;
using qm_core::commands::clip::film_layer::FilmLayerAdd;
using qm_core::commands::clip::film_layer::FilmLayerSet;
using qm_core::commands::clip::focus_layer::FocusLayerAdd;
using qm_core::commands::clip::path_anim::ShapeTrimSet;
using qm_core::commands::clip::sticker_layer::ClipAddLine;
using qm_core::model::timeline::LaneKey;

// Commands that add or restyle clips run on small in-memory projects, and the change list or the
// exact refusal text is compared with the wanted one. The case tables name clips by the numbers
// given in the project builders, so cid(3) or cid(7) has to be read together with mixed or the
// project built in the test. added and stack_change pick one change out of an answer. Line and
// emoji tests hand their own small catalogues to add_line and add_emoji. Later tests read emoji
// settings back from clips, compare the two ends of a loop, and send the commands as JSON and
// through round-trip rows.
const float nan = std::nanf("");
// A start close to this many microseconds is valid by itself, but start plus duration no longer
// fits in 64 bits.
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();

// The bodies are found by argument-dependent lookup: run(project, args).

Clip added(const Result& r) {
  // Returns a copy of the first added clip in the answer. A refusal or a list without one is
  // recorded as a failure, and an empty clip is returned so that the test goes on and reports its
  // other checks too.
  EXPECT_TRUE(r) << refusal(r);
  if (r)
    for (const Change& c : *r)
      if (const auto* a = std::get_if<ch::ClipAdded>(&c)) return a->clip;
  ADD_FAILURE() << "no clip added";
  return {};
}

// The pointer leads into the list held by r, so the caller must keep the result in a variable
// while using it. Null means that the command was refused or left the stacking order alone.
const ch::StackChanged* stack_change(const Result& r) {
  if (r)
    for (const Change& c : *r)
      if (const auto* s = std::get_if<ch::StackChanged>(&c)) return s;
  return nullptr;
}

CommandCall call(const std::string& text) { return qm_test::read_same<CommandCall>(text); }

// ---- projects ----

// Clip 1: screen video 0–3 s; 2: a title 0–3 s.
Project short_timeline() { return project({clip(1, TrackKind::Screen, 0, 3), title(2, 0, 3)}); }

Project empty_timeline() { return project({}); }

// Start and length are in seconds and the clip sits on Shapes lane 0. The content is a default
// shape without a trim; tests put a trim, ramp, Focus or keys on the returned clip.
Clip shape_clip(int n, double start = 0, double length = 4) {
  Clip c = clip(n, TrackKind::Shapes, start, length, ClipKind::Shape);
  c.content = ClipContent(mc::ShapeContent{});
  return c;
}

// The values go in unchecked, so a test can store a variant that the commands would refuse, such
// as 9. The clip runs from 0 to 5 s.
Clip film_clip(int n, mc::FilmLook look, std::uint8_t variant, float amount, std::uint16_t lane) {
  Clip c = clip(n, TrackKind::Effects, 0, 5, ClipKind::Effect, lane);
  c.content = ClipContent(mc::FilmContent{look, variant, amount});
  return c;
}

// 1: screen video 0–10 s; 2: a title; 3: a shape; 4: music; 5: a colour layer; 6: a shape on
// the locked Shapes lane 1; 7: a Film layer on Effects lane 3.
Project mixed() {
  Clip music = clip(4, TrackKind::Music, 0, 10, ClipKind::Music);
  Clip colour = clip(5, TrackKind::Effects, 0, 10, ClipKind::Effect, 2);
  colour.content = ClipContent(ClipContent::ColorLayer{});
  Clip locked_shape = shape_clip(6);
  locked_shape.lane_index = 1;
  Project p = project({clip(1, TrackKind::Screen, 0, 10), title(2, 0, 4), shape_clip(3), music,
                       colour, locked_shape, film_clip(7, mc::FilmLook::grain, 2, 0.5f, 3)});
  // Only Shapes lane 1 is locked. Clip 3 on Shapes lane 0 stays editable while clip 6 is refused,
  // so one project serves both the accepted and the locked cases.
  lock(p, TrackKind::Shapes, 1);
  return p;
}

// =====================================================================================
// focus_layer_add
// =====================================================================================

TEST(FocusLayerAdd, LengthFollowsTheTimelineEndOnlyWhenItEndsWithinFiveSeconds) {
  struct Case {
    const char* name;
    // Kept as a function so that each case builds a project of its own.
    Project (*start)();
    std::optional<double> at, length;
    double want_start, want_length;
  };
  // short_timeline ends at 3 s. A start of 1 s leaves 3 - 1 = 2 s, which becomes the length. A
  // start at 3 s or 4 s leaves nothing to fill, so the layer gets the fixed 5 s.
  const Case cases[] = {
      {"empty timeline: 5 s from 0", empty_timeline, {}, {}, 0, 5},
      {"ends 2 s after the start", short_timeline, 1.0, {}, 1, 2},
      {"starts after the end", short_timeline, 4.0, {}, 4, 5},
      {"starts at the end", short_timeline, 3.0, {}, 3, 5},
      {"a given length wins", short_timeline, 1.0, 0.5, 1, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FocusLayerAdd a;
    // Unset values must stay unset: a missing start or duration is what asks for the default, and
    // a zero duration would be refused.
    if (c.at) a.start = secs(*c.at);
    if (c.length) a.duration = secs(*c.length);
    const Clip layer = added(run(c.start(), a));
    EXPECT_EQ(layer.start, secs(c.want_start));
    EXPECT_EQ(layer.duration, secs(c.want_length));
  }
}

TEST(FocusLayerAdd, NewLayerIsAFullCanvasBandAcrossTheMiddle) {
  const Clip layer = added(run(empty_timeline(), FocusLayerAdd{}));
  EXPECT_EQ(layer.kind, ClipKind::Effect);
  EXPECT_EQ(layer.track, TrackKind::Effects);
  EXPECT_EQ(layer.transform, mc::Transform{});
  ASSERT_TRUE(layer.content);
  // The content only marks the clip as a focus layer. The blur settings are in the clip's focus
  // field, the same field that ClipSetBlurRamp reads and writes on shapes.
  EXPECT_TRUE(std::holds_alternative<ClipContent::FocusLayer>(*layer.content));
  ASSERT_TRUE(layer.focus);
  const mf::Focus& f = *layer.focus;
  EXPECT_EQ(f.shape, mf::FocusShape::Band);
  EXPECT_EQ(f.blur, 24.0f);
  EXPECT_EQ(f.sharp, 0.3f);
  EXPECT_EQ(f.softness, 0.4f);
  EXPECT_EQ(f.angle, 0.0f);
  EXPECT_EQ(f.x, 0.5f);
  EXPECT_EQ(f.y, 0.5f);
  EXPECT_EQ(f.smoothing, 0.5f);
  EXPECT_EQ(f.start, 0.0f);
  EXPECT_EQ(f.end, 1.0f);
  EXPECT_EQ(f.falloff, mb::BlurRampFalloff::Smooth);
  EXPECT_EQ(f.follow, mf::FocusFollow::Off);
}

TEST(FocusLayerAdd, Refusals) {
  auto with_focus = [](mf::Focus f, std::optional<Time> start = {}) {
    FocusLayerAdd a;
    a.focus = f;
    a.start = start;
    return a;
  };
  mf::Focus lens;
  lens.shape = mf::FocusShape::Lens;
  mf::Focus blur120, blur121, blur_nan, pointer;
  blur120.blur = 120;
  blur121.blur = 121;
  blur_nan.blur = nan;
  pointer.follow = mf::FocusFollow::Pointer;
  FocusLayerAdd zero;
  zero.duration = Time{};
  FocusLayerAdd missing_above;
  missing_above.above = cid(99);
  FocusLayerAdd overflow;
  // The start is 10 µs below the largest value, so adding 1 s (1,000,000 µs) goes past it. This
  // case stands outside the table because only the refusal is checked, not its wording.
  overflow.start = Time::from_us(int64_max - 10);
  overflow.duration = secs(1);

  struct Case {
    const char* name;
    FocusLayerAdd args;
    std::string refused;
  };
  const std::string bad_span = "start must be ≥ 0 and duration positive";
  // The first case breaks two rules at once, a start below 0 and a lens, and gets the span
  // message, so the span is checked before the Focus. Blur 120 is the last accepted value.
  // Following the pointer is refused here because the screen clip carries no recording.
  const Case cases[] = {
      {"start below 0 before the lens check", with_focus(lens, Time::from_us(-1)), bad_span},
      {"zero duration", zero, bad_span},
      {"lens", with_focus(lens),
       "a focus layer blurs the flat picture below it: Band, Spot or Fade (Lens needs a tilted "
       "layer)"},
      {"blur 120", with_focus(blur120), ""},
      {"blur 121", with_focus(blur121), "focus.blur must be 0–120 (got 121)"},
      {"blur NaN", with_focus(blur_nan), "focus.blur must be 0–120 (got NaN)"},
      {"above a missing clip", missing_above, "clip " + cid(99).to_string() + " not found"},
      {"follow without a recording", with_focus(pointer),
       "Follow needs a recording made in Quillmont under the layer, which keeps where the "
       "pointer went"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(short_timeline(), c.args)), c.refused);
  }
  EXPECT_FALSE(run(short_timeline(), overflow));
}

TEST(FocusLayerAdd, EachLayerTakesAnUnusedUnlockedLane) {
  Project p = short_timeline();
  const Result first = run(p, FocusLayerAdd{});
  EXPECT_EQ(added(first).lane_index, 0);
  // The first layer has to be in the project, or the next call would find lane 0 unused and take
  // it again.
  p = applied(p, *first);
  FocusLayerAdd later;
  later.start = secs(20);  // no time overlap, still a lane of its own
  EXPECT_EQ(added(run(p, later)).lane_index, 1);
  // Lane 1 holds no clip at this point, since the previous answer was not applied. Its lock alone
  // pushes the layer on to lane 2.
  lock(p, TrackKind::Effects, 1);
  EXPECT_EQ(added(run(p, later)).lane_index, 2);
}

TEST(FocusLayerAdd, StackingGoesUnderTheTitlesOrDirectlyAboveTheGivenLayer) {
  const Project p = short_timeline();
  const LaneKey screen{TrackKind::Screen, 0}, titles{TrackKind::Titles, 0},
      effects{TrackKind::Effects, 0};

  const Result below_titles = run(p, FocusLayerAdd{});
  ASSERT_TRUE(below_titles) << refusal(below_titles);
  // Two changes are wanted because Effects lane 0 is new to the stack: the clip itself and the new
  // stacking order.
  ASSERT_EQ(below_titles->size(), 2u);
  const ch::StackChanged* s = stack_change(below_titles);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->before, p.timeline.stack);
  // The stack runs from bottom to top: the screen first, the new layer over it, and the titles
  // last so that they stay sharp above the blur.
  EXPECT_EQ(s->after, (std::vector<LaneKey>{screen, effects, titles}));

  FocusLayerAdd over_title;
  // Clip 2 is the title. Naming it puts the new lane directly after the Titles lane in the stack,
  // so the blur covers the title as well.
  over_title.above = cid(2);
  const Result above = run(p, over_title);
  ASSERT_NE(stack_change(above), nullptr);
  EXPECT_EQ(stack_change(above)->after, (std::vector<LaneKey>{screen, titles, effects}));
}

// =====================================================================================
// clip_set_blur_ramp
// =====================================================================================

mf::Focus focus_of_shape(mf::FocusShape shape) {
  // Only the shape differs from a default Focus. The other settings keep their defaults, among
  // them the smooth falloff that cases below expect back.
  mf::Focus f;
  f.shape = shape;
  return f;
}

TEST(ClipSetBlurRamp, SettingsGoToARampOrAFocus) {
  mf::Focus fade = focus_of_shape(mf::FocusShape::Fade);
  fade.blur = 10, fade.angle = 45, fade.start = 0.2f, fade.end = 0.6f;
  // The ramps in this test are built from amount, start, end, direction, angle and falloff, with
  // no look among them. The look therefore has to be carried over from the stored Focus.
  fade.look = mf::FocusLook::Bokeh;
  mf::Focus wide = focus_of_shape(mf::FocusShape::Spot);
  wide.spot = mf::FocusSpot::Wide;
  wide.blur = 12, wide.sharp = 0.1f, wide.softness = 0.3f;

  struct Case {
    const char* name;
    std::optional<mb::BlurRamp> ramp;
    std::optional<mf::Focus> focus;
    std::vector<Keyframe> keys;
    ClipSetBlurRamp args;
    // Both wanted fields are compared in every case, so a case also shows whether the other form
    // was cleared or kept.
    std::optional<mb::BlurRamp> want_ramp;
    std::optional<mf::Focus> want_focus;
  };
  auto ramp_with = [](float amount, float start, float end, mb::BlurRampDirection d, float angle) {
    return mb::BlurRamp{amount, start, end, d, angle, mb::BlurRampFalloff::Linear};
  };
  // The falloff here is linear, which is what a clip without a stored ramp or Focus gets. Cases
  // that read a stored Focus pass Smooth, because its falloff is kept.
  auto fade_focus = [](float blur, float angle, float start, float end,
                       mb::BlurRampFalloff falloff = mb::BlurRampFalloff::Linear) {
    mf::Focus f = focus_of_shape(mf::FocusShape::Fade);
    f.blur = blur, f.angle = angle, f.start = start, f.end = end, f.falloff = falloff;
    return f;
  };
  // An outward ramp maps to a wide spot: its start becomes the sharp part, and the distance from
  // start to end becomes the softness. A ramp from 0.2 to 0.7 gives sharp 0.2 and softness 0.5.
  auto spot_focus = [](float blur, float sharp, float softness,
                       mb::BlurRampFalloff falloff = mb::BlurRampFalloff::Linear) {
    mf::Focus f = focus_of_shape(mf::FocusShape::Spot);
    f.spot = mf::FocusSpot::Wide;
    f.blur = blur, f.sharp = sharp, f.softness = softness;
    f.falloff = falloff;
    return f;
  };
  auto args = [](auto fn) {
    ClipSetBlurRamp a;
    a.clip_ids = {cid(3)};
    fn(a);
    return a;
  };
  using D = mb::BlurRampDirection;
  // The stored fade with only its amount changed from 10 to 20: angle 45, start 0.2, end 0.6, the
  // smooth falloff and the look must all come through.
  mf::Focus from_fade = fade_focus(20, 45, 0.2f, 0.6f, mb::BlurRampFalloff::Smooth);
  from_fade.look = mf::FocusLook::Bokeh;

  // Directions turn into fade angles: right to left is 180, and -90 wraps to 270. Outwards from
  // 0.7 back to 0.2 would need a softness of -0.5, so it stays a ramp, as does a clip with ramp
  // keys. The wanted spots repeat the arithmetic, such as 0.7f - 0.2f, because the floats are
  // compared exactly.
  const Case cases[] = {
      {"amount alone on a bare clip",
       {},
       {},
       {},
       args([](auto& a) { a.amount = 30; }),
       {},
       fade_focus(30, 0, 0, 1)},
      {"a negative angle wraps",
       {},
       {},
       {},
       args([](auto& a) { a.angle = -90; }),
       {},
       fade_focus(24, 270, 0, 1)},
      {"right to left",
       {},
       {},
       {},
       args([](auto& a) { a.direction = D::RightToLeft; }),
       {},
       fade_focus(24, 180, 0, 1)},
      {"a stored ramp stays a ramp",
       ramp_with(5, 0, 1, D::TopToBottom, 0),
       {},
       {},
       args([](auto& a) { a.amount = 30; }),
       ramp_with(30, 0, 1, D::TopToBottom, 0),
       {}},
      {"a lens keeps its place",
       {},
       focus_of_shape(mf::FocusShape::Lens),
       {},
       args([](auto& a) { a.amount = 30; }),
       ramp_with(30, 0, 1, D::LeftToRight, 0),
       focus_of_shape(mf::FocusShape::Lens)},
      {"outwards running backwards stays a ramp",
       {},
       {},
       {},
       args([](auto& a) { a.direction = D::Outwards, a.start = 0.7f, a.end = 0.2f; }),
       ramp_with(24, 0.7f, 0.2f, D::Outwards, 0),
       {}},
      {"outwards becomes a wide spot",
       {},
       {},
       {},
       args([](auto& a) { a.direction = D::Outwards, a.start = 0.2f, a.end = 0.7f; }),
       {},
       spot_focus(24, 0.2f, 0.7f - 0.2f)},
      {"outwards with ramp keys stays a ramp",
       {},
       {},
       {key(AnimProp::BlurRampEnd, 0, 1)},
       args([](auto& a) { a.direction = D::Outwards; }),
       ramp_with(24, 0, 1, D::Outwards, 0),
       {}},
      {"a fade Focus is read back and keeps its look",
       {},
       fade,
       {},
       args([](auto& a) { a.amount = 20; }),
       {},
       from_fade},
      {"a wide spot is read back as outwards",
       {},
       wide,
       {},
       args([](auto& a) { a.amount = 30; }),
       {},
       spot_focus(30, 0.1f, (0.1f + 0.3f) - 0.1f, mb::BlurRampFalloff::Smooth)},
      {"remove takes a band Focus too",
       ramp_with(5, 0, 1, D::LeftToRight, 0),
       focus_of_shape(mf::FocusShape::Band),
       {},
       args([](auto& a) { a.remove = true; }),
       {},
       {}},
      {"remove keeps a lens",
       ramp_with(5, 0, 1, D::LeftToRight, 0),
       focus_of_shape(mf::FocusShape::Lens),
       {},
       args([](auto& a) { a.remove = true; }),
       {},
       focus_of_shape(mf::FocusShape::Lens)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clip shape = shape_clip(3);
    // The stored state is written straight onto the clip, so a case can start from combinations
    // such as a ramp beside a lens without any command having made them.
    shape.blur_ramp = c.ramp;
    shape.focus = c.focus;
    shape.keyframes = c.keys;
    const Result r = run(project({shape}), c.args);
    ASSERT_TRUE(r && r->size() == 1) << refusal(r);
    const Clip& after = changed(r->front()).after;
    EXPECT_EQ(after.blur_ramp, c.want_ramp);
    EXPECT_EQ(after.focus, c.want_focus);
  }
}

TEST(ClipSetBlurRamp, Refusals) {
  auto on = [](std::vector<ClipId> ids, auto fn) {
    ClipSetBlurRamp a;
    a.clip_ids = std::move(ids);
    fn(a);
    return a;
  };
  // Leaves the settings unset, so the answer comes from the checks on the clip list and the clips
  // themselves.
  const auto none = [](auto&) {};
  const std::string no_picture =
      "a blur ramp goes on a layer with a picture: text, a shape, a picture, a logo or a video";
  struct Case {
    const char* name;
    ClipSetBlurRamp args;
    std::string refused;
  };
  // Clips are looked at in the order given: with 4 and 99 the music clip is refused before the
  // missing one is looked up. The colour and Film layers are effect clips, and like music they get
  // the refusal for a layer without a picture. The limit for the amount is inclusive, so 120
  // passes.
  const Case cases[] = {
      {"amount 120 on a shape", on({cid(3)}, [](auto& a) { a.amount = 120; }), ""},
      {"amount 120.5", on({cid(3)}, [](auto& a) { a.amount = 120.5f; }),
       "amount must be 0–120 (got 120.5)"},
      {"amount NaN", on({cid(3)}, [](auto& a) { a.amount = nan; }),
       "amount must be 0–120 (got NaN)"},
      {"start above 1", on({cid(3)}, [](auto& a) { a.start = 1.5f; }),
       "start must be 0–1 (got 1.5)"},
      {"end below 0, checked after start", on({cid(3)}, [](auto& a) { a.end = -0.25f; }),
       "end must be 0–1 (got -0.25)"},
      {"angle not a number", on({cid(3)}, [](auto& a) { a.angle = nan; }),
       "angle must be a number of degrees"},
      {"music", on({cid(4)}, none), no_picture},
      {"colour layer", on({cid(5)}, none), no_picture},
      {"Film layer", on({cid(7)}, none), no_picture},
      {"a picture after a sound clip is never reached", on({cid(4), cid(99)}, none), no_picture},
      {"missing clip", on({cid(99)}, none), "clip " + cid(99).to_string() + " not found"},
      {"locked lane", on({cid(6)}, none),
       "lane Shapes #1 is locked: unlock it with lane_set_locked"},
      {"no clips", on({}, none), "clip_ids must list at least one item"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(mixed(), c.args)), c.refused);
  }
}

// =====================================================================================
// shape_trim_set
// =====================================================================================

TEST(ShapeTrimSet, GivenFieldsReplaceTheStoredTrim) {
  Clip trimmed = shape_clip(3);
  // The trim is written straight into the shape content: start 0.1, end 0.9, offset 0.2. std::get
  // throws if the clip holds any other content, so this relies on shape_clip.
  std::get<mc::ShapeContent>(*trimmed.content).trim = mc::ShapeTrim{0.1f, 0.9f, 0.2f};
  struct Case {
    const char* name;
    Clip start;
    ShapeTrimSet args;
    std::optional<mc::ShapeTrim> want;  // none: nothing changes
  };
  auto args = [](auto fn) {
    ShapeTrimSet a;
    a.clip_ids = {cid(3)};
    fn(a);
    return a;
  };
  // Left-out fields come from the stored trim, or from 0, 1 and offset 0 when there is none. An
  // end of 0.5 on a plain shape gives 0, 0.5, 0, while a start of 0.3 on the stored 0.1, 0.9, 0.2
  // gives 0.3, 0.9, 0.2.
  const Case cases[] = {
      {"a new trim starts from the whole outline", shape_clip(3),
       args([](auto& a) { a.end = 0.5f; }), mc::ShapeTrim{0, 0.5f, 0}},
      {"offset -1 and one stroke at a time", shape_clip(3),
       args([](auto& a) { a.offset = -1, a.order = mc::TrimOrder::one_by_one; }),
       mc::ShapeTrim{0, 1, -1, mc::TrimOrder::one_by_one}},
      {"a stored trim keeps what is left out", trimmed, args([](auto& a) { a.start = 0.3f; }),
       mc::ShapeTrim{0.3f, 0.9f, 0.2f}},
      {"the stored values again change nothing", trimmed,
       args([](auto& a) { a.start = 0.1f, a.end = 0.9f; }), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(project({c.start}), c.args);
    ASSERT_TRUE(r) << refusal(r);
    // Giving the stored values again has to answer an empty list, not a change with two equal
    // clips.
    if (!c.want) {
      EXPECT_TRUE(r->empty());
      continue;
    }
    ASSERT_EQ(r->size(), 1u);
    const Clip& after = changed(r->front()).after;
    EXPECT_EQ(std::get<mc::ShapeContent>(*after.content).trim, c.want);
  }

  ShapeTrimSet off;
  off.clip_ids = {cid(3)};
  off.remove = true;
  const Result removed = run(project({trimmed}), off);
  ASSERT_TRUE(removed && removed->size() == 1) << refusal(removed);
  // Removing empties the optional itself. A trim over the whole outline, 0 to 1, would draw the
  // same but would still count as a stored trim.
  EXPECT_FALSE(std::get<mc::ShapeContent>(*changed(removed->front()).after.content).trim);
}

TEST(ShapeTrimSet, Refusals) {
  auto on = [](std::vector<ClipId> ids, auto fn) {
    ShapeTrimSet a;
    a.clip_ids = std::move(ids);
    fn(a);
    return a;
  };
  const auto none = [](auto&) {};
  struct Case {
    const char* name;
    ShapeTrimSet args;
    std::string refused;
  };
  // Numbers are checked first: an offset of -2 with an empty clip list reports the offset, not the
  // list. One unsuitable clip refuses the whole call, so clip 3 gets no change when the text clip
  // follows it.
  const Case cases[] = {
      {"start above 1", on({cid(3)}, [](auto& a) { a.start = 2; }), "start must be 0–1 (got 2)"},
      {"end NaN", on({cid(3)}, [](auto& a) { a.end = nan; }), "end must be 0–1 (got NaN)"},
      {"offset 1.5", on({cid(3)}, [](auto& a) { a.offset = 1.5f; }),
       "offset must be -1–1 (got 1.5)"},
      {"a number error comes before the clip check", on({}, [](auto& a) { a.offset = -2; }),
       "offset must be -1–1 (got -2)"},
      {"no clips", on({}, none), "clip_ids must list at least one item"},
      {"a text clip", on({cid(3), cid(2)}, none),
       "clip " + cid(2).to_string() + " isn't a shape, pen path or line"},
      {"missing", on({cid(99)}, none), "clip " + cid(99).to_string() + " not found"},
      {"locked", on({cid(6)}, none), "lane Shapes #1 is locked: unlock it with lane_set_locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(mixed(), c.args)), c.refused);
  }
}

// =====================================================================================
// film_layer_add and film_layer_set
// =====================================================================================

FilmLayerAdd film(mc::FilmLook look = mc::FilmLook::dust) {
  // Only the look is set. Whatever a test then leaves unset goes through the command's defaults.
  FilmLayerAdd a;
  a.look = look;
  return a;
}

TEST(FilmLayerAdd, LookAloneGivesAFiveSecondFullCanvasLayerFromZero) {
  const Result r = run(short_timeline(), film());
  const Clip layer = added(r);
  EXPECT_EQ(layer.start, Time{});
  // The timeline ends at 3 s and the layer still gets 5 s. Unlike a focus layer, a Film layer with
  // no given length doesn't shorten to the timeline's end.
  EXPECT_EQ(layer.duration, secs(5));
  EXPECT_EQ(layer.track, TrackKind::Effects);
  EXPECT_EQ(layer.kind, ClipKind::Effect);
  EXPECT_EQ(layer.lane_index, 0);
  EXPECT_EQ(layer.transform, mc::Transform{});
  ASSERT_TRUE(layer.content);
  // Variant 0 and full strength are what a call without variant and amount stores.
  EXPECT_EQ(std::get<mc::FilmContent>(*layer.content),
            (mc::FilmContent{mc::FilmLook::dust, 0, 1.0f}));
  ASSERT_NE(stack_change(r), nullptr);
  // As with focus layers, a lane new to the stack goes under the titles, so the effect covers the
  // video and leaves the text alone.
  EXPECT_EQ(stack_change(r)->after,
            (std::vector<LaneKey>{
                {TrackKind::Screen, 0}, {TrackKind::Effects, 0}, {TrackKind::Titles, 0}}));
}

TEST(FilmLayerAdd, SpanFromTheClipItCovers) {
  // Clip 1 covers 2 s to 8 s. Clip 2 has no length at all, which the span check has to catch when
  // its length is borrowed.
  Project p = project({clip(1, TrackKind::Screen, 2, 6),
                       clip(2, TrackKind::Screen, 9, 0, ClipKind::ScreenVideo, 1)});
  FilmLayerAdd over = film();
  over.over = cid(1);
  Clip layer = added(run(p, over));
  EXPECT_EQ(layer.start, secs(2));
  EXPECT_EQ(layer.duration, secs(6));

  // A given duration replaces the covered clip's length, but the start still comes from the clip:
  // 2 s for 1 s.
  over.duration = secs(1);
  layer = added(run(p, over));
  EXPECT_EQ(layer.start, secs(2));
  EXPECT_EQ(layer.duration, secs(1));

  over.over = cid(2);  // a clip of length 0
  // Without this reset the 1 s from the previous call would still be used, and the zero length of
  // clip 2 would go untested.
  over.duration.reset();
  EXPECT_EQ(refusal(run(p, over)), "start must be ≥ 0 and duration positive");
  over.over = cid(99);
  EXPECT_EQ(refusal(run(p, over)), "clip " + cid(99).to_string() + " not found");
}

TEST(FilmLayerAdd, LowestLaneFreeOverTheSpanAndUnlocked) {
  // The layer needs 0 to 5 s. Lane 0 is taken until 10 s, lane 1 from 4 to 6 s, and lane 2 gets
  // locked, which leaves lane 3. Unlike focus layers, a Film layer may share a lane with clips at
  // other times.
  Project p = project({clip(1, TrackKind::Effects, 0, 10, ClipKind::Effect, 0),
                       clip(2, TrackKind::Effects, 4, 2, ClipKind::Effect, 1),
                       clip(3, TrackKind::Effects, 20, 2, ClipKind::Effect, 4)});
  lock(p, TrackKind::Effects, 2);
  const Result r = run(p, film());
  EXPECT_EQ(added(r).lane_index, 3);

  // Lane 4 already draws (clip 3 holds it at another time): only the clip is added.
  lock(p, TrackKind::Effects, 3);
  // With lane 3 locked as well, lane 4 is next: its clip runs from 20 to 22 s and leaves the first
  // 5 s free.
  const Result in_order = run(p, film());
  EXPECT_EQ(added(in_order).lane_index, 4);
  ASSERT_TRUE(in_order);
  EXPECT_EQ(in_order->size(), 1u);

  // No Titles or Captions lane: the new lane goes on top.
  const Result on_top = run(project({clip(1, TrackKind::Screen, 0, 3)}), film());
  ASSERT_NE(stack_change(on_top), nullptr);
  EXPECT_EQ(stack_change(on_top)->after,
            (std::vector<LaneKey>{{TrackKind::Screen, 0}, {TrackKind::Effects, 0}}));
}

TEST(FilmLayerAdd, VariantAmountAndSpanLimits) {
  struct Case {
    const char* name;
    std::optional<std::uint8_t> variant;
    std::optional<float> amount;
    std::optional<Time> start, duration;
    std::string refused;
  };
  // The limits are inclusive: variant 3 and the amounts 0 and 1 pass. Variant 9 together with a
  // start of -1 µs reports the span, which fixes the order of the two checks.
  const Case cases[] = {
      {"variant 3, amount 0", 3, 0.0f, {}, {}, ""},
      {"amount 1", {}, 1.0f, {}, {}, ""},
      {"variant 4", 4, {}, {}, {}, "variant must be 0–3 (got 4)"},
      {"amount above 1", {}, 1.5f, {}, {}, "amount must be 0–1 (got 1.5)"},
      {"amount NaN", {}, nan, {}, {}, "amount must be 0–1 (got NaN)"},
      {"span checked before the variant",
       9,
       {},
       Time::from_us(-1),
       {},
       "start must be ≥ 0 and duration positive"},
      {"zero duration", {}, {}, {}, Time{}, "start must be ≥ 0 and duration positive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilmLayerAdd a = film();
    a.variant = c.variant;
    a.amount = c.amount;
    a.start = c.start;
    a.duration = c.duration;
    EXPECT_EQ(refusal(run(short_timeline(), a)), c.refused);
  }
  FilmLayerAdd past_the_end = film();
  // No duration is given, so the default of 5 s is added to a start 5 µs below the largest value
  // and goes past it. The sum has to be checked even though the start alone is valid.
  past_the_end.start = Time::from_us(int64_max - 5);
  EXPECT_FALSE(run(short_timeline(), past_the_end));
}

TEST(FilmLayerSet, ChangesLookVariantOrStrength) {
  // One project serves all the cases, because running a command answers changes and leaves the
  // project as it was.
  Project p = mixed();
  struct Case {
    const char* name;
    FilmLayerSet args;
    std::optional<mc::FilmContent> want;  // none: nothing changes
  };
  auto set = [](auto fn) {
    FilmLayerSet a;
    a.clip_id = cid(7);
    fn(a);
    return a;
  };
  // Clip 7 stores grain, variant 2 and strength 0.5. Each case changes what it names and must get
  // the rest back from the clip; changing the look doesn't reset the variant to 0.
  const Case cases[] = {
      {"amount alone keeps look and variant", set([](auto& a) { a.amount = 0.25f; }),
       mc::FilmContent{mc::FilmLook::grain, 2, 0.25f}},
      {"look alone keeps the variant", set([](auto& a) { a.look = mc::FilmLook::flicker; }),
       mc::FilmContent{mc::FilmLook::flicker, 2, 0.5f}},
      {"variant 3", set([](auto& a) { a.variant = 3; }),
       mc::FilmContent{mc::FilmLook::grain, 3, 0.5f}},
      {"the stored values again",
       set([](auto& a) { a.look = mc::FilmLook::grain, a.variant = 2, a.amount = 0.5f; }),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(p, c.args);
    ASSERT_TRUE(r) << refusal(r);
    if (!c.want) {
      EXPECT_TRUE(r->empty());
      continue;
    }
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ(std::get<mc::FilmContent>(*changed(r->front()).after.content), *c.want);
  }

  // A stored variant out of range reads as 0.
  Project odd = project({film_clip(7, mc::FilmLook::dust, 9, 1, 0)});
  // Only the strength is given, yet the answer also replaces the stored 9 with 0. A 9 passed as an
  // argument would be refused, but one already in a project must not block other edits.
  const Result fixed = run(odd, set([](auto& a) { a.amount = 0.5f; }));
  ASSERT_TRUE(fixed && fixed->size() == 1) << refusal(fixed);
  EXPECT_EQ(std::get<mc::FilmContent>(*changed(fixed->front()).after.content).variant, 0);
}

TEST(FilmLayerSet, Refusals) {
  struct Case {
    const char* name;
    FilmLayerSet args;
    std::string refused;
  };
  auto set = [](int id, auto fn) {
    FilmLayerSet a;
    a.clip_id = cid(id);
    fn(a);
    return a;
  };
  // The colour layer is an effect clip on an Effects lane too, so the content is what tells the
  // two apart. Clip 6 is a shape on a locked lane and gets the lock message, so the lock is
  // checked before the content.
  const Case cases[] = {
      {"variant 4", set(7, [](auto& a) { a.variant = 4; }), "variant must be 0–3 (got 4)"},
      {"amount NaN", set(7, [](auto& a) { a.amount = nan; }), "amount must be 0–1 (got NaN)"},
      {"amount below 0", set(7, [](auto& a) { a.amount = -0.5f; }),
       "amount must be 0–1 (got -0.5)"},
      {"a colour layer", set(5, [](auto&) {}), "that clip isn't a Film layer"},
      {"missing", set(99, [](auto&) {}), "clip " + cid(99).to_string() + " not found"},
      {"locked", set(6, [](auto&) {}), "lane Shapes #1 is locked: unlock it with lane_set_locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(mixed(), c.args)), c.refused);
  }
}

// =====================================================================================
// clip_add_line
// =====================================================================================

constexpr std::string_view kLight = "#F5F5F2";
constexpr std::string_view kMarker = "#FFD400";

// Line designs to add from: each view box is the path's bounds grown by half the stroke width
// and one unit, as in the shipped catalogue.
constexpr qm_core::logic::LineDesign kLines[] = {
    {"right",
     "M4.5 34.5 H195.5 M165.5 4.5 L195.5 34.5 L165.5 64.5",
     {0, 0, 200, 69},
     200,
     69,
     kLight,
     std::nullopt,
     7,
     "round"},
    {"left",
     "M195.5 34.5 H4.5 M34.5 4.5 L4.5 34.5 L34.5 64.5",
     {0, 0, 200, 69},
     200,
     69,
     kLight,
     std::nullopt,
     7,
     "round"},
    {"up",
     "M34.5 195.5 V4.5 M4.5 34.5 L34.5 4.5 L64.5 34.5",
     {0, 0, 69, 200},
     69,
     200,
     kLight,
     std::nullopt,
     7,
     "round"},
    {"down",
     "M34.5 4.5 V195.5 M4.5 165.5 L34.5 195.5 L64.5 165.5",
     {0, 0, 69, 200},
     69,
     200,
     kLight,
     std::nullopt,
     7,
     "round"},
    {"solid-right",
     "M1 21 H141 V1 L199 40 L141 79 V59 H1 Z",
     {0, 0, 200, 80},
     200,
     80,
     std::nullopt,
     kLight,
     0,
     "round"},
    {"oval",
     "M4.5 75 A145.5 70.5 0 1 0 295.5 75 A145.5 70.5 0 1 0 4.5 75 Z",
     {0, 0, 300, 150},
     300,
     150,
     kMarker,
     std::nullopt,
     7,
     "round"},
    {"double-underline",
     "M4.5 4.5 H295.5 M4.5 24.5 H295.5",
     {0, 0, 300, 29},
     300,
     29,
     kMarker,
     std::nullopt,
     7,
     "round"},
    {"marker-highlight",
     "M1 1 H299 V59 H1 Z",
     {0, 0, 300, 60},
     300,
     60,
     std::nullopt,
     "#FFD40066",
     0,
     "round"},
    {"outline-box",
     "M4.5 4.5 H295.5 V145.5 H4.5 Z",
     {0, 0, 300, 150},
     300,
     150,
     kMarker,
     std::nullopt,
     7,
     "round"},
    {"baseline", "M4 4 H296", {0, 0, 300, 8}, 300, 8, kLight, std::nullopt, 6, "round"},
};

// Errors list the ids in the order of this table, and a test takes front() to be the design
// "right", so that entry has to stay first.
std::span<const qm_core::logic::LineDesign> lines() { return kLines; }

// Hands in the table above, so the results don't depend on the designs that a call through
// CommandCall would look up.
Result run_line(const Project& p, const ClipAddLine& a) {
  return qm_core::commands::clip::sticker_layer::add_line(p, a, lines());
}

ClipAddLine line(std::string id) {
  ClipAddLine a;
  a.line = std::move(id);
  return a;
}

const mc::ShapeContent& shape_of(const Clip& c) {
  // Static, so that a reference can still be returned after a failed check. On success the
  // reference leads into c; with a temporary clip it must be used within the same statement.
  static const mc::ShapeContent none;
  const auto* s = c.content ? std::get_if<mc::ShapeContent>(&*c.content) : nullptr;
  EXPECT_NE(s, nullptr) << "not a shape";
  return s ? *s : none;
}

TEST(ClipAddLine, FindsTheDesignByItsExactTrimmedId) {
  const Clip c = added(run_line(empty_timeline(), line("  right ")));
  const mc::ShapeContent& s = shape_of(c);
  EXPECT_EQ(s.shape, mc::ShapeKind::path);
  EXPECT_EQ(s.path, std::string(lines().front().path));

  // Joins the ids with commas in table order, as the refusal lists them. "Right" is not found
  // although "right" exists, so capitals matter while spaces around the id don't.
  std::string ids;
  for (const auto& d : lines()) ids += (ids.empty() ? "" : ", ") + std::string(d.id);
  EXPECT_EQ(refusal(run_line(empty_timeline(), line("Right"))),
            "no line called \"Right\"; there are: " + ids);
}

TEST(ClipAddLine, DefaultBoxIsOneAndAHalfTimesTheDesignCentred) {
  // "right" is 200 x 69 px: 300 x 103.5 px on the 1920 x 1080 canvas, strokes 1.5 x 7 wide.
  const Clip c = added(run_line(empty_timeline(), line("right")));
  EXPECT_FLOAT_EQ(c.transform.width, 300.0f / 1920);
  EXPECT_FLOAT_EQ(c.transform.height, 103.5f / 1080);
  // x and y are the top left corner, so half the box is taken off the centre: 0.5 - 150 / 1920 =
  // 0.421875.
  EXPECT_FLOAT_EQ(c.transform.x, 0.5f - 150.0f / 1920);
  EXPECT_FLOAT_EQ(c.transform.y, 0.5f - 51.75f / 1080);
  const mc::ShapeContent& s = shape_of(c);
  EXPECT_EQ(s.stroke, "#F5F5F2");
  EXPECT_FALSE(s.fill);
  EXPECT_FLOAT_EQ(s.stroke_width, 10.5f);
  EXPECT_EQ(s.stroke_style.cap, mc::StrokeCap::round);
  EXPECT_EQ(s.stroke_style.join, mc::StrokeJoin::round);
  EXPECT_EQ(c.transform.opacity, 1.0f);

  // A box twice as wide as tall scales the stroke by the smaller factor.
  ClipAddLine boxed = line("right");
  // This box is 400 x 138 px, twice the design in both directions, so the stroke of 7 becomes 14.
  boxed.rect = CanvasRect{0, 0, 400.0f / 1920, 138.0f / 1080};
  EXPECT_FLOAT_EQ(shape_of(added(run_line(empty_timeline(), boxed))).stroke_width, 14.0f);
  // A given stroke width is taken as it is: it stays 3 although the box would scale the design's
  // own stroke by 2.
  boxed.stroke_width = 3;
  EXPECT_EQ(shape_of(added(run_line(empty_timeline(), boxed))).stroke_width, 3.0f);
}

TEST(ClipAddLine, EightDigitColoursGiveTheClipTheirOpacity) {
  ClipAddLine a = line("right");
  // The doubled # is accepted and the letters are stored as capitals. The last two digits, hex 80
  // or 128, become the clip's opacity of about 0.502, and the stroke keeps the other six.
  a.color = "##12ab5680";
  Clip c = added(run_line(empty_timeline(), a));
  EXPECT_EQ(shape_of(c).stroke, "#12AB56");
  EXPECT_FLOAT_EQ(c.transform.opacity, 128.0f / 255);

  // A filled design takes the colour as its fill and has no stroke.
  c = added(run_line(empty_timeline(), line("marker-highlight")));
  EXPECT_EQ(shape_of(c).fill, "#FFD400");
  EXPECT_FALSE(shape_of(c).stroke);
  // The design's own colour ends in hex 66, which is 102, so the clip gets 102 / 255 = 0.4.
  // Opacity is taken from the table's colours just as from a given one.
  EXPECT_FLOAT_EQ(c.transform.opacity, 0x66 / 255.0f);

  a.color = "not a colour";
  EXPECT_FALSE(run_line(empty_timeline(), a));
}

// =====================================================================================
// clip_add_emoji
// =====================================================================================

using qm_core::logic::EmojiEntry;

const std::vector<EmojiEntry>& catalogue() {
  // The two flags after each entry say whether it has skin tones and whether it can move.
  // thumbs-up has tones but stays still, and grinning-face is the reverse. Two entries share the
  // word "party", so a search by word has more than one to list.
  static const std::vector<EmojiEntry> entries = {
      {{"grinning-face", "Grinning face", {"face", "smile"}, "G"}, false, true},
      {{"party-popper", "Party popper", {"celebrate", "party"}, "P"}, false, false},
      {{"party-face", "Partying face", {"party"}, "F"}, false, true},
      {{"thumbs-up", "Thumbs up", {"hand", "like"}, "T"}, true, false},
  };
  return entries;
}

const qm_core::logic::CodeLibrary& player_library() {
  static const qm_core::logic::CodeLibrary library = [] {
    qm_core::logic::CodeLibrary l;
    qm_core::logic::CodePreset p;
    p.id = "emoji-player";
    p.name = "Emoji player";
    p.duration_ms = 3000;
    l.presets.push_back(p);
    // The page is filed under the preset's id plus ".html". The id has to be "emoji-player", the
    // name that moving emoji ask for; the test with an empty library shows the refusal when it is
    // missing.
    l.files["emoji-player.html"] = "<div>{{emoji}}</div>";
    return l;
  }();
  return library;
}

// Passes the small catalogue and library above, so close ids and the list of moving emoji in the
// refusals are known in advance.
Result add_emoji(const Project& p, const ClipAddEmoji& a) {
  return qm_core::commands::clip::emoji_layer::add_emoji(p, a, catalogue(), player_library());
}

ClipAddEmoji emoji(std::string id) {
  ClipAddEmoji a;
  a.emoji = std::move(id);
  return a;
}

TEST(ClipAddEmoji, Refusals) {
  auto with = [](std::string id, auto fn) {
    ClipAddEmoji a = emoji(std::move(id));
    fn(a);
    return a;
  };
  const auto none = [](auto&) {};
  // Shared by the still and the moving case, which must be refused in the same words.
  const std::string off_canvas =
      "rect lies wholly off the canvas: x, y, width and height are fractions 0–1 of the canvas "
      "(x 0 is its left edge, 1 its right), so the emoji wouldn't show";
  struct Case {
    const char* name;
    ClipAddEmoji args;
    std::string refused;
  };
  // A turn of 100 is accepted and 101 refused. Not a number fails the motion range as well, and a
  // width of 0 is refused even where the height is fine. The last box runs from 0.95 to 1.15, so a
  // strip of 0.05 is still on the canvas and it passes.
  const Case cases[] = {
      {"an id with a space", with("party popper", none),
       "no emoji called \"party popper\"; close: party-popper"},
      {"close ids by word", with("party", none),
       "no emoji called \"party\"; close: party-popper, party-face"},
      {"nothing close", with("zebra", none),
       "no emoji called \"zebra\"; emoji_search finds them by word"},
      {"zero duration", with("thumbs-up", [](auto& a) { a.duration = Time{}; }),
       "duration must be positive"},
      {"a tone on an emoji without tones",
       with("grinning-face", [](auto& a) { a.tone = em::SkinTone::dark; }),
       "grinning-face has no skin tones (people and hands do)"},
      {"moving an emoji that doesn't move", with("thumbs-up", [](auto& a) { a.moving = true; }),
       "thumbs-up doesn't move by itself; these do: grinning-face, party-face"},
      {"turn 100", with("thumbs-up", [](auto& a) { a.turn = 100; }), ""},
      {"turn 101", with("thumbs-up", [](auto& a) { a.turn = 101; }), "turn is -100 to 100"},
      {"motion NaN", with("thumbs-up", [](auto& a) { a.motion = nan; }), "motion is 0 to 200"},
      {"speed 0.05", with("thumbs-up", [](auto& a) { a.speed = 0.05f; }), "speed is 0.1 to 4"},
      {"a picture without area",
       with("thumbs-up", [](auto& a) { a.rect = CanvasRect{0, 0, 0, 0.2f}; }),
       "rect width and height must be positive"},
      // A box with no part on the canvas, still or moving; one that overlaps an edge is kept.
      {"wholly off the canvas",
       with("thumbs-up", [](auto& a) { a.rect = CanvasRect{5, 5, 0.1f, 0.1f}; }), off_canvas},
      {"off to the left",
       with("grinning-face",
            [](auto& a) {
              // The right edge is at -0.3 + 0.2 = -0.1, left of the canvas. Moving is set so that
              // the player is held to the same rule as the picture.
              a.moving = true;
              a.rect = CanvasRect{-0.3f, 0.4f, 0.2f, 0.2f};
            }),
       off_canvas},
      {"over the right edge",
       with("thumbs-up", [](auto& a) { a.rect = CanvasRect{0.95f, 0.4f, 0.2f, 0.2f}; }), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(add_emoji(short_timeline(), c.args)), c.refused);
  }
}

TEST(ClipAddEmoji, PictureEmojiShareTheirBuiltInMediaItem) {
  // The spaces around the id are trimmed; the media path below holds the bare id.
  ClipAddEmoji a = emoji(" thumbs-up ");
  a.tone = em::SkinTone::medium_dark;
  a.start = secs(1);
  Project p = short_timeline();
  const Result first = add_emoji(p, a);
  // The media item comes before the clip in the list, because the clip refers to it by id.
  ASSERT_TRUE(first && first->size() == 2) << refusal(first);
  const auto* media = std::get_if<ch::MediaAdded>(&first->front());
  ASSERT_NE(media, nullptr);
  // The path is made of the look, the id and the tone. No look was given, so 3d is the default,
  // and a different look or tone makes a different path.
  EXPECT_EQ(media->media.path, "qm:emoji/3d/thumbs-up/medium_dark");
  EXPECT_EQ(media->media.kind, MediaKind::image);
  EXPECT_EQ(media->media.width, 256u);
  EXPECT_EQ(media->media.height, 256u);
  EXPECT_FALSE(media->media.duration);

  const Clip c = added(first);
  EXPECT_EQ(c.kind, ClipKind::Image);
  EXPECT_EQ(c.track, TrackKind::Images);
  EXPECT_EQ(c.media_id, media->media.id);
  EXPECT_EQ(c.label, "Thumbs up");
  // No duration was given, so 3 s is the default for an emoji picture.
  EXPECT_EQ(c.duration, secs(3));
  ASSERT_TRUE(c.content);
  EXPECT_TRUE(std::holds_alternative<mc::ImageContent>(*c.content));
  // 240 px square in the middle of 1920 x 1080.
  EXPECT_FLOAT_EQ(c.transform.width, 240.0f / 1920);
  EXPECT_FLOAT_EQ(c.transform.height, 240.0f / 1080);
  EXPECT_FLOAT_EQ(c.transform.x, 0.5f - 120.0f / 1920);
  EXPECT_FLOAT_EQ(c.transform.y, 0.5f - 120.0f / 1080);

  // The same picture again: no second media item, and a lane above the first emoji.
  p = applied(p, *first);
  // The same request once more: the item with this path is already in the project, so only a clip
  // is added. Both clips start at 1 s and overlap, which puts the second on lane 1.
  const Result second = add_emoji(p, a);
  ASSERT_TRUE(second && second->size() == 1) << refusal(second);
  EXPECT_EQ(added(second).media_id, media->media.id);
  EXPECT_EQ(added(second).lane_index, 1);

  // Another look is another picture, 512 px square.
  a.look = em::EmojiLook::color;
  // Only the look differs. The colour path has no media item yet, so the answer holds two changes
  // again.
  const Result colour = add_emoji(p, a);
  ASSERT_TRUE(colour && colour->size() == 2) << refusal(colour);
  EXPECT_EQ(std::get<ch::MediaAdded>(colour->front()).media.path,
            "qm:emoji/color/thumbs-up/medium_dark");
  EXPECT_EQ(std::get<ch::MediaAdded>(colour->front()).media.width, 512u);
}

TEST(ClipAddEmoji, MovingEmojiIsAnEmojiPlayerCodeLayerInColor) {
  ClipAddEmoji a = emoji("grinning-face");
  a.moving = true;
  // A 3d look is asked for along with movement. The result is still a code layer that runs the
  // player, not an image clip.
  a.look = em::EmojiLook::three_d;
  a.turn = -12.5f;
  a.blink = false;
  a.speed = 0.5f;
  const Clip c = added(add_emoji(short_timeline(), a));
  EXPECT_EQ(c.label, "Grinning face");
  ASSERT_TRUE(c.content);
  const auto* code = std::get_if<mc::CodeContent>(&*c.content);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->preset, "emoji-player");
  // The player takes its settings as text: -12.5 becomes "-12.5" and false becomes "no". Motion
  // and loop weren't given and still appear with their defaults, 100 and "yes".
  EXPECT_EQ(code->vars.at("emoji"), "grinning-face");
  EXPECT_EQ(code->vars.at("turn"), "-12.5");
  EXPECT_EQ(code->vars.at("blink"), "no");
  EXPECT_EQ(code->vars.at("motion"), "100");
  EXPECT_EQ(code->vars.at("speed"), "0.5");
  EXPECT_EQ(code->vars.at("loop"), "yes");
  // Without a tone the key is left out altogether, not stored with an empty value.
  EXPECT_EQ(code->vars.count("tone"), 0u);
  EXPECT_FLOAT_EQ(c.transform.width, 240.0f / 1920);

  // Without the player page the code layer's own refusal comes back unchanged.
  EXPECT_EQ(refusal(qm_core::commands::clip::emoji_layer::add_emoji(
                short_timeline(), a, catalogue(), qm_core::logic::CodeLibrary{})),
            "no preset emoji-player (presets: )");
}

TEST(EmojiPlayerVars, NumbersWithTwoDecimalsAtMost) {
  qm_core::logic::EmojiSettings s;
  s.id = "thumbs-up";
  s.tone = em::SkinTone::light;
  const struct {
    float value;
    const char* text;
  } numbers[] = {{100, "100"}, {0.5f, "0.5"}, {1.25f, "1.25"}, {0, "0"}, {1.005f, "1"}};
  // Trailing zeros are dropped, so 0.5 stays "0.5" and not "0.50". 1.005 as a float lies just
  // below 1.005, so two decimals give 1.00, which is written as "1".
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.text);
    s.motion = n.value;
    EXPECT_EQ(qm_core::logic::emoji_player_vars(s).at("motion"), n.text);
  }
  EXPECT_EQ(qm_core::logic::emoji_player_vars(s).at("tone"), "light");
  EXPECT_EQ(qm_core::logic::emoji_player_vars(s).at("blink"), "yes");
}

TEST(EmojiSettingsOfClip, ReadsPicturesAndPlayerValuesBack) {
  // The clip itself is a plain image clip. The path of its media item is what says which emoji it
  // shows.
  auto picture = [](std::string path) {
    Clip c = with_media(clip(1, TrackKind::Images, 0, 3, ClipKind::Image), 1);
    c.content = ClipContent(mc::ImageContent{});
    MediaRef m = media(1, MediaKind::image, {});
    m.path = std::move(path);
    return project({c}, {m});
  };
  // Puts the given values into a code layer unchecked, so a case can hold text that the add
  // command wouldn't write, such as a speed of "fast".
  auto player = [](std::map<std::string, std::string> vars) {
    Clip c = clip(1, TrackKind::Shapes, 0, 3, ClipKind::Shape);
    mc::CodeContent code;
    code.preset = "emoji-player";
    code.vars = std::move(vars);
    c.content = ClipContent(code);
    return project({c});
  };
  auto settings = [](std::string id, em::EmojiLook look, std::optional<em::SkinTone> tone,
                     bool moving) {
    qm_core::logic::EmojiSettings s;
    s.id = std::move(id), s.look = look, s.tone = tone, s.moving = moving;
    return s;
  };
  // What the odd player values should read as: turn 20 is taken as given, "off" means no blinking,
  // the missing motion becomes 100, the unreadable speed becomes 1, and the unknown tone becomes
  // none.
  qm_core::logic::EmojiSettings played = settings("fire", em::EmojiLook::color, {}, true);
  played.turn = 20, played.blink = false, played.motion = 100, played.speed = 1;

  struct Case {
    const char* name;
    Project start;
    std::optional<qm_core::logic::EmojiSettings> want;
  };
  // Pictures are read strictly: an unknown look or tone in the path means that the clip isn't
  // taken for an emoji at all. Player values are read loosely, and a bad one falls back without
  // losing the rest.
  const Case cases[] = {
      {"3d picture with a tone", picture("qm:emoji/3d/waving-hand/dark"),
       settings("waving-hand", em::EmojiLook::three_d, em::SkinTone::dark, false)},
      {"color picture", picture("qm:emoji/color/fire"),
       settings("fire", em::EmojiLook::color, {}, false)},
      {"an unknown look", picture("qm:emoji/flat/fire"), std::nullopt},
      {"an unknown tone", picture("qm:emoji/3d/fire/green"), std::nullopt},
      {"another picture", picture("photo.png"), std::nullopt},
      {"player values; odd numbers and tones fall back",
       player({{"emoji", "fire"},
               {"turn", "20"},
               {"blink", "off"},
               {"speed", "fast"},
               {"tone", "green"}}),
       played},
      {"a plain shape", project({shape_clip(1)}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qm_core::logic::emoji_settings_of_clip(c.start, c.start.timeline.clips.front()),
              c.want);
  }

  const std::map<std::string, std::string> values{{"a", "no"},  {"b", "0"},    {"c", "yes"},
                                                  {"d", "2.5"}, {"e", "2.5x"}, {"f", "false"}};
  // For the values that are present, the fallback passed in is the opposite of the wanted answer,
  // so a value that was skipped would show up as a failure. The missing key has to return its
  // fallback.
  EXPECT_FALSE(qm_core::logic::var_flag(values, "a", true));
  EXPECT_FALSE(qm_core::logic::var_flag(values, "b", true));
  EXPECT_TRUE(qm_core::logic::var_flag(values, "c", false));
  EXPECT_FALSE(qm_core::logic::var_flag(values, "f", true));
  EXPECT_TRUE(qm_core::logic::var_flag(values, "missing", true));
  EXPECT_EQ(qm_core::logic::var_number(values, "d", 1), 2.5f);
  // The whole text must be a number. "2.5x" gives the fallback 1, not the 2.5 it starts with.
  EXPECT_EQ(qm_core::logic::var_number(values, "e", 1), 1.0f);
  EXPECT_EQ(qm_core::logic::tone_choice_error().message(),
            "tone is default, light, medium_light, medium, medium_dark, dark");
}

TEST(EmojiPlacePicture, MovingSettingsTurnAPictureIntoAPlayerOnShapes) {
  Clip pic = with_media(clip(1, TrackKind::Images, 0, 3, ClipKind::Image), 1);
  pic.content = ClipContent(mc::ImageContent{});
  // The picture runs from 0 to 3 s and the shape from 1 to 6 s, so the two overlap once the
  // picture moves over to the Shapes track, where lane 0 is then taken.
  const Project p = project({pic, shape_clip(2, 1, 5)}, {media(1, MediaKind::image, {})});
  qm_core::logic::EmojiSettings s;
  s.id = "fire";
  s.moving = true;
  s.look = em::EmojiLook::color;
  ChangeList out;
  // The function rewrites this copy in place, while p still holds the picture as it was.
  Clip c = pic;
  ASSERT_TRUE(qm_core::logic::emoji_place_picture(p, out, c, s, "Fire", player_library()));
  // The list stays empty because a player needs no media item; its page goes into the clip's
  // content.
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(c.track, TrackKind::Shapes);
  EXPECT_EQ(c.kind, ClipKind::Shape);
  EXPECT_EQ(c.lane_index, 1);  // above the shape it overlaps
  EXPECT_FALSE(c.media_id);
  EXPECT_EQ(c.label, "Fire");
  const auto& code = std::get<mc::CodeContent>(*c.content);
  // The page is stored with its placeholder still in it. The emoji's id is kept apart in vars,
  // where the settings can be read back and changed.
  EXPECT_EQ(code.html, "<div>{{emoji}}</div>");
  EXPECT_EQ(code.preset, "emoji-player");
  EXPECT_EQ(code.vars.at("emoji"), "fire");
}

// =====================================================================================
// Loop check
// =====================================================================================

using qm_core::logic::loop_check_issues;
using qm_core::logic::LoopIssue;

// A shape over the whole 0–10 s loop with the given keys (times in ms into the clip).
Project keyed_shape(std::vector<Keyframe> keys) {
  Clip c = shape_clip(1, 0, 10);
  // The label is what the issues report as the layer's name.
  c.label = "Badge";
  c.keyframes = std::move(keys);
  return project({c});
}

// Keeps the order of the issues, so comparing the names also checks the order in which they are
// reported.
std::vector<std::string> whats(const std::vector<LoopIssue>& issues) {
  std::vector<std::string> out;
  for (const LoopIssue& i : issues) out.push_back(i.what);
  return out;
}

TEST(LoopCheck, ComparesEachLayerAtTheTwoEnds) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* name;
    Project start;
    Names want;
  };
  // Music runs from 3 to 23 s, so it is missing at the start of the loop and playing at its end. A
  // visible layer with such a span is reported as appearing.
  Clip music = clip(4, TrackKind::Music, 3, 20, ClipKind::Music);
  // The video covers the whole loop and has no keys, so nothing but its moving picture can differ
  // between the two ends. It is reported as footage.
  Clip video = with_media(clip(5, TrackKind::Screen, 0, 10), 1);
  // A clip ending exactly at 10 s counts as seen at the end, while one starting at 10 s is outside
  // the loop. An opacity of 0.003 counts as invisible, so the layer disappears instead of
  // differing in opacity. Rotation is compared within a turn: 360 equals 0 and 359 doesn't. A move
  // of 0.001 of the canvas passes and 0.003 is reported.
  const Case cases[] = {
      {"nothing on the timeline", project({}), {}},
      {"a still shape joins", keyed_shape({}), {}},
      {"a title that starts inside the loop and runs past it",
       project({title(2, 2, 20)}),
       {"appears"}},
      {"a clip that ends exactly at the loop's end is seen there",
       project({shape_clip(1, 0, 10)}),
       {}},
      {"a clip that ends before the loop's end", project({shape_clip(1, 0, 9)}), {"disappears"}},
      {"a clip that starts at the loop's end", project({shape_clip(1, 10, 5)}), {}},
      {"faded to 0.003 before the end",
       keyed_shape({key(AnimProp::Opacity, 0, 1), key(AnimProp::Opacity, 9000, 0.003f)}),
       {"disappears"}},
      {"a whole turn",
       keyed_shape({key(AnimProp::Rotation, 0, 0), key(AnimProp::Rotation, 10000, 360)}),
       {}},
      {"359 degrees",
       keyed_shape({key(AnimProp::Rotation, 0, 0), key(AnimProp::Rotation, 10000, 359)}),
       {"rotation"}},
      {"moved 0.001",
       keyed_shape({key(AnimProp::X, 0, 0.4f), key(AnimProp::X, 10000, 0.401f)}),
       {}},
      {"moved 0.003",
       keyed_shape({key(AnimProp::X, 0, 0.4f), key(AnimProp::X, 10000, 0.403f)}),
       {"position"}},
      {"scaled",
       keyed_shape({key(AnimProp::Scale, 0, 1), key(AnimProp::Scale, 10000, 1.5f)}),
       {"size"}},
      {"half faded",
       keyed_shape({key(AnimProp::Opacity, 0, 1), key(AnimProp::Opacity, 10000, 0.5f)}),
       {"opacity"}},
      {"blur, depth and tilt in order",
       keyed_shape({key(AnimProp::Blur, 0, 0), key(AnimProp::Blur, 10000, 4),
                    key(AnimProp::Z, 0, 0), key(AnimProp::Z, 10000, 50),
                    key(AnimProp::RotateY, 0, 0), key(AnimProp::RotateY, 10000, 20)}),
       {"blur", "depth", "tilt"}},
      {"music never counts", project({music}), {}},
      {"video footage", project({video}, {media(1, MediaKind::video, 20)}), {"footage"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(whats(loop_check_issues(c.start, Time{}, secs(10))), c.want);
  }
}

TEST(LoopCheck, IssuesCarryTheirValuesAndNotes) {
  auto moved = loop_check_issues(
      keyed_shape({key(AnimProp::X, 0, 0.4f), key(AnimProp::X, 10000, 0.403f)}), Time{}, secs(10));
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].clip_id, cid(1));
  EXPECT_EQ(moved[0].layer, "Badge");
  // The move from 0.4 to 0.403 is 0.003 of the canvas, which the note gives as 0.3%.
  EXPECT_EQ(moved[0].note,
            "jumps 0.3% of the canvas at the join: end where it starts (same x and y in its last "
            "key as its first).");

  auto faded = loop_check_issues(
      keyed_shape({key(AnimProp::Opacity, 0, 1), key(AnimProp::Opacity, 10000, 0.5f)}), Time{},
      secs(10));
  ASSERT_EQ(faded.size(), 1u);
  EXPECT_EQ(faded[0].at_start, 1.0f);
  EXPECT_EQ(faded[0].at_end, 0.5f);
  EXPECT_EQ(faded[0].note, "opacity is 1.00 at the start and 0.50 at the end: make them the same.");

  auto appearing = loop_check_issues(project({title(2, 2, 20)}), Time{}, secs(10));
  ASSERT_EQ(appearing.size(), 1u);
  // For a layer that appears, the two values say whether it is seen, 0 for no and 1 for yes. The
  // title starts at 2 s, so it is absent at 0 and present at 10 s.
  EXPECT_EQ(appearing[0].at_start, 0.0f);
  EXPECT_EQ(appearing[0].at_end, 1.0f);
}

TEST(LoopCheck, LayerNames) {
  Clip labelled = title(1, 0, 1);
  labelled.label = "Intro";
  Clip blank_label = title(2, 0, 1);
  // A label of nothing but spaces counts as no label, so the name has to come from the text.
  blank_label.label = "  ";
  mc::TextContent text;
  // The first line is cut after 40 characters. The cut falls right after the space behind "on",
  // and that space stays in the name.
  text.text = "First line of a long title that runs on and on\r\nsecond";
  blank_label.content = ClipContent(text);
  Clip spaces = title(3, 0, 1);
  // Only the first line is looked at. It is blank here, so the name falls back to the clip kind,
  // "Title", although the second line has text.
  text.text = "   \nsecond";
  spaces.content = ClipContent(text);
  EXPECT_EQ(qm_core::logic::layer_name(labelled), "Intro");
  EXPECT_EQ(qm_core::logic::layer_name(blank_label), "First line of a long title that runs on ");
  EXPECT_EQ(qm_core::logic::layer_name(spaces), "Title");
}

// =====================================================================================
// As JSON calls, and the round trip
// =====================================================================================

TEST(LayerAddCommands, ReadAndRunAsJson) {
  const Project p = mixed();
  // The ids are written into the JSON text below. Clip 3 is the shape on the unlocked lane and
  // clip 7 the Film layer, so the calls that name a clip find the kind they need.
  const std::string seven = cid(7).to_string(), three = cid(3).to_string();
  // The built-in line and emoji catalogues carry no entries yet: those two calls read and
  // reach their lookups, which find nothing.
  const struct {
    const char* label;
    std::string text;
    std::string refused;
  } calls[] = {
      {"Add focus layer", R"({"command":"focus_layer_add","args":{"focus":{"shape":"spot"}}})", ""},
      {"Blur ramp",
       R"({"command":"clip_set_blur_ramp","args":{"clip_ids":[")" + three +
           R"("],"direction":"outwards"}})",
       ""},
      {"Trim path",
       R"({"command":"shape_trim_set","args":{"clip_ids":[")" + three + R"("],"end":0.5}})", ""},
      {"Add film look", R"({"command":"film_layer_add","args":{"look":"light_leak"}})", ""},
      {"Film look",
       R"({"command":"film_layer_set","args":{"clip_id":")" + seven + R"(","look":"dust"}})", ""},
      {"Add line",
       R"({"command":"clip_add_line","args":{"line":"oval","start":0,"color":"#00FF00"}})", ""},
      {"Add emoji",
       R"({"command":"clip_add_emoji","args":{"emoji":"fire","look":"color","start":1000000}})",
       ""},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.label);
    const CommandCall command = call(c.text);
    EXPECT_EQ(std::string(command.label()), c.label);
    // Run on the bare project each time, so the calls don't build on one another. An accepted call
    // must also answer at least one change; an empty list would mean that its arguments were lost
    // in reading.
    const Result r = command.apply(p);
    if (!c.refused.empty())
      EXPECT_EQ(refusal(r), c.refused);
    else
      EXPECT_TRUE(r && !r->empty()) << refusal(r);
  }
}

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

const std::vector<Row>& rows() {
  // A row holds a name, the function that builds the starting project and the function that lists
  // its steps. The clip ids in the steps have to match the project named in the same row.
  static const std::vector<Row> table = {
      {"focus_layer_add_above_the_title", short_timeline,
       [] {
         FocusLayerAdd a;
         a.above = cid(2);
         return std::vector{command(CommandCall{a})};
       }},
      {"clip_set_blur_ramp_twice", mixed,
       [] {
         ClipSetBlurRamp a;
         // The ramp goes on the shape and the screen video together. The second step takes it off
         // the shape, and clip 1 isn't named there.
         a.clip_ids = {cid(3), cid(1)};
         a.amount = 40;
         ClipSetBlurRamp off;
         off.clip_ids = {cid(3)};
         off.remove = true;
         return std::vector{command(CommandCall{a}), command(CommandCall{off})};
       }},
      {"shape_trim_set", mixed,
       [] {
         ShapeTrimSet a;
         a.clip_ids = {cid(3)};
         a.start = 0.25f;
         return std::vector{command(CommandCall{a})};
       }},
      {"film_layer_add_over_a_clip", short_timeline,
       [] {
         FilmLayerAdd a = film(mc::FilmLook::grain);
         // Clip 1 runs from 0 to 3 s in short_timeline, so this layer gets its span from the clip
         // and not the default 5 s.
         a.over = cid(1);
         return std::vector{command(CommandCall{a})};
       }},
      {"film_layer_set", mixed,
       [] {
         FilmLayerSet s;
         s.clip_id = cid(7);
         s.amount = 0.1f;
         return std::vector{command(CommandCall{s})};
       }},
      {"clip_add_line_translucent", short_timeline,
       [] {
         // The step below captures a by value because it runs after this function has returned. It
         // is an EditCall around run_line, not a command, so that the test's own line table is
         // used.
         const ClipAddLine a = line("marker-highlight");
         return std::vector{
             qm_core::edit::EditCall{"Add line", [a](const Project& p) { return run_line(p, a); }}};
       }},
      {"clip_add_emoji_picture_twice", short_timeline,
       [] {
         ClipAddEmoji a = emoji("thumbs-up");
         a.tone = em::SkinTone::light;
         const qm_core::edit::EditCall step{"Add emoji",
                                            [a](const Project& p) { return add_emoji(p, a); }};
         // The same step twice: the first adds the media item and a clip, and the second finds
         // that item and adds only a clip on the next lane.
         return std::vector{step, step};
       }},
  };
  return table;
}

QM_ROUND_TRIP_ROWS(LayerAdd, rows);

}  // namespace commands_layer_add_test
