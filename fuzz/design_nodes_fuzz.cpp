// The design-node translation on any JSON tree: whatever the nesting or the values, it fills its
// lists without recursing, and every item it makes is an edit command or a picture placeholder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "tools/figma/design_nodes.hpp"

namespace figma = qm_mcp::figma;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json node = nlohmann::json::parse(qm_fuzz::as_text(data, size), nullptr, false);
  if (node.is_discarded()) return 0;
  std::vector<figma::DesignItem> items;
  std::vector<figma::RasterRequest> rasters;
  figma::DesignFit fit;
  if (node.is_object()) {
    fit.scale = figma::number_or(node, "scale", 1);
    fit.origin_x = figma::number_or(node, "x", 0);
  }
  figma::translate_design_children(node, fit, 0, 3'000'000, items, rasters);
  if (rasters.size() > figma::kMaxRasterRequests)
    qm_fuzz::fail("more picture requests than the cap");
  for (const figma::DesignItem& item : items)
    if (!item.command.is_object() ||
        (!item.command.contains("command") && !item.command.contains("raster")))
      qm_fuzz::fail("an item that is neither a command nor a picture", item.command.dump());
  return 0;
}
