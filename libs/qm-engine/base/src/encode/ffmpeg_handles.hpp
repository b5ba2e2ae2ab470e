// Owning handles for the FFmpeg objects the writer keeps, and the error shorthand.
#pragma once

#include <memory>
#include <expected>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include "qm/engine/encode/error.hpp"
#include "qm/engine/memory/shortage.hpp"

namespace qm_engine::encode {

struct CodecContextFree {
  void operator()(AVCodecContext* c) const noexcept { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const noexcept { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct BufferUnref {
  void operator()(AVBufferRef* b) const noexcept { av_buffer_unref(&b); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using BufferPtr = std::unique_ptr<AVBufferRef, BufferUnref>;

// Codec libraries that couldn't allocate often say only that something was invalid or went
// wrong (or return -1, which reads as EPERM; an encoder wrapper says the data was invalid):
// while the process has no room left, that is named as the memory it ran out of.
inline std::unexpected<EncoderError> ffmpeg_failure(int code) {
  if ((code == AVERROR(EINVAL) || code == -1 || code == AVERROR_INVALIDDATA ||
       code == AVERROR_UNKNOWN || code == AVERROR_EXTERNAL) &&
      memory_short())
    code = AVERROR(ENOMEM);
  return std::unexpected<EncoderError>(Ffmpeg{code});
}

}  // namespace qm_engine::encode
