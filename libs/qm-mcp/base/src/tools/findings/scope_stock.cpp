/*
 * Writes scope measurements and stock search results as JSON. Every float of the scope records
 * goes through number(), alone or by way of numbers(), so a value JSON can't express becomes null
 * while its key stays. ScopeStats nests the three zones through their own writer, and a stock page
 * builds its list from stock_item_json.
 */
#include "tools/findings/scope_stock.hpp"

#include <cmath>

#include "qm/core/rec/api.hpp"

namespace qm_mcp::findings {

using nlohmann::json;

namespace {

// The float widened exactly; infinities and NaN have no JSON number.
json number(float v) {
  if (!std::isfinite(v)) return nullptr;
  return static_cast<double>(v);
}

template <class Floats>
json numbers(const Floats& values) {
  // Starting as an array makes an empty list come out as [] rather than null.
  json out = json::array();
  for (float v : values) out.push_back(number(v));
  return out;
}

}  // namespace

json Zone::to_json_value() const {
  json o = json::object();
  o["share"] = number(share);
  o["level"] = number(level);
  o["rgb"] = numbers(rgb);
  o["saturation"] = number(saturation);
  return o;
}

json ScopeStats::to_json_value() const {
  json o = json::object();
  o["clipped_high"] = number(clipped_high);
  o["clipped_low"] = number(clipped_low);
  o["channel_clipped_high"] = numbers(channel_clipped_high);
  o["black_point"] = number(black_point);
  o["median"] = number(median);
  o["white_point"] = number(white_point);
  o["mean"] = number(mean);
  o["contrast"] = number(contrast);
  o["shadows"] = shadows.to_json_value();
  o["midtones"] = midtones.to_json_value();
  o["highlights"] = highlights.to_json_value();
  o["histogram"] = numbers(histogram);
  o["saturation"] = number(saturation);
  o["saturation_peak"] = number(saturation_peak);
  // The key is present either way: null stands for a frame without a cast, which differs from a
  // hue of 0 degrees.
  o["cast_hue"] = cast_hue ? number(*cast_hue) : json(nullptr);
  o["cast_strength"] = number(cast_strength);
  return o;
}

json stock_item_json(const StockItem& item) { return qm_core::rec::to_tree(item); }

json stock_page_json(const StockPage& page) {
  // A page without items still answers with an empty array.
  json list = json::array();
  for (const StockItem& item : page.items) list.push_back(stock_item_json(item));
  json o = json::object();
  o["items"] = std::move(list);
  o["total"] = page.total;
  o["more"] = page.more;
  return o;
}

}  // namespace qm_mcp::findings
