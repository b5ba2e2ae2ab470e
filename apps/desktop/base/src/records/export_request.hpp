// The requests of the window's exports, read from the page's `request` argument: one export,
// or a batch of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/rec/desc.hpp"

namespace qm_desktop::records {

enum class ReframeMode : std::uint8_t { fit, fill, follow_cursor };

struct ExportRequest {
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool match_source_aspect = false;
  std::uint32_t fps = 0;
  std::string quality;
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

// One output of a batch: a short of the project, or the project in another shape.
struct QueueItem {
  std::optional<qm_core::ShortId> short_id;
  std::optional<std::string> aspect;
  ReframeMode reframe = ReframeMode::fit;
  std::string name;
  bool operator==(const QueueItem&) const = default;
};

// A batch of exports, each to its own MP4 file in one folder.
struct QueueRequest {
  std::vector<QueueItem> items;
  std::uint32_t short_side = 0;
  std::uint32_t fps = 0;
  std::string quality;
  std::string codec;
  std::optional<std::string> folder;
  std::string folder_name;
  bool operator==(const QueueRequest&) const = default;
};

const qm_core::rec::EnumDesc& describe(const ReframeMode*);
const qm_core::rec::RecordDesc& describe(const ExportRequest*);
const qm_core::rec::RecordDesc& describe(const QueueItem*);
const qm_core::rec::RecordDesc& describe(const QueueRequest*);

}  // namespace qm_desktop::records
