// The windows the page may open besides the main one, by label: today the settings window, the
// general settings and storage in a window of their own.
#pragma once

#include <optional>
#include <string_view>

#include "shell/shell.hpp"

namespace qm_desktop::web {

// The page the settings window shows; the page leaves out the main window's rail there.
inline constexpr std::string_view settings_page =
    "quillmont://app/index.html?window=settings#/settings";

// The window of that label, or none for a label the page may not open.
std::optional<shell::WindowConfig> program_window(std::string_view label);

}  // namespace qm_desktop::web
