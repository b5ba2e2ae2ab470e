/*
 * Picks the moments to read from source ranges, names a frame's main colours, and turns recorded
 * presses and keys into search words. For colours, one fixed class order links the steps: a pixel
 * is given a class index, the bins count by that index, and the index becomes a word again at the
 * end. For input, the log is first cut to a half-open stretch and only the presses and keys left
 * are judged.
 */
#include "tools/footage/index_steps.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "qm/core/model/clip/text_lists.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_mcp::media_index {

namespace utf8 = qm_core::text::utf8;

namespace {

// The class names, in the order that breaks ties between equal counts.
constexpr std::array<std::string_view, 10> colour_classes = {
    "white", "black", "grey", "red", "orange", "yellow", "green", "teal", "blue", "purple"};

// Chroma less than 14 away from the neutral 128 counts as colourless and is split by luma alone;
// otherwise the angle of (cb, cr) picks the class. With cb 128 and cr 228, u is 0 and v is 100, so
// the hue is 90 degrees and the class 3, red.
std::size_t colour_class(std::uint8_t luma, std::uint8_t cb, std::uint8_t cr) {
  const float u = float(cb) - 128.0f, v = float(cr) - 128.0f;
  if (std::sqrt(u * u + v * v) < 14.0f) return luma > 200 ? 0 : luma < 45 ? 1 : 2;
  float hue = std::atan2(v, u) * 57.29578f;
  // atan2 answers from -180 to 180 degrees, so negative angles are shifted to fit the ascending
  // limits below. Blue spans the wrap: under 20 and from 305 up.
  if (hue < 0) hue += 360.0f;
  if (hue < 20) return 8;
  if (hue < 80) return 9;
  if (hue < 125) return 3;
  if (hue < 155) return 4;
  if (hue < 200) return 5;
  if (hue < 265) return 6;
  if (hue < 305) return 7;
  return 8;
}

}  // namespace

std::vector<std::int64_t> thin_to_48(std::span<const std::int64_t> times) {
  std::vector<std::int64_t> out;
  if (times.empty()) return out;
  const std::uint64_t n = times.size();
  // From 96 times this takes indices 0, 2, 4 up to 94. Fewer than 48 times would be repeated, so
  // sample_times thins only longer lists.
  for (std::uint64_t i = 0; i < 48; ++i) out.push_back(times[i * n / 48]);
  return out;
}

std::vector<std::int64_t> sample_times(std::span<const Range> ranges) {
  std::vector<std::int64_t> all;
  for (const Range& r : ranges) {
    const std::int64_t length = std::max<std::int64_t>(r[1] - r[0], 0);
    const std::int64_t n = length / 6'000'000 + 1;
    // A 12 s range gives n = 3 and the points 1/6, 3/6 and 5/6, so 2, 6 and 10 s after its start.
    // An empty or reversed range counts as length 0 and still gives its start once.
    for (std::int64_t k = 0; k < n; ++k) all.push_back(r[0] + length * (2 * k + 1) / (2 * n));
  }
  if (all.size() > 48) all = thin_to_48(all);
  std::vector<std::int64_t> out;
  for (const std::int64_t t : all)
    if (out.empty() || out.back() != t) out.push_back(t);
  return out;
}

std::vector<std::string> colour_names(std::span<const ColourBin> bins, std::size_t n,
                                      std::uint64_t sampled) {
  std::vector<std::string> out;
  const std::uint64_t limit = sampled == 0 ? 1 : sampled;
  // Comparing count * 4 keeps the quarter test in whole numbers, and the limit of 1 for zero
  // samples keeps empty bins from being named.
  for (std::size_t k = 0; k < n && k < bins.size(); ++k)
    if (bins[k].colour < colour_classes.size() && bins[k].count * 4 >= limit)
      out.emplace_back(colour_classes[bins[k].colour]);
  return out;
}

std::vector<std::string> frame_colour_words(const DecodedFrame& frame) {
  const std::uint64_t w = frame.width(), h = frame.height();
  const auto luma = frame.luma();
  const auto chroma = frame.chroma();
  if (w < 2 || h < 2 || luma.size() < w * h || chroma.size() < w * h / 2) return {};
  std::array<ColourBin, colour_classes.size()> bins{};
  for (std::size_t i = 0; i < bins.size(); ++i) bins[i].colour = i;
  const std::uint64_t rows = h / 2 - h / 4, columns = w / 2 - w / 4;
  std::uint64_t sampled = 0;
  for (std::uint64_t r = 0; r < rows; ++r)
    for (std::uint64_t c = 0; c < columns; ++c) {
      // Chroma holds one cb, cr pair for 2 x 2 pixels, so chroma row 2r, pair 2c belongs to luma
      // row 4r, column 4c.
      const std::uint64_t at = 2 * w * r + 4 * c;
      if (at + 1 >= chroma.size()) continue;
      ++bins[colour_class(luma[4 * w * r + 4 * c], chroma[at], chroma[at + 1])].count;
      ++sampled;
    }
  // colour_names looks only at the first two bins, so the sort must come before it; each bin
  // carries its class index because its position no longer tells it.
  std::ranges::stable_sort(bins, std::ranges::greater{}, &ColourBin::count);
  return colour_names(bins, 2, sampled);
}

std::vector<char32_t> visible_chars(std::string_view line) {
  std::vector<char32_t> out;
  for (std::size_t at = 0; at < line.size();) {
    const char32_t c = utf8::next(line, at);
    if (!utf8::is_white_space(c)) out.push_back(c);
  }
  return out;
}

std::vector<std::size_t> line_lengths(std::span<const std::string> lines) {
  std::vector<std::size_t> out;
  out.reserve(lines.size());
  for (const std::string& line : lines) out.push_back(utf8::char_count(line));
  return out;
}

std::vector<const qm_engine::scene::RecordedPress*> clicks_in(
    std::span<const qm_engine::scene::RecordedPress> clicks, std::int64_t start, std::int64_t end) {
  std::vector<const qm_engine::scene::RecordedPress*> out;
  for (const auto& c : clicks)
    if (start <= c.press && c.press < end) out.push_back(&c);
  return out;
}

std::vector<const qm_engine::scene::RecordedKey*> keys_in(
    std::span<const qm_engine::scene::RecordedKey> keys, std::int64_t start, std::int64_t end) {
  std::vector<const qm_engine::scene::RecordedKey*> out;
  for (const auto& k : keys)
    if (start <= k.t && k.t < end) out.push_back(&k);
  return out;
}

std::vector<std::string> shortcut_labels(
    std::span<const qm_engine::scene::RecordedKey* const> keys) {
  std::vector<std::string> out;
  for (const auto* k : keys)
    if (k->shortcut) out.push_back(qm_core::model::text_lists::lower_case(k->label));
  return out;
}

bool is_drag(const qm_engine::scene::RecordedPress& press) {
  if (qm_core::time::saturating_sub(press.release, press.press) < 250'000 || !press.at_release)
    return false;
  // The two distances add up: 0.02 across and 0.02 down make 0.04, a drag, though neither passes
  // 0.03 alone.
  const float moved =
      std::fabs((*press.at_release)[0] - press.x) + std::fabs((*press.at_release)[1] - press.y);
  return moved > 0.03f;
}

std::vector<std::string> input_event_words(const std::optional<std::string>& recording,
                                           std::int64_t start, std::int64_t end) {
  std::vector<std::string> out;
  if (!recording) return out;
  const auto input = qm_engine::scene::recorded_input(*recording);
  if (!input) return out;
  const auto clicks = clicks_in(input->presses, start, end);
  if (!clicks.empty()) {
    out.insert(out.end(), {"click", "clicking", "clicks"});
    if (std::ranges::any_of(clicks,
                            [](const qm_engine::scene::RecordedPress* p) { return is_drag(*p); }))
      out.insert(out.end(), {"drag", "dragging", "drop"});
  }
  const auto keys = keys_in(input->keys, start, end);
  // Shortcuts don't count towards typing, and one or two plain keys aren't enough for it.
  if (std::ranges::count_if(
          keys, [](const qm_engine::scene::RecordedKey* k) { return !k->shortcut; }) >= 3)
    out.insert(out.end(), {"typing", "typed", "keyboard"});
  std::vector<std::string> labels = shortcut_labels(keys);
  if (!labels.empty()) {
    out.insert(out.end(), {"shortcut", "keys"});
    // The min keeps resize from padding a shorter list with empty labels.
    labels.resize(std::min<std::size_t>(labels.size(), 12));
    out.insert(out.end(), std::make_move_iterator(labels.begin()),
               std::make_move_iterator(labels.end()));
  }
  return out;
}

}  // namespace qm_mcp::media_index

namespace qm_mcp::footage {

nlohmann::json contact_sheet_frame_times(
    std::span<const std::pair<std::int64_t, DecodedFrame>> frames) {
  nlohmann::json out = nlohmann::json::array();
  // Dividing by 10,000 gives hundredths of a second to round: 1,234,567 becomes 123.4567, then
  // 123, then 1.23 s.
  for (const auto& [t, frame] : frames)
    out.push_back(nlohmann::json{
        {"source_us", t}, {"source_s", std::round(static_cast<double>(t) / 10'000.0) / 100.0}});
  return out;
}

}  // namespace qm_mcp::footage
