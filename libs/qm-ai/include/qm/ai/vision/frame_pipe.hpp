// Frames of a video as the converter program writes them to a pipe: binary portable pixmaps
// ("P6", colour) or graymaps ("P5", grey), one after another. Headers and frames have bounded
// sizes, and a converter that stops answering is ended rather than waited on for ever.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "qm/ai/vision/vision_error.hpp"

namespace qm_ai::vision {

struct PixelFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<unsigned char> pixels;  // width × height × channels, rows top to bottom
};

// The largest frame accepted from a pipe, in bytes (an 8192 × 8192 colour frame).
inline constexpr std::uint64_t largest_frame_bytes = 8192ull * 8192ull * 3ull;

// Reads bytes through an 8192-byte buffer from a source that answers like read(2): a count, 0 at
// the end, or an error.
class FrameStream {
 public:
  using Source =
      std::function<std::expected<std::size_t, std::error_code>(std::span<unsigned char>)>;
  explicit FrameStream(Source source) : source_(std::move(source)) {}
  // The next byte, none at the end of the stream.
  std::expected<std::optional<unsigned char>, std::error_code> next_byte();
  // Exactly `into.size()` bytes; a stream that ends first is an error.
  std::expected<void, std::error_code> read_exact(std::span<unsigned char> into);

 private:
  std::expected<bool, std::error_code> fill();
  Source source_;
  std::vector<unsigned char> buffer_ = std::vector<unsigned char>(8192);
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

// The next frame of the stream with this magic ("P6" with 3 channels, "P5" with 1); none at the
// end of the stream.
std::expected<std::optional<PixelFrame>, VisionError> read_pixel_frame(FrameStream& stream,
                                                                       std::string_view magic,
                                                                       unsigned channels);

// The converter started for a frame stream: its arguments are given whole by the caller. Each
// read waits at most `answer_within`; a converter silent for longer is ended and the read fails
// with "the frame converter stopped answering".
class Converter {
 public:
  static std::expected<Converter, VisionError> start(
      const std::vector<std::string>& args,
      std::chrono::milliseconds answer_within = std::chrono::seconds(60));
  Converter(Converter&&) noexcept;
  ~Converter();  // a converter still running is ended and waited for
  FrameStream& stream();
  // read_pixel_frame on the converter's stream; a converter that went silent is reported so.
  std::expected<std::optional<PixelFrame>, VisionError> read_frame(std::string_view magic,
                                                                   unsigned channels);
  int wait();
  void stop();
  bool running();

  // The program started, for tests that stand a script in for the converter.
  static void set_program_for_tests(std::optional<std::string> program);

 private:
  struct State;
  explicit Converter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The converter's argument list for frames: "-hide_banner -loglevel error" + middle +
// "-f image2pipe -c:v ppm|pgm pipe:1".
std::vector<std::string> converter_args(const std::vector<std::string>& middle, bool grey);

}  // namespace qm_ai::vision
