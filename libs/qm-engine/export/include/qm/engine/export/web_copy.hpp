// A smaller copy of a finished MP4 or MOV export beside it ("<stem>-web.mp4"): at most 1440
// pixels on the long side and a lower bit rate, made by exporting a throw-away project that
// shows the export full frame. Kept only when it is clearly smaller than the export.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "qm/engine/encode/video_encoder.hpp"
#include "qm/engine/export/sizing.hpp"

namespace qm_engine::export_ {

struct WebCopyWritten {
  std::string path;
  std::uint64_t bytes = 0;
  bool operator==(const WebCopyWritten&) const = default;
};
struct WebCopySkipped {
  std::string reason;
  bool operator==(const WebCopySkipped&) const = default;
};
struct WebCopyFailed {
  std::string text;
  bool operator==(const WebCopyFailed&) const = default;
};
using WebCopy = std::variant<WebCopyWritten, WebCopySkipped, WebCopyFailed>;

// "mp4" and "mov" in any case qualify.
bool web_copy_applies(const std::string& export_path);
// The copy's size for an export of width x height: long side 1280 for 1281..1440, 1440 above.
Size web_copy_size(std::uint32_t width, std::uint32_t height);
std::uint32_t web_copy_fps(std::optional<double> probed_rate);
// max(min(default rate, 0.72 x the source's own rate), 200 kbit/s).
std::uint64_t web_copy_bitrate(Size size, std::uint32_t fps, std::uint64_t source_bytes,
                               std::int64_t duration_us);
// The engine's default rate: w x h x clamp(fps, 24, 60) x 0.16, within 4..10 Mbit/s.
std::uint64_t default_bitrate(Size size, std::uint32_t fps);
std::string web_copy_path(const std::string& export_path);

// Never fails: every problem is in the answer. `codec` is the writer's codec for the copy.
WebCopy make_web_copy(const std::string& export_path, encode::VideoCodec codec);

// The JSON form of the answer, as the tool result's "web_copy" member, compact.
std::string web_copy_json(const WebCopy& copy);

}  // namespace qm_engine::export_
