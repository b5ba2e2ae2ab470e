// The window's kept frame renderers: three sizes kept, the oldest dropped for a fourth, shared by
// the page's frames and the tools run in the window; the page's frames of a looping piece end
// with the pointer glided back, and frames in another shape are laid out for it. Agents' and
// tools' frames are drawn on one frame thread, one at a time, in isolate mode showing the clip
// on top alone, and from ready proxies. Pictures are read by ffmpeg.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "services/preview_slot.hpp"
#include "services/proxies.hpp"
#include "commands/tools/app_host.hpp"
#include "commands/tools/frame_thread.hpp"
#include "exports/kept_renderer.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/engine/encode/proxy_stages.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/gpu/context.hpp"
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

// A picture file as ffprobe sizes it and ffmpeg decodes it.
Rgba read_picture(const fs::path& png, const std::string& name) {
  const auto probe =
      testing::run_child({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=width,height", "-of", "csv=p=0:s=x", png.string()});
  Rgba out;
  if (std::sscanf(probe.out.c_str(), "%ux%u", &out.width, &out.height) != 2)
    ADD_FAILURE() << probe.out;
  out.pixels = testing::run_child({"ffmpeg", "-v", "error", "-i", png.string(), "-f", "rawvideo",
                                   "-pix_fmt", "rgba", "-"})
                   .out;
  EXPECT_EQ(out.pixels.size(), std::size_t{out.width} * out.height * 4) << name;
  return out;
}

// The page's frame, read back.
Rgba page_frame(TestApp& t, const fs::path& dir, const std::string& name, json args) {
  const auto reply = t.call("export_frame", std::move(args));
  EXPECT_TRUE(reply.ok) << reply.value.dump();
  const fs::path png = dir / (name + ".png");
  std::ofstream(png, std::ios::binary) << (reply.bytes ? reply.bytes->bytes : std::string());
  return read_picture(png, name);
}

// A frame from the window's frame thread, read back.
Rgba thread_frame(TestApp& t, const fs::path& dir, const std::string& name,
                  commands::WindowFrameJob job) {
  auto jpeg = commands::request_window_frame({t.app->state(), t.app->preview(), t.app->frames()},
                                             std::move(job));
  EXPECT_TRUE(jpeg) << name << ": " << (jpeg ? std::string() : jpeg.error());
  const fs::path file = dir / (name + ".jpg");
  std::ofstream out(file, std::ios::binary);
  if (jpeg) out.write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
  out.close();
  return read_picture(file, name);
}

// A screen recording of flat colour made by ffmpeg, `seconds` long.
fs::path flat_recording(const fs::path& dir, const std::string& name, const std::string& colour,
                        std::uint32_t width, std::uint32_t height, int seconds) {
  const fs::path file = dir / (name + ".mp4");
  ffmpeg({"-f", "lavfi", "-i",
          "color=c=" + colour + ":s=" + std::to_string(width) + "x" + std::to_string(height) +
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
    auto drawn = kept.with(w, h, [&](qm_engine::export_::FrameRenderer& r) {
      return std::pair{r.width(), r.height()};
    });
    ASSERT_TRUE(drawn) << drawn.error();
    EXPECT_EQ(*drawn, std::pair(w, h));
  };
  const struct {
    std::uint32_t width, height;
    std::uint64_t made;  // renderers made after this frame
  } steps[] = {
      {160, 90, 1},  {160, 160, 2},
      {160, 284, 3}, {160, 90, 3},  // kept: none made; 160x160 is now the oldest use
      {320, 180, 4},  // a fourth size drops 160x160
      {160, 284, 4}, {160, 90, 4},  // still kept
      {160, 160, 5},  // made again, dropping 320x180
      {320, 180, 6},
  };
  for (const auto& s : steps) {
    draw(s.width, s.height);
    EXPECT_EQ(kept.made(), s.made) << s.width << "x" << s.height;
  }
}

TEST(WindowFrames, ARendererWhoseDeviceStalledIsMadeAgainForTheNextFrame) {
  exports::KeptRenderer kept;
  const Project p = qm_core::model::project::new_project("Stalled");
  const auto draw = [&] {
    return kept.with(160, 90, [&](qm_engine::export_::FrameRenderer& r) {
      return r.render_rgba(p, 0).has_value();
    });
  };
  ASSERT_TRUE(draw().value_or(false));
  qm_engine::gpu::gpu_stall_next_wait();
  const auto stalled = draw();
  ASSERT_TRUE(stalled);
  EXPECT_FALSE(*stalled);
  EXPECT_TRUE(draw().value_or(false));
  EXPECT_EQ(kept.made(), 2u);
}

TEST(WindowFrames, ThePagesFramesAndTheToolsInTheWindowShareTheRenderers) {
  TestApp t;
  t.ok("project_new", {{"title", "Shared"}});
  t.ok("command_execute", {{"call",
                            {{"command", "clip_add_text"},
                             {"args", {{"text", "Hi"}, {"start", 0}, {"duration", 1'000'000}}}}}});
  const fs::path dir = t.base / "frames";
  fs::create_directories(dir);
  EXPECT_EQ(page_frame(t, dir, "page", {{"timeUs", 0}, {"width", 320}}).width, 320u);
  const std::uint64_t made = t.app->frames().made();
  EXPECT_EQ(made, 1u);
  // A tool's frame of the window's project at that size draws with the same renderer.
  commands::AppHost host(app::window_tools(*t.app));
  auto jpeg = host.render_frame(Time::from_us(500'000), 320);
  ASSERT_TRUE(jpeg) << jpeg.error();
  const fs::path file = dir / "tool.jpg";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
  const auto probe =
      testing::run_child({"ffprobe", "-v", "error", "-show_entries",
                          "stream=codec_name,width,height", "-of", "csv=p=0", file.string()});
  EXPECT_EQ(probe.out, "mjpeg,320,180\n");
  // A second host, as every tool run makes, keeps to it too.
  commands::AppHost again(app::window_tools(*t.app));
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
  add_video(p, add_media(p, base.string(), 640, 360, ms(3000)), clip::TrackKind::Screen, 0, ms(0),
            ms(3000));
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
  EXPECT_FALSE(t.call("export_frame",
                      {{"timeUs", 0}, {"width", 320}, {"loopSpan", {{"start", 0}, {"end", 1}}}})
                   .ok);
}

TEST(WindowFrames, AFrameInAnotherShapeIsSwitchedOrLaidOutForIt) {
  TestApp t;
  const fs::path dir = t.base / "shape";
  fs::create_directories(dir);
  Project p = qm_core::model::project::new_project("Shape");
  p.background = "#000000";
  add_video(
      p, add_media(p, flat_recording(dir, "red", "red", 640, 360, 1).string(), 640, 360, ms(1000)),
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
    EXPECT_EQ(top[0] > 180, c.red_at_top)
        << c.name << " " << top[0] << "," << top[1] << "," << top[2];
  }
  EXPECT_FALSE(t.call("export_frame",
                      {{"timeUs", 0}, {"width", 160}, {"aspect", "9:16"}, {"reframe", "sideways"}})
                   .ok);
}

// The names of this process's threads.
std::multiset<std::string> thread_names() {
  std::multiset<std::string> out;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    out.insert(name);
  }
  return out;
}

TEST(WindowFrames, FramesAreDrawnOneAtATimeOnTheFrameThreadAndAClosedThreadSaysSo) {
  std::atomic<int> drawing{0}, most{0};
  std::mutex seen_m;
  std::set<std::thread::id> drawn_on;
  commands::FrameThread frames([&](const commands::WindowFrameJob& job) -> commands::FrameAnswer {
    const int now = ++drawing;
    most = std::max(most.load(), now);
    {
      std::lock_guard lock(seen_m);
      drawn_on.insert(std::this_thread::get_id());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --drawing;
    if (job.width == 13) throw std::runtime_error("no such size");
    return qm_mcp::Picture{static_cast<std::uint8_t>(job.width),
                           static_cast<std::uint8_t>(job.at_us)};
  });
  // The window's own frame thread may be running already; this one adds one more.
  const std::size_t others = thread_names().count("qm-frames");
  std::vector<std::thread> callers;
  std::atomic<int> right{0};
  for (int c = 0; c < 4; ++c)
    callers.emplace_back([&, c] {
      for (int i = 0; i < 5; ++i) {
        auto answer = frames.request({.at_us = i, .width = static_cast<std::uint32_t>(100 + c)});
        if (answer && *answer == qm_mcp::Picture{static_cast<std::uint8_t>(100 + c),
                                                 static_cast<std::uint8_t>(i)})
          ++right;
      }
    });
  for (auto& c : callers) c.join();
  EXPECT_EQ(right, 20) << "each caller gets its own frame";
  EXPECT_EQ(most, 1) << "two frames drawn at once";
  EXPECT_EQ(frames.served(), 20u);
  EXPECT_EQ(drawn_on.size(), 1u);
  EXPECT_FALSE(drawn_on.contains(std::this_thread::get_id()));
  EXPECT_EQ(thread_names().count("qm-frames"), others + 1);
  // A frame that fails answers its text; the thread goes on.
  EXPECT_EQ(frames.request({.width = 13}).error(), "the frame couldn't be drawn: no such size");
  EXPECT_TRUE(frames.request({.width = 14}));
  frames.close();
  EXPECT_EQ(frames.request({.width = 14}).error(), "sending on a closed channel");
  EXPECT_EQ(thread_names().count("qm-frames"), others);
}

// Isolate mode: a 320x240 red recording in the top-left corner of a wide white project, and a
// 160x160 blue one above it. The frame shows the clip on top alone, filling a frame of its own
// shape; a hidden lane's clip is left out; with a title on top the project stays whole.
TEST(WindowFrames, IsolateModeShowsTheClipOnTopInItsOwnShape) {
  TestApp t;
  const fs::path dir = t.base / "isolate";
  fs::create_directories(dir);
  const auto red = flat_recording(dir, "red", "red", 320, 240, 1);
  const auto blue = flat_recording(dir, "blue", "blue", 160, 160, 1);
  const auto make = [&](bool blue_on_top, bool blue_hidden, bool title_on_top) {
    Project p = qm_core::model::project::new_project("Isolate");
    p.background = "#FFFFFF";
    add_video(p, add_media(p, red.string(), 320, 240, ms(1000)), clip::TrackKind::Broll, 0, ms(0),
              ms(1000))
        .transform = {0, 0, 0.25f, 0.25f};
    if (blue_on_top) {
      add_video(p, add_media(p, blue.string(), 160, 160, ms(1000)), clip::TrackKind::Broll, 1,
                ms(0), ms(1000))
          .transform = {0.5f, 0.5f, 0.2f, 0.2f};
      if (blue_hidden)
        p.timeline.lanes.push_back({.key = LaneKey{clip::TrackKind::Broll, 1}, .hidden = true});
    }
    if (title_on_top)
      qm_engine::scene::testing::add_title(p, "Hi", 40, {0.8f, 0.8f, 0.1f, 0.1f}, ms(0), ms(1000));
    return p;
  };
  const struct {
    const char* name;
    bool blue_on_top, blue_hidden, title_on_top, whole;
    std::uint32_t width, height;
    std::array<int, 3> centre;  // roughly
  } cases[] = {
      {"red alone", false, false, false, false, 320, 240, {255, 0, 0}},
      {"blue on top", true, false, false, false, 320, 320, {0, 0, 255}},
      {"blue hidden", true, true, false, false, 320, 240, {255, 0, 0}},
      {"whole project", true, false, false, true, 320, 180, {255, 255, 255}},
      {"a title on top", false, false, true, false, 320, 180, {255, 255, 255}},
  };
  for (const auto& c : cases) {
    show(t, make(c.blue_on_top, c.blue_hidden, c.title_on_top));
    const Rgba frame =
        thread_frame(t, dir, c.name, {.at_us = 500'000, .width = 320, .whole_project = c.whole});
    EXPECT_EQ(std::pair(frame.width, frame.height), std::pair(c.width, c.height)) << c.name;
    if (frame.width == 0) continue;
    const auto centre = frame.at(frame.width / 2, frame.height / 2);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(centre[k], c.centre[k], 60) << c.name << " channel " << k;
  }
}

// A media item whose proxy is ready is drawn from it on the frame thread (agents' frames), while
// the page's frames read the media file itself.
TEST(WindowFrames, TheFrameThreadDrawsFromReadyProxies) {
  TestApp t;
  const fs::path dir = t.base / "proxied";
  fs::create_directories(dir);
  Project p = qm_core::model::project::new_project("Proxied");
  auto& m =
      add_media(p, flat_recording(dir, "red", "red", 320, 180, 1).string(), 320, 180, ms(1000));
  add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(1000));
  const auto& folder = t.app->preview().proxies().folder();
  fs::create_directories(folder);
  const fs::path proxy = preview::proxy_path(folder, m, fs::path(m.path));
  fs::copy_file(flat_recording(dir, "green", "0x00FF00", 320, 180, 1), proxy);
  show(t, std::move(p));
  const auto centre_of = [](const Rgba& f) {
    return f.width ? f.at(f.width / 2, f.height / 2) : std::array<int, 3>{};
  };
  // A proxy is written under another name and moved into place when it ends, so one in place
  // is drawn from, whole or not (a short one is kept for what it covers).
  const auto proxied = centre_of(thread_frame(t, dir, "proxy", {.width = 320}));
  EXPECT_LT(proxied[0], 80);
  EXPECT_GT(proxied[1], 180);
  EXPECT_GT(centre_of(page_frame(t, dir, "page", {{"timeUs", 0}, {"width", 320}}))[0], 180);
}

}  // namespace
}  // namespace qm_desktop
