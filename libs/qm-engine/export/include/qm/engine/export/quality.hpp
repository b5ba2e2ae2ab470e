// How an export request becomes the encoder's settings: its quality name, size, frame rate and
// bit rate, then what kind of file it is (codec, alpha, animated picture, chapters, the cover
// lead-in). The window and the tool server map them the same way but keep their own quality
// numbers, default bit rate, fastest frame rate and codec choice: each passes its rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "qm/core/model/project/project.hpp"
#include "qm/engine/export/frame_loop.hpp"

namespace qm_engine::export_ {

// The bit rate of a request that names none.
enum class DefaultBitrate : std::uint8_t {
  by_quality,  // quality_bitrate: the quality's own base, scaled by size and frame rate
  by_size,     // default_bitrate: by size and frame rate alone, within 4..10 Mbit/s
};

struct QualityRules {
  // The encoder's quality number of "web", "standard", "high" and "max"; any other name is
  // read as "standard".
  std::uint8_t web = 80;
  std::uint8_t standard = 80;
  std::uint8_t high = 80;
  std::uint8_t max = 80;
  DefaultBitrate bitrate = DefaultBitrate::by_quality;
  // The fastest frame rate written; a faster request is slowed to it. None: no bound.
  std::optional<std::uint32_t> most_fps;
};

// The window's exports: bit rates by quality, any frame rate.
inline constexpr QualityRules window_quality_rules{
    75, 80, 85, 90, DefaultBitrate::by_quality, std::nullopt};
// The tool server's exports: the engine's default bit rate, at most 120 frames a second.
inline constexpr QualityRules tool_quality_rules{65, 80, 90, 100, DefaultBitrate::by_size, 120};

struct EncodeRequest {
  std::string_view quality;
  std::uint32_t width = 0;  // the sides asked for; the default bit rate is of these
  std::uint32_t height = 0;
  std::uint32_t fps = 0;
  std::optional<std::uint64_t> bitrate;  // none: constant quality, at the default rate
};

// The encoder's quality number of a quality name.
std::uint8_t quality_level(std::string_view quality, const QualityRules& rules);

// The bit rate of a quality name when none is given: the quality's base for 1920 x 1080 at 30
// frames per second, scaled by pixels^0.85 and frame rate^0.6.
std::uint64_t quality_bitrate(std::string_view quality, std::uint32_t width, std::uint32_t height,
                              std::uint32_t fps);

// Sets the size (each side rounded down to even), the frame rate (at least 1, at most the
// rules' fastest), the quality number, the bit rate and constant_quality; nothing else.
void apply_encoding(ExportSettings& settings, const EncodeRequest& request,
                    const QualityRules& rules);

// What the file is, beyond its size and quality.
struct FileRequest {
  std::optional<encode::anim::AnimKind> anim;  // an animated picture of this kind
  bool see_through = false;                    // with alpha: VP9 in WebM, or an animated picture
  std::optional<encode::VideoCodec> codec;     // asked for; none: mp4_video_codec's choice
  bool cover_at_start = false;
};

// Every setting of an export from its request: apply_encoding, then the file's kind. A
// see-through video is VP9 with alpha; an animated picture has no codec, chapters or cover; a
// video gets the chapters of the range it covers (settings.range, else [0, timeline_end_us))
// and the cover lead-in when asked for. The range and path are the caller's, set before.
void fill_settings(ExportSettings& settings, const qm_core::model::project::Project& project,
                   std::int64_t timeline_end_us, const EncodeRequest& encode,
                   const QualityRules& rules, const FileRequest& file);

}  // namespace qm_engine::export_
