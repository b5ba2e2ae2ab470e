// What the colour scopes measured on a frame and what a stock search found, as plain records
// with one JSON writer each. Objects come out with their keys in ascending byte order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/ai/stock.hpp"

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

// Stock items are the stock client's records; written here as the tools answer them.
using StockKind = qm_ai::stock::StockKind;
using StockItem = qm_ai::stock::StockItem;
using StockPage = qm_ai::stock::StockPage;
// Every key of the item but "file" (agents add stock by id, not by downloading); "seconds" only
// for a video that has them.
nlohmann::json stock_item_json(const StockItem& item);
// {"items": [...], "total": ..., "more": ...}
nlohmann::json stock_page_json(const StockPage& page);

}  // namespace qm_mcp::findings
