// Planar 4:2:0 pictures are repacked into the engine's NV12 without FFmpeg's scaler. What the
// repack gives must be what the scaler gives, byte for byte, at any size (odd ones cropped),
// with any row padding, in either range and under any matrix; and the scaler itself, set up as
// the converter sets it up, must only move those bytes.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cstdint>
#include <fstream>
#include <thread>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "decode/convert.hpp"
#include "decode/media_tools.hpp"

namespace {

namespace media = qm_test::media;
using qm_engine::decode::DecodedFrame;
using qm_engine::decode::FrameConverter;

// ffmpeg's yuv420p bytes of one noisy test picture (every byte value turns up), planes back to
// back with rows of their own width.
std::vector<std::uint8_t> noisy_picture(const std::filesystem::path& dir, int w, int h) {
  const auto path = dir / ("picture-" + std::to_string(w) + "x" + std::to_string(h) + ".yuv");
  EXPECT_TRUE(
      media::ffmpeg({"-f", "lavfi", "-i",
                     "testsrc2=s=" + std::to_string(w) + "x" + std::to_string(h) +
                         ":r=1,format=rgba,format=yuv420p,noise=alls=100:allf=u",
                     "-frames:v", "1", "-pix_fmt", "yuv420p", "-f", "rawvideo", path.string()}));
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The picture in planes whose rows are `pad` bytes longer than their width (the padding filled
// with a value the picture's rows must never pick up), as a decoder hands it over.
struct Planes {
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame{av_frame_alloc(),
                                                     [](AVFrame* f) { av_frame_free(&f); }};
  Planes(const std::vector<std::uint8_t>& packed, int w, int h, int pad) {
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const int strides[3] = {w + pad, cw + pad, cw + pad};
    const int widths[3] = {w, cw, cw}, heights[3] = {h, ch, ch};
    bytes.assign(std::size_t(strides[0]) * h + 2 * std::size_t(strides[1]) * ch, 0xEE);
    std::size_t at = 0, from = 0;
    for (int p = 0; p < 3; ++p) {
      frame->data[p] = bytes.data() + at;
      frame->linesize[p] = strides[p];
      for (int r = 0; r < heights[p]; ++r)
        std::copy_n(packed.begin() + std::ptrdiff_t(from) + std::ptrdiff_t(r) * widths[p],
                    widths[p], frame->data[p] + std::ptrdiff_t(r) * strides[p]);
      at += std::size_t(strides[p]) * heights[p];
      from += std::size_t(widths[p]) * heights[p];
    }
    frame->width = w;
    frame->height = h;
  }
};

TEST(Convert, PlanarPicturesRepackedAsTheScalerConvertsThem) {
  const auto dir = media::work_dir();
  const struct {
    AVPixelFormat format;
    AVColorRange range;
    AVColorSpace space;
  } tags[] = {
      {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_BT709},
      {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_SMPTE170M},
      {AV_PIX_FMT_YUV420P, AVCOL_RANGE_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED},
      {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, AVCOL_SPC_BT709},
      {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, AVCOL_SPC_BT470BG},
      {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_BT2020_NCL},
      {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED},
      {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_JPEG, AVCOL_SPC_BT709},
      {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_JPEG, AVCOL_SPC_SMPTE170M},
  };
  // Under 8 wide the scaler's own loops take other roads; odd sides are cropped to even.
  const struct {
    int w, h;
  } sizes[] = {{64, 36}, {65, 37}, {66, 35}, {2, 2}, {3, 3}, {7, 5}, {34, 2}};
  for (const auto size : sizes) {
    const auto packed = noisy_picture(dir, size.w, size.h);
    ASSERT_EQ(packed.size(), std::size_t(size.w) * size.h +
                                 2 * std::size_t((size.w + 1) / 2) * ((size.h + 1) / 2));
    for (const int pad : {0, 3, 61})
      for (const auto& tag : tags) {
        Planes planes(packed, size.w, size.h, pad);
        AVFrame* f = planes.frame.get();
        f->format = tag.format;
        f->color_range = tag.range;
        f->colorspace = tag.space;
        const std::string where = std::string(av_get_pix_fmt_name(tag.format)) + " " +
                                  av_color_range_name(tag.range) + " " +
                                  av_color_space_name(tag.space) + " " + std::to_string(size.w) +
                                  "x" + std::to_string(size.h) + " pad " + std::to_string(pad);
        FrameConverter repacked, scaled(false);
        DecodedFrame a, b;
        ASSERT_TRUE(repacked.convert(f, a)) << where;
        ASSERT_TRUE(scaled.convert(f, b)) << where;
        EXPECT_EQ(a.width(), unsigned(size.w & ~1)) << where;
        EXPECT_EQ(a.height(), unsigned(size.h & ~1)) << where;
        EXPECT_TRUE(a == b) << where;

        // The scaler as the converter sets it up (the source's matrix and range on both sides)
        // writes the source's own bytes: its luma rows, and its Cb and Cr side by side.
        const bool full = tag.range == AVCOL_RANGE_JPEG || (tag.format == AV_PIX_FMT_YUVJ420P &&
                                                            tag.range == AVCOL_RANGE_UNSPECIFIED);
        const int sws_space = tag.space == AVCOL_SPC_SMPTE170M || tag.space == AVCOL_SPC_BT470BG
                                  ? SWS_CS_ITU601
                                  : SWS_CS_ITU709;
        std::unique_ptr<SwsContext, void (*)(SwsContext*)> ctx(
            sws_getContext(size.w, size.h, tag.format, size.w, size.h, AV_PIX_FMT_NV12,
                           SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr),
            &sws_freeContext);
        ASSERT_TRUE(ctx) << where;
        const int* coeffs = sws_getCoefficients(sws_space);
        sws_setColorspaceDetails(ctx.get(), coeffs, full, coeffs, full, 0, 1 << 16, 1 << 16);
        const int cw = (size.w + 1) / 2, ch = (size.h + 1) / 2;
        std::vector<std::uint8_t> out(std::size_t(size.w + 1) * (size.h + ch) + 64, 0);
        std::uint8_t* dst[4] = {out.data(), out.data() + std::size_t(size.w + 1) * size.h};
        const int dst_stride[4] = {size.w + 1, size.w + 1};
        ASSERT_GE(sws_scale(ctx.get(), f->data, f->linesize, 0, size.h, dst, dst_stride), 0);
        int moved = 0;
        for (int r = 0; r < size.h; ++r)
          for (int i = 0; i < size.w; ++i)
            moved += dst[0][r * dst_stride[0] + i] != f->data[0][r * f->linesize[0] + i];
        for (int r = 0; r < ch; ++r)
          for (int i = 0; i < cw; ++i) {
            moved += dst[1][r * dst_stride[1] + 2 * i] != f->data[1][r * f->linesize[1] + i];
            moved += dst[1][r * dst_stride[1] + 2 * i + 1] != f->data[2][r * f->linesize[2] + i];
          }
        EXPECT_EQ(moved, 0) << where;
      }
  }
}

// Told to leave planar pictures as they came, the converter does so only for pictures already in
// the engine's colours (BT.709, limited range): such a frame reads the repacked bytes, however
// its rows are padded, whichever of several threads reads it first, and after the decoder's
// picture is gone; it holds the decoder's buffer until it is decoded into again. Every other
// picture is converted as before.
TEST(Convert, PicturesLeftPlanarReadAsRepackedOnes) {
  const auto dir = media::work_dir();
  const struct {
    AVPixelFormat format;
    AVColorRange range;
    AVColorSpace space;
    bool left;
  } tags[] = {
      {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_BT709, true},
      {AV_PIX_FMT_YUV420P, AVCOL_RANGE_UNSPECIFIED, AVCOL_SPC_BT709, true},
      {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_SMPTE170M, false},
      {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, AVCOL_SPC_BT709, false},
      {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_JPEG, AVCOL_SPC_BT709, false},
  };
  const struct {
    int w, h;
  } sizes[] = {{64, 36}, {65, 37}, {2, 2}, {34, 2}};
  const auto on = std::make_shared<std::atomic<bool>>(true);
  for (const auto size : sizes) {
    const auto packed = noisy_picture(dir, size.w, size.h);
    for (const int pad : {0, 61})
      for (const auto& tag : tags) {
        const std::string where = std::string(av_get_pix_fmt_name(tag.format)) + " " +
                                  av_color_range_name(tag.range) + " " +
                                  av_color_space_name(tag.space) + " " + std::to_string(size.w) +
                                  "x" + std::to_string(size.h) + " pad " + std::to_string(pad);
        DecodedFrame expected, left;
        FrameConverter repacked, leaving;
        leaving.leave_planar_while(on);
        {
          Planes planes(packed, size.w, size.h, pad);
          AVFrame* f = planes.frame.get();
          f->format = tag.format;
          f->color_range = tag.range;
          f->colorspace = tag.space;
          ASSERT_TRUE(repacked.convert(f, expected)) << where;
          ASSERT_TRUE(leaving.convert(f, left)) << where;
        }
        EXPECT_EQ(left.planar_rows().has_value(), tag.left) << where;
        EXPECT_EQ(left.width(), expected.width()) << where;
        EXPECT_EQ(left.height(), expected.height()) << where;
        // Four readers at once, each of a copy of the frame.
        std::atomic<int> same{0};
        {
          std::vector<std::jthread> readers;
          for (int i = 0; i < 4; ++i)
            readers.emplace_back([&, copy = left] { same += copy == expected ? 1 : 0; });
        }
        EXPECT_EQ(same.load(), 4) << where;
        EXPECT_TRUE(left.try_clone() == expected) << where;
      }
  }

  // The decoder's buffer is held while the frame stands for it, and let go when the frame is
  // decoded into again, or when told no more, converted.
  Planes planes(noisy_picture(dir, 64, 36), 64, 36, 0);
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> decoded{av_frame_alloc(),
                                                       [](AVFrame* f) { av_frame_free(&f); }};
  decoded->format = AV_PIX_FMT_YUV420P;
  decoded->width = 64;
  decoded->height = 36;
  decoded->color_range = AVCOL_RANGE_MPEG;
  decoded->colorspace = AVCOL_SPC_BT709;
  ASSERT_GE(av_frame_get_buffer(decoded.get(), 0), 0);
  for (int p = 0; p < 3; ++p)
    for (int r = 0; r < (p ? 18 : 36); ++r)
      std::copy_n(planes.frame->data[p] + r * planes.frame->linesize[p], p ? 32 : 64,
                  decoded->data[p] + r * decoded->linesize[p]);
  FrameConverter leaving;
  leaving.leave_planar_while(on);
  DecodedFrame frame;
  ASSERT_TRUE(leaving.convert(decoded.get(), frame));
  EXPECT_EQ(av_buffer_get_ref_count(decoded->buf[0]), 2);
  DecodedFrame copy = frame;
  ASSERT_TRUE(leaving.convert(decoded.get(), frame));
  EXPECT_EQ(av_buffer_get_ref_count(decoded->buf[0]), 3) << "a frame held elsewhere keeps its own";
  copy = DecodedFrame{};
  on->store(false);
  ASSERT_TRUE(leaving.convert(decoded.get(), frame));
  EXPECT_EQ(av_buffer_get_ref_count(decoded->buf[0]), 1);
  EXPECT_FALSE(frame.planar_rows());
}

}  // namespace
