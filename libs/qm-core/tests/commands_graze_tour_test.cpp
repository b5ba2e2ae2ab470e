// The graze tour: the layer it makes or takes over, its timing and keys, its settings' limits,
// the vignette, and the refusals in their order.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "commands/preset/motion.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/recipe/graze.hpp"
#include "qm/core/model/clip/content.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_graze_tour_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
namespace gr = qm_core::commands::recipe::graze;
using gr::ShotGrazeTour;
using gr::Spot;

// The default size has a ratio of 1.6. Passing std::nullopt leaves a side unknown, which is not
// the same as passing zero.
MediaRef picture(int n, std::optional<std::uint32_t> w = 1600,
                 std::optional<std::uint32_t> h = 1000) {
  MediaRef m = media(n, MediaKind::image, std::nullopt);
  m.width = w;
  m.height = h;
  return m;
}

// Sets the media id and leaves the other settings at their defaults, so a test changes just the
// one it is about.
ShotGrazeTour tour_media(int n) {
  ShotGrazeTour a;
  a.media_id = mid(n);
  return a;
}

// Times of one property's keys, and their values.
std::vector<std::int64_t> times(const Clip& c, AnimProp p) {
  std::vector<std::int64_t> out;
  for (const Keyframe& k : c.keyframes)
    if (k.property == p) out.push_back(k.time.us);
  return out;
}
std::vector<float> values(const Clip& c, AnimProp p) {
  // Uses the same filter and order as times, so position i here belongs to position i there.
  std::vector<float> out;
  for (const Keyframe& k : c.keyframes)
    if (k.property == p) out.push_back(k.value);
  return out;
}

// The tour is the first change in the list, either a clip added or a layer changed, in which case
// the after side is taken. A refusal is recorded as a failure and an empty clip returned, so the
// caller never reads a missing change.
Clip tour_of(const Result& r) {
  EXPECT_TRUE(r) << refusal(r);
  if (!r || r->empty()) return Clip{};
  if (const auto* a = std::get_if<ch::ClipAdded>(&r->front())) return a->clip;
  return changed(r->front()).after;
}

TEST(GrazeTour, APictureWithTheDefaults) {
  const Project p = project({}, {picture(1)});
  const Result r = gr::run(p, tour_media(1));
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 2u);
  const Clip t = tour_of(r);
  EXPECT_EQ(t.kind, ClipKind::Image);
  EXPECT_EQ(t.track, TrackKind::Images);
  EXPECT_EQ(t.start, Time::from_us(0));
  // Three rests and two moves fill the tour: 3 × 1.2 + 2 × 0.7 = 5 s.
  EXPECT_EQ(t.duration, Time::from_us(5000000));
  EXPECT_EQ(t.media_id, mid(1));
  EXPECT_EQ(t.lane_index, 0);
  // T = 0.7 s of travel, H = 1.2 s of rest.
  const std::vector<std::int64_t> at{0, 1200000, 1900000, 3100000, 3800000, 5000000};
  // Two keys per spot, one on arriving and one on leaving, so three spots give six times.
  for (AnimProp prop : {AnimProp::X, AnimProp::Y, AnimProp::RotateY, AnimProp::Rotation,
                        AnimProp::FocusX, AnimProp::FocusY})
    EXPECT_EQ(times(t, prop), at) << static_cast<int>(prop);
  // Focus has an extra key halfway through each move: 1.2 s + 0.35 s = 1.55 s, and 3.1 s + 0.35 s
  // = 3.45 s.
  EXPECT_EQ(times(t, AnimProp::Focus),
            (std::vector<std::int64_t>{0, 1200000, 1550000, 1900000, 3100000, 3450000, 3800000,
                                       5000000}));
  // The blur around the focus rises from 18 at rest to three times that, 54, in mid-move. The
  // layer's own blur peaks at the same keys and is zero at rest.
  EXPECT_EQ(values(t, AnimProp::Focus), (std::vector<float>{18, 18, 54, 18, 18, 54, 18, 18}));
  EXPECT_EQ(values(t, AnimProp::Blur), (std::vector<float>{0, 0, 36, 0, 0, 36, 0, 0}));
  // Fades take 0.3 s at each end, so the last one begins at 5 − 0.3 = 4.7 s.
  EXPECT_EQ(times(t, AnimProp::Opacity), (std::vector<std::int64_t>{0, 300000, 4700000, 5000000}));
  EXPECT_EQ(values(t, AnimProp::Opacity), (std::vector<float>{0, 1, 1, 0}));
  EXPECT_EQ(values(t, AnimProp::RotateY), (std::vector<float>{-20, -20, -11, -11, -16, -16}));
  EXPECT_EQ(values(t, AnimProp::Rotation), (std::vector<float>{-6, -6, -3, -3, -8, -8}));
  EXPECT_EQ(values(t, AnimProp::FocusX),
            (std::vector<float>{0.24f, 0.24f, 0.58f, 0.58f, 0.42f, 0.42f}));

  // Keys sorted by time; at one time they keep the order they were made in.
  for (std::size_t i = 1; i < t.keyframes.size(); ++i)
    EXPECT_LE(t.keyframes[i - 1].time, t.keyframes[i].time);
  // Several properties have a key at time 0, and X is made first. A sort that did not keep equal
  // times in order could put another one here.
  EXPECT_EQ(t.keyframes[0].property, AnimProp::X);
  using model::animation::Easing;
  namespace ez = model::animation::easing;
  // A key's easing shapes the stretch that follows it. The moves between spots begin at 1.2 s and
  // 3.1 s, so those two keys ease in and out, and the keys that begin a rest stay linear for an
  // even drift.
  for (const Keyframe& k : t.keyframes) {
    if (k.property != AnimProp::X) continue;
    const bool leaving = k.time.us == 1200000 || k.time.us == 3100000;
    const Easing want = leaving ? Easing{ez::ExpoInOut{}} : Easing{ez::Linear{}};
    EXPECT_EQ(k.easing, want) << k.time.us;
  }

  // Placement worked through the lean and turn for the first spot: 1600 × 1000 picture on 16:9.
  EXPECT_NEAR(t.transform.x, -0.284895, 1e-5);
  EXPECT_NEAR(t.transform.y, -1.228247, 1e-5);
  // Sizes are fractions of the frame, so the height is the width times the frame's ratio over the
  // picture's: 4.5 × (16 ÷ 9) ÷ 1.6 = 5.
  EXPECT_NEAR(t.transform.width, 4.5f, 1e-6);
  EXPECT_NEAR(t.transform.height, 5.0f, 1e-5);
  // The still transform repeats the values of the first keys, here −6 and below −20 for the turn,
  // so the layer is placed the same with or without its keys at the start.
  EXPECT_EQ(t.transform.rotation, -6);
  EXPECT_EQ(t.transform.rotate_x, 38);
  EXPECT_EQ(t.transform.rotate_y, -20);
  const std::vector<float> xs = values(t, AnimProp::X);
  EXPECT_NEAR(xs[0], -0.284895, 1e-5);
  // The slide is measured on the frame, not on the layer that is 4.5 frames wide: −0.284895 +
  // 0.035 = −0.249895.
  EXPECT_NEAR(xs[1], -0.249895, 1e-5) << "slides 3.5 % of the width while resting";
  EXPECT_NEAR(xs[2], -1.908901, 1e-5);

  ASSERT_TRUE(t.focus);
  EXPECT_EQ(t.focus->shape, model::focus::FocusShape::Lens);
  EXPECT_EQ(t.focus->blur, 18);
  EXPECT_EQ(t.focus->x, 0.24f);
  EXPECT_EQ(t.focus->falloff, model::blur_ramp::BlurRampFalloff::Linear);
  const auto* content = std::get_if<model::clip::ImageContent>(&*t.content);
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->fit, model::clip::ImageFit::contain);

  // The vignette is the second change, a clip of its own with the tour's start and length, so the
  // two come and go together.
  const auto* v = std::get_if<ch::ClipAdded>(&(*r)[1]);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->clip.label, "Vignette");
  EXPECT_EQ(v->clip.track, TrackKind::Shapes);
  EXPECT_EQ(v->clip.start, t.start);
  EXPECT_EQ(v->clip.duration, t.duration);
  // It reaches past the frame by 0.05 on both sides, from −0.05 to −0.05 + 1.1 = 1.05, so its edge
  // never shows.
  EXPECT_EQ(v->clip.transform.x, -0.05f);
  EXPECT_EQ(v->clip.transform.width, 1.1f);
  const auto* shade = std::get_if<model::clip::ShapeContent>(&*v->clip.content);
  ASSERT_NE(shade, nullptr);
  // A fill would cover the picture, so the shape has just the gradient, clear in the middle and
  // dark towards the rim.
  EXPECT_FALSE(shade->fill);
  ASSERT_TRUE(shade->gradient);
  EXPECT_EQ(shade->gradient->kind, model::clip::GradientKind::radial);
  EXPECT_EQ(shade->gradient->from, "#00000000");
  EXPECT_EQ(shade->gradient->to, "#000000D9");
}

TEST(GrazeTour, SpotsAndSettingsAreHeld) {
  const Project p = project({}, {picture(1)});
  // A half-second tour: T = 0.1 s (0.6·D ÷ n wins) and H = 0.1 s.
  ShotGrazeTour quick = tour_media(1);
  // Travel is the smaller of 0.7 s and 0.6 × length ÷ spots: 0.6 × 0.5 ÷ 3 = 0.1 s here. At the
  // default 5 s that share is 1 s, so 0.7 s wins. Rest takes what is left, (0.5 − 2 × 0.1) ÷ 3 =
  // 0.1 s.
  quick.duration = secs(0.5);
  EXPECT_EQ(times(tour_of(gr::run(p, quick)), AnimProp::X),
            (std::vector<std::int64_t>{0, 100000, 200000, 300000, 400000, 500000}));

  ShotGrazeTour many = tour_media(1);
  // The first spot lies outside the picture on both axes and is pulled to the nearest edge, 1.4 to
  // 1 and −2 to 0. The others are inside and count upwards, so the last value shows where the list
  // was cut.
  many.spots = {{1.4f, -2},   {0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}, {0.4f, 0.4f},
                {0.5f, 0.5f}, {0.6f, 0.6f}, {0.7f, 0.7f}, {0.8f, 0.8f}, {0.9f, 0.9f}};
  const Clip m = tour_of(gr::run(p, many));
  const std::vector<float> fx = values(m, AnimProp::FocusX);
  ASSERT_EQ(fx.size(), 16u) << "eight spots of ten";
  EXPECT_EQ(fx[0], 1.0f);
  EXPECT_EQ(values(m, AnimProp::FocusY)[0], 0.0f);
  // Position 15 is the leaving key of the eighth spot, so the spots at 0.8 and 0.9 are dropped
  // from the end.
  EXPECT_EQ(fx[15], 0.7f);

  ShotGrazeTour empty = tour_media(1);
  empty.spots = {};
  const Clip from_empty = tour_of(gr::run(p, empty));
  const Clip from_none = tour_of(gr::run(p, tour_media(1)));
  EXPECT_EQ(from_empty.keyframes, from_none.keyframes);
  EXPECT_EQ(from_empty.transform, from_none.transform);

  struct Case {
    const char* name;
    std::optional<float> zoom, tilt, focus;
    float width, rotate_x, blur, defocus;
  };
  // Values beyond a limit are pulled to it, not refused. The mid-move blur is tripled first and
  // limited after: a focus of 100 gives 300, held to 200, while the resting blur stays at 100.
  const Case cases[] = {
      {"zoom 20 is 8", 20.0f, {}, {}, 8, 38, 18, 54},
      {"zoom 0.1 is 0.6", 0.1f, {}, {}, 0.6f, 38, 18, 54},
      {"tilt 90 is 80", {}, 90.0f, {}, 4.5f, 80, 18, 54},
      {"focus 500 is 200", {}, {}, 500.0f, 4.5f, 38, 200, 200},
      {"focus 100 defocuses to 200, not 300", {}, {}, 100.0f, 4.5f, 38, 100, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShotGrazeTour a = tour_media(1);
    a.zoom = c.zoom, a.tilt = c.tilt, a.focus = c.focus;
    const Clip t = tour_of(gr::run(p, a));
    EXPECT_EQ(t.transform.width, c.width);
    EXPECT_EQ(t.transform.rotate_x, c.rotate_x);
    EXPECT_EQ(t.focus->blur, c.blur);
    // Position 2 is the halfway key of the first move, where the blur peaks.
    EXPECT_EQ(values(t, AnimProp::Focus)[2], c.defocus);
  }
}

TEST(GrazeTour, ProportionsComeFromTheMedia) {
  // The stored size is the size as shown, so a turned item is used as it stands.
  MediaRef turned = media(2, MediaKind::video, 10.0);
  turned.width = 1080;
  turned.height = 1920;
  turned.rotation = 90;
  const Project p =
      project({}, {picture(1, std::nullopt, std::nullopt), turned, picture(3, 1000, 0)});
  const float c = 16.0f / 9.0f;
  EXPECT_NEAR(tour_of(gr::run(p, tour_media(1))).transform.height, 4.5f * c / 1.6f, 1e-5)
      << "unknown size: 1.6 wide to 1 high";
  const Clip video = tour_of(gr::run(p, tour_media(2)));
  EXPECT_EQ(video.kind, ClipKind::Overlay);
  // The portrait size is used without swapping the sides for the 90 degree turn: 4.5 × 1.778 ×
  // 1920 ÷ 1080 is about 14.2. Swapped, it would come to 4.5.
  EXPECT_NEAR(video.transform.height, 4.5f * c * 1920.0f / 1080.0f, 1e-4);
  EXPECT_NEAR(tour_of(gr::run(p, tour_media(3))).transform.height, 4.5f * c / 1000.0f, 1e-6)
      << "a zero height counts as 1";

  Project tall = p;
  // The frame's ratio enters the height too: 4.5 × (9 ÷ 16) ÷ 1.6 is about 1.27, against 5 on the
  // wide frame.
  tall.aspect = model::project::Aspect::tall();
  EXPECT_NEAR(tour_of(gr::run(tall, tour_media(1))).transform.height, 4.5f * (9.0f / 16) / 1.6f,
              1e-5);
}

TEST(GrazeTour, AGivenLayerBecomesTheTour) {
  Clip layer = with_media(clip(5, TrackKind::Images, 2, 3, ClipKind::Image, 2), 1);
  // An old key and an expression that the tour must clear, since left in place they would go on
  // moving the layer on top of the tour's own keys.
  layer.keyframes = {key(AnimProp::Scale, 0, 2)};
  layer.expressions = {model::animation::Expression{model::animation::expression::Wiggle{}}};
  const Project p = project({layer}, {picture(1), picture(4, 500, 1000)});
  ShotGrazeTour a;
  a.clip_id = cid(5);
  a.media_id = mid(4);  // ignored: the layer has media of its own
  // A start and length that differ from the layer's 2 and 3 s, to show that a layer being taken
  // over keeps its own.
  a.start = secs(9);
  a.duration = secs(1);
  const Result r = gr::run(p, a);
  ASSERT_TRUE(r) << refusal(r);
  const auto& ch0 = changed(r->front());
  EXPECT_EQ(ch0.before, layer);
  const Clip& t = ch0.after;
  EXPECT_EQ(t.start, secs(2));
  EXPECT_EQ(t.duration, secs(3));
  EXPECT_EQ(t.lane_index, 2);
  EXPECT_EQ(t.kind, ClipKind::Image);
  EXPECT_EQ(t.media_id, mid(1));
  EXPECT_TRUE(t.expressions.empty());
  EXPECT_TRUE(times(t, AnimProp::Scale).empty());
  // A ratio of 1.6 comes from the layer's media 1. Had media 4 been used, at 500 ÷ 1000, the
  // height would be 16.
  EXPECT_NEAR(t.transform.height, 4.5f * 16 / 9 / 1.6f, 1e-5);
  // The vignette follows the layer's start as well, not the 9 s asked for.
  EXPECT_EQ(std::get<ch::ClipAdded>((*r)[1]).clip.start, secs(2));

  // A layer without media takes its proportions from `media_id` and keeps no media.
  Clip bare = clip(6, TrackKind::Images, 0, 2, ClipKind::Image);
  const Project q = project({bare}, {picture(4, 500, 1000)});
  ShotGrazeTour b;
  b.clip_id = cid(6);
  b.media_id = mid(4);
  const Clip tb = tour_of(gr::run(q, b));
  EXPECT_FALSE(tb.media_id);
  EXPECT_NEAR(tb.transform.height, 4.5f * 16 / 9 / 0.5f, 1e-4);
  // The clip still exists, but now neither it nor the arguments name any media to take proportions
  // from, so the tour is refused.
  b.media_id.reset();
  EXPECT_EQ(refusal(gr::run(q, b)), "give media_id (an image) or clip_id");
}

TEST(GrazeTour, LanesAndLocks) {
  const Project p = project({clip(1, TrackKind::Images, 0, 10, ClipKind::Image, 0),
                             clip(2, TrackKind::Images, 4, 10, ClipKind::Image, 3),
                             clip(3, TrackKind::Images, 5, 1, ClipKind::Image, 7)},
                            {picture(1)});
  // The new lane is one above the highest that overlaps, 3 + 1. Lanes 1 and 2 are empty but not
  // used, as the tour would then lie under the clip on lane 3.
  EXPECT_EQ(tour_of(gr::run(p, tour_media(1))).lane_index, 4)
      << "above the overlapping lanes 0 and 3; lane 7 starts after the tour ends";
  Project locked = p;
  // Lane 4 is where the tour would land. A lock there refuses it rather than sending it on to lane
  // 5.
  lock(locked, TrackKind::Images, 4);
  EXPECT_EQ(gr::run(locked, tour_media(1)).error(), CoreError::lane_locked(TrackKind::Images, 4));
  Project shade_locked = p;
  // The picture's own lane is open here, yet a lock on the vignette's lane refuses the tour as a
  // whole.
  lock(shade_locked, TrackKind::Shapes, 0);
  EXPECT_EQ(gr::run(shade_locked, tour_media(1)).error(),
            CoreError::lane_locked(TrackKind::Shapes, 0));
}

TEST(GrazeTour, RefusalsInOrder) {
  MediaRef sound = media(2, MediaKind::audio, 5.0);
  Project p = project({with_media(clip(5, TrackKind::Images, 0, 3, ClipKind::Image, 1), 1)},
                      {picture(1), sound});
  // Locks the lane that holds clip 5. Rows that tour media 1 without a clip would land above it,
  // on lane 2, so this lock is not what stops them.
  lock(p, TrackKind::Images, 1);
  struct Case {
    const char* name;
    ShotGrazeTour args;
    CoreError want;
  };
  auto args = [](std::optional<int> media, std::optional<int> clip, double start = 0,
                 std::optional<double> length = std::nullopt) {
    ShotGrazeTour a;
    if (media) a.media_id = mid(*media);
    if (clip) a.clip_id = cid(*clip);
    a.start = secs(start);
    if (length) a.duration = secs(*length);
    return a;
  };
  const std::string span = "start must be ≥ 0 and the length positive";
  // Some rows break two rules, or pair a bad clip with good media, to pin down which check speaks
  // first. Clip 9 is refused although media 1 exists, and the sound is refused for its kind before
  // its start of −1 is looked at.
  const Case cases[] = {
      {"no such clip", args(1, 9), CoreError::not_found("clip", cid(9))},
      {"a clip on a locked lane", args(1, 5), CoreError::lane_locked(TrackKind::Images, 1)},
      {"nothing to tour", args({}, {}), CoreError::invalid("give media_id (an image) or clip_id")},
      {"no such media", args(7, {}), CoreError::not_found("media", mid(7))},
      {"a sound, even with a bad start", args(2, {}, -1),
       CoreError::invalid("a graze tour needs a picture or a video")},
      {"a negative start", args(1, {}, -1), CoreError::invalid(span)},
      {"a zero length", args(1, {}, 0, 0), CoreError::invalid(span)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = gr::run(p, c.args);
    // Stops the test on an unexpected success, because the next line reads an error that would not
    // be there.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.want) << r.error().message();
  }
}

TEST(GrazeTour, AsACameraMoveOverALayer) {
  Clip layer = with_media(clip(5, TrackKind::Images, 1, 4, ClipKind::Image), 1);
  qm_core::edit::Document doc(project({layer}, {picture(1)}));
  const auto calls =
      qm_core::commands::preset::motion::camera_move_calls("graze_tour", layer, 1.0f);
  ASSERT_TRUE(calls);
  // The calls are applied one after another to the same document, so a later one works on what the
  // earlier ones left.
  for (const auto& c : *calls) ASSERT_TRUE(doc.apply(c)) << c.name();
  const Clip& t = find(doc.project(), cid(5));
  ASSERT_TRUE(t.media_shot);
  EXPECT_EQ(t.media_shot->kind, "graze_tour");
  EXPECT_EQ(t.transform.width, 4.5f);
  // Key times count from the layer's start: the 4 s layer begins at 1 s, and its last key is at 4
  // s, not 5 s.
  EXPECT_EQ(times(t, AnimProp::Opacity).back(), 4000000);
  // The layer itself became the tour, so the vignette is the one clip added.
  EXPECT_EQ(doc.project().timeline.clips.size(), 2u);
}

Project a_picture() { return project({}, {picture(1)}); }
Project a_layer() {
  return project({with_media(clip(5, TrackKind::Images, 1, 4, ClipKind::Image), 1)}, {picture(1)});
}

const std::vector<qm_test::round_trip::Row>& rows() {
  using qm_test::round_trip::command;
  static const std::vector<qm_test::round_trip::Row> r = {
      {"graze_tour_of_a_picture", a_picture, [] { return std::vector{command(tour_media(1))}; }},
      {"graze_tour_of_a_layer", a_layer,
       [] {
         // Gives no media id, so the proportions must come from the media the layer already has.
         ShotGrazeTour a;
         a.clip_id = cid(5);
         return std::vector{command(a)};
       }},
  };
  return r;
}

QM_ROUND_TRIP_ROWS(GrazeTour, rows);

}  // namespace commands_graze_tour_test
