/*
 * Holds the byte and pixel helpers behind the vector export: base64 text, PNG encoding, centred
 * cropping, straight-edged paths and a layer's opacity at a frame. They share no state. Pixel
 * buffers are tightly packed RGBA rows, four bytes to a pixel.
 */
#include "qm/engine/vector/picture_ops.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm/engine/picture/png_write.hpp"
#include "qm/engine/vector/base64.hpp"
#include "qm/engine/vector/vector_doc.hpp"

namespace qm_engine::vector {

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each group of three bytes, counting a started group as whole.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v =
        std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    // One leftover byte gives two characters and "==", two give three and "=". The single byte
    // 0x4D becomes "TQ==".
    const std::uint32_t v =
        std::uint32_t(bytes[i]) << 16 | (two ? std::uint32_t(bytes[i + 1]) << 8 : 0);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += two ? kAlphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

// Controls that coincide with their vertices make straight edges.
BezPath BezPath::from_polygon(const std::vector<Vec2>& points, bool closed) {
  return BezPath{points, points, points, closed};
}

// Takes a document frame and returns 0 to 1 from samples in percent. The end frame is exclusive,
// and a frame without a sample counts as invisible.
float opacity_at(const VectorLayer& layer, std::uint64_t i) {
  if (i < layer.start || i >= layer.end) return 0;
  const std::uint64_t k = i - layer.start;
  return k < layer.opacities.size() ? layer.opacities[k] / 100 : 0;
}

std::optional<std::vector<std::uint8_t>> encode_png_rgba(std::uint32_t width, std::uint32_t height,
                                                         std::span<const std::uint8_t> pixels) {
  const std::uint32_t w = std::max<std::uint32_t>(width, 1), h = std::max<std::uint32_t>(height, 1);
  // Declared out here because data may point into it until the encoder has run.
  std::vector<std::uint8_t> padded;
  std::span<const std::uint8_t> data = pixels;
  // The product is taken in 64 bits so that large sizes cannot wrap around and match by accident.
  if (std::uint64_t(width) * height * 4 != pixels.size()) return std::nullopt;
  // PNG does not allow a zero dimension, so an empty picture is written with at least one
  // transparent pixel a side.
  if (width == 0 || height == 0) {
    padded.assign(std::size_t(w) * h * 4, 0);
    data = padded;
  }
  auto png = sprite::encode_png({data, w, h, sprite::PngChannels::rgba});
  if (!png) return std::nullopt;
  return std::move(*png);
}

namespace {

// Converting a float outside the integer's range is undefined, so NaN and negatives become 0 and
// large values are capped first.
std::uint32_t to_u32(float v) {
  if (!(v > 0)) return 0;
  if (v >= float(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return std::uint32_t(v);
}

}  // namespace

// Cuts the longer direction evenly on both sides to reach tw to th. A 400 by 200 picture cropped
// to a square keeps 200 by 200 from column 100. With keep set, or a target that is not positive,
// it is copied unchanged.
sprite::Picture crop_to_aspect(const sprite::Picture& pic, float tw, float th, bool keep) {
  if (keep || !(tw > 0) || !(th > 0)) return pic;
  const float target = tw / th;
  const float source = float(pic.width) / float(std::max<std::uint32_t>(pic.height, 1));
  std::uint32_t nw, nh;
  if (source > target) {
    nh = std::max<std::uint32_t>(pic.height, 1);
    nw = std::max<std::uint32_t>(to_u32(target * float(pic.height)), 1);
  } else {
    nw = std::max<std::uint32_t>(pic.width, 1);
    nh = std::max<std::uint32_t>(to_u32(float(pic.width) / target), 1);
  }
  // Float rounding could push a side past the source, which would make the offsets below wrap
  // around.
  nw = std::min(nw, std::max<std::uint32_t>(pic.width, 1));
  nh = std::min(nh, std::max<std::uint32_t>(pic.height, 1));
  sprite::Picture out;
  out.width = nw;
  out.height = nh;
  if (pic.width == 0 || pic.height == 0) {
    out.pixels.assign(std::size_t(nw) * nh * 4, 0);
    return out;
  }
  const std::uint32_t x0 = (pic.width - nw) / 2, y0 = (pic.height - nh) / 2;
  out.pixels.resize(std::size_t(nw) * nh * 4);
  for (std::uint32_t r = 0; r < nh; ++r)
    std::copy_n(pic.pixels.begin() + std::ptrdiff_t((std::size_t(y0 + r) * pic.width + x0) * 4),
                std::size_t(nw) * 4, out.pixels.begin() + std::ptrdiff_t(std::size_t(r) * nw * 4));
  return out;
}

}  // namespace qm_engine::vector
