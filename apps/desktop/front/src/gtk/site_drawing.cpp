/*
 * Registers the window drawer's `unavailable` and `draw` members as the site reader's page drawer.
 */
#include "gtk/site_drawing.hpp"

#include "qm/ai/site_brand.hpp"
#include "qm/web/site_page.hpp"

namespace qm_desktop::gtk {

void install_site_drawer() {
  const qm_web::SiteDrawer sites = qm_web::window_site_drawer();
  qm_ai::site::set_page_drawer({sites.unavailable, sites.draw});
}

}  // namespace qm_desktop::gtk
