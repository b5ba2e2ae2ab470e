/*
 * Turns a PNG label map into one flat byte string with libpng. The command passes its path
 * argument to label_bytes, which opens the file, has decode fill a Decoded with eight-bit rows,
 * then writes an eight-byte size header and one byte per pixel. libpng reports failure by a long
 * jump, so the Reading it was given as error pointer carries the message back to the caller.
 */
#include "commands/tools/subject_labels.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace qm_desktop::commands {

namespace {

struct Reading {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string error;
  // Frees the decoder however decode ended; libpng returns at once if png is still null.
  ~Reading() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void on_error(png_structp png, png_const_charp message) {
  auto* r = static_cast<Reading*>(png_get_error_ptr(png));
  r->error = message ? message : "the picture couldn't be read";
  // libpng doesn't allow an error callback to return, so this jumps to the setjmp in decode.
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void put_u32(std::string& out, std::uint32_t v) {
  // Lowest byte first: 640 (0x280) goes out as 80 02 00 00 in hex.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

struct Decoded {
  std::uint32_t width = 0, height = 0;
  std::size_t samples = 1, stride = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<png_bytep> rows;
};

// The first image at eight bits a sample: 16-bit samples cut to their high byte, palettes and
// small greys widened. False with the decoder's words in `r.error`.
bool decode(Reading& r, FILE* file, Decoded& d) {
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, &on_error, &on_warning);
  if (r.png) r.info = png_create_info_struct(r.png);
  if (!r.png || !r.info) {
    r.error = "the picture couldn't be read";
    return false;
  }
  // An error in a later libpng call resumes here with a non-zero value. The vectors live in the
  // caller's Decoded, so they outlast the jump.
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_init_io(r.png, file);
  png_read_info(r.png, r.info);
  png_set_strip_16(r.png);
  png_set_expand(r.png);
  // Must come after the conversions are set, so that the channel count and row size read below
  // describe the converted rows.
  png_read_update_info(r.png, r.info);
  d.width = png_get_image_width(r.png, r.info);
  d.height = png_get_image_height(r.png, r.info);
  d.samples = png_get_channels(r.png, r.info);
  d.stride = png_get_rowbytes(r.png, r.info);
  d.pixels.assign(d.stride * d.height, 0);
  d.rows.resize(d.height);
  // The row pointers point into pixels, which mustn't be resized while they are in use.
  for (std::uint32_t y = 0; y < d.height; ++y) d.rows[y] = d.pixels.data() + d.stride * y;
  png_read_image(r.png, d.rows.data());
  return true;
}

}  // namespace

std::expected<std::string, std::string> label_bytes(const std::string& path) {
  if (!path.ends_with("labels.png")) return std::unexpected(std::string("not a label map"));
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::unexpected(std::string(std::strerror(errno)));

  Reading r;
  Decoded d;
  if (!decode(r, file.get(), d)) return std::unexpected(r.error);
  std::string out;
  out.reserve(8 + std::size_t{d.width} * d.height);
  put_u32(out, d.width);
  put_u32(out, d.height);
  // Stepping by samples takes only a pixel's first channel: with 4 samples and a stride of 40,
  // pixel x=3, y=2 is read at 80 + 12 = 92.
  for (std::uint32_t y = 0; y < d.height; ++y)
    for (std::uint32_t x = 0; x < d.width; ++x)
      out.push_back(static_cast<char>(d.pixels[d.stride * y + std::size_t{x} * d.samples]));
  return out;
}

Result subject_labels(Context& c) {
  auto bytes = label_bytes(c.args.at<std::string>("path"));
  if (!bytes) return reject(base::app_error_internal(bytes.error()));
  Answer a;
  a.bytes = base::RawBody{std::move(*bytes), {}};
  return a;
}

}  // namespace qm_desktop::commands
