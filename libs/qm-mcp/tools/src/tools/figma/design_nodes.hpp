// One Figma frame's node tree as a flat list of clip descriptions: text clips for text layers,
// shapes for rectangles and ellipses, background rectangles for containers with a solid fill,
// and picture placeholders for what the editor can't rebuild as shapes (vectors, icons,
// components, images, unusual paints), which the service later renders as PNG pictures. Also
// the paint conversions. Pure: it reads JSON, fills two lists and never fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm_mcp::figma {

// How one frame maps onto the canvas: its top-left corner in design units, canvas pixels per
// design unit, the canvas pixels from the canvas's corner to the frame's, and the canvas size.
struct DesignFit {
  double origin_x = 0;
  double origin_y = 0;
  double scale = 1;
  double offset_x = 0;
  double offset_y = 0;
  double canvas_width = 1920;
  double canvas_height = 1080;
};

// One translated node: its layer name, an edit command {"command", "args"} or a picture
// placeholder {"raster": node id, "start", "duration", "rect"}, and the clip's opacity.
struct DesignItem {
  std::string label;
  nlohmann::json command;
  double opacity = 1;
};

// A node the service is to render as a picture.
struct RasterRequest {
  std::string node_id;
  double opacity = 1;
};

// "#RRGGBB" and an alpha (not clamped).
struct DesignColor {
  std::string hex;
  double alpha = 1;
};

// Picture requests an import makes at most; nodes past them are left out.
inline constexpr std::size_t kMaxRasterRequests = 300;

DesignColor design_color(const nlohmann::json& color, double opacity);
// {"x", "y", "width", "height"} in fractions of the canvas.
nlohmann::json design_rect(const DesignFit& fit, const nlohmann::json* box);
// A gradient paint as the clip model's gradient record.
nlohmann::json design_gradient(const nlohmann::json& paint);
// A design gradient stop as {"at", "color"}: "#RRGGBB", or "#RRGGBBAA" below full alpha.
nlohmann::json gradient_stop(const nlohmann::json& stop);
// The stops' rows, in order.
std::vector<nlohmann::json> gradient_stop_rows(const nlohmann::json& stops);
// The entry's "color" (null when it has none), or "#000000" past the end.
nlohmann::json gradient_stop_color_at(const std::vector<nlohmann::json>& stops, std::size_t index);

// The node's children, depth first in paint order, appended as items and picture requests.
void translate_design_children(const nlohmann::json& node, const DesignFit& fit, std::int64_t start,
                               std::int64_t duration, std::vector<DesignItem>& items,
                               std::vector<RasterRequest>& rasters);

// Readers shared with the import: a member that is any JSON number, else the default; a paint
// or node counts as visible unless "visible" is the boolean false.
double number_or(const nlohmann::json& value, const char* key, double fallback);
bool is_visible(const nlohmann::json& value);
// The first visible entry of "fills", or null.
const nlohmann::json* first_visible_fill(const nlohmann::json& node);

}  // namespace qm_mcp::figma
