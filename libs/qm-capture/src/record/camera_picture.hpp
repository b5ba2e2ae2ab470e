// A camera's picture in four-byte pixels: YUY2, NV12 and I420 pictures are converted and MJPG
// pictures decoded (FFmpeg's mjpeg decoder) first. Camera YUV is read as BT.601: limited range
// for the raw formats, full range for JPEG, as cameras send them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pw/video_stream.hpp"

namespace qm_capture::record {

class CameraPictures {
 public:
  CameraPictures();
  ~CameraPictures();
  CameraPictures(const CameraPictures&) = delete;
  CameraPictures& operator=(const CameraPictures&) = delete;

  // `frame` itself when it already is in four-byte pixels; otherwise the converted picture,
  // whose bytes stay valid until the next call. None when the picture can't be read.
  std::optional<pw::VideoFrame> four_byte(const pw::VideoFrame& frame);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace qm_capture::record
