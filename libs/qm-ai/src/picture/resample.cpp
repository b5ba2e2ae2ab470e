/*
 * Resizes four-channel pictures with a separable filter and works out sizes that fit a limit. For
 * each axis a table of source positions and normalised weights is built once; the first pass then
 * squeezes or stretches every row into a float buffer of the new width and the old height, and the
 * second blends whole lines of that buffer into the final rows. Values stay unrounded and
 * unclamped between the passes and become bytes only at the end.
 */
#include "qm/ai/resample.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace qm_ai::picture {

using qm_engine::sprite::Picture;

namespace {

// The branch after the triangle is a three-lobed windowed sinc. It dips below zero, to about
// -0.135 at x = 1.5, so blended values can leave the 0 to 255 range.
double kernel(Filter filter, double x) {
  x = std::abs(x);
  if (filter == Filter::triangle) return x < 1 ? 1 - x : 0;
  // The formula below would divide zero by zero here; its limit is 1.
  if (x < 1e-9) return 1;
  if (x >= 3) return 0;
  const double px = std::numbers::pi * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

double support(Filter filter) { return filter == Filter::triangle ? 1 : 3; }

// Per output sample: the first source sample and `stride` normalised weights from there on
// (zero past the sample's own count), in one block so the passes below read them in order.
struct Taps {
  std::vector<std::uint32_t> first;
  std::vector<float> weights;
  std::size_t stride = 1;
};

// Halving 4 samples to 2 with the triangle gives scale 2, reach 2 and stride 6. Output 0 has its
// centre at 1.0 and raw weights 0.75, 0.75, 0.25 and 0, which are divided by their sum of 1.75.
// Needs both sizes to be at least 1.
Taps taps(std::uint32_t from, std::uint32_t to, Filter filter) {
  Taps out;
  const double scale = static_cast<double>(from) / to;
  const double stretch = std::max(scale, 1.0);  // the filter widens as the picture shrinks
  const double reach = support(filter) * stretch;
  // Rounding both ends of the window outwards can add up to two samples to its width.
  out.stride = static_cast<std::size_t>(std::ceil(2 * reach)) + 2;
  out.first.resize(to);
  out.weights.assign(out.stride * to, 0.0f);
  std::vector<double> w(out.stride);
  for (std::uint32_t i = 0; i < to; ++i) {
    // Samples sit at the middle of their cells, hence the halves here and in the kernel's
    // argument.
    const double centre = (i + 0.5) * scale;
    std::int64_t first =
        std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(centre - reach)), 0);
    const std::int64_t last = std::min<std::int64_t>(
        {static_cast<std::int64_t>(std::ceil(centre + reach)), static_cast<std::int64_t>(from) - 1,
         first + static_cast<std::int64_t>(out.stride) - 1});
    double sum = 0;
    std::size_t n = 0;
    for (std::int64_t s = first; s <= last; ++s, ++n) {
      w[n] = kernel(filter, (s + 0.5 - centre) / stretch);
      sum += w[n];
    }
    float* row = out.weights.data() + std::size_t{i} * out.stride;
    if (std::abs(sum) < 1e-12) {  // the nearest sample alone
      first = std::clamp<std::int64_t>(static_cast<std::int64_t>(centre), 0, from - 1);
      row[0] = 1.0f;
    } else {
      // Dividing by the sum keeps flat areas at their level, also at the edges where part of the
      // window is cut off.
      for (std::size_t k = 0; k < n; ++k) row[k] = static_cast<float>(w[k] / sum);
    }
    // The block may run past the last sample: start earlier so every tap reads inside.
    const std::int64_t room = std::max<std::int64_t>(
        static_cast<std::int64_t>(from) - static_cast<std::int64_t>(out.stride), 0);
    // In the example above, output 1 starts at sample 1 with room 0, so its weights move one place
    // right, a zero fills the gap and first becomes 0. Only zeros drop off the end.
    if (first > room) {
      const auto shift = static_cast<std::size_t>(first - room);
      std::copy_backward(row, row + out.stride - shift, row + out.stride);
      std::fill(row, row + shift, 0.0f);
      first = room;
    }
    out.first[i] = static_cast<std::uint32_t>(first);
  }
  return out;
}

}  // namespace

Picture resample(const Picture& picture, std::uint32_t width, std::uint32_t height, Filter filter) {
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  if (picture.width == width && picture.height == height) return picture;
  // taps() can't work from zero samples, so an empty source gives a picture of zero bytes in the
  // size asked for.
  if (picture.width == 0 || picture.height == 0)
    return Picture{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
  const Taps across = taps(picture.width, width, filter);
  const Taps down = taps(picture.height, height, filter);
  // A source shorter than the stride has fewer samples than a row has weights; the weights beyond
  // it are zero, and reading on would leave the row.
  const std::size_t across_n = std::min<std::size_t>(across.stride, picture.width);
  const std::size_t down_n = std::min<std::size_t>(down.stride, picture.height);
  std::vector<float> middle(std::size_t{width} * picture.height * 4);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = picture.pixels.data() + std::size_t{y} * picture.width * 4;
    float* out = middle.data() + std::size_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x, out += 4) {
      const float* w = across.weights.data() + std::size_t{x} * across.stride;
      const std::uint8_t* px = row + std::size_t{across.first[x]} * 4;
      float r = 0, g = 0, b = 0, a = 0;
      for (std::size_t k = 0; k < across_n; ++k, px += 4) {
        r += w[k] * px[0];
        g += w[k] * px[1];
        b += w[k] * px[2];
        a += w[k] * px[3];
      }
      out[0] = r, out[1] = g, out[2] = b, out[3] = a;
    }
  }
  Picture result;
  result.width = width;
  result.height = height;
  result.pixels.resize(std::size_t{width} * height * 4);
  const std::size_t line = std::size_t{width} * 4;
  std::vector<float> acc(line);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const float* w = down.weights.data() + std::size_t{y} * down.stride;
    // Goes line by line rather than column by column, so memory is read in order.
    for (std::size_t k = 0; k < down_n; ++k) {
      const float* src = middle.data() + (std::size_t{down.first[y]} + k) * line;
      const float wk = w[k];
      if (wk == 0.0f) continue;
      for (std::size_t i = 0; i < line; ++i) acc[i] += wk * src[i];
    }
    std::uint8_t* dst = result.pixels.data() + std::size_t{y} * line;
    // Rounds, then clamps the filter's overshoot, which would otherwise wrap around in a byte.
    for (std::size_t i = 0; i < line; ++i)
      dst[i] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[i]), 0L, 255L));
  }
  return result;
}

// Never enlarges. With a limit of 1000, 4000 by 3000 becomes 1000 by 750, and 3000 by 1 becomes
// 1000 by 1, since a side that rounds to 0 is raised to 1. The limit must be at least 1 for the
// clamp's bounds to be in order.
std::pair<std::uint32_t, std::uint32_t> fit_inside(std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t longest) {
  const std::uint32_t longer = std::max(width, height);
  if (longer <= longest || longer == 0) return {width, height};
  const double k = static_cast<double>(longest) / longer;
  const auto side = [&](std::uint32_t v) {
    return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(v * k)), 1, longest);
  };
  return {width >= height ? longest : side(width), height >= width ? longest : side(height)};
}

}  // namespace qm_ai::picture
