/*
 * Stores a project's title without surrounding white space; a blank name leaves it empty.
 */
#include "qm/core/model/project/project_name.hpp"

#include <string>

#include "qm/core/text/utf8.hpp"

namespace qm_core::model::project {

void project_name_set(Metadata& metadata, std::string_view name) {
  metadata.title = std::string(text::utf8::trim_white_space(name));
}

}  // namespace qm_core::model::project
