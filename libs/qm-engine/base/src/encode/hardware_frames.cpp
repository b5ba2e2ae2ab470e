/*
 * Opens a VA-API or Vulkan device with a pool of NV12 surfaces, then copies system-memory pictures
 * into them one at a time through a single reused frame, so the pointer an upload returns holds
 * its picture only until the next upload.
 */
#include "encode/hardware_frames.hpp"

namespace qm_engine::encode {

std::expected<HardwareFrames, EncoderError> HardwareFrames::create(AVHWDeviceType type,
                                                                   std::uint32_t width,
                                                                   std::uint32_t height) {
  HardwareFrames hw;
  if (type == AV_HWDEVICE_TYPE_VAAPI)
    hw.pixel_format_ = AV_PIX_FMT_VAAPI;
  else if (type == AV_HWDEVICE_TYPE_VULKAN)
    hw.pixel_format_ = AV_PIX_FMT_VULKAN;
  else
    return std::unexpected<EncoderError>(Unavailable{"hardware frames"});

  hw.upload_.reset(av_frame_alloc());
  if (!hw.upload_) return ffmpeg_failure(AVERROR(ENOMEM));
  AVBufferRef* device = nullptr;
  if (const int rc = av_hwdevice_ctx_create(&device, type, nullptr, nullptr, 0); rc < 0)
    return ffmpeg_failure(rc);
  hw.device_.reset(device);
  hw.frames_.reset(av_hwframe_ctx_alloc(device));
  if (!hw.frames_) return ffmpeg_failure(AVERROR(ENOMEM));
  auto* frames = reinterpret_cast<AVHWFramesContext*>(hw.frames_->data);
  // The pool's description must be complete before av_hwframe_ctx_init, which builds the surfaces
  // from it.
  frames->format = hw.pixel_format_;
  frames->sw_format = AV_PIX_FMT_NV12;
  frames->width = static_cast<int>(width);
  frames->height = static_cast<int>(height);
  frames->initial_pool_size = 8;
  if (const int rc = av_hwframe_ctx_init(hw.frames_.get()); rc < 0) return ffmpeg_failure(rc);
  return hw;
}

std::expected<AVFrame*, EncoderError> HardwareFrames::upload(const AVFrame& source) {
  // Gives the last surface back to the pool; an encoder still using it holds a reference of its
  // own.
  av_frame_unref(upload_.get());
  if (const int rc = av_hwframe_get_buffer(frames_.get(), upload_.get(), 0); rc < 0)
    return ffmpeg_failure(rc);
  if (const int rc = av_hwframe_transfer_data(upload_.get(), &source, 0); rc < 0)
    return ffmpeg_failure(rc);
  // The transfer copies pixels only, so the time stamp has to be carried over.
  upload_->pts = source.pts;
  return upload_.get();
}

}  // namespace qm_engine::encode
