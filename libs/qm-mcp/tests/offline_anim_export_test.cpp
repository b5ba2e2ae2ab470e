// Animated pictures, shorts and other shapes exported by the file host on the software GPU,
// through the tool calls an agent makes. Frame counts and delays are read back by gifsicle and
// webpmux, frames decoded by ffmpeg (a WebP frame through a still of libwebp's canvas) and
// measured against the frames the host renders; sizes come from ffprobe. Footage is made by ffmpeg.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace offline_anim_export_test {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
namespace clip = qm_core::model::clip;
using nlohmann::json;
using qm_core::model::project::Project;
using qm_mcp::offline::FileHost;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Each test gets its own directory, host and settings, and works through tool calls wherever a
// tool exists. Projects that need footage, face samples or shorts are built as model objects and
// given to the host with open.
class AnimExport : public ::testing::Test {
 protected:
  AnimExport() : env_({"XDG_DATA_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE"}) {
    // Chooses Mesa's software Vulkan driver before a test body renders anything, so the pictures
    // don't depend on the machine's graphics card.
    qm_engine::gpu::testing::pin_lavapipe();
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir_ / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_ / "settings.json").c_str(), 1);
  }

  // Gives back the raw answer, errors included, for tests that expect a refusal; the others go
  // through ok.
  json call(std::string_view name, json args = json::object()) {
    return qm_mcp::dispatch::call_tool(host_, name, std::move(args));
  }
  // Reports a failed call but still returns its answer, because GoogleTest's fatal assertions can
  // only be used in functions that return nothing. After a failure the test runs on until it
  // misses a value in that answer.
  json ok(std::string_view name, json args = json::object()) {
    json r = call(name, std::move(args));
    EXPECT_FALSE(is_error(r)) << name << ": " << r.dump();
    return r;
  }

  // The project of scripts/first-project.sh, 6 s long; see-through when asked.
  void first_project(bool see_through = false) {
    // Rectangles are given as fractions of the frame and times in microseconds. The shape covers y
    // 0.62 to 0.74, which the transparency test relies on when it picks its pixels.
    ok("project_new", {{"title", "First video"}});
    ok("clip_add_shape", {{"shape", "rectangle"},
                          {"start", 0},
                          {"duration", 6'000'000},
                          {"fill", "#3D5AFE"},
                          {"rect", {{"x", 0.1}, {"y", 0.62}, {"width", 0.8}, {"height", 0.12}}}});
    ok("clip_add_text", {{"text", "Hello from Quillmont"},
                         {"start", 0},
                         {"duration", 6'000'000},
                         {"size", 120},
                         {"rect", {{"x", 0.1}, {"y", 0.3}, {"width", 0.8}, {"height", 0.25}}}});
    // The last two hex digits are the alpha value: 00 makes the background fully clear.
    if (see_through) ok("project_set_background", {{"color", "#09090B00"}});
  }

  // A package holding the project, opened by the host as an agent would.
  void open(const Project& p) {
    // Finish the project before calling this: the host works from the package written here, so
    // later changes to the caller's object don't reach it.
    auto made = qm_library::package::create_project_package(dir_ / "Projects", p);
    // Ends only this helper when it fails; the calling test goes on and its next tool call reports
    // the missing project.
    ASSERT_TRUE(made.has_value());
    ok("project_open", {{"path", made->string()}});
  }

  // Hands back a copy of the host's open project, taken out through the callback. The callback's
  // own answer is a placeholder and is dropped, so if it never ran the result would be an empty
  // project.
  Project project() {
    Project p;
    (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      p = d.project();
      return json(nullptr);
    });
    return p;
  }

  // The host's own frame at `t` seconds as a raw RGBA file ffmpeg reads.
  std::vector<std::string> own_frame(const Project& p, double t, std::uint32_t width) {
    // Rendered straight from the project without any encoding, so it can serve as the reference
    // that the exported frames are measured against.
    auto frame = host_.render_project_rgba(p, qm_core::Time::from_us(std::int64_t(t * 1e6)), width);
    EXPECT_TRUE(frame.has_value()) << (frame ? "" : frame.error());
    // An empty list leaves ffmpeg without its first input, so the comparison that follows fails as
    // well and doesn't measure something else.
    if (!frame) return {};
    // The time is part of the name, so frames taken at different moments in one test don't
    // overwrite each other.
    const fs::path file = dir_ / fmt::format("own-{}.rgba", t);
    media_tools::write_bytes(file, std::string(frame->rgba.begin(), frame->rgba.end()));
    // Raw pixels have no header, so format and size must be told to ffmpeg. These options apply to
    // the input that follows them and have to stand before -i.
    return {"-f",   "rawvideo",   "-pix_fmt",
            "rgba", "-s",         fmt::format("{}x{}", frame->width, frame->height),
            "-i",   file.native()};
  }

  // Declared first because host_ is built from it, and members are built in the order they are
  // declared.
  fs::path dir_ = media_tools::scratch_dir();
  qm_mcp_test::EnvGuard env_;
  FileHost host_{dir_ / "Projects", dir_ / "Exports"};
};

// PSNR in dB of picture `a` (input arguments) and frame `n` of the file `b`, over RGB.
double psnr(const std::vector<std::string>& a, const fs::path& b, int n = 0) {
  // The psnr filter reports its average as an info message, so a quieter log level would leave
  // nothing to read.
  std::vector<std::string> argv{"ffmpeg", "-v", "info"};
  argv.insert(argv.end(), a.begin(), a.end());
  // The comma inside eq is escaped because a bare one would end the select filter. Both pictures
  // are brought to rgb24 first, so transparency plays no part in the figure.
  for (std::string s :
       {std::string("-i"), b.native(), std::string("-lavfi"),
        fmt::format("[0:v]format=rgb24[a];[1:v]select=eq(n\\,{}),format=rgb24[b];[a][b]psnr", n),
        std::string("-f"), std::string("null"), std::string("-")})
    argv.push_back(std::move(s));
  const auto r = media_tools::run(argv);
  std::smatch m;
  // The average is a number, or inf when the two pictures are identical.
  if (!std::regex_search(r.err, m, std::regex(R"(average:([0-9.]+|inf))"))) {
    ADD_FAILURE() << r.err;
    // Zero is below each threshold used here, so a comparison that couldn't be made never counts
    // as a good match.
    return 0;
  }
  // Identical pictures become a large finite number, which passes the thresholds and prints
  // plainly.
  return m[1] == "inf" ? 1000.0 : std::stod(m[1]);
}

// Counts matches that don't overlap. A pattern that begins with a line break must therefore not
// use up the break that starts the next row, or it would count only some of the rows.
std::size_t matches(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  return static_cast<std::size_t>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// Frame `n` of a picture file decoded by ffmpeg as RGBA bytes.
std::string decoded_rgba(const fs::path& file, int n) {
  // Frames are counted from 0 here. The bytes come on standard output, four to a pixel. If the
  // file has no such frame the result is too short, so callers check its size before they index
  // it.
  const auto r = media_tools::run({"ffmpeg", "-v", "error", "-i", file.native(), "-vf",
                                   fmt::format("select=eq(n\\,{})", n), "-frames:v", "1", "-f",
                                   "rawvideo", "-pix_fmt", "rgba", "-"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// Frame `frame` (from 1) as libwebp's animation decoder shows it, as a still WebP.
fs::path webp_still(const fs::path& file, int frame, const fs::path& out) {
  return media_tools::webp_canvas_still(file, frame, out);
}

TEST_F(AnimExport, GifAndWebpOfTheFirstProjectHoldEveryFrameAtItsDelay) {
  first_project();
  const Project p = project();
  // 6 s at 10 frames a second makes 60 frames, and a width of 480 gives a height of 270 in the
  // project's wide shape.
  const json gif = ok("export_video", {{"format", "gif"}, {"width", 480}, {"fps", 10}});
  const json webp = ok("export_video", {{"format", "webp"}, {"width", 480}, {"fps", 10}});
  const fs::path gif_file = first_json(gif).at("path").get<std::string>();
  const fs::path webp_file = first_json(webp).at("path").get<std::string>();
  EXPECT_EQ(gif_file.filename(), "First video.gif");
  EXPECT_EQ(first_json(gif).at("frames"), 60);
  EXPECT_EQ(first_json(webp).at("frames"), 60);

  const auto gi = media_tools::run({"gifsicle", "--info", gif_file.native()});
  ASSERT_EQ(gi.exit_code, 0) << gi.err;
  EXPECT_NE(gi.out.find("60 images"), std::string::npos) << gi.out;
  EXPECT_NE(gi.out.find("logical screen 480x270"), std::string::npos) << gi.out;
  // GIF delays are stored in hundredths of a second, so 100 ms is exactly 10 of them and needs no
  // rounding. Asking for 60 matches checks each frame, not just the average.
  EXPECT_EQ(matches(gi.out, R"(delay 0\.10s)"), 60u);
  const auto wi = media_tools::run({"webpmux", "-info", webp_file.native()});
  ASSERT_EQ(wi.exit_code, 0) << wi.err;
  EXPECT_NE(wi.out.find("Canvas size: 480 x 270"), std::string::npos) << wi.out;
  EXPECT_NE(wi.out.find("Number of frames: 60"), std::string::npos) << wi.out;
  // Every frame lasts 100 ms; the first covers the canvas, the later ones store only the part
  // that changed.
  EXPECT_EQ(matches(wi.out, R"(\n\s*\d+:\s+\d+\s+\d+\s+no\s+\d+\s+\d+\s+100\s)"), 60u) << wi.out;
  // The row for frame 1 must span the whole canvas from offset 0,0, since there is no earlier
  // picture for it to build on.
  EXPECT_EQ(matches(wi.out, R"(\n\s*1:\s+480\s+270\s+no\s+0\s+0\s+100\s)"), 1u) << wi.out;
  // ffprobe agrees on the GIF.
  const json probed = media_tools::probe(gif_file);
  const json* stream = media_tools::stream_of(probed, "video");
  // stream_of answers with a pointer, null when the file has no such stream, so it is checked
  // before use. Keep the probe in a named variable for as long as the pointer is needed.
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->value("codec_name", ""), "gif");

  // The first and the last frame, at 0 s and 5.9 s. By the last one, any error left by storing
  // only changed parts would have had 59 frames to build up.
  for (const int n : {0, 59}) {
    const auto own = own_frame(p, n / 10.0, 480);
    const double g = psnr(own, gif_file, n);
    // The WebP tool counts frames from 1 and ffmpeg's select counts from 0, hence n + 1 here and
    // plain n for the GIF.
    const double w = psnr(own, webp_still(webp_file, n + 1, dir_ / fmt::format("w{}.webp", n)));
    std::printf("[anim] frame %d against the rendered one: GIF %.1f dB, WebP %.1f dB\n", n, g, w);
    // The WebP frames are lossless copies of the NV12 the export hands over; the GIF adds a
    // 256-colour palette with dithering.
    EXPECT_GE(w, 30.0) << n;
    EXPECT_GE(g, 28.0) << n;
  }
}

TEST_F(AnimExport, ASeeThroughProjectStaysSeeThrough) {
  first_project(true);
  for (const std::string format : {"gif", "webp"}) {
    SCOPED_TRACE(format);
    const json r =
        ok("export_video", {{"format", format}, {"width", 320}, {"fps", 10}, {"end", 500'000}});
    fs::path file = first_json(r).at("path").get<std::string>();
    if (format == "webp") {
      const auto info = media_tools::run({"webpmux", "-info", file.native()});
      EXPECT_NE(info.out.find("Features present: animation transparency"), std::string::npos)
          << info.out;
      // From here on file is a still with a single frame, so the decoding below asks for frame 0,
      // while the GIF's fifth frame is number 4.
      file = webp_still(file, 5, dir_ / "clear.webp");
    }
    const std::string rgba = decoded_rgba(file, format == "gif" ? 4 : 0);
    // 320 x 180 pixels of four bytes. An assertion, because the lookups below index straight into
    // this string.
    ASSERT_EQ(rgba.size(), 320u * 180u * 4u);
    const auto alpha = [&](int x, int y) {
      // Alpha is the fourth byte of a pixel. The cast matters because char may be signed, and 255
      // would then read as -1.
      return std::uint8_t(rgba[(std::size_t(y) * 320 + x) * 4 + 3]);
    };
    EXPECT_EQ(alpha(2, 2), 0) << "the canvas is clear";
    // Row 122 of 180 is at 0.68 of the height and column 160 is the middle, so the point lies well
    // inside the rectangle.
    EXPECT_EQ(alpha(160, 122), 255) << "the rectangle is opaque";  // y 0.62 .. 0.74 of 180
  }
}

// 4 s of a white 40 px square moving right over black at 640 x 360; the face samples say where.
fs::path moving_subject(const fs::path& dir) {
  const fs::path file = dir / "subject.mkv";
  // The square's left edge is at 40 + 70t, so it runs from x 40 to 320 over the 4 s, while its
  // rows stay at 160 to 200, centred on the picture. FFV1 is lossless, so its edges stay sharp for
  // the measurements made later.
  const auto made = media_tools::run(
      {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=black:s=640x360:r=30:d=4", "-f",
       "lavfi", "-i", "color=white:s=40x40:r=30:d=4", "-filter_complex",
       "[0][1]overlay=x='40+70*t':y=160,format=yuv420p", "-c:v", "ffv1", "-y", file.native()});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  return file;
}

// Builds a project of one 4 s clip over the given footage. Size, length and face samples are
// written by hand and not read from the file, so they must agree with what ffmpeg made; a test
// that uses other footage has to correct them.
Project subject_project(const fs::path& file) {
  Project p = qm_core::model::project::new_project("Subject");
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = file.native();
  m.kind = qm_core::model::media::MediaKind::video;
  m.width = 640;
  m.height = 360;
  m.duration = qm_core::Time::from_ms(4000);
  // 41 samples, one each tenth of a second from 0 to 4.0 s, so both ends of the footage are
  // covered.
  for (int i = 0; i <= 40; ++i) {
    const float t = float(i) * 0.1f;
    // Position and size are fractions of the picture. The position is the square's centre, 20 px
    // past its left edge: 60 + 70t. At 2 s that is 200 px, or 0.3125 of the width.
    m.faces.push_back({t, (60 + 70 * t) / 640.0f, 180 / 360.0f, 40 / 640.0f, 40 / 360.0f});
  }
  p.media.push_back(m);
  auto c = clip::Clip::make(clip::ClipKind::ScreenVideo, clip::TrackKind::Screen, qm_core::Time{0},
                            qm_core::Time::from_ms(4000));
  // The clip finds its footage by this id, so it has to be the same one that was stored in the
  // media list.
  c.media_id = m.id;
  p.timeline.clips.push_back(std::move(c));
  return p;
}

TEST_F(AnimExport, AFollowingShortKeepsItsSubjectInsideTheCrop) {
  Project p = subject_project(moving_subject(dir_));
  qm_core::model::shorts::Short s;
  s.id = qm_core::ShortId::random();
  s.title = "Follow";
  s.aspect = qm_core::model::project::Aspect::tall();
  s.framing = qm_core::model::shorts::ShortFraming::follow_speaker;
  // A single piece covers the whole 4 s, so the time in the export equals the time in the footage.
  s.pieces.push_back(
      {qm_core::PieceId::random(), {qm_core::Time{0}, qm_core::Time::from_ms(4000)}});
  p.timeline.shorts.push_back(s);
  // Comes after the short is added, since the export looks it up by id in the project that the
  // host has opened.
  open(p);

  const json r =
      ok("export_video",
         {{"format", "webm"}, {"width", 180}, {"fps", 10}, {"short_id", s.id.to_string()}});
  const fs::path file = first_json(r).at("path").get<std::string>();
  // An exported short is named after its own title, not the project's.
  EXPECT_EQ(file.filename(), "Follow.webm");
  const json probed = media_tools::probe(file);
  const json* v = media_tools::stream_of(probed, "video");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->value("width", 0), 180);
  EXPECT_EQ(v->value("height", 0), 320);
  // At ten times the white square is whole inside the frame: the crop (202 of the footage's
  // 640 px) slid after it from x 60 to 330.
  for (int n = 0; n < 40; n += 4) {
    // One byte of brightness for each pixel, which is enough to tell the white square from the
    // black around it.
    const auto grey =
        media_tools::run({"ffmpeg", "-v", "error", "-c:v", "libvpx-vp9", "-i", file.native(), "-vf",
                          fmt::format("select=eq(n\\,{})", n), "-frames:v", "1", "-f", "rawvideo",
                          "-pix_fmt", "gray", "-"});
    ASSERT_EQ(grey.out.size(), 180u * 320u) << grey.err;
    // Starts with an empty range: if no pixel of the row is bright, right stays at -1 and the
    // check below reports that the square is out of view.
    int left = 180, right = -1;
    // Row 160 is the middle of 320, and the square's centre is at half height in the footage, so
    // this one row crosses it whatever the horizontal crop. The cut at 128 halves the range
    // between black and white.
    for (int x = 0; x < 180; ++x)
      if (std::uint8_t(grey.out[160 * 180 + x]) > 128)
        left = std::min(left, x), right = std::max(right, x);
    SCOPED_TRACE(n);
    ASSERT_GE(right, 0) << "the square is out of view";
    // The outermost columns must stay dark. A square that touches an edge may already be cut
    // there, so touching counts as a failure.
    EXPECT_GT(left, 0);
    EXPECT_LT(right, 179);
    // The square should be about 36 px wide after scaling; 30 leaves room for edges softened by
    // scaling and encoding.
    EXPECT_GE(right - left + 1, 30) << "the square is cut";  // 40 px x 180 / 202
  }
}

// Footage whose brightness says which second it is: luma 20, 80, 140, 200 (limited range, so
// red, green and blue of 5, 75, 145 and 214).
fs::path counting_seconds(const fs::path& dir) {
  const fs::path file = dir / "seconds.mkv";
  // floor(T) is the whole second, so brightness jumps once a second and stays level in between.
  // Luma 80, for example, becomes (80 - 16) x 255 / 219, about 75, in each of red, green and blue.
  // Both colour channels sit at 128, which is neutral grey.
  const auto made = media_tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                      "color=gray:s=320x180:r=30:d=4", "-vf",
                                      "geq=lum='20+60*floor(T)':cb=128:cr=128,format=yuv420p",
                                      "-c:v", "ffv1", "-y", file.native()});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  return file;
}

TEST_F(AnimExport, AShortWritesOnlyItsPiecesInTheirOrder) {
  Project p = subject_project(counting_seconds(dir_));
  // The helper's face samples and its 640 x 360 size describe the moving square, so they are
  // replaced to suit this footage.
  p.media[0].faces.clear();
  p.media[0].width = 320;
  p.media[0].height = 180;
  qm_core::model::shorts::Short s;
  s.id = qm_core::ShortId::random();
  s.title = "Cut";
  s.framing = qm_core::model::shorts::ShortFraming::fit;
  // The later moment is put first on purpose: sorting the pieces by time would show up as the
  // wrong brightness in frame 0.
  s.pieces.push_back(
      {qm_core::PieceId::random(), {qm_core::Time::from_ms(3000), qm_core::Time::from_ms(3500)}});
  s.pieces.push_back(
      {qm_core::PieceId::random(), {qm_core::Time::from_ms(1000), qm_core::Time::from_ms(2000)}});
  p.timeline.shorts.push_back(s);
  open(p);

  const json r =
      ok("export_video",
         {{"format", "gif"}, {"width", 160}, {"fps", 10}, {"short_id", s.id.to_string()}});
  // Half a second and one second make 1.5 s, which is 15 frames at 10 a second. The rest of the 4
  // s must not be written.
  EXPECT_EQ(first_json(r).at("frames"), 15);
  const fs::path file = first_json(r).at("path").get<std::string>();
  const auto info = media_tools::run({"gifsicle", "--info", file.native()});
  EXPECT_NE(info.out.find("15 images"), std::string::npos) << info.out;
  // The first piece shows second 3, the second piece second 1.
  for (const auto& [n, level] : {std::pair{0, 214}, {4, 214}, {5, 75}, {14, 75}}) {
    // Frames 0 to 4 belong to the first piece and 5 to 14 to the second. Both ends of each are
    // looked at, so a join that is one frame off is found.
    const std::string rgba = decoded_rgba(file, n);
    ASSERT_EQ(rgba.size(), 160u * 90u * 4u);
    // Reads the red byte of the middle pixel; in a grey picture one channel is enough. The
    // allowance of 8 covers rounding and the GIF's palette, and is far below the 70 or so between
    // neighbouring seconds.
    EXPECT_NEAR(std::uint8_t(rgba[(45 * 160 + 80) * 4]), level, 8) << n;
  }
  // A fresh random id belongs to no short. The call must be refused with this message and not fall
  // back to exporting the whole project, so it goes through call and not ok.
  const json missing = call(
      "export_video", {{"format", "gif"}, {"short_id", qm_core::ShortId::random().to_string()}});
  EXPECT_EQ(first_text(missing), "no short with that id");
}

TEST_F(AnimExport, OtherShapesOfAWideProjectHaveTheirOwnSizes) {
  open(subject_project(moving_subject(dir_)));
  for (const auto& [aspect, w, h, name] : {std::tuple{"9:16", 270, 480, "Subject 9x16.webm"},
                                           std::tuple{"1:1", 270, 270, "Subject 1x1.webm"}}) {
    // The width stays the same for both shapes and the height follows from the aspect: 270 x 16 /
    // 9 is 480, and a square gives 270. One second at 5 frames a second keeps the export small.
    const json r = ok("export_video", {{"format", "webm"},
                                       {"width", 270},
                                       {"fps", 5},
                                       {"end", 1'000'000},
                                       {"aspect", aspect},
                                       {"reframe", "fill"}});
    const fs::path file = first_json(r).at("path").get<std::string>();
    // The shape is added to the project's title with an x for the colon, so exports of several
    // shapes don't overwrite each other.
    EXPECT_EQ(file.filename(), name);
    const json probed = media_tools::probe(file);
    const json* v = media_tools::stream_of(probed, "video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->value("width", 0), w) << aspect;
    EXPECT_EQ(v->value("height", 0), h) << aspect;
  }
  // export_variants runs the same exports as MP4s, each named after the shape, in the codec the
  // answer names.
  const json variants = ok("export_variants", {{"aspects", {"9:16", "1:1"}}, {"fps", 2}});
  const json files = first_json(variants).at("files");
  // Checked before the loop, which picks the answers by index and relies on their being in the
  // order the shapes were asked for.
  ASSERT_EQ(files.size(), 2u) << variants.dump();
  for (const auto& [i, aspect, w, h, name] :
       {std::tuple{0, "9:16", 1080, 1920, "Subject 9x16.mp4"},
        std::tuple{1, "1:1", 1080, 1080, "Subject 1x1.mp4"}}) {
    const json& f = files[i];
    EXPECT_EQ(f.at("aspect"), aspect);
    EXPECT_EQ(fs::path(f.at("path").get<std::string>()).filename(), name);
    const json probed = media_tools::probe(f.at("path").get<std::string>());
    const json* v = media_tools::stream_of(probed, "video");
    ASSERT_NE(v, nullptr) << aspect;
    // Compared with the answer and not with a fixed name, so the test holds whichever encoder was
    // used, as long as the answer tells the truth about the file.
    EXPECT_EQ(v->value("codec_name", ""), f.at("codec").at("video")) << aspect;
    EXPECT_EQ(v->value("width", 0), w) << aspect;
    EXPECT_EQ(v->value("height", 0), h) << aspect;
  }
}

// 8 s at 30 frames a second plays 8 s: the GIF's hundredths and the WebP's milliseconds carry
// their rounding, where a fixed 3 cs a frame played the GIF in 7.2 s. ffprobe reads the GIF's
// length; FFmpeg 5.1 reads no animated WebP, so webpmux lists its frames' durations.
TEST_F(AnimExport, AnEightSecondVideoPlaysEightSecondsAsGifAndWebp) {
  ok("project_new", {{"title", "Eight"}});
  ok("clip_add_shape", {{"shape", "rectangle"},
                        {"start", 0},
                        {"duration", 8'000'000},
                        {"fill", "#3D5AFE"},
                        {"rect", {{"x", 0.1}, {"y", 0.1}, {"width", 0.3}, {"height", 0.3}}}});
  // The picture changes only once, at 4 s, when this second shape appears. The other frames repeat
  // the one before, yet all 240 must be counted and the total length kept.
  ok("clip_add_shape", {{"shape", "rectangle"},
                        {"start", 4'000'000},
                        {"duration", 4'000'000},
                        {"fill", "#FF3D00"},
                        {"rect", {{"x", 0.5}, {"y", 0.5}, {"width", 0.3}, {"height", 0.3}}}});
  // The length may be off by one frame, about 33 ms. A fixed 33 ms a frame would play the WebP in
  // 7.92 s, which is 80 ms short and would fail.
  const double frame = 1.0 / 30;
  const json gif = first_json(ok("export_video", {{"format", "gif"}, {"width", 64}, {"fps", 30}}));
  EXPECT_EQ(gif.at("frames"), 240);
  const json probed = media_tools::probe(gif.at("path").get<std::string>());
  // ffprobe gives the duration as text. If it is missing, the default of 0 is far from 8 and the
  // check fails with the probe's output.
  EXPECT_NEAR(std::stod(probed.at("format").value("duration", "0")), 8.0, frame) << probed.dump();

  const json webp =
      first_json(ok("export_video", {{"format", "webp"}, {"width", 64}, {"fps", 30}}));
  EXPECT_EQ(webp.at("frames"), 240);
  const auto info = media_tools::run({"webpmux", "-info", webp.at("path").get<std::string>()});
  ASSERT_EQ(info.exit_code, 0) << info.err;
  // Captures the duration column of a frame's row. Unlike the patterns in the first test it takes
  // either yes or no for alpha and any number of milliseconds, since rounding makes the frames
  // differ.
  const std::regex row(R"(\n\s*\d+:\s+\d+\s+\d+\s+(?:yes|no)\s+\d+\s+\d+\s+(\d+)\s)");
  int frames = 0, ms = 0;
  // Adds up the durations while counting the rows, because the single values can't be predicted
  // one by one but their sum can.
  for (auto it = std::sregex_iterator(info.out.begin(), info.out.end(), row);
       it != std::sregex_iterator(); ++it)
    ++frames, ms += std::stoi((*it)[1]);
  // Shows that the pattern found each row; a missed one would shorten the sum and look like a
  // timing error.
  EXPECT_EQ(frames, 240) << info.out;
  EXPECT_NEAR(ms / 1000.0, 8.0, frame) << info.out;
}

}  // namespace offline_anim_export_test
