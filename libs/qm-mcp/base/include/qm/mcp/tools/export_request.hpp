// One export as the export tools hand it to the host: what to write and how. The host renders
// and encodes it; the tools only read and check the arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/ids.hpp"
#include "qm/core/model/project/aspect.hpp"

namespace qm_mcp {

// How content is fitted when the video is laid out again in another shape.
enum class ReframeMode : std::uint8_t { fit, fill, follow_cursor };

struct TimeSpan {
  std::int64_t start_us = 0;
  std::int64_t end_us = 0;
  bool operator==(const TimeSpan&) const = default;
};

struct ToolExportRequest {
  std::optional<std::uint64_t> bitrate{};  // 1 to 1,000,000,000 bits per second
  std::optional<TimeSpan> range{};         // project time; start before end
  std::string quality = "standard";
  std::optional<std::string> path{};    // none: the host's default place and name
  std::optional<std::string> format{};  // as given; none: MP4
  std::optional<std::uint32_t> width{};
  std::optional<std::uint32_t> height{};
  std::optional<qm_core::model::project::Aspect> aspect{};
  std::uint32_t fps = 30;
  bool match_source_aspect = false;
  bool loop = true;
  bool cover_at_start = false;
  std::optional<qm_core::ShortId> short_id{};
  ReframeMode reframe = ReframeMode::fit;
  bool operator==(const ToolExportRequest&) const = default;
};

}  // namespace qm_mcp
