/*
 * Turns glyphs into pixel images or path segments through FreeType. A request for an image is
 * first looked up by face, glyph and size; on a miss the face is opened through the database, the
 * glyph rasterised, and the result stored, even when there is no image. Colour bitmaps are scaled
 * and converted on the way, other glyphs become a mask of one byte a pixel. Outlines bypass the
 * cache and are decomposed anew at each call. Both paths set the size on the face's shared FT_Face
 * before loading, so work on one face must not interleave.
 */
#include "text/glyph_cache.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <bit>
#include <cmath>

namespace qm_engine::text {

namespace {

// A colour bitmap strike scaled to the asked size, straight alpha, sampled by area.
GlyphImage scale_color(const FT_Bitmap& bm, int left, int top, float k) {
  // Each target pixel averages the box of source pixels it covers. A strike 136 px wide at k =
  // 0.25 becomes 34 px, and target column 1 reads source columns 4 to 7.
  GlyphImage img;
  img.color = true;
  const int sw = static_cast<int>(bm.width), sh = static_cast<int>(bm.rows);
  img.width = std::max(1, static_cast<int>(std::lround(sw * k)));
  img.height = std::max(1, static_cast<int>(std::lround(sh * k)));
  img.left = static_cast<int>(std::lround(left * k));
  img.top = static_cast<int>(std::lround(top * k));
  img.data.assign(static_cast<std::size_t>(img.width) * img.height * 4, 0);
  for (int y = 0; y < img.height; ++y) {
    // The clamps keep the box inside the strike and at least one row high: when enlarging with k =
    // 2, row 0 would otherwise span 0 to 0 and read nothing.
    const int y0 = std::min(sh - 1, static_cast<int>(y / k)),
              y1 = std::min(sh, std::max(y0 + 1, static_cast<int>((y + 1) / k)));
    for (int x = 0; x < img.width; ++x) {
      const int x0 = std::min(sw - 1, static_cast<int>(x / k)),
                x1 = std::min(sw, std::max(x0 + 1, static_cast<int>((x + 1) / k)));
      double b = 0, g = 0, r = 0, a = 0;
      int n = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) {
          const unsigned char* p = bm.buffer + sy * bm.pitch + sx * 4;
          b += p[0];
          g += p[1];
          r += p[2];
          a += p[3];
          ++n;
        }
      std::uint8_t* o = img.data.data() + (static_cast<std::size_t>(y) * img.width + x) * 4;
      // Leaves a fully transparent pixel at zero and avoids dividing by its alpha.
      if (n == 0 || a <= 0) continue;
      // FreeType's colour bitmaps are premultiplied.
      o[0] = static_cast<std::uint8_t>(std::clamp(std::lround(r * 255 / a), 0L, 255L));
      // Dividing sum by sum undoes the premultiplication and weights by alpha: a full green pixel
      // beside a transparent one stays 255, with alpha 128.
      o[1] = static_cast<std::uint8_t>(std::clamp(std::lround(g * 255 / a), 0L, 255L));
      o[2] = static_cast<std::uint8_t>(std::clamp(std::lround(b * 255 / a), 0L, 255L));
      o[3] = static_cast<std::uint8_t>(std::clamp(std::lround(a / n), 0L, 255L));
    }
  }
  return img;
}

std::optional<GlyphImage> rasterise(OpenFace& f, std::uint32_t glyph, float size) {
  FT_Face ft = f.ft;
  float k = 1;
  if (f.scalable) {
    // Sizes are in 1/64 units, and at 72 dpi a point is a pixel: 12.5 px is passed as 800.
    if (FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72) != 0)
      return std::nullopt;
  } else {
    // A face with bitmaps only uses its first strike; k then carries the step from the strike's
    // size to the asked one.
    if (ft->num_fixed_sizes <= 0 || FT_Select_Size(ft, 0) != 0) return std::nullopt;
    const float ppem = static_cast<float>(ft->available_sizes[0].y_ppem) / 64.0f;
    if (ppem <= 0) return std::nullopt;
    k = size / ppem;
  }
  FT_Int32 flags = FT_LOAD_NO_HINTING | FT_LOAD_NO_AUTOHINT;
  if (f.color) flags |= FT_LOAD_COLOR;
  if (FT_Load_Glyph(ft, glyph, flags) != 0) return std::nullopt;
  if (ft->glyph->format != FT_GLYPH_FORMAT_BITMAP &&
      FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0)
    return std::nullopt;
  const FT_Bitmap& bm = ft->glyph->bitmap;
  if (bm.width == 0 || bm.rows == 0 || !bm.buffer) return std::nullopt;
  if (bm.pixel_mode == FT_PIXEL_MODE_BGRA)
    return scale_color(bm, ft->glyph->bitmap_left, ft->glyph->bitmap_top, k);
  GlyphImage img;
  img.width = static_cast<int>(bm.width);
  img.height = static_cast<int>(bm.rows);
  img.left = ft->glyph->bitmap_left;
  img.top = ft->glyph->bitmap_top;
  img.data.resize(static_cast<std::size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      // Rows are stepped by pitch, which can differ from the width. In mono bitmaps a byte holds
      // eight pixels, highest bit first: x = 10 tests 0x20 in byte 1.
      const unsigned char* row = bm.buffer + y * bm.pitch;
      std::uint8_t v = 0;
      if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
        v = row[x];
      else if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
        v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      else
        return std::nullopt;  // subpixel masks are not drawn
      img.data[static_cast<std::size_t>(y) * img.width + x] = v;
    }
  return img;
}

// State handed to the callbacks through FreeType's void pointer. FreeType does not report the end
// of a contour, so `open` remembers that a Close is still owed.
struct OutlineSink {
  std::vector<PathSegment>* out;
  bool open = false;
};

Point pt(const FT_Vector* v) {
  return {static_cast<float>(v->x) / 64.0f, static_cast<float>(v->y) / 64.0f};
}

}  // namespace

const GlyphImage* GlyphCache::image(FontDatabase& db, FaceId face, std::uint32_t glyph,
                                    float size) {
  // Written as a negation so that NaN is turned away along with zero and negative sizes.
  if (!(size > 0) || size > 4096) return nullptr;
  const auto key = std::make_tuple(face, glyph, std::bit_cast<std::uint32_t>(size));
  auto it = images_.find(key);
  if (it == images_.end()) {
    OpenFace* f = db.open(face);
    std::optional<GlyphImage> made = f ? rasterise(*f, glyph, size) : std::nullopt;
    const std::size_t bytes = made ? made->data.size() : 0;
    // Clearing comes before the insertion, so the new image survives even if it alone exceeds the
    // limit. Pointers returned earlier die here.
    if (held_bytes_ + bytes > kept_bytes) {
      images_.clear();
      held_bytes_ = 0;
    }
    held_bytes_ += bytes;
    it = images_.emplace(key, std::move(made)).first;
  }
  return it->second ? &*it->second : nullptr;
}

std::vector<PathSegment> GlyphCache::outline(FontDatabase& db, FaceId face, std::uint32_t glyph,
                                             float size) {
  std::vector<PathSegment> out;
  OpenFace* f = db.open(face);
  if (!f || !f->scalable || !(size > 0) || size > 4096) return out;
  if (FT_Set_Char_Size(f->ft, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72) != 0)
    return out;
  // Embedded bitmaps are refused so that a face holding both kinds still yields its outline.
  if (FT_Load_Glyph(f->ft, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return out;
  if (f->ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return out;
  OutlineSink sink{&out};
  // Zeroed shift and delta make FreeType pass the coordinates unchanged, in the 1/64 units that
  // pt() expects.
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* u) {
    auto* s = static_cast<OutlineSink*>(u);
    if (s->open) s->out->push_back(Close{});
    s->out->push_back(MoveTo{pt(to)});
    s->open = true;
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* u) {
    static_cast<OutlineSink*>(u)->out->push_back(LineTo{pt(to)});
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
    static_cast<OutlineSink*>(u)->out->push_back(QuadTo{pt(c), pt(to)});
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    static_cast<OutlineSink*>(u)->out->push_back(CubicTo{pt(c1), pt(c2), pt(to)});
    return 0;
  };
  FT_Outline_Decompose(&f->ft->glyph->outline, &funcs, &sink);
  // The last contour has no following move_to to close it; an empty outline gets no Close.
  if (sink.open) out.push_back(Close{});
  return out;
}

}  // namespace qm_engine::text
