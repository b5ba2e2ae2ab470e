// Small shared routines: clip effect checks and play ranges, picture times, rescale
// detection, group order, code input order, the canvas size, animated pictures, the caption
// font, recordings under layers, keyframe setting and spreading texts over time.
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "qm/core/logic/canvas.hpp"
#include "qm/core/logic/clip_queries.hpp"
#include "qm/core/logic/code_input_order.hpp"
#include "qm/core/logic/cut_times.hpp"
#include "qm/core/logic/group_order.hpp"
#include "qm/core/logic/rect_size.hpp"
#include "qm/core/logic/track_name_order.hpp"
#include "qm/core/logic/uniform_rescale.hpp"
#include "support/logic_fixtures.hpp"

namespace logic_shared_routines_test {

using namespace qm_test::logic;
namespace logic = qm_core::logic;
using model::clip_effect::ClipEffect;
using model::clip_effect::EffectSpan;

// Gives "ok" or the error message, so passing and failing checks compare the same way.
template <class R>
std::string why(const R& r) {
  return r ? "ok" : r.error().message();
}

TEST(LogicShared, ClipEffectPlayRange) {
  struct Row {
    EffectSpan span;
    std::optional<Time> length, at;
    Time start, duration;
    std::pair<Time, Time> expected;
  };
  // The range always stays inside the clip. A 2 s outro on a 1 s clip is cut to 10–11 s. A 2 s
  // effect placed at 9 s in a 10 s clip is pulled back to 8–10 s, and one placed at −3 s starts at
  // 0. A length of zero still plays for 1 µs.
  const Row rows[] = {
      {EffectSpan::Outro, s(2), {}, s(10), s(1), {s(10), s(11)}},
      {EffectSpan::Length, s(2), s(9), s(0), s(10), {s(8), s(10)}},
      {EffectSpan::Length, s(2), s(-3), s(0), s(10), {s(0), s(2)}},
      {EffectSpan::Intro, {}, {}, s(0), s(10), {s(0), ms(600)}},
      {EffectSpan::Whole, {}, {}, s(4), s(2), {s(4), s(6)}},
      {EffectSpan::Intro, us(0), {}, s(0), s(10), {s(0), us(1)}},
  };
  for (const Row& r : rows) {
    ClipEffect e;
    e.span = r.span;
    e.length = r.length;
    e.at = r.at;
    // The last argument is the length used when the effect sets none, which is how the bare Intro
    // row comes to end at 600 ms.
    EXPECT_EQ(e.play_range(r.start, r.duration, ms(600)), r.expected) << int(r.span);
  }
}

TEST(LogicShared, ClipEffectAndPictureTimeChecks) {
  ClipEffect e;
  EXPECT_EQ(why(e.check()), "ok");
  e.amount = 1.5f;
  EXPECT_EQ(why(e.check()), "amount is 0–1");
  // Negative zero compares equal to zero, so it passes the lower bound.
  e.amount = -0.0f;
  EXPECT_EQ(why(e.check()), "ok");
  // check() refuses a zero length, whereas play_range() above copes with one by playing 1 µs.
  e.length = Time{};
  EXPECT_EQ(why(e.check()),
            "an effect's length is more than nothing, and it starts at or after the clip");

  model::clip_effect::ClipTime t;
  // The lower bound of −2,000,000 µs is itself allowed; one microsecond further is not.
  t.offset = -2000000;
  EXPECT_EQ(why(t.check("Echo")), "ok");
  t.offset = -2000001;
  EXPECT_EQ(why(t.check("Echo")), "Echo: a time offset goes from −2 s to 0");
  // The offset is made valid again so that hold is the only thing left to complain about.
  t.offset = 0;
  t.hold = 1.5f;
  EXPECT_EQ(why(t.check("Echo")), "Echo: hold sits at 0–1");

  model::clip_effect::ClipEffectSettings settings;
  for (const char* id : {"a", "b", "b"}) {
    settings.controls.emplace_back();
    settings.controls.back().id = id;
  }
  // The pair is a found flag and an index. A repeated id gives its first index, and an unknown one
  // gives false with the list size, 3. Letter case matters.
  EXPECT_EQ(settings.control_index("b"), (std::pair<bool, std::size_t>{true, 1}));
  EXPECT_EQ(settings.control_index("B"), (std::pair<bool, std::size_t>{false, 3}));
  // A zero height is refused even though the width is positive.
  EXPECT_EQ(why(logic::check_rect_size({0, 0, 0.5f, 0})), "rect width and height must be positive");
}

TEST(LogicShared, UniformRescale) {
  std::vector<logic::LayerBox> boxes;
  // The first four numbers are the box now and the last four the box before. Positions go from x
  // to 2x + 0.05 across and 2x + 0.01 down, and sizes double from 0.1 × 0.2 to 0.2 × 0.4, so one
  // scale and one offset explain all three.
  for (float x : {0.1f, 0.2f, 0.3f})
    boxes.push_back({x * 2 + 0.05f, x * 2 + 0.01f, 0.2f, 0.4f, false, x, x, 0.1f, 0.2f});
  const auto r = logic::detect_uniform_rescale(boxes);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->scale_x, 2, 1e-5);
  EXPECT_NEAR(r->offset_x, 0.05f, 1e-5);
  EXPECT_NEAR(r->offset_y, 0.01f, 1e-5);
  EXPECT_NEAR(r->smaller, 2, 1e-5);
  // This box moved from 0.2 to 0.25 and kept its size. A single box that does not fit the shared
  // scale is enough to get no result.
  boxes[1] = {0.25f, 0.25f, 0.1f, 0.2f, false, 0.2f, 0.2f, 0.1f, 0.2f};  // only moved
  EXPECT_FALSE(logic::detect_uniform_rescale(boxes));
}

TEST(LogicShared, GroupsAndCodeInputOrder) {
  const Clip caption = clip_on(TrackKind::Captions, 0, s(0), s(1));
  const Clip screen = clip_on(TrackKind::Screen, 0, s(0), s(1));
  model::timeline::Timeline t;
  // The caption is listed first, but lane_stack() puts Screen 0 below Captions 0, so the stack and
  // not the clip order decides.
  t.clips = {caption, screen};
  const auto stack = t.lane_stack();
  const Clip* a[] = {&t.clips[0]};
  const Clip* b[] = {&t.clips[1]};
  // The group whose top lane is higher sorts first, so the caption group comes before the screen
  // group.
  EXPECT_TRUE(logic::groups_by_top_lane(stack, a, b));
  EXPECT_FALSE(logic::groups_by_top_lane(stack, b, a));

  // The first two times are 0.0005 apart and count as the same moment, which leaves the value to
  // decide. The third time is text, not a number, and reads as 0, so it sorts ahead of both.
  const std::vector<nlohmann::json> events = {
      {{"at", 1.0}, {"value", true}}, {{"at", 1.0005}, {"value", false}}, {{"at", "x"}}};
  EXPECT_TRUE(logic::code_input_order(events, 1, 0));  // same time: false first
  EXPECT_TRUE(logic::code_input_order(events, 2, 0));  // a missing time is 0
  EXPECT_FALSE(logic::code_input_order(events, 0, 0));
  EXPECT_TRUE(logic::display_name_less(TrackKind::Music, TrackKind::Screen));
  // A cut on the edge of the range, here 1 s, is not inside it, and the repeated 3 s comes back
  // once.
  EXPECT_EQ(logic::cut_times_inside({s(3), s(1), s(3)}, s(1), s(5)), (std::vector<Time>{s(3)}));
}

TEST(LogicShared, CanvasAnimatedPicturesAndCaptionFont) {
  using model::project::Aspect;
  struct Row {
    Aspect aspect;
    std::pair<float, float> size;
  };
  // The shorter side is always 1080 and the longer one follows from the ratio, so 3:1 gives 3 ×
  // 1080 = 3240 across. A ratio with a zero side falls back to a square instead of dividing by
  // zero.
  const Row rows[] = {{Aspect::wide(), {1920, 1080}},       {Aspect::tall(), {1080, 1920}},
                      {Aspect::square(), {1080, 1080}},     {Aspect::portrait(), {1080, 1350}},
                      {Aspect::custom(3, 1), {3240, 1080}}, {Aspect::custom(1, 3), {1080, 3240}},
                      {Aspect::custom(0, 9), {1080, 1080}}};
  for (const Row& r : rows) {
    model::project::Project p;
    p.aspect = r.aspect;
    EXPECT_EQ(p.canvas_size(), r.size) << p.aspect.width << ":" << p.aspect.height;
  }
  // Only the text after the last dot counts, in any letter case. A name that is nothing but .png
  // still has that extension, while one ending in a dot has none.
  for (auto [path, animated] : {std::pair{"clips/intro.GIF", true},
                                {"archive.tar.gz", false},
                                {".png", true},
                                {"image.", false},
                                {"noext", false},
                                {"a.webp", true},
                                {"a.apng", true},
                                {"a.jpg", false}})
    EXPECT_EQ(logic::may_be_animated_image(path), animated) << path;

  model::project::Project p;
  p.presentation.brand = model::brand::Brand{};
  // A brand font made only of spaces counts as unset. One with other characters is passed on
  // untrimmed, and a font set in the look itself wins over the brand.
  p.presentation.brand->body_font = "  ";
  qm_core::commands::captions::captions_generate::CaptionLook look;
  EXPECT_FALSE(logic::caption_settings_with_brand_font(look, p).font);
  p.presentation.brand->body_font = " Inter ";
  EXPECT_EQ(logic::caption_settings_with_brand_font(look, p).font, " Inter ");
  look.font = "Anton";
  EXPECT_EQ(logic::caption_settings_with_brand_font(look, p).font, "Anton");
}

TEST(LogicShared, RecordingUnderALayer) {
  auto recorded = media_of(s(60));
  recorded.input = "input.json";
  // The layer covers 2–6 s. The camera shares 2–5 s with it and the screen clip 3–6 s, so both
  // overlap by 3 s and the tie goes to the screen clip, listed first.
  Clip layer = clip_on(TrackKind::Titles, 0, s(2), s(4));
  Clip cam = clip_on(TrackKind::Camera, 0, s(0), s(5));   // overlaps 3 s
  Clip screen = clip_on(TrackKind::Screen, 0, s(3), s(9));  // overlaps 3 s
  Clip touch = clip_on(TrackKind::Screen, 1, s(6), s(9));   // touches the end only
  // The ids are set before project_with receives the clips, so the clips in p carry them. The
  // checks below compare against addresses in p.timeline.clips, not these locals.
  cam.media_id = screen.media_id = touch.media_id = recorded.id;
  auto p = project_with({layer, screen, cam, touch}, {recorded});
  EXPECT_EQ(p.recording_under(p.timeline.clips[0]), &p.timeline.clips[1]);
  // The screen clip now shares only 4–6 s, so the camera's 3 s win.
  p.timeline.clips[1].start = s(4);  // now 2 s
  EXPECT_EQ(p.recording_under(p.timeline.clips[0]), &p.timeline.clips[2]);
  EXPECT_TRUE(logic::clip_has_recording(p, p.timeline.clips[2]));
  // The layer was not given the recorded media, so it has no recording of its own even though one
  // lies under it.
  EXPECT_FALSE(logic::clip_has_recording(p, p.timeline.clips[0]));
}

TEST(LogicShared, SetKeyframeAndSpread) {
  using model::animation::AnimProp;
  using model::animation::Keyframe;
  std::vector<Keyframe> keys = {Keyframe{AnimProp::Y, s(1), 1},
                                Keyframe{AnimProp::X, s(2), 2, {}, true}};
  // A key of the same property at the same time is replaced whole, not added beside the old one.
  // The next call finds no X key at 1 s, since the key there belongs to Y, so it inserts one ahead
  // of it and the list stays in time order.
  logic::set_keyframe(keys, AnimProp::X, s(2), {}, 5);
  logic::set_keyframe(keys, AnimProp::X, s(1), {}, 4);
  EXPECT_EQ(keys,
            (std::vector<Keyframe>{Keyframe{AnimProp::X, s(1), 4}, Keyframe{AnimProp::Y, s(1), 1},
                                   Keyframe{AnimProp::X, s(2), 5}}));

  const std::vector<std::string> four = {"a", "b", "c", "d"};
  // Starts are spread over the first 80% of the time: 8 s for four texts is a step of 2 s, giving
  // 0, 2, 4 and 6 s. The last text therefore still has 4 s left. A single text starts at 0.
  const auto spread = logic::spread_over_duration(four, s(10));
  ASSERT_EQ(spread.size(), 4u);
  EXPECT_EQ(spread[3], (std::pair<std::string, Time>{"d", s(6)}));
  EXPECT_EQ(spread[1].second, s(2));
  EXPECT_EQ(logic::spread_over_duration(std::vector<std::string>{"x"}, s(10))[0].second, Time{});
  EXPECT_TRUE(logic::spread_over_duration({}, s(10)).empty());
  // Even 80% of the limit cannot be multiplied by 3 within 64 bits, so the order of the arithmetic
  // matters. The exact value ends in 483.75 and is rounded down.
  const auto far =
      logic::spread_over_duration(four, Time{std::numeric_limits<std::int64_t>::max()});
  EXPECT_EQ(far[3].second.us, 5534023222112865483);  // 3/4 of 80% of the limit, no overflow
}

}  // namespace logic_shared_routines_test
