// The request of one export from the window, read from the page's `request` argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/rec/desc.hpp"

namespace qm_desktop::records {

// The window's reframe_mode maps these to the tool server's modes; a value added here without a
// case there would come out as `fit`.
enum class ReframeMode : std::uint8_t { fit, fill, follow_cursor };

struct ExportRequest {
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool match_source_aspect = false;
  std::uint32_t fps = 0;
  std::string quality;
  // Optional, so that a bitrate left out stays distinct from a given 0.
  std::optional<std::uint64_t> bitrate;
  std::string codec;
  std::optional<std::string> format;
  bool play_area_only = false;
  std::optional<std::string> path;
  bool looped = true;
  bool cover_at_start = false;
  bool stems = false;
  bool web_copy = false;
  std::optional<std::string> aspect;
  ReframeMode reframe = ReframeMode::fit;
  bool operator==(const ExportRequest&) const = default;
};

// The pointer's type picks the overload, which lets both descriptions share one name.
const qm_core::rec::EnumDesc& describe(const ReframeMode*);
const qm_core::rec::RecordDesc& describe(const ExportRequest*);

}  // namespace qm_desktop::records
