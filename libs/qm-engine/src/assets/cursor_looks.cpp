/*
 * Turns drawn cursor pictures into PNG bytes in memory and hands them out by name. The first
 * lookup draws and encodes every picture into a static table in the order of cursor_arts(), so an
 * index is good for both lists. Later lookups only search the names and return a view into that
 * table, which lasts until the program ends.
 */
#include "qm/engine/assets/cursor_looks.hpp"

#include <png.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "assets/cursor_art.hpp"

namespace qm_engine::assets {
namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void no_flush(png_structp) {}

// An 8-bit PNG of the picture: RGBA, or indexed with a transparency table when it asks for a
// palette and holds at most 256 colours.
std::vector<std::uint8_t> encode_png(const sprite::Picture& p, bool palette) {
  // Slots are given in order of first appearance: pixels of colours A, B, A become the indices 0,
  // 1, 0.
  std::map<std::array<std::uint8_t, 4>, std::uint8_t> index;
  std::vector<std::uint8_t> indexed;
  if (palette) {
    indexed.reserve(p.pixels.size() / 4);
    for (std::size_t i = 0; i < p.pixels.size() && palette; i += 4) {
      const std::array<std::uint8_t, 4> c{p.pixels[i], p.pixels[i + 1], p.pixels[i + 2], p.pixels[i + 3]};
      auto it = index.find(c);
      if (it == index.end()) {
        // One byte can name 256 slots, so a 257th colour turns the palette off and the picture is
        // written as RGBA instead.
        if (index.size() == 256) {
          palette = false;
          break;
        }
        it = index.emplace(c, std::uint8_t(index.size())).first;
      }
      indexed.push_back(it->second);
    }
  }
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return {};
  }
  // libpng reports an error by jumping back here; the empty result then marks the picture as
  // failed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append_bytes, no_flush);
  png_set_IHDR(png, info, p.width, p.height, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours(index.size());
  std::vector<png_byte> alphas(index.size());
  if (palette) {
    // The map runs in colour order, so the stored slot number decides where each entry goes, not
    // the position in the loop.
    for (const auto& [c, i] : index) {
      colours[i] = png_color{c[0], c[1], c[2]};
      alphas[i] = c[3];
    }
    png_set_PLTE(png, info, colours.data(), int(colours.size()));
    png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
  }
  png_write_info(png, info);
  const std::size_t row = palette ? p.width : std::size_t{p.width} * 4;
  const std::uint8_t* base = palette ? indexed.data() : p.pixels.data();
  for (std::uint32_t y = 0; y < p.height; ++y) png_write_row(png, base + row * y);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct Files {
  std::vector<std::vector<std::uint8_t>> png;
  Files() {
    for (const CursorArt& art : cursor_arts()) png.push_back(encode_png(draw_cursor_art(art), art.cell > 0));
  }
};

}  // namespace

std::optional<std::span<const std::uint8_t>> cursor_look_png(std::string_view name) {
  static const Files files;
  const auto arts = cursor_arts();
  // A picture that failed to encode is passed over, so its name gives the same answer as an
  // unknown one.
  for (std::size_t i = 0; i < arts.size(); ++i)
    if (arts[i].name == name && !files.png[i].empty()) return std::span<const std::uint8_t>(files.png[i]);
  return std::nullopt;
}

}  // namespace qm_engine::assets
