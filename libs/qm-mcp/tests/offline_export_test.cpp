// Frames and exports of the file host on the software GPU, through the tool calls an agent
// makes: picture sizes and the kept renderer, the see-through WebM checked with ffprobe and
// ffmpeg's own VP9 decoder, the MP4 in the codec this computer writes, unreadable footage and a
// cancelled export. Footage is made by ffmpeg during the run.
#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <malloc.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "animation_folder.hpp"
#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/encode/video_encoder.hpp"
#include "qm/engine/gpu/context.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/cli/command_line.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/call_control.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace offline_export_test {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
namespace clip = qm_core::model::clip;
using nlohmann::json;
using qm_core::model::project::Project;
using qm_mcp::offline::FileHost;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

class FileHostExport : public ::testing::Test {
 protected:
  FileHostExport() : env_({"XDG_DATA_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE"}) {
    qm_engine::gpu::testing::pin_lavapipe();
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir_ / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_ / "settings.json").c_str(), 1);
  }

  fs::path exports() const { return dir_ / "Exports"; }

  // 4 s of ffmpeg's test pattern at 320 x 180, 30 frames a second.
  fs::path footage() {
    const fs::path file = dir_ / "footage.mkv";
    const auto made = media_tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                        "testsrc2=s=320x180:r=30:d=4", "-vf", "format=yuv420p",
                                        "-c:v", "ffv1", "-colorspace", "bt709", "-color_primaries",
                                        "bt709", "-color_trc", "bt709", "-y", file.native()});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return file;
  }

  // A package holding the project, opened by the host as an agent would.
  void open(Project project) {
    auto made = qm_library::package::create_project_package(dir_ / "Projects", project);
    ASSERT_TRUE(made.has_value());
    const json opened = call("project_open", {{"path", made->string()}});
    ASSERT_FALSE(is_error(opened)) << opened.dump();
  }

  Project footage_project(const fs::path& file) {
    Project p = qm_core::model::project::new_project("Footage");
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = file.native();
    m.kind = qm_core::model::media::MediaKind::video;
    m.width = 320;
    m.height = 180;
    m.duration = qm_core::Time::from_ms(4000);
    p.media.push_back(m);
    auto c = clip::Clip::make(clip::ClipKind::ScreenVideo, clip::TrackKind::Screen,
                              qm_core::Time{0}, qm_core::Time::from_ms(4000));
    c.media_id = m.id;
    p.timeline.clips.push_back(std::move(c));
    return p;
  }

  // A sound file as a clip of the microphone track, from `start_ms` for `ms`; its id.
  static qm_core::ClipId add_voice(Project& p, const fs::path& file, std::int64_t start_ms,
                                   std::int64_t ms) {
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = file.native();
    m.kind = qm_core::model::media::MediaKind::audio;
    m.has_audio = true;
    m.duration = qm_core::Time::from_ms(ms);
    p.media.push_back(m);
    auto c = clip::Clip::make(clip::ClipKind::MicrophoneAudio, clip::TrackKind::Microphone,
                              qm_core::Time::from_ms(start_ms), qm_core::Time::from_ms(ms));
    c.media_id = m.id;
    p.timeline.clips.push_back(std::move(c));
    return p.timeline.clips.back().id;
  }

  // A project whose one clip is the sound file on the microphone track, from 0 for `ms`.
  static Project voice_project(const std::string& title, const fs::path& file, std::int64_t ms) {
    Project p = qm_core::model::project::new_project(title);
    add_voice(p, file, 0, ms);
    return p;
  }

  // Sound made by ffmpeg from an expression (both channels), brought to `lufs` as its meter
  // measures it.
  fs::path sound_at(const std::string& name, const std::string& expr, double lufs) {
    const fs::path raw = dir_ / (name + "-raw.wav"), file = dir_ / (name + ".wav");
    EXPECT_EQ(media_tools::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "aevalsrc=exprs=" + expr + ":s=48000:d=4", "-ac", "2", "-c:a",
                                "pcm_f32le", raw.native()})
                  .exit_code,
              0);
    const double gain = lufs - media_tools::ebur128_summary(raw).integrated;
    EXPECT_EQ(
        media_tools::run({"ffmpeg", "-v", "error", "-y", "-i", raw.native(), "-af",
                          fmt::format("volume={:.3f}dB", gain), "-c:a", "pcm_f32le", file.native()})
            .exit_code,
        0);
    return file;
  }

  // ffmpeg's integrated loudness of [from_s, from_s + seconds) of a file.
  double lufs_of_span(const fs::path& file, double from_s, double seconds) {
    const fs::path span = dir_ / fmt::format("span-{}.wav", from_s);
    EXPECT_EQ(media_tools::run({"ffmpeg", "-v", "error", "-y", "-ss", fmt::format("{}", from_s),
                                "-t", fmt::format("{}", seconds), "-i", file.native(), "-c:a",
                                "pcm_f32le", span.native()})
                  .exit_code,
              0);
    return media_tools::ebur128_summary(span).integrated;
  }

  json call(std::string_view name, json args = json::object()) {
    return qm_mcp::dispatch::call_tool(host_, name, std::move(args));
  }

  // The picture of a render_frame result, saved for ffprobe and ffmpeg as the command line
  // saves it.
  fs::path saved_picture(const json& result, const std::string& name) {
    EXPECT_FALSE(is_error(result)) << result.dump();
    std::istringstream in;
    std::ostringstream out, err;
    const fs::path folder = dir_ / name;
    qm_mcp::cli::print_result(result, folder, "render_frame", {in, out, err});
    std::vector<fs::path> saved;
    for (const auto& entry : fs::directory_iterator(folder)) saved.push_back(entry.path());
    EXPECT_EQ(saved.size(), 1u) << out.str() << err.str();
    return saved.empty() ? fs::path() : saved.front();
  }

  fs::path dir_ = media_tools::scratch_dir();
  qm_mcp_test::EnvGuard env_;
  FileHost host_{dir_ / "Projects", dir_ / "Exports"};
};

std::pair<int, int> picture_size(const fs::path& file) {
  const json info = media_tools::probe(file);
  const json* video = media_tools::stream_of(info, "video");
  if (!video) return {0, 0};
  EXPECT_EQ(video->value("codec_name", ""), "mjpeg");
  return {video->value("width", 0), video->value("height", 0)};
}

TEST_F(FileHostExport, FramesAreJpegsInTheProjectsShapeFromOneRendererPerSize) {
  open(footage_project(footage()));
  const struct {
    json width;
    std::pair<int, int> size;
  } cases[] = {{100, {160, 90}}, {1001, {1000, 562}}, {-5, {960, 540}}, {-1, {960, 540}}};
  for (const auto& c : cases) {
    const fs::path jpg = saved_picture(call("render_frame", {{"time", 1}, {"width", c.width}}),
                                       "frame-" + c.width.dump() + ".jpg");
    EXPECT_EQ(picture_size(jpg), c.size) << c.width.dump();
  }
  // -5 and -1 both fell back to 960: one renderer served both.
  EXPECT_EQ(host_.renderers_made(), 3u);
  EXPECT_FALSE(is_error(call("render_frame", {{"time", 2}, {"width", 1001}})));
  EXPECT_EQ(host_.renderers_made(), 4u);

  EXPECT_EQ(first_text(call("render_frame", {{"time", 4.5}})),
            "4.5 s is past the end: the video is 4.0 s long. `time` here is in seconds.");
}

// A frame whose GPU work passes the deadline (a driver that stopped) answers so, and the next
// frame is drawn by a renderer made again on a new device.
TEST_F(FileHostExport, AFrameOnAStalledGpuAnswersSoAndTheNextIsDrawnOnANewDevice) {
  open(footage_project(footage()));
  const fs::path before =
      saved_picture(call("render_frame", {{"time", 1}, {"width", 160}}), "before");
  EXPECT_EQ(picture_size(before), std::make_pair(160, 90));
  const std::uint64_t made = host_.renderers_made();

  qm_engine::gpu::gpu_stall_next_wait();
  const json stalled = call("render_frame", {{"time", 2}, {"width", 160}});
  ASSERT_TRUE(is_error(stalled)) << stalled.dump();
  EXPECT_EQ(first_text(stalled),
            "readback failed: the GPU didn't finish its work within 3 minutes and was given up; "
            "the next frame starts on a new GPU device");

  const fs::path after =
      saved_picture(call("render_frame", {{"time", 2}, {"width", 160}}), "after");
  EXPECT_EQ(picture_size(after), std::make_pair(160, 90));
  EXPECT_EQ(host_.renderers_made(), made + 1);
}

// A frame's pixels as ffmpeg decodes the saved picture, RGB.
std::vector<std::uint8_t> rgb_of(const fs::path& picture) {
  const fs::path raw = picture.parent_path() / (picture.stem().string() + ".rgb");
  const auto made = media_tools::run({"ffmpeg", "-v", "error", "-y", "-i", picture.native(), "-f",
                                      "rawvideo", "-pix_fmt", "rgb24", raw.native()});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  const std::string bytes = media_tools::read_bytes(raw);
  return {bytes.begin(), bytes.end()};
}

// The mean difference of two 960 x 540 frames inside the box (x, y, w, h), 0-1 of the frame.
double differs(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, double x,
               double y, double w, double h) {
  constexpr int W = 960, H = 540;
  if (a.size() != std::size_t(W) * H * 3 || b.size() != a.size()) return -1;
  double sum = 0;
  std::size_t n = 0;
  for (int j = int(y * H); j < int((y + h) * H); ++j)
    for (int i = int(x * W); i < int((x + w) * W); ++i)
      for (int c = 0; c < 3; ++c, ++n) {
        const std::size_t at = (std::size_t(j) * W + i) * 3 + c;
        sum += std::abs(int(a[at]) - int(b[at]));
      }
  return n ? sum / double(n) : 0;
}

// ffmpeg's PSNR of picture `a` (through `crop`, an ffmpeg crop when not empty) against picture
// `b` of the same size, in dB; 1000 for equal pictures, -1 when ffmpeg can't compare them.
double psnr_db(const fs::path& a, const fs::path& b, const std::string& crop = {}) {
  const std::string first = crop.empty() ? "format=rgb24" : crop + ",format=rgb24";
  const auto psnr = media_tools::run(
      {"ffmpeg", "-v", "info", "-i", a.native(), "-i", b.native(), "-lavfi",
       "[0:v]" + first + "[a];[1:v]format=rgb24[b];[a][b]psnr", "-f", "null", "-"});
  std::smatch m;
  if (!std::regex_search(psnr.err, m, std::regex(R"(average:([0-9.]+|inf))"))) {
    ADD_FAILURE() << psnr.err;
    return -1;
  }
  return m[1] == "inf" ? 1000 : std::stod(m[1]);
}

// Stills draw as ffmpeg reads them: a PNG added with media_add (the first picture becomes a
// freeze frame on the screen track), a 4:3 one there inside the 16:9 frame as a video would
// sit, and the still clip_freeze_frame makes of footage, which holds its moment while the
// footage under it plays on.
TEST_F(FileHostExport, StillsDrawAsFfmpegReadsThem) {
  const auto png = [&](const std::string& name, const std::string& size) {
    const fs::path file = dir_ / "Projects" / name;
    fs::create_directories(file.parent_path());
    const auto made =
        media_tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=" + size,
                          "-frames:v", "1", "-y", file.native()});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return file;
  };
  const struct {
    std::string name, size, crop;
  } pictures[] = {{"wide.png", "960x540", ""}, {"square.png", "720x540", "crop=720:540:120:0"}};
  for (const auto& p : pictures) {
    ASSERT_FALSE(is_error(call("project_new", {{"title", p.name}})));
    const fs::path file = png(p.name, p.size);
    const json added = call("media_add", {{"path", file.native()}, {"start", 0}});
    ASSERT_FALSE(is_error(added)) << added.dump();
    EXPECT_EQ(first_json(added).at("added_clips").at(0).at("kind"), "freeze_frame");
    const fs::path frame =
        saved_picture(call("render_frame", {{"time", 1}, {"width", 960}}), "still-" + p.name);
    const double db = psnr_db(frame, file, p.crop);
    std::printf("[export] %s on the screen track against the file: PSNR %.1f dB\n", p.name.c_str(),
                db);
    EXPECT_GE(db, 28.0) << p.name;
  }

  open(footage_project(footage()));
  const std::string footage_clip = first_json(call("project_get")).at("clips").at(0).at("id");
  const json frozen = call("clip_freeze_frame",
                           {{"clip_id", footage_clip}, {"at", 1'000'000}, {"duration", 2'000'000}});
  ASSERT_FALSE(is_error(frozen)) << frozen.dump();
  const auto footage_at = [&](const std::string& t) {
    const fs::path file = dir_ / ("footage-" + t + ".png");
    const auto made =
        media_tools::run({"ffmpeg", "-v", "error", "-i", (dir_ / "footage.mkv").native(), "-ss", t,
                          "-frames:v", "1", "-y", file.native()});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return file;
  };
  const fs::path held =
      saved_picture(call("render_frame", {{"time", 2.5}, {"width", 320}}), "held-2.5.jpg");
  const double at_freeze = psnr_db(held, footage_at("1")),
               at_now = psnr_db(held, footage_at("2.5"));
  std::printf(
      "[export] the held frame at 2.5 s against the footage at 1 s: %.1f dB, at 2.5 s: %.1f dB\n",
      at_freeze, at_now);
  EXPECT_GE(at_freeze, 28.0);
  EXPECT_GT(at_freeze, at_now + 6);
}

// A zoom over a still on the screen track (the sample project's kind of picture) draws the
// picture zoomed inside its range: the frame at full zoom against ffmpeg's crop of the quarter
// the zoom aims at, scaled to the frame; before it the picture as it is.
TEST_F(FileHostExport, AZoomOverAStillDrawsItZoomed) {
  ASSERT_FALSE(is_error(call("project_new", {{"title", "Zoomed still"}})));
  const fs::path file = dir_ / "Projects" / "still.png";
  fs::create_directories(file.parent_path());
  ASSERT_EQ(media_tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=960x540",
                              "-frames:v", "1", "-y", file.native()})
                .exit_code,
            0);
  const fs::path quarter = dir_ / "quarter.png";
  ASSERT_EQ(
      media_tools::run({"ffmpeg", "-v", "error", "-i", file.native(), "-vf",
                        "crop=480:270:0:0,scale=960:540:flags=bilinear", "-y", quarter.native()})
          .exit_code,
      0);
  ASSERT_FALSE(is_error(call("media_add", {{"path", file.native()}, {"start", 0}})));
  const json zoomed = call("zoom_add", {{"range", {{"start", 1'000'000}, {"end", 2'000'000}}},
                                        {"target_x", 0.25},
                                        {"target_y", 0.25},
                                        {"strength", 2},
                                        {"motion", "cut"}});
  ASSERT_FALSE(is_error(zoomed)) << zoomed.dump();
  const fs::path before =
      saved_picture(call("render_frame", {{"time", 0.5}, {"width", 960}}), "zoom-before");
  const fs::path inside =
      saved_picture(call("render_frame", {{"time", 1.5}, {"width", 960}}), "zoom-inside");
  const double plain = psnr_db(before, file), zoom = psnr_db(inside, quarter),
               unzoomed = psnr_db(inside, file);
  std::printf(
      "[export] still before the zoom: %.1f dB; inside it against the zoomed quarter: "
      "%.1f dB, against the whole picture: %.1f dB\n",
      plain, zoom, unzoomed);
  EXPECT_GE(plain, 28.0);
  EXPECT_GE(zoom, 28.0);
  EXPECT_GT(zoom, unzoomed + 6);
}

// An emoji without a look draws its 3D picture and one with the Color look its drawing: each
// frame against the one before it (the pictures stay in the scratch folder: emoji-*.jpg).
TEST_F(FileHostExport, EmojiDrawInBothLooks) {
  open(footage_project(footage()));
  const auto frame = [&](double t, const std::string& name) {
    return rgb_of(saved_picture(call("render_frame", {{"time", t}, {"width", 960}}), name));
  };
  const auto plain = frame(1, "emoji-none.jpg");
  const json box_3d = {{"x", 0.05}, {"y", 0.1}, {"width", 0.25}, {"height", 0.44}};
  const json box_color = {{"x", 0.375}, {"y", 0.1}, {"width", 0.25}, {"height", 0.44}};
  const json added_3d =
      call("clip_add_emoji",
           {{"emoji", "thumbs-up"}, {"start", 0}, {"duration", 4'000'000}, {"rect", box_3d}});
  ASSERT_FALSE(is_error(added_3d)) << added_3d.dump();
  const auto with_3d = frame(1, "emoji-3d.jpg");
  EXPECT_GT(differs(plain, with_3d, 0.05, 0.1, 0.25, 0.44), 20) << "the 3D emoji is not drawn";
  EXPECT_LT(differs(plain, with_3d, 0.375, 0.1, 0.6, 0.44), 2) << "it is drawn elsewhere";

  const json added_color = call("clip_add_emoji", {{"emoji", "red-heart"},
                                                   {"look", "color"},
                                                   {"start", 0},
                                                   {"duration", 4'000'000},
                                                   {"rect", box_color}});
  ASSERT_FALSE(is_error(added_color)) << added_color.dump();
  const auto with_color = frame(1, "emoji-color.jpg");
  EXPECT_GT(differs(with_3d, with_color, 0.375, 0.1, 0.25, 0.44), 20)
      << "the Color emoji is not drawn";
  EXPECT_LT(differs(with_3d, with_color, 0.05, 0.1, 0.25, 0.44), 2);

  // A project that stored an id of the earlier catalogue still draws an emoji.
  const json renamed = call(
      "clip_add_emoji", {{"emoji", "merperson"}, {"start", 2'000'000}, {"duration", 1'000'000}});
  ASSERT_FALSE(is_error(renamed)) << renamed.dump();
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator, which serves every allocation in a sanitized build.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// Memory in use by the process's heap now (the sanitizer's allocator when it has one).
std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = ::mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

// A frame is drawn from the open document's own project, through the tool as through the host:
// no copy of its clips is made or held while it draws, so a frame of a large project costs what
// it draws. Held at the moment of drawing: what the heap holds beyond what it held before the
// call is far less than one copy of the project.
TEST_F(FileHostExport, AFrameDrawsTheDocumentsOwnProjectAndHoldsNoCopyOfIt) {
  Project many = qm_core::model::project::new_project("Many");
  for (int i = 0; i < 4000; ++i) {
    clip::Clip c =
        clip::Clip::make(clip::ClipKind::Title, clip::TrackKind::Titles,
                         qm_core::Time::from_ms(100 * (i / 2)), qm_core::Time::from_ms(100));
    c.lane_index = static_cast<std::uint16_t>(i % 2);
    clip::TextContent text;
    text.text = fmt::format("T{}", i);
    text.size = 24;
    text.color = "#FFFFFF";
    c.content = clip::ClipContent(std::in_place_type<clip::TextContent>, text);
    many.timeline.clips.push_back(std::move(c));
  }
  open(many);
  const qm_core::model::project::Project* own = nullptr;
  (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    own = &d.project();
    return json(nullptr);
  });
  ASSERT_NE(own, nullptr);
  ASSERT_EQ(own->timeline.clips.size(), 4000u);
  // What one copy of the project holds.
  const std::size_t bare = heap_in_use();
  std::size_t copy_bytes = 0;
  {
    const Project copy = *own;
    copy_bytes = heap_in_use() - bare;
  }
  ASSERT_GT(copy_bytes, std::size_t{1} << 20);
  // The renderer of this size is made once, before the frame that is looked at.
  ASSERT_FALSE(is_error(call("render_frame", {{"time", 10}, {"width", 320}})));

  int drawn = 0;
  std::size_t held = 0;
  const std::size_t before = heap_in_use();
  host_.set_frame_hook([&](const Project& p) {
    ++drawn;
    EXPECT_EQ(&p, own);
    EXPECT_EQ(p.timeline.clips.data(), own->timeline.clips.data());
    const std::size_t now = heap_in_use();
    held = now > before ? now - before : 0;
  });
  const json frame = call("render_frame", {{"time", 100.05}, {"width", 320}});
  host_.set_frame_hook({});
  EXPECT_FALSE(is_error(frame)) << frame.dump();
  EXPECT_EQ(drawn, 1);
  EXPECT_LT(held, copy_bytes / 4) << "one copy holds " << copy_bytes;
}

TEST_F(FileHostExport, TallProjectsGetTallFrames) {
  Project p = qm_core::model::project::new_project("Tall");
  p.aspect = qm_core::model::project::Aspect::tall();
  open(std::move(p));
  EXPECT_EQ(picture_size(saved_picture(call("render_frame", {{"width", 1000}}), "tall.jpg")),
            (std::pair{1000, 1778}));
}

TEST_F(FileHostExport, SeeThroughWebmMatchesTheRenderedFrameAndKeepsItsAlpha) {
  open(footage_project(footage()));
  const json exported = call("export_video", {{"format", "webm"}, {"width", 320}});
  ASSERT_FALSE(is_error(exported)) << exported.dump();
  const json answer = first_json(exported);
  const fs::path file = answer.at("path").get<std::string>();
  EXPECT_EQ(file, exports() / "Footage.webm");
  EXPECT_EQ(answer.at("frames"), 120);
  EXPECT_EQ(answer.at("bytes"), fs::file_size(file));

  const json info = media_tools::probe(file);
  const json* video = media_tools::stream_of(info, "video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->value("codec_name", ""), "vp9");
  EXPECT_EQ(video->value("width", 0), 320);
  EXPECT_EQ(video->value("height", 0), 180);
  EXPECT_EQ(video->at("tags").value("ALPHA_MODE", ""), "1");
  EXPECT_EQ(media_tools::stream_of(info, "audio"), nullptr);

  // Frame 75 is 2.5 s; ffmpeg's own VP9 decoder against the frame the tool renders there.
  const fs::path decoded = dir_ / "export-2.5.png";
  const auto ref = media_tools::run({"ffmpeg", "-v", "error", "-c:v", "libvpx-vp9", "-i",
                                     file.native(), "-vf", "select=eq(n\\,75)", "-frames:v", "1",
                                     "-pix_fmt", "rgba", "-y", decoded.native()});
  ASSERT_EQ(ref.exit_code, 0) << ref.err;
  const auto alpha = media_tools::run({"ffmpeg", "-v", "error", "-i", decoded.native(), "-vf",
                                       "alphaextract", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
  ASSERT_EQ(alpha.out.size(), 320u * 180u);
  EXPECT_EQ(std::count(alpha.out.begin(), alpha.out.end(), '\xff'), 320 * 180)
      << "the footage covers the frame, so every pixel is opaque";

  const fs::path still =
      saved_picture(call("render_frame", {{"time", 2.5}, {"width", 320}}), "still-2.5.jpg");
  const double db = psnr_db(still, decoded);
  std::printf("[export] the frame at 2.5 s against the export's: PSNR %.1f dB\n", db);
  EXPECT_GE(db, 30.0);
}

// A recording's log whose last move lies 285,000 years on (150 bytes on disk): following its
// pointer in another shape samples the recording's own four seconds, and the export ends as any
// other does, in the shape asked for.
TEST_F(FileHostExport, FollowingTheCursorOfALogFarPastItsRecordingStaysWithinTheRecording) {
  Project p = footage_project(footage());
  const fs::path log = dir_ / "footage.input.json";
  std::ofstream(log) << R"({"moves":[[0,0.5,0.5,0],[9000000000000000000,0.6,0.6,0]]})";
  p.media[0].input = log.native();
  open(std::move(p));
  const json result = call("export_video", {{"format", "webm"},
                                            {"aspect", "9:16"},
                                            {"reframe", "follow_cursor"},
                                            {"width", 180},
                                            {"end", 500'000}});
  ASSERT_FALSE(is_error(result)) << result.dump();
  const json answer = first_json(result);
  EXPECT_EQ(answer.at("frames"), 15);
  const json probed = media_tools::probe(answer.at("path").get<std::string>());
  const json* video = media_tools::stream_of(probed, "video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->value("width", 0), 180);
  EXPECT_EQ(video->value("height", 0), 320);
}

TEST_F(FileHostExport, TheProjectsCoverGoesBesideTheExport) {
  Project p = footage_project(footage());
  p.presentation.cover = qm_core::model::presentation::Cover{qm_core::Time::from_ms(1000)};
  open(std::move(p));
  const json answer =
      first_json(call("export_video", {{"format", "webm"}, {"width", 320}, {"end", 500'000}}));
  EXPECT_EQ(answer.at("frames"), 15);
  const fs::path cover = answer.at("cover").get<std::string>();
  EXPECT_EQ(cover, exports() / "Footage cover.jpg");
  EXPECT_EQ(picture_size(cover), (std::pair{320, 180}));
  // Without a cover the answer says so.
  EXPECT_TRUE(first_json(call("project_new", {{"title", "Bare"}})).contains("path"));
  call("clip_add_text", {{"text", "Hi"}, {"start", 0}});
  EXPECT_TRUE(
      first_json(call("export_video", {{"format", "webm"}, {"width", 160}})).at("cover").is_null());
}

// An MP4 is H.264 where a hardware encoder takes it, else VP9 (this computer), and the answer
// names what ffprobe finds; footage without sound gives a file without sound, and says so.
TEST_F(FileHostExport, Mp4IsWrittenWithTheCodecThisComputerHasAndNamesIt) {
  open(footage_project(footage()));
  const std::string expected =
      qm_engine::encode::hardware_encoder_opens(qm_engine::encode::VideoCodec::H264, 320, 180)
          ? "h264"
          : "vp9";
  const json result = call("export_video", {{"format", "mp4"}, {"width", 320}, {"end", 500'000}});
  ASSERT_FALSE(is_error(result)) << result.dump();
  const json answer = first_json(result);
  EXPECT_EQ(answer.at("codec"), (json{{"video", expected}, {"sound", nullptr}}));
  const fs::path file = answer.at("path").get<std::string>();
  EXPECT_EQ(file, exports() / "Footage.mp4");
  const json probed = media_tools::probe(file);
  const json* video = media_tools::stream_of(probed, "video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->value("codec_name", ""), expected);
  EXPECT_EQ(media_tools::stream_of(probed, "audio"), nullptr);
  EXPECT_NE(probed.at("format").value("format_name", "").find("mp4"), std::string::npos)
      << probed.dump();
}

// The sound alone: a WAV the length of the project (or of the asked-for range) in 16-bit stereo
// PCM at 48 kHz as ffprobe reads it; a project without sound is refused and writes nothing.
TEST_F(FileHostExport, SoundOnlyExportIsAWavOfTheProjectsLength) {
  const fs::path tone = dir_ / "tone.wav";
  ASSERT_EQ(media_tools::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                              "sine=frequency=440:sample_rate=44100:duration=3", "-ac", "1",
                              tone.native()})
                .exit_code,
            0);
  open(voice_project("Narration", tone, 3000));

  struct Case {
    json args;
    double seconds;
  };
  for (const auto& [args, seconds] :
       {Case{{{"format", "wav"}}, 3.0},
        Case{{{"format", "wav"}, {"start", 1'000'000}, {"end", 2'500'000}, {"path", "part.wav"}},
             1.5}}) {
    const json result = call("export_video", args);
    ASSERT_FALSE(is_error(result)) << result.dump();
    const json answer = first_json(result);
    const fs::path file = answer.at("path").get<std::string>();
    EXPECT_EQ(file, exports() / (args.contains("path") ? "part.wav" : "Narration.wav"));
    const json probed = media_tools::probe(file);
    const json* audio = media_tools::stream_of(probed, "audio");
    ASSERT_NE(audio, nullptr) << probed.dump();
    EXPECT_EQ(media_tools::stream_of(probed, "video"), nullptr);
    EXPECT_EQ(audio->value("codec_name", ""), "pcm_s16le");
    EXPECT_EQ(audio->value("sample_rate", ""), "48000");
    EXPECT_EQ(audio->value("channels", 0), 2);
    EXPECT_NEAR(std::stod(probed.at("format").value("duration", "0")), seconds, 0.001)
        << args.dump();
    EXPECT_NEAR(answer.at("seconds").get<double>(), seconds, 0.001);
    // The tone is heard, not silence of the right length.
    EXPECT_GT(media_tools::ebur128_summary(file).integrated, -30.0);
  }
  open(footage_project(footage()));
  const json silent = call("export_video", {{"format", "wav"}, {"path", "silent.wav"}});
  ASSERT_TRUE(is_error(silent));
  EXPECT_EQ(first_text(silent), "There's no sound in this project to export.");
  EXPECT_FALSE(fs::exists(exports() / "silent.wav"));
}

// A loudness target under a -1.5 dBTP ceiling, on sound the limiter leaves alone, on a quiet bed
// under full-scale knocks (the limiter takes loudness off the knocks, so the gain that lands on
// the target is more than the measured difference) and on knocks over near silence (no gain in
// reach lands on it). The answer's figures agree with ffmpeg's meter on the file, each gap
// between gain and difference is said, and the file never peaks over the ceiling.
TEST_F(FileHostExport, LevelledSoundSaysWhatTheLimiterTookAndMeasuresAsItSays) {
  struct Case {
    const char* name;
    const char* expr;
    bool limited;   // the gain is more than target - measured
    bool reached;   // the levelled mix lands on the target
  };
  const Case cases[] = {
      {"steady", "0.05*sin(2*PI*220*t)+0.03*sin(2*PI*330*t)", false, true},
      {"knocks",
       "0.06*sin(2*PI*220*t)+0.04*sin(2*PI*660*t)+0.99*exp(-400*mod(t\\,0.5))*sin(2*PI*3000*t)",
       true, true},
      {"spikes", "0.002*sin(2*PI*200*t)+0.99*exp(-300*mod(t\\,0.5))*sin(2*PI*5000*t+PI/4)", true,
       false},
  };
  constexpr float kTarget = -14.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = dir_ / (std::string(c.name) + ".wav");
    ASSERT_EQ(media_tools::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                std::string("aevalsrc=exprs=") + c.expr + ":s=48000:d=4", "-ac",
                                "2", "-c:a", "pcm_f32le", source.native()})
                  .exit_code,
              0);
    Project p = voice_project(c.name, source, 4000);
    p.presentation.mix.limit = true;
    p.presentation.mix.peak = -1.5f;
    p.presentation.mix.loudness = kTarget;
    open(p);

    const json result = call("export_video", {{"format", "wav"}});
    ASSERT_FALSE(is_error(result)) << result.dump();
    const json answer = first_json(result);
    const json& loudness = answer.at("loudness");
    const double measured = loudness.at("measured_lufs").get<double>();
    const double gain = loudness.at("gain_db").get<double>();
    const auto heard = media_tools::ebur128_summary(answer.at("path").get<std::string>());
    EXPECT_NEAR(measured, media_tools::ebur128_summary(source).integrated, 0.2);
    EXPECT_LE(heard.true_peak, -1.5);
    ASSERT_TRUE(loudness.contains("levelled_lufs")) << loudness.dump();
    EXPECT_NEAR(loudness.at("levelled_lufs").get<double>(), heard.integrated, 0.3);
    const std::string notes = answer.value("notes", json::array()).dump();
    if (c.limited) {
      EXPECT_GT(gain, kTarget - measured + 0.3);
      EXPECT_NE(notes.find(fmt::format("raised {:.1f} dB, not the {:.1f} dB its measured", gain,
                                       kTarget - measured)),
                std::string::npos)
          << notes;
    } else {
      // The gain is the difference, within the search's last step.
      EXPECT_NEAR(gain, kTarget - measured, 0.3);
      EXPECT_EQ(notes.find("The limiter"), std::string::npos) << notes;
    }
    if (c.reached) {
      EXPECT_NEAR(heard.integrated, kTarget, 0.5);
      EXPECT_EQ(notes.find("not the target"), std::string::npos) << notes;
    } else {
      EXPECT_LT(heard.integrated, kTarget - 1.0);
      EXPECT_NE(notes.find(fmt::format("The levelled mix measures {:.1f} LUFS, not the target",
                                       loudness.at("levelled_lufs").get<double>())),
                std::string::npos)
          << notes;
    }
  }
}

// Three takes at -14, -20 and -38 LUFS, matched to the middle one and exported as sound alone:
// ffmpeg measures the two the volume can bring there within 1 LU of each other and of the
// target, and the one the volume cap (2.0) leaves short where the answer says, named by it.
TEST_F(FileHostExport, MatchedTakesMeasureAlikeInTheExportAndTheOneLeftShortIsNamed) {
  const fs::path loud = sound_at("loud", "0.2*sin(2*PI*180*t)+0.05*(random(0)-0.5)", -14);
  const fs::path plain = sound_at("plain", "0.2*sin(2*PI*150*t)*(0.7+0.3*sin(2*PI*2*t))", -20);
  const fs::path quiet = sound_at("quiet", "0.2*sin(2*PI*200*t)+0.1*(random(0)-0.5)", -38);
  Project p = qm_core::model::project::new_project("Takes");
  p.presentation.mix.limit = false;
  const qm_core::ClipId ids[] = {add_voice(p, loud, 0, 4000), add_voice(p, plain, 5000, 4000),
                                 add_voice(p, quiet, 10000, 4000)};
  open(p);
  const json matched =
      call("clips_match_loudness",
           {{"clip_ids", {ids[0].to_string(), ids[1].to_string(), ids[2].to_string()}}});
  ASSERT_FALSE(is_error(matched)) << matched.dump();
  const json answer = first_json(matched);
  const double target = answer.at("target_lufs").get<double>();
  EXPECT_NEAR(target, -20.0, 0.2);

  const json exported = call("export_video", {{"format", "wav"}});
  ASSERT_FALSE(is_error(exported)) << exported.dump();
  const fs::path wav = first_json(exported).at("path").get<std::string>();
  const double heard[] = {lufs_of_span(wav, 0, 4), lufs_of_span(wav, 5, 4),
                          lufs_of_span(wav, 10, 4)};
  EXPECT_NEAR(heard[0], heard[1], 1.0);
  for (int i : {0, 1}) {
    EXPECT_NEAR(heard[i], target, 1.0) << i;
    EXPECT_FALSE(answer["clips"][i].contains("short_by_lu")) << i;
  }
  const json& short_one = answer["clips"][2];
  EXPECT_EQ(short_one.at("clip"), ids[2].to_string());
  EXPECT_NEAR(short_one.at("short_by_lu").get<double>(), target - heard[2], 0.5);
  ASSERT_EQ(answer.at("notes").size(), 1u);
  EXPECT_TRUE(answer["notes"][0].get<std::string>().starts_with("Clip " + ids[2].to_string() +
                                                                " couldn't be matched"))
      << answer["notes"][0];
}

// Lottie and SVG: a project of graphics is written in the asked-for size with the exporter's
// summary as the answer; footage is refused with the exporter's sentence and nothing written.
TEST_F(FileHostExport, VectorExportsWriteGraphicsAndRefuseFootage) {
  Project p = qm_core::model::project::new_project("Shapes");
  auto c = clip::Clip::make(clip::ClipKind::Shape, clip::TrackKind::Shapes, qm_core::Time{0},
                            qm_core::Time::from_ms(1000));
  clip::ShapeContent shape;
  shape.fill = "#22AA44";
  c.content = clip::ClipContent{shape};
  c.transform.width = 0.5f;
  p.timeline.clips.push_back(std::move(c));
  open(p);
  for (const auto& [format, ext] : {std::pair{"svg", ".svg"}, std::pair{"lottie", ".json"}}) {
    SCOPED_TRACE(format);
    const json result = call("export_video", {{"format", format}, {"width", 320}, {"fps", 24}});
    ASSERT_FALSE(is_error(result)) << result.dump();
    const json answer = first_json(result);
    const fs::path file = answer.value("path", "");
    EXPECT_EQ(file.extension(), ext);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(answer.value("bytes", 0u), fs::file_size(file));
    EXPECT_EQ(answer.value("frames", 0), 24);
    EXPECT_EQ(answer.value("layers", 0), 2);  // the canvas and the shape
    EXPECT_EQ(answer.value("notes", json()), json::array());
    if (std::string(format) == "svg") {
      const auto drawn =
          media_tools::run({"rsvg-convert", "-o", (dir_ / "shapes.png").native(), file.native()});
      EXPECT_EQ(drawn.exit_code, 0) << drawn.err;
      const json info = media_tools::probe(dir_ / "shapes.png");
      const json* picture = media_tools::stream_of(info, "video");
      ASSERT_NE(picture, nullptr);
      EXPECT_EQ(picture->value("width", 0), 320);
      EXPECT_EQ(picture->value("height", 0), 180);
    } else {
      const json doc = json::parse(media_tools::read_bytes(file));
      EXPECT_EQ(doc.value("v", ""), "5.7.4");
      EXPECT_EQ(doc.value("fr", 0), 24);
      EXPECT_EQ(doc.value("nm", ""), "Shapes");
    }
  }

  open(footage_project(footage()));
  const auto before =
      fs::exists(exports()) ? std::distance(fs::directory_iterator(exports()), {}) : 0;
  const json refused = call("export_video", {{"format", "lottie"}});
  EXPECT_TRUE(is_error(refused));
  EXPECT_EQ(
      first_text(refused),
      "Lottie and SVG are for graphics (titles, shapes, pictures). This project has 1 video clip "
      "(recordings, camera or B-roll): export it as MP4 or MOV, or remove them.");
  EXPECT_EQ(std::distance(fs::directory_iterator(exports()), {}), before);
}

// A relative path names a file in the exports folder and can't step out of it; a link at the
// name is never written through.
TEST_F(FileHostExport, ExportPathsStayInTheExportsFolderAndNeverFollowALink) {
  open(footage_project(footage()));
  fs::create_directories(exports());
  const fs::path victim = dir_ / "victim.webm";
  media_tools::write_bytes(victim, "keep me");
  fs::create_symlink(victim, exports() / "linked.webm");
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {"../x.webm", "can't export to ../x.webm: paths can't step up with .."},
      {"sub/../../x.webm", "can't export to sub/../../x.webm: paths can't step up with .."},
      {"linked.webm", "can't export to linked.webm: it is a symbolic link"},
      {(exports() / "linked.webm").native(),
       "can't export to " + (exports() / "linked.webm").native() + ": it is a symbolic link"},
  };
  for (const auto& c : cases) {
    const json result =
        call("export_video", {{"format", "webm"}, {"width", 320}, {"path", c.path}});
    ASSERT_TRUE(is_error(result)) << c.path;
    EXPECT_EQ(first_text(result), c.text);
  }
  EXPECT_FALSE(fs::exists(dir_ / "x.webm"));
  EXPECT_FALSE(fs::exists(exports() / "sub"));
  EXPECT_EQ(media_tools::read_bytes(victim), "keep me");
}

// For an agent, a relative path is judged where the export writes it: a link in the exports
// folder that leads out of the shared folders is refused, and an allowed name is written exactly
// where it was judged.
TEST_F(FileHostExport, AnAgentsRelativePathIsJudgedWhereItIsWritten) {
  const qm_mcp_test::EnvGuard env({"QM_AGENT_FOLDERS_FILE"});
  ::setenv("QM_AGENT_FOLDERS_FILE", (dir_ / "agent-folders.json").c_str(), 1);
  open(footage_project(footage()));
  host_.set_guards_agent_paths(true);
  fs::create_directories(exports());
  const qm_mcp_test::TempDir elsewhere;  // not under the library, which agents may use
  fs::create_directory_symlink(elsewhere.path(), exports() / "out");

  const json refused =
      call("export_video", {{"format", "webm"}, {"width", 320}, {"path", "out/x.webm"}});
  ASSERT_TRUE(is_error(refused)) << refused.dump();
  EXPECT_NE(first_text(refused).find("out/x.webm isn't in a folder the person lets agents use"),
            std::string::npos)
      << first_text(refused);
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));

  const json written =
      call("export_video", {{"format", "webm"}, {"width", 320}, {"path", "sub/cut.webm"}});
  ASSERT_FALSE(is_error(written)) << written.dump();
  EXPECT_EQ(first_json(written).value("path", ""), (exports() / "sub" / "cut.webm").native());
  EXPECT_EQ(media_tools::stream_of(media_tools::probe(exports() / "sub" / "cut.webm"), "video")
                ->value("codec_name", ""),
            "vp9");
  host_.set_guards_agent_paths(false);
}

TEST_F(FileHostExport, UnreadableFootageIsNamedAndNothingIsWritten) {
  const fs::path file = footage();
  open(footage_project(file));
  // Still there, but it can't be read: a folder in its place.
  fs::remove(file);
  fs::create_directory(file);
  const json result = call("export_video", {{"format", "webm"}, {"width", 320}});
  EXPECT_TRUE(is_error(result));
  EXPECT_EQ(first_text(result),
            "couldn't read 1 of the project's files, so the export didn't start. Check that the "
            "drive they're on is connected, then try again: footage.mkv");
  EXPECT_TRUE(!fs::exists(exports()) || fs::is_empty(exports()));
}

// A large animation the frame shows whose video isn't made yet is made on the call, as its own
// long work: progress frame by frame, and a cancel draws nothing and leaves no video behind.
TEST_F(FileHostExport, AnAnimationAFrameShowsIsMadeWithProgressAndACancelDrawsNothing) {
  const tools_support::AnimationVideoFolder folder(dir_ / "animated");
  const fs::path apng = dir_ / "spin.png";
  const auto drawn =
      media_tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=96x64:r=10:d=6",
                        "-f", "apng", "-plays", "0", "-y", apng.native()});
  ASSERT_EQ(drawn.exit_code, 0) << drawn.err;
  ASSERT_FALSE(is_error(call("project_new", {{"title", "Spin"}})));
  ASSERT_FALSE(is_error(call("media_add", {{"path", apng.native()}})));
  // Made on import; gone again, as after the cache was emptied.
  fs::remove_all(dir_ / "animated");

  std::atomic<bool> cancelled{false};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> heard;
  const auto frame = [&](const std::atomic<bool>* cancel) {
    heard.clear();
    const qm_mcp::CallControlScope control(
        qm_mcp::CallControl{cancel, [&](std::uint64_t done, std::uint64_t total) {
                              heard.emplace_back(done, total);
                              if (done >= 5) cancelled = true;
                            }});
    return call("render_frame", {{"time", 1}, {"width", 160}});
  };
  const json stopped = frame(&cancelled);
  ASSERT_TRUE(is_error(stopped)) << stopped.dump();
  EXPECT_EQ(first_text(stopped),
            "the frame was cancelled while an animation was being turned into a video; nothing was "
            "drawn");
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), (std::pair<std::uint64_t, std::uint64_t>{0, 60}));
  EXPECT_LT(heard.back().first, 60u);
  EXPECT_TRUE(media_tools::folder_names(dir_ / "animated").empty());

  const fs::path made = saved_picture(frame(nullptr), "made.jpg");
  EXPECT_EQ(heard.back(), (std::pair<std::uint64_t, std::uint64_t>{60, 60}));
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  ASSERT_EQ(media_tools::folder_names(dir_ / "animated").size(), 1u);
  // Made once: the next frame tells nothing and is drawn the same.
  const fs::path again = saved_picture(frame(nullptr), "again.jpg");
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(media_tools::read_bytes(made), media_tools::read_bytes(again));
  EXPECT_EQ(picture_size(made), (std::pair<int, int>{160, 90}));
}

TEST_F(FileHostExport, CancellingLeavesAnEarlierFileAtThePathAsItWas) {
  open(footage_project(footage()));
  fs::create_directories(exports());
  const fs::path earlier = exports() / "keep.webm";
  media_tools::write_bytes(earlier, "an earlier export");

  std::atomic<bool> cancelled{false};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> heard;
  json result;
  {
    qm_mcp::CallControlScope control(
        qm_mcp::CallControl{&cancelled, [&](std::uint64_t done, std::uint64_t total) {
                              heard.emplace_back(done, total);
                              if (done >= 5) cancelled = true;
                            }});
    result = call("export_video", {{"format", "webm"}, {"width", 320}, {"path", earlier.native()}});
  }
  EXPECT_TRUE(is_error(result));
  EXPECT_EQ(first_text(result), "export cancelled");
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), (std::pair<std::uint64_t, std::uint64_t>{0, 120}));
  EXPECT_LT(heard.back().first, 120u);
  EXPECT_EQ(media_tools::read_bytes(earlier), "an earlier export");
  EXPECT_EQ(media_tools::folder_names(exports()), std::vector<std::string>{"keep.webm"});

  // The same call uncancelled replaces it whole.
  const json done =
      call("export_video", {{"format", "webm"}, {"width", 320}, {"path", earlier.native()}});
  ASSERT_FALSE(is_error(done)) << done.dump();
  EXPECT_EQ(media_tools::stream_of(media_tools::probe(earlier), "video")->value("codec_name", ""),
            "vp9");
}

}  // namespace offline_export_test
