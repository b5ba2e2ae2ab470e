// What a CodecFrame holds (FFmpeg's frame and its time), and the stream a decoder reads, for
// the writers that take codec frames as they are. Only the decode and encode modules
// include this.
#pragma once

#include <cstdint>

#include "decode/av_util.hpp"
#include "qm/engine/decode/video_decoder.hpp"

namespace qm_engine::decode {

struct CodecFrame::State {
  av::Frame frame{av_frame_alloc()};
  std::int64_t time_us = 0;
  bool filled = false;
};

// The file and the stream a decoder reads.
struct DecoderAccess {
  static const AVFormatContext& input(const VideoDecoder& decoder);
  static const AVStream& stream(const VideoDecoder& decoder);
};

// FFmpeg's frame of a filled CodecFrame.
inline const AVFrame& av_frame_of(const CodecFrame& frame) { return *frame.state().frame; }

}  // namespace qm_engine::decode
