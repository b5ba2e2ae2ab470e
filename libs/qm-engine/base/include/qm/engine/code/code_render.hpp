// Drawing a project's pending code layers before its frames are drawn: each layer's page is
// rendered once into the code cache folder (under a lock file shared with other processes) and
// every frame and export after that reads the finished frames.
#pragma once

#include <string>
#include <vector>

#include "qm/core/model/project/project.hpp"

namespace qm_engine::code {

// Renders the project's code layers that have no finished frames yet, with the installed page
// renderer. Answers one warning per layer left blank, in timeline order ("A graphic didn't
// render: ...", also when pages can't be drawn here at all); nothing when no code folder or no
// renderer is set. A layer that failed in this process is not tried again: its warning is
// repeated.
std::vector<std::string> render_code_layers(const qm_core::model::project::Project& project);

// True while some code layer of the project has neither finished frames nor a failure here.
bool code_layers_pending(const qm_core::model::project::Project& project);

}  // namespace qm_engine::code
