// Media files opened for their pictures and FFmpeg pictures turned into straight RGBA, for the
// readers of codec frames and the animated-picture reader.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "decode/frame_picture.hpp"
#include "files/regular_file.hpp"

namespace qm_engine::sprite {

namespace av = decode::av;

std::optional<VideoInput> open_video(const std::string& path) {
  // FFmpeg's own open would wait on a FIFO or a device for a writer.
  if (files::not_regular(path)) return std::nullopt;
  int err = 0;
  VideoInput v{av::open_input(path, err), -1};
  if (!v.input) return std::nullopt;
  v.stream = av_find_best_stream(v.input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (v.stream < 0) return std::nullopt;
  const AVCodecParameters* par = v.video()->codecpar;
  if (!av::size_acceptable(par->width, par->height)) return std::nullopt;
  return v;
}

std::optional<Picture> frame_picture(const AVFrame& frame, std::uint32_t size) {
  if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
  const int w = frame.width, h = frame.height;
  float s =
      static_cast<float>(std::max<std::uint32_t>(size, 16)) / static_cast<float>(std::max(w, h));
  s = std::min(s, 1.0f);
  auto scaled = [&](int n) {
    const double v = std::round(static_cast<double>(n) * s);
    return static_cast<int>(std::clamp(v, 1.0, 65535.0));
  };
  const int ow = scaled(w), oh = scaled(h);
  const auto fmt = static_cast<AVPixelFormat>(frame.format);
  av::Scaler sws(
      sws_getContext(w, h, fmt, ow, oh, AV_PIX_FMT_RGBA, SWS_AREA, nullptr, nullptr, nullptr));
  if (!sws) return std::nullopt;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(fmt);
  if (desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB)) {
    // Pictures from YUV sources are read in their own matrix (untagged: BT.601 up to 576 lines,
    // else BT.709) and range.
    int* inv = nullptr;
    int* table = nullptr;
    int src_range = 0, dst_range = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(sws.get(), &inv, &src_range, &table, &dst_range, &brightness,
                                 &contrast, &saturation) >= 0) {
      int space = frame.colorspace;
      if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RESERVED)
        space = h <= 576 ? SWS_CS_ITU601 : SWS_CS_ITU709;
      if (frame.color_range == AVCOL_RANGE_JPEG) src_range = 1;
      sws_setColorspaceDetails(sws.get(), sws_getCoefficients(space), src_range, table, dst_range,
                               brightness, contrast, saturation);
    }
  }
  av::Frame out(av_frame_alloc());
  if (!out) return std::nullopt;
  out->format = AV_PIX_FMT_RGBA;
  out->width = ow;
  out->height = oh;
  if (av_frame_get_buffer(out.get(), 32) < 0) return std::nullopt;
  if (sws_scale(sws.get(), frame.data, frame.linesize, 0, h, out->data, out->linesize) < 0)
    return std::nullopt;
  Picture p;
  p.width = static_cast<std::uint32_t>(ow);
  p.height = static_cast<std::uint32_t>(oh);
  p.pixels.resize(std::size_t{p.width} * p.height * 4);
  for (int y = 0; y < oh; ++y)
    std::memcpy(p.pixels.data() + std::size_t(y) * ow * 4,
                out->data[0] + std::ptrdiff_t{out->linesize[0]} * y, std::size_t(ow) * 4);
  return p;
}

}  // namespace qm_engine::sprite
