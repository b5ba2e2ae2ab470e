// The look and pace of a reference: its palette, the brightness of sampled frames, grey
// histograms and their distance, the luminance of a colour text and the regularity of cuts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "tools/reference/reference.hpp"
#include "qm/core/model/luma.hpp"
#include "qm/core/model/hex_colour.hpp"

namespace qm_mcp::reference {

// Turns sampled frames and cut times into a few colours and numbers. Palette building works on the
// decoded luma and chroma: it bins every fourth pixel of every fourth row, ranks the bins, and
// hands their average colours to hex_colours. Brightness and histograms use grey bytes instead,
// and cut_rhythm works on the gaps from time_intervals and their median. No state is kept between
// calls, and empty input gives empty or zero results.
std::vector<std::string> frame_palette(std::span<const DecodedFrame> frames) {
  struct Cell {
    std::uint64_t count = 0, r = 0, g = 0, b = 0;
  };
  std::vector<Cell> cells(512);
  for (const DecodedFrame& f : frames) {
    const auto luma = f.luma();
    const auto chroma = f.chroma();
    const std::size_t w = f.width(), h = f.height();
    for (std::size_t y = 0; y < h; y += 4) {
      for (std::size_t x = 0; x < w; x += 4) {
        const std::size_t at = y * w + x;
        if (at >= luma.size()) continue;
        const double Y = luma[at];
        // Chroma has half as many rows, but each row is still w bytes because U and V alternate.
        // With x a multiple of 4, c lands on a U byte and c + 1 on its V.
        const std::size_t c = (y / 2) * w + x;
        double U = 0, V = 0;
        if (c + 1 < chroma.size()) {
          U = static_cast<double>(chroma[c]) - 128;
          V = static_cast<double>(chroma[c + 1]) - 128;
        }
        // Undoes limited range, so luma 16 becomes 0 and 235 becomes about 255. The channel clamp
        // catches what falls outside.
        const double yp = (Y - 16) * 1.164;
        const auto channel = [](double v) {
          return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0));
        };
        const std::uint32_t R = channel(yp + 1.793 * V);
        const std::uint32_t G = channel(yp - 0.213 * U - 0.533 * V);
        const std::uint32_t B = channel(yp + 2.112 * U);
        // Eight steps of 32 per channel give the 512 cells: R 200, G 100, B 40 falls in 6 * 64 + 3
        // * 8 + 1 = 409.
        Cell& cell = cells[(R / 32) * 64 + (G / 32) * 8 + (B / 32)];
        ++cell.count;
        cell.r += R;
        cell.g += G;
        cell.b += B;
      }
    }
  }
  std::uint64_t total = 0;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    total += cells[i].count;
    if (cells[i].count > 0) order.push_back(i);
  }
  // The stable sort leaves equal counts in cell order, so the same frames give the same palette.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return cells[a].count > cells[b].count; });
  std::vector<std::array<std::uint32_t, 3>> chosen;
  for (std::size_t i : order) {
    const Cell& cell = cells[i];
    // Counts only fall from here on, so the first cell under half a percent of the samples ends
    // the search.
    if (cell.count * 200 < total) break;
    const std::array<std::uint32_t, 3> colour{static_cast<std::uint32_t>(cell.r / cell.count),
                                              static_cast<std::uint32_t>(cell.g / cell.count),
                                              static_cast<std::uint32_t>(cell.b / cell.count)};
    bool near = false;
    for (const auto& c : chosen) {
      double d = 0;
      for (int k = 0; k < 3; ++k) {
        const double diff = double(colour[k]) - double(c[k]);
        d += diff * diff;
      }
      // A gap of 27 in each channel is a distance of about 46.8 and counts as near; 28 in each
      // gives 48.5 and does not. The commoner colour was chosen earlier, so it is the one that
      // stays.
      if (std::sqrt(d) <= 48) near = true;
    }
    if (near) continue;
    chosen.push_back(colour);
    if (chosen.size() == 6) break;
  }
  return hex_colours(chosen);
}

std::vector<std::string> hex_colours(std::span<const std::array<std::uint32_t, 3>> colours) {
  std::vector<std::string> out;
  for (const auto& c : colours) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c[0] & 0xFF, c[1] & 0xFF, c[2] & 0xFF);
    out.emplace_back(buf);
  }
  return out;
}

std::vector<float> frame_brightness(std::span<const StudySample> samples) {
  std::vector<float> out;
  for (const StudySample& s : samples) {
    float sum = 0;
    for (std::uint8_t v : s.grey.bytes) sum += static_cast<float>(v);
    const float m = sum / static_cast<float>(std::max<std::size_t>(s.grey.bytes.size(), 1));
    out.push_back(std::clamp((m - 16.0f) / 219.0f, 0.0f, 1.0f));
  }
  return out;
}

Histogram grey_histogram(std::span<const std::uint8_t> grey) {
  Histogram h{};
  for (std::uint8_t v : grey) h[v / 8] += 1;
  const float n = static_cast<float>(std::max<std::size_t>(grey.size(), 1));
  for (float& bin : h) bin /= n;
  return h;
}

float histogram_distance(const Histogram& a, const Histogram& b) {
  float sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  // Two full histograms with no shared bin differ by 2 in total, so halving puts the distance
  // between 0 and 1.
  return sum * 0.5f;
}

float hex_luminance(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  std::uint64_t value = 0;
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  bool ok = !digits.empty();
  for (char ch : digits) {
    const int d = qm_core::model::hex_digit_value(ch);
    if (d < 0) {
      ok = false;
      break;
    }
    value = value * 16 + static_cast<std::uint64_t>(d);
    // Checked after each digit, so the 64-bit value cannot wrap however long the text is. Text
    // that fails to parse counts as black.
    if (value > 0xFFFFFFFFull) {
      ok = false;
      break;
    }
  }
  if (!ok) value = 0;
  const float r = static_cast<float>((value >> 16) & 0xFF),
              g = static_cast<float>((value >> 8) & 0xFF), b = static_cast<float>(value & 0xFF);
  return qm_core::model::luma709(r, g, b) / 255.0f;
}

std::vector<float> time_intervals(std::span<const double> times) {
  std::vector<float> out;
  for (std::size_t i = 1; i < times.size(); ++i)
    out.push_back(static_cast<float>(times[i] - times[i - 1]));
  return out;
}

std::optional<CutRhythm> cut_rhythm(std::span<const double> cut_times) {
  const auto intervals = time_intervals(cut_times);
  if (intervals.size() < 3) return std::nullopt;
  // The median keeps one odd gap from shifting the beat that the others agree on.
  const double d = median_f32(intervals);
  if (!(d > 0)) return std::nullopt;
  double spread = 0;
  for (float v : intervals) spread += std::abs(double{v} - d);
  // Mean deviation as a share of the median: gaps of 0.5, 0.5 and 0.6 s give 0.1 / 3 / 0.5, about
  // 0.07, which passes as regular.
  spread = spread / static_cast<double>(intervals.size()) / d;
  if (spread > 0.25) return std::nullopt;
  // Octaves are folded into 70 to 180: a 2 s gap is 30, doubled to 120; a 0.3 s gap is 200, halved
  // to 100.
  double bpm = 60 / d;
  while (bpm < 70) bpm *= 2;
  while (bpm > 180) bpm /= 2;
  return CutRhythm{std::round(d * 100) / 100, std::round(bpm)};
}

}  // namespace qm_mcp::reference
