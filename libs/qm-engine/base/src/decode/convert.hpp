// Turns whatever FFmpeg decoded into the engine's picture layout (NV12, BT.709 limited range,
// even size, optional straight alpha).
#pragma once

#include <atomic>
#include <expected>
#include <memory>

#include "decode/av_util.hpp"
#include "qm/engine/decode/decoded_frame.hpp"

namespace qm_engine::decode {

class FrameConverter {
 public:
  // `repack_planar` false sends planar 4:2:0 pictures through the scaler as well, as every
  // other format goes (for comparing the two).
  explicit FrameConverter(bool repack_planar = true) : repack_planar_(repack_planar) {}

  // Converts `src` into `dst` (its buffer reused when it is dst's own). The caller has stamped
  // dst's time. Scalers follow the source's shape: a size or format change mid-stream builds a
  // new one.
  std::expected<void, DecodeError> convert(const AVFrame* src, DecodedFrame& dst);

  // While `*on` holds, a planar 4:2:0 picture already in BT.709 limited range is not packed: the
  // frame stands for the decoder's picture (`DecodedFrame::stand_for`).
  void leave_planar_while(std::shared_ptr<const std::atomic<bool>> on) {
    leave_planar_ = std::move(on);
  }

 private:
  struct Cache {
    av::Scaler ctx;
    AVPixelFormat src_fmt = AV_PIX_FMT_NONE;
    int w = 0;
    int h = 0;
    int src_space = -1;
    bool src_full = false;
  };
  SwsContext* scaler(const AVFrame* src, AVPixelFormat dst_fmt, bool rgb_source, int space,
                     bool full);
  AVFrame* scratch(AVPixelFormat fmt, int w, int h);

  bool repack_planar_ = true;
  std::shared_ptr<const std::atomic<bool>> leave_planar_;
  Cache nv12_;
  Cache yuva_;
  av::Frame scaled_;
};

}  // namespace qm_engine::decode
