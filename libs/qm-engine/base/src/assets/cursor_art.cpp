/*
 * Draws the built-in cursors from path text with cairo. The tables hold paths and colours, layers
 * pair a path with its fill and outline, and kArts places a list of layers in a picture of fixed
 * size. Drawing paints the layers in list order onto a transparent surface, then converts cairo's
 * pixels to straight RGBA, enlarging them when the art has a cell size.
 */
#include "assets/cursor_art.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "sprite/cairo_path.hpp"
#include "qm/engine/sprite/path_sprite.hpp"

namespace qm_engine::assets {
namespace {

using C = std::array<std::uint8_t, 4>;
// Alpha 0 makes the drawing loop skip that fill or stroke altogether.
constexpr C kNone{0, 0, 0, 0};
constexpr C kBlack{17, 17, 17, 255};
constexpr C kWhite{255, 255, 255, 255};
constexpr C kDark{34, 34, 34, 255};
constexpr C kShadow{0, 0, 0, 64};
constexpr C kSkin{247, 200, 150, 255};
constexpr C kSkinLine{92, 58, 30, 255};
constexpr C kSkinBack{160, 105, 60, 255};
constexpr C kGloss{255, 255, 255, 110};

// The arrow, its shadow a few units down and right.
constexpr std::string_view kArrow = "M0 0 L0 180 L44 138 L74 208 L104 195 L74 126 L134 126 Z";
constexpr std::string_view kArrowShadow = "M6 6 L6 186 L50 144 L80 214 L110 201 L80 132 L140 132 Z";

// A hand pointing up with its index finger, thumb out to the left.
constexpr std::string_view kHand =
    "M50 26 A18 18 0 0 1 86 26 L86 108 A16 16 0 0 1 118 108 A16 16 0 0 1 150 114 "
    "A16 16 0 0 1 182 124 L182 190 C182 230 160 248 120 248 L88 248 C60 248 44 236 32 214 "
    "L6 160 C0 146 8 132 22 136 L50 160 Z";
constexpr std::string_view kHandLines = "M86 108 L86 150 M118 110 L118 150 M150 116 L150 152";

// The same hand seen with its thumb tucked in, and the body behind it for depth.
constexpr std::string_view kSideHand =
    "M16 30 A18 18 0 0 1 52 30 L52 110 A17 17 0 0 1 86 112 A17 17 0 0 1 120 118 "
    "A17 17 0 0 1 154 128 L154 200 C154 236 130 246 96 246 L60 246 C30 246 16 228 16 196 Z";
constexpr std::string_view kSideHandBack =
    "M28 38 A18 18 0 0 1 64 38 L64 118 A17 17 0 0 1 98 120 A17 17 0 0 1 132 126 "
    "A17 17 0 0 1 166 136 L166 208 C166 244 142 254 108 254 L72 254 C42 254 28 236 28 204 Z";
constexpr std::string_view kSideHandLines = "M86 112 L86 150 M120 118 L120 152";
constexpr std::string_view kSideHandGloss = "M26 34 L26 100";

// A closed, grabbing hand: four knuckles on top, the thumb across the front.
constexpr std::string_view kFist =
    "M30 92 A22 22 0 0 1 74 82 A22 22 0 0 1 118 74 A22 22 0 0 1 162 78 A22 22 0 0 1 206 94 "
    "L206 170 C206 220 170 244 120 244 L96 244 C50 244 22 214 22 170 Z";
constexpr std::string_view kFistBack =
    "M42 100 A22 22 0 0 1 86 90 A22 22 0 0 1 130 82 A22 22 0 0 1 174 86 A22 22 0 0 1 218 102 "
    "L218 178 C218 228 182 252 132 252 L108 252 C62 252 34 222 34 178 Z";
// The last piece is an open curve. Filling would close it with a straight line and paint the area
// between, so layers using these lines have kNone as their fill.
constexpr std::string_view kFistLines =
    "M74 82 L74 124 M118 74 L118 122 M162 78 L162 124 M22 150 C44 128 84 130 104 150";

// Layers are painted first to last, so a shadow or back shape has to come before the shape that
// covers it. Stroke widths are in art units and grow with the art's scale: 14 at scale 1.1 is
// drawn 15.4 px wide.
constexpr ArtLayer kPointerLayers[] = {
    {kArrowShadow, kShadow, kNone, 0},
    {kArrow, kBlack, kWhite, 14},
};
constexpr ArtLayer kMacLayers[] = {
    {kArrowShadow, kShadow, kNone, 0},
    {kArrow, kBlack, kWhite, 12},
};
constexpr ArtLayer kWindowsLayers[] = {
    {kArrow, kWhite, kBlack, 8},
};
constexpr ArtLayer kHandLayers[] = {
    {kHand, kWhite, kBlack, 8},
    {kHandLines, kNone, kBlack, 6},
};
constexpr ArtLayer kHand3dLayers[] = {
    {kSideHandBack, kSkinBack, kSkinLine, 6},
    {kSideHand, kSkin, kSkinLine, 6},
    {kSideHandLines, kNone, kSkinLine, 5},
    {kSideHandGloss, kNone, kGloss, 6},
};
constexpr ArtLayer kDragDarkLayers[] = {
    {kFist, kDark, kWhite, 10},
    {kFistLines, kNone, kWhite, 8},
};
constexpr ArtLayer kDragLightLayers[] = {
    {kFist, kWhite, kBlack, 8},
    {kFistLines, kNone, kBlack, 6},
};
constexpr ArtLayer kDrag3dLayers[] = {
    {kFistBack, kSkinBack, kSkinLine, 6},
    {kFist, kSkin, kSkinLine, 6},
    {kFistLines, kNone, kSkinLine, 5},
};
constexpr ArtLayer kPixelHandLayers[] = {
    {kHand, kWhite, kBlack, 8},
};
constexpr ArtLayer kPixelFistLayers[] = {
    {kFist, kWhite, kBlack, 8},
    {kFistLines, kNone, kBlack, 6},
};

// A point lands at its art position times scale, plus offset: in "pointer", (134, 126) goes to
// (134 * 1.1 + 12, 126 * 1.1 + 10) = (159.4, 148.6). A negative offset pulls in a shape that
// starts away from the origin. The PNGs in cursor_looks.cpp are matched to these rows by position.
constexpr CursorArt kArts[] = {
    {"pointer", 218, 256, 1.1f, {12, 10}, 0, kPointerLayers},
    {"mac_cursor", 152, 256, 1.0f, {9, 9}, 0, kMacLayers},
    {"windows", 171, 256, 1.1f, {10, 10}, 0, kWindowsLayers},
    {"hand_pointer", 206, 256, 1.0f, {4, 0}, 0, kHandLayers},
    {"hand_pixel", 116, 150, 0.56f, {3, 0}, 4, kPixelHandLayers},
    {"3d_hand", 256, 253, 0.95f, {2, 0}, 0, kHand3dLayers},
    {"drag_dark", 256, 252, 1.0f, {22, 2}, 0, kDragDarkLayers},
    {"drag_light", 223, 256, 1.0f, {-3, 6}, 0, kDragLightLayers},
    {"drag_pixel", 152, 160, 0.62f, {8, -24}, 4, kPixelFistLayers},
    {"drag_3d", 256, 251, 0.95f, {18, 0}, 0, kDrag3dLayers},
};

// Cairo takes straight colour with channels from 0 to 1 and does the premultiplying itself.
void set_source(cairo_t* cr, const C& c) {
  cairo_set_source_rgba(cr, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0);
}

}  // namespace

// The table is static, so this span and the pointers from cursor_art stay valid for the whole run.
std::span<const CursorArt> cursor_arts() { return kArts; }

// Names must match exactly, including case; an unknown one gives a null pointer.
const CursorArt* cursor_art(std::string_view name) {
  for (const CursorArt& a : kArts)
    if (a.name == name) return &a;
  return nullptr;
}

sprite::Picture draw_cursor_art(const CursorArt& art) {
  // Pixel looks are drawn small without smoothing, then each drawn pixel becomes a cell.
  const std::uint32_t cell = std::max<std::uint32_t>(art.cell, 1);
  // Rounded up so that a partly used cell at the edge is still drawn. For "hand_pixel", 116x150
  // with cell 4 gives 29x38; the last drawn row then fills just the two picture rows that remain.
  const int w = int((art.width + cell - 1) / cell), h = int((art.height + cell - 1) / cell);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  if (art.cell > 0) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Cairo applies the latest transform to a point first, so points go through the art's scale,
  // then the offset, then the division by cell. This order keeps the offset in picture pixels.
  // With "hand_pixel", x = 86 becomes 86 * 0.56 + 3 = 51.16, then 12.79 on the small surface.
  cairo_scale(cr, 1.0 / cell, 1.0 / cell);
  cairo_translate(cr, art.offset[0], art.offset[1]);
  cairo_scale(cr, art.scale, art.scale);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (const ArtLayer& layer : art.layers) {
    // The preserve calls below leave the path in the context; without this reset a layer would
    // paint the earlier shapes again in its own colours.
    cairo_new_path(cr);
    sprite::replay_path(cr, sprite::normalize_path(layer.path));
    if (layer.fill[3] > 0) {
      set_source(cr, layer.fill);
      // Keeps the path for the stroke. The outline is painted after the fill so that its inner
      // half stays visible.
      cairo_fill_preserve(cr);
    }
    if (layer.stroke_width > 0 && layer.stroke[3] > 0) {
      set_source(cr, layer.stroke);
      cairo_set_line_width(cr, layer.stroke_width);
      cairo_stroke_preserve(cr);
    }
  }
  cairo_destroy(cr);
  // Pending drawing must reach the pixel memory before it is read directly.
  cairo_surface_flush(surface);

  sprite::Picture p;
  p.width = art.width;
  p.height = art.height;
  p.pixels.resize(std::size_t{p.width} * p.height * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x) {
      // Native-endian premultiplied ARGB words to straight RGBA bytes.
      std::uint32_t word = 0;
      // Integer division repeats each drawn pixel over a cell x cell block: with cell 4, picture
      // columns 4 to 7 read drawn column 1. Rows are stepped by cairo's stride rather than by an
      // assumed width.
      const unsigned char* src =
          data + std::ptrdiff_t(y / cell) * stride + std::ptrdiff_t(x / cell) * 4;
      std::copy(src, src + 4, reinterpret_cast<unsigned char*>(&word));
      const std::uint32_t a = word >> 24;
      std::uint8_t* out = p.pixels.data() + (std::size_t{y} * p.width + x) * 4;
      for (int c = 0; c < 3; ++c) {
        // The shift is 16, 8, then 0, which takes red, green and blue in output order.
        const std::uint32_t v = (word >> (16 - 8 * c)) & 0xff;
        // Undoes the premultiplying, rounding to nearest: v = 32 with a = 64 gives (8160 + 32) /
        // 64 = 128. Alpha 0 is handled apart to avoid dividing by zero.
        out[c] = a == 0 ? 0 : std::uint8_t(std::min<std::uint32_t>((v * 255 + a / 2) / a, 255));
      }
      out[3] = std::uint8_t(a);
    }
  // The data pointer belongs to the surface, so it can be released only after the copy.
  cairo_surface_destroy(surface);
  return p;
}

}  // namespace qm_engine::assets
