#include "qm/engine/encode/webm_alpha.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "encode/media_tools.hpp"
#include "encode/webm_alpha_pixels.hpp"

namespace qm_engine::encode::alpha {
namespace {

using namespace qm_engine::encode::testing;
namespace fs = std::filesystem;

struct Planes {
  std::vector<std::uint8_t> y, u, v, a;
};

Planes convert(const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h) {
  const std::uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  Planes p{std::vector<std::uint8_t>(w * h), std::vector<std::uint8_t>(cw * ch),
           std::vector<std::uint8_t>(cw * ch), std::vector<std::uint8_t>(w * h)};
  rgba_to_yuva(rgba.data(), w, h,
               YuvaPlanes{p.y.data(), w, p.u.data(), cw, p.v.data(), cw, p.a.data(), w});
  return p;
}

std::uint8_t rounded(double x) { return static_cast<std::uint8_t>(std::lround(x)); }

// Big pictures are converted in four bands at once; every plane comes out as the one-piece
// conversion makes it, an odd last row and column included.
TEST(WebmAlphaPixels, BandsConvertAsOnePieceDoes) {
  for (const auto& [w, h] :
       {std::pair<std::uint32_t, std::uint32_t>{1920, 1082}, {1921, 1081}, {316, 316}}) {
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t((i * 2654435761u) >> 13);
    const Planes whole = convert(rgba, w, h);
    const std::uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    Planes banded{std::vector<std::uint8_t>(std::size_t{w} * h),
                  std::vector<std::uint8_t>(std::size_t{cw} * ch),
                  std::vector<std::uint8_t>(std::size_t{cw} * ch),
                  std::vector<std::uint8_t>(std::size_t{w} * h)};
    rgba_to_yuva_in_bands(rgba.data(), w, h,
                          YuvaPlanes{banded.y.data(), w, banded.u.data(), cw, banded.v.data(), cw,
                                     banded.a.data(), w});
    EXPECT_EQ(banded.y, whole.y) << w << "x" << h;
    EXPECT_EQ(banded.u, whole.u) << w << "x" << h;
    EXPECT_EQ(banded.v, whole.v) << w << "x" << h;
    EXPECT_EQ(banded.a, whole.a) << w << "x" << h;
  }
}

TEST(WebmAlphaPixels, FlatColoursAndAlphaPassThrough) {
  struct Case {
    std::array<std::uint8_t, 4> rgba;
    std::uint8_t y, u, v;
  };
  // BT.709 limited range: white 235/128/128, black 16/128/128, pure red and blue by formula.
  for (const Case& c :
       {Case{{255, 255, 255, 255}, 235, 128, 128}, Case{{0, 0, 0, 255}, 16, 128, 128},
        Case{{255, 0, 0, 77},
             rounded(0.2126 * 219 + 16),
             rounded(-0.2126 * 224 / 1.8556 + 128),
             rounded((1 - 0.2126) * 224 / 1.5748 + 128)},
        Case{{0, 0, 255, 0},
             rounded(0.0722 * 219 + 16),
             rounded((1 - 0.0722) * 224 / 1.8556 + 128),
             rounded(-0.0722 * 224 / 1.5748 + 128)}}) {
    const std::vector<std::uint8_t> one(c.rgba.begin(), c.rgba.end());
    const Planes p = convert(one, 1, 1);
    EXPECT_EQ(p.y[0], c.y);
    EXPECT_EQ(p.u[0], c.u);
    EXPECT_EQ(p.v[0], c.v);
    EXPECT_EQ(p.a[0], c.rgba[3]);
  }
}

TEST(WebmAlphaPixels, ChromaIsAlphaWeightedAndEdgesRepeat) {
  // 2x2: one opaque red pixel, three clear blue ones: red has weight 255/258.
  const std::vector<std::uint8_t> block = {255, 0, 0,   255, 0, 0, 255, 0,
                                           0,   0, 255, 0,   0, 0, 255, 0};
  const Planes p = convert(block, 2, 2);
  const double red_cb = -0.2126 * 224 / 1.8556 + 128, blue_cb = (1 - 0.0722) * 224 / 1.8556 + 128;
  EXPECT_NEAR(p.u[0], (255 * red_cb + 3 * blue_cb) / 258, 0.5001);

  // 3x3 with a distinct last column and row: the edge samples come from them alone.
  std::vector<std::uint8_t> grid(3 * 3 * 4, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      std::uint8_t* px = &grid[(y * 3 + x) * 4];
      px[3] = 255;
      if (x == 2 || y == 2) px[2] = 255;  // blue edge, black inside
    }
  const Planes g = convert(grid, 3, 3);
  ASSERT_EQ(g.u.size(), 4u);
  EXPECT_EQ(g.u[1], rounded(blue_cb));  // column 2 repeated
  EXPECT_EQ(g.u[2], rounded(blue_cb));  // row 2 repeated
  EXPECT_EQ(g.u[3], rounded(blue_cb));
  EXPECT_NE(g.u[0], g.u[1]);  // three black and one blue pixel
}

std::vector<std::uint8_t> half_clear_picture(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 0);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w / 2; ++x) {
      std::uint8_t* px = &rgba[(y * w + x) * 4];
      px[0] = 230;
      px[1] = 40;
      px[2] = 40;
      px[3] = 255;
    }
  return rgba;
}

TEST(WebmAlphaWriter, SeeThroughVideoDecodesWithItsAlpha) {
  const fs::path file = scratch_dir() / "clear.webm";
  constexpr std::uint32_t w = 64, h = 48;
  auto writer = AlphaVideoWriter::open(file.native(), w, h, 30, true);
  ASSERT_TRUE(writer.has_value()) << to_text(writer.error());
  const auto picture = half_clear_picture(w, h);
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(writer->write_rgba_frame(picture).has_value());
    ASSERT_TRUE(writer->write_audio(std::vector<float>(3200)).has_value());
  }
  EXPECT_FALSE(fs::exists(file));  // only the temporary name until finished
  auto done = std::move(*writer).finish();
  ASSERT_TRUE(done.has_value()) << to_text(done.error());
  EXPECT_EQ(folder_names(file.parent_path()), std::vector<std::string>{"clear.webm"});

  const nlohmann::json info = probe(file);
  const nlohmann::json* video = stream_of(info, "video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ((*video)["codec_name"], "vp9");
  // The muxer writes the stream's "alpha_mode" as a tag whose case varies by version.
  const nlohmann::json tags = video->value("tags", nlohmann::json::object());
  EXPECT_EQ(tags.value("alpha_mode", tags.value("ALPHA_MODE", "")), "1");
  EXPECT_EQ(stream_of(info, "audio"), nullptr);
  EXPECT_EQ((*video)["color_space"], "bt709");

  const ChildResult decoded = run({"ffmpeg", "-v", "error", "-c:v", "libvpx-vp9", "-i",
                                   file.native(), "-pix_fmt", "rgba", "-f", "rawvideo", "-"});
  ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
  ASSERT_EQ(decoded.out.size(), std::size_t{12} * w * h * 4);
  const auto at = [&](int frame, std::uint32_t x, std::uint32_t y, int c) {
    return static_cast<std::uint8_t>(decoded.out[((frame * h + y) * w + x) * 4 + c]);
  };
  for (int frame : {0, 11}) {
    EXPECT_EQ(at(frame, 8, 20, 3), 255);
    EXPECT_EQ(at(frame, 56, 20, 3), 0);
    EXPECT_NEAR(at(frame, 8, 20, 0), 230, 6);
    EXPECT_NEAR(at(frame, 8, 20, 1), 40, 6);
  }
}

// Pictures A A B A, written as RGBA (a repeated picture keeps the planes converted before) and
// as the same planes converted up front: ffmpeg decodes the two files to the same frames, the
// repeats as the first and B as itself.
TEST(WebmAlphaWriter, RepeatedPicturesAndReadyPlanesEncodeAlike) {
  constexpr std::uint32_t w = 64, h = 48;
  const auto a = half_clear_picture(w, h);
  std::vector<std::uint8_t> b(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < b.size(); i += 4) {
    b[i + 2] = 200;
    b[i + 3] = std::uint8_t(i / 4 % w * 4);  // alpha rising across each row
  }
  const Planes pa = convert(a, w, h), pb = convert(b, w, h);
  const auto interleaved = [](const Planes& p) {
    std::vector<std::uint8_t> c(p.u.size() * 2);
    for (std::size_t i = 0; i < p.u.size(); ++i) {
      c[2 * i] = p.u[i];
      c[2 * i + 1] = p.v[i];
    }
    return c;
  };
  const auto ca = interleaved(pa), cb = interleaved(pb);
  const fs::path dir = scratch_dir();
  std::vector<std::string> decoded;
  for (const bool planes : {false, true}) {
    const fs::path file = dir / (planes ? "planes.webm" : "rgba.webm");
    auto writer = AlphaVideoWriter::open(file.native(), w, h, 30, true);
    ASSERT_TRUE(writer.has_value()) << to_text(writer.error());
    for (const bool second : {false, false, true, false}) {
      const auto ok = planes ? writer->write_yuva_frame(second ? pb.y : pa.y, second ? cb : ca,
                                                        second ? pb.a : pa.a)
                             : writer->write_rgba_frame(second ? b : a);
      ASSERT_TRUE(ok.has_value()) << to_text(ok.error());
    }
    ASSERT_TRUE(std::move(*writer).finish().has_value());
    const ChildResult out = run({"ffmpeg", "-v", "error", "-c:v", "libvpx-vp9", "-i", file.native(),
                                 "-pix_fmt", "rgba", "-f", "rawvideo", "-"});
    ASSERT_EQ(out.exit_code, 0) << out.err;
    ASSERT_EQ(out.out.size(), std::size_t{4} * w * h * 4);
    decoded.push_back(out.out);
  }
  EXPECT_EQ(decoded[0], decoded[1]);
  const std::size_t frame = std::size_t{w} * h * 4;
  const auto alpha_at = [&](int f, std::uint32_t x, std::uint32_t y) {
    return int(std::uint8_t(decoded[0][f * frame + (y * w + x) * 4 + 3]));
  };
  for (int f : {0, 1, 3}) {
    EXPECT_EQ(alpha_at(f, 8, 20), 255) << f;
    EXPECT_EQ(alpha_at(f, 56, 20), 0) << f;
  }
  EXPECT_NEAR(alpha_at(2, 8, 20), 32, 6);
  EXPECT_NEAR(alpha_at(2, 56, 20), 224, 6);
  // The planes are checked for their sizes before anything is written.
  auto writer = AlphaVideoWriter::open((dir / "short.webm").native(), w, h, 30, true);
  ASSERT_TRUE(writer.has_value());
  EXPECT_FALSE(
      writer->write_yuva_frame(pa.y, std::span(ca).first(ca.size() - 2), pa.a).has_value());
}

// Forty frames: pictures 0 to 4, picture 5 held to frame 19, pictures 20 to 24, picture 25 held
// to the end (past the encoder's look-ahead of frames both times). Written with the held frames
// as copies of their key frame, ffmpeg decodes every frame, at its time, as the picture it
// stands for, and each held frame as exactly its run's first; a repeat with nothing held is
// refused. Each repeat is one byte that shows the key frame again.
TEST(WebmAlphaWriter, HeldPicturesAreTheirKeyFrameAgain) {
  constexpr std::uint32_t w = 64, h = 48;
  constexpr int kFrames = 40;
  const auto shown = [](int f) { return f >= 25 ? 25 : f >= 20 ? f : f >= 5 ? 5 : f; };
  const auto picture = [&](int k) {
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint8_t* px = rgba.data() + (std::size_t{y} * w + x) * 4;
        const bool block = x >= std::uint32_t(k) && x < std::uint32_t(k) + 12 && y >= 10 && y < 30;
        px[0] = block ? 240 : 20;
        px[1] = std::uint8_t(6 * k);
        px[2] = 90;
        px[3] = x < w / 2 ? 255 : 96;
      }
    return rgba;
  };
  const fs::path file = scratch_dir() / "held.webm";
  auto writer = AlphaVideoWriter::open(file.native(), w, h, 30, true);
  ASSERT_TRUE(writer.has_value()) << to_text(writer.error());
  EXPECT_FALSE(writer->repeat_frame().has_value()) << "nothing held yet";
  for (int f = 0; f < kFrames; ++f) {
    const bool repeat = f > 0 && shown(f) == shown(f - 1),
               held = f + 1 < kFrames && shown(f + 1) == shown(f);
    const auto ok = repeat ? writer->repeat_frame()
                    : held ? writer->write_held_rgba_frame(picture(shown(f)))
                           : writer->write_rgba_frame(picture(f));
    ASSERT_TRUE(ok.has_value()) << "frame " << f << ": " << to_text(ok.error());
    if (f == 22) {
      EXPECT_FALSE(writer->repeat_frame().has_value()) << "a picture written without holding it";
    }
  }
  ASSERT_TRUE(std::move(*writer).finish().has_value());

  const ChildResult times = run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                 "packet=size,pts_time", "-of", "csv=p=0", file.native()});
  ASSERT_EQ(times.exit_code, 0) << times.err;
  std::vector<std::pair<double, int>> frames;  // time, size
  for (std::size_t at = 0; at < times.out.size();) {
    const std::size_t end = std::min(times.out.find('\n', at), times.out.size());
    const std::string line = times.out.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    frames.emplace_back(std::stod(line), std::stoi(line.substr(line.find(',') + 1)));
  }
  ASSERT_EQ(frames.size(), std::size_t{kFrames});
  for (int f = 0; f < kFrames; ++f) {
    EXPECT_NEAR(frames[std::size_t(f)].first, f / 30.0, 0.0015) << "frame " << f;
    if (shown(f) != f) {
      EXPECT_EQ(frames[std::size_t(f)].second, 1) << "frame " << f << " shows the held frame again";
    } else {
      EXPECT_GT(frames[std::size_t(f)].second, 1) << "frame " << f << " is a picture";
    }
  }

  const ChildResult decoded = run({"ffmpeg", "-v", "error", "-c:v", "libvpx-vp9", "-i",
                                   file.native(), "-pix_fmt", "rgba", "-f", "rawvideo", "-"});
  ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
  const std::size_t size = std::size_t{w} * h * 4;
  ASSERT_EQ(decoded.out.size(), kFrames * size);
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    const auto want = picture(shown(f));
    const auto* got =
        reinterpret_cast<const std::uint8_t*>(decoded.out.data()) + std::size_t(f) * size;
    // On average within a few levels (the block's edges lose some colour to the halved chroma).
    double off = 0;
    for (std::size_t i = 0; i < size; ++i) off += std::abs(int(got[i]) - int(want[i]));
    EXPECT_LE(off / double(size), 4.0) << "the picture frame " << f << " stands for";
    EXPECT_EQ(decoded.out.compare(std::size_t(f) * size, size, decoded.out,
                                  std::size_t(shown(f)) * size, size),
              0)
        << "the same decoded picture as frame " << shown(f);
  }
}

TEST(WebmAlphaWriter, RefusalsAndEmptyFiles) {
  const fs::path dir = scratch_dir();
  auto mov = AlphaVideoWriter::open((dir / "a.mov").native(), 64, 48, 30, false);
  ASSERT_FALSE(mov.has_value());
  EXPECT_EQ(to_text(mov.error()),
            "ProRes export is only on macOS (it uses Apple's codec). Export MP4, or WebM for a "
            "see-through video.");
  EXPECT_TRUE(folder_names(dir).empty());

  // A short buffer is refused rather than read past.
  auto writer = AlphaVideoWriter::open((dir / "short.webm").native(), 64, 48, 30, true);
  ASSERT_TRUE(writer.has_value());
  EXPECT_FALSE(writer->write_rgba_frame(std::vector<std::uint8_t>(100)).has_value());

  // Finishing at once leaves a file with a header and no frames (readers reject such a file,
  // which is why exports refuse an empty timeline before opening a writer).
  auto empty = AlphaVideoWriter::open((dir / "empty.webm").native(), 64, 48, 30, true);
  ASSERT_TRUE(empty.has_value());
  ASSERT_TRUE(std::move(*empty).finish().has_value());
  EXPECT_EQ(read_bytes(dir / "empty.webm").substr(0, 4), "\x1a\x45\xdf\xa3");  // EBML magic

  // Dropping an unfinished writer keeps the earlier file byte for byte.
  const fs::path kept = dir / "kept.webm";
  write_bytes(kept, "earlier");
  {
    auto dropped = AlphaVideoWriter::open(kept.native(), 64, 48, 30, true);
    ASSERT_TRUE(dropped.has_value());
    ASSERT_TRUE(dropped->write_rgba_frame(half_clear_picture(64, 48)).has_value());
  }
  EXPECT_EQ(read_bytes(kept), "earlier");
}

// A see-through writer that gave back the pages its two encoders zeroed on opening writes the
// file one that kept them writes, picture and alpha alike. At 1280 x 720 each encoder's token
// lists are such a block, most of it still zero when opened.
TEST(WebmAlphaWriter, GivingBackTheZeroedPagesMakesTheSameFile) {
  constexpr std::uint32_t w = 1280, h = 720;
  const fs::path dir = scratch_dir();
  std::vector<std::string> decoded;
  for (const bool give_back : {false, true}) {
    const fs::path file = dir / (give_back ? "given.webm" : "kept.webm");
    auto writer = AlphaVideoWriter::open(file.native(), w, h, 30, true, give_back);
    ASSERT_TRUE(writer.has_value()) << to_text(writer.error());
    for (int i = 0; i < 6; ++i) {
      std::vector<std::uint8_t> rgba = half_clear_picture(w, h);
      for (std::size_t p = 0; p < rgba.size(); p += 4) {
        rgba[p + 1] = std::uint8_t((p / 4 % w + 9 * i) % 256);
        rgba[p + 3] = std::uint8_t(std::max<int>(rgba[p + 3], int(p / 4 / w % 200)));
      }
      ASSERT_TRUE(writer->write_rgba_frame(rgba).has_value());
    }
    ASSERT_TRUE(std::move(*writer).finish().has_value());
    const ChildResult out = run({"ffmpeg", "-v", "error", "-c:v", "libvpx-vp9", "-i", file.native(),
                                 "-pix_fmt", "rgba", "-f", "rawvideo", "-"});
    ASSERT_EQ(out.exit_code, 0) << out.err;
    ASSERT_EQ(out.out.size(), std::size_t{6} * w * h * 4);
    decoded.push_back(out.out);
  }
  EXPECT_TRUE(decoded[0] == decoded[1]);
}

}  // namespace
}  // namespace qm_engine::encode::alpha
