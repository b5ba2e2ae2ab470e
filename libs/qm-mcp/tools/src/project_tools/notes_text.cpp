/*
 * Writes the brand's and the project's notes as plain text for an agent, brand first. Each project
 * note carries its author and id so that it can be edited or removed later. With no notes at all
 * the result is empty.
 */
#include "qm/core/rec/api.hpp"
#include "qm/mcp/project_tools/project_reads.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::project_reads {

std::string project_notes_text(const Project& project) {
  const auto& presentation = project.presentation;
  std::string out;
  if (presentation.brand && presentation.brand->notes) {
    // Notes of only white space trim to nothing and get no heading.
    const std::string notes = text::trim(*presentation.brand->notes);
    if (!notes.empty()) out += "Brand notes (" + presentation.brand->name + "):\n" + notes + "\n";
  }
  if (!presentation.notes.empty()) {
    // A blank line separates the two sections only when the first was written.
    if (!out.empty()) out += "\n";
    out += "Project notes:\n";
    for (const auto& note : presentation.notes) {
      const nlohmann::json by = qm_core::rec::to_tree(note.by);
      out += "- " + note.text + " [" + (by.is_string() ? by.get<std::string>() : std::string()) +
             ", id " + note.id.to_string() + "]\n";
    }
  }
  return out;
}

}  // namespace qm_mcp::project_reads
