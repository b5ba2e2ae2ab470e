// Glyph images by (face, glyph, size), rasterised once by FreeType: a coverage mask or, for
// colour emoji, an RGBA image; and glyph outlines.
#pragma once

#include <cstddef>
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

// A text drawn at a size that changes from frame to frame (a title scaling in, a preview
// scrubbed through it) asks for new sizes without end: past `kept_bytes` of images the cache
// starts again, so a long-lived drawer's holds stay bounded.
class GlyphCache {
 public:
  static constexpr std::size_t kept_bytes = std::size_t{24} << 20;

  // Null for a glyph without an image (a space, an unopenable face). The image stays valid
  // until the next call.
  const GlyphImage* image(FontDatabase& db, FaceId face, std::uint32_t glyph, float size);
  // The bytes of the images held.
  std::size_t held_bytes() const { return held_bytes_; }
  // The outline at `size` px, y upwards, pen at the origin.
  std::vector<PathSegment> outline(FontDatabase& db, FaceId face, std::uint32_t glyph, float size);

 private:
  std::map<std::tuple<FaceId, std::uint32_t, std::uint32_t>, std::optional<GlyphImage>> images_;
  std::size_t held_bytes_ = 0;
};

}  // namespace qm_engine::text
