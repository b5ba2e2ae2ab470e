// Finishing a recording's files into its project: the second screen beside the first (stacked
// in a tall project), its pieces cut to their partners on a lane named after it, the camera's
// start and look, and a phone's frame. The files are made by ffmpeg and read back by the
// program's own probe, as a stopped recording's are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "capture/finish.hpp"
#include "rig/private_session.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using qm_capture::RecordedPiece;
using qm_core::commands::clip::clip_add_content::CanvasRect;
using qm_core::model::clip::TrackKind;

void expect_rect(const CanvasRect& got, const CanvasRect& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-4) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4) << what;
  EXPECT_NEAR(got.width, want.width, 1e-4) << what;
  EXPECT_NEAR(got.height, want.height, 1e-4) << what;
}

TEST(CaptureFinish, TheSecondScreenSitsBesideTheFirstOrUnderItInATallProject) {
  // Each picture keeps its shape and is centred in its box. For 4:3 in a 16:9 project the width
  // 0.45 gives a height of 0.45 x (16/9) / (4/3) = 0.6, and y is (1 - 0.6) / 2 = 0.2. In the
  // square project the height is the limit: 0.92 x 0.4 = 0.368 wide, moved in by (0.45 - 0.368) /
  // 2 to x = 0.081.
  struct Case {
    // These three are aspect ratios, width over height.
    double project, screen, broll;
    CanvasRect want_screen, want_broll;
  } cases[] = {
      // 16:9 with a 16:9 screen and a 4:3 second screen: each fits a 0.45 by 0.92 box.
      {16.0 / 9, 16.0 / 9, 4.0 / 3, {0.04f, 0.275f, 0.45f, 0.45f}, {0.51f, 0.2f, 0.45f, 0.6f}},
      // 9:16: two 0.92 by 0.45 boxes, one over the other.
      {9.0 / 16,
       16.0 / 9,
       16.0 / 9,
       {0.04f, 0.1194531f, 0.92f, 0.2910938f},
       {0.04f, 0.5894531f, 0.92f, 0.2910938f}},
      // A tall source in a square project is as high as its box.
      {1.0, 0.4, 1.0, {0.081f, 0.04f, 0.368f, 0.92f}, {0.51f, 0.275f, 0.45f, 0.45f}},
  };
  for (const auto& c : cases) {
    const auto layout = capture::broll_layout(c.project, c.screen, c.broll);
    expect_rect(layout.screen, c.want_screen, "screen in " + std::to_string(c.project));
    expect_rect(layout.broll, c.want_broll, "second screen in " + std::to_string(c.project));
  }
}

TEST(CaptureFinish, TheCameraLooksSitInTheLowerRightCornerAndOtherShapesKeepTheirPlace) {
  // The rounded look is a square in pixels: 0.28 of the height is 0.28 x 9/16 = 0.1575 of the
  // width. It ends at 0.95 down and 0.971875 across, which is the same margin in pixels on both
  // sides, 5% of the height.
  const auto rounded = capture::camera_box("rounded", 16.0 / 9);
  ASSERT_TRUE(rounded);
  expect_rect(rounded->rect, {0.814375f, 0.67f, 0.1575f, 0.28f}, "rounded");
  EXPECT_EQ(rounded->corner_radius, 40);
  // This look is as wide as 16:9, so in a 16:9 project its two fractions are equal. It keeps the
  // same margins as the rounded one.
  const auto landscape = capture::camera_box("landscape", 16.0 / 9);
  ASSERT_TRUE(landscape);
  expect_rect(landscape->rect, {0.7619047f, 0.74f, 0.21f, 0.21f}, "landscape");
  EXPECT_EQ(landscape->corner_radius, 28);
  // Size and margin follow the project's shorter side, so in 9:16 the numbers of the 16:9 case
  // change places between x and y.
  const auto tall = capture::camera_box("rounded", 9.0 / 16);
  ASSERT_TRUE(tall);
  expect_rect(tall->rect, {0.67f, 0.814375f, 0.28f, 0.1575f}, "rounded in 9:16");
  // No box means that the clip's own placement stays, for an empty shape too.
  EXPECT_FALSE(capture::camera_box("circle", 16.0 / 9));
  EXPECT_FALSE(capture::camera_box("", 16.0 / 9));
  EXPECT_EQ(capture::broll_label("Window"), "Second screen \u00b7 Window");
}

// The source files are made once and shared by the tests below, so a test that changed one would
// change it for those after it.
class CaptureFinishFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the folder's name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qm-finish-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    dir = pattern;
    const auto make = [](const std::string& name, const std::string& size,
                         const std::string& seconds) {
      // A failed assertion here leaves only the lambda, so the files after it are still tried.
      ASSERT_TRUE(qm_capture::testing::PrivateSession::run(
          {"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
           "testsrc2=s=" + size + ":r=30:d=" + seconds, "-c:v", "libx264", "-pix_fmt", "yuv420p",
           (dir / name).string()}))
          << name;
    };
    make("screen-1.mp4", "320x180", "2");
    // One second longer than the first screen, and 4:3 instead of 16:9, which gives the cutting
    // and the layout something to show.
    make("broll-1.mp4", "320x240", "3");
    make("camera.mov", "160x120", "2");
  }
  static void TearDownTestSuite() {
    // With an error code a failed removal doesn't throw out of the teardown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The least a recording has: a new project and one screen piece of 2 s. Each test takes its own,
  // since finish_recording is given it by move.
  static capture::FinishInput input() {
    capture::FinishInput in;
    in.project = qm_core::model::project::new_project("Recording");
    RecordedPiece screen;
    screen.path = dir / "screen-1.mp4";
    in.pieces.push_back(screen);
    return in;
  }

  // Returns null when the track is empty, and adds a failure when it has more than one clip. The
  // pointer leads into the project passed in and is good only while that project lives unchanged.
  static const qm_core::model::clip::Clip* only(const qm_core::model::project::Project& p,
                                                TrackKind track) {
    const qm_core::model::clip::Clip* found = nullptr;
    for (const auto& c : p.timeline.clips)
      if (c.track == track) {
        EXPECT_EQ(found, nullptr) << "one clip on the track";
        found = &c;
      }
    return found;
  }

  static inline fs::path dir;
};

TEST_F(CaptureFinishFiles, ASecondScreenLongerThanItsPartnerIsCutToItAndItsLaneNamed) {
  auto in = input();
  RecordedPiece broll;
  broll.path = dir / "broll-1.mp4";
  in.broll = capture::BrollPieces{{broll}, "Window"};
  auto done = capture::finish_recording(std::move(in));
  ASSERT_TRUE(done) << done.error().debug_text();
  const auto* screen = only(done->project, TrackKind::Screen);
  const auto* second = only(done->project, TrackKind::Broll);
  ASSERT_TRUE(screen && second);
  EXPECT_EQ(second->start, screen->start);
  EXPECT_EQ(second->duration, screen->duration)
      << "3 s of the second screen against 2 s of the first";
  EXPECT_EQ(second->label, "Second screen \u00b7 Window");
  // The same numbers as the first row of the layout table, as the sources are 16:9 and 4:3.
  EXPECT_NEAR(screen->transform.x, 0.04f, 1e-4);
  EXPECT_NEAR(screen->transform.height, 0.45f, 1e-4);
  EXPECT_NEAR(second->transform.x, 0.51f, 1e-4);
  EXPECT_NEAR(second->transform.height, 0.6f, 1e-4);
  // Only the second screen's lane gets an entry; the first screen's keeps its usual name.
  ASSERT_EQ(done->project.timeline.lanes.size(), 1u);
  EXPECT_EQ(done->project.timeline.lanes[0].key.track, TrackKind::Broll);
  EXPECT_EQ(done->project.timeline.lanes[0].name, "Second screen \u00b7 Window");
  // The extra second of the second screen doesn't lengthen the recording.
  EXPECT_EQ(done->duration_us, static_cast<std::uint64_t>(screen->duration.us));
}

TEST_F(CaptureFinishFiles, TheCameraStartsWhereItBeganUnlessWithinAQuarterSecondAndTakesItsLook) {
  // A camera that began 200,000 us in is put at 0, as that is under the quarter second, while
  // 300,000 us is kept as it is.
  struct Case {
    std::int64_t began_us, want_start_us;
    std::string shape;
    bool mirror;
  } cases[] = {
      {200'000, 0, "rounded", false}, {300'000, 300'000, "circle", true}, {0, 0, "circle", false}};
  for (const auto& c : cases) {
    auto in = input();
    in.camera = capture::CameraPlacement{dir / "camera.mov", c.began_us};
    in.look = capture::CameraLook{c.shape, c.mirror};
    // The device is given in every case and must end up on the screen's clip. The camera's clip
    // stays without a frame when its look has none.
    in.device = qm_core::model::clip::DeviceKind::phone;
    auto done = capture::finish_recording(std::move(in));
    ASSERT_TRUE(done) << done.error().debug_text();
    const auto* camera = only(done->project, TrackKind::Camera);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->start.us, c.want_start_us) << c.began_us;
    EXPECT_EQ(camera->transform.flip_h, c.mirror) << c.shape;
    if (c.shape == "rounded") {
      EXPECT_NEAR(camera->transform.x, 0.814375f, 1e-4);
      EXPECT_NEAR(camera->transform.y, 0.67f, 1e-4);
      ASSERT_TRUE(camera->frame);
      EXPECT_EQ(camera->frame->corner_radius, 40);
    } else {
      // The clip's own placement: a circle is drawn by the camera track's own look.
      EXPECT_FALSE(camera->frame) << c.shape;
    }
    const auto* screen = only(done->project, TrackKind::Screen);
    ASSERT_TRUE(screen && screen->frame && screen->frame->device);
    EXPECT_EQ(screen->frame->device->kind, qm_core::model::clip::DeviceKind::phone);
    EXPECT_TRUE(done->project.timeline.lanes.empty()) << "no second screen, no lane renamed";
  }
}

}  // namespace
}  // namespace qm_desktop
