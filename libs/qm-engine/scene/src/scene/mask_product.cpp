/*
 * Multiplies a layer's own mask picture by one that spans the output, and keeps recent products
 * under an id hashed from the inputs. A call checks both pictures, looks the id up under the lock,
 * multiplies with the lock released, then stores the result under the lock again. The input
 * pictures are not written to.
 */
#include "scene/mask_product.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <vector>

#include "qm/engine/caches/caches.hpp"
#include "qm/core/text/sip_hash.hpp"

namespace qm_engine::scene {

namespace {

// Entries are read and changed only with the mutex held.
struct Kept {
  std::mutex mutex;
  std::vector<draw_list::RampMask> entries;  // oldest first
};
Kept& kept() { return caches::current().get<Kept>(); }

bool whole(const draw_list::RampMask& m) {
  // Widened before multiplying, so large sizes do not overflow 32 bits.
  return m.bytes && m.width > 0 && m.height > 0 &&
         m.bytes->size() >= std::size_t(m.width) * m.height;
}

// The picture read the way the ramp's sampler reads it: linear between texel centres, edge
// texels held; 0 outside the picture.
float coverage_at(const draw_list::RampMask& m, float u, float v) {
  // The negated test also sends NaN positions to 0.
  if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) return 0;
  const auto& b = *m.bytes;
  // Texel centres lie at half steps: with width 4, u = 0.5 gives x = 1.5, an even mix of texels 1
  // and 2.
  const float x = u * float(m.width) - 0.5f, y = v * float(m.height) - 0.5f;
  const float fx = std::floor(x), fy = std::floor(y);
  const float ax = x - fx, ay = y - fy;
  auto at = [&](float px, float py) {
    const auto cx = std::size_t(std::clamp(px, 0.0f, float(m.width - 1)));
    const auto cy = std::size_t(std::clamp(py, 0.0f, float(m.height - 1)));
    return float(b[cy * m.width + cx]);
  };
  const float top = at(fx, fy) * (1 - ax) + at(fx + 1, fy) * ax;
  const float bottom = at(fx, fy + 1) * (1 - ax) + at(fx + 1, fy + 1) * ax;
  return (top * (1 - ay) + bottom * ay) / 255.0f;
}

}  // namespace

draw_list::RampMask multiply_masks(const draw_list::RampMask& own, const draw_list::Vec4& box,
                                   float turn, const draw_list::RampMask& frame_wide,
                                   std::uint32_t width, std::uint32_t height) {
  // A picture that is short of bytes leaves its part out.
  if (!whole(own) || !whole(frame_wide)) return own;
  qm_core::text::SipHash13 hash;
  auto write = [&](auto v) {
    unsigned char b[sizeof v];
    // Lowest byte first, so the id does not depend on the machine's byte order.
    for (std::size_t i = 0; i < sizeof v; ++i) b[i] = (std::uint64_t(v) >> (8 * i)) & 0xff;
    hash.write(b, sizeof v);
  };
  write(own.id);
  write(frame_wide.id);
  for (float f : {box.x, box.y, box.z, box.w, turn}) write(std::bit_cast<std::uint32_t>(f));
  write(width);
  write(height);
  const std::uint64_t id = hash.finish();
  {
    std::scoped_lock lock(kept().mutex);
    for (const auto& e : kept().entries)
      if (e.id == id) return e;
  }

  const float W = float(std::max(width, 1u)), H = float(std::max(height, 1u));
  // The box holds half sizes, hence the doubling; a thinner box is treated as one pixel wide.
  const float span_x = std::max(2 * box.z, 1.0f), span_y = std::max(2 * box.w, 1.0f);
  const float c = std::isfinite(turn) ? std::cos(turn) : 1.0f;
  const float s = std::isfinite(turn) ? std::sin(turn) : 0.0f;
  // Starts at zero, which lets the loop skip texels the layer's own mask already hides.
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::size_t(own.width) * own.height);
  for (std::uint32_t j = 0; j < own.height; ++j) {
    const float qy = ((float(j) + 0.5f) / float(own.height) - 0.5f) * span_y;
    for (std::uint32_t i = 0; i < own.width; ++i) {
      const std::size_t at = std::size_t(j) * own.width + i;
      const unsigned mine = (*own.bytes)[at];
      if (mine == 0) continue;
      // The texel's place on the output: its offset in the box turned back by the box's turn.
      const float qx = ((float(i) + 0.5f) / float(own.width) - 0.5f) * span_x;
      // For a box centred on (100, 100) and turned 90 degrees, the offset (10, 0) lands on (100,
      // 110).
      const float px = box.x + c * qx - s * qy, py = box.y + s * qx + c * qy;
      const float group = coverage_at(frame_wide, px / W, py / H);
      (*bytes)[at] = std::uint8_t(std::lround(float(mine) * group));
    }
  }
  draw_list::RampMask out{std::move(bytes), id, own.width, own.height};
  std::scoped_lock lock(kept().mutex);
  auto& entries = kept().entries;
  // The oldest stored product goes first; a lookup hit does not renew an entry. Two threads that
  // miss together may both store the same product, which costs a slot.
  if (entries.size() >= kKeptMaskProducts) entries.erase(entries.begin());
  entries.push_back(out);
  return out;
}

}  // namespace qm_engine::scene
