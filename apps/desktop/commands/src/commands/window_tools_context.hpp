// What the bodies that run tools on the window's project reach: the parts of the program the
// window's tool host uses, and the call. The panels' tool commands and the review commands take
// it.
#pragma once

#include "commands/bodies.hpp"
#include "window/window_tools.hpp"

namespace qm_desktop::commands {

struct WindowToolsContext : CallArgs {
  app::WindowTools window;
  static WindowToolsContext from(Context& c);
};

}  // namespace qm_desktop::commands
