/*
 * Loads pictures from PNG files, video frames and built-in qm: addresses, and holds the result
 * against what ffmpeg or rsvg-convert makes of the same source. The tests write their input files
 * into a work directory with ffmpeg or a plain stream, load them, check the size first and only
 * then compare the pixel bytes, since the loops index both buffers together. Scaling and the
 * conversion to NV12 are checked with small inputs whose averages and colour values can be worked
 * out by hand. Inputs that hold no usable picture must come back empty.
 */
#include "qm/engine/picture/picture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "compositor/references.hpp"
#include "decode/media_tools.hpp"
#include "qm/core/catalog/emoji_artwork.hpp"

namespace {

namespace media = qm_test::media;
using qm_engine::sprite::decode_png;
using qm_engine::sprite::fit_picture;
using qm_engine::sprite::load_picture;
using qm_engine::sprite::load_png_file;
using qm_engine::sprite::load_png_nv12;
using qm_engine::sprite::Picture;

// A PNG of testsrc2 with a horizontal alpha ramp, stored in `pix_fmt`.
std::filesystem::path make_png(const std::filesystem::path& dir, const std::string& name,
                               const std::string& pix_fmt, const std::string& size = "37x21") {
  // The size is cut at its 'x' into a crop, so "3x5" becomes crop=3:5:0:0. It must contain an 'x'
  // and fit in the 64x64 source. Alpha is 7 times the column: 0, 7, 14 and so on, up to 252 in the
  // last column of the default width of 37, which still fits in a byte.
  auto path = dir / name;
  const auto x = size.find('x');
  media::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x64", "-vf",
                 "format=rgba,crop=" + size.substr(0, x) + ":" + size.substr(x + 1) +
                     ":0:0,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='7*X'",
                 "-frames:v", "1", "-pix_fmt", pix_fmt, path.string()});
  return path;
}

class PngAgainstFfmpeg : public ::testing::TestWithParam<std::string> {};

TEST_P(PngAgainstFfmpeg, DecodesToTheSameRgba) {
  auto dir = media::work_dir();
  auto path = make_png(dir, "pic.png", GetParam());
  auto pic = load_png_file(path.string());
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->width, 37u);
  EXPECT_EQ(pic->height, 21u);
  // ffmpeg's raw RGBA of the same file is the reference, so what the conversion to the stored
  // format lost is missing from both sides. At 37x21 each buffer holds 3,108 bytes.
  auto ref = media::ffmpeg_raw(path, "rgba");
  ASSERT_EQ(pic->pixels.size(), ref.size());
  int worst = 0;
  for (std::size_t i = 0; i < ref.size(); ++i)
    worst = std::max(worst, std::abs(pic->pixels[i] - ref[i]));
  // One level is allowed because the 16-bit formats have to be brought down to 8 bits, where two
  // decoders may round differently.
  EXPECT_LE(worst, 1);
}

// The list covers colour, grey, palette, 1-bit and 16-bit storage, with and without alpha. Formats
// without alpha drop the ramp made by make_png.
INSTANTIATE_TEST_SUITE_P(Formats, PngAgainstFfmpeg,
                         ::testing::Values("rgb24", "rgba", "gray", "ya8", "pal8", "ya16be",
                                           "rgba64be", "monob"));

TEST(Picture, FitReducesByBoxAverageAndNeverEnlarges) {
  Picture small{std::vector<std::uint8_t>(4 * 4 * 4, 9), 4, 4};
  EXPECT_EQ(fit_picture(small, 2), small) << "sizes below 16 count as 16";
  Picture wide{std::vector<std::uint8_t>(1000 * 10 * 4), 1000, 10};
  // Only the first ten columns of each row are lit, and i % 1000 is the column. With a limit of
  // 100 the picture shrinks tenfold, from 1000x10 to 100x1, so each output pixel averages whole
  // columns.
  for (std::size_t i = 0; i < 1000 * 10; ++i) {
    wide.pixels[i * 4] = static_cast<std::uint8_t>((i % 1000) < 10 ? 200 : 0);
    wide.pixels[i * 4 + 3] = 255;
  }
  auto fit = fit_picture(wide, 100);
  EXPECT_EQ(fit.width, 100u);
  EXPECT_EQ(fit.height, 1u);
  EXPECT_EQ(fit.pixels[0], 200) << "the first box is the first 10 x 10 block";
  // Box edges are floor(i / s) with s a 32-bit float: the second box is columns 9 to 18.
  EXPECT_EQ(fit.pixels[4], 20);
  // The second box, columns 9 to 18, takes in just one lit column of ten, hence 200 / 10 = 20. The
  // third box lies beyond the lit columns.
  EXPECT_EQ(fit.pixels[8], 0);
  EXPECT_EQ(fit.pixels[3], 255);
}

TEST(Picture, PngAsNv12) {
  auto dir = media::work_dir();
  // Both sides are cut down to even numbers, as NV12 keeps one chroma pair for each 2x2 block: 3x5
  // gives 2x4.
  auto odd = make_png(dir, "odd.png", "rgba", "3x5");
  auto nv = load_png_nv12(odd.string());
  ASSERT_TRUE(nv);
  EXPECT_EQ(nv->width(), 2u);
  EXPECT_EQ(nv->height(), 4u);
  EXPECT_TRUE(nv->has_alpha()) << "the ramp is not opaque";
  // The second pixel of the first row is column 1 of the ramp, 7 * 1.
  EXPECT_EQ(nv->alpha()[1], 7);

  auto red = dir / "red.png";
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "color=black:s=4x4", "-vf",
                             "format=rgb24,geq=r=255:g=0:b=0", "-frames:v", "1", "-pix_fmt",
                             "rgb24", red.string()}));
  auto r = load_png_nv12(red.string());
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->has_alpha());
  EXPECT_EQ(r->time_us(), 0);
  // BT.709 limited-range red.
  EXPECT_EQ(r->luma()[0], 63);
  // Chroma is stored as Cb, Cr pairs. For full red Y is 16 + 219 * 0.2126 = 62.6, Cb is 128 - 224
  // * 0.2126 / 1.8556 = 102.3 and Cr is 128 + 112 = 240.
  EXPECT_EQ(r->chroma()[0], 102);
  EXPECT_EQ(r->chroma()[1], 240);

  // A width of 1 rounds down to 0, which leaves no picture to return.
  auto thin = make_png(dir, "thin.png", "rgba", "1x10");
  EXPECT_FALSE(load_png_nv12(thin.string()));
}

TEST(Picture, LoadPictureBySource) {
  auto dir = media::work_dir();
  auto png = make_png(dir, "upper.PNG", "rgba", "64x32");
  auto pic = load_picture(png.string(), 32);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->width, 32u);
  EXPECT_EQ(pic->height, 16u);

  auto video = dir / "clip.mp4";
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:d=0.5", "-c:v", "libx264",
                             "-pix_fmt", "yuv420p", "-colorspace", "bt709", video.string()}));
  auto frame = load_picture(video.string(), 160);
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->width, 160u);
  ASSERT_EQ(frame->height, 90u);
  // The matrix is named so that ffmpeg converts with the same one the clip was tagged with;
  // another matrix would shift the colours and lower the score.
  auto ref = media::ffmpeg_raw(video, "rgba", {},
                               {"-vf", "scale=160:90:flags=area:in_color_matrix=bt709"});
  ASSERT_EQ(ref.size(), frame->pixels.size());
  double se = 0;
  for (std::size_t i = 0; i < ref.size(); ++i) se += std::pow(double(ref[i]) - frame->pixels[i], 2);
  // The floor of 1e-9 keeps identical pictures from dividing by zero. More than 35 dB means a root
  // mean square error below about 4.5 levels.
  const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(se / ref.size(), 1e-9));
  EXPECT_GT(psnr, 35);

  auto sound = dir / "sound.wav";
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "sine=d=0.2", sound.string()}));
  EXPECT_FALSE(load_picture(sound.string(), 64));
  EXPECT_FALSE(load_picture((dir / "missing.mp4").string(), 64));
  EXPECT_FALSE(load_picture("qm:nothing/here", 64));
  const auto cursor = load_picture("qm:cursor/pointer", 32);
  ASSERT_TRUE(cursor) << "a built-in cursor look";
  EXPECT_EQ(cursor->width, 27u);
  EXPECT_EQ(cursor->height, 32u);
  EXPECT_FALSE(load_picture("qm:cursor/no_such_look", 32));
  // The unnamed stream is destroyed at the end of the statement, so the text is on disk before the
  // next line loads it.
  std::ofstream(dir / "junk.png") << "not a png";
  EXPECT_FALSE(load_picture((dir / "junk.png").string(), 64));
}

}  // namespace

// An emoji address draws the look pack's picture: the Color look's SVG document as rsvg-convert
// draws it at the size asked for, the 3D look's WebP picture as ffmpeg decodes it, not a blank.
// A name the pack doesn't hold has no picture; an earlier catalogue's id draws its stand-in.
TEST(Picture, EmojiAddressesDrawThePacksPicture) {
  // The directory has to be set before the artwork is looked up, here and through load_picture.
  qm_core::catalog::set_emoji_dir(QM_TEST_EMOJI_DIR);
  const auto svg = qm_core::catalog::emoji_artwork(qm_core::catalog::EmojiLook::color,
                                                   "grinning-face", std::nullopt);
  ASSERT_TRUE(svg) << "no color.qme in " << QM_TEST_EMOJI_DIR;
  const auto got = load_picture("qm:emoji/color/grinning-face", 512);
  ASSERT_TRUE(got);
  const auto dir = media::work_dir();
  const auto svg_file = dir / "emoji.svg", png_file = dir / "emoji.png";
  std::ofstream(svg_file, std::ios::binary) << *svg;
  ASSERT_TRUE(qm_engine::compositor::testing::run({"rsvg-convert", "-w", std::to_string(got->width),
                                                   "-h", std::to_string(got->height), "-o",
                                                   png_file.string(), svg_file.string()}));
  const auto want = load_png_file(png_file.string());
  ASSERT_TRUE(want);
  ASSERT_EQ(want->width, got->width);
  ASSERT_EQ(want->height, got->height);
  int worst = 0;
  std::size_t opaque = 0;
  for (std::size_t i = 0; i < got->pixels.size(); ++i) {
    // Colour only counts where something is drawn: fully clear pixels may hold any colour.
    const std::size_t px = i / 4 * 4;
    // A pixel that is clear on one side only is still compared, so a shape missing from either
    // picture shows up in its alpha.
    if (got->pixels[px + 3] == 0 && want->pixels[px + 3] == 0) continue;
    worst = std::max(worst, std::abs(int(got->pixels[i]) - int(want->pixels[i])));
    if (i % 4 == 3 && got->pixels[i] == 255) ++opaque;
  }
  EXPECT_LE(worst, 2);
  // Two blank pictures would pass the comparison above, because every pixel would be skipped and
  // worst would stay 0. At least a quarter of the area therefore has to be fully opaque.
  EXPECT_GT(opaque, std::size_t{got->width} * got->height / 4) << "mostly blank";
  // Vectors: a small request is drawn small, not cut down from a large picture.
  const auto small = load_picture("qm:emoji/color/grinning-face", 40);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 40u);
  EXPECT_EQ(small->height, 40u);

  const auto webp = qm_core::catalog::emoji_artwork(qm_core::catalog::EmojiLook::three_d,
                                                    "thumbs-up", qm_core::catalog::SkinTone::dark);
  ASSERT_TRUE(webp) << "no 3d.qme in " << QM_TEST_EMOJI_DIR;
  const auto three_d = load_picture("qm:emoji/3d/thumbs-up/dark", 256);
  ASSERT_TRUE(three_d);
  ASSERT_EQ(three_d->width, 256u);
  ASSERT_EQ(three_d->height, 256u);
  const auto webp_file = dir / "emoji.webp", decoded = dir / "emoji-3d.png";
  std::ofstream(webp_file, std::ios::binary) << *webp;
  ASSERT_TRUE(qm_engine::compositor::testing::run(
      {"ffmpeg", "-v", "error", "-y", "-i", webp_file.string(), decoded.string()}));
  const auto reference = load_png_file(decoded.string());
  ASSERT_TRUE(reference);
  ASSERT_EQ(reference->width, 256u);
  // The average difference per byte is bounded here, not the worst one as for the SVG, so single
  // bytes may differ by more than 2.
  double off = 0;
  for (std::size_t i = 0; i < three_d->pixels.size(); ++i)
    off += std::abs(int(three_d->pixels[i]) - int(reference->pixels[i]));
  EXPECT_LT(off / double(three_d->pixels.size()), 2.0);

  EXPECT_FALSE(load_picture("qm:emoji/color/no-such-emoji", 512));
  EXPECT_FALSE(load_picture("qm:emoji/sepia/grinning-face", 512));
  EXPECT_TRUE(load_picture("qm:emoji/color/flag-japan", 64)) << "an earlier id draws its stand-in";
}
