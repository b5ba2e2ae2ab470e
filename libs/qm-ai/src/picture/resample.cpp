#include "qm/ai/resample.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace qm_ai::picture {

using qm_engine::sprite::Picture;

namespace {

double kernel(Filter filter, double x) {
  x = std::abs(x);
  if (filter == Filter::triangle) return x < 1 ? 1 - x : 0;
  if (x < 1e-9) return 1;
  if (x >= 3) return 0;
  const double px = std::numbers::pi * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

double support(Filter filter) { return filter == Filter::triangle ? 1 : 3; }

// Per output sample: the first source sample and the normalised weights from there on.
struct Taps {
  std::vector<std::size_t> first;
  std::vector<std::vector<float>> weights;
};

Taps taps(std::uint32_t from, std::uint32_t to, Filter filter) {
  Taps out;
  const double scale = static_cast<double>(from) / to;
  const double stretch = std::max(scale, 1.0);  // the filter widens as the picture shrinks
  const double reach = support(filter) * stretch;
  out.first.resize(to);
  out.weights.resize(to);
  for (std::uint32_t i = 0; i < to; ++i) {
    const double centre = (i + 0.5) * scale;
    const std::int64_t first = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(centre - reach)), 0);
    const std::int64_t last =
        std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(centre + reach)), static_cast<std::int64_t>(from) - 1);
    std::vector<float> w;
    double sum = 0;
    for (std::int64_t s = first; s <= last; ++s) {
      const double v = kernel(filter, (s + 0.5 - centre) / stretch);
      w.push_back(static_cast<float>(v));
      sum += v;
    }
    if (std::abs(sum) < 1e-12) {
      out.first[i] = static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(centre), 0, from - 1));
      out.weights[i] = {1.0f};
      continue;
    }
    for (float& v : w) v = static_cast<float>(v / sum);
    out.first[i] = static_cast<std::size_t>(first);
    out.weights[i] = std::move(w);
  }
  return out;
}

}  // namespace

Picture resample(const Picture& picture, std::uint32_t width, std::uint32_t height, Filter filter) {
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  if (picture.width == width && picture.height == height) return picture;
  if (picture.width == 0 || picture.height == 0) return Picture{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
  const Taps across = taps(picture.width, width, filter);
  const Taps down = taps(picture.height, height, filter);
  std::vector<float> middle(std::size_t{width} * picture.height * 4);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = picture.pixels.data() + std::size_t{y} * picture.width * 4;
    float* out = middle.data() + std::size_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      const auto& w = across.weights[x];
      for (std::size_t k = 0; k < w.size(); ++k) {
        const std::uint8_t* px = row + (across.first[x] + k) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += w[k] * px[c];
      }
      for (int c = 0; c < 4; ++c) out[std::size_t{x} * 4 + c] = acc[c];
    }
  }
  Picture result;
  result.width = width;
  result.height = height;
  result.pixels.resize(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto& w = down.weights[y];
    for (std::uint32_t x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < w.size(); ++k) {
        const float* px = middle.data() + ((down.first[y] + k) * width + x) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += w[k] * px[c];
      }
      for (int c = 0; c < 4; ++c)
        result.pixels[(std::size_t{y} * width + x) * 4 + c] =
            static_cast<std::uint8_t>(std::clamp(std::lround(acc[c]), 0L, 255L));
    }
  }
  return result;
}

std::pair<std::uint32_t, std::uint32_t> fit_inside(std::uint32_t width, std::uint32_t height, std::uint32_t longest) {
  const std::uint32_t longer = std::max(width, height);
  if (longer <= longest || longer == 0) return {width, height};
  const double k = static_cast<double>(longest) / longer;
  const auto side = [&](std::uint32_t v) {
    return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(v * k)), 1, longest);
  };
  return {width >= height ? longest : side(width), height >= width ? longest : side(height)};
}

}  // namespace qm_ai::picture
