// The PNG writer and the JPEG reader against ffmpeg: what we write ffmpeg reads back to the same
// pixels, and what ffmpeg writes we read as ffmpeg does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "decode/media_tools.hpp"
#include "qm/engine/picture/jpeg_read.hpp"
#include "qm/engine/picture/png_write.hpp"

namespace {

namespace media = qm_test::media;
using namespace qm_engine::sprite;

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  // Binary mode keeps the bytes untranslated, and a file that cannot be opened gives an empty
  // vector.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void put(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before ffmpeg is started on it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Rows with a pattern in every channel, padded to `stride` with bytes that must not be read.
std::vector<std::uint8_t> pattern(std::uint32_t w, std::uint32_t h, int channels,
                                  std::size_t stride) {
  std::vector<std::uint8_t> px(stride * h, 0xEE);
  // Sums wrap to a byte: x 10, y 5, channel 3 gives 370+55+219+50 = 694, stored as 182. The x * y
  // term makes rows differ by more than a constant, so a shifted or swapped row shows up.
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c)
        px[y * stride + x * channels + c] = std::uint8_t((x * 37 + y * 11 + c * 73 + x * y) & 255);
  return px;
}

TEST(PngWriter, FfmpegReadsBackEveryPixel) {
  auto dir = media::work_dir();
  struct Case {
    const char* name;
    PngChannels channels;
    std::uint32_t w, h;
    std::size_t pad;  // bytes after each row
    bool to_file;
  };
  const Case cases[] = {
      {"rgba", PngChannels::rgba, 37, 21, 0, false},
      {"rgb", PngChannels::rgb, 37, 21, 0, false},
      {"rgba_padded_rows", PngChannels::rgba, 5, 3, 12, false},
      {"rgb_file", PngChannels::rgb, 64, 9, 0, true},
      {"one_pixel", PngChannels::rgba, 1, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The enum's value serves as the bytes per pixel here, in the stride, the pattern and the
    // choice of ffmpeg's output format.
    const int n = int(c.channels);
    const std::size_t stride = std::size_t{c.w} * n + c.pad;
    const auto px = pattern(c.w, c.h, n, stride);
    // A stride of 0 stands for tightly packed rows. The padded case passes 5 * 4 + 12 = 32
    // instead.
    const PngRows rows{px, c.w, c.h, c.channels, c.pad ? stride : 0};
    const auto path = dir / (std::string(c.name) + ".png");
    if (c.to_file) {
      ASSERT_TRUE(write_png_file(path, rows));
    } else {
      const auto png = encode_png(rows);
      ASSERT_TRUE(png) << png.error();
      put(path, *png);
    }
    const auto back = media::ffmpeg_raw(path, n == 4 ? "rgba" : "rgb24");
    // The expected picture has the padding cut out: in the padded case, 20 of every 32 bytes, so
    // 60 in all.
    std::vector<std::uint8_t> want;
    for (std::uint32_t y = 0; y < c.h; ++y)
      want.insert(want.end(), px.begin() + std::ptrdiff_t(y * stride),
                  px.begin() + std::ptrdiff_t(y * stride + std::size_t{c.w} * n));
    EXPECT_EQ(back, want);
  }
}

TEST(PngWriter, RefusesRowsShorterThanTheSize) {
  // One byte short of the 64 that 4 x 4 RGBA needs. The same buffer is enough for 4 x 3, which
  // takes 48, so the last check shows that surplus bytes are accepted.
  const std::vector<std::uint8_t> px(4 * 4 * 4 - 1, 0);
  EXPECT_FALSE(encode_png({px, 4, 4, PngChannels::rgba}));
  EXPECT_FALSE(encode_png({px, 0, 4, PngChannels::rgba}));
  // Rows starting 8 bytes apart would end at byte 3 * 8 + 16 = 40, inside the buffer, so it is the
  // stride itself that has to be refused.
  EXPECT_FALSE(encode_png({px, 4, 4, PngChannels::rgba, 8}));  // a stride shorter than a row
  EXPECT_TRUE(encode_png({px, 4, 3, PngChannels::rgba}));
}

TEST(PngWriter, IndexedPicturesKeepTheirPaletteAndOpacities) {
  auto dir = media::work_dir();
  const std::vector<std::uint8_t> index = {0, 1, 2, 1, 0, 2};
  IndexedPng plan{3, 2, index.data(), {{255, 0, 0}, {0, 255, 0}, {10, 20, 30}}, {255, 128, 0}};
  const auto png = encode_png_by_rows(plan);
  ASSERT_FALSE(png.empty());
  put(dir / "indexed.png", png);
  const auto probe = media::ffprobe(dir / "indexed.png", {"-show_streams"});
  // The pixel comparison below would also pass for a file expanded to RGBA, so the stored format
  // is checked separately.
  EXPECT_EQ(probe["streams"][0]["pix_fmt"], "pal8");
  // Each index picks a colour and the opacity at the same position: index 1 becomes 0, 255, 0 with
  // 128. Index 2 is fully clear yet must keep its colour 10, 20, 30.
  const std::vector<std::uint8_t> want = {255, 0,   0, 255, 0,   255, 0, 128, 10, 20, 30, 0,
                                          0,   255, 0, 128, 255, 0,   0, 255, 10, 20, 30, 0};
  EXPECT_EQ(media::ffmpeg_raw(dir / "indexed.png", "rgba"), want);
  // Leaves two opacities for three colours; the refusal comes back as an empty result.
  plan.alphas.pop_back();
  EXPECT_TRUE(encode_png_by_rows(plan).empty()) << "every colour needs its opacity";
}

TEST(JpegReader, ReadsWhatFfmpegWroteAsFfmpegDecodesIt) {
  auto dir = media::work_dir();
  struct Case {
    const char* name;
    const char* pix_fmt;
    std::uint32_t components;
  };
  // (ffmpeg's JPEG writer has no grey form.)
  for (const Case c : {Case{"colour420", "yuvj420p", 3}, Case{"colour422", "yuvj422p", 3},
                       Case{"colour444", "yuvj444p", 3}}) {
    SCOPED_TRACE(c.name);
    const auto path = dir / (std::string(c.name) + ".jpg");
    // Smooth colours: two decoders' chroma upsampling differ most at hard edges.
    ASSERT_TRUE(
        media::ffmpeg({"-f", "lavfi", "-i", "color=black:s=46x30", "-vf",
                       "format=rgb24,geq=r='40+4*X':g='30+6*Y':b='128+60*sin(X/9)'", "-frames:v",
                       "1", "-pix_fmt", c.pix_fmt, "-q:v", "2", path.string()}));
    const auto jpeg = read_jpeg(file_bytes(path));
    ASSERT_TRUE(jpeg) << jpeg.error();
    // Neither 46 nor 30 is a multiple of 8, so the file holds partly used blocks at the right and
    // bottom that the reader has to crop.
    EXPECT_EQ(jpeg->width, 46u);
    EXPECT_EQ(jpeg->height, 30u);
    EXPECT_EQ(jpeg->components, c.components);
    // The reference is ffmpeg's decode of the same file, not the source picture, so the loss from
    // JPEG compression does not count against the reader.
    const auto want = media::ffmpeg_raw(path, "rgb24");
    ASSERT_EQ(jpeg->rgb.size(), want.size());
    // Two decoders of one file: their upsampling and rounding differ by a few levels at most.
    double err = 0;
    int worst = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const int d = std::abs(int(jpeg->rgb[i]) - int(want[i]));
      worst = std::max(worst, d);
      err += d * d;
    }
    // The floor of 1e-9 avoids dividing by zero when both decodes are identical. The 40 dB limit
    // corresponds to a mean squared error of about 6.5.
    const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(err / double(want.size()), 1e-9));
    EXPECT_GT(psnr, 40.0);
    // Caps single samples as well, since a few badly wrong pixels could vanish in the average.
    EXPECT_LE(worst, 12);
  }
}

TEST(JpegReader, RefusesDamagedAndHugePicturesWithAText) {
  auto dir = media::work_dir();
  const auto path = dir / "small.jpg";
  ASSERT_TRUE(
      media::ffmpeg({"-f", "lavfi", "-i", "color=red:s=16x16", "-frames:v", "1", path.string()}));
  const auto good = file_bytes(path);

  // The frame header's height and width (after FF C0/C2, length and precision) set to 20000.
  auto huge = good;
  // The bound keeps i + 8, the last byte patched, inside the file. Stopping at the first match
  // leaves later bytes alone, even if they happen to look like the same marker.
  for (std::size_t i = 0; i + 8 < huge.size(); ++i)
    if (huge[i] == 0xFF && (huge[i + 1] == 0xC0 || huge[i + 1] == 0xC2)) {
      // High bytes go to offsets 5 and 7 and low bytes to 6 and 8, as JPEG stores sizes high byte
      // first: 0x4E * 256 + 0x20 = 20000.
      huge[i + 5] = huge[i + 7] = 0x4E;
      huge[i + 6] = huge[i + 8] = 0x20;
      break;
    }
  // The start-of-image marker and the first byte of another, so the data passes for a JPEG at its
  // start but has no frame to decode.
  const std::vector<std::uint8_t> signature_only = {0xFF, 0xD8, 0xFF};

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* text;  // part of the refusal
  };
  const Case cases[] = {
      {"empty", {}, "no JPEG bytes"},
      {"signature only", signature_only, ""},
      {"larger than a side may be", huge, "larger than 16384 pixels a side"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto jpeg = read_jpeg(c.bytes);
    // Must stop the test here, because the error text is read only from a failed result.
    ASSERT_FALSE(jpeg);
    EXPECT_FALSE(jpeg.error().empty());
    // An empty expected text is found at position 0 in any string, so for the signature-only case
    // the check above, that some text exists, is the one that counts.
    EXPECT_NE(jpeg.error().find(c.text), std::string::npos) << jpeg.error();
  }
}

}  // namespace
