// The shown project as the page takes it when the window switches to it or closes another: the
// project and the labels of its next undo and redo.
#pragma once

#include <optional>
#include <string>

#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/desc.hpp"

namespace qm_desktop::records {

struct ProjectView {
  qm_core::model::project::Project project;
  std::optional<std::string> redo_label;
  std::optional<std::string> undo_label;
};

const qm_core::rec::RecordDesc& describe(const ProjectView*);

}  // namespace qm_desktop::records
