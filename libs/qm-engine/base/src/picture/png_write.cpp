/*
 * Writes PNG data in two ways. encode_png and write_png_file check the rows with rows_fit and hand
 * them to libpng's simplified image API, returning its message on failure. encode_png_by_rows
 * drives the lower-level writer instead, for rows of palette indices or RGBA, and reports failure
 * as an empty vector; there libpng errors jump back into write_rows.
 */
#include "qm/engine/picture/png_write.hpp"

#include <png.h>

#include <csetjmp>

namespace qm_engine::sprite {
namespace {

// Libpng leaves its message in the image struct, so this must be called with the same struct the
// failed call used.
std::string failure_text(const png_image& image) {
  std::string text = image.message;
  return text.empty() ? std::string("the picture could not be written") : text;
}

// The size check the library leaves to its caller: enough bytes for every row.
bool rows_fit(const PngRows& rows, std::size_t& stride) {
  const std::size_t row = std::size_t{rows.width} * std::size_t(rows.channels);
  // A stride of 0 means packed rows, and callers use the value left here. The last row needs no
  // padding after it: 4 rows of 30 bytes at stride 32 take 32 * 3 + 30 = 126 bytes.
  stride = rows.stride ? rows.stride : row;
  if (rows.width == 0 || rows.height == 0 || stride < row) return false;
  return rows.pixels.size() >= stride * (rows.height - 1) + row;
}

png_image image_of(const PngRows& rows) {
  // Libpng expects this struct zeroed except for the fields set here, and checks the version
  // before it does anything.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = rows.width;
  image.height = rows.height;
  image.format = rows.channels == PngChannels::rgb ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  return image;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const PngRows& rows) {
  std::size_t stride = 0;
  if (!rows_fit(rows, stride))
    return std::unexpected(std::string("the picture is smaller than its size"));
  png_image image = image_of(rows);
  png_alloc_size_t size = 0;
  // Libpng counts the stride in components, which are single bytes in these 8-bit formats, so the
  // byte stride is passed unchanged.
  const auto step = static_cast<png_int_32>(stride);
  // With no memory given, this call only finds the size needed; the second one writes into a
  // buffer of that size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rows.pixels.data(), step, nullptr))
    return std::unexpected(failure_text(image));
  std::vector<std::uint8_t> png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, rows.pixels.data(), step, nullptr))
    return std::unexpected(failure_text(image));
  // The second call sets `size` to the bytes it wrote, and the vector is cut to match.
  png.resize(size);
  return png;
}

std::expected<void, std::string> write_png_file(const std::filesystem::path& file,
                                                const PngRows& rows) {
  std::size_t stride = 0;
  if (!rows_fit(rows, stride))
    return std::unexpected(std::string("the picture is smaller than its size"));
  png_image image = image_of(rows);
  if (png_image_write_to_file(&image, file.c_str(), 0, rows.pixels.data(),
                              static_cast<png_int_32>(stride), nullptr) == 0) {
    std::string text = failure_text(image);
    png_image_free(&image);
    return std::unexpected(text);
  }
  return {};
}

namespace {

// The target is the vector registered in write_rows; libpng calls this many times for one picture,
// so bytes are added at the end.
void append_bytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
// Given no flush function, libpng would use its own, which takes the target for a C file.
void no_flush(png_structp) {}

// Kept apart from the planning so nothing it reads changes between setjmp and a longjmp.
bool write_rows(const IndexedPng& plan, const std::vector<png_color>& colours,
                std::vector<std::uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null info covers failure of either creation, and the destroy call accepts a null writer.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Errors raised by the calls below land here. The output may already hold part of a picture,
  // which the caller throws away.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  // An empty colour list selects RGBA rows in place of palette indices.
  const bool indexed = !colours.empty();
  png_set_write_fn(png, &out, append_bytes, no_flush);
  png_set_IHDR(png, info, plan.width, plan.height, 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) {
    png_set_PLTE(png, info, colours.data(), int(colours.size()));
    png_set_tRNS(png, info, plan.alphas.data(), int(plan.alphas.size()), nullptr);
  }
  png_write_info(png, info);
  // Rows must be packed: one byte a pixel for indices, four for RGBA, and plan.height rows of that
  // length behind plan.rows.
  const std::size_t row = indexed ? plan.width : std::size_t{plan.width} * 4;
  for (std::uint32_t y = 0; y < plan.height; ++y) png_write_row(png, plan.rows + row * y);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> encode_png_by_rows(const IndexedPng& plan) {
  // An index is one byte, hence at most 256 colours, and each colour needs its own alpha because
  // the transparency chunk is written from the same plan.
  if (!plan.rows || plan.colours.size() > 256 || plan.alphas.size() != plan.colours.size())
    return {};
  std::vector<png_color> colours;
  colours.reserve(plan.colours.size());
  for (const auto& c : plan.colours) colours.push_back(png_color{c[0], c[1], c[2]});
  std::vector<std::uint8_t> out;
  if (!write_rows(plan, colours, out)) return {};
  return out;
}

}  // namespace qm_engine::sprite
