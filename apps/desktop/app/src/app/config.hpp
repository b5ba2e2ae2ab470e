// The program's compiled-in configuration: who it is, the one window it opens by itself, and
// the updater's key. Nothing here changes while the program runs, and no setting replaces any
// of it.
#pragma once

#include <string_view>

#include "shell/shell.hpp"

namespace qm_desktop::app {

inline constexpr std::string_view product_name = "Quillmont";
inline constexpr std::string_view product_version = "2.0.89";
inline constexpr std::string_view identifier = "app.quillmont";
inline constexpr std::string_view package_name = "quillmont-desktop";

// The minisign public key every downloaded update is checked against. Compiled in only: the
// page can't change it through a setting, and no setting is read for it.
std::string_view updater_public_key();

// The window the program opens at start: "main" on the projects library.
shell::WindowConfig main_window_config();

struct SemanticVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  bool operator==(const SemanticVersion&) const = default;
};
SemanticVersion package_version();

}  // namespace qm_desktop::app
