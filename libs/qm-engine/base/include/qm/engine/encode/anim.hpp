// The animated picture writer: an export as a looping GIF or an animated WebP with lossless
// frames, without sound. Frames arrive as the NV12 planes the video writers get (BT.709 limited
// range) or, for a see-through export, as straight RGBA. Each frame goes to disk as it comes (or
// a few frames later, when they may be coded ahead on other threads), so memory stays flat
// however long the export is; the file appears at its path only once it is finished, and an
// earlier file there survives a failed or abandoned export. Each frame after the first stores
// only the rectangle that changed since the frame before (a frame that changes nothing, one
// pixel); a see-through GIF, whose frames clear the picture before the next, stores whole frames,
// and one that repeats the frame before is written again from that frame's bytes. Each frame's
// delay is put in as it is written, in order, so the delays add up to the frames' true times.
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

// The delays of frames shown one after another at `fps` (0 counts as 1), in the format's units:
// hundredths of a second for GIF, ms for WebP. Each frame ends at its true end time rounded to
// a unit, so the rounding is carried from frame to frame and the delays add up to the true
// times; a delay is never below what players honour (GIF 2, WebP 10), so past 50 (GIF) or 100
// (WebP) frames a second the picture plays slower.
class FrameDelays {
 public:
  FrameDelays(AnimKind kind, std::uint32_t fps);
  // The delay of the next frame.
  std::uint32_t next();

 private:
  std::uint64_t units_per_second_ = 100;
  std::uint64_t least_ = 2;
  std::uint64_t fps_ = 1;
  std::uint64_t frames_ = 0;  // frames timed so far
  std::uint64_t shown_ = 0;   // their delays added up
};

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
