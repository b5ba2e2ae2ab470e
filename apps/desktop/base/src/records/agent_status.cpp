/*
 * Builds the constant table that gives each McpInfo member its written key, its presence mark and
 * a short text, for code that handles records through rec::RecordDesc.
 */
#include "records/agent_status.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

// The unnamed pointer only picks the overload; its value is never read, so a null McpInfo pointer
// will do.
const rec::RecordDesc& describe(const McpInfo*) {
  using R = McpInfo;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::command>("command", rec::required, "The program an agent starts."),
      rec::field<&R::connected>("connected", rec::required, "Agents linked to the window."),
      rec::field<&R::installed>("installed", rec::required, "The program is there."),
      rec::field<&R::listening>("listening", rec::required, "The window takes agents' links."),
      rec::field<&R::tools>("tools", rec::required, "Tools in the tool list."),
  };
  static constexpr rec::RecordDesc desc{"McpInfo", fields, "The agent link's status.",
                                        "qm_desktop::records::McpInfo"};
  return desc;
}

}  // namespace qm_desktop::records
