// Tracking on footage made by ffmpeg: a textured square overlaid on a still noise picture
// along a path given to ffmpeg as x/y expressions, so every frame's true place is known. The
// region tracker, `follow_track` and `mask_track` are compared with that path in pixels,
// including footage in which the square vanishes part way; the key-building steps are checked
// on tracks built by hand.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/made_once.hpp"
#include "encode/media_tools.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/track/region_tracker.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools/follow/follow.hpp"
#include "tools/follow/tracking.hpp"
#include "tools/masks/masks.hpp"
#include "tools_support.hpp"

namespace tools_track_test {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
namespace tracking = qm_mcp::tracking;
using nlohmann::json;
using qm_core::ClipId;
using qm_core::MediaId;
using qm_core::Time;
using qm_core::model::animation::AnimProp;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::mask::LayerMask;
using qm_core::model::mask::MaskKey;
using qm_core::model::mask::MaskPoint;
using qm_core::model::project::Project;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Times in the tests are whole microseconds, as in `Time::us`, so an expression such as `kSecond /
// 2` is half a second and integer division drops any remainder.
constexpr std::int64_t kSecond = 1'000'000;
// These repeat the numbers written inside the ffmpeg arguments below: the 640x360 background, the
// 80x80 test pattern, 30 frames a second and 3 seconds. A change here without the same change
// there makes the expected places wrong while the footage stays as it was.
constexpr double kW = 640, kH = 360, kSide = 80, kFps = 30, kSeconds = 3;

// The square's top-left corner in pixels at time t, as ffmpeg is told to place it (ffmpeg
// places it at whole pixels, so the truth itself is good to about a pixel).
double path_x(double t) { return 80 + 120 * t; }
// Over the 3 s the corner's y swings between 60 and 180 and its x runs from 80 to 440, so the 80
// px square stays wholly inside the 640 x 360 picture and no test loses it at an edge.
double path_y(double t) { return 120 + 60 * std::sin(2 * t); }
// The same two formulas as `path_x` and `path_y`, in ffmpeg's expression syntax. The functions
// give the truth and these strings place the square, so each pair has to change together.
const char* kPathX = "80+120*t";
const char* kPathY = "120+60*sin(2*t)";

// The footage, made once a run: "moving.mp4" (the square along the path for 3 s), "vanish.mp4"
// (the same, the square gone from 1.5 s on), "growing.mp4" and "turning.mp4" (the square
// changing about a centre that moves along a line).
class Footage {
 public:
  // The static local is built by the first test that asks for it and shared by the later ones, so
  // a run of a single test still gets its footage and a full run builds the object once.
  static const Footage& get() {
    static Footage f;
    return f;
  }
  fs::path moving, vanish, growing, turning;

 private:
  // The background has to come first: `over_background` puts `bg_` into the arguments of the four
  // videos, and until it is assigned it is an empty path.
  Footage() {
    // One frame of grey noise. The noise gives the background fine texture of its own that doesn't
    // move, so a tracker that slipped off the square would stay behind with it and show as a path
    // error. `-y` comes last because `made` has the output path follow the arguments.
    const std::vector<std::string> bg_argv = {"ffmpeg",
                                              "-v",
                                              "error",
                                              "-f",
                                              "lavfi",
                                              "-i",
                                              "color=c=gray:s=640x360,format=gray",
                                              "-vf",
                                              "geq=lum='255*random(1)'",
                                              "-frames:v",
                                              "1",
                                              "-y"};
    bg_ = made("bg.png", bg_argv);
    moving = make("moving.mp4", "");
    // The text is appended to the overlay filter's options, hence the leading colon. The quotes
    // keep the comma of `lt(t,1.5)` from being read as the end of the filter. From 1.5 s on the
    // overlay is off and the bare background passes through.
    vanish = make("vanish.mp4", ":enable='lt(t,1.5)'");
    // The side is 2 * trunc(40 * (1 + 0.1 t)), an even number of pixels: at 1.6 s it is 2 *
    // trunc(46.4) = 92 px, a scale of 1.15. `eval=frame` makes ffmpeg work the size out for each
    // frame; without it the size is set once and the square never grows.
    growing = make_centred("growing.mp4",
                           "scale=w='2*trunc(40*(1+0.1*t))':h='2*trunc(40*(1+0.1*t))':eval=frame");
    // The turn is 0.3 radians a second. The output is fixed at 114 px because the square's
    // diagonal is 80 * √2 ≈ 113.1 px, so no corner is cut off at any angle, and `c=none` leaves
    // the area round the turned square transparent.
    turning = make_centred("turning.mp4", "rotate=a='0.3*t':c=none:ow=114:oh=114");
  }
  // The square changed by `change`, its centre at (200 + 60 t, 180).
  fs::path make_centred(const std::string& name, const std::string& change) {
    // `rgba` gives the square an alpha channel before it is changed, so the empty corners left by
    // a turn show the background. Taking half of the overlay's current width and height from the
    // position holds the centre on its line whatever size `change` yields.
    const std::string graph = "[1:v]format=rgba," + change +
                              "[s];[0:v]format=rgb24[b];[b][s]overlay=x='200+60*t-w/2':y='180-h/2':"
                              "format=rgb:shortest=1,format=yuv420p";
    return over_background(name, graph);
  }
  fs::path make(const std::string& name, const std::string& enable) {
    // `enable` is either empty or a further overlay option with its own leading colon. It has to
    // sit directly after the overlay's options and before the comma that starts the next filter.
    const std::string graph =
        std::string("[0:v]format=rgb24[b];[1:v]format=rgb24[s];[b][s]overlay=x='") + kPathX +
        "':y='" + kPathY + "':format=rgb:shortest=1" + enable + ",format=yuv420p";
    return over_background(name, graph);
  }
  fs::path over_background(const std::string& name, const std::string& graph) {
    // Input 0 is the still background looped at 30 frames a second and input 1 the moving test
    // pattern. Neither ends by itself, so `-t 3` is what bounds the video. The low `-crf` keeps
    // compression from blurring the texture that the sub-pixel limits in the tests depend on.
    return made(name, {"ffmpeg",
                       "-v",
                       "error",
                       "-loop",
                       "1",
                       "-framerate",
                       "30",
                       "-i",
                       bg_.native(),
                       "-f",
                       "lavfi",
                       "-i",
                       "testsrc2=s=80x80:r=30",
                       "-filter_complex",
                       graph,
                       "-r",
                       "30",
                       "-t",
                       "3",
                       "-c:v",
                       "libx264",
                       "-crf",
                       "12",
                       "-pix_fmt",
                       "yuv420p",
                       "-y"});
  }
  // `argv` with the output path after it, made once a run. The recipe names the background by
  // its own (hash-named) path, so a changed background makes new footage too.
  static fs::path made(const std::string& name, const std::vector<std::string>& argv) {
    return qm_test::made_once::program_output(QM_TEST_WORK_DIR, name, argv);
  }
  fs::path bg_;
};

// The square's box at time 0 in fractions of the picture.
qm_engine::track::TrackBox square_at(double t) {
  // Works for any time, not just 0, and is given the time at which a track starts. At 0 the box is
  // x = 80/640 = 0.125, y = 120/360 ≈ 0.333, width 0.125 and height 80/360 ≈ 0.222; the sides
  // differ because each is a fraction of its own dimension.
  return {static_cast<float>(path_x(t) / kW), static_cast<float>(path_y(t) / kH),
          static_cast<float>(kSide / kW), static_cast<float>(kSide / kH)};
}

// `mean` holds the sum of the distances until `error_of` divides it. With no samples all three
// fields stay 0, which would pass any upper limit, so callers check the number of samples first.
struct PathError {
  double worst = 0;
  double mean = 0;
  std::size_t count = 0;
};

// The followed centre of every sample against the path, in pixels.
PathError error_of(const std::vector<qm_engine::track::TrackSample>& samples, double t0) {
  // `dx` and `dy` are shifts since the track's start in fractions of the picture, so the followed
  // centre is the centre at `t0` plus the shift in pixels. From `t0` = 0 the centre starts at x =
  // 120; a `dx` of 0.1875 one second later gives 120 + 120 = 240, just where the path puts it, an
  // error of 0.
  PathError e;
  const double cx0 = path_x(t0) + kSide / 2, cy0 = path_y(t0) + kSide / 2;
  for (const auto& s : samples) {
    const double t = static_cast<double>(s.time) / kSecond;
    const double ex = cx0 + s.dx * kW - (path_x(t) + kSide / 2);
    const double ey = cy0 + s.dy * kH - (path_y(t) + kSide / 2);
    const double d = std::hypot(ex, ey);
    e.worst = std::max(e.worst, d);
    e.mean += d;
    ++e.count;
  }
  if (e.count) e.mean /= static_cast<double>(e.count);
  return e;
}

// The track starts from the true box, so any error found later comes from the tracking itself or
// from ffmpeg's whole-pixel placing. The limits on the last sample's time check that a run neither
// stops early nor carries on over footage without the square.
TEST(RegionTrack, FollowsTheSquareAlongItsPathBothWaysAndStopsWhereItVanishes) {
  const auto& footage = Footage::get();
  struct Case {
    const char* name;
    fs::path file;
    double from, to;
    double reach_at_least, reach_at_most;  // seconds the last sample lies in
  };
  // Frames lie 1/30 s apart, so the last one of a 3 s video is at about 2.967 s and the last one
  // with the square in the vanishing video at about 1.467 s. The lower limit of 1.35 s lets the
  // tracker give up as much as three frames before that; the upper limit of 1.5 s forbids
  // following bare noise.
  const std::vector<Case> cases = {
      {"forward", footage.moving, 0.0, 3.0, 2.9, 3.0},
      {"backward from the end", footage.moving, 2.9, 0.0, 0.0, 0.05},
      {"backward from the middle", footage.moving, 1.5, 0.0, 0.0, 0.05},
      {"forward into a vanishing square", footage.vanish, 0.2, 3.0, 1.35, 1.5},
  };
  for (const auto& c : cases) {
    // Starting below 0 lets a first report of 0 count as rising. Equal reports are allowed; only a
    // step back fails. The callback returns false to let the run go on, as true cancels it.
    float last_progress = -1;
    bool rising = true;
    auto run = qm_engine::track::track_region(
        c.file.string(), static_cast<std::int64_t>(c.from * kSecond),
        static_cast<std::int64_t>(c.to * kSecond), square_at(c.from), nullptr, [&](float f) {
          if (f < last_progress) rising = false;
          last_progress = f;
          return false;
        });
    ASSERT_TRUE(run.has_value()) << c.name << ": " << run.error();
    ASSERT_GE(run->size(), 2u) << c.name;
    const double first = static_cast<double>(run->front().time) / kSecond;
    const double last = static_cast<double>(run->back().time) / kSecond;
    // The first sample lies on a frame of the file, which can be up to one frame away from the
    // time asked for.
    EXPECT_NEAR(first, c.from, 1 / kFps) << c.name;
    EXPECT_GE(last, c.reach_at_least) << c.name;
    EXPECT_LE(last, c.reach_at_most) << c.name;
    // The shift is measured from the first sample, so that sample's own shift is exactly 0, not
    // merely near it.
    EXPECT_EQ(run->front().dx, 0) << c.name;
    EXPECT_TRUE(rising) << c.name;
    // The truth is taken from the first sample's own time and not from `c.from`: that is the
    // moment at which the shift is 0, and a frame's difference would add a constant error of up to
    // 4 px in x.
    const auto e = error_of(*run, first);
    std::printf("[track] %s: %zu frames, path error mean %.2f px, worst %.2f px\n", c.name, e.count,
                e.mean, e.worst);
    EXPECT_LT(e.mean, 1.0) << c.name;
    EXPECT_LT(e.worst, 1.6) << c.name;
    for (const auto& s : *run) EXPECT_NEAR(s.scale, 1.0, 0.05) << c.name;
  }
}

// Here the square's size or angle changes as it moves, so scale and rotation are compared with the
// truth as well as the centre. The true centre runs along x = 200 + 60 t at a constant y of 180.
TEST(RegionTrack, FollowsASquareThatGrowsAndOneThatTurns) {
  const auto& footage = Footage::get();
  // An 80 px box round the starting centre (200, 180), so its corner is at (160, 140) px.
  const qm_engine::track::TrackBox box{
      static_cast<float>((200 - 40) / kW), static_cast<float>((180 - 40) / kH),
      static_cast<float>(kSide / kW), static_cast<float>(kSide / kH)};
  struct Case {
    const char* name;
    fs::path file;
    double (*scale)(double t);
    double (*degrees)(double t);
  };
  // The functions repeat the formulas given to ffmpeg in `Footage` and must change with them. The
  // growth keeps its truncation, because the square really grows in steps of 2 px, and the turn is
  // changed from radians to degrees: 0.3 at 1 s is about 17.2 degrees.
  const std::vector<Case> cases = {
      {"growing", footage.growing, [](double t) { return 2 * std::trunc(40 * (1 + 0.1 * t)) / 80; },
       [](double) { return 0.0; }},
      {"turning", footage.turning, [](double) { return 1.0; },
       [](double t) { return 0.3 * t * 180 / 3.14159265358979; }},
  };
  for (const auto& c : cases) {
    auto run =
        qm_engine::track::track_region(c.file.string(), 0, 3 * kSecond, box, nullptr, nullptr);
    ASSERT_TRUE(run.has_value()) << c.name << ": " << run.error();
    EXPECT_GT(static_cast<double>(run->back().time) / kSecond, 2.9) << c.name;
    double centre = 0, scale = 0, turn = 0;
    for (const auto& s : *run) {
      const double t = static_cast<double>(s.time) / kSecond;
      // The followed centre is the starting centre plus the shift in pixels. The y term has no
      // time in it because the true centre stays at 180.
      centre =
          std::max(centre, std::hypot(200 + s.dx * kW - (200 + 60 * t), 180 + s.dy * kH - 180));
      scale = std::max(scale, std::abs(s.scale - c.scale(t)));
      turn = std::max(turn, std::abs(s.rotation - c.degrees(t)));
    }
    std::printf(
        "[track] %s square: %zu frames, worst centre error %.2f px, scale %.3f, turn %.2f deg\n",
        c.name, run->size(), centre, scale, turn);
    // The tracker matches on a copy 480 samples wide, so each of its samples spans 1.33 px of
    // this footage; a turning or growing region stays within 2 px.
    EXPECT_LT(centre, 2.0) << c.name;
    EXPECT_LT(scale, 0.03) << c.name;
    EXPECT_LT(turn, 2.5) << c.name;
  }
}

// Both failures come back as an error text in place of samples: a file that can't be opened, and a
// run whose progress callback asks it to stop. The samples gathered before a stop are not handed
// out.
TEST(RegionTrack, RefusesWhatItCannotRead) {
  const auto& footage = Footage::get();
  auto missing = qm_engine::track::track_region("/nonexistent/clip.mp4", 0, kSecond, square_at(0),
                                                nullptr, nullptr);
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().empty());
  // The callback returns true once a fifth of the run is reported, which ends it long before the 3
  // s are tracked.
  auto stopped =
      qm_engine::track::track_region(footage.moving.string(), 0, 3 * kSecond, square_at(0), nullptr,
                                     [](float f) { return f >= 0.2f; });
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), "cancelled");
}

// ---- the point mapping, the outline test and the progress of two runs --------------------

tracking::RegionTrack still_track(float aspect) {
  // A track with no samples whose centre is the middle of the picture. `aspect` is width over
  // height; the mapping needs it because a turn in plain fractions would skew on a picture that
  // isn't square.
  tracking::RegionTrack t;
  t.centre = {0.5f, 0.5f};
  t.aspect = aspect;
  return t;
}

TEST(TrackMapping, CarriesPointsByShiftScaleTurnAndPlacement) {
  struct Case {
    const char* name;
    float aspect;
    tracking::TrackSample sample;
    tracking::LayerPlacement key;
    tracking::Point in, out;
  };
  tracking::TrackSample scaled;
  scaled.scale = 2;
  tracking::TrackSample turned;
  turned.angle = 90;
  tracking::TrackSample shifted;
  shifted.dx = 0.1f;
  shifted.dy = -0.2f;
  // A placement with no height at the sample can't be inverted. The case pins what happens
  // instead: the 0 is replaced by a millionth, so 0.25 becomes 0.25 / 0.000001 = 250000, a finite
  // number.
  tracking::TrackSample flat_placement;
  flat_placement.placement.map_scale_y = 0;
  tracking::TrackSample zoomed;  // the layer shows the picture's left half at the sample
  zoomed.placement.map_scale_x = 0.5f;
  // The placement takes a layer point to the picture as `map_x` + `map_scale_x` * x, here 1 − x.
  // The same placement is used at the key and at the sample, so the mirror cancels out except for
  // the direction of the shift.
  tracking::LayerPlacement mirrored;
  mirrored.map_scale_x = -1;
  mirrored.map_x = 1;
  tracking::TrackSample mirrored_sample = shifted;
  mirrored_sample.placement = mirrored;
  tracking::LayerPlacement turned_once;
  turned_once.quarter_turns = 1;
  tracking::TrackSample turned_once_sample = shifted;
  turned_once_sample.placement = turned_once;
  // Each point goes from the layer to the picture by the key's placement, is scaled, turned and
  // shifted there, and returns by the sample's placement. Mirrored: 0.5 stays 0.5, the shift makes
  // 0.6, and back it is 1 − 0.6 = 0.4. On the frame of aspect 2, an x offset of 0.25 is 0.5 of the
  // height, so a quarter turn lands it at y = 0.5 + 0.5 = 1.0.
  const std::vector<Case> cases = {
      {"no motion", 1, {}, {}, {0.3f, 0.7f}, {0.3f, 0.7f}},
      {"scale 2 about the centre", 1, scaled, {}, {0.6f, 0.5f}, {0.7f, 0.5f}},
      {"a quarter turn on a wide frame", 2, turned, {}, {0.75f, 0.5f}, {0.5f, 1.0f}},
      {"a shift", 1, shifted, {}, {0.5f, 0.5f}, {0.6f, 0.3f}},
      {"a flat placement divides by a millionth",
       1,
       flat_placement,
       {},
       {0.5f, 0.25f},
       {0.5f, 250000.0f}},
      {"a layer zoomed in at the sample", 1, zoomed, {}, {0.25f, 0.5f}, {0.5f, 0.5f}},
      {"a mirrored layer moves the other way",
       1,
       mirrored_sample,
       mirrored,
       {0.5f, 0.5f},
       {0.4f, 0.3f}},
      {"a turned picture moves along its own axes",
       1,
       turned_once_sample,
       turned_once,
       {0.5f, 0.5f},
       {0.7f, 0.6f}},
  };
  for (const auto& c : cases) {
    auto track = still_track(c.aspect);
    track.key_placement = c.key;
    const auto got = tracking::point_at(track, c.sample, c.in);
    // The tolerance grows with the expected value, since a float near 250000 can't be held to
    // 0.0001; there it becomes 25. For values up to 1 it stays at 0.0001.
    EXPECT_NEAR(got[0], c.out[0], 1e-4 * std::max(1.0f, std::abs(c.out[0]))) << c.name;
    EXPECT_NEAR(got[1], c.out[1], 1e-4 * std::max(1.0f, std::abs(c.out[1]))) << c.name;
  }
}

// An outline of two points encloses no area, and the test then answers true for any point, even
// one far outside as here. The progress of one run is mapped into its share of the whole as (run +
// fraction) / runs: the second of two runs goes from 0.5 to 1, and a single run keeps its 0.25.
TEST(TrackMapping, OutlineTestAndRunProgress) {
  const std::vector<tracking::Point> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::vector<tracking::Point> two{{0, 0}, {1, 1}};
  EXPECT_TRUE(tracking::inside_outline(square, {0.5f, 0.5f}));
  EXPECT_FALSE(tracking::inside_outline(square, {1.5f, 0.5f}));
  EXPECT_FALSE(tracking::inside_outline(square, {0.5f, -0.1f}));
  EXPECT_TRUE(tracking::inside_outline(two, {7, -3}));
  std::vector<float> seen;
  auto sink = [&](float f) { seen.push_back(f); };
  tracking::scale_run_progress(sink, 1, 2, 0);
  tracking::scale_run_progress(sink, 1, 2, 1);
  tracking::scale_run_progress(sink, 0, 1, 0.25f);
  EXPECT_EQ(seen, (std::vector<float>{0.5f, 1.0f, 0.25f}));
}

// ---- the small steps of the follow and mask tools ------------------------------------------

TEST(TrackSteps, ThinningSpansWindowsAndSmoothing) {
  // The thinning is a template that needs no more of a sample than its `time`, so this stand-alone
  // type is enough to drive it.
  struct S {
    std::int64_t time;
  };
  const std::vector<S> six{{0}, {1}, {2}, {3}, {4}, {5}};
  std::vector<std::int64_t> kept;
  // Every second sample is kept, and the last as well, so that the keys reach the end of the
  // track: of 0 … 5 the kept ones are 0, 2, 4 and then 5. In the five-sample call the last one, 4,
  // is already among them and isn't added twice.
  for (const S* s : qm_mcp::follow::thinned_samples<S>(six, 0, 5)) kept.push_back(s->time);
  EXPECT_EQ(kept, (std::vector<std::int64_t>{0, 2, 4, 5}));
  kept.clear();
  for (const S* s : qm_mcp::follow::thinned_samples<S>(std::span(six).first(5), 0, 4))
    kept.push_back(s->time);
  EXPECT_EQ(kept, (std::vector<std::int64_t>{0, 2, 4}));

  using qm_core::model::animation::Keyframe;
  std::vector<Keyframe> keys;
  for (std::int64_t t : {0, 100, 200, 300})
    keys.push_back(Keyframe{AnimProp::X, Time{t}, float(t)});
  // A key of another property, lying before the span. It must not turn up in the results, which
  // ask for `X`.
  keys.push_back(Keyframe{AnimProp::Y, Time{50}, 1});
  auto times = [](const std::vector<qm_mcp::follow::Key>& k) {
    std::vector<std::int64_t> out;
    for (const auto& key : k) out.push_back(key.time.us);
    return out;
  };
  // Both ends belong to the span, so the keys at 100 and 200 go with it. The first flag also drops
  // what lies before the span and the second what lies after, which is how a track that loses its
  // target clears the side it was heading for.
  EXPECT_EQ(
      times(qm_mcp::follow::keyframes_outside_span(keys, AnimProp::X, 100, 200, false, false)),
      (std::vector<std::int64_t>{0, 300}));
  EXPECT_EQ(times(qm_mcp::follow::keyframes_outside_span(keys, AnimProp::X, 100, 200, true, false)),
            (std::vector<std::int64_t>{300}));
  EXPECT_EQ(times(qm_mcp::follow::keyframes_outside_span(keys, AnimProp::X, 100, 200, false, true)),
            (std::vector<std::int64_t>{0}));

  const std::vector<double> secs{0.5, 2.0};
  // Each second moves by the difference of the two times, here 3 s − 1 s = 2 s, so 0.5 becomes 2.5
  // and 2.0 becomes 4.0.
  EXPECT_EQ(qm_mcp::follow::shift_seconds(secs, 3 * kSecond, kSecond),
            (std::vector<double>{2.5, 4.0}));
  // The start of 1 s is taken off and the result is held between 0 and the 4 s length: 0.5 would
  // be −0.5 and becomes 0, 2.0 becomes 1, and 9.0 would be 8 and becomes 4.
  EXPECT_EQ(
      qm_mcp::masks::seconds_in_clip(std::vector<double>{0.5, 2.0, 9.0}, kSecond, 4 * kSecond),
      (std::vector<double>{0.0, 1.0, 4.0}));

  std::vector<tracking::TrackSample> samples(4);
  samples[0].offset = 100;
  samples[1].offset = 99;
  samples[2].offset = 300;
  samples[3].offset = 301;
  // The window is a start and a length, not a start and an end: 100 with 200 after it reaches 300.
  // Both edges count as inside, so 100 and 300 stay while 99 and 301 fall just outside.
  EXPECT_EQ(qm_mcp::masks::samples_in_window(samples, 100, 200).size(), 2u);
  // The span is the smallest and largest offset wherever they stand in the list; here the smallest
  // is second. Samples of a backward run come in falling order, so the first and last entries
  // wouldn't do. An empty list gives 0 and 0.
  EXPECT_EQ(qm_mcp::masks::sample_span(samples), (std::pair<std::int64_t, std::int64_t>{99, 301}));
  EXPECT_EQ(qm_mcp::masks::sample_span({}), (std::pair<std::int64_t, std::int64_t>{0, 0}));

  std::vector<tracking::TrackedBox> boxes;
  // Squares make the averaging visible: a straight line averaged evenly round each point would
  // come out unchanged.
  for (int i = 0; i < 10; ++i) boxes.push_back({i, float(i * i), 1, 2, 3});
  const auto smooth = tracking::smooth_track(boxes, 3, 0);
  ASSERT_EQ(smooth.size(), 10u);
  // The window of 3 either side shrinks evenly where it would run over an end. Index 1 has one
  // neighbour on its left, so it takes one on each side, (0 + 1 + 4) / 3, and the end points have
  // no pair to average with and keep their values. Index 5 has the full seven values, 203 / 7 =
  // 29.
  EXPECT_FLOAT_EQ(smooth[1].x, (0 + 1 + 4) / 3.0f);
  EXPECT_FLOAT_EQ(smooth[0].x, 0);
  EXPECT_FLOAT_EQ(smooth[9].x, 81);
  EXPECT_FLOAT_EQ(smooth[5].x, (4 + 9 + 16 + 25 + 36 + 49 + 64) / 7.0f);
  EXPECT_EQ(tracking::smooth_track(boxes, 3, 8).size(), 2u);

  // The shape is an origin and two axis vectors. A mapping that only shifts must move the origin,
  // 0.1 + 0.5 and 0.2 − 0.1, and leave the vectors alone; mapping the vectors as if they were
  // points would add the shift to them as well.
  const std::vector<qm_mcp::masks::MaskShape> shapes{{0.1f, 0.2f, 0.3f, 0, 0, 0.4f}};
  const auto moved = qm_mcp::masks::map_mask_shapes(
      shapes, [](tracking::Point p) { return tracking::Point{p[0] + 0.5f, p[1] - 0.1f}; });
  EXPECT_NEAR(moved[0].ox, 0.6f, 1e-6);
  EXPECT_NEAR(moved[0].oy, 0.1f, 1e-6);
  EXPECT_NEAR(moved[0].ux, 0.3f, 1e-6);
  EXPECT_NEAR(moved[0].vy, 0.4f, 1e-6);
}

// A key with `n` points at `time`.
MaskKey key_at(std::int64_t time, std::size_t n) {
  // The points are alike because the tests that use this look at a key's time and its number of
  // points, not at its shape.
  return MaskKey{Time{time}, std::vector<MaskPoint>(n, MaskPoint{0.1f, 0.1f})};
}

// A hand-made track: samples at the given offsets, each shifted right by 0.01 per sample.
tracking::TrackOutcome hand_track(const std::vector<std::int64_t>& offsets, bool lost) {
  // The offsets may repeat or step back, as they do when two runs are joined; the shift follows
  // the sample's place in the list and not its offset, which shows which sample a key was made
  // from.
  auto t = still_track(1);
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    tracking::TrackSample s;
    s.offset = offsets[i];
    s.dx = 0.01f * static_cast<float>(i);
    t.samples.push_back(s);
  }
  t.lost = lost;
  return t;
}

TEST(MaskKeys, ChoosesSamplesCarriesHandlesAndKeepsEarlierKeysByDirection) {
  // Three points, so an earlier key needs three points to fit this outline. Each entry is x and y
  // followed by the offsets of the incoming and the outgoing handle.
  const std::vector<MaskPoint> outline{{0.4f, 0.4f, -0.05f, 0, 0.05f, 0},
                                       {0.6f, 0.4f, 0, 0, 0, 0},
                                       {0.5f, 0.6f, 0, 0.02f, 0, -0.02f}};
  LayerMask mask;
  mask.id = "m1";
  mask.feather = 3;
  mask.points = outline;

  // Which samples become keys.
  for (const auto& [offsets, expected] :
       std::vector<std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>>>{
           {{0, 10, 20}, {0, 20}}, {{0, 10, 20, 30}, {0, 20, 30}}, {{5}, {5}}}) {
    // As with the follow tool's thinning, every second sample becomes a key and the last one is
    // added if it was skipped: four samples give the first, third and fourth. A track of one
    // sample still gives one key.
    const auto k =
        qm_mcp::masks::keys_from_track(mask, outline, hand_track(offsets, false), "forward", true);
    std::vector<std::int64_t> times;
    for (const auto& key : k.mask.keys) times.push_back(key.time.us);
    EXPECT_EQ(times, expected);
    // Once the mask has keys its still outline is emptied, so the shape is held in one place.
    // Settings that aren't part of the shape, such as the feather, are carried over.
    EXPECT_TRUE(k.mask.points.empty());
    EXPECT_EQ(k.mask.feather, 3);
    EXPECT_EQ(k.keys, expected.size());
  }

  // Points move with the sample, handles keep their offsets under a shift; the first key is
  // the outline itself.
  {
    const auto k = qm_mcp::masks::keys_from_track(mask, outline, hand_track({0, 10, 20}, false),
                                                  "forward", true);
    EXPECT_EQ(k.mask.keys[0].points, outline);
    const auto& p = k.mask.keys[1].points[0];
    EXPECT_NEAR(p.x, 0.42f, 1e-5);
    EXPECT_NEAR(p.in_x, -0.05f, 1e-5);
    EXPECT_NEAR(p.out_x, 0.05f, 1e-5);
  }

  // Two runs reaching the same moment: the earlier sample's key stays.
  {
    // The kept sample 2 is shifted by 0.02 and the dropped sample 4 by 0.04, so a key made from
    // the wrong one would put the point at 0.44 in place of 0.42.
    auto t = hand_track({0, 10, 20, 10, 20}, false);
    const auto k = qm_mcp::masks::keys_from_track(mask, outline, t, "both", true);
    ASSERT_EQ(k.mask.keys.size(), 2u);  // samples 0, 2 and 4: times 0, 20, 20
    EXPECT_NEAR(k.mask.keys[1].points[0].x, 0.42f, 1e-5);  // sample 2, not 4
  }

  // Retention of earlier keys around a track over 100 … 200.
  mask.keys = {key_at(50, 3), key_at(150, 3), key_at(250, 3), key_at(40, 4), key_at(300, 2)};
  struct Case {
    const char* direction;
    bool lost;
    std::vector<std::int64_t> kept;
  };
  // The keys at 40 and 300 go in every case, as their 4 and 2 points don't match the outline's 3,
  // and the one at 150 goes because the track covers it. A lost track also clears the side it was
  // running towards: later keys for forward, earlier ones for backward, both for both ways. An
  // unknown direction acts as both.
  for (const auto& c : std::vector<Case>{{"forward", false, {50, 250}},
                                         {"forward", true, {50}},
                                         {"backward", true, {250}},
                                         {"both", true, {}},
                                         {"both", false, {50, 250}},
                                         {"sideways", true, {}}}) {
    const auto k = qm_mcp::masks::keys_from_track(
        mask, outline, hand_track({100, 150, 200}, c.lost), c.direction, true);
    std::vector<std::int64_t> old;
    // Takes out the keys the track itself made, at its first and last samples. The middle sample
    // at 150 makes no key, so an old key left there by mistake would still be seen.
    for (const auto& key : k.mask.keys)
      if (key.time.us != 100 && key.time.us != 200) old.push_back(key.time.us);
    EXPECT_EQ(old, c.kept) << c.direction << (c.lost ? " lost" : "");
  }
  // Replace mode keeps none of them.
  const auto replaced = qm_mcp::masks::keys_from_track(
      mask, outline, hand_track({100, 150, 200}, false), "forward", false);
  // The two are the track's own keys at 100 and 200; the five earlier ones are gone, including
  // those outside its span.
  EXPECT_EQ(replaced.keys, 2u);
}

// ---- the tools on a project -----------------------------------------------------------------

// A 16:9 project with the moving footage on the timeline from `start`.
struct Scene {
  Project project = qm_core::model::project::new_project("Track");
  MediaId media = MediaId::random();
  Clip video;

  // `duration` shortens the clip on the timeline while the media stays 3 s long, which gives a
  // test a short track without other footage. The media has the canvas's 16:9 shape, so fractions
  // of the picture and of the canvas are the same numbers.
  explicit Scene(const fs::path& file, std::int64_t start = 0,
                 std::int64_t duration = 3 * kSecond) {
    qm_core::model::media::MediaRef m;
    m.id = media;
    m.path = file.string();
    m.duration = Time{3 * kSecond};
    m.width = 640;
    m.height = 360;
    project.media.push_back(m);
    video = tools_support::clip_at(start, duration);
    video.kind = ClipKind::Broll;
    video.media_id = media;
    // The timeline holds a copy. A later change to `video` doesn't reach the project, which is why
    // the tests set masks and flips on `project.timeline.clips[0]` and use `video` for its id or
    // as a pattern for more clips.
    project.timeline.clips.push_back(video);
  }
};

// `at` is a time in the target clip, not on the timeline. The box is placed as the unflipped video
// shows the square when it fills the canvas; tests with a flipped or turned video set the region
// again. Sizing and smoothing are off, so by default the keys hold the plain tracked position.
Clip sticker(std::int64_t start, std::int64_t duration, const Clip& target, std::int64_t at) {
  Clip c = tools_support::clip_at(start, duration, qm_core::model::clip::TrackKind::Shapes);
  c.kind = ClipKind::Shape;
  c.transform.x = 0.5f;
  c.transform.y = 0.1f;
  c.transform.width = 0.1f;
  c.transform.height = 0.1f;
  qm_core::model::follow::Follow f;
  f.target = target.id;
  const double t = static_cast<double>(at) / kSecond;
  f.region = {static_cast<float>(path_x(t) / kW), static_cast<float>(path_y(t) / kH),
              static_cast<float>(kSide / kW), static_cast<float>(kSide / kH)};
  f.at = Time{at};
  f.size = false;
  f.smooth = 0;
  c.follow = f;
  return c;
}

// The host lends its document for the length of the step, so the project is copied out. The result
// is a snapshot that later tool calls don't change, which lets tests compare before and after.
Project project_of(qm_mcp::MemoryHost& host) {
  std::optional<Project> p;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    p = d.project();
    return json();
  });
  return *p;
}

// The id has to be in the project, as the result of the search is dereferenced without a check. A
// copy is returned, so it stays good after a temporary project is gone.
Clip clip_in(const Project& p, const ClipId& id) { return *p.timeline.find_clip(id); }

std::vector<qm_core::model::animation::Keyframe> keys_of(const Clip& c, AnimProp prop) {
  std::vector<qm_core::model::animation::Keyframe> out;
  for (const auto& k : c.keyframes)
    if (k.property == prop) out.push_back(k);
  return out;
}

TEST(FollowTrack, KeysTheLayerAlongThePathAndKeepsItsPlaceBesideTheTarget) {
  const auto& footage = Footage::get();
  Scene scene(footage.moving, kSecond);  // the video from 1 s on the timeline
  // The layer from 0.5 s; the box drawn 1 s into the video (2 s on the timeline).
  Clip layer = sticker(kSecond / 2, 3 * kSecond, scene.video, kSecond);
  scene.project.timeline.clips.push_back(layer);
  qm_mcp::MemoryHost host(scene.project);
  auto result =
      qm_mcp::dispatch::call_tool(host, "follow_track", json{{"clip_id", layer.id.to_string()}});
  ASSERT_FALSE(is_error(result)) << first_text(result);
  const json answer = first_json(result);
  EXPECT_FALSE(answer["lost"].get<bool>());
  ASSERT_EQ(answer["reached_seconds"].size(), 2u);
  // Forward to the video's end (3.5 s after the layer's start), backward to its start (0.5 s).
  EXPECT_NEAR(answer["reached_seconds"][0].get<double>(), 3.5, 0.05);
  EXPECT_NEAR(answer["reached_seconds"][1].get<double>(), 0.5, 0.05);

  const Project after = project_of(host);
  const Clip& followed = clip_in(after, layer.id);
  const auto xs = keys_of(followed, AnimProp::X);
  const auto ys = keys_of(followed, AnimProp::Y);
  EXPECT_TRUE(keys_of(followed, AnimProp::Scale).empty());
  ASSERT_EQ(xs.size(), ys.size());
  // The answer counts moments, not single keyframes: X and Y at the same time are one.
  EXPECT_EQ(answer["keys"].get<std::size_t>(), xs.size());
  ASSERT_GT(xs.size(), 30u);
  // The layer's corner keeps the offset it had from the square when the box was drawn: the
  // square's corner plus that offset, in canvas pixels (the video fills the 640 x 360 canvas).
  const double off_x = 0.5 * kW - path_x(1.0);
  // At 1 s the square's corner is at (200, about 174.6) px and the layer's at (320, 36), so the
  // layer should stay 120 px to the right of it and about 138.6 px above.
  const double off_y = 0.1 * kH - path_y(1.0);
  double worst = 0, mean = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    EXPECT_EQ(xs[i].time, ys[i].time);
    // A key's time is on the layer's clock. Adding the layer's start of 0.5 s gives the timeline,
    // and taking off the video's start of 1 s gives the video's clock: a key at 0.5 s belongs to
    // the video's first frame.
    const double video_t = static_cast<double>(xs[i].time.us + kSecond / 2 - kSecond) / kSecond;
    const double ex = xs[i].value * kW - (path_x(video_t) + off_x);
    const double ey = ys[i].value * kH - (path_y(video_t) + off_y);
    worst = std::max(worst, std::hypot(ex, ey));
    mean += std::hypot(ex, ey);
  }
  mean /= static_cast<double>(xs.size());
  std::printf("[track] follow_track: %zu keys, path error mean %.2f px, worst %.2f px\n", xs.size(),
              mean, worst);
  EXPECT_LT(mean, 1.0);
  EXPECT_LT(worst, 2.5);
  // Keys lie on the layer's own time and within it.
  EXPECT_GE(xs.front().time.us, kSecond / 2);
  EXPECT_LE(xs.back().time.us, 3 * kSecond);
  EXPECT_EQ(after.timeline.clips.size(), 2u);

  // One undo step takes every key away.
  auto undo = qm_mcp::dispatch::call_tool(host, "history_undo", json::object());
  ASSERT_FALSE(is_error(undo)) << first_text(undo);
  EXPECT_TRUE(clip_in(project_of(host), layer.id).keyframes.empty());
}

TEST(FollowTrack, TurnsAndSizesTheLayerWithItsTarget) {
  const auto& footage = Footage::get();
  struct Case {
    const char* name;
    fs::path file;
    bool mirrored, size, turn;
    double (*scale)(double t);
    double (*degrees)(double t);
  };
  auto one = [](double) { return 1.0; };
  auto none = [](double) { return 0.0; };
  auto turn = [](double t) { return 0.3 * t * 180 / 3.14159265358979; };
  const std::vector<Case> cases = {
      {"turning", footage.turning, false, false, true, one, turn},
      {"turning, mirrored", footage.turning, true, false, true, one, turn},
      {"growing", footage.growing, false, true, false,
       [](double t) { return 2 * std::trunc(40 * (1 + 0.1 * t)) / 80; }, none},
  };
  for (const auto& c : cases) {
    Scene scene(c.file);
    // Set on the clip in the project, since `scene.video` is a separate copy. The footage stays
    // the same; only the way the canvas shows it changes, so the square then moves left and its
    // turn is seen the other way round.
    scene.project.timeline.clips[0].transform.flip_h = c.mirrored;
    const double sign = c.mirrored ? -1 : 1;
    // The square's centre as the canvas shows it.
    auto shown_x = [&](double t) { return c.mirrored ? kW - (200 + 60 * t) : 200 + 60 * t; };
    Clip layer = sticker(0, 3 * kSecond, scene.project.timeline.clips[0], 0);
    // The box is given as the canvas shows the square. Mirrored, the centre at 0 is 640 − 200 =
    // 440 px and the box starts at 400 px, or 0.625 of the width; unmirrored it starts at 160 px.
    layer.follow->region = {static_cast<float>((shown_x(0) - 40) / kW),
                            static_cast<float>(140 / kH), static_cast<float>(kSide / kW),
                            static_cast<float>(kSide / kH)};
    layer.follow->size = c.size;
    layer.follow->turn = c.turn;
    // A turn of its own before tracking, so the test can tell keys that add the target's turn to
    // the layer's from keys that replace it.
    layer.transform.rotation = 10;
    scene.project.timeline.clips.push_back(layer);
    qm_mcp::MemoryHost host(scene.project);
    auto result = qm_mcp::dispatch::call_tool(
        host, "follow_track", json{{"clip_id", layer.id.to_string()}, {"direction", "forward"}});
    ASSERT_FALSE(is_error(result)) << c.name << ": " << first_text(result);
    const Clip followed = clip_in(project_of(host), layer.id);
    const auto xs = keys_of(followed, AnimProp::X), ys = keys_of(followed, AnimProp::Y);
    const auto turns = keys_of(followed, AnimProp::Rotation);
    const auto sizes = keys_of(followed, AnimProp::Scale);
    EXPECT_EQ(turns.empty(), !c.turn) << c.name;
    EXPECT_EQ(sizes.empty(), !c.size) << c.name;
    // The layer's centre was (352, 54) px against the square's at 0; that offset turns and
    // grows with the square.
    const double ox = 0.55 * kW - shown_x(0), oy = 0.15 * kH - 180;
    double place = 0, angle = 0, size = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      const double t = static_cast<double>(xs[i].time.us) / kSecond;
      // The expected centre is the square's centre plus the offset, grown by `k` and turned by
      // `a`. The layer thus swings round its target like a part of it and doesn't merely move in
      // parallel.
      const double a = sign * c.degrees(t) * 3.14159265358979 / 180, k = c.scale(t);
      const double cx = shown_x(t) + k * (ox * std::cos(a) - oy * std::sin(a));
      const double cy = 180 + k * (ox * std::sin(a) + oy * std::cos(a));
      // Position keys hold the layer's top-left corner, so half of its 0.1 size is added to reach
      // the centre. Scale and rotation leave the centre in place, which is why that is the point
      // compared.
      place = std::max(
          place, std::hypot(xs[i].value * kW + 0.05 * kW - cx, ys[i].value * kH + 0.05 * kH - cy));
      if (c.turn) angle = std::max(angle, std::abs(turns[i].value - (10 + sign * c.degrees(t))));
      if (c.size) size = std::max(size, std::abs(sizes[i].value - k));
    }
    std::printf(
        "[track] follow_track %s: %zu keys, worst place %.2f px, turn %.2f deg, size %.3f\n",
        c.name, xs.size(), place, angle, size);
    // Wider than the limits on the tracker alone, because an error in the angle is magnified by
    // the distance to the layer: the offset is about 197 px long, so one degree moves the layer by
    // about 3.4 px.
    EXPECT_LT(place, 4.0) << c.name;
    EXPECT_LT(angle, 2.5) << c.name;
    EXPECT_LT(size, 0.03) << c.name;
  }
}

TEST(FollowTrack, FollowsAQuarterTurnedVideoAsShown) {
  // The file's picture shown turned a quarter clockwise, filling a tall canvas: a file point
  // (x, y) px shows at (360 − y, x) px of the 360 × 640 picture.
  const auto& footage = Footage::get();
  Scene scene(footage.moving);
  scene.project.aspect = qm_core::model::project::Aspect::tall();
  // The media's width and height are those of the picture as shown, after the turn, so they are
  // swapped along with setting the rotation.
  scene.project.media[0].rotation = 90;
  scene.project.media[0].width = 360;
  scene.project.media[0].height = 640;
  const double sw = 360, sh = 640;
  auto shown = [](double t) {
    return std::array<double, 2>{360 - (path_y(t) + kSide / 2), path_x(t) + kSide / 2};
  };
  Clip layer = sticker(0, 3 * kSecond, scene.video, 0);
  const auto c0 = shown(0);
  // At 0 the square's centre in the file is (120, 160) px, which shows at (200, 120), so the box
  // starts at (160, 80) px. It is divided by the tall picture's sides, so the same 80 px is about
  // 0.222 of the width but 0.125 of the height.
  layer.follow->region = {static_cast<float>((c0[0] - 40) / sw),
                          static_cast<float>((c0[1] - 40) / sh), static_cast<float>(kSide / sw),
                          static_cast<float>(kSide / sh)};
  scene.project.timeline.clips.push_back(layer);
  qm_mcp::MemoryHost host(scene.project);
  auto result = qm_mcp::dispatch::call_tool(
      host, "follow_track", json{{"clip_id", layer.id.to_string()}, {"direction", "forward"}});
  ASSERT_FALSE(is_error(result)) << first_text(result);
  const Clip followed = clip_in(project_of(host), layer.id);
  const auto xs = keys_of(followed, AnimProp::X), ys = keys_of(followed, AnimProp::Y);
  ASSERT_GT(xs.size(), 30u);
  // The layer's centre is at (198, 96) px, an offset of (−2, −24) from the square's shown centre.
  // Neither size nor turn is followed here, so the offset stays constant along the path.
  const double ox = 0.55 * sw - c0[0], oy = 0.15 * sh - c0[1];
  double worst = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const auto c = shown(static_cast<double>(xs[i].time.us) / kSecond);
    worst = std::max(worst, std::hypot(xs[i].value * sw + 0.05 * sw - (c[0] + ox),
                                       ys[i].value * sh + 0.05 * sh - (c[1] + oy)));
  }
  std::printf("[track] follow_track on a quarter-turned video: %zu keys, worst place %.2f px\n",
              xs.size(), worst);
  EXPECT_LT(worst, 2.0);
}

TEST(FollowTrack, SmoothingEvensThePathAndKeepsItsEnds) {
  const auto& footage = Footage::get();
  Scene scene(footage.moving);
  Clip raw = sticker(0, 3 * kSecond, scene.video, 0);
  Clip smooth = sticker(0, 3 * kSecond, scene.video, 0);
  // Both layers cover the same stretch of the Shapes track, so the second one goes on a lane of
  // its own.
  smooth.lane_index = 1;
  smooth.follow->smooth = 1;
  scene.project.timeline.clips.push_back(raw);
  scene.project.timeline.clips.push_back(smooth);
  qm_mcp::MemoryHost host(scene.project);
  for (const Clip* c : {&raw, &smooth}) {
    auto result =
        qm_mcp::dispatch::call_tool(host, "follow_track", json{{"clip_id", c->id.to_string()}});
    ASSERT_FALSE(is_error(result)) << first_text(result);
  }
  const Project after = project_of(host);
  const auto a = keys_of(clip_in(after, raw.id), AnimProp::Y);
  const auto b = keys_of(clip_in(after, smooth.id), AnimProp::Y);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GT(a.size(), 20u);
  // The ends must agree exactly: the smoothing window shrinks to the single sample there, so the
  // layer still starts and stops where the target is.
  EXPECT_EQ(a.front().value, b.front().value);
  EXPECT_EQ(a.back().value, b.back().value);
  // The square's lowest point (y = 180 px at t = π/4) averaged over 21 frames either side
  // comes out higher by 60 · (1 − mean of cos(j / 15), j = −10 … 10) ≈ 4.9 px.
  auto lowest = [](const std::vector<qm_core::model::animation::Keyframe>& k) {
    double y = 0;
    for (const auto& key : k) y = std::max(y, static_cast<double>(key.value) * kH);
    return y;
  };
  // The window is the sample itself and ten on each side, 21 in all. Between two frames the sine's
  // angle grows by 2 / 30 = 1/15 radian, hence `j / 15.0`. Round a peak the sine parts cancel and
  // the cosines remain, so their mean is the share of the 60 px swing that smoothing keeps.
  double mean_cos = 0;
  for (int j = -10; j <= 10; ++j) mean_cos += std::cos(j / 15.0) / 21;
  std::printf(
      "[track] lowest point of the layer: as tracked %.2f px, smoothed %.2f px (expected %.2f px "
      "higher)\n",
      lowest(a), lowest(b), 60 * (1 - mean_cos));
  EXPECT_NEAR(lowest(a) - lowest(b), 60 * (1 - mean_cos), 1.2);
  // Smoothing changes the values and not the moments that get a key.
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].time, b[i].time);
}

TEST(FollowTrack, LosingTheTargetDropsLaterKeysAndKeepsEarlierOnes) {
  const auto& footage = Footage::get();
  Scene scene(footage.vanish);
  Clip layer = sticker(0, 3 * kSecond, scene.video, kSecond / 2);
  layer.follow->size = true;
  layer.follow->turn = true;
  // Keys set before: one before the track's stretch and one after where it will be lost.
  using qm_core::model::animation::Keyframe;
  // The track runs forward from 0.5 s, so the key at 0 lies on the side it never touches. The one
  // at 2.8 s lies beyond the loss at about 1.5 s and would pull the layer to 0.9 after the target
  // has gone.
  layer.keyframes = {Keyframe{AnimProp::X, Time{0}, 0.9f},
                     Keyframe{AnimProp::X, Time{2'800'000}, 0.9f}};
  scene.project.timeline.clips.push_back(layer);
  qm_mcp::MemoryHost host(scene.project);
  auto result = qm_mcp::dispatch::call_tool(
      host, "follow_track", json{{"clip_id", layer.id.to_string()}, {"direction", "forward"}});
  ASSERT_FALSE(is_error(result)) << first_text(result);
  const json answer = first_json(result);
  EXPECT_TRUE(answer["lost"].get<bool>());
  ASSERT_EQ(answer["reached_seconds"].size(), 1u);
  EXPECT_GT(answer["reached_seconds"][0].get<double>(), 1.3);
  EXPECT_LE(answer["reached_seconds"][0].get<double>(), 1.5);
  const Clip followed = clip_in(project_of(host), layer.id);
  const auto xs = keys_of(followed, AnimProp::X);
  ASSERT_GE(xs.size(), 3u);
  EXPECT_EQ(xs.front().time.us, 0);  // kept: before the stretch, forward only
  EXPECT_FLOAT_EQ(xs.front().value, 0.9f);
  EXPECT_LE(xs.back().time.us, 1'500'000);  // the key after the stretch is gone
  EXPECT_FALSE(keys_of(followed, AnimProp::Scale).empty());
  EXPECT_FALSE(keys_of(followed, AnimProp::Rotation).empty());
  // The square keeps its size in this footage, so the scale keys stay close to 1 right up to the
  // loss.
  for (const auto& k : keys_of(followed, AnimProp::Scale)) EXPECT_NEAR(k.value, 1.0, 0.06);
}

// Declared here because the progress test needs an outline before the function's definition
// further down.
std::vector<MaskPoint> square_outline(double t);

// A memory host that keeps the progress reports it is given.
class ProgressHost final : public qm_mcp::ToolHost {
 public:
  // The project moves into an ordinary memory host, which does the real work. The overrides pass
  // their calls on to it, apart from `task_progress`, which records, and `guards_agent_paths` and
  // `favourites`, which give fixed answers.
  explicit ProgressHost(Project project) : inner_(std::move(project)) {}
  std::vector<std::pair<std::string, float>> reports;

  qm_mcp::Answer with_project(const qm_mcp::ProjectStep& step) override {
    return inner_.with_project(step);
  }
  void project_changed() override { inner_.project_changed(); }
  void task_progress(std::string_view tool, float fraction) override {
    // The tool's name is copied into a string, as the view it arrives in needn't outlive the call.
    reports.emplace_back(std::string(tool), fraction);
  }
  qm_mcp::Answer project_new(std::string_view t) override { return inner_.project_new(t); }
  qm_mcp::Answer project_open(const fs::path& p) override { return inner_.project_open(p); }
  qm_mcp::Answer project_save(const json& r) override { return inner_.project_save(r); }
  bool guards_agent_paths() const override { return false; }
  qm_mcp::Answer project_list() override { return inner_.project_list(); }
  fs::path library_folder() const override { return inner_.library_folder(); }
  std::expected<qm_mcp::Picture, std::string> render_frame(Time at, std::uint32_t w) override {
    return inner_.render_frame(at, w);
  }
  std::expected<qm_mcp::Picture, std::string> render_project_frame(const Project& p, Time at,
                                                                   std::uint32_t w) override {
    return inner_.render_project_frame(p, at, w);
  }
  qm_mcp::Answer export_video(const qm_mcp::ToolExportRequest& r) override {
    return inner_.export_video(r);
  }
  json favourites() override { return json::array(); }

 private:
  qm_mcp::MemoryHost inner_;
};

TEST(TrackProgress, BothWaysRunOnceFromZeroToOneUnderTheToolsName) {
  const auto& footage = Footage::get();
  Scene scene(footage.moving);
  scene.project.timeline.clips[0].masks = {LayerMask{.id = "m", .points = square_outline(1.5)}};
  Clip layer = sticker(0, 3 * kSecond, scene.video, 1'500'000);
  scene.project.timeline.clips.push_back(layer);
  // Each tool gets a new host made from the same untouched scene, so neither sees the other's keys
  // or reports. Starting at 1.5 s of 3 s makes the forward and backward runs equally long.
  for (const auto& [tool, id] : std::vector<std::pair<std::string, ClipId>>{
           {"follow_track", layer.id}, {"mask_track", scene.video.id}}) {
    ProgressHost host(scene.project);
    auto result = qm_mcp::dispatch::call_tool(
        host, tool, json{{"clip_id", id.to_string()}, {"at", 1'500'000}, {"direction", "both"}});
    ASSERT_FALSE(is_error(result)) << tool << ": " << first_text(result);
    ASSERT_GT(host.reports.size(), 40u) << tool;
    float last = -1;
    bool rising = true, halfway = false;
    for (const auto& [name, f] : host.reports) {
      EXPECT_EQ(name, tool);
      if (f < last) rising = false;
      // Two runs share one bar, the first taking 0 to 0.5 and the second 0.5 to 1. A report near
      // the middle shows the join; had each run reported 0 to 1 for itself, the fall back at the
      // start of the second would break `rising`.
      if (f >= 0.45f && f <= 0.55f) halfway = true;
      last = f;
    }
    EXPECT_TRUE(rising) << tool;
    EXPECT_TRUE(halfway) << tool;
    EXPECT_LT(host.reports.front().second, 0.05f) << tool;
    EXPECT_GT(last, 0.97f) << tool;
  }
}

TEST(FollowTrack, ARefusedKeyEditLeavesNoKeysAndNoStep) {
  const auto& footage = Footage::get();
  // The refusal comes once the track has run: a short cut of the footage keeps that short.
  Scene scene(footage.moving, 0, kSecond / 3);
  Clip layer = sticker(0, 3 * kSecond, scene.video, 0);
  // With sizing on, the tool writes a scale command after the position command, and the lock on
  // the next line makes that second one fail when the first has already been accepted.
  layer.follow->size = true;
  layer.locked_props = {qm_core::model::motion_tools::LockProp::Scale};
  scene.project.timeline.clips.push_back(layer);
  qm_mcp::MemoryHost host(scene.project);
  const Project before = project_of(host);
  auto result = qm_mcp::dispatch::call_tool(
      host, "follow_track", json{{"clip_id", layer.id.to_string()}, {"direction", "forward"}});
  // The scale command, second in the batch, is refused: the position keys go too.
  ASSERT_TRUE(is_error(result));
  EXPECT_NE(first_text(result).find("scale is locked"), std::string::npos) << first_text(result);
  EXPECT_EQ(project_of(host), before);
  EXPECT_EQ(host.changes(), 0u);
  auto undo = qm_mcp::dispatch::call_tool(host, "history_undo", json::object());
  ASSERT_FALSE(is_error(undo)) << first_text(undo);
  // The fallback of true makes an answer without a `done` field fail the check too.
  EXPECT_EQ(first_json(undo).value("done", true), false);  // no step to undo
}

TEST(FollowTrack, RefusalsLeaveTheProjectAsItWas) {
  const auto& footage = Footage::get();
  Scene scene(footage.moving);
  Clip plain = tools_support::clip_at(0, kSecond);
  Clip orphan = sticker(0, kSecond, scene.video, 0);
  // Points the layer at an id that no clip has, as when the followed video has been deleted.
  orphan.follow->target = ClipId::random();
  // Off screen at the box's moment. That is known only once the track has run, so the video it
  // follows is a short cut of the footage: the track over it is short.
  Clip short_cut = scene.video;
  // Three clips share the video's settings, so a new id is needed for a layer to name one of them.
  // This one lasts 0.2 s from the start of the timeline, while the layer that follows it appears
  // at 2 s, so the two are never shown together.
  short_cut.id = ClipId::random();
  short_cut.duration = Time{kSecond / 5};
  Clip late = sticker(2 * kSecond, kSecond, short_cut, 0);
  Clip reversed_target = scene.video;
  reversed_target.id = ClipId::random();
  reversed_target.reverse = true;
  Clip on_reversed = sticker(0, kSecond, reversed_target, 0);
  Clip no_media_target = tools_support::clip_at(0, kSecond);
  Clip on_no_media = sticker(0, kSecond, no_media_target, 0);
  for (const Clip& c :
       {plain, orphan, short_cut, late, reversed_target, on_reversed, no_media_target, on_no_media})
    scene.project.timeline.clips.push_back(c);
  qm_mcp::MemoryHost host(scene.project);
  // Taken from the host and not from `scene.project`, so the comparison is between two states of
  // the same document.
  const Project before = project_of(host);
  struct Case {
    json args;
    std::string text;
  };
  const std::vector<Case> cases = {
      {json::object(), "clip_id is required"},
      {json{{"clip_id", 7}}, "follow_track: clip_id: invalid type: integer `7`, expected a string"},
      {json{{"clip_id", ClipId::random().to_string()}}, "no clip with that id"},
      {json{{"clip_id", plain.id.to_string()}},
       "this layer has nothing to follow yet; set it with clip_set_follow"},
      {json{{"clip_id", orphan.id.to_string()}},
       "the video it followed is gone; pick a target again"},
      {json{{"clip_id", late.id.to_string()}},
       "the layer isn't on screen where the box was drawn; set the box at a moment both show"},
      {json{{"clip_id", on_reversed.id.to_string()}},
       "tracking a reversed clip isn't supported; turn Reverse off first"},
      {json{{"clip_id", on_no_media.id.to_string()}}, "that clip has no video"},
  };
  // One host serves all the cases, so the check after the loop covers them together: no refusal
  // may leave a trace.
  for (const auto& c : cases) {
    auto result = qm_mcp::dispatch::call_tool(host, "follow_track", c.args);
    ASSERT_TRUE(is_error(result)) << c.args.dump();
    EXPECT_EQ(first_text(result), c.text) << c.args.dump();
  }
  EXPECT_EQ(project_of(host), before);
  EXPECT_EQ(host.changes(), 0u);
}

// An outline round the square at time t, in fractions of the canvas (the video fills it).
std::vector<MaskPoint> square_outline(double t) {
  // The corners go clockwise from the top left. `worst_outline_error` compares corners by index,
  // so the order matters both for the masks made from this and for the truth they are held
  // against.
  const float x0 = static_cast<float>(path_x(t) / kW), y0 = static_cast<float>(path_y(t) / kH);
  const float x1 = static_cast<float>((path_x(t) + kSide) / kW),
              y1 = static_cast<float>((path_y(t) + kSide) / kH);
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The worst distance in pixels of each key's outline from the square's at that key's time on
// the video; `shift` is the video's start less the layer's.
double worst_outline_error(const LayerMask& mask, std::int64_t shift) {
  // Each key needs at least the four points of the true outline, as they are read by index. A mask
  // without keys gives 0, so the number of keys has to be checked separately.
  double worst = 0;
  for (const auto& k : mask.keys) {
    // Taking off `shift` turns the layer's time into the video's. For a layer that starts 0.5 s
    // after the video the shift is −0.5 s, so a key at 1 s is compared with the square at 1.5 s.
    const double t = static_cast<double>(k.time.us - shift) / kSecond;
    const auto truth = square_outline(t);
    for (std::size_t i = 0; i < truth.size(); ++i)
      worst = std::max(
          worst, std::hypot((k.points[i].x - truth[i].x) * kW, (k.points[i].y - truth[i].y) * kH));
  }
  return worst;
}

TEST(MaskTrack, KeysAVideoMaskAnEffectShapeAndAColorLayerMaskOnTheSquare) {
  const auto& footage = Footage::get();
  Scene scene(footage.moving);
  LayerMask own;
  own.id = "own";
  // Keyed on the square at 1 s, with a stale key at 2.9 s that the track must replace.
  own.keys = {MaskKey{Time{kSecond}, square_outline(1.0)},
              MaskKey{Time{2'900'000}, square_outline(0)}};
  scene.project.timeline.clips[0].masks = {own};
  const Clip video = scene.project.timeline.clips[0];

  Clip effect = tools_support::clip_at(0, 3 * kSecond, qm_core::model::clip::TrackKind::Effects);
  effect.kind = ClipKind::Effect;
  qm_core::model::project::ProjectEffect glow;
  glow.id = qm_core::EffectId::random();
  glow.name = "Glow";
  glow.kind = qm_core::model::clip_effect::EffectKind::clip;
  glow.duration = Time{kSecond};
  glow.clip = qm_core::model::clip_effect::ClipEffectSettings{};
  glow.clip->cost_class = qm_core::model::clip_effect::CostClass::light;
  scene.project.effects = {glow};
  qm_core::model::clip::ClipContent::LabEffect lab;
  lab.effect = glow.id;
  // The effect plays on the video, so its shape is tracked on that clip's footage. The shape is
  // part of the effect's content and not of the layer's `masks`, so the result is read from the
  // content too.
  lab.target = qm_core::model::clip::EffectTarget::clip(video.id);
  LayerMask shape;
  shape.id = "shape";
  shape.points = square_outline(0.5);
  lab.subject = qm_core::model::clip::EffectSubject::shape(shape);
  effect.content = qm_core::model::clip::ClipContent(lab);
  scene.project.timeline.clips.push_back(effect);

  // A color layer from 0.5 s to 4 s: longer than the video, which is cut at 3 s.
  Clip color =
      tools_support::clip_at(kSecond / 2, 3'500'000, qm_core::model::clip::TrackKind::Effects);
  color.kind = ClipKind::Effect;
  color.lane_index = 1;
  color.content =
      qm_core::model::clip::ClipContent(qm_core::model::clip::ClipContent::ColorLayer{});
  LayerMask tint;
  tint.id = "tint";
  tint.points = square_outline(1.5);  // 1 s into the layer is 1.5 s into the video
  color.masks = {tint};
  scene.project.timeline.clips.push_back(color);
  // The blocks below share this host and run in order: each starts from the masks that the ones
  // before it left.
  qm_mcp::MemoryHost host(scene.project);

  // The video's own mask, both ways from 1 s.
  {
    auto result = qm_mcp::dispatch::call_tool(
        host, "mask_track",
        json{{"clip_id", video.id.to_string()}, {"at", kSecond}, {"direction", "both"}});
    ASSERT_FALSE(is_error(result)) << first_text(result);
    const json a = first_json(result);
    EXPECT_FALSE(a["lost"].get<bool>());
    ASSERT_EQ(a["reached_seconds"].size(), 2u);
    const LayerMask m = clip_in(project_of(host), video.id).masks[0];
    EXPECT_EQ(a["keys"].get<std::size_t>(), m.keys.size());
    EXPECT_GT(m.keys.size(), 40u);
    EXPECT_TRUE(m.points.empty());
    // The times must rise strictly. Both runs have a sample at the 1 s start, and two keys at the
    // same moment would fail here.
    for (std::size_t i = 1; i < m.keys.size(); ++i) EXPECT_LT(m.keys[i - 1].time, m.keys[i].time);
    const double worst = worst_outline_error(m, 0);
    std::printf("[track] mask_track video mask: %zu keys, worst corner error %.2f px\n",
                m.keys.size(), worst);
    EXPECT_LT(worst, 2.5);
  }
  // `at` with a fraction counts as 0; a direction other than the three tracks both ways.
  {
    // The outline comes from the key that the first block left at the video's start. The backward
    // run then has nowhere to go, yet it still reports the moment it reached, so there are two
    // entries and the second is 0.
    auto result = qm_mcp::dispatch::call_tool(
        host, "mask_track",
        json{{"clip_id", video.id.to_string()}, {"at", 1500000.0}, {"direction", "sideways"}});
    ASSERT_FALSE(is_error(result)) << first_text(result);
    const json a = first_json(result);
    ASSERT_EQ(a["reached_seconds"].size(), 2u);
    EXPECT_EQ(a["reached_seconds"][1], 0.0);
    const LayerMask m = clip_in(project_of(host), video.id).masks[0];
    EXPECT_EQ(m.keys.front().time.us, 0);
    EXPECT_LT(worst_outline_error(m, 0), 2.5);
  }
  // The Effect layer's shape, on the video it plays on; a mask id is not looked at.
  {
    auto result = qm_mcp::dispatch::call_tool(
        host, "mask_track",
        json{{"clip_id", effect.id.to_string()}, {"mask_id", "nothing"}, {"at", kSecond / 2}});
    ASSERT_FALSE(is_error(result)) << first_text(result);
    const json a = first_json(result);
    // No direction was given, and a single entry shows that one run was made: forward is the
    // default.
    EXPECT_EQ(a["reached_seconds"].size(), 1u);
    const Clip after = clip_in(project_of(host), effect.id);
    const auto& subject =
        *std::get<qm_core::model::clip::ClipContent::LabEffect>(*after.content).subject;
    const auto& tracked = std::get<LayerMask>(subject);
    EXPECT_EQ(a["keys"].get<std::size_t>(), tracked.keys.size());
    // The first key lies on a frame of the video, so it may be up to a frame, about 33 ms, away
    // from the half second asked for.
    EXPECT_NEAR(static_cast<double>(tracked.keys.front().time.us), 500'000, 34'000);
    EXPECT_LT(worst_outline_error(tracked, 0), 2.5);
  }
  // The color layer's mask, on the video under it, forward to the video's cut.
  {
    // 1 s into the layer is 1.5 s into the video. The video ends at 3 s of the timeline, 2.5 s
    // into the layer, and the layer itself goes on to 4 s, so the run stops at the cut and not at
    // the layer's end.
    auto result = qm_mcp::dispatch::call_tool(
        host, "mask_track", json{{"clip_id", color.id.to_string()}, {"at", kSecond}});
    ASSERT_FALSE(is_error(result)) << first_text(result);
    const json a = first_json(result);
    EXPECT_EQ(a["followed_clip"], video.id.to_string());
    EXPECT_TRUE(a["stopped_at_cut"].get<bool>());
    ASSERT_EQ(a["reached_seconds"].size(), 1u);
    EXPECT_LE(a["reached_seconds"][0].get<double>(), 2.5 + 1e-9);
    EXPECT_GT(a["reached_seconds"][0].get<double>(), 2.4);
    const LayerMask m = clip_in(project_of(host), color.id).masks[0];
    EXPECT_EQ(m.keys.front().points, tint.points);  // the anchor key is the outline itself
    EXPECT_EQ(m.keys.front().time.us, kSecond);
    EXPECT_LE(m.keys.back().time.us, 2'500'000);
    const double worst = worst_outline_error(m, -kSecond / 2);
    std::printf("[track] mask_track color layer: %zu keys, worst corner error %.2f px\n",
                m.keys.size(), worst);
    EXPECT_LT(worst, 2.5);
  }
  // Backward over a video that starts before the layer: no cut is met.
  {
    auto result = qm_mcp::dispatch::call_tool(
        host, "mask_track",
        json{{"clip_id", color.id.to_string()}, {"at", kSecond}, {"direction", "backward"}});
    ASSERT_FALSE(is_error(result)) << first_text(result);
    const json a = first_json(result);
    EXPECT_FALSE(a["stopped_at_cut"].get<bool>());
    EXPECT_FALSE(a["lost"].get<bool>());
    // The run ends at the layer's own start, half a second into the video, where footage still
    // remains. It is therefore neither a cut nor a loss.
    EXPECT_EQ(a["reached_seconds"], json::array({0.0}));
  }
}

TEST(MaskTrack, RefusalsLeaveTheProjectAsItWas) {
  const auto& footage = Footage::get();
  Scene scene(footage.moving);
  Clip bare = scene.video;
  bare.id = ClipId::random();
  Clip color = tools_support::clip_at(0, kSecond, qm_core::model::clip::TrackKind::Effects);
  color.kind = ClipKind::Effect;
  color.content =
      qm_core::model::clip::ClipContent(qm_core::model::clip::ClipContent::ColorLayer{});
  LayerMask off;  // round a point off the picture
  off.id = "off";
  // The points are fractions of the canvas, where 1 is the right or bottom edge, so this outline
  // lies wholly beyond the video's corner.
  off.points = {{1.2f, 1.2f}, {1.3f, 1.2f}, {1.3f, 1.3f}};
  LayerMask empty;
  empty.id = "empty";
  // The order matters: a call without a mask id takes the first mask, so `off` answers with the
  // text about no video under it, while `empty` is reached by naming it.
  color.masks = {off, empty};
  Clip reversed = scene.video;
  reversed.id = ClipId::random();
  reversed.reverse = true;
  // With a mask in place the refusal for the reversed clip can't be mixed up with the one for a
  // layer that has none.
  reversed.masks = {off};
  // An Effect layer on everything below is tracked like any layer: by its own masks.
  Clip below = tools_support::clip_at(0, kSecond, qm_core::model::clip::TrackKind::Effects);
  below.kind = ClipKind::Effect;
  below.lane_index = 1;
  qm_core::model::clip::ClipContent::LabEffect lab;
  LayerMask shape;
  shape.points = square_outline(0);
  // The effect has a shape but no target clip, and the layer itself has no masks. The shape isn't
  // used in that case, so the tool asks for a mask as it does for the plain video.
  lab.subject = qm_core::model::clip::EffectSubject::shape(shape);
  below.content = qm_core::model::clip::ClipContent(lab);
  for (const Clip& c : {bare, color, reversed, below}) scene.project.timeline.clips.push_back(c);
  qm_mcp::MemoryHost host(scene.project);
  const Project before = project_of(host);
  struct Case {
    json args;
    std::string text;
  };
  const std::vector<Case> cases = {
      {json{{"mask_id", "x"}}, "clip_id is required"},
      {json{{"clip_id", scene.video.id.to_string()}}, "add a mask round the subject first"},
      {json{{"clip_id", below.id.to_string()}}, "add a mask round the subject first"},
      {json{{"clip_id", ClipId::random().to_string()}}, "no clip with that id"},
      {json{{"clip_id", color.id.to_string()}, {"mask_id", "nope"}}, "no mask with that id"},
      {json{{"clip_id", color.id.to_string()}},
       "there is no video under that mask at this moment to follow: move to where the mask sits "
       "on the footage"},
      {json{{"clip_id", color.id.to_string()}, {"mask_id", "empty"}},
       "that mask has no shape to track"},
      {json{{"clip_id", reversed.id.to_string()}},
       "tracking a reversed clip isn't supported; turn Reverse off first"},
  };
  for (const auto& c : cases) {
    auto result = qm_mcp::dispatch::call_tool(host, "mask_track", c.args);
    ASSERT_TRUE(is_error(result)) << c.args.dump();
    EXPECT_EQ(first_text(result), c.text) << c.args.dump();
  }
  // An upper-case id matches no clip.
  std::string upper = color.id.to_string();
  // The character goes through `unsigned char` because `std::toupper` is undefined for negative
  // values, which a plain `char` can hold.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto result = qm_mcp::dispatch::call_tool(host, "mask_track", json{{"clip_id", upper}});
  EXPECT_EQ(first_text(result), "no clip with that id");
  EXPECT_EQ(project_of(host), before);
  EXPECT_EQ(host.changes(), 0u);
}

}  // namespace tools_track_test
