/*
 * Describes the VersionGoBack record, its one field and its documentation, as a constant table.
 * The catalogue's schema and the reading of the tool's arguments both work from this record type.
 */
#include "project_tools/go_back_args.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_mcp::project_tools {

namespace rec = qm_core::rec;

// The pointer has no name and is never read: its type alone selects this overload. The descriptor
// is static because callers receive a reference that must outlive the call.
const rec::RecordDesc& describe(const VersionGoBack*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&VersionGoBack::keep_copies>(
          "keep_copies", rec::defaulted,
          "Projects to keep a copy of first (package paths from the dialog's list of\n"
          "projects that may not open in the older version). An agent's list only\n"
          "suggests which boxes start ticked; the person decides."),
  };
  static constexpr rec::RecordDesc desc{
      "VersionGoBack", fields,
      "Goes back to the version of Quillmont this computer ran before its last update\n"
      "(Settings › About › Go back). One step\n"
      "only, never a version of the caller's choosing. Only the person confirms it: from\n"
      "the UI it runs after their confirmation in the Go back dialog; an agent's call (MCP)\n"
      "opens that same dialog and never installs anything by itself.",
      "qm_core::actions::VersionGoBack", rec::record_strict};
  return desc;
}

}  // namespace qm_mcp::project_tools
