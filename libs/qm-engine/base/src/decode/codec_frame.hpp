// What a CodecFrame holds (FFmpeg's frame and its time), and the stream a decoder reads, for
// the writers that take codec frames as they are. Only the decode and encode modules
// include this.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "decode/av_util.hpp"
#include "qm/engine/decode/video_decoder.hpp"

namespace qm_engine::decode {

struct CodecFrame::State {
  av::Frame frame{av_frame_alloc()};
  std::int64_t time_us = 0;
  bool filled = false;
};

// The file and the stream a decoder reads, and the frames of sample times.
struct DecoderAccess {
  static const AVFormatContext& input(const VideoDecoder& decoder);
  static const AVStream& stream(const VideoDecoder& decoder);
  // The key point a seek to t lands on, by its time in the file's index (its decoding time, which
  // may come a little before the time it shows); none when the index holds none (the file is
  // then read from its start).
  static std::optional<std::int64_t> key_point_before(const VideoDecoder& decoder,
                                                      std::int64_t t_us);
  // The frame showing at each of the ascending times, each the one frames_at gives for it. The
  // decoder seeks to the key point before a time unless decoding on from where it stands reads
  // less; only the frames answered are converted, and an H.264 frame no other frame refers to is
  // not decoded once a frame read before it is later and still shows by the earliest time left,
  // since it can then be the frame of none of them.
  static std::expected<std::vector<std::optional<DecodedFrame>>, DecodeError> frames_showing_at(
      VideoDecoder& decoder, std::span<const std::int64_t> ascending_us);
};

// FFmpeg's frame of a filled CodecFrame.
inline const AVFrame& av_frame_of(const CodecFrame& frame) { return *frame.state().frame; }

}  // namespace qm_engine::decode
