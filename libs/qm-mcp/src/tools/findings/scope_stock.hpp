// What the colour scopes measured on a frame and what a stock search found, as plain records
// with one JSON writer each. Objects come out with their keys in ascending byte order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm_mcp::findings {

// One brightness zone of a frame: the darkest, middle or brightest third.
struct Zone {
  float share = 0;  // percent of the pixels in this zone
  float level = 0;  // average brightness
  std::array<float, 3> rgb{};  // average red, green, blue; unequal values are a cast
  float saturation = 0;
  nlohmann::json to_json_value() const;
};

struct ScopeStats {
  float clipped_high = 0;
  float clipped_low = 0;
  std::array<float, 3> channel_clipped_high{};
  float black_point = 0;
  float median = 0;
  float white_point = 0;
  float mean = 0;
  float contrast = 0;
  Zone shadows{};
  Zone midtones{};
  Zone highlights{};
  std::vector<float> histogram{};  // 16 columns, dark to bright, percent of the pixels
  float saturation = 0;
  float saturation_peak = 0;
  std::optional<float> cast_hue{};  // degrees; none when the frame has no cast
  float cast_strength = 0;
  nlohmann::json to_json_value() const;
};

enum class StockKind : std::uint8_t { photo, video };

struct StockItem {
  std::uint64_t id = 0;
  StockKind kind = StockKind::photo;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string title{};
  std::string by{};
  std::string by_url{};
  std::string url{};
  std::string preview{};
  // The full file's address. Never written out: agents add stock by id, not by downloading.
  std::string file{};
  std::optional<std::uint32_t> seconds{};  // a video's whole seconds
  nlohmann::json to_json_value() const;
};

struct StockPage {
  std::vector<StockItem> items{};
  std::uint64_t total = 0;
  bool more = false;
  nlohmann::json to_json_value() const;
};

}  // namespace qm_mcp::findings
