// Draws the "color" emoji look pack from a colour emoji font: every key of the sequence list is
// shaped (so flags, keycaps and joined sequences find their ligature), its colour bitmap drawn
// at a fixed size, written as PNG inside a small SVG document and packed, Brotli-compressed, as
// the look pack's entry.
//
//   draw_emoji_pack FONT SEQUENCES OUT SIZE
//
// A key whose sequence the font doesn't draw as one colour glyph is left out and named on
// standard error; the program fails when any is.
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/catalog/emoji_pack.hpp"

namespace {

std::string base64(const std::string& bytes) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const auto b = [&](std::size_t k) {
      return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u;
    };
    const unsigned v = b(i) << 16 | b(i + 1) << 8 | b(i + 2);
    out += digits[v >> 18 & 63];
    out += digits[v >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[v & 63] : '=';
  }
  return out;
}

cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The one colour glyph the font draws for `text`, or 0.
unsigned glyph_of(hb_font_t* font, const std::string& text) {
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), 0, -1);
  hb_buffer_guess_segment_properties(buf);
  hb_shape(font, buf, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
  const unsigned glyph = count == 1 ? info[0].codepoint : 0;
  hb_buffer_destroy(buf);
  return glyph;
}

// The glyph's bitmap scaled to fit a size x size square, centred, as PNG bytes.
std::string draw(FT_Face face, unsigned glyph, int size) {
  if (FT_Load_Glyph(face, glyph, FT_LOAD_COLOR) != 0) return {};
  const FT_Bitmap& bm = face->glyph->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_BGRA || bm.width == 0 || bm.rows == 0) return {};
  // FreeType's BGRA is premultiplied, which is cairo's ARGB32 on a little-endian machine; the
  // copy gives the rows cairo's stride.
  const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
  cairo_surface_t* src = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(src);
  unsigned char* dst = cairo_image_surface_get_data(src);
  const int stride = cairo_image_surface_get_stride(src);
  for (int y = 0; y < h; ++y)
    std::copy_n(bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch, w * 4,
                dst + static_cast<std::ptrdiff_t>(y) * stride);
  cairo_surface_mark_dirty(src);

  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(out);
  const double scale = static_cast<double>(size) / std::max(w, h);
  cairo_translate(cr, (size - w * scale) / 2, (size - h * scale) / 2);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string png;
  const bool ok = cairo_surface_write_to_png_stream(out, append_png, &png) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(out);
  cairo_surface_destroy(src);
  return ok ? png : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: draw_emoji_pack FONT SEQUENCES OUT SIZE\n";
    return 2;
  }
  const int size = std::atoi(argv[4]);
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, argv[1], 0, &face) != 0 ||
      face->num_fixed_sizes < 1 || FT_Select_Size(face, 0) != 0) {
    std::cerr << "draw_emoji_pack: " << argv[1] << " is not a colour bitmap font\n";
    return 1;
  }
  hb_font_t* font = hb_ft_font_create_referenced(face);

  std::ifstream in(argv[2], std::ios::binary);
  std::vector<std::pair<std::string, std::string>> entries;
  std::size_t missing = 0;
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string key = line.substr(0, tab), text = line.substr(tab + 1);
    const unsigned glyph = glyph_of(font, text);
    const std::string png = glyph ? draw(face, glyph, size) : std::string();
    if (png.empty()) {
      std::cerr << "draw_emoji_pack: the font draws no single picture for " << key << "\n";
      ++missing;
      continue;
    }
    const std::string s = std::to_string(size);
    const std::string doc = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + s +
                            "\" height=\"" + s + "\" viewBox=\"0 0 " + s + " " + s +
                            "\"><image width=\"" + s + "\" height=\"" + s +
                            "\" href=\"data:image/png;base64," + base64(png) + "\"/></svg>";
    entries.emplace_back(key, qm_core::catalog::brotli_pack(doc));
  }
  hb_font_destroy(font);
  FT_Done_FreeType(lib);
  if (missing > 0 || entries.empty()) return 1;

  const std::string pack = qm_core::catalog::pack_emoji_entries(entries);
  const std::string temp = std::string(argv[3]) + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(pack.data(), static_cast<std::streamsize>(pack.size()));
    if (!out) return 1;
  }
  return std::rename(temp.c_str(), argv[3]) == 0 ? 0 : 1;
}
