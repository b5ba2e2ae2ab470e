/*
 * Builds a counter as a row of tiles centred in the title band, with an optional label under it.
 * One pass over the text adds up the cell widths to find a shrink factor, and a second places
 * tiles, digits and separators with it, so both must use the same widths and gaps. Every digit
 * title also gets a cycling text effect that ends on that digit.
 */
#include "commands/recipe/odometer.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qm_core::commands::recipe {

namespace {

namespace ease = model::animation::easing;
namespace effect = model::clip::text_effect;
using model::clip::ShapeKind;

}  // namespace

std::string odometer_digits(double target) {
  if (!std::isfinite(target) || std::fabs(target) >= 1e15) target = 0;
  const bool negative = target < 0;
  const auto whole = static_cast<long long>(std::llround(std::fabs(target)));
  const std::string plain = std::to_string(whole);
  std::string out;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: in 1234567 before
    // the 2 (six left) and before the 5 (three left).
    if (i > 0 && (plain.size() - i) % 3 == 0) out += ',';
    out += plain[i];
  }
  return negative ? "-" + out : out;
}

void build_odometer(RecipeBuilder& b, const RecipeAdd& args, const TitleFrame& f) {
  const double target = args.values.empty() ? 1000.0 : static_cast<double>(args.values.front());
  const std::string shown = odometer_digits(target);
  const float big = 1.4f * f.size;
  const CanvasRect band = title_band_rect(f, 0.45f, big);
  // Cells in px: a digit tile 0.72 × big wide, a separator 0.34 × big, 0.08 × big apart.
  const float digit_w = 0.72f * big, mark_w = 0.34f * big, gap = 0.08f * big;
  float total = 0;
  for (const char c : shown) total += (c >= '0' && c <= '9' ? digit_w : mark_w) + gap;
  total -= gap;
  // Narrower than the band: a long target shrinks to fit.
  const float room = band.width * f.wpx;
  // Widths, gaps and glyph size all take this factor, so the row keeps its proportions; the tile
  // height stays that of the band.
  const float k = total > room && total > 0 ? room / total : 1.0f;
  float x = band.x * f.wpx + (room - total * k) / 2;
  const float rolling = std::max(0.6f * f.duration, 0.3f);
  const auto digit_count = static_cast<int>(
      std::count_if(shown.begin(), shown.end(), [](char c) { return c >= '0' && c <= '9'; }));
  int digits_left = digit_count;
  for (const char c : shown) {
    const bool digit = c >= '0' && c <= '9';
    const float w = (digit ? digit_w : mark_w) * k;
    const CanvasRect cell{x / f.wpx, band.y, w / f.wpx, band.height};
    if (digit) {
      build::shape(b, ShapeKind::rectangle, cell, std::string("#14151A"), 0, f.duration,
                   0.14f * big * k);
      const std::size_t t =
          build::title(b, std::string(1, c), cell, 800, b.color, 0, f.duration, big * k);
      // The rightmost digit rolls through the most digits; each stops on its own.
      --digits_left;
      // The four digits of 1,000 take 6, 10, 14 and 18 steps from left to right; from the seventh
      // digit on it stays at 30.
      const int steps = 6 + 4 * std::min(digit_count - 1 - digits_left, 6);
      std::vector<std::string> words;
      const int d = c - '0';
      // Adding 10 before the second remainder lifts negative values: a 3 with 6 steps gives 7, 8,
      // 9, 0, 1, 2, 3.
      for (int j = steps; j >= 0; --j) words.push_back(std::to_string(((d - j) % 10 + 10) % 10));
      effect::Cycle roll;
      roll.words = std::move(words);
      // The same rolling time is split over the steps, so digits with more steps turn faster.
      const float each = rolling / static_cast<float>(steps);
      roll.hold = seconds_to_time(0.15f * each);
      roll.change = seconds_to_time(0.85f * each);
      roll.style = model::clip::CycleStyle::roll;
      roll.easing = ease::Linear{};
      build::text_effect(b, t, roll);
    } else {
      build::title(b, std::string(1, c), cell, 800, b.color, 0, f.duration, big * k);
    }
    x += w + gap * k;
  }
  if (!args.text) return;
  // Under the tiles: half a tile, half the label and a little room between.
  const float below = 0.45f + (0.75f * big + 0.4f * f.size) / (f.hpx * f.r.height);
  const std::size_t label = build::title(b, *args.text, title_band_rect(f, below, 0.4f * f.size),
                                         500, b.accent, 0.3f, f.duration - 0.3f, 0.4f * f.size);
  build::fade(b, label, 0.3f, 0.2f);
}

}  // namespace qm_core::commands::recipe
