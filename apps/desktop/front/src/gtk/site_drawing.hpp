// The site reader's drawer in the window program: brand pages drawn off screen on the window's
// own main loop.
#pragma once

namespace qm_desktop::gtk {

void install_site_drawer();

}  // namespace qm_desktop::gtk
