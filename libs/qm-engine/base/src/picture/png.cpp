/*
 * Decodes PNG data with libpng into straight RGBA, shrinks pictures, and converts a PNG file to an
 * NV12 frame. Bytes pass through a Reader into decode_rows, which has libpng reduce the stored
 * formats to 8-bit grey or RGB with or without alpha; decode_png then widens those rows to four
 * channels. Libpng errors jump back into decode_rows and come out as an empty result, without
 * their text. load_png_file adds the file reading, and load_png_nv12 builds on it.
 */
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "files/regular_file.hpp"
#include "qm/engine/picture/picture.hpp"

namespace qm_engine::sprite {
namespace {

// The most one chunk's data may take, and the most the decoded rows may (a picture of the most
// pixels a picture may have, at four bytes each).
constexpr std::size_t chunk_limit = 64u << 20;
constexpr std::size_t rows_limit = kMostPicturePixels * 4;

// A read position over bytes owned by the caller, which must outlive the decode. `at` stays at or
// below `size`, since read_bytes checks before it advances.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
};

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  // Comparing with what is left, instead of adding n to the position, can't overflow. png_error
  // does not return, so the copy below runs only when enough bytes remain.
  if (r->size - r->at < n) png_error(png, "unexpected end of data");
  std::memcpy(out, r->data + r->at, n);
  r->at += n;
}

void quiet_warning(png_structp, png_const_charp) {}
// Libpng requires that an error handler does not return; this one jumps to the setjmp in
// decode_rows.
void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Decodes into `buf`; fills the size and output colour type. Only plain data crosses the jump.
bool decode_rows(Reader* reader, std::vector<std::uint8_t>& buf, png_uint_32& w, png_uint_32& h,
                 int& colour, std::size_t& rowbytes) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // Declared ahead of the jump point, so a jump back doesn't leave its scope and the return that
  // follows destroys it.
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, reader, read_bytes);
  // At most 1048576 pixels a side. The limits have to be set before png_read_info, which is where
  // the header and the early chunks are read.
  png_set_user_limits(png, 1u << 20, 1u << 20);
  png_set_chunk_malloc_max(png, chunk_limit);
  png_read_info(png, info);
  // Expansion turns palettes into RGB, grey of fewer than 8 bits into 8, and a transparency chunk
  // into an alpha channel. With 16-bit samples stripped as well, each channel takes one byte.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_interlace_handling(png);
  // Brings the info up to date with the transformations above. Without it the colour type and row
  // size read below would still describe the stored format, and the buffer could be too small.
  png_read_update_info(png, info);
  w = png_get_image_width(png, info);
  h = png_get_image_height(png, info);
  colour = png_get_color_type(png, info);
  rowbytes = png_get_rowbytes(png, info);
  // Dividing the limit by h checks rowbytes * h without the product overflowing, and h is known
  // not to be zero by the time it divides.
  if (w == 0 || h == 0 || rowbytes == 0 || rowbytes > rows_limit / h) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  try {
    buf.assign(rowbytes * h, 0);
    rows.resize(h);
  } catch (...) {
    // Out of memory is the caller's to report: the reader's own state isn't left behind.
    png_destroy_read_struct(&png, &info, nullptr);
    throw;
  }
  // Libpng takes one pointer per row; these all point into the single buffer, so the rows lie one
  // after another for decode_png.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = buf.data() + std::size_t{y} * rowbytes;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Rounds and clamps before the cast, because converting a float outside the byte's range is
// undefined.
std::uint8_t byte_of(float v) {
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
}

}  // namespace

// Reads the size from the first 24 bytes without decoding: 8 of signature, 4 of chunk length (13),
// 4 of chunk name, then width at 16 and height at 20. The numbers are returned as the header
// states them.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_header_size(
    std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                               0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  if (bytes.size() < 24 || !std::equal(std::begin(signature), std::end(signature), bytes.begin()))
    return std::nullopt;
  // PNG numbers are big-endian: bytes 0, 0, 1, 44 give 256 + 44 = 300.
  const auto word = [&](std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
           std::uint32_t(bytes[at + 2]) << 8 | std::uint32_t(bytes[at + 3]);
  };
  return std::pair{word(16), word(20)};
}

std::optional<Picture> decode_png(std::span<const std::uint8_t> bytes) {
  Reader reader{bytes.data(), bytes.size(), 0};
  std::vector<std::uint8_t> buf;
  png_uint_32 w = 0, h = 0;
  int colour = 0;
  std::size_t rowbytes = 0;
  if (!decode_rows(&reader, buf, w, h, colour, rowbytes)) return std::nullopt;
  int channels = 0;
  switch (colour) {
    case PNG_COLOR_TYPE_GRAY:
      channels = 1;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      channels = 2;
      break;
    case PNG_COLOR_TYPE_RGB:
      channels = 3;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      channels = 4;
      break;
    default:
      return std::nullopt;
  }
  // The loop below reads w * channels bytes from each row, so a shorter row would send it past the
  // row's end.
  if (rowbytes < std::size_t{w} * channels) return std::nullopt;
  Picture p;
  p.width = w;
  p.height = h;
  p.pixels.resize(std::size_t{w} * h * 4);
  for (png_uint_32 y = 0; y < h; ++y) {
    const std::uint8_t* src = buf.data() + std::size_t{y} * rowbytes;
    std::uint8_t* dst = p.pixels.data() + std::size_t{y} * w * 4;
    // Grey is repeated into the three colours, and pictures without alpha become opaque.
    for (png_uint_32 x = 0; x < w; ++x, src += channels, dst += 4) {
      switch (channels) {
        case 1:
          dst[0] = dst[1] = dst[2] = src[0];
          dst[3] = 255;
          break;
        case 2:
          dst[0] = dst[1] = dst[2] = src[0];
          dst[3] = src[1];
          break;
        case 3:
          std::memcpy(dst, src, 3);
          dst[3] = 255;
          break;
        default:
          std::memcpy(dst, src, 4);
          break;
      }
    }
  }
  return p;
}

std::optional<Picture> load_png_file(const std::string& path) {
  // Past the most the decoded rows may take, with room for what deflate adds when it stores.
  const auto bytes = files::read_regular(path, rows_limit + (rows_limit >> 4));
  if (!bytes) return std::nullopt;
  return decode_png(*bytes);
}

// Shrinks by averaging the block of source pixels behind each output pixel. For 1024 x 512 at size
// 256 the scale is 0.25 and the result 256 x 128; output column 3 averages source columns 12 to
// 15. Pictures that already fit, or have no pixels, are returned unchanged, and a size below 16
// counts as 16.
Picture fit_picture(Picture picture, std::uint32_t size) {
  const std::uint32_t m = std::max<std::uint32_t>(std::max(picture.width, picture.height), 1);
  const float s = std::min(static_cast<float>(std::max<std::uint32_t>(size, 16)) / m, 1.0f);
  if (s == 1.0f || picture.width == 0 || picture.height == 0) return picture;
  // A thin side is held to one pixel: 1000 x 1 at size 100 would otherwise round to a height of 0.
  auto scaled = [&](std::uint32_t n) {
    return std::max<std::uint32_t>(static_cast<std::uint32_t>(std::round(n * s)), 1);
  };
  const std::uint32_t w = scaled(picture.width), h = scaled(picture.height);
  // The first source pixel of output pixel i. The cap keeps the quotient within what a 32-bit
  // integer can take.
  auto edge = [&](std::uint32_t i) {
    return static_cast<std::uint32_t>(
        std::min(std::floor(i / static_cast<double>(s)), 4294967295.0));
  };
  Picture out;
  out.width = w;
  out.height = h;
  out.pixels.resize(std::size_t{w} * h * 4);
  for (std::uint32_t j = 0; j < h; ++j) {
    const std::uint32_t y0 = std::min(edge(j), picture.height - 1);
    // Blocks end where the next begins, but rounding could leave one empty or past the edge. The
    // clamp gives at least one row, so the division by n below is never by zero; its bounds are in
    // order because y0 is at most height - 1.
    const std::uint32_t y1 = std::clamp(edge(j + 1), y0 + 1, picture.height);
    for (std::uint32_t i = 0; i < w; ++i) {
      const std::uint32_t x0 = std::min(edge(i), picture.width - 1);
      const std::uint32_t x1 = std::clamp(edge(i + 1), x0 + 1, picture.width);
      std::uint32_t sum[4] = {0, 0, 0, 0};
      for (std::uint32_t y = y0; y < y1; ++y) {
        const std::uint8_t* row = picture.pixels.data() + (std::size_t{y} * picture.width + x0) * 4;
        for (std::uint32_t x = x0; x < x1; ++x, row += 4)
          for (int k = 0; k < 4; ++k) sum[k] += row[k];
      }
      const std::uint32_t n = (y1 - y0) * (x1 - x0);
      std::uint8_t* dst = out.pixels.data() + (std::size_t{j} * w + i) * 4;
      // The mean is truncated, not rounded: a sum of 7 over 4 pixels gives 1.
      for (int k = 0; k < 4; ++k) dst[k] = static_cast<std::uint8_t>(sum[k] / n);
    }
  }
  return out;
}

// Converts to limited-range NV12 with BT.709 weights, followed by a full-size alpha plane that is
// dropped when no kept pixel is transparent.
std::optional<decode::DecodedFrame> load_png_nv12(const std::string& path) {
  auto pic = load_png_file(path);
  if (!pic || pic->width < 2 || pic->height < 2) return std::nullopt;
  // Two by two pixels share one chroma pair, so an odd last column or row is cut off: 101 x 51
  // becomes 100 x 50.
  const std::uint32_t w = pic->width & ~1u, h = pic->height & ~1u;
  decode::DecodedFrame frame;
  auto planes = frame.reshape(w, h, true);
  std::uint8_t* y = planes.data();
  // Planes lie back to back: w * h bytes of luma, half as many of interleaved chroma, then w * h
  // of alpha.
  std::uint8_t* c = y + std::size_t{w} * h;
  std::uint8_t* a = c + std::size_t{w} * h / 2;
  bool opaque = true;
  for (std::uint32_t row = 0; row < h; ++row) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // Source rows are stepped by the uncut picture width, not by w, or an odd width would skew
      // the picture.
      const std::uint8_t* px = pic->pixels.data() + (std::size_t{row} * pic->width + x) * 4;
      const float r = px[0], g = px[1], b = px[2];
      const float yl = 0.2126f * r + 0.7152f * g + 0.0722f * b;
      // Black lands on 16 and white on 219 + 16 = 235.
      y[std::size_t{row} * w + x] = byte_of(yl * 219.0f / 255.0f + 16.0f);
      a[std::size_t{row} * w + x] = px[3];
      opaque = opaque && px[3] == 255;
      // Chroma comes from the top left pixel of each block, not from an average. As x is even, x
      // itself is the byte offset of the pair within its row.
      if (row % 2 == 0 && x % 2 == 0) {
        std::uint8_t* cc = c + std::size_t{row / 2} * w + x;
        // Pure blue has luma 18.4, so (255 - 18.4) / 1.8556 is 127.5, which scales to 112 and
        // lands on 240; grey lands on 128.
        cc[0] = byte_of((b - yl) / 1.8556f * 224.0f / 255.0f + 128.0f);
        cc[1] = byte_of((r - yl) / 1.5748f * 224.0f / 255.0f + 128.0f);
      }
    }
  }
  if (opaque) {
    // Same planes without the alpha: the buffer is this frame's own, so it is only shortened.
    frame.reshape(w, h, false);
  }
  frame.set_time_us(0);
  return frame;
}

}  // namespace qm_engine::sprite
