// A layer's Focus: the settings a call gives, the refusals of the three focus commands, the
// keys a focus pull and a Follow bake write, and the thinning of a Follow path. The refusal
// texts are what people and agents read, so they are pinned exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_media_shot.hpp"
#include "qm/core/commands/clip/clip_set_focus.hpp"
#include "qm/core/commands/clip/clip_set_follow.hpp"
#include "qm/core/commands/clip/clip_set_privacy.hpp"
#include "logic/focus.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_focus_test {

using namespace qm_test::clips;
namespace mc = qm_core::model::clip;
namespace mf = qm_core::model::focus;
namespace easing = qm_core::model::animation::easing;
using mf::FocusFollow;
using mf::FocusShape;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_set_focus::ClipFocusBakeFollow;
using qm_core::commands::clip::clip_set_focus::ClipFocusPull;
using qm_core::commands::clip::clip_set_focus::ClipSetFocus;
using qm_core::commands::clip::clip_set_focus::FocusSample;
using qm_core::model::animation::Easing;

constexpr const char* kNotAPicture =
    "focus goes on a layer with a picture: text, a shape, a picture, a logo or a video";
const float kNan = std::nanf("");

// A title from 1 s to 5 s: keyframe times are counted from its start.
Clip layer(int n = 1) { return title(n, 1, 4); }

Clip tilted(Clip c, float rotate_x = 20, float rotate_y = 0) {
  c.transform.rotate_x = rotate_x;
  c.transform.rotate_y = rotate_y;
  return c;
}

Clip with_focus(Clip c, mf::Focus f = {}) {
  c.focus = f;
  return c;
}

Clip focus_layer(int n) {
  Clip c = clip(n, TrackKind::Effects, 1, 4, ClipKind::Effect);
  c.content = mc::ClipContent::FocusLayer{};
  return c;
}

Clip with_keys(Clip c, std::vector<Keyframe> keys) {
  c.keyframes = std::move(keys);
  return c;
}

Keyframe linear_key(AnimProp p, std::int64_t ms, float value) {
  Keyframe k = key(p, ms, value);
  k.easing = easing::Linear{};
  return k;
}

Keyframe eased_key(AnimProp p, std::int64_t us, float value, Easing e = easing::EaseInOut{}) {
  Keyframe k;
  k.property = p;
  k.time = Time::from_us(us);
  k.value = value;
  k.easing = std::move(e);
  return k;
}

// A screen recording whose file keeps its pointer log, and a camera clip whose file does not.
MediaRef recorded(int n) {
  MediaRef m = media(n, MediaKind::video, 60);
  m.input = "input.json";
  return m;
}

ClipSetFocus set(std::vector<ClipId> ids) {
  ClipSetFocus a;
  a.clip_ids = std::move(ids);
  return a;
}

Clip after_of(const Result& r, std::size_t i = 0) {
  if (!r || r->size() <= i) {
    ADD_FAILURE() << "no change " << i << (r ? "" : ": " + r.error().message());
    return Clip{};
  }
  return changed((*r)[i]).after;
}

// ---- the Focus a call gives ----

TEST(FocusFromArgs, StartValuesShapeClampAndAngle) {
  struct Case {
    const char* name;
    Clip clip;
    ClipSetFocus args;
    FocusShape shape;
    float blur;
    float angle;
  };
  auto with = [](auto fill) {
    ClipSetFocus a = set({cid(1)});
    fill(a);
    return a;
  };
  mf::Focus lens_150;
  lens_150.shape = FocusShape::Lens;
  lens_150.blur = 150;
  mf::Focus turned;
  turned.angle = 400;  // as stored; only a given angle is wrapped
  const Case cases[] = {
      {"blur 150, flat layer: a Band held to 120", layer(), with([](auto& a) { a.blur = 150; }),
       FocusShape::Band, 120, 0},
      {"blur 150, tilted layer: a Lens keeps it", tilted(layer()),
       with([](auto& a) { a.blur = 150; }), FocusShape::Lens, 150, 0},
      {"turned sideways counts as tilted", tilted(layer(), 0, -10), with([](auto&) {}),
       FocusShape::Lens, 24, 0},
      {"upright is flat", tilted(layer(), 0, 0), with([](auto&) {}), FocusShape::Band, 24, 0},
      {"a NaN tilt counts as tilted", tilted(layer(), kNan), with([](auto&) {}), FocusShape::Lens,
       24, 0},
      {"a given shape wins over the tilt", tilted(layer()),
       with([](auto& a) { a.shape = FocusShape::Spot; }), FocusShape::Spot, 24, 0},
      {"a Lens of 150 turned into a Band is held to 120", with_focus(layer(), lens_150),
       with([](auto& a) { a.shape = FocusShape::Band; }), FocusShape::Band, 120, 0},
      {"the clip's Lens is kept with its blur", with_focus(layer(), lens_150),
       with([](auto& a) { a.sharp = 0.9f; }), FocusShape::Lens, 150, 0},
      {"angle -30 becomes 330", layer(), with([](auto& a) { a.angle = -30; }), FocusShape::Band, 24,
       330},
      {"angle 725 becomes 5", layer(), with([](auto& a) { a.angle = 725; }), FocusShape::Band, 24,
       5},
      {"angle 720 becomes 0", layer(), with([](auto& a) { a.angle = 720; }), FocusShape::Band, 24,
       0},
      {"the clip's own angle stays as it is", with_focus(layer(), turned), with([](auto&) {}),
       FocusShape::Band, 24, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto f = qm_core::logic::focus_from_args(c.args, c.clip);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->shape, c.shape);
    EXPECT_EQ(f->blur, c.blur);
    EXPECT_EQ(f->angle, c.angle);
  }
  // The fields a call leaves out keep the clip's values; `remove` gives no Focus at all.
  mf::Focus own;
  own.x = 0.1f;
  own.look = mf::FocusLook::Bokeh;
  ClipSetFocus y_only = set({cid(1)});
  y_only.y = 0.9f;
  mf::Focus want = own;
  want.y = 0.9f;
  EXPECT_EQ(qm_core::logic::focus_from_args(y_only, with_focus(layer(), own)), want);
  y_only.remove = true;
  EXPECT_EQ(qm_core::logic::focus_from_args(y_only, with_focus(layer(), own)), std::nullopt);
}

// ---- clip_set_focus ----

TEST(ClipSetFocus, NumbersOutOfRangeComeFirstInFieldOrder) {
  struct Case {
    const char* name;
    void (*fill)(ClipSetFocus&);
    CoreError error;
  };
  const Case cases[] = {
      {"blur 250, even for a Lens",
       [](ClipSetFocus& a) {
         a.shape = FocusShape::Lens;
         a.blur = 250;
       },
       CoreError::out_of_range("blur", 0, 200, 250)},
      {"blur below 0", [](ClipSetFocus& a) { a.blur = -1; },
       CoreError::out_of_range("blur", 0, 200, -1)},
      {"blur before sharp",
       [](ClipSetFocus& a) {
         a.sharp = 2;
         a.blur = 201;
       },
       CoreError::out_of_range("blur", 0, 200, 201)},
      {"sharp", [](ClipSetFocus& a) { a.sharp = 1.5f; },
       CoreError::out_of_range("sharp", 0, 1, 1.5f)},
      {"softness NaN", [](ClipSetFocus& a) { a.softness = std::nanf(""); },
       CoreError::out_of_range("softness", 0, 1, std::nanf(""))},
      {"x below 0", [](ClipSetFocus& a) { a.x = -0.1f; },
       CoreError::out_of_range("x", 0, 1, -0.1f)},
      {"y infinite", [](ClipSetFocus& a) { a.y = std::numeric_limits<float>::infinity(); },
       CoreError::out_of_range("y", 0, 1, std::numeric_limits<float>::infinity())},
      {"smoothing", [](ClipSetFocus& a) { a.smoothing = 1.01f; },
       CoreError::out_of_range("smoothing", 0, 1, 1.01f)},
      {"start", [](ClipSetFocus& a) { a.start = -2; }, CoreError::out_of_range("start", 0, 1, -2)},
      {"end", [](ClipSetFocus& a) { a.end = 3; }, CoreError::out_of_range("end", 0, 1, 3)},
      {"a range before the angle",
       [](ClipSetFocus& a) {
         a.angle = std::nanf("");
         a.end = 3;
       },
       CoreError::out_of_range("end", 0, 1, 3)},
      {"angle not finite", [](ClipSetFocus& a) { a.angle = std::nanf(""); },
       CoreError::invalid("angle must be a number of degrees")},
      {"numbers before a missing clip",
       [](ClipSetFocus& a) {
         a.clip_ids = {cid(9)};
         a.x = 2;
       },
       CoreError::out_of_range("x", 0, 1, 2)},
  };
  const Project p = project({layer()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipSetFocus a = set({cid(1)});
    c.fill(a);
    const Result r = run(p, a);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  ClipSetFocus edges = set({cid(1)});
  edges.blur = 200;
  edges.sharp = 0;
  edges.end = 1;
  edges.angle = -1e9f;
  EXPECT_TRUE(run(p, edges));
}

TEST(ClipSetFocus, WhichLayersTakeItAndWhatFollowNeeds) {
  struct Case {
    const char* name;
    Clip clip;
    void (*fill)(ClipSetFocus&);
    std::string refused;  // "" when it passes
  };
  auto with_content = [](Clip c, mc::ClipContent content) {
    c.content = std::move(content);
    return c;
  };
  Clip recording = with_media(clip(1, TrackKind::Screen, 1, 4), 1);
  Clip camera = with_media(clip(1, TrackKind::Camera, 1, 4, ClipKind::CameraVideo), 2);
  auto none = [](ClipSetFocus&) {};
  const Case cases[] = {
      {"a title", layer(), none, ""},
      {"a screen recording", recording, none, ""},
      {"a shape",
       with_content(clip(1, TrackKind::Shapes, 1, 4, ClipKind::Shape), mc::ShapeContent{}), none,
       ""},
      {"music", clip(1, TrackKind::Music, 1, 4, ClipKind::Music), none, kNotAPicture},
      {"interaction sounds",
       clip(1, TrackKind::InteractionSounds, 1, 4, ClipKind::InteractionSound), none, kNotAPicture},
      {"a colour layer",
       with_content(clip(1, TrackKind::Effects, 1, 4, ClipKind::Effect), mc::ColorLayerContent{}),
       none, kNotAPicture},
      {"a film look",
       with_content(clip(1, TrackKind::Effects, 1, 4, ClipKind::Effect), mc::FilmContent{}), none,
       kNotAPicture},
      {"a focus layer gets a Band", focus_layer(1), none, ""},
      {"a focus layer can't be removed", focus_layer(1), [](ClipSetFocus& a) { a.remove = true; },
       "a focus layer is its Focus: delete the layer (clip_delete) to take it off"},
      {"a tilted focus layer would get a Lens", tilted(focus_layer(1)), none,
       "a focus layer blurs the flat picture below it: Band, Spot or Fade (Lens needs a tilted "
       "layer)"},
      {"a Lens asked of a focus layer", focus_layer(1),
       [](ClipSetFocus& a) { a.shape = FocusShape::Lens; },
       "a focus layer blurs the flat picture below it: Band, Spot or Fade (Lens needs a tilted "
       "layer)"},
      {"a tilted focus layer given a Spot", tilted(focus_layer(1)),
       [](ClipSetFocus& a) { a.shape = FocusShape::Spot; }, ""},
      {"Follow off needs no recording", layer(),
       [](ClipSetFocus& a) { a.follow = FocusFollow::Off; }, ""},
      {"Follow pointer on a title", layer(),
       [](ClipSetFocus& a) { a.follow = FocusFollow::Pointer; },
       "Follow needs a recording made in Quillmont, which keeps where the pointer went"},
      {"Follow clicks on a video without a pointer log", camera,
       [](ClipSetFocus& a) { a.follow = FocusFollow::Clicks; },
       "Follow needs a recording made in Quillmont, which keeps where the pointer went"},
      {"Follow clicks on a recording", recording,
       [](ClipSetFocus& a) { a.follow = FocusFollow::Clicks; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Project p = project({c.clip}, {recorded(1), media(2, MediaKind::video, 60)});
    ClipSetFocus a = set({cid(1)});
    c.fill(a);
    const Result r = run(p, a);
    EXPECT_EQ(refusal(r), c.refused);
    if (r) {
      EXPECT_TRUE(after_of(r).focus);
    }
  }
}

TEST(ClipSetFocus, FollowOnAFocusLayerReadsTheRecordingUnderIt) {
  Clip under = with_media(clip(2, TrackKind::Screen, 0, 10), 1);
  ClipSetFocus a = set({cid(1)});
  a.follow = FocusFollow::Pointer;
  EXPECT_EQ(refusal(run(project({focus_layer(1), under}, {recorded(1)}), a)), "");
  EXPECT_EQ(refusal(run(project({focus_layer(1)}, {recorded(1)}), a)),
            "Follow needs a recording made in Quillmont, which keeps where the pointer went");
}

TEST(ClipSetFocus, ListsAndLocks) {
  Project p = project({layer(1), clip(2, TrackKind::Music, 0, 2, ClipKind::Music), layer(3)});
  EXPECT_EQ(run(p, set({})).error(), CoreError::invalid("clip_ids must list at least one item"));
  EXPECT_EQ(run(p, set({cid(1), cid(9)})).error(), CoreError::not_found("clip", cid(9)));
  // The first bad clip ends the command; nothing of the good clips before it is returned.
  EXPECT_EQ(refusal(run(p, set({cid(1), cid(2)}))), kNotAPicture);
  const Result both = run(p, set({cid(1), cid(3)}));
  ASSERT_TRUE(both);
  EXPECT_EQ(both->size(), 2u);
  lock(p, TrackKind::Titles, 0);
  EXPECT_EQ(run(p, set({cid(1)})).error(), CoreError::lane_locked(TrackKind::Titles, 0));
}

TEST(ClipSetFocus, RemoveTakesTheFocusKeysAndLeavesTheOthers) {
  const std::vector<Keyframe> keys = {
      key(AnimProp::X, 0, 0.1f),       key(AnimProp::Focus, 0, 10),
      key(AnimProp::BlurRampStart, 0), key(AnimProp::FocusSharp, 100),
      key(AnimProp::Y, 200, 0.3f),     key(AnimProp::BlurRampAngle, 300),
      key(AnimProp::FocusAngle, 300),  key(AnimProp::X, 400, 0.9f),
      key(AnimProp::FocusX, 400),      key(AnimProp::BlurRampAmount, 500),
  };
  ClipSetFocus off = set({cid(1)});
  off.remove = true;
  const Result r = run(project({with_keys(with_focus(layer()), keys)}), off);
  const Clip after = after_of(r);
  EXPECT_FALSE(after.focus);
  EXPECT_EQ(after.keyframes, (std::vector<Keyframe>{keys[0], keys[4], keys[7]}));
  // Nothing to take off, and a call that changes nothing, give an empty list.
  EXPECT_EQ(run(project({with_keys(layer(), {keys[0]})}), off), Result(ChangeList{}));
  ClipSetFocus again = set({cid(1)});
  again.blur = 40;
  const Project once = applied(project({layer()}), *run(project({layer()}), again));
  EXPECT_EQ(run(once, again), Result(ChangeList{}));
}

// ---- clip_focus_pull ----

ClipFocusPull pull(float x, float y, std::int64_t at_us, std::optional<std::int64_t> length = {}) {
  ClipFocusPull a;
  a.clip_id = cid(1);
  a.x = x;
  a.y = y;
  a.at = Time::from_us(at_us);
  if (length) a.duration = Time::from_us(*length);
  return a;
}

TEST(ClipFocusPull, Refusals) {
  struct Case {
    const char* name;
    ClipFocusPull args;
    CoreError error;
  };
  const std::int64_t lo = std::numeric_limits<std::int64_t>::min();
  const Case cases[] = {
      {"x above 1", pull(1.5f, 0.5f, 2000000), CoreError::out_of_range("x", 0, 1, 1.5f)},
      {"x before y", pull(kNan, 7, 2000000), CoreError::out_of_range("x", 0, 1, kNan)},
      {"y below 0", pull(0.5f, -0.5f, 2000000), CoreError::out_of_range("y", 0, 1, -0.5f)},
      {"before the layer", pull(0.5f, 0.5f, 999999),
       CoreError::invalid("pull focus inside the layer's time")},
      {"after the layer", pull(0.5f, 0.5f, 5000001),
       CoreError::invalid("pull focus inside the layer's time")},
      {"at the 64-bit floor", pull(0.5f, 0.5f, lo),
       CoreError::invalid("pull focus inside the layer's time")},
  };
  const Project p = project({layer()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(p, c.args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  ClipFocusPull missing = pull(0.5f, 0.5f, 2000000);
  missing.clip_id = cid(9);
  EXPECT_EQ(run(p, missing).error(), CoreError::not_found("clip", cid(9)));
  EXPECT_EQ(refusal(run(project({clip(1, TrackKind::Microphone, 1, 4, ClipKind::MicrophoneAudio)}),
                        pull(0.5f, 0.5f, 2000000))),
            kNotAPicture);
  Project locked = p;
  lock(locked, TrackKind::Titles, 0);
  EXPECT_EQ(run(locked, pull(0.5f, 0.5f, 2000000)).error(),
            CoreError::lane_locked(TrackKind::Titles, 0));
}

TEST(ClipFocusPull, AJumpWithoutKeysMovesThePointInTheFocus) {
  struct Case {
    const char* name;
    Clip clip;
    ClipFocusPull args;
    FocusShape shape;
  };
  const Case cases[] = {
      {"at the layer's start: a new Spot", layer(), pull(0.2f, 0.8f, 1000000), FocusShape::Spot},
      {"a tilted layer gets a Lens", tilted(layer()), pull(0.2f, 0.8f, 1000000), FocusShape::Lens},
      {"a tilted focus layer gets a Spot", tilted(focus_layer(1)), pull(0.2f, 0.8f, 1000000),
       FocusShape::Spot},
      {"a length below 0 jumps", layer(), pull(0.2f, 0.8f, 3000000, -5), FocusShape::Spot},
      {"a length of 0 jumps", layer(), pull(0.2f, 0.8f, 3000000, 0), FocusShape::Spot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clip after = after_of(run(project({c.clip}), c.args));
    ASSERT_TRUE(after.focus);
    EXPECT_EQ(after.focus->shape, c.shape);
    EXPECT_EQ(after.focus->x, 0.2f);
    EXPECT_EQ(after.focus->y, 0.8f);
    EXPECT_TRUE(after.keyframes.empty());
  }
}

TEST(ClipFocusPull, AJumpOnAKeyedPointKeysIt) {
  const Clip keyed = with_keys(with_focus(layer()), {key(AnimProp::FocusX, 0, 0.1f)});
  const Clip after = after_of(run(project({keyed}), pull(0.2f, 0.8f, 3000000, -5)));
  const Easing eased{easing::EaseInOut{}};
  EXPECT_EQ(after.keyframes, (std::vector<Keyframe>{
                                 keyed.keyframes[0],
                                 eased_key(AnimProp::FocusX, 2000000, 0.2f, eased),
                                 eased_key(AnimProp::FocusY, 2000000, 0.8f, eased),
                             }));
  EXPECT_EQ(after.focus->x, 0.5f);  // the keys carry the point now
}

TEST(ClipFocusPull, AGlideHoldsWhereTheFocusWasAndArrivesOnTime) {
  // x travels linearly from 0 at 0 s to 0.5 at 1.6 s of the layer; the blur key between is not
  // a point key and stays.
  const std::vector<Keyframe> keys = {
      linear_key(AnimProp::FocusX, 0, 0),       linear_key(AnimProp::FocusY, 1200, 0.9f),
      key(AnimProp::Focus, 1500, 30),           linear_key(AnimProp::FocusX, 1600, 0.5f),
      linear_key(AnimProp::FocusX, 2000, 0.6f), linear_key(AnimProp::FocusX, 2500, 0.1f),
  };
  mf::Focus follow;
  follow.follow = FocusFollow::Pointer;
  const Clip keyed = with_keys(with_focus(layer(), follow), keys);
  // Arrives 2 s into the layer after a 1 s pull: it leaves at 1 s, where x was 0.3125 and y
  // still held the 0.9 of its first key; the point keys between 1 s and 2 s go.
  const Result r = run(project({keyed}), pull(0.7f, 0.1f, 3000000, 1000000));
  const Clip after = after_of(r);
  const Easing eased{easing::EaseInOut{}};
  EXPECT_EQ(after.keyframes, (std::vector<Keyframe>{
                                 keys[0],
                                 eased_key(AnimProp::FocusX, 1000000, 0.3125f, eased),
                                 eased_key(AnimProp::FocusY, 1000000, 0.9f, eased),
                                 keys[2],
                                 eased_key(AnimProp::FocusX, 2000000, 0.7f, eased),
                                 eased_key(AnimProp::FocusY, 2000000, 0.1f, eased),
                                 keys[5],
                             }));
  ASSERT_TRUE(after.focus);
  EXPECT_EQ(after.focus->follow, FocusFollow::Off);
  EXPECT_EQ(after.focus->x, 0.5f);
}

TEST(ClipFocusPull, GlideEnds) {
  const Easing eased{easing::EaseInOut{}};
  // Arriving at the layer's end with the usual 0.4 s: the hold is 0.4 s before the end.
  const Clip end = after_of(run(project({layer()}), pull(0.3f, 0.4f, 5000000)));
  EXPECT_EQ(end.keyframes, (std::vector<Keyframe>{
                               eased_key(AnimProp::FocusX, 3600000, 0.5f, eased),
                               eased_key(AnimProp::FocusY, 3600000, 0.5f, eased),
                               eased_key(AnimProp::FocusX, 4000000, 0.3f, eased),
                               eased_key(AnimProp::FocusY, 4000000, 0.4f, eased),
                           }));
  // A pull longer than the time before it starts at the layer's start, even the longest one.
  const Clip longest = after_of(
      run(project({layer()}), pull(0.3f, 0.4f, 1300000, std::numeric_limits<std::int64_t>::max())));
  EXPECT_EQ(longest.keyframes, (std::vector<Keyframe>{
                                   eased_key(AnimProp::FocusX, 0, 0.5f, eased),
                                   eased_key(AnimProp::FocusY, 0, 0.5f, eased),
                                   eased_key(AnimProp::FocusX, 300000, 0.3f, eased),
                                   eased_key(AnimProp::FocusY, 300000, 0.4f, eased),
                               }));
}

TEST(ClipFocusPull, TurnsFollowOffEvenWhenThePointStays) {
  mf::Focus follow;
  follow.follow = FocusFollow::Clicks;
  const Result r = run(project({with_focus(layer(), follow)}), pull(0.5f, 0.5f, 1000000));
  const Clip after = after_of(r);
  ASSERT_TRUE(after.focus);
  EXPECT_EQ(after.focus->follow, FocusFollow::Off);
  EXPECT_TRUE(after.keyframes.empty());
}

// ---- clip_focus_bake_follow ----

ClipFocusBakeFollow bake(std::vector<FocusSample> path) { return {cid(1), std::move(path)}; }

mf::Focus following(FocusFollow how) {
  mf::Focus f;
  f.follow = how;
  f.blur = 33;
  return f;
}

TEST(ClipFocusBakeFollow, Refusals) {
  struct Case {
    const char* name;
    Clip clip;
    ClipFocusBakeFollow args;
    std::string refused;
  };
  const std::vector<FocusSample> path = {{0, 0.5f, 0.5f}};
  const Case cases[] = {
      {"no Focus, before the empty path", layer(), bake({}), "the layer has no Focus"},
      {"Follow off", with_focus(layer()), bake(path),
       "Follow is off: there is nothing to make keys from"},
      {"no path", with_focus(layer(), following(FocusFollow::Pointer)), bake({}),
       "no pointer data: Follow needs a recording made in Quillmont"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(project({c.clip}), c.args)), c.refused);
  }
  Project p = project({with_focus(layer(), following(FocusFollow::Pointer))});
  ClipFocusBakeFollow missing = bake(path);
  missing.clip_id = cid(9);
  EXPECT_EQ(run(p, missing).error(), CoreError::not_found("clip", cid(9)));
  lock(p, TrackKind::Titles, 0);
  EXPECT_EQ(run(p, bake(path)).error(), CoreError::lane_locked(TrackKind::Titles, 0));
}

TEST(ClipFocusBakeFollow, KeysThePathInsideTheLayerAndTurnsFollowOff) {
  const Clip c = with_keys(with_focus(layer(), following(FocusFollow::Pointer)),
                           {key(AnimProp::FocusX, 100, 0.9f), key(AnimProp::FocusY, 4000, 0.9f),
                            key(AnimProp::Focus, 200, 12)});
  // Before the start, far past the end, and out of 0–1: each held inside.
  const Result r = run(project({c}), bake({{-100, 1.4f, 0.5f},
                                           {2000000, 0.5f, -3},
                                           {std::numeric_limits<std::int64_t>::max(), 0, 1}}));
  const Clip after = after_of(r);
  const Easing linear{easing::Linear{}};
  EXPECT_EQ(after.keyframes, (std::vector<Keyframe>{
                                 eased_key(AnimProp::FocusX, 0, 1, linear),
                                 eased_key(AnimProp::FocusY, 0, 0.5f, linear),
                                 c.keyframes[2],
                                 eased_key(AnimProp::FocusX, 2000000, 0.5f, linear),
                                 eased_key(AnimProp::FocusY, 2000000, 0, linear),
                                 eased_key(AnimProp::FocusX, 4000000, 0, linear),
                                 eased_key(AnimProp::FocusY, 4000000, 1, linear),
                             }));
  mf::Focus want = following(FocusFollow::Off);
  EXPECT_EQ(after.focus, want);
}

TEST(ClipFocusBakeFollow, ClicksEaseAndTheSimplifiedPathIsKeyed) {
  // The point on the line between its neighbours goes; the two points past the end share its
  // time and the later one stays.
  const Clip c = with_focus(layer(), following(FocusFollow::Clicks));
  const Result r = run(project({c}), bake({{0, 0, 0},
                                           {1000000, 0.25f, 0.25f},
                                           {2000000, 0.5f, 0.5f},
                                           {5000000, 0.1f, 0.2f},
                                           {6000000, 0.1f, 0.2f}}));
  const Easing eased{easing::EaseInOut{}};
  EXPECT_EQ(after_of(r).keyframes, (std::vector<Keyframe>{
                                       eased_key(AnimProp::FocusX, 0, 0, eased),
                                       eased_key(AnimProp::FocusY, 0, 0, eased),
                                       eased_key(AnimProp::FocusX, 2000000, 0.5f, eased),
                                       eased_key(AnimProp::FocusY, 2000000, 0.5f, eased),
                                       eased_key(AnimProp::FocusX, 4000000, 0.1f, eased),
                                       eased_key(AnimProp::FocusY, 4000000, 0.2f, eased),
                                   }));
}

// ---- thinning a Follow path ----

TEST(SimplifyTimedPoints, KeepsTheEndsAndWhatStraysFromTheLine) {
  struct Case {
    const char* name;
    std::vector<FocusSample> points;
    std::vector<FocusSample> kept;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one point, once", {{5, 0.1f, 0.2f}}, {{5, 0.1f, 0.2f}}},
      {"two points at one time: the first", {{5, 0.1f, 0.2f}, {5, 0.9f, 0.9f}}, {{5, 0.1f, 0.2f}}},
      {"two points", {{0, 0, 0}, {10, 1, 1}}, {{0, 0, 0}, {10, 1, 1}}},
      {"on the line in time, unevenly spaced",
       {{0, 0, 0}, {1, 0.1f, 0}, {9, 0.9f, 0}, {10, 1, 0}},
       {{0, 0, 0}, {10, 1, 0}}},
      {"a stray within 0.01 goes",
       {{0, 0, 0}, {50, 0.005f, 0.009f}, {100, 0, 0}},
       {{0, 0, 0}, {100, 0, 0}}},
      {"a stray in y stays",
       {{0, 0, 0}, {50, 0, 0.3f}, {100, 0, 0}},
       {{0, 0, 0}, {50, 0, 0.3f}, {100, 0, 0}}},
      {"the line is by time, not by position",
       {{0, 0, 0}, {90, 0.5f, 0}, {100, 1, 0}},
       {{0, 0, 0}, {90, 0.5f, 0}, {100, 1, 0}}},
      {"a NaN y is read by its x alone",
       {{0, 0, 0}, {50, 0, kNan}, {100, 0, 0}},
       {{0, 0, 0}, {100, 0, 0}}},
      {"a point on a straight stretch between kept ones goes",
       {{0, 0, 0}, {10, 0.5f, 0}, {20, 0.5f, 0}, {30, 0.5f, 0}, {40, 0, 0}},
       {{0, 0, 0}, {10, 0.5f, 0}, {30, 0.5f, 0}, {40, 0, 0}}},
      {"both halves are searched",
       {{0, 0, 0}, {10, 0.5f, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0.4f}, {50, 0, 0}},
       {{0, 0, 0}, {10, 0.5f, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0.4f}, {50, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = qm_core::logic::simplify_timed_points(c.points);
    ASSERT_EQ(got.size(), c.kept.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].at, c.kept[i].at) << i;
      EXPECT_EQ(got[i].x, c.kept[i].x) << i;
      EXPECT_TRUE(got[i].y == c.kept[i].y || (std::isnan(got[i].y) && std::isnan(c.kept[i].y)))
          << i;
    }
  }
}

TEST(SimplifyTimedPoints, AZigzagKeepsEveryPointInOrder) {
  // Each split peels one point off the front of the rest, so the spans nest as deep as the
  // path is long.
  std::vector<FocusSample> zigzag;
  for (int i = 0; i < 5001; ++i) zigzag.push_back({i * 66666, i % 2 ? 1.0f : 0.0f, 0.5f});
  const auto got = qm_core::logic::simplify_timed_points(zigzag);
  ASSERT_EQ(got.size(), zigzag.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].at, zigzag[i].at) << i;
}

// ---- through the command envelope ----

CommandCall call_of(const std::string& json) {
  auto call = CommandCall::from_value(nlohmann::json::parse(json));
  EXPECT_TRUE(call) << json;
  return call ? *call : CommandCall();
}

TEST(FocusCommands, AppliedAsJsonCalls) {
  const Project p = project({tilted(layer())});
  const std::string id = cid(1).to_string();
  const auto set_call = call_of(R"({"command": "clip_set_focus", "args": {"clip_ids": [")" + id +
                                R"("], "blur": 150, "angle": -30}})");
  const auto r = set_call.apply(p);
  ASSERT_TRUE(r) << r.error().message();
  const Clip after = after_of(r);
  ASSERT_TRUE(after.focus);
  EXPECT_EQ(after.focus->shape, FocusShape::Lens);
  EXPECT_EQ(after.focus->blur, 150);
  EXPECT_EQ(after.focus->angle, 330);

  const auto too_much = call_of(R"({"command": "clip_set_focus", "args": {"clip_ids": [")" + id +
                                R"("], "blur": 250}})");
  EXPECT_EQ(too_much.apply(p).error().message(), "blur must be 0–200 (got 250)");
  const auto pull_call = call_of(R"({"command": "clip_focus_pull", "args": {"clip_id": ")" + id +
                                 R"(", "x": 0.25, "y": 0.75, "at": 1000000}})");
  const Clip pulled = after_of(pull_call.apply(p));
  EXPECT_EQ(pulled.focus->x, 0.25f);
  const auto bake_call =
      call_of(R"({"command": "clip_focus_bake_follow", "args": {"clip_id": ")" + id + R"("}})");
  EXPECT_EQ(bake_call.apply(p).error().message(), "the layer has no Focus");
}

// ---- apply, undo, redo ----

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

Project focus_project() {
  mf::Focus f = following(FocusFollow::Pointer);
  Clip a = with_keys(with_focus(layer(1), f),
                     {key(AnimProp::X, 0, 0.2f), key(AnimProp::FocusX, 500, 0.3f),
                      key(AnimProp::BlurRampEnd, 700, 0.6f)});
  Clip b = tilted(layer(2));
  b.lane_index = 1;
  return project({a, b});
}

const std::vector<Row>& rows() {
  static const std::vector<Row> list = {
      {"clip_set_focus_two_layers", focus_project,
       [] {
         ClipSetFocus a = set({cid(1), cid(2)});
         a.blur = 150;
         a.look = mf::FocusLook::Bokeh;
         return std::vector{command(a)};
       }},
      {"clip_set_focus_remove", focus_project,
       [] {
         ClipSetFocus a = set({cid(1)});
         a.remove = true;
         return std::vector{command(a)};
       }},
      {"clip_focus_pull_glide", focus_project,
       [] { return std::vector{command(pull(0.9f, 0.1f, 3000000))}; }},
      {"clip_focus_pull_new_focus", focus_project,
       [] {
         ClipFocusPull a = pull(0.9f, 0.1f, 1000000);
         a.clip_id = cid(2);
         return std::vector{command(a)};
       }},
      {"clip_focus_bake_follow", focus_project,
       [] { return std::vector{command(bake({{0, 0.1f, 0.1f}, {900000, 0.8f, 0.2f}}))}; }},
  };
  return list;
}

QM_ROUND_TRIP_ROWS(FocusCommands, rows);

}  // namespace commands_focus_test
