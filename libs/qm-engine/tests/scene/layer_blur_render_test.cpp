// A recording's own blurs drawn on lavapipe: a band, a round spot and a fade of focus and a
// blur ramp blur the frame outside their sharp region like ffmpeg's gblur of the same frame
// and leave it untouched inside; a tilted device's lens becomes a sharp band across the tilt;
// blur ramps follow their direction and keys.

#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <limits>

#include "compositor/references.hpp"
#include "decode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/scene/frame_media.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace layer_blur_render_test {

using namespace testing;
namespace fs = std::filesystem;
namespace focus = qm_core::model::focus;
namespace ref = compositor::testing;
using draw_list::SceneKind;
constexpr std::uint32_t W = 640, H = 360;
constexpr float kRadius = 12;  // output px: 36 px at 1080p on a 360-line frame

class FocusRender : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (!ctx.device) return;
    auto c = compositor::Compositor::open(W, H);
    ASSERT_TRUE(c.has_value()) << c.error().text;
    comp = std::move(*c);
    dir = qm_test::media::work_dir();
    const auto file = dir / "testsrc.mkv";
    qm_test::media::ffmpeg({"-f", "lavfi", "-i", fmt::format("testsrc2=s={}x{}:r=25:d=1", W, H),
                            "-vf", "format=yuv420p", "-c:v", "ffv1", "-colorspace", "bt709",
                            "-color_primaries", "bt709", "-color_trc", "bt709", file.string()});
    project = qm_core::model::project::new_project("t");
    add_video(project, add_media(project, file.string(), W, H, ms(1000)), clip::TrackKind::Screen,
              0, ms(0), ms(1000));
  }
  clip::Clip& recording() { return project.timeline.clips.back(); }
  std::vector<std::uint8_t> draw() {
    frame = build_frame_scene(project, ms(200), W, H);
    const auto media = load_frame_media(frame, pool, *comp);
    EXPECT_TRUE(media.camera_drawn);
    comp->render_with_camera(frame.framed_camera, frame.scene);
    std::vector<std::uint8_t> rgba;
    EXPECT_TRUE(comp->read_rgba(rgba).has_value());
    return rgba;
  }
  // ffmpeg's gaussian blur of an RGBA frame, as RGBA (alpha copied).
  std::vector<std::uint8_t> gblur(const std::vector<std::uint8_t>& rgba, double sigma) {
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
      rgb.insert(rgb.end(), rgba.begin() + std::ptrdiff_t(i), rgba.begin() + std::ptrdiff_t(i + 3));
    const auto in = dir / "plain.rgb", out = dir / "gblur.rgb";
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    EXPECT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
                          "-s", fmt::format("{}x{}", W, H), "-i", in.string(), "-vf",
                          fmt::format("gblur=sigma={:.2f}", sigma), "-f", "rawvideo", "-pix_fmt",
                          "rgb24", out.string()}));
    const auto blurred = ref::read_file(out);
    std::vector<std::uint8_t> result(rgba);
    for (std::size_t p = 0; p * 3 < blurred.size() && p * 4 < result.size(); ++p)
      for (int c = 0; c < 3; ++c) result[p * 4 + c] = blurred[p * 3 + c];
    return result;
  }

  std::unique_ptr<compositor::Compositor> comp;
  decode::pool::DecoderPool pool;
  fs::path dir;
  Project project;
  FrameScene frame;
};

// The colour channels of the pixels that pass `where`.
std::vector<std::uint8_t> pick(const std::vector<std::uint8_t>& rgba,
                               const std::function<bool(int, int)>& where) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < int(H); ++y)
    for (int x = 0; x < int(W); ++x)
      if (where(x, y))
        for (int c = 0; c < 3; ++c) out.push_back(rgba[(std::size_t(y) * W + x) * 4 + c]);
  return out;
}

int largest_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int most = a.size() == b.size() ? 0 : 255;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

// Away from the frame's edges, where ffmpeg and the ramp treat the outside differently.
bool inland(int x, int y) { return x >= 30 && x < int(W) - 30 && y >= 30 && y < int(H) - 30; }

TEST_F(FocusRender, BlurredOutsideTheSharpRegionLikeGblurAndUntouchedInside) {
  const auto plain = draw();
  ASSERT_TRUE(frame.scene.ramps.empty());
  // The disk's 16 taps weighted exp(-2.5 f) at sqrt(f) r spread about 0.43 r per axis.
  const auto expected = gblur(plain, 0.43 * kRadius);

  auto focused = [](focus::FocusShape shape) {
    focus::Focus f;
    f.shape = shape;
    f.blur = kRadius * 3;
    f.softness = 0;  // a hard edge: full blur right outside the sharp region
    return f;
  };
  auto band = focused(focus::FocusShape::Band);
  band.sharp = 0.3f;  // rows within 0.15 of the box's height (54 px) of the middle
  auto spot = focused(focus::FocusShape::Spot);
  spot.sharp = 0.5f;  // a circle of 0.25 frame heights (90 px) round the focus point
  auto fade = focused(focus::FocusShape::Fade);
  fade.start = fade.end = 0.5f;  // sharp left of the middle, blurred right of it
  struct Case {
    const char* name;
    focus::Focus f;
    std::function<bool(int, int)> sharp, soft;
  };
  const std::vector<Case> cases = {
      {"band", band, [](int, int y) { return std::abs(y - 180) < 48; },
       [](int x, int y) { return inland(x, y) && std::abs(y - 180) > 66; }},
      {"round spot", spot, [](int x, int y) { return std::hypot(x - 320, y - 180) < 84; },
       [](int x, int y) { return inland(x, y) && std::hypot(x - 320, y - 180) > 104; }},
      {"fade", fade, [](int x, int) { return x < 312; },
       [](int x, int y) { return inland(x, y) && x > 334; }},
  };
  for (const auto& c : cases) {
    recording().focus = c.f;
    recording().blur_ramp.reset();
    const auto out = draw();
    ASSERT_EQ(frame.scene.ramps.size(), 1u) << c.name;
    EXPECT_NEAR(frame.scene.ramps[0].shape.y, kRadius, 1e-3) << c.name;
    EXPECT_LE(largest_difference(pick(out, c.sharp), pick(plain, c.sharp)), 1) << c.name;
    const auto ours = pick(out, c.soft), theirs = pick(expected, c.soft);
    const double db = ref::psnr(ours, theirs);
    EXPECT_GE(db, 28.0) << c.name;
    EXPECT_LT(ref::psnr(pick(plain, c.soft), theirs), db - 6)
        << c.name << ": much nearer the blur than the sharp frame";
    RecordProperty(fmt::format("psnr_db_{}", c.f.shape == focus::FocusShape::Band   ? "band"
                                             : c.f.shape == focus::FocusShape::Spot ? "spot"
                                                                                    : "fade"),
                   fmt::format("{:.2f}", db));
  }

  // A blur ramp from right to left stepping at the middle: the right half sharp.
  recording().focus.reset();
  qm_core::model::blur_ramp::BlurRamp ramp;
  ramp.amount = kRadius * 3;
  ramp.start = ramp.end = 0.5f;
  ramp.direction = qm_core::model::blur_ramp::BlurRampDirection::RightToLeft;
  recording().blur_ramp = ramp;
  const auto out = draw();
  ASSERT_EQ(frame.scene.ramps.size(), 1u);
  auto sharp = [](int x, int) { return x > 328; };
  auto soft = [](int x, int y) { return inland(x, y) && x < 306; };
  EXPECT_LE(largest_difference(pick(out, sharp), pick(plain, sharp)), 1);
  EXPECT_GE(ref::psnr(pick(out, soft), pick(expected, soft)), 28.0);
}

TEST(BlurRampScene, DirectionsKeysAndLimits) {
  namespace br = qm_core::model::blur_ramp;
  namespace anim = qm_core::model::animation;
  Project p = qm_core::model::project::new_project("t");
  auto& c = add_shape(p, "#FF0000", 0, ms(0), ms(1000));
  auto ramp_of = [&](br::BlurRamp b, std::vector<anim::Keyframe> keys = {}) {
    c.blur_ramp = b;
    c.keyframes = std::move(keys);
    const auto scene = build_frame_scene(p, ms(200), W, H).scene;
    return scene.ramps.empty() ? std::optional<draw_list::Ramp>{} : scene.ramps[0];
  };
  auto key = [](anim::AnimProp prop, std::int64_t at_ms, float value) {
    anim::Keyframe k;
    k.property = prop;
    k.time = ms(at_ms);
    k.value = value;
    return k;
  };
  struct Case {
    const char* name;
    br::BlurRampDirection direction;
    float angle_degrees, measure;
  };
  for (const Case& d : {Case{"left to right", br::BlurRampDirection::LeftToRight, 0, 0},
                        Case{"right to left", br::BlurRampDirection::RightToLeft, 180, 0},
                        Case{"top to bottom", br::BlurRampDirection::TopToBottom, 90, 0},
                        Case{"bottom to top", br::BlurRampDirection::BottomToTop, 270, 0},
                        Case{"outwards", br::BlurRampDirection::Outwards, 0, 1}}) {
    br::BlurRamp b;
    b.direction = d.direction;
    const auto r = ramp_of(b);
    ASSERT_TRUE(r) << d.name;
    EXPECT_NEAR(r->dir.x, d.angle_degrees * 0.017453292f, 1e-4) << d.name;
    EXPECT_EQ(r->dir.y, d.measure) << d.name;
    EXPECT_NEAR(r->shape.y, 24.0f / 3, 1e-4) << d.name << ": 24 px at 1080p on 360 lines";
  }
  br::BlurRamp b;
  b.direction = br::BlurRampDirection::BottomToTop;
  // Keys: the amount halfway from 0 to 36 at 200 ms; an angle key replaces the direction's.
  const auto keyed = ramp_of(
      b, {key(anim::AnimProp::BlurRampAmount, 0, 0), key(anim::AnimProp::BlurRampAmount, 400, 36),
          key(anim::AnimProp::BlurRampAngle, 0, 45)});
  ASSERT_TRUE(keyed);
  EXPECT_NEAR(keyed->shape.y, 6, 1e-3);
  EXPECT_NEAR(keyed->dir.x, 45 * 0.017453292f, 1e-4);
  // Held to 120 px and starts and ends to -1..2; under half a pixel, or not a number, nothing.
  b.amount = 500;
  b.start = -3;
  b.end = 7;
  const auto held = ramp_of(b);
  ASSERT_TRUE(held);
  EXPECT_NEAR(held->shape.y, 40, 1e-3);
  EXPECT_EQ(held->shape.z, -1);
  EXPECT_EQ(held->shape.w, 2);
  b.amount = 1.4f;
  EXPECT_FALSE(ramp_of(b));
  b.amount = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(ramp_of(b));
}

TEST_F(FocusRender, TiltedDeviceLensIsASharpBandAcrossTheTilt) {
  clip::FrameStyle style;
  clip::DeviceFrame monitor;
  monitor.kind = clip::DeviceKind::desktop;
  style.device = monitor;
  recording().frame = style;
  recording().transform.rotate_y = 40;  // turned about the vertical: depth changes along x
  const auto unfocused = draw();
  ASSERT_TRUE(frame.scene.ramps.empty());

  focus::Focus lens;
  lens.shape = focus::FocusShape::Lens;
  lens.blur = kRadius * 3;
  lens.sharp = 0.3f;
  recording().focus = lens;
  const auto out = draw();
  ASSERT_EQ(frame.scene.ramps.size(), 1u);
  const auto& r = frame.scene.ramps[0];
  EXPECT_FLOAT_EQ(r.dir.y, 2) << "a band";
  EXPECT_NEAR(std::fabs(r.dir.x), float(M_PI / 2), 1e-4) << "across x";
  EXPECT_NEAR(r.shape.y, 3 * kRadius, 1e-3);
  // The framed video and its device sit inside the ramp.
  const auto& order = frame.scene.order;
  const auto overlay = std::ranges::find(order, std::uint8_t(SceneKind::CameraOverlay));
  ASSERT_NE(overlay, order.end());
  ASSERT_NE(overlay, order.begin());
  EXPECT_EQ(*(overlay - 1), std::uint8_t(SceneKind::RampBegin));
  EXPECT_EQ(*(overlay + 1), std::uint8_t(SceneKind::RampEnd));

  // Sharp along the band through the middle, blurred towards the screen's sides.
  const float mid = r.box_.x;
  auto near_mid = [&](int x, int y) {
    return std::fabs(float(x) - mid) < 8 && std::abs(y - 180) < 40;
  };
  auto aside = [&](int x, int y) {
    return std::fabs(float(x) - mid) > 90 && std::fabs(float(x) - mid) < 130 &&
           std::abs(y - 180) < 40;
  };
  EXPECT_LE(largest_difference(pick(out, near_mid), pick(unfocused, near_mid)), 1);
  EXPECT_LT(ref::psnr(pick(out, aside), pick(unfocused, aside)), 30.0);

  // No tilt, no depth to blur by; a lens without a device is the layer's own depth of field.
  recording().transform.rotate_y = 0;
  frame = build_frame_scene(project, ms(200), W, H);
  EXPECT_TRUE(frame.scene.ramps.empty());
  recording().transform.rotate_y = 40;
  recording().frame.reset();
  frame = build_frame_scene(project, ms(200), W, H);
  EXPECT_TRUE(frame.scene.ramps.empty());
}

TEST_F(FocusRender, PointerOutsideTheFocusBandBlursLikeGblurAndInsideStaysSharp) {
  // A plain grey recording with a large ring pointer: the recording's own blur leaves its grey
  // as it is, so what changes is the pointer, blurred by its band ramp.
  const auto grey = dir / "grey.mkv";
  qm_test::media::ffmpeg({"-f", "lavfi", "-i",
                          fmt::format("color=c=0x808080:s={}x{}:r=25:d=1", W, H), "-vf",
                          "format=yuv420p", "-c:v", "ffv1", "-colorspace", "bt709",
                          "-color_primaries", "bt709", "-color_trc", "bt709", grey.string()});
  focus::Focus band;
  band.shape = focus::FocusShape::Band;
  band.blur = kRadius * 3;
  band.sharp = 0.3f;  // sharp within 54 px of the middle row
  band.softness = 0;
  struct Row {
    const char* name;
    float x, y;  // the pointer, a share of the recording
    bool blurred;
  };
  // The ring is 28 px across its middle and 5 px wide (size 6 on 360 lines).
  const std::vector<Row> rows = {{"above the band", 0.25f, 0.15f, true},
                                 {"inside the band", 0.75f, 0.5f, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto log = dir / fmt::format("pointer-{}.json", r.blurred ? "out" : "in");
    std::ofstream(log) << fmt::format(R"({{"moves":[[0,{},{}]]}})", r.x, r.y);
    project = qm_core::model::project::new_project("t");
    auto& m = add_media(project, grey.string(), W, H, ms(1000));
    m.input = log.string();
    add_video(project, m, clip::TrackKind::Screen, 0, ms(0), ms(1000));
    project.presentation.cursor.look = qm_core::model::presentation::CursorLook::ring;
    project.presentation.cursor.size = 6;
    const auto plain = draw();
    ASSERT_TRUE(frame.scene.ramps.empty());
    const int px = int(r.x * W), py = int(r.y * H);
    auto round_pointer = [&](int x, int y) {
      return std::abs(x - px) <= 45 && std::abs(y - py) <= 45 && y >= 0 && y < int(H);
    };
    ASSERT_GT(largest_difference(pick(plain, round_pointer),
                                 std::vector<std::uint8_t>(pick(plain, round_pointer).size(), 128)),
              60)
        << "the ring is drawn";

    recording().focus = band;
    const auto out = draw();
    ASSERT_EQ(frame.scene.ramps.size(), 2u);
    const auto ours = pick(out, round_pointer);
    if (r.blurred) {
      const auto theirs = pick(gblur(plain, 0.43 * kRadius), round_pointer);
      const double db = ref::psnr(ours, theirs);
      RecordProperty("psnr_db_pointer", fmt::format("{:.2f}", db));
      EXPECT_GE(db, 28.0);
      EXPECT_LT(ref::psnr(pick(plain, round_pointer), theirs), db - 6);
    } else {
      EXPECT_LE(largest_difference(ours, pick(plain, round_pointer)), 1);
    }
  }
}

TEST(FocusScene, SettingsThatAreNotNumbersNeverReachTheRamp) {
  Project p = qm_core::model::project::new_project("t");
  auto& c = add_shape(p, "#FF0000", 0, ms(0), ms(1000));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(focus::Focus&)> set;
    bool ramp;
  };
  const std::vector<Case> cases = {
      {"blur", [&](focus::Focus& f) { f.blur = nan; }, false},
      // An endless blur is a number: it is held to the largest blur and drawn as that.
      {"endless blur", [](focus::Focus& f) { f.blur = std::numeric_limits<float>::infinity(); },
       true},
      {"angle, point and sizes",
       [&](focus::Focus& f) { f.angle = f.x = f.y = f.sharp = f.softness = nan; }, true},
  };
  for (const auto& k : cases) {
    focus::Focus f;
    k.set(f);
    c.focus = f;
    const auto scene = build_frame_scene(p, ms(100), W, H).scene;
    ASSERT_EQ(scene.ramps.size(), k.ramp ? 1u : 0u) << k.name;
    for (const auto& r : scene.ramps)
      for (const auto& v : {r.box_, r.shape, r.dir, r.focus})
        for (float x : {v.x, v.y, v.z, v.w}) EXPECT_TRUE(std::isfinite(x)) << k.name;
  }
}

}  // namespace layer_blur_render_test
}  // namespace qm_engine::scene
