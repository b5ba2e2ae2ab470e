/*
 * Describes ProjectSetTemplateUse, a bookkeeping command: it stores where the project came from
 * and leaves the picture alone.
 */
#include "qm/core/commands/project/project_set_template_use.hpp"

namespace qm_core::commands::project::project_set_template_use {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ProjectSetTemplateUse*) {
  using T = ProjectSetTemplateUse;
  // The field is called template in the description but template_use in the struct, because
  // template is a C++ keyword and can't name a member.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::template_use>("template", rec::optional_defaulted,
                                   "What built it (none clears it)."),
  };
  static constexpr rec::RecordDesc desc{
      "ProjectSetTemplateUse", fields,
      "Records which project template built this project: its id, version, seed and fill.\n"
      "It doesn't change how the video looks.",
      "qm_core::commands::project::project_set_template_use::ProjectSetTemplateUse"};
  return desc;
}

}  // namespace qm_core::commands::project::project_set_template_use
