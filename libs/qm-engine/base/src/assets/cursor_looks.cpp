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

struct PngPlan {
  std::uint32_t width = 0, height = 0;
  const std::uint8_t* rows = nullptr;  // RGBA, or one palette index a pixel
  std::vector<png_color> colours;      // empty: RGBA
  std::vector<png_byte> alphas;
};

// Kept apart from the planning so nothing it reads changes between setjmp and a longjmp.
bool write_png(const PngPlan& plan, std::vector<std::uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  const bool indexed = !plan.colours.empty();
  png_set_write_fn(png, &out, append_bytes, no_flush);
  png_set_IHDR(png, info, plan.width, plan.height, 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) {
    png_set_PLTE(png, info, plan.colours.data(), int(plan.colours.size()));
    png_set_tRNS(png, info, plan.alphas.data(), int(plan.alphas.size()), nullptr);
  }
  png_write_info(png, info);
  const std::size_t row = indexed ? plan.width : std::size_t{plan.width} * 4;
  for (std::uint32_t y = 0; y < plan.height; ++y) png_write_row(png, plan.rows + row * y);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// An 8-bit PNG of the picture: RGBA, or indexed with a transparency table when it asks for a
// palette and holds at most 256 colours.
std::vector<std::uint8_t> encode_png(const sprite::Picture& p, bool palette) {
  std::map<std::array<std::uint8_t, 4>, std::uint8_t> index;
  std::vector<std::uint8_t> indexed;
  if (palette) {
    indexed.reserve(p.pixels.size() / 4);
    for (std::size_t i = 0; i < p.pixels.size(); i += 4) {
      const std::array<std::uint8_t, 4> c{p.pixels[i], p.pixels[i + 1], p.pixels[i + 2], p.pixels[i + 3]};
      auto it = index.find(c);
      if (it == index.end()) {
        if (index.size() == 256) {
          palette = false;
          break;
        }
        it = index.emplace(c, std::uint8_t(index.size())).first;
      }
      indexed.push_back(it->second);
    }
  }
  PngPlan plan;
  plan.width = p.width;
  plan.height = p.height;
  plan.rows = palette ? indexed.data() : p.pixels.data();
  if (palette) {
    plan.colours.resize(index.size());
    plan.alphas.resize(index.size());
    for (const auto& [c, i] : index) {
      plan.colours[i] = png_color{c[0], c[1], c[2]};
      plan.alphas[i] = c[3];
    }
  }
  std::vector<std::uint8_t> out;
  if (!write_png(plan, out)) return {};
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
  for (std::size_t i = 0; i < arts.size(); ++i)
    if (arts[i].name == name && !files.png[i].empty()) return std::span<const std::uint8_t>(files.png[i]);
  return std::nullopt;
}

}  // namespace qm_engine::assets
