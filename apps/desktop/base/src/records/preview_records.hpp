// The records the page steers the preview with, read from JSON as the bridge reads any
// argument (the same texts for a missing key or a wrong kind).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/ids.hpp"
#include "qm/core/rec/desc.hpp"
#include "qm/core/rec/json_value.hpp"

namespace qm_desktop::records {

struct StageRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const StageRect&) const = default;
};

struct ViewportLayout {
  std::array<float, 2> orbit{};
  std::array<float, 2> target{};
  float distance = 0;
  std::array<float, 3> void_colour{};
  std::array<float, 4> view_pane{};
  std::optional<std::array<float, 4>> camera_pane;
  float aspect = 0;
  bool operator==(const ViewportLayout&) const = default;
};

struct GhostKey {
  std::int64_t time_us = 0;
  float opacity = 0;
};

struct Ghosts {
  qm_core::ClipId clip{};
  std::vector<GhostKey> keys;
};

struct LoopSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t last = 0;
  bool operator==(const LoopSpan&) const = default;
};

// A caption style to try: the keys it names, and every other key as the style.
struct CaptionSample {
  std::int64_t time_us = 0;
  std::string text;
  std::vector<std::string> clip_ids;
  nlohmann::json style = nlohmann::json::object();
};

enum class PreviewQuality : std::uint8_t { auto_, full, half, quarter };
double quality_scale(PreviewQuality q);

const qm_core::rec::RecordDesc& describe(const StageRect*);
const qm_core::rec::RecordDesc& describe(const ViewportLayout*);
const qm_core::rec::RecordDesc& describe(const GhostKey*);
const qm_core::rec::RecordDesc& describe(const Ghosts*);
const qm_core::rec::RecordDesc& describe(const LoopSpan*);
const qm_core::rec::EnumDesc& describe(const PreviewQuality*);

// The caption sample argument, with the bridge's "invalid args" text on failure; absent or null
// reads as none.
std::expected<std::optional<CaptionSample>, std::string> read_caption_sample(
    const qm_core::rec::JsonValue* value, std::string_view command);

}  // namespace qm_desktop::records
