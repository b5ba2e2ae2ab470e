/*
 * Checks the path from a decoded NV12 frame to a JPEG thumbnail: scaling, colour conversion,
 * turning and picking a frame out of a media file. Most inputs are flat one-colour frames built in
 * memory, so the expected pixels are known in advance. The JPEGs are written to a scratch file and
 * read back with ffprobe and ffmpeg, which keeps the check independent of the code that encoded
 * them. Those tests therefore need both tools to be installed.
 */
#include "qm/engine/export/thumbnail.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "encode/media_tools.hpp"

namespace qm_engine::thumbnail {
namespace {

using namespace qm_engine::encode::testing;
namespace fs = std::filesystem;

// Builds a one-colour NV12 frame: w × h luma bytes, then interleaved U, V pairs taking half as
// many bytes. An 8 x 4 frame has 32 luma bytes and 16 chroma bytes. Use even sides, since each
// pair covers a 2 x 2 block of pixels.
decode::DecodedFrame flat(std::uint32_t w, std::uint32_t h, std::uint8_t y, std::uint8_t u,
                          std::uint8_t v) {
  decode::DecodedFrame f;
  const auto bytes = f.reshape(w, h, false);
  const std::size_t luma = std::size_t{w} * h;
  std::memset(bytes.data(), y, luma);
  for (std::size_t i = 0; i + 1 < luma / 2 + 1 && luma + i + 1 < bytes.size() + 1; i += 2) {
    bytes[luma + i] = u;
    bytes[luma + i + 1] = v;
  }
  return f;
}

// Size of a JPEG as ffprobe reads it, and its first pixel as ffmpeg decodes it.
struct Decoded {
  // Both stay 0 when ffprobe finds no video stream, so the size checks then fail.
  int width = 0, height = 0;
  // Packed R, G, B bytes of the whole picture, so pixel n starts at 3n.
  std::string rgb;
};
// Each call overwrites the same scratch file, so finish with one JPEG before decoding the next.
// The exit code of ffmpeg is not looked at; a failed decode shows up as an rgb string of the wrong
// length.
Decoded decode_jpeg(const std::vector<std::uint8_t>& jpeg) {
  const fs::path file = scratch_dir() / "t.jpg";
  write_bytes(file, std::string(jpeg.begin(), jpeg.end()));
  const nlohmann::json info = probe(file);
  Decoded d;
  if (const nlohmann::json* s = stream_of(info, "video")) {
    EXPECT_EQ(s->value("codec_name", ""), "mjpeg");
    d.width = s->value("width", 0);
    d.height = s->value("height", 0);
  }
  d.rgb = run({"ffmpeg", "-v", "error", "-i", file.native(), "-pix_fmt", "rgb24", "-f", "rawvideo",
               "-"})
              .out;
  return d;
}

TEST(Thumbnail, JpegSizesFollowTheMaximumWidth) {
  struct Case {
    std::uint32_t w, h, max_width;
    int out_w, out_h;
  };
  // A maximum above the source width does not enlarge it. Sides go down to even, so a limit of
  // 1921 gives 1920 x 1080. A limit of 1 is raised to 2 before the height is worked out: 1000 × 2
  // / 4 = 500, not 250.
  for (const Case& c : {Case{1920, 1080, 320, 320, 180}, Case{1920, 1080, 4000, 1920, 1080},
                        Case{1922, 1082, 1921, 1920, 1080}, Case{4, 1000, 1, 2, 500}}) {
    const auto jpeg = frame_to_jpeg(flat(c.w, c.h, 120, 128, 128), c.max_width);
    ASSERT_TRUE(jpeg.has_value()) << fmt_error(jpeg.error());
    const Decoded d = decode_jpeg(*jpeg);
    EXPECT_EQ(d.width, c.out_w) << c.w << "x" << c.h << " max " << c.max_width;
    EXPECT_EQ(d.height, c.out_h);
  }
}

TEST(Thumbnail, ColoursMatchBt709LimitedRange) {
  struct Case {
    std::uint8_t y, u, v;
    std::array<int, 3> rgb;
  };
  // 709 limited: Y 81 U 90 V 240 is close to pure red.
  for (const Case& c : {Case{16, 128, 128, {0, 0, 0}}, Case{235, 128, 128, {255, 255, 255}},
                        Case{63, 102, 240, {255, 0, 0}}}) {
    // Greys must convert exactly, while red may be off by 2, because its limited-range values are
    // themselves rounded: 16 + 219 × 0.2126 = 62.6 is stored as 63.
    const auto frame = flat(64, 32, c.y, c.u, c.v);
    const auto rgb = nv12_to_rgb(frame);
    ASSERT_EQ(rgb.size(), 64u * 32 * 3);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(rgb[k], c.rgb[k], c.y == 63 ? 2 : 0) << int(c.y) << " " << k;
    const auto jpeg = frame_to_jpeg(frame, 64);
    ASSERT_TRUE(jpeg.has_value());
    const Decoded d = decode_jpeg(*jpeg);
    // Guards the indexing below; a maximum width equal to the frame's keeps all 64 x 32 pixels.
    ASSERT_EQ(d.rgb.size(), 64u * 32 * 3);
    // Any pixel serves in a flat frame; index 100 is row 1, column 36. The cast matters because
    // char may be signed, which would turn 255 into −1. The tolerance of 4 allows for JPEG loss.
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(static_cast<std::uint8_t>(d.rgb[100 * 3 + k]), rgb[k], 4);
  }
  // A frame without pixels gives an error, not an empty JPEG.
  EXPECT_FALSE(frame_to_jpeg(decode::DecodedFrame{}, 64).has_value());
}

TEST(Thumbnail, PlanesTurnByQuarters) {
  // 3 wide, 2 high:  a b c / d e f
  const std::vector<std::uint8_t> p = {'a', 'b', 'c', 'd', 'e', 'f'};
  const auto text = [](const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
  };
  // The arguments after the plane are width, height, bytes per element and the number of clockwise
  // quarter turns.
  EXPECT_EQ(text(rotate_plane(p, 3, 2, 1, 0)), "abcdef");
  EXPECT_EQ(text(rotate_plane(p, 3, 2, 1, 1)), "daebfc");  // 2 wide: d a / e b / f c
  EXPECT_EQ(text(rotate_plane(p, 3, 2, 1, 2)), "fedcba");
  EXPECT_EQ(text(rotate_plane(p, 3, 2, 1, 3)), "cfbead");
  const std::vector<std::uint8_t> pairs = {1, 2, 3, 4};  // two 2-byte elements side by side
  // Elements move whole: a half turn swaps the pairs but keeps the byte order inside each.
  // Interleaved chroma relies on this, or U and V would change places.
  EXPECT_EQ(rotate_plane(pairs, 2, 1, 2, 2), (std::vector<std::uint8_t>{3, 4, 1, 2}));

  const auto turned = rotate_nv12(flat(8, 4, 50, 60, 70), 1);
  EXPECT_EQ(turned.width(), 4u);
  EXPECT_EQ(turned.height(), 8u);
  EXPECT_EQ(turned.chroma()[0], 60);
  EXPECT_EQ(turned.chroma()[1], 70);
}

TEST(Thumbnail, MediaFramesAreTurnedUpright) {
  const fs::path dir = scratch_dir();
  const fs::path plain = dir / "plain.mp4";
  const fs::path clip = dir / "phone.mp4";
  const ChildResult made =
      run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=10:d=1", "-c:v",
           "libx264", "-pix_fmt", "yuv420p", "-y", plain.native()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // The muxer turns the stream's "rotate" into a display matrix only on a stream copy.
  const ChildResult turned = run({"ffmpeg", "-v", "error", "-i", plain.native(), "-c", "copy",
                                  "-metadata:s:v:0", "rotate=90", "-y", clip.native()});
  ASSERT_EQ(turned.exit_code, 0) << turned.err;
  // Half a second into a one-second clip. The limit of 4000 is wider than the picture, so the size
  // below comes from the turn alone.
  const auto jpeg = media_jpeg_at(clip.native(), 500'000, 4000);
  ASSERT_TRUE(jpeg.has_value()) << fmt_error(jpeg.error());
  const Decoded d = decode_jpeg(*jpeg);
  EXPECT_EQ(d.width, 180);
  EXPECT_EQ(d.height, 320);
  // Past the end the next available frame (if any) serves; never an empty picture.
  const auto late = media_jpeg_at(clip.native(), 60'000'000, 160);
  if (late)
    EXPECT_FALSE(late->empty());
  else
    EXPECT_EQ(fmt_error(late.error()), "no video stream");
  const auto missing = media_jpeg_at((dir / "none.mp4").native(), 0, 160);
  EXPECT_FALSE(missing.has_value());
}

}  // namespace
}  // namespace qm_engine::thumbnail
