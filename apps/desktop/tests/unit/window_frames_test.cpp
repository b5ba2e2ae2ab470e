// The window's kept frame renderers: three sizes kept, the oldest dropped for a fourth, shared by
// the page's frames and the tools run in the window; the page's frames of a looping piece end
// with the pointer glided back, and frames in another shape are laid out for it. Pictures are
// read by ffmpeg.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/tools/app_host.hpp"
#include "exports/kept_renderer.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "state/app_state.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"
#include "scene/project_fixture.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
namespace clip = qm_core::model::clip;
using nlohmann::json;
using qm_core::Time;
using qm_core::model::project::Project;
using qm_core::model::timeline::LaneKey;
using qm_engine::scene::testing::add_media;
using qm_engine::scene::testing::add_video;
using qm_engine::scene::testing::ms;
using testing::TestApp;

void ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_EQ(testing::run_child(argv).status, 0);
}

struct Rgba {
  std::uint32_t width = 0, height = 0;
  std::string pixels;
  std::array<int, 3> at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (std::size_t{y} * width + x) * 4;
    return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
            static_cast<unsigned char>(pixels[i + 2])};
  }
};

// The page's frame as ffprobe sizes it and ffmpeg decodes it.
Rgba page_frame(TestApp& t, const fs::path& dir, const std::string& name, json args) {
  const auto reply = t.call("export_frame", std::move(args));
  EXPECT_TRUE(reply.ok) << reply.value.dump();
  const fs::path png = dir / (name + ".png");
  std::ofstream(png, std::ios::binary) << (reply.bytes ? reply.bytes->bytes : std::string());
  const auto probe = testing::run_child({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                         "stream=width,height", "-of", "csv=p=0:s=x", png.string()});
  Rgba out;
  if (std::sscanf(probe.out.c_str(), "%ux%u", &out.width, &out.height) != 2) ADD_FAILURE() << probe.out;
  out.pixels = testing::run_child({"ffmpeg", "-v", "error", "-i", png.string(), "-f", "rawvideo", "-pix_fmt", "rgba", "-"}).out;
  EXPECT_EQ(out.pixels.size(), std::size_t{out.width} * out.height * 4) << name;
  return out;
}

// A screen recording of flat colour made by ffmpeg, `seconds` long.
fs::path flat_recording(const fs::path& dir, const std::string& name, const std::string& colour,
                        std::uint32_t width, std::uint32_t height, int seconds) {
  const fs::path file = dir / (name + ".mp4");
  ffmpeg({"-f", "lavfi", "-i", "color=c=" + colour + ":s=" + std::to_string(width) + "x" + std::to_string(height) +
                                   ":r=30:d=" + std::to_string(seconds),
          "-pix_fmt", "yuv420p", file.string()});
  return file;
}

void show(TestApp& t, Project p) {
  ASSERT_TRUE(t.app->state().open_document(qm_core::edit::Document(std::move(p)), std::nullopt));
}

TEST(WindowFrames, AFramesHeightFollowsItsShapeMadeEven) {
  using qm_core::model::project::Aspect;
  const struct {
    Aspect aspect;
    std::uint32_t width;
    exports::FrameSize size;
  } cases[] = {
      {Aspect::wide(), 1280, {1280, 720}},     {Aspect::tall(), 1280, {1280, 2276}},
      {Aspect::square(), 321, {320, 320}},     {Aspect::portrait(), 160, {160, 200}},
      {Aspect::custom(21, 9), 160, {160, 68}}, {Aspect::wide(), 1, {2, 2}},
      {Aspect::tall(), 8000, {8000, 8192}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(exports::frame_size(c.aspect, c.width), c.size)
        << c.aspect.sides().first << ":" << c.aspect.sides().second << " at " << c.width;
}

TEST(WindowFrames, ThreeSizesAreKeptAndAFourthDropsTheOneUsedLongestAgo) {
  exports::KeptRenderer kept;
  const auto draw = [&](std::uint32_t w, std::uint32_t h) {
    auto drawn = kept.with(w, h, [&](qm_engine::export_::FrameRenderer& r) { return std::pair{r.width(), r.height()}; });
    ASSERT_TRUE(drawn) << drawn.error();
    EXPECT_EQ(*drawn, std::pair(w, h));
  };
  const struct {
    std::uint32_t width, height;
    std::uint64_t made;  // renderers made after this frame
  } steps[] = {
      {160, 90, 1}, {160, 160, 2}, {160, 284, 3},
      {160, 90, 3},                 // kept: none made; 160x160 is now the oldest use
      {320, 180, 4},                // a fourth size drops 160x160
      {160, 284, 4}, {160, 90, 4},  // still kept
      {160, 160, 5},                // made again, dropping 320x180
      {320, 180, 6},
  };
  for (const auto& s : steps) {
    draw(s.width, s.height);
    EXPECT_EQ(kept.made(), s.made) << s.width << "x" << s.height;
  }
}

TEST(WindowFrames, ThePagesFramesAndTheToolsInTheWindowShareTheRenderers) {
  TestApp t;
  t.ok("project_new", {{"title", "Shared"}});
  t.ok("command_execute", {{"call", {{"command", "clip_add_text"}, {"args", {{"text", "Hi"}, {"start", 0}, {"duration", 1'000'000}}}}}});
  const fs::path dir = t.base / "frames";
  fs::create_directories(dir);
  EXPECT_EQ(page_frame(t, dir, "page", {{"timeUs", 0}, {"width", 320}}).width, 320u);
  const std::uint64_t made = t.app->frames().made();
  EXPECT_EQ(made, 1u);
  // A tool's frame of the window's project at that size draws with the same renderer.
  commands::AppHost host(*t.app);
  auto jpeg = host.render_frame(Time::from_us(500'000), 320);
  ASSERT_TRUE(jpeg) << jpeg.error();
  const fs::path file = dir / "tool.jpg";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
  const auto probe = testing::run_child({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,width,height",
                                         "-of", "csv=p=0", file.string()});
  EXPECT_EQ(probe.out, "mjpeg,320,180\n");
  // A second host, as every tool run makes, keeps to it too.
  commands::AppHost again(*t.app);
  ASSERT_TRUE(again.render_frame(Time{}, 320));
  EXPECT_EQ(t.app->frames().made(), made);
}

// Pixels far from the recording's flat colour are the pointer's; their mean column.
double pointer_column(const Rgba& frame) {
  const auto flat = frame.at(frame.width - 2, frame.height - 2);
  double sum = 0;
  int n = 0;
  for (std::uint32_t y = 0; y < frame.height; ++y)
    for (std::uint32_t x = 0; x < frame.width; ++x) {
      const auto p = frame.at(x, y);
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(p[c] - flat[c]));
      if (d > 60) sum += x, ++n;
    }
  return n < 20 ? -1 : sum / n / frame.width;
}

TEST(WindowFrames, AFrameOfALoopingPieceShowsThePointerGlidingBackAndTheSpanIsPutBack) {
  TestApp t;
  const fs::path dir = t.base / "loop";
  fs::create_directories(dir);
  // Over the top-right quarter of a framed recording, a 3 s recording whose pointer goes from
  // a tenth of the way across it to nine tenths in its first second; the project's pointer
  // glides back to the start over the last second.
  Project p = qm_core::model::project::new_project("Loop");
  p.frame_rate = 30;
  auto& cursor = p.presentation.cursor;
  cursor.size = 6;
  cursor.auto_hide = false;
  cursor.click_highlight = false;
  cursor.loop_position = true;
  cursor.loop_glide = 1.0f;
  const auto base = flat_recording(dir, "base", "0x3060C0", 640, 360, 3);
  const auto over = flat_recording(dir, "over", "0x3060C0", 640, 360, 3);
  add_video(p, add_media(p, base.string(), 640, 360, ms(3000)), clip::TrackKind::Screen, 0, ms(0), ms(3000));
  auto& m = add_media(p, over.string(), 640, 360, ms(3000));
  const fs::path log = dir / "input.json";
  std::ofstream(log) << R"({"moves":[[0,0.1,0.5],[1000000,0.9,0.5]]})";
  m.input = log.string();
  add_video(p, m, clip::TrackKind::Screen, 1, ms(0), ms(3000)).transform = {0.5f, 0, 0.5f, 0.5f};
  p.timeline.stack = {LaneKey{clip::TrackKind::Screen, 0}, {clip::TrackKind::Screen, 1}};
  show(t, std::move(p));

  // At 1.4667 s (the last frame of a 0-1.5 s piece) the whole timeline has the pointer at the
  // right of the quarter; looping the piece, it is back where the piece starts, at its left.
  const json span = {{"start", 0}, {"end", 1'500'000}, {"last", 0}};
  const struct {
    const char* name;
    json loop;
    double low, high;
  } cases[] = {
      {"no span", nullptr, 0.9, 1.0},
      {"the piece", span, 0.5, 0.65},
      {"the span put back", nullptr, 0.9, 1.0},
      {"as an array", json::array({0, 1'500'000, 0}), 0.5, 0.65},
  };
  for (const auto& c : cases) {
    json args = {{"timeUs", 1'466'667}, {"width", 320}};
    if (!c.loop.is_null()) args["loopSpan"] = c.loop;
    const Rgba frame = page_frame(t, dir, c.name, args);
    const double column = pointer_column(frame);
    EXPECT_GE(column, c.low) << c.name;
    EXPECT_LE(column, c.high) << c.name;
  }
  EXPECT_FALSE(t.call("export_frame", {{"timeUs", 0}, {"width", 320}, {"loopSpan", {{"start", 0}, {"end", 1}}}}).ok);
}

TEST(WindowFrames, AFrameInAnotherShapeIsSwitchedOrLaidOutForIt) {
  TestApp t;
  const fs::path dir = t.base / "shape";
  fs::create_directories(dir);
  Project p = qm_core::model::project::new_project("Shape");
  p.background = "#000000";
  add_video(p, add_media(p, flat_recording(dir, "red", "red", 640, 360, 1).string(), 640, 360, ms(1000)),
            clip::TrackKind::Screen, 0, ms(0), ms(1000));
  show(t, std::move(p));
  // 9:16 at 160 wide is 160 x 284. Switched, the wide footage keeps its shape with black above
  // and below; filled, the footage covers the frame; fitted, it sits whole across the middle.
  const struct {
    const char* name;
    json reframe;
    bool red_at_top;
  } cases[] = {
      {"switched", nullptr, false},
      {"fill", "fill", true},
      {"fit", "fit", false},
  };
  for (const auto& c : cases) {
    json args = {{"timeUs", 0}, {"width", 160}, {"aspect", "9:16"}};
    if (!c.reframe.is_null()) args["reframe"] = c.reframe;
    const Rgba frame = page_frame(t, dir, c.name, args);
    ASSERT_EQ(std::pair(frame.width, frame.height), std::pair(160u, 284u)) << c.name;
    const auto middle = frame.at(80, 142);
    EXPECT_GT(middle[0], 180) << c.name << ": the footage is in the middle";
    const auto top = frame.at(80, 6);
    EXPECT_EQ(top[0] > 180, c.red_at_top) << c.name << " " << top[0] << "," << top[1] << "," << top[2];
  }
  EXPECT_FALSE(t.call("export_frame", {{"timeUs", 0}, {"width", 160}, {"aspect", "9:16"}, {"reframe", "sideways"}}).ok);
}

}  // namespace
}  // namespace qm_desktop
