// The engine's share of proxy media, the light copies of heavy videos the editor previews in
// their place: the stages a proxy job runs on threads of its own (decode, then scale, then its
// encoder loop), the encoder it opens, the rotation the copy keeps, the source's frame rate, and
// whether a proxy on disk covers its whole source. The job makes the channels between the
// stages; a stage sends through a callable that answers false once the next stage has hung up.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "qm/engine/decode/decode_error.hpp"

struct AVFrame;
struct AVCodecContext;
struct AVFormatContext;

namespace qm_engine::proxy {

// Why a stage or the encoder's set-up failed.
struct Ffmpeg {  // "ffmpeg: " and FFmpeg's own text of its error code
  int code = 0;
  bool operator==(const Ffmpeg&) const = default;
};
struct Decode {  // "decode: " and the decoder's text ("decode: no video stream")
  decode::DecodeError error;
  bool operator==(const Decode&) const = default;
};
struct NoH264Encoder {  // the named encoder, or its device, is not there
  bool operator==(const NoH264Encoder&) const = default;
};
struct ProxyShort {  // "the proxy covers only 8.5s of 10.0s"
  float covered_s = 0;
  float total_s = 0;
  bool operator==(const ProxyShort&) const = default;
};
using EngineError = std::variant<Ffmpeg, Decode, NoH264Encoder, ProxyShort>;
std::string to_text(const EngineError& error);

struct FrameFree {
  void operator()(AVFrame* frame) const noexcept;
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// One frame between the stages, with its presentation time.
struct TimedFrame {
  FramePtr frame;
  std::int64_t t_us = 0;
};

using SendFrame = std::function<bool(TimedFrame)>;           // false: the next stage is gone
using ReceiveFrame = std::function<std::optional<TimedFrame>()>;  // none: the input has ended

// The best video stream's average rate, rounded to whole frames (halves away from zero) and held
// to 1..240; none when the file can't be opened, has no video or no usable rate.
std::optional<std::uint32_t> source_fps(const std::filesystem::path& path);

// An opened encoder, with the hardware device and frame pool a hardware encoder draws from.
class ProxyEncoder {
 public:
  ProxyEncoder(ProxyEncoder&&) noexcept;
  ProxyEncoder& operator=(ProxyEncoder&&) noexcept;
  ~ProxyEncoder();
  AVCodecContext* context() const;
  // Whether the encoder draws its frames from a hardware pool (VAAPI, Vulkan).
  bool hardware() const;
  // A software NV12 frame copied into a fresh surface of that pool, with its timestamp.
  std::expected<AVFrame*, EngineError> upload_hardware_frame(const AVFrame& frame);

 private:
  friend std::expected<ProxyEncoder, EngineError> open_encoder(const std::string&, std::uint32_t,
                                                               std::uint32_t, std::uint32_t, bool);
  struct State;
  explicit ProxyEncoder(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

// "h264_vaapi" and "h264_vulkan" draw NV12 frames from a pool of 8 on their device, "libvpx-vp9"
// takes yuv420p, other software encoders NV12; BT.709 limited range, µs time base, 4 Mb/s, a key
// frame every half second, no B-frames.
std::expected<ProxyEncoder, EngineError> open_encoder(const std::string& name, std::uint32_t width,
                                                      std::uint32_t height, std::uint32_t fps,
                                                      bool global_header);

// The input's rotation (its best video stream's display matrix), put on the output's first stream.
void copy_display_matrix(const AVFormatContext& input, AVFormatContext& output);

// The decode stage: the source's frames in time order as NV12, each later than the one before (a
// frame that is not is dropped); packets the codec refuses (a damaged file) are passed over.
// `hardware`: decoded on a VA-API or Vulkan device where one opens for the codec (where none
// does, it says so on standard error and decodes in software); a hardware decoder that fails
// goes on in software from just after the last frame sent.
std::expected<void, EngineError> decode_source(const std::filesystem::path& path, bool hardware,
                                               const SendFrame& sink);

// The scale stage: every frame bilinearly into NV12 of width × height, with its time.
std::expected<void, EngineError> scale_frames(const ReceiveFrame& source, const SendFrame& sink,
                                              std::uint32_t width, std::uint32_t height);

// "clip.mp4" → "clip.whole": the marker beside a proxy that has been found whole.
std::filesystem::path whole_marker_path(const std::filesystem::path& proxy);
// A proxy more than a second shorter than `expected_us` (above 0) is too short; one that can't be
// probed, or has no length, passes.
std::expected<void, EngineError> check_covers(const std::filesystem::path& proxy,
                                              std::int64_t expected_us);
// The marker, else `check_covers` (0 without an expected length).
bool is_whole(const std::filesystem::path& proxy, std::optional<std::int64_t> expected_us);

}  // namespace qm_engine::proxy
