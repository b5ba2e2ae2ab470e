#include "tools/dispatch/door.hpp"

#include "qm/mcp/tools/tool_calls.hpp"
#include "qm/mcp/tools/tool_list_entry.hpp"
#include "qm/mcp/tools/tool_row.hpp"
#include "tools/dispatch/tool_rows.hpp"

namespace qm_mcp::dispatch {
namespace {

// Every program with the dispatcher links all of its floor, so this runs before main.
[[maybe_unused]] const bool door_set =
    (set_door(Door{&run_dispatched, &listed_tools}), set_entry_door(&listed_tool),
     set_row_door(&find_tool_row), set_edit_row_door(&find_edit_row), true);

}  // namespace
}  // namespace qm_mcp::dispatch
