/*
 * Serves the built-in cursors as PNG bytes by name. The first request draws and encodes the whole
 * table, and later ones search that stored result. Art with a cell size is tried as a palette
 * image first.
 */
#include "qm/engine/assets/cursor_looks.hpp"

#include <array>
#include <map>
#include <string>
#include <vector>

#include "assets/cursor_art.hpp"
#include "qm/engine/picture/png_write.hpp"

namespace qm_engine::assets {
namespace {

// An 8-bit PNG of the picture: RGBA, or indexed with a transparency table when it asks for a
// palette and holds at most 256 colours.
std::vector<std::uint8_t> encode_png(const sprite::Picture& p, bool palette) {
  std::map<std::array<std::uint8_t, 4>, std::uint8_t> index;
  std::vector<std::uint8_t> indexed;
  if (palette) {
    indexed.reserve(p.pixels.size() / 4);
    for (std::size_t i = 0; i < p.pixels.size(); i += 4) {
      const std::array<std::uint8_t, 4> c{p.pixels[i], p.pixels[i + 1], p.pixels[i + 2],
                                          p.pixels[i + 3]};
      auto it = index.find(c);
      if (it == index.end()) {
        // A 257th colour has no free byte index, so the picture is written as RGBA and the partial
        // index is ignored.
        if (index.size() == 256) {
          palette = false;
          break;
        }
        it = index.emplace(c, std::uint8_t(index.size())).first;
      }
      indexed.push_back(it->second);
    }
  }
  sprite::IndexedPng plan;
  plan.width = p.width;
  plan.height = p.height;
  // The plan borrows these rows, so their owner must outlive the encode call.
  plan.rows = palette ? indexed.data() : p.pixels.data();
  if (palette) {
    plan.colours.resize(index.size());
    plan.alphas.resize(index.size());
    // The map runs in colour order but indices were given in order of first appearance, so entries
    // are placed by index.
    for (const auto& [c, i] : index) {
      plan.colours[i] = {c[0], c[1], c[2]};
      plan.alphas[i] = c[3];
    }
  }
  return sprite::encode_png_by_rows(plan);
}

struct Files {
  std::vector<std::vector<std::uint8_t>> png;
  Files() {
    for (const CursorArt& art : cursor_arts())
      png.push_back(encode_png(draw_cursor_art(art), art.cell > 0));
  }
};

}  // namespace

std::optional<std::span<const std::uint8_t>> cursor_look_png(std::string_view name) {
  // Built once, even with concurrent first calls, and kept, so returned spans stay valid.
  static const Files files;
  const auto arts = cursor_arts();
  for (std::size_t i = 0; i < arts.size(); ++i)
    if (arts[i].name == name && !files.png[i].empty())
      return std::span<const std::uint8_t>(files.png[i]);
  return std::nullopt;
}

}  // namespace qm_engine::assets
