// Glyph images by (face, glyph, size), rasterised once by FreeType: a coverage mask or, for
// colour emoji, an RGBA image; and glyph outlines.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "qm/engine/text/rendered_text.hpp"
#include "text/font_db.hpp"

namespace qm_engine::text {

struct GlyphImage {
  bool color = false;  // RGBA straight alpha, else one coverage byte a pixel
  int left = 0;        // from the pen position, px
  int top = 0;         // from the baseline upwards, px
  int width = 0, height = 0;
  std::vector<std::uint8_t> data;
};

class GlyphCache {
 public:
  // Null for a glyph without an image (a space, an unopenable face).
  const GlyphImage* image(FontDatabase& db, FaceId face, std::uint32_t glyph, float size);
  // The outline at `size` px, y upwards, pen at the origin.
  std::vector<PathSegment> outline(FontDatabase& db, FaceId face, std::uint32_t glyph, float size);

 private:
  std::map<std::tuple<FaceId, std::uint32_t, std::uint32_t>, std::optional<GlyphImage>> images_;
};

}  // namespace qm_engine::text
