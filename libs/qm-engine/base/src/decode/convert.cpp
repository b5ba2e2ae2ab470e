#include "decode/convert.hpp"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qm_engine::decode {
namespace {

struct Matrix {
  double kr, kb;
};

// Luma weights of a source matrix; untagged sources are BT.601 up to 576 lines, else BT.709.
Matrix matrix_of(int space, int height) {
  switch (space) {
    case AVCOL_SPC_BT709:
      return {0.2126, 0.0722};
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return {0.299, 0.114};
    case AVCOL_SPC_FCC:
      return {0.30, 0.11};
    case AVCOL_SPC_SMPTE240M:
      return {0.212, 0.087};
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return {0.2627, 0.0593};
    case AVCOL_SPC_UNSPECIFIED:
    case AVCOL_SPC_RESERVED:
      return height <= 576 ? Matrix{0.299, 0.114} : Matrix{0.2126, 0.0722};
    default:
      return {0.2126, 0.0722};
  }
}

bool is_709(Matrix m) { return m.kr == 0.2126 && m.kb == 0.0722; }

std::uint8_t to_byte(double v) {
  const double r = std::round(v);  // halves away from zero
  return static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
}

// Maps YCbCr in the source's matrix and range onto BT.709 limited range, in place. Neutral
// grey keeps its luma under any matrix change, so luma moves only by a chroma term shared by
// each 2 x 2 block.
void to_bt709_limited(DecodedFrame& f, std::span<std::uint8_t> planes, Matrix src, bool full) {
  const double yo = full ? 0 : 16, ys = full ? 255 : 219, cs = full ? 255 : 224;
  // RGB from normalised source YCbCr: R = y + ar*cr, B = y + ab*cb, G from the luma equation.
  const double ar = 2 * (1 - src.kr), ab = 2 * (1 - src.kb), kg = 1 - src.kr - src.kb;
  const Matrix dst{0.2126, 0.0722};
  const double dkg = 1 - dst.kr - dst.kb;
  // y' = y + ly_cb*cb + ly_cr*cr; cb' = bb*cb + br*cr; cr' = rb*cb + rr*cr.
  auto out_of = [&](double cb, double cr, double& ly, double& ocb, double& ocr) {
    const double r = ar * cr, b = ab * cb, g = (-src.kr * r - src.kb * b) / kg;
    ly = dst.kr * r + dkg * g + dst.kb * b;
    ocb = (b - ly) / (2 * (1 - dst.kb));
    ocr = (r - ly) / (2 * (1 - dst.kr));
  };
  std::array<double, 256> luma{};
  for (int v = 0; v < 256; ++v) luma[v] = 16 + 219 * ((v - yo) / ys);
  const std::uint32_t w = f.width(), h = f.height();
  std::uint8_t* y = planes.data();
  std::uint8_t* c = planes.data() + std::size_t{w} * h;
  for (std::uint32_t j = 0; j < h / 2; ++j) {
    std::uint8_t* crow = c + std::size_t{j} * w;
    std::uint8_t* y0 = y + std::size_t{2 * j} * w;
    std::uint8_t* y1 = y0 + w;
    for (std::uint32_t i = 0; i < w / 2; ++i) {
      const double cb = (crow[2 * i] - 128) / cs, cr = (crow[2 * i + 1] - 128) / cs;
      double ly = 0, ocb = 0, ocr = 0;
      out_of(cb, cr, ly, ocb, ocr);
      const double shift = 219 * ly;
      crow[2 * i] = to_byte(128 + 224 * ocb);
      crow[2 * i + 1] = to_byte(128 + 224 * ocr);
      for (std::uint8_t* p : {y0 + 2 * i, y0 + 2 * i + 1, y1 + 2 * i, y1 + 2 * i + 1})
        *p = to_byte(luma[*p] + shift);
    }
  }
}

void copy_rows(std::uint8_t* dst, std::size_t dst_stride, const std::uint8_t* src, int src_stride,
               std::size_t row_bytes, std::uint32_t rows) {
  for (std::uint32_t r = 0; r < rows; ++r)
    std::memcpy(dst + r * dst_stride, src + std::ptrdiff_t{src_stride} * r, row_bytes);
}

// A planar 4:2:0 picture's rows, kept by `keeper`.
PlanarRows rows_of(const AVFrame* s, std::shared_ptr<const void> keeper = {}) {
  return {std::move(keeper),
          s->data[0],
          s->data[1],
          s->data[2],
          static_cast<std::size_t>(s->linesize[0]),
          static_cast<std::size_t>(s->linesize[1])};
}

// The first `w` x `h` (both even) of a planar 4:2:0 picture as NV12: the luma rows copied, each
// chroma row's Cb and Cr interleaved.
void pack_planar(const AVFrame* s, std::uint8_t* y, std::uint8_t* c, std::uint32_t w,
                 std::uint32_t h) {
  pack_planar_rows(rows_of(s), w, h, y, c);
}

DecodeError unsupported(AVPixelFormat fmt) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
  std::string name = d ? d->name : "NONE";
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return DecodeError{DecodeError::Kind::unsupported_pixel_format, 0, name};
}

}  // namespace

AVFrame* FrameConverter::scratch(AVPixelFormat fmt, int w, int h) {
  if (!scaled_) scaled_.reset(av_frame_alloc());
  if (!scaled_) return nullptr;
  AVFrame* f = scaled_.get();
  if (f->format != fmt || f->width != w || f->height != h || !f->data[0]) {
    av_frame_unref(f);
    f->format = fmt;
    f->width = w;
    f->height = h;
    if (av_frame_get_buffer(f, 32) < 0) return nullptr;
  }
  return f;
}

SwsContext* FrameConverter::scaler(const AVFrame* src, AVPixelFormat dst_fmt, bool rgb_source,
                                   int space, bool full) {
  Cache& c = dst_fmt == AV_PIX_FMT_NV12 ? nv12_ : yuva_;
  const auto fmt = static_cast<AVPixelFormat>(src->format);
  if (c.ctx && c.src_fmt == fmt && c.w == src->width && c.h == src->height &&
      c.src_space == space && c.src_full == full)
    return c.ctx.get();
  c.ctx.reset(sws_getContext(src->width, src->height, fmt, src->width, src->height, dst_fmt,
                             SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
  if (!c.ctx) return nullptr;
  c.src_fmt = fmt;
  c.w = src->width;
  c.h = src->height;
  c.src_space = space;
  c.src_full = full;
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  if (rgb_source) {
    // RGB sources are encoded straight into BT.709 limited range by the scaler.
    sws_setColorspaceDetails(c.ctx.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  } else {
    // YUV sources keep their matrix and range here; to_bt709_limited maps them afterwards,
    // since the scaler does not change matrices between YUV formats.
    const int* coeffs = sws_getCoefficients(space);
    sws_setColorspaceDetails(c.ctx.get(), coeffs, full ? 1 : 0, coeffs, full ? 1 : 0, 0, 1 << 16,
                             1 << 16);
  }
  return c.ctx.get();
}

std::expected<void, DecodeError> FrameConverter::convert(const AVFrame* src, DecodedFrame& dst) {
  const auto fmt = static_cast<AVPixelFormat>(src->format);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(fmt);
  if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL) || (desc->flags & AV_PIX_FMT_FLAG_BITSTREAM))
    return std::unexpected(unsupported(fmt));
  if (src->width < 2 || src->height < 2)
    return std::unexpected(DecodeError{DecodeError::Kind::message, 0, "frame smaller than 2 x 2"});
  if (!av::size_acceptable(src->width, src->height))
    return std::unexpected(DecodeError{DecodeError::Kind::message, 0, "frame too large"});

  const bool rgb_source = (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0;
  const bool grey = !rgb_source && desc->nb_components <= 2;
  const bool yuvj = std::strncmp(desc->name, "yuvj", 4) == 0;
  const bool full = !rgb_source && (src->color_range == AVCOL_RANGE_JPEG || yuvj ||
                                    (grey && src->color_range != AVCOL_RANGE_MPEG));
  const int space = grey ? AVCOL_SPC_BT709 : src->colorspace;
  const Matrix m = matrix_of(space, src->height);
  const int sws_space = is_709(m) ? SWS_CS_ITU709 : (m.kr == 0.299 ? SWS_CS_ITU601 : space);
  const bool alpha = av::alpha_capable(fmt);
  const std::uint32_t w = static_cast<std::uint32_t>(src->width) & ~1u;
  const std::uint32_t h = static_cast<std::uint32_t>(src->height) & ~1u;
  if (repack_planar_ && leave_planar_ && leave_planar_->load(std::memory_order_relaxed) && !alpha &&
      fmt == AV_PIX_FMT_YUV420P && !full && is_709(m) && src->linesize[0] > 0 &&
      src->linesize[1] > 0 && src->linesize[1] == src->linesize[2]) {
    // Already the engine's colours: the frame stands for the decoder's own picture, packed only
    // if something reads its planes.
    if (AVFrame* held = av_frame_clone(src)) {
      dst.stand_for(
          w, h,
          rows_of(held, std::shared_ptr<const void>(held, [](AVFrame* f) { av_frame_free(&f); })));
      return {};
    }
  }
  auto planes = dst.reshape(w, h, alpha);
  std::uint8_t* y = planes.data();
  std::uint8_t* c = y + std::size_t{w} * h;

  if (alpha) {
    const AVFrame* s = src;
    if (fmt != AV_PIX_FMT_YUVA420P) {
      SwsContext* ctx = scaler(src, AV_PIX_FMT_YUVA420P, rgb_source, sws_space, full);
      AVFrame* out = ctx ? scratch(AV_PIX_FMT_YUVA420P, src->width, src->height) : nullptr;
      if (!out) return std::unexpected(av::ffmpeg_error(AVERROR_INVALIDDATA));
      if (sws_scale(ctx, src->data, src->linesize, 0, src->height, out->data, out->linesize) < 0)
        return std::unexpected(av::ffmpeg_error(AVERROR_INVALIDDATA));
      s = out;
    }
    pack_planar(s, y, c, w, h);
    copy_rows(c + std::size_t{w} * h / 2, w, s->data[3], s->linesize[3], w, h);
  } else if (fmt == AV_PIX_FMT_NV12) {
    copy_rows(y, w, src->data[0], src->linesize[0], w, h);
    copy_rows(c, w, src->data[1], src->linesize[1], w, h / 2);
  } else if (repack_planar_ && (fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P)) {
    // The scaler, given the same matrix and range on both sides, only moves these bytes: the
    // same move without it.
    pack_planar(src, y, c, w, h);
  } else {
    SwsContext* ctx = scaler(src, AV_PIX_FMT_NV12, rgb_source, sws_space, full);
    if (!ctx) return std::unexpected(av::ffmpeg_error(AVERROR_INVALIDDATA));
    if (w == static_cast<std::uint32_t>(src->width) &&
        h == static_cast<std::uint32_t>(src->height)) {
      // Even sources are scaled straight into the frame's own planes (the scaler's writes past
      // a narrow picture's last row land in the buffer's slack, decode/frame_slack.hpp).
      std::uint8_t* out[4] = {y, c, nullptr, nullptr};
      const int stride[4] = {static_cast<int>(w), static_cast<int>(w), 0, 0};
      if (sws_scale(ctx, src->data, src->linesize, 0, src->height, out, stride) < 0)
        return std::unexpected(av::ffmpeg_error(AVERROR_INVALIDDATA));
    } else {
      AVFrame* out = scratch(AV_PIX_FMT_NV12, src->width, src->height);
      if (!out) return std::unexpected(av::ffmpeg_error(AVERROR(ENOMEM)));
      if (sws_scale(ctx, src->data, src->linesize, 0, src->height, out->data, out->linesize) < 0)
        return std::unexpected(av::ffmpeg_error(AVERROR_INVALIDDATA));
      copy_rows(y, w, out->data[0], out->linesize[0], w, h);
      copy_rows(c, w, out->data[1], out->linesize[1], w, h / 2);
    }
  }
  if (!rgb_source && (full || !is_709(m))) to_bt709_limited(dst, planes, m, full);
  return {};
}

}  // namespace qm_engine::decode
