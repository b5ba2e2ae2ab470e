/*
 * Reduces an RGB or RGBA picture to at most 256 colours and one palette index a pixel. A first
 * pass counts the opaque pixels in a coarse colour cube, median cut turns the filled bins into a
 * palette, and a second pass maps each pixel to an entry while spreading the rounding error. The
 * work tables belong to the Quantiser and are reset on the way, so one object can serve many
 * frames in turn, but not two threads at once.
 */
#include "encode/gif_palette.hpp"

#include <algorithm>
#include <limits>

namespace qm_engine::encode::gif {
namespace {

// Colours are counted in a cube of 32 steps a channel; the palette entries are the means of
// the real colours that fell into each box.
constexpr int kBits = 5;
constexpr int kSide = 1 << kBits;
constexpr std::size_t kBins = std::size_t{1} << (3 * kBits);

// Keeps the top five bits of each channel, which must be within 0..255: (200, 100, 50) becomes
// steps 25, 12 and 6, so bin 25 * 1024 + 12 * 32 + 6 = 25990.
inline std::size_t bin_of(int r, int g, int b) {
  return static_cast<std::size_t>(((r >> (8 - kBits)) << (2 * kBits)) |
                                  ((g >> (8 - kBits)) << kBits) | (b >> (8 - kBits)));
}

inline int clamp_byte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

int Quantiser::Box::longest() const {
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
  return axis;
}

// A box holding one bin has no length and scores 0, which marks it as impossible to split.
std::uint64_t Quantiser::Box::score() const {
  const int a = longest();
  return count * static_cast<std::uint64_t>(hi[a] - lo[a]);
}

Quantiser::Quantiser() : counts_(kBins, 0), sums_(kBins * 3, 0), nearest_(kBins, -1) {
  bins_.reserve(kBins);
}

// Median cut: the box with the most pixels times its longest side is split at the pixel
// median along that side, until there are `most` boxes or none can be split.
void Quantiser::median_cut(std::size_t most, std::vector<std::array<std::uint8_t, 3>>& palette) {
  palette.clear();
  if (bins_.empty()) return;
  const auto make_box = [this](std::size_t begin, std::size_t end) {
    // The limits start outside the cube on the wrong sides, so the first bin sets them all.
    Box box{begin, end, 0, {kSide, kSide, kSide}, {-1, -1, -1}};
    for (std::size_t i = begin; i < end; ++i) {
      const Bin& b = bins_[i];
      box.count += b.count;
      for (int a = 0; a < 3; ++a) {
        box.lo[a] = std::min<int>(box.lo[a], b.c[a]);
        box.hi[a] = std::max<int>(box.hi[a], b.c[a]);
      }
    }
    return box;
  };
  boxes_.clear();
  boxes_.push_back(make_box(0, bins_.size()));
  while (boxes_.size() < most) {
    std::size_t pick = boxes_.size();
    std::uint64_t best = 0;
    for (std::size_t i = 0; i < boxes_.size(); ++i)
      if (const auto s = boxes_[i].score(); s > best) {
        best = s;
        pick = i;
      }
    if (pick == boxes_.size()) break;  // every box is one bin
    // A copy, because the box's slot is overwritten and the vector may grow before box.end is last
    // read.
    const Box box = boxes_[pick];
    const int axis = box.longest();
    // Only this box's own range is reordered, so the ranges of the other boxes stay valid.
    std::sort(bins_.begin() + static_cast<std::ptrdiff_t>(box.begin),
              bins_.begin() + static_cast<std::ptrdiff_t>(box.end),
              [axis](const Bin& a, const Bin& b) { return a.c[axis] < b.c[axis]; });
    std::uint64_t seen = 0;
    std::size_t cut = box.begin + 1;
    // Stopping before the last bin leaves at least one bin on each side. Bins of 10, 30 and 20
    // pixels are cut after the second, where 40 * 2 first reaches 60.
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
      seen += bins_[i].count;
      cut = i + 1;
      if (seen * 2 >= box.count) break;
    }
    boxes_[pick] = make_box(box.begin, cut);
    boxes_.push_back(make_box(cut, box.end));
  }
  // One place more, for the entry that quantise may append.
  palette.reserve(boxes_.size() + 1);
  for (const Box& box : boxes_) {
    std::uint64_t sum[3] = {0, 0, 0};
    for (std::size_t i = box.begin; i < box.end; ++i)
      for (int a = 0; a < 3; ++a) sum[a] += bins_[i].sum[a];
    std::array<std::uint8_t, 3> c{};
    // Half the count is added to round the mean to the nearest value: a sum of 403 over 4 pixels
    // gives 405 / 4 = 101.
    for (int a = 0; a < 3; ++a)
      c[static_cast<std::size_t>(a)] =
          static_cast<std::uint8_t>(box.count ? (sum[a] + box.count / 2) / box.count : 0);
    palette.push_back(c);
  }
}

// `pixels` must hold width * height * channels bytes in rows without padding. Alpha is read only
// with four channels, and a value under 128 makes the pixel fully transparent.
void Quantiser::quantise(std::span<const std::uint8_t> pixels, std::uint32_t width,
                         std::uint32_t height, int channels, IndexedFrame& out) {
  const std::size_t count = std::size_t{width} * height;
  const bool with_alpha = channels == 4;
  const std::size_t step = static_cast<std::size_t>(channels);
  const std::uint8_t* const px = pixels.data();
  std::uint32_t* const counts = counts_.data();
  std::uint64_t* const sums = sums_.data();

  bool any_clear = false;
  {
    const std::uint8_t* p = px;
    for (std::size_t i = 0; i < count; ++i, p += step) {
      if (with_alpha && p[3] < 128) {
        any_clear = true;
        continue;
      }
      const std::size_t b = bin_of(p[0], p[1], p[2]);
      ++counts[b];
      std::uint64_t* s = sums + 3 * b;
      s[0] += p[0];
      s[1] += p[1];
      s[2] += p[2];
    }
  }
  // The bins met, in cube order; the tables are left at zero for the next frame.
  bins_.clear();
  for (std::size_t b = 0; b < kBins; ++b) {
    if (!counts[b]) continue;
    std::uint64_t* s = sums + 3 * b;
    bins_.push_back(Bin{{static_cast<std::uint8_t>(b >> (2 * kBits)),
                         static_cast<std::uint8_t>((b >> kBits) & (kSide - 1)),
                         static_cast<std::uint8_t>(b & (kSide - 1))},
                        counts[b],
                        {s[0], s[1], s[2]}});
    counts[b] = 0;
    s[0] = s[1] = s[2] = 0;
  }
  out.transparent = -1;
  // A clear pixel needs an index of its own, so one of the 256 that fit in a byte is held back.
  median_cut(any_clear ? 255 : 256, out.palette);
  // The clear entry goes last, after the real colours. A frame without any pixels gets a single
  // black entry, so the palette is never empty.
  if (any_clear || out.palette.empty()) {
    out.transparent = any_clear ? static_cast<int>(out.palette.size()) : -1;
    out.palette.push_back({0, 0, 0});
  }

  // The nearest entry of each cube bin, worked out when a bin is first met.
  std::fill(nearest_.begin(), nearest_.end(), std::int16_t{-1});
  std::int16_t* const nearest = nearest_.data();
  const int colours = static_cast<int>(out.palette.size()) - (out.transparent >= 0 ? 1 : 0);
  const std::array<std::uint8_t, 3>* const palette = out.palette.data();
  // The first colour met in a bin decides the entry for the whole bin, so later colours there
  // reuse it even if another entry is slightly nearer.
  const auto nearest_of = [&](int r, int g, int b) -> int {
    std::int16_t& slot = nearest[bin_of(r, g, b)];
    if (slot < 0) {
      int best = 0;
      int best_d = std::numeric_limits<int>::max();
      for (int k = 0; k < colours; ++k) {
        const auto& c = palette[k];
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
  // A spare pixel at each end takes the error pushed past the row's edges, so the loop needs no
  // edge checks.
  const std::size_t row_len = (std::size_t{width} + 2) * 3;
  errors_.assign(2 * row_len, 0);
  int* here = errors_.data();
  int* below = here + row_len;
  // Without clear pixels this is -1 cast to 255, but then no pixel reaches the line that writes
  // it.
  const auto transparent = static_cast<std::uint8_t>(out.transparent);
  std::uint8_t* index = out.indices.data();
  const std::uint8_t* p = px;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::fill(below, below + row_len, 0);
    for (std::uint32_t x = 0; x < width; ++x, p += step, ++index) {
      if (with_alpha && p[3] < 128) {
        *index = transparent;
        // Error that was passed to a clear pixel is dropped here and goes no further.
        continue;
      }
      int* e_here = here + 3 * (std::size_t{x} + 1);
      const int r = clamp_byte(p[0] + e_here[0] / 16);
      const int g = clamp_byte(p[1] + e_here[1] / 16);
      const int b = clamp_byte(p[2] + e_here[2] / 16);
      const int k = colours > 0 ? nearest_of(r, g, b) : 0;
      *index = static_cast<std::uint8_t>(k);
      const auto& c = palette[k];
      const int er = r - c[0], eg = g - c[1], eb = b - c[2];
      int* right = e_here + 3;
      // The shares 7, 3, 5 and 1 add up to 16, so an error of 16 leaves as 112, 48, 80 and 16,
      // which is 256 sixteenths.
      right[0] += er * 7, right[1] += eg * 7, right[2] += eb * 7;
      int* under = below + 3 * std::size_t{x};  // below left, below, below right
      under[0] += er * 3, under[1] += eg * 3, under[2] += eb * 3;
      under[3] += er * 5, under[4] += eg * 5, under[5] += eb * 5;
      under[6] += er, under[7] += eg, under[8] += eb;
    }
    // The row just filled becomes the current one; the used row is zeroed at the top of the next
    // pass.
    std::swap(here, below);
  }
}

// Builds and drops all the tables for one picture; for a run of frames, keeping one Quantiser
// saves that work.
IndexedFrame quantise(std::span<const std::uint8_t> pixels, std::uint32_t width,
                      std::uint32_t height, int channels) {
  IndexedFrame out;
  Quantiser().quantise(pixels, width, height, channels, out);
  return out;
}

}  // namespace qm_engine::encode::gif
