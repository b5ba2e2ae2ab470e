// FFmpeg's scaler writing NV12 straight into a frame's planes, as the conversion of even-sized
// pictures does: for narrow pictures it stores bytes past the end of the last chroma row, which
// must land in the slack every frame buffer has after its planes.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decode/frame_slack.hpp"

namespace {

using qm_engine::decode::kFrameTailSlack;

TEST(FrameSlack, WhatTheScalerWritesPastANarrowFramesPlanesStaysInItsSlack) {
  const struct {
    AVPixelFormat format;
    int bytes_per_pixel;  // of the first plane
  } sources[] = {{AV_PIX_FMT_BGRA, 4}, {AV_PIX_FMT_RGBA, 4},  {AV_PIX_FMT_RGB24, 3},
                 {AV_PIX_FMT_PAL8, 1}, {AV_PIX_FMT_GRAY8, 1}, {AV_PIX_FMT_YUV420P, 1}};
  constexpr std::size_t guard = 256;
  std::size_t furthest = 0;
  for (const auto& src : sources)
    for (int w = 2; w <= 66; w += 2)
      for (int h : {2, 4, 6, 10}) {
        std::unique_ptr<SwsContext, decltype(&sws_freeContext)> ctx(
            sws_getContext(w, h, src.format, w, h, AV_PIX_FMT_NV12, SWS_BILINEAR | SWS_ACCURATE_RND,
                           nullptr, nullptr, nullptr),
            &sws_freeContext);
        ASSERT_TRUE(ctx) << w << "x" << h;
        // Source planes with room to spare (the picture itself doesn't matter here).
        std::vector<std::uint8_t> source(std::size_t(w) * h * 4 + 4096, 0x40);
        const std::uint8_t* planes[4] = {source.data(), source.data() + std::size_t(w) * h * 4,
                                         source.data() + std::size_t(w) * h * 4 + 1024,
                                         source.data() + std::size_t(w) * h * 4 + 2048};
        int strides[4] = {w * src.bytes_per_pixel, 0, 0, 0};
        if (src.format == AV_PIX_FMT_YUV420P) strides[1] = strides[2] = w / 2;
        if (src.format == AV_PIX_FMT_PAL8)
          planes[1] = source.data() + std::size_t(w) * h * 4;  // the palette

        const std::size_t n = std::size_t(w) * h * 3 / 2;
        std::vector<std::uint8_t> frame(n + kFrameTailSlack + guard, 0xAB);
        std::uint8_t* out[4] = {frame.data(), frame.data() + std::size_t(w) * h, nullptr, nullptr};
        const int out_strides[4] = {w, w, 0, 0};
        ASSERT_GE(sws_scale(ctx.get(), planes, strides, 0, h, out, out_strides), 0);
        std::size_t past = 0;
        for (std::size_t i = n; i < frame.size(); ++i)
          if (frame[i] != 0xAB) past = i - n + 1;
        EXPECT_LE(past, kFrameTailSlack) << av_get_pix_fmt_name(src.format) << " " << w << "x" << h;
        furthest = std::max(furthest, past);
      }
  RecordProperty("furthest_write_past_the_planes", std::to_string(furthest));
}

}  // namespace
