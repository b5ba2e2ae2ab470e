// A colour picked from anywhere on the screen, through the desktop portal's colour picker.
#pragma once

#include <array>
#include <string>

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

// The colour as "RRGGBB": each channel held to 0..1, times 255, rounded half away from zero.
std::string color_text(const std::array<double, 3>& rgb);
// The picked colour's text, null when the person cancelled, the portal's failure as its text.
Result color_sample(Context& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_COLOR_SAMPLE_BODIES {"color_sample", &::qm_desktop::commands::color_sample},
