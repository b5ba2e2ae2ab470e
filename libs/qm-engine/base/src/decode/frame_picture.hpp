// A decoded FFmpeg picture as straight 8-bit RGBA, shared by the codec frames and the animated
// picture reader. Only the decode module includes this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "decode/av_util.hpp"
#include "qm/engine/picture/picture.hpp"

namespace qm_engine::sprite {

// A media file opened with its best video stream, whose size is one a decoder may be given.
struct VideoInput {
  decode::av::Input input;
  int stream = -1;
  const AVStream* video() const { return input->streams[stream]; }
};
std::optional<VideoInput> open_video(const std::string& path);

// Reduced by area averaging so the longer side is at most max(size, 16) (never enlarged); YUV
// pictures read in their own matrix (untagged: BT.601 up to 576 lines, else BT.709) and range.
std::optional<Picture> frame_picture(const AVFrame& frame, std::uint32_t size);

}  // namespace qm_engine::sprite
