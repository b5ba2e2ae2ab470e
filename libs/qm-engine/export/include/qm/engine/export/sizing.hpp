// Pixel sizes, file kinds and placement of an export. `export` is a keyword, so the area's
// namespace is `export_`.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "qm/core/model/project/aspect.hpp"

namespace qm_engine::export_ {

using qm_core::model::project::Aspect;

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// Output sides are even and within these bounds; anything else is refused before any work.
inline constexpr std::uint32_t min_side = 2;
inline constexpr std::uint32_t max_side = 8192;

// The model canvas of an aspect: 1080 on the short side (1920 x 1080 for 16:9).
Size canvas_size(const Aspect& aspect);

// What the caller asked for; the size follows the aspect when a side is left out.
struct SizeRequest {
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  // The given size names the short edge of the footage's own shape (the aspect passed in).
  bool match_source_aspect = false;
};

// The even pixel size of an export, or the text saying why it cannot be made.
std::expected<Size, std::string> output_size(const SizeRequest& request, const Aspect& aspect);

// The text of a size outside the bounds.
std::string size_error(std::uint64_t width, std::uint64_t height);

enum class AnimatedKind : std::uint8_t { none, gif, webp };

struct FileKind {
  std::string_view extension;
  AnimatedKind animated = AnimatedKind::none;
  bool quicktime = false;
  bool operator==(const FileKind&) const = default;
};

// "mov"/"mov_alpha", "gif", "webp", "webm", "svg", "lottie"; anything else is an MP4.
FileKind file_kind(std::optional<std::string_view> format);

// Where a picture sits at its own size (never enlarged, centred): [x, y, w, h] in canvas
// fractions; the whole canvas when a size is degenerate.
std::array<double, 4> fit_rect(std::uint32_t canvas_width, std::uint32_t canvas_height,
                               std::uint32_t picture_width, std::uint32_t picture_height);

// The engines an export request may name for its speech (transcription) and its voice.
enum class SpeechEngine : std::uint8_t { on_device = 0, elevenlabs = 1, groq = 2, whisper = 3 };
enum class VoiceEngine : std::uint8_t { system = 0, elevenlabs = 1 };

// "on_device", "elevenlabs", "groq", "whisper"; none for any other text.
std::optional<SpeechEngine> speech_engine(std::string_view name);
// "system", "elevenlabs"; none for any other text.
std::optional<VoiceEngine> voice_engine(std::string_view name);

}  // namespace qm_engine::export_
