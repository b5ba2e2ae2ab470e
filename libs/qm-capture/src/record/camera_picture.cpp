/*
 * Brings a camera picture to BGRx bytes with FFmpeg. four_byte() chooses a path by the picture's
 * kind: four-byte pixels pass straight through, raw YUV is described as planes over the caller's
 * bytes, and a JPEG is decoded into planes first. The last two end in State::convert, which writes
 * State::out. That buffer, the scaler and the decoder are kept from call to call, so a converted
 * frame is a view that the next conversion overwrites, and calls on one object must not overlap.
 */
#include "record/camera_picture.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>

namespace qm_capture::record {

struct CameraPictures::State {
  AVCodecContext* jpeg = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* decoded = nullptr;
  SwsContext* scale = nullptr;
  std::vector<std::uint8_t> out;
  bool told = false;

  // FFmpeg's free functions accept null, so a State that never met a JPEG or YUV picture is torn
  // down by the same calls.
  ~State() {
    sws_freeContext(scale);
    av_frame_free(&decoded);
    av_packet_free(&packet);
    avcodec_free_context(&jpeg);
  }

  // Prints one message in the object's lifetime, whichever comes first; a camera that keeps
  // sending bad pictures would otherwise fill stderr.
  void tell(const char* what) {
    if (told) return;
    told = true;
    std::fprintf(stderr, "[capture] camera picture: %s\n", what);
  }

  bool open_jpeg() {
    if (jpeg) return true;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (!codec) return false;
    jpeg = avcodec_alloc_context3(codec);
    packet = av_packet_alloc();
    decoded = av_frame_alloc();
    if (!jpeg || !packet || !decoded) return false;
    return avcodec_open2(jpeg, codec, nullptr) >= 0;
  }

  // The planes given, `format` of `width` x `height`, into `out` as BGRx.
  bool convert(AVPixelFormat format, bool full_range, int width, int height,
               const std::uint8_t* const planes[], const int strides[]) {
    // Keeps the context while size and format stay the same and replaces it when they change.
    // Source and target sizes are equal, so just the pixel format changes.
    scale = sws_getCachedContext(scale, width, height, format, width, height, AV_PIX_FMT_BGR0,
                                 SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                 nullptr, nullptr);
    if (!scale) return false;
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    // Set on each call, since a kept context may carry the range of an earlier picture. The output
    // is full-range RGB; 0 and 1 << 16 leave brightness, contrast and saturation as they are.
    sws_setColorspaceDetails(scale, bt601, full_range ? 1 : 0, bt601, 1, 0, 1 << 16, 1 << 16);
    out.resize(static_cast<std::size_t>(width) * height * 4);
    std::uint8_t* to[4] = {out.data(), nullptr, nullptr, nullptr};
    const int to_stride[4] = {width * 4, 0, 0, 0};
    return sws_scale(scale, planes, strides, 0, height, to, to_stride) == height;
  }
};

CameraPictures::CameraPictures() : state_(std::make_unique<State>()) {}
CameraPictures::~CameraPictures() = default;

namespace {

// A JPEG decoder's full-range formats as their plain ones (the range is passed on its own).
AVPixelFormat plain_of(AVPixelFormat f) {
  switch (f) {
    case AV_PIX_FMT_YUVJ420P:
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      return AV_PIX_FMT_YUV411P;
    default:
      return f;
  }
}

}  // namespace

std::optional<pw::VideoFrame> CameraPictures::four_byte(const pw::VideoFrame& frame) {
  State& st = *state_;
  const int w = static_cast<int>(frame.width);
  const int h = static_cast<int>(frame.height);
  const std::uint8_t* data = frame.bytes.data();
  pw::VideoFrame out;
  out.order = pw::PixelOrder::bgrx;
  switch (frame.kind) {
    case pw::PictureKind::four_byte:
      // This result still views the caller's bytes, not State::out.
      return frame;
    case pw::PictureKind::yuy2: {
      const std::uint8_t* planes[4] = {data, nullptr, nullptr, nullptr};
      const int strides[4] = {static_cast<int>(frame.stride), 0, 0, 0};
      if (!st.convert(AV_PIX_FMT_YUYV422, false, w, h, planes, strides)) return std::nullopt;
      break;
    }
    case pw::PictureKind::nv12:
    case pw::PictureKind::i420: {
      // Chroma sides round up: a 5 x 3 picture has 15 luma bytes and two 3 x 2 chroma planes, so
      // 15 + 2 * 6 = 27 bytes are needed.
      const std::size_t cw = (frame.width + 1) / 2;
      const std::size_t ch = (frame.height + 1) / 2;
      const std::size_t luma = static_cast<std::size_t>(frame.width) * frame.height;
      const bool nv12 = frame.kind == pw::PictureKind::nv12;
      if (frame.bytes.size() < luma + 2 * cw * ch) return std::nullopt;
      const std::uint8_t* planes[4] = {data, data + luma, nv12 ? nullptr : data + luma + cw * ch,
                                       nullptr};
      const int strides[4] = {w, static_cast<int>(nv12 ? 2 * cw : cw),
                              nv12 ? 0 : static_cast<int>(cw), 0};
      if (!st.convert(nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P, false, w, h, planes, strides))
        return std::nullopt;
      break;
    }
    case pw::PictureKind::mjpg: {
      if (!st.open_jpeg()) {
        st.tell("FFmpeg has no mjpeg decoder");
        return std::nullopt;
      }
      // The packet is allocated by FFmpeg and filled by copy because decoders may read past the
      // data and need the zeroed padding that av_new_packet adds.
      if (av_new_packet(st.packet, static_cast<int>(frame.bytes.size())) < 0) return std::nullopt;
      std::memcpy(st.packet->data, data, frame.bytes.size());
      const int sent = avcodec_send_packet(st.jpeg, st.packet);
      av_packet_unref(st.packet);
      if (sent < 0 || avcodec_receive_frame(st.jpeg, st.decoded) < 0) {
        st.tell("a JPEG picture didn't decode");
        return std::nullopt;
      }
      AVFrame* f = st.decoded;
      const auto format = static_cast<AVPixelFormat>(f->format);
      // plain_of() changes just the full-range formats, so a changed format means full range; a
      // decoder may also give a plain format and say so in color_range.
      const bool full = plain_of(format) != format || f->color_range == AVCOL_RANGE_JPEG;
      const std::uint8_t* planes[4] = {f->data[0], f->data[1], f->data[2], f->data[3]};
      const bool ok = st.convert(plain_of(format), full, f->width, f->height, planes, f->linesize);
      // The size comes from the JPEG itself, not from the stream's frame, and must be read before
      // av_frame_unref resets it.
      const int dw = f->width;
      const int dh = f->height;
      av_frame_unref(f);
      if (!ok) return std::nullopt;
      out.width = static_cast<std::uint32_t>(dw);
      out.height = static_cast<std::uint32_t>(dh);
      out.stride = out.width * 4;
      out.bytes = st.out;
      return out;
    }
  }
  out.width = frame.width;
  out.height = frame.height;
  out.stride = frame.width * 4;
  out.bytes = st.out;
  return out;
}

}  // namespace qm_capture::record
