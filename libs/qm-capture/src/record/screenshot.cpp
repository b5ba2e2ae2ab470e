/*
 * Turns the desktop portal's answers into the library's results: a screenshot's file URI becomes a
 * local path, and a picked colour passes through unchanged.
 */
#include <string_view>

#include "portal/screencast.hpp"
#include "qm/capture/capture.hpp"
#include "qm/capture/file_names.hpp"

namespace qm_capture {

namespace fs = std::filesystem;

std::expected<std::optional<fs::path>, CaptureError> take_screenshot(bool interactive) {
  auto uri = portal::screenshot_uri(interactive);
  if (!uri) return std::unexpected(uri.error());
  // Success without a URI isn't an error: the caller gets a result that holds no path.
  if (!*uri) return std::optional<fs::path>{};
  constexpr std::string_view scheme = "file://";
  if (!std::string_view(**uri).starts_with(scheme))
    return std::unexpected(
        system_failure("the desktop portal's screenshot isn't a file: " + **uri));
  return std::optional<fs::path>{
      percent_decode_text(std::string_view(**uri).substr(scheme.size()))};
}

std::expected<std::optional<std::array<double, 3>>, CaptureError> pick_color() {
  return portal::picked_color();
}

}  // namespace qm_capture
