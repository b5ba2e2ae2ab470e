// The options of one recording as the window sends them, and how a new recording's project
// presents input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/rec/desc.hpp"

namespace qm_capture {

// A rectangle of the source, in the source's pixels.
struct Area {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Area&) const = default;
};

struct RecordOptions {
  std::string source;
  std::optional<Area> area;
  bool system_audio = true;
  bool microphone = false;
  std::optional<std::uint32_t> max_width;
  bool include_self = false;
  bool shows_cursor = false;
  std::optional<std::string> microphone_device;
  std::uint32_t fps = 30;
  bool operator==(const RecordOptions&) const = default;
};

struct RecordingDefaults {
  bool click_sounds = false;
  bool typing_sounds = false;
  bool draw_cursor = false;
  bool operator==(const RecordingDefaults&) const = default;
};

const qm_core::rec::RecordDesc& describe(const Area*);
const qm_core::rec::RecordDesc& describe(const RecordOptions*);
const qm_core::rec::RecordDesc& describe(const RecordingDefaults*);

// The options as one line for the log.
std::string debug_text(const RecordOptions& options);

}  // namespace qm_capture
