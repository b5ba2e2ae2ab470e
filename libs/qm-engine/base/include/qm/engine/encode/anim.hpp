// The animated picture writer: an export as a looping GIF or an animated WebP with lossless
// frames, without sound. Frames arrive as the NV12 planes the video writers get (BT.709 limited
// range) or, for a see-through export, as straight RGBA. Each frame goes to disk as it comes (or
// a few frames later, when they may be coded ahead on other threads), so memory stays flat
// however long the export is; the file appears at its path only once it is finished, and an
// earlier file there survives a failed or abandoned export. Each frame after the first stores
// only the rectangle that changed since the frame before (a frame that changes nothing, one
// pixel); a see-through GIF, whose frames clear the picture before the next, stores whole frames,
// and one that repeats the frame before is written again from that frame's bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace qm_engine::encode::anim {

enum class AnimKind : std::uint8_t { gif = 0, webp = 1 };

// The largest canvas side each format can store: GIF keeps sides in 16 bits, a lossless WebP
// frame in 14.
inline constexpr std::uint32_t gif_max_side = 65535;
inline constexpr std::uint32_t webp_max_side = 16384;
// A WebP file is one RIFF chunk whose size field has 32 bits.
inline constexpr std::uint64_t webp_max_bytes = 0xFFFFFFFFull;

struct IoError {
  std::string text;  // the system's own words
  bool operator==(const IoError&) const = default;
};
struct GifError {
  std::string message;
  bool operator==(const GifError&) const = default;
};
struct WebpError {
  std::string message;
  bool operator==(const WebpError&) const = default;
};
using AnimError = std::variant<IoError, GifError, WebpError>;

// "gif: ..." and "webp: ..."; an I/O error in the system's words.
std::string to_text(const AnimError& error);

// One frame's NV12 planes: luma width x height bytes, chroma one Cb, Cr pair per 2 x 2 block
// (rows of width bytes, one per two picture rows); rows packed without padding.
struct AnimFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> luma;
  std::span<const std::uint8_t> chroma;
};

// A frame's duration in ms: 1000 / max(fps, 1), never below 10.
std::uint32_t delay_ms(std::uint32_t fps);
// The GIF delay of a frame, hundredths of a second: max(delay / 10, 2).
std::uint16_t gif_delay(std::uint32_t delay_ms);

// BT.709 limited-range NV12 to packed RGB (3 bytes a pixel).
void nv12_to_rgb(const AnimFrame& frame, std::span<std::uint8_t> rgb);

// Why an export of this size cannot be written in the format, naming the limit; none when it
// can. Checked before the first frame.
std::optional<AnimError> refusal(AnimKind kind, std::uint64_t width, std::uint64_t height);

// How many frames an export lets the writer code ahead on threads of its own: a few, leaving
// most of the machine to the renderer drawing the next frames.
std::uint32_t frames_ahead();

class AnimWriter {
 public:
  // `alpha`: frames come as RGBA and keep their transparency. `ahead`: how many frames may be
  // still coding, on other threads, when add_frame returns (at most 8); with 0 each frame is in
  // the file by then. An error of a frame coded ahead is answered by a later call.
  static std::expected<AnimWriter, AnimError> open(const std::string& path, std::uint32_t width,
                                                  std::uint32_t height, std::uint32_t fps,
                                                  AnimKind kind, bool alpha = false,
                                                  std::uint32_t ahead = 0);

  AnimWriter(AnimWriter&&) noexcept;
  AnimWriter& operator=(AnimWriter&&) noexcept;
  // An unfinished writer removes its unfinished file; an earlier file at the path stays.
  ~AnimWriter();

  std::uint32_t delay() const;

  std::expected<void, AnimError> add_frame(const AnimFrame& frame);
  // Exactly width x height x 4 bytes, R G B A with straight alpha, rows top to bottom.
  std::expected<void, AnimError> add_rgba_frame(std::span<const std::uint8_t> rgba);
  std::expected<void, AnimError> finish() &&;

  struct State;

 private:
  explicit AnimWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qm_engine::encode::anim
