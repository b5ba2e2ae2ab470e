// Hardware surfaces for VA-API and Vulkan encoders: a pool of NV12 surfaces of the output size
// and one frame reused for every upload.
#pragma once

#include <cstdint>
#include <expected>

extern "C" {
#include <libavutil/hwcontext.h>
}

#include "encode/ffmpeg_handles.hpp"

namespace qm_engine::encode {

class HardwareFrames {
 public:
  static std::expected<HardwareFrames, EncoderError> create(AVHWDeviceType type,
                                                            std::uint32_t width,
                                                            std::uint32_t height);

  // Copies a system-memory frame into a fresh pool surface held by the upload frame.
  std::expected<AVFrame*, EncoderError> upload(const AVFrame& source);

  AVPixelFormat pixel_format() const { return pixel_format_; }
  AVBufferRef* frames_context() const { return frames_.get(); }

 private:
  FramePtr upload_;
  BufferPtr device_;
  BufferPtr frames_;
  AVPixelFormat pixel_format_ = AV_PIX_FMT_NONE;
};

}  // namespace qm_engine::encode
