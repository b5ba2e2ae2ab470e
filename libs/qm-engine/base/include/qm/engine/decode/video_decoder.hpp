// The engine's one reader of pictures from media files: video, animated pictures and stills, on
// the file's main video stream, giving DecodedFrames. One decoder serves one file and one reader
// at a time; it has no locking of its own and may move between threads.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "qm/engine/decode/decode_error.hpp"
#include "qm/engine/decode/decoded_frame.hpp"

namespace qm_engine::decode {

// The frame to show at a time and the frame after it.
struct FramePair {
  std::optional<DecodedFrame> first;
  std::optional<DecodedFrame> second;
};

class VideoDecoder {
 public:
  // Opens the best video stream of a file. Decoding is done in software with frame threads;
  // `hw_wanted` is recorded, and `hardware()` tells whether hardware decoding is in use.
  static std::expected<VideoDecoder, DecodeError> open(const std::string& path, bool hw_wanted);

  VideoDecoder(VideoDecoder&&) noexcept;
  VideoDecoder& operator=(VideoDecoder&&) noexcept;
  ~VideoDecoder();

  bool hardware() const;
  bool has_alpha() const;
  bool is_still() const;
  // The stream's average frame rate; 0/0 when unknown.
  int frame_rate_num() const;
  int frame_rate_den() const;
  // The coded size of the stream (before taking down to even).
  std::uint32_t width() const;
  std::uint32_t height() const;

  // The next frame in presentation order; nothing at the end of the stream.
  std::expected<std::optional<DecodedFrame>, DecodeError> next_frame();
  // The same into a caller's frame whose buffer is reused: true filled, false end of stream
  // (the frame is left untouched).
  std::expected<bool, DecodeError> next_frame_into(DecodedFrame& frame);
  // The last frame at or before t + 2 ms (the first frame when every frame is later) and the
  // frame after it; the decoder then stands just after them. A still picture answers its one
  // frame for every t.
  std::expected<FramePair, DecodeError> frames_at(std::int64_t t_us);
  // The frame showing at t: frames_at(t).first.
  std::expected<std::optional<DecodedFrame>, DecodeError> seek_frame(std::int64_t t_us);

  // Frames decoded since the decoder was opened (every frame received from the codec).
  std::uint64_t frames_decoded() const;

 private:
  struct State;
  explicit VideoDecoder(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

// The process-wide hardware-decoding switch ("editor.hwDecode"), on at start.
void set_hw_decode_enabled(bool on);
bool hw_decode_enabled();

}  // namespace qm_engine::decode
