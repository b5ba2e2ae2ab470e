/*
 * Turns a colour picked on the screen into hex text; the result is an optional inside an expected,
 * so failure is tested before absence.
 */
#include "commands/media/color_sample.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "qm/capture/capture.hpp"

namespace qm_desktop::commands {

std::string color_text(const std::array<double, 3>& rgb) {
  const auto channel = [](double v) {
    // NaN is replaced first because clamping wouldn't make it a number. 0.5 becomes 127.5, then
    // 128, written "80".
    const double held = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
    return static_cast<unsigned>(std::clamp<long long>(std::llround(held * 255.0), 0, 255));
  };
  return fmt::format("{:02X}{:02X}{:02X}", channel(rgb[0]), channel(rgb[1]), channel(rgb[2]));
}

Result color_sample(Context&) {
  auto picked = qm_capture::pick_color();
  if (!picked) return reject(base::app_error_internal(qm_capture::to_text(picked.error())));
  if (!*picked) return nlohmann::json(nullptr);
  return nlohmann::json(color_text(**picked));
}

}  // namespace qm_desktop::commands
