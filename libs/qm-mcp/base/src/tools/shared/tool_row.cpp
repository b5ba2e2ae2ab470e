/*
 * Finds tool rows and edit rows by name through two separately registered functions, each held in
 * an atomic pointer. Until its function is set a lookup gives null, so callers must be ready for a
 * null row.
 */
#include "qm/mcp/tools/tool_row.hpp"

#include <atomic>

namespace qm_mcp::dispatch {
namespace {

std::atomic<const ToolRow* (*)(std::string_view)> row_door{nullptr};
std::atomic<const EditRow* (*)(std::string_view)> edit_row_door{nullptr};

}  // namespace

void set_row_door(const ToolRow* (*find)(std::string_view name)) { row_door.store(find); }

const ToolRow* tool_row(std::string_view name) {
  if (auto* find = row_door.load()) return find(name);
  return nullptr;
}

void set_edit_row_door(const EditRow* (*find)(std::string_view name)) { edit_row_door.store(find); }

const EditRow* edit_row(std::string_view name) {
  if (auto* find = edit_row_door.load()) return find(name);
  return nullptr;
}

}  // namespace qm_mcp::dispatch
