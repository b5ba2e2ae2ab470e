// Why a video decoder could not open a file or give a frame.
#pragma once

#include <string>

namespace qm_engine::decode {

struct DecodeError {
  enum class Kind { ffmpeg, no_video_stream, unsupported_pixel_format, message, stuck };
  Kind kind = Kind::ffmpeg;
  int av_code = 0;     // FFmpeg's error code, for Kind::ffmpeg
  std::string detail;  // FFmpeg's text, the pixel format's name, or the message

  // "ffmpeg: ...", "no video stream", "unsupported pixel format YUV422P10LE",
  // "video decoder: ...", "video decoder: no answer within N s" (detail "N").
  std::string text() const;
  bool operator==(const DecodeError&) const = default;
};

}  // namespace qm_engine::decode
