// The see-through video writer: straight-alpha RGBA pictures become VP9 with an alpha plane in
// a WebM file, without sound. The file appears at its path only once it is finished.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "qm/engine/encode/error.hpp"

namespace qm_engine::encode::alpha {

class AlphaVideoWriter {
 public:
  // `webm` false is the QuickTime choice, which this platform refuses. `crf` is the constant
  // quality handed to the encoder ("24" for videos, "10" for animated pictures).
  // `give_back_zeroed`: the pages its two encoders zeroed on opening and haven't filled go back
  // to the system (VideoEncoderSettings::give_back_zeroed); the same file is written.
  static std::expected<AlphaVideoWriter, EncoderError> open_with_crf(
      const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t fps,
      bool webm, std::string_view crf, bool give_back_zeroed = false);
  static std::expected<AlphaVideoWriter, EncoderError> open(const std::string& path,
                                                            std::uint32_t width,
                                                            std::uint32_t height, std::uint32_t fps,
                                                            bool webm,
                                                            bool give_back_zeroed = false);

  AlphaVideoWriter(AlphaVideoWriter&&) noexcept;
  AlphaVideoWriter& operator=(AlphaVideoWriter&&) noexcept;
  // An unfinished writer removes its unfinished file; an earlier file at the path stays.
  ~AlphaVideoWriter();

  // Exactly width x height x 4 bytes, R G B A, rows top to bottom without padding.
  std::expected<void, EncoderError> write_rgba_frame(std::span<const std::uint8_t> rgba);
  // A picture the frames after it repeat: encoded as a key frame, which each `repeat_frame`
  // after it shows again (a frame of one byte) instead of a picture encoded anew.
  std::expected<void, EncoderError> write_held_rgba_frame(std::span<const std::uint8_t> rgba);
  // The held picture again, until another frame is written; refused after any other frame.
  std::expected<void, EncoderError> repeat_frame();
  // The same picture already converted (BT.709 limited range, chroma weighted by alpha, as
  // the RGBA call converts it): luma and alpha width x height, chroma interleaved Cb Cr,
  // ceil(width / 2) x ceil(height / 2) pairs, every plane without padding.
  std::expected<void, EncoderError> write_yuva_frame(std::span<const std::uint8_t> luma,
                                                     std::span<const std::uint8_t> chroma,
                                                     std::span<const std::uint8_t> alpha);
  // The see-through video carries no sound; kept so every video writer takes the same calls.
  std::expected<void, EncoderError> write_audio(std::span<const float> samples);
  std::expected<void, EncoderError> finish() &&;

  struct State;

 private:
  explicit AlphaVideoWriter(std::unique_ptr<State> state);
  std::expected<void, EncoderError> write_rgba(std::span<const std::uint8_t> rgba, bool held);
  std::unique_ptr<State> state_;
};

}  // namespace qm_engine::encode::alpha
