// The window's page capture for code layers: off-screen web views on the window thread, their
// frames written as the layer's see-through video.
#pragma once

#include "code/code_worker.hpp"

namespace qm_desktop::gtk {

code::CodeCapture page_capture();

}  // namespace qm_desktop::gtk
