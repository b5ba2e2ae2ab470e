// FFmpeg handles with owners, error texts and the pixel-format tests shared by the decoder,
// the probe, the animated-picture reader and the sound readers. Only the decode and encode
// modules include this.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>
#include <string_view>

#include "qm/engine/decode/decode_error.hpp"

namespace qm_engine::decode::av {

struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Scaler = std::unique_ptr<SwsContext, ScalerFree>;

// FFmpeg's own text for an error code.
std::string error_text(int code);
inline DecodeError ffmpeg_error(int code) {
  return DecodeError{DecodeError::Kind::ffmpeg, code, error_text(code)};
}

// avformat_open_input for a file on this computer: only containers of one file's own media and
// only the file protocol, so a playlist or list file can't make FFmpeg read other paths.
int open_local_file(AVFormatContext** context, const std::string& path);

// Opens a file (as `open_local_file`) and reads its stream information; nullptr and the code on
// failure. FFmpeg's own log is kept to errors, so probing many files does not flood standard error.
Input open_input(const std::string& path, int& error);

// A decoder opened on a stream's parameters (no options), or nullptr.
Codec open_stream_decoder(const AVStream* stream, int threads);

// Formats that carry coverage: four components, grey with alpha ("ya..."), or a palette.
bool alpha_capable(AVPixelFormat fmt);

// The stream metadata "alpha_mode" (or "ALPHA_MODE") is exactly "1".
bool alpha_tagged(const AVStream* stream);

// Sides beyond this are refused before any picture buffer is made: a corrupt or hostile header
// must not make us allocate gigabytes.
inline constexpr int max_side = 16384;
inline bool size_acceptable(int w, int h) {
  return w > 0 && h > 0 && w <= max_side && h <= max_side;
}

}  // namespace qm_engine::decode::av
