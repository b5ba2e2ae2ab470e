// The window's page capture for code layers: off-screen web views on the window thread, their
// frames written as the layer's see-through video.
#pragma once

#include "code/code_worker.hpp"

namespace qm_desktop::gtk {

// The capture takes pages whose screen videos `page_preparation` decoded on the worker's thread.
code::CodeCapture page_capture();
code::CodePreparation page_preparation();

}  // namespace qm_desktop::gtk
