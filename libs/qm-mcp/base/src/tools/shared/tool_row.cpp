#include "qm/mcp/tools/tool_row.hpp"

#include <atomic>

namespace qm_mcp::dispatch {
namespace {

std::atomic<const ToolRow* (*)(std::string_view)> row_door{nullptr};

}  // namespace

void set_row_door(const ToolRow* (*find)(std::string_view name)) { row_door.store(find); }

const ToolRow* tool_row(std::string_view name) {
  if (auto* find = row_door.load()) return find(name);
  return nullptr;
}

}  // namespace qm_mcp::dispatch
