#include "encode/gif_palette.hpp"

#include <algorithm>
#include <limits>

namespace qm_engine::encode::gif {
namespace {

// Colours are counted in a cube of 32 steps a channel; the palette entries are the means of
// the real colours that fell into each box.
constexpr int kBits = 5;
constexpr int kSide = 1 << kBits;
constexpr int kBins = kSide * kSide * kSide;

int bin_of(int r, int g, int b) {
  return ((r >> (8 - kBits)) << (2 * kBits)) | ((g >> (8 - kBits)) << kBits) | (b >> (8 - kBits));
}

struct Bin {
  std::uint8_t c[3];  // the bin's cube coordinates
  std::uint32_t count;
  std::uint64_t sum[3];
};

struct Box {
  std::size_t begin, end;  // bins [begin, end)
  std::uint64_t count;
  int lo[3], hi[3];
  int longest() const {
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
    return axis;
  }
  std::uint64_t score() const {
    const int a = longest();
    return count * static_cast<std::uint64_t>(hi[a] - lo[a]);
  }
};

Box make_box(const std::vector<Bin>& bins, std::size_t begin, std::size_t end) {
  Box box{begin, end, 0, {kSide, kSide, kSide}, {-1, -1, -1}};
  for (std::size_t i = begin; i < end; ++i) {
    box.count += bins[i].count;
    for (int a = 0; a < 3; ++a) {
      box.lo[a] = std::min<int>(box.lo[a], bins[i].c[a]);
      box.hi[a] = std::max<int>(box.hi[a], bins[i].c[a]);
    }
  }
  return box;
}

std::array<std::uint8_t, 3> mean_colour(const std::vector<Bin>& bins, std::size_t begin,
                                        std::size_t end) {
  std::uint64_t sum[3] = {0, 0, 0};
  std::uint64_t count = 0;
  for (std::size_t i = begin; i < end; ++i) {
    count += bins[i].count;
    for (int a = 0; a < 3; ++a) sum[a] += bins[i].sum[a];
  }
  std::array<std::uint8_t, 3> out{};
  for (int a = 0; a < 3; ++a)
    out[a] = static_cast<std::uint8_t>(count ? (sum[a] + count / 2) / count : 0);
  return out;
}

// Median cut: the box with the most pixels times its longest side is split at the pixel
// median along that side, until there are `most` boxes or none can be split.
std::vector<std::array<std::uint8_t, 3>> median_cut(std::vector<Bin>& bins, std::size_t most) {
  std::vector<std::array<std::uint8_t, 3>> palette;
  if (bins.empty()) return palette;
  std::vector<Box> boxes{make_box(bins, 0, bins.size())};
  while (boxes.size() < most) {
    std::size_t pick = boxes.size();
    std::uint64_t best = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i)
      if (const auto s = boxes[i].score(); s > best) {
        best = s;
        pick = i;
      }
    if (pick == boxes.size()) break;  // every box is one bin
    const Box box = boxes[pick];
    const int axis = box.longest();
    std::sort(bins.begin() + static_cast<std::ptrdiff_t>(box.begin),
              bins.begin() + static_cast<std::ptrdiff_t>(box.end),
              [axis](const Bin& a, const Bin& b) { return a.c[axis] < b.c[axis]; });
    std::uint64_t seen = 0;
    std::size_t cut = box.begin + 1;
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
      seen += bins[i].count;
      cut = i + 1;
      if (seen * 2 >= box.count) break;
    }
    boxes[pick] = make_box(bins, box.begin, cut);
    boxes.push_back(make_box(bins, cut, box.end));
  }
  palette.reserve(boxes.size());
  for (const Box& b : boxes) palette.push_back(mean_colour(bins, b.begin, b.end));
  return palette;
}

int clamp_byte(int v) { return std::clamp(v, 0, 255); }

}  // namespace

IndexedFrame quantise(std::span<const std::uint8_t> pixels, std::uint32_t width,
                      std::uint32_t height, int channels) {
  IndexedFrame out;
  const std::size_t count = std::size_t{width} * height;
  const bool with_alpha = channels == 4;
  const auto opaque = [&](std::size_t i) {
    return !with_alpha || pixels[i * 4 + 3] >= 128;
  };

  std::vector<std::uint32_t> counts(kBins, 0);
  std::vector<std::array<std::uint64_t, 3>> sums(kBins, {0, 0, 0});
  bool any_clear = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!opaque(i)) {
      any_clear = true;
      continue;
    }
    const std::uint8_t* p = &pixels[i * static_cast<std::size_t>(channels)];
    const int b = bin_of(p[0], p[1], p[2]);
    ++counts[static_cast<std::size_t>(b)];
    for (int a = 0; a < 3; ++a) sums[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)] += p[a];
  }
  std::vector<Bin> bins;
  for (int b = 0; b < kBins; ++b) {
    if (!counts[static_cast<std::size_t>(b)]) continue;
    const auto& s = sums[static_cast<std::size_t>(b)];
    bins.push_back(Bin{{static_cast<std::uint8_t>(b >> (2 * kBits)),
                        static_cast<std::uint8_t>((b >> kBits) & (kSide - 1)),
                        static_cast<std::uint8_t>(b & (kSide - 1))},
                       counts[static_cast<std::size_t>(b)],
                       {s[0], s[1], s[2]}});
  }
  out.palette = median_cut(bins, any_clear ? 255 : 256);
  if (any_clear || out.palette.empty()) {
    out.transparent = any_clear ? static_cast<int>(out.palette.size()) : -1;
    out.palette.push_back({0, 0, 0});
  }

  // The nearest entry of each cube bin, worked out when a bin is first met.
  std::vector<std::int16_t> nearest(kBins, -1);
  const int colours = static_cast<int>(out.palette.size()) - (out.transparent >= 0 ? 1 : 0);
  const auto nearest_of = [&](int r, int g, int b) -> int {
    const int bin = bin_of(r, g, b);
    std::int16_t& slot = nearest[static_cast<std::size_t>(bin)];
    if (slot < 0) {
      int best = 0;
      int best_d = std::numeric_limits<int>::max();
      for (int k = 0; k < colours; ++k) {
        const auto& c = out.palette[static_cast<std::size_t>(k)];
        const int dr = r - c[0], dg = g - c[1], db = b - c[2];
        const int d = dr * dr + dg * dg + db * db;
        if (d < best_d) {
          best_d = d;
          best = k;
        }
      }
      slot = static_cast<std::int16_t>(best);
    }
    return slot;
  };

  // Floyd-Steinberg: each pixel's error, in 16ths, goes to the pixels right and below.
  out.indices.resize(count);
  std::vector<std::array<int, 3>> here(width + 2, {0, 0, 0}), below(width + 2, {0, 0, 0});
  for (std::uint32_t y = 0; y < height; ++y) {
    std::fill(below.begin(), below.end(), std::array<int, 3>{0, 0, 0});
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t i = std::size_t{y} * width + x;
      if (!opaque(i)) {
        out.indices[i] = static_cast<std::uint8_t>(out.transparent);
        continue;
      }
      const std::uint8_t* p = &pixels[i * static_cast<std::size_t>(channels)];
      int v[3];
      for (int a = 0; a < 3; ++a) v[a] = clamp_byte(p[a] + here[x + 1][static_cast<std::size_t>(a)] / 16);
      const int k = colours > 0 ? nearest_of(v[0], v[1], v[2]) : 0;
      out.indices[i] = static_cast<std::uint8_t>(k);
      const auto& c = out.palette[static_cast<std::size_t>(k)];
      for (int a = 0; a < 3; ++a) {
        const auto s = static_cast<std::size_t>(a);
        const int e = v[a] - c[s];
        here[x + 2][s] += e * 7;
        below[x][s] += e * 3;
        below[x + 1][s] += e * 5;
        below[x + 2][s] += e;
      }
    }
    std::swap(here, below);
  }
  return out;
}

}  // namespace qm_engine::encode::gif
