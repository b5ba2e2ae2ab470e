/*
 * Fills in the window settings for the one label the page may open, "settings"; any other label
 * gives none.
 */
#include "web/program_windows.hpp"

#include <string>

namespace qm_desktop::web {

std::optional<shell::WindowConfig> program_window(std::string_view label) {
  if (label != "settings") return std::nullopt;
  shell::WindowConfig c;
  c.label = "settings";
  c.page = std::string(settings_page);
  c.title = "Quillmont Settings";
  c.width = 880;
  c.height = 720;
  c.min_width = 640;
  c.min_height = 520;
  return c;
}

}  // namespace qm_desktop::web
