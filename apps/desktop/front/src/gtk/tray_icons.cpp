/*
 * Draws the program's small pictures with Cairo in memory; the tray's are saved as PNG files and
 * the windows' icon is returned as raw pixels. Both start from the same mark at fixed coordinates,
 * and a tray picture then gets a badge chosen by the name that also names its file. No state is
 * kept between calls.
 */
#include "gtk/tray_icons.hpp"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace qm_desktop::gtk {

namespace {

constexpr int kWidth = 36, kHeight = 32;

// Only builds the path; the caller fills it. Cairo joins each arc to the one before with a
// straight line, which makes the sides.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// The program's mark: a quill's nib in a light rounded square, the same in every picture.
void mark(cairo_t* cr) {
  // Spans x 4 to 32 and y 2 to 30, so its centre is (18, 16).
  rounded_rect(cr, 4, 2, 28, 28, 7);
  cairo_set_source_rgb(cr, 0.93, 0.93, 0.96);
  cairo_fill(cr);
  cairo_move_to(cr, 18, 7);
  cairo_line_to(cr, 25, 18);
  cairo_line_to(cr, 18, 26);
  cairo_line_to(cr, 11, 18);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.33, 0.36, 0.92);
  cairo_fill(cr);
  cairo_arc(cr, 18, 17, 2, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, 0.93, 0.93, 0.96);
  cairo_fill(cr);
}

// The state's badge in the lower right corner, over a dark ring so it reads on any panel.
void badge(cairo_t* cr, std::string_view icon) {
  if (icon == "idle") return;
  // The ring reaches x 35.5 and y 31.5, just inside the 36 × 32 picture; a larger one would be cut
  // off.
  cairo_arc(cr, 28, 24, 7.5, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, 0.11, 0.11, 0.12);
  cairo_fill(cr);
  if (icon == "paused") {
    cairo_set_source_rgb(cr, 0.98, 0.72, 0.18);
    cairo_rectangle(cr, 24.5, 20, 2.5, 8);
    cairo_rectangle(cr, 29, 20, 2.5, 8);
    cairo_fill(cr);
    return;
  }
  // Any name not handled above gets the green badge.
  if (icon == "recording")
    cairo_set_source_rgb(cr, 0.92, 0.2, 0.24);
  else
    cairo_set_source_rgb(cr, 0.2, 0.78, 0.45);  // agents at work
  cairo_arc(cr, 28, 24, 5, 0, 2 * M_PI);
  cairo_fill(cr);
}

}  // namespace

std::expected<void, std::string> write_tray_icons(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected("couldn't make " + folder.string() + ": " + ec.message());
  for (const char* icon : tray_icon_names) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    mark(cr);
    badge(cr, icon);
    cairo_destroy(cr);
    const auto file = folder / (std::string(icon) + ".png");
    // Drawing on a failed surface does nothing and its error comes back here, so this one check
    // covers the creation too.
    const cairo_status_t written = cairo_surface_write_to_png(surface, file.c_str());
    cairo_surface_destroy(surface);
    if (written != CAIRO_STATUS_SUCCESS)
      return std::unexpected("couldn't write " + file.string() + ": " +
                             cairo_status_to_string(written));
  }
  return {};
}

std::vector<unsigned char> window_icon_rgba() {
  constexpr int side = 32;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.11, 0.11, 0.12);
  cairo_paint(cr);
  // The mark is drawn for the tray's 36-pixel width: centred here.
  cairo_translate(cr, -2, 0);
  // After the shift the square spans 2 to 30 both ways.
  mark(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // A row may be longer than its pixels, so rows are found by the stride while the output is
  // packed.
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<unsigned char> out;
  out.reserve(side * side * 4);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // Cairo's RGB24 is a native-endian 32-bit word per pixel: 0x00RRGGBB.
      const auto word = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
      // The word 0x00112233 becomes the bytes 11 22 33 FF.
      out.insert(out.end(),
                 {static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 8),
                  static_cast<unsigned char>(word), 255});
    }
  cairo_surface_destroy(surface);
  return out;
}

}  // namespace qm_desktop::gtk
