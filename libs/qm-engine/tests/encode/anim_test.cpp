// The animated picture writer against outside readers: gifsicle and webpmux read the frame
// counts, delays, canvas, frame rectangles and transparency back; ffmpeg decodes the frames (a
// WebP frame through a still of the canvas libwebp's animation decoder shows then, as FFmpeg
// 5.1 reads no animated WebP) and measures them against its own conversion of the NV12 that
// went in.
#include <cstdio>
#include <filesystem>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "encode/media_tools.hpp"
#include "qm/engine/encode/anim.hpp"

namespace qm_engine::encode::anim {
namespace {

namespace fs = std::filesystem;
namespace tools = qm_engine::encode::testing;

constexpr std::uint32_t W = 96, H = 64;

AnimFrame view(const tools::SyntheticFrame& f) {
  return AnimFrame{f.width, f.height, f.luma, f.chroma};
}

void write_frames(const fs::path& file, AnimKind kind, std::uint32_t fps, int count,
                  std::uint32_t w = W, std::uint32_t h = H) {
  auto writer = AnimWriter::open(file.native(), w, h, fps, kind);
  ASSERT_TRUE(writer.has_value()) << to_text(writer.error());
  for (int i = 0; i < count; ++i) {
    const auto f = tools::synthetic_frame(w, h, i);
    auto ok = writer->add_frame(view(f));
    ASSERT_TRUE(ok.has_value()) << to_text(ok.error());
  }
  auto done = std::move(*writer).finish();
  ASSERT_TRUE(done.has_value()) << to_text(done.error());
}

std::string gifsicle_info(const fs::path& file) {
  const auto r = tools::run({"gifsicle", "--info", file.native()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

std::string webpmux_info(const fs::path& file) {
  const auto r = tools::run({"webpmux", "-info", file.native()});
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  return r.out;
}

std::size_t count_of(const std::string& text, const std::regex& pattern) {
  return static_cast<std::size_t>(std::distance(
      std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

// The durations webpmux lists, one per frame: its table's columns are number, width, height,
// alpha, x offset, y offset, duration, dispose, blend, ...
std::vector<int> webp_durations(const std::string& info) {
  std::vector<int> out;
  const std::regex row(R"(\n\s*\d+:\s+(\d+)\s+(\d+)\s+(yes|no)\s+(\d+)\s+(\d+)\s+(\d+)\s)");
  for (auto it = std::sregex_iterator(info.begin(), info.end(), row); it != std::sregex_iterator();
       ++it)
    out.push_back(std::stoi((*it)[6]));
  return out;
}

// ffmpeg's PSNR (dB, "inf" as 1000) of the NV12 picture `a` (input arguments) and the picture
// file `b`, whose frame `b_frame` is taken.
double psnr(const std::vector<std::string>& a, const fs::path& b, int b_frame = 0) {
  std::vector<std::string> argv{"ffmpeg", "-v", "info"};
  argv.insert(argv.end(), a.begin(), a.end());
  for (const std::string& s :
       {std::string("-i"), b.native(), std::string("-lavfi"),
        fmt::format("[0:v]scale=in_color_matrix=bt709:in_range=tv,format=rgb24[a];"
                    "[1:v]select=eq(n\\,{}),format=rgb24[b];[a][b]psnr",
                    b_frame),
        std::string("-f"), std::string("null"), std::string("-")})
    argv.push_back(s);
  const auto r = tools::run(argv);
  std::smatch m;
  if (!std::regex_search(r.err, m, std::regex(R"(average:([0-9.]+|inf))"))) {
    ADD_FAILURE() << r.err;
    return 0;
  }
  return m[1] == "inf" ? 1000.0 : std::stod(m[1]);
}

// One synthetic NV12 frame as a raw file ffmpeg reads with its size and colour tags.
std::vector<std::string> raw_nv12(const fs::path& file, int index) {
  const auto f = tools::synthetic_frame(W, H, index);
  tools::write_bytes(file, std::string(f.luma.begin(), f.luma.end()) +
                               std::string(f.chroma.begin(), f.chroma.end()));
  return {"-f", "rawvideo",   "-pix_fmt", "nv12", "-s", fmt::format("{}x{}", W, H),
          "-i", file.native()};
}

// The GIF delays gifsicle lists, one per frame, in hundredths of a second.
std::vector<int> gif_delays(const std::string& info) {
  std::vector<int> out;
  const std::regex delay(R"(delay (\d+)\.(\d\d)s)");
  for (auto it = std::sregex_iterator(info.begin(), info.end(), delay);
       it != std::sregex_iterator(); ++it)
    out.push_back(std::stoi((*it)[1]) * 100 + std::stoi((*it)[2]));
  return out;
}

// Each frame ends at its true time rounded to the format's unit, so the delays add up to the
// true times (30 fps: 3, 4, 3 hundredths, not 3 each); past what players honour they stay at
// the least one.
TEST(AnimWriter, DelaysCarryTheRoundingAsGifsicleAndWebpmuxReadThem) {
  const fs::path dir = tools::scratch_dir();
  const struct {
    std::uint32_t fps;
    std::vector<int> gif_cs, webp_ms;
  } cases[] = {
      {30, {3, 4, 3, 3, 4, 3}, {33, 34, 33, 33, 34, 33}},
      {24, {4, 4, 5, 4, 4}, {42, 41, 42, 42, 41}},
      {15, {7, 6, 7}, {67, 66, 67}},
      {60, {2, 2, 2}, {17, 16, 17}},
      {0, {100, 100}, {1000, 1000}},
      {200, {2, 2, 2}, {10, 10, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fps);
    const int frames = static_cast<int>(c.gif_cs.size());
    const fs::path gif = dir / fmt::format("d{}.gif", c.fps);
    const fs::path webp = dir / fmt::format("d{}.webp", c.fps);
    write_frames(gif, AnimKind::gif, c.fps, frames);
    write_frames(webp, AnimKind::webp, c.fps, frames);

    const std::string g = gifsicle_info(gif);
    EXPECT_NE(g.find(fmt::format("{} images", frames)), std::string::npos) << g;
    EXPECT_NE(g.find("loop forever"), std::string::npos) << g;
    EXPECT_EQ(gif_delays(g), c.gif_cs) << g;

    const std::string w = webpmux_info(webp);
    EXPECT_NE(w.find("Canvas size: 96 x 64"), std::string::npos) << w;
    EXPECT_NE(w.find(fmt::format("Number of frames: {}", frames)), std::string::npos) << w;
    EXPECT_EQ(webp_durations(w), c.webp_ms) << w;
  }
}

TEST(AnimWriter, FramesMatchFfmpegsOwnConversionOfTheNv12) {
  const fs::path dir = tools::scratch_dir();
  const fs::path gif = dir / "f.gif", webp = dir / "f.webp";
  write_frames(gif, AnimKind::gif, 10, 4);
  write_frames(webp, AnimKind::webp, 10, 4);
  const auto source = raw_nv12(dir / "frame2.nv12", 2);

  // The third frame of each file: the GIF decoded by ffmpeg, the WebP one taken out as a still.
  const fs::path still = dir / "frame2.webp";
  ASSERT_EQ(tools::webp_canvas_still(webp, 3, still), still);
  const double webp_db = psnr(source, still);
  const double gif_db = psnr(source, gif, 2);
  std::printf("[anim] frame 3 against ffmpeg's conversion: WebP %.1f dB, GIF %.1f dB\n", webp_db,
              gif_db);
  // Lossless frames differ from ffmpeg's conversion by its rounding and its smoother chroma
  // upsampling (ours repeats each chroma sample over its 2 x 2 block); a GIF adds the
  // 256-colour palette and its dithering.
  EXPECT_GE(webp_db, 40.0);
  EXPECT_GE(gif_db, 30.0);
}

TEST(AnimWriter, MidGreyNv12IsMidGreyRgb) {
  std::vector<std::uint8_t> luma(4, 126), chroma(4, 128), rgb(12);
  nv12_to_rgb(AnimFrame{2, 2, luma, chroma}, rgb);
  EXPECT_EQ(rgb, std::vector<std::uint8_t>(12, 128));
}

TEST(AnimWriter, SeeThroughFramesKeepTheirTransparency) {
  const fs::path dir = tools::scratch_dir();
  // Left half clear, right half opaque orange.
  std::vector<std::uint8_t> rgba(std::size_t{W} * H * 4, 0);
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = W / 2; x < W; ++x) {
      std::uint8_t* p = &rgba[(std::size_t{y} * W + x) * 4];
      p[0] = 255, p[1] = 128, p[2] = 0, p[3] = 255;
    }
  for (const AnimKind kind : {AnimKind::gif, AnimKind::webp}) {
    const fs::path file = dir / (kind == AnimKind::gif ? "clear.gif" : "clear.webp");
    auto writer = AnimWriter::open(file.native(), W, H, 10, kind, true);
    ASSERT_TRUE(writer.has_value());
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(writer->add_rgba_frame(rgba).has_value());
    ASSERT_TRUE(std::move(*writer).finish().has_value());

    fs::path picture = file;
    if (kind == AnimKind::gif) {
      const std::string info = gifsicle_info(file);
      EXPECT_EQ(count_of(info, std::regex("transparent ")), 2u) << info;
      EXPECT_EQ(count_of(info, std::regex("disposal background")), 2u) << info;
    } else {
      const std::string info = webpmux_info(file);
      EXPECT_NE(info.find("Features present: animation transparency"), std::string::npos) << info;
      picture = dir / "clear-frame.webp";
      ASSERT_EQ(tools::webp_canvas_still(file, 2, picture), picture);
    }
    // ffmpeg's decode of the last frame: clear on the left, opaque orange on the right.
    const auto decoded = tools::run({"ffmpeg", "-v", "error", "-i", picture.native(), "-vf",
                                     kind == AnimKind::gif ? "select=eq(n\\,1)" : "null",
                                     "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
    ASSERT_EQ(decoded.out.size(), rgba.size()) << decoded.err;
    for (const std::uint32_t x : {0u, W / 2 - 1})
      EXPECT_EQ(static_cast<std::uint8_t>(decoded.out[x * 4 + 3]), 0) << x;
    const std::size_t right = (std::size_t{H / 2} * W + W - 1) * 4;
    EXPECT_EQ(decoded.out.substr(right, 4), std::string("\xff\x80\x00\xff", 4));
  }
}

TEST(AnimWriter, WebpLayoutHoldsForEmptyAndTallFiles) {
  const fs::path dir = tools::scratch_dir();
  // No frames: only the VP8X and ANIM chunks, and the RIFF size is the file's length minus 8.
  const fs::path empty = dir / "empty.webp";
  write_frames(empty, AnimKind::webp, 30, 0);
  const std::string bytes = tools::read_bytes(empty);
  ASSERT_EQ(bytes.size(), 12u + 18u + 14u);
  EXPECT_EQ(bytes.substr(12, 4), "VP8X");
  EXPECT_EQ(bytes.substr(30, 4), "ANIM");
  // A tall canvas as webpmux reads it, and the RIFF size of a file with frames.
  const fs::path tall = dir / "tall.webp";
  write_frames(tall, AnimKind::webp, 30, 1, 1080, 1920);
  const std::string info = webpmux_info(tall);
  EXPECT_NE(info.find("Canvas size: 1080 x 1920"), std::string::npos) << info;
  for (const fs::path& f : {empty, tall}) {
    const std::string b = tools::read_bytes(f);
    const std::uint32_t riff =
        std::uint32_t(std::uint8_t(b[4])) | std::uint32_t(std::uint8_t(b[5])) << 8 |
        std::uint32_t(std::uint8_t(b[6])) << 16 | std::uint32_t(std::uint8_t(b[7])) << 24;
    EXPECT_EQ(riff, b.size() - 8) << f;
  }
}

// Each frame is on disk once it is added: the unfinished file grows frame by frame while the
// path itself stays as it was; a writer dropped unfinished leaves the earlier file alone.
TEST(AnimWriter, FramesGoToDiskAsTheyComeAndOnlyAFinishedFileTakesThePath) {
  const fs::path dir = tools::scratch_dir();
  for (const AnimKind kind : {AnimKind::gif, AnimKind::webp}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const fs::path file = dir / (kind == AnimKind::gif ? "s.gif" : "s.webp");
    tools::write_bytes(file, "an earlier export");
    // Noise, so that every frame stays far larger than the writer's 8 KB buffer once packed.
    constexpr std::uint32_t w = 320, h = 240;
    std::uint32_t seed = 1;
    const auto noise = [&] {
      std::vector<std::uint8_t> v(std::size_t{w} * h * 3 / 2);
      for (auto& b : v) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
      return v;
    };
    auto writer = AnimWriter::open(file.native(), w, h, 10, kind);
    ASSERT_TRUE(writer.has_value());
    const auto pending_size = [&] {
      std::uintmax_t size = 0;
      for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().native().starts_with("." + file.filename().native()))
          size = e.file_size();
      return size;
    };
    std::uintmax_t before = pending_size();
    for (int i = 0; i < 3; ++i) {
      const std::vector<std::uint8_t> planes = noise();
      const std::span<const std::uint8_t> all(planes);
      ASSERT_TRUE(writer
                      ->add_frame(AnimFrame{w, h, all.first(std::size_t{w} * h),
                                            all.subspan(std::size_t{w} * h)})
                      .has_value());
      const std::uintmax_t now = pending_size();
      EXPECT_GT(now, before + 8192) << i;
      before = now;
    }
    EXPECT_EQ(tools::read_bytes(file), "an earlier export");
    writer = AnimWriter::open((dir / "other.gif").native(), W, H, 10, AnimKind::gif);  // drops it
    EXPECT_EQ(tools::read_bytes(file), "an earlier export");
    EXPECT_EQ(pending_size(), 0u);
  }
}

// Frames A A B A: a repeated frame is the frame before it again, a changed one is itself, and
// coding frames ahead on other threads writes the very same file as coding each in turn.
TEST(AnimWriter, RepeatedAndAheadCodedFramesKeepTheirPlaceAndPicture) {
  const fs::path dir = tools::scratch_dir();
  const auto a = tools::synthetic_frame(W, H, 1), b = tools::synthetic_frame(W, H, 5);
  for (const AnimKind kind : {AnimKind::gif, AnimKind::webp}) {
    const bool gif = kind == AnimKind::gif;
    SCOPED_TRACE(gif ? "gif" : "webp");
    std::vector<std::string> files;
    for (const std::uint32_t ahead : {0u, 3u}) {
      const fs::path file = dir / fmt::format("abba{}{}", ahead, gif ? ".gif" : ".webp");
      auto writer = AnimWriter::open(file.native(), W, H, 10, kind, false, ahead);
      ASSERT_TRUE(writer.has_value());
      for (const auto* f : {&a, &a, &b, &a}) ASSERT_TRUE(writer->add_frame(view(*f)).has_value());
      ASSERT_TRUE(std::move(*writer).finish().has_value());
      files.push_back(tools::read_bytes(file));
      if (ahead == 0) continue;
      if (gif) {
        EXPECT_NE(gifsicle_info(file).find("4 images"), std::string::npos);
      } else {
        EXPECT_NE(webpmux_info(file).find("Number of frames: 4"), std::string::npos);
      }
      // Each frame as ffmpeg decodes it (a WebP frame through the canvas libwebp shows then).
      std::vector<std::string> decoded;
      for (int n = 0; n < 4; ++n) {
        fs::path picture = file;
        if (!gif) {
          picture = dir / fmt::format("abba-frame{}.webp", n);
          ASSERT_EQ(tools::webp_canvas_still(file, n + 1, picture), picture);
        }
        const auto r = tools::run({"ffmpeg", "-v", "error", "-i", picture.native(), "-vf",
                                   gif ? fmt::format("select=eq(n\\,{})", n) : std::string("null"),
                                   "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        ASSERT_EQ(r.out.size(), std::size_t{W} * H * 3) << r.err;
        decoded.push_back(r.out);
      }
      EXPECT_EQ(decoded[1], decoded[0]);
      EXPECT_EQ(decoded[3], decoded[0]);
      EXPECT_NE(decoded[2], decoded[0]);
    }
    EXPECT_EQ(files[0], files[1]);
    // Dropped with frames still coding: the coders stop and nothing is left behind.
    {
      const fs::path dropped = dir / (gif ? "dropped.gif" : "dropped.webp");
      auto writer = AnimWriter::open(dropped.native(), W, H, 10, kind, false, 3);
      ASSERT_TRUE(writer.has_value());
      for (int n = 0; n < 6; ++n)
        ASSERT_TRUE(writer->add_frame(view(tools::synthetic_frame(W, H, n))).has_value());
    }
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().native().find("dropped"), std::string::npos) << e.path();
  }
}

// RGBA frames of an opaque export, coded ahead: the WebP frame is its pixels exactly, the GIF
// frame within its palette's error.
TEST(AnimWriter, RgbaFramesOfAnOpaqueExportAreTheirOwnPixels) {
  const fs::path dir = tools::scratch_dir();
  std::vector<std::vector<std::uint8_t>> frames;
  for (int n = 0; n < 3; ++n) {
    std::vector<std::uint8_t> rgba(std::size_t{W} * H * 4, 255);
    for (std::uint32_t y = 0; y < H; ++y)
      for (std::uint32_t x = 0; x < W; ++x) {
        std::uint8_t* p = &rgba[(std::size_t{y} * W + x) * 4];
        p[0] = static_cast<std::uint8_t>(x * 2 + n * 40), p[1] = static_cast<std::uint8_t>(y * 3),
        p[2] = 90;
      }
    frames.push_back(std::move(rgba));
  }
  const fs::path raw = dir / "last.rgb";
  std::string last;
  for (std::size_t i = 0; i < frames[2].size(); i += 4)
    last.append(reinterpret_cast<const char*>(&frames[2][i]), 3);
  tools::write_bytes(raw, last);
  const std::vector<std::string> source{
      "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", fmt::format("{}x{}", W, H), "-i", raw.native()};
  for (const AnimKind kind : {AnimKind::gif, AnimKind::webp}) {
    const bool gif = kind == AnimKind::gif;
    SCOPED_TRACE(gif ? "gif" : "webp");
    const fs::path file = dir / (gif ? "rgba.gif" : "rgba.webp");
    auto writer = AnimWriter::open(file.native(), W, H, 10, kind, false, 2);
    ASSERT_TRUE(writer.has_value());
    for (const auto& f : frames) ASSERT_TRUE(writer->add_rgba_frame(f).has_value());
    ASSERT_TRUE(std::move(*writer).finish().has_value());
    fs::path picture = file;
    if (!gif) {
      picture = dir / "rgba-last.webp";
      ASSERT_EQ(tools::webp_canvas_still(file, 3, picture), picture);
    }
    const auto r = tools::run({"ffmpeg", "-v", "error", "-i", picture.native(), "-vf",
                               gif ? std::string("select=eq(n\\,2)") : std::string("null"),
                               "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_EQ(r.out.size(), last.size()) << r.err;
    if (gif) {
      std::vector<std::string> a{"ffmpeg", "-v", "info"};
      a.insert(a.end(), source.begin(), source.end());
      for (const std::string& x :
           {std::string("-i"), file.native(), std::string("-lavfi"),
            std::string("[1:v]select=eq(n\\,2),format=rgb24[b];[0:v][b]psnr"), std::string("-f"),
            std::string("null"), std::string("-")})
        a.push_back(x);
      const auto measured = tools::run(a);
      std::smatch m;
      ASSERT_TRUE(std::regex_search(measured.err, m, std::regex(R"(average:([0-9.]+|inf))")))
          << measured.err;
      EXPECT_GE(m[1] == "inf" ? 1000.0 : std::stod(m[1]), 30.0);
    } else {
      EXPECT_EQ(r.out, last);
    }
  }
}

// A 10 x 10 square stepping 8 px right over a flat ground, three frames and the last again, as
// RGBA and as NV12 (whose chroma colours each 2 x 2 block the square touches).
struct SteppingSquare {
  bool nv12 = false;
  std::vector<std::uint8_t> frame(int i) const {
    const std::uint32_t sx = 11 + 8 * static_cast<std::uint32_t>(std::min(i, 2)), sy = 21;
    const auto inside = [&](std::uint32_t x, std::uint32_t y) {
      return x >= sx && x < sx + 10 && y >= sy && y < sy + 10;
    };
    std::vector<std::uint8_t> out;
    if (!nv12) {
      for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) {
          const bool in = inside(x, y);
          out.insert(out.end(), {std::uint8_t(in ? 250 : 40), std::uint8_t(in ? 200 : 60),
                                 std::uint8_t(in ? 20 : 80), 255});
        }
      return out;
    }
    for (std::uint32_t y = 0; y < H; ++y)
      for (std::uint32_t x = 0; x < W; ++x) out.push_back(inside(x, y) ? 200 : 80);
    for (std::uint32_t by = 0; by < H / 2; ++by)
      for (std::uint32_t bx = 0; bx < W / 2; ++bx) {
        const bool in = inside(2 * bx, 2 * by) || inside(2 * bx + 1, 2 * by) ||
                        inside(2 * bx, 2 * by + 1) || inside(2 * bx + 1, 2 * by + 1);
        out.push_back(in ? 60 : 128);
        out.push_back(in ? 180 : 128);
      }
    return out;
  }
  // The frame as RGB, as a writer storing whole frames would code it.
  std::string rgb(int i) const {
    const auto f = frame(i);
    std::string out;
    if (!nv12) {
      for (std::size_t k = 0; k < f.size(); k += 4)
        out.append(reinterpret_cast<const char*>(&f[k]), 3);
      return out;
    }
    std::vector<std::uint8_t> converted(std::size_t{W} * H * 3);
    const std::span<const std::uint8_t> all(f);
    nv12_to_rgb(AnimFrame{W, H, all.first(std::size_t{W} * H), all.subspan(std::size_t{W} * H)},
                converted);
    return std::string(converted.begin(), converted.end());
  }
};

// Each frame after the first stores only the rectangle that changed since the frame before
// (a WebP one from even offsets), and a frame that changes nothing one pixel: gifsicle and
// webpmux list those rectangles and the delays, and the frames ffmpeg and libwebp's animation
// decoder show are the whole frames, exactly.
TEST(AnimWriter, OnlyTheChangedRectangleOfEachFrameIsStored) {
  const fs::path dir = tools::scratch_dir();
  using Rect = std::array<std::uint32_t, 4>;  // x, y, width, height
  const struct {
    const char* name;
    bool nv12;
    AnimKind kind;
    std::vector<Rect> rects;
  } cases[] = {
      {"rgba.gif",
       false,
       AnimKind::gif,
       {{0, 0, W, H}, {11, 21, 18, 10}, {19, 21, 18, 10}, {0, 0, 1, 1}}},
      {"rgba.webp",
       false,
       AnimKind::webp,
       {{0, 0, W, H}, {10, 20, 19, 11}, {18, 20, 19, 11}, {0, 0, 1, 1}}},
      // The chroma blocks the square leaves or enters widen the rectangle to whole blocks.
      {"nv12.gif",
       true,
       AnimKind::gif,
       {{0, 0, W, H}, {10, 20, 20, 12}, {18, 20, 20, 12}, {0, 0, 1, 1}}},
      {"nv12.webp",
       true,
       AnimKind::webp,
       {{0, 0, W, H}, {10, 20, 20, 12}, {18, 20, 20, 12}, {0, 0, 1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SteppingSquare square{c.nv12};
    const fs::path file = dir / c.name;
    auto writer = AnimWriter::open(file.native(), W, H, 10, c.kind, false, 2);
    ASSERT_TRUE(writer.has_value());
    for (int i = 0; i < 4; ++i) {
      const auto f = square.frame(i);
      const std::span<const std::uint8_t> all(f);
      const auto added = c.nv12 ? writer->add_frame(AnimFrame{W, H, all.first(std::size_t{W} * H),
                                                              all.subspan(std::size_t{W} * H)})
                                : writer->add_rgba_frame(f);
      ASSERT_TRUE(added.has_value()) << to_text(added.error());
    }
    ASSERT_TRUE(std::move(*writer).finish().has_value());

    std::vector<Rect> listed;
    std::vector<std::string> shown;
    if (c.kind == AnimKind::gif) {
      const std::string info = gifsicle_info(file);
      EXPECT_NE(info.find("4 images"), std::string::npos) << info;
      EXPECT_EQ(count_of(info, std::regex("delay 0\\.10s")), 4u) << info;
      // gifsicle lists each image as "+ image #N WxH" with " at X,Y" when it is not at 0,0.
      const std::regex image(R"(\+ image #\d+ (\d+)x(\d+)( at (\d+),(\d+))?)");
      for (auto it = std::sregex_iterator(info.begin(), info.end(), image);
           it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        listed.push_back({m[4].matched ? std::uint32_t(std::stoul(m[4])) : 0u,
                          m[5].matched ? std::uint32_t(std::stoul(m[5])) : 0u,
                          std::uint32_t(std::stoul(m[1])), std::uint32_t(std::stoul(m[2]))});
      }
      const auto r = tools::run({"ffmpeg", "-v", "error", "-i", file.native(), "-fps_mode",
                                 "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
      ASSERT_EQ(r.out.size(), std::size_t{W} * H * 3 * 4) << r.err;
      for (std::size_t n = 0; n < 4; ++n)
        shown.push_back(r.out.substr(n * W * H * 3, std::size_t{W} * H * 3));
    } else {
      const std::string info = webpmux_info(file);
      EXPECT_NE(info.find("Number of frames: 4"), std::string::npos) << info;
      EXPECT_EQ(webp_durations(info), std::vector<int>(4, 100)) << info;
      const std::regex row(R"(\n\s*\d+:\s+(\d+)\s+(\d+)\s+(yes|no)\s+(\d+)\s+(\d+)\s)");
      for (auto it = std::sregex_iterator(info.begin(), info.end(), row);
           it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        listed.push_back({std::uint32_t(std::stoul(m[4])), std::uint32_t(std::stoul(m[5])),
                          std::uint32_t(std::stoul(m[1])), std::uint32_t(std::stoul(m[2]))});
      }
      for (int n = 1; n <= 4; ++n) {
        const fs::path still = dir / fmt::format("{}-{}.webp", c.name, n);
        ASSERT_EQ(tools::webp_canvas_still(file, n, still), still);
        const auto r = tools::run({"ffmpeg", "-v", "error", "-i", still.native(), "-f", "rawvideo",
                                   "-pix_fmt", "rgb24", "-"});
        shown.push_back(r.out);
      }
    }
    EXPECT_EQ(listed, c.rects);
    ASSERT_EQ(shown.size(), 4u);
    // Few colours: the GIF's palette holds them exactly, so both formats show the frames as
    // they came.
    for (int n = 0; n < 4; ++n)
      EXPECT_TRUE(shown[std::size_t(n)] == square.rgb(n)) << "frame " << n;
  }
}

TEST(AnimWriter, SizesPastTheFormatsLimitsAreRefusedNamingTheLimit) {
  const fs::path dir = tools::scratch_dir();
  const struct {
    AnimKind kind;
    std::uint32_t w, h;
    std::string text;
  } cases[] = {
      {AnimKind::gif, 70000, 64,
       "gif: a GIF is at most 65535 pixels a side; 70000 x 64 is too large"},
      {AnimKind::webp, 64, 16386,
       "webp: an animated WebP is at most 16384 pixels a side; 64 x 16386 is too large"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir / "big";
    auto writer = AnimWriter::open(file.native(), c.w, c.h, 10, c.kind);
    ASSERT_FALSE(writer.has_value());
    EXPECT_EQ(to_text(writer.error()), c.text);
    EXPECT_TRUE(fs::is_empty(dir));
  }
  EXPECT_FALSE(refusal(AnimKind::gif, 65535, 65535).has_value());
  EXPECT_FALSE(refusal(AnimKind::webp, 16384, 16384).has_value());
}

}  // namespace
}  // namespace qm_engine::encode::anim
