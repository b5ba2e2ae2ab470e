#include "qm/core/edit/document.hpp"
#include "qm/mcp/project_tools/project_reads.hpp"

namespace qm_mcp::project_reads {

std::expected<nlohmann::json, std::string> history_step(qm_core::edit::Document& document,
                                                        HistoryDirection direction) {
  auto stepped = direction == HistoryDirection::undo ? document.undo() : document.redo();
  if (!stepped) return std::unexpected(stepped.error().message());
  nlohmann::json out = nlohmann::json::object();
  out["done"] = stepped->has_value();
  return out;
}

}  // namespace qm_mcp::project_reads
