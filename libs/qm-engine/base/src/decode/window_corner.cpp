/*
 * Estimates how rounded the corners of a recorded window are, from the luma of one video frame,
 * and stores the result as a fraction of the frame width. Lengths of dark runs in from an edge,
 * row by row, are matched against quarter circles of many radii, and the radius with the least
 * error is kept. The two top corners decide whether there is a rounding at all; the bottom ones
 * can raise the result. Media that already carry a value are passed over, so a measured file is
 * not decoded again.
 */
#include "qm/engine/decode/window_corner.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "qm/engine/decode/video_decoder.hpp"

namespace qm_engine::decode {

std::vector<std::uint64_t> corner_runs(std::span<const std::uint8_t> grey,
                                       std::uint32_t line_length, std::uint64_t limit,
                                       bool reverse_lines, bool from_right, std::uint32_t first,
                                       std::uint32_t end) {
  // A zero line length gives no lines, so the requested rows all report a run of 0 instead of
  // dividing by zero.
  const std::size_t lines = line_length ? grey.size() / line_length : 0;
  std::vector<std::uint64_t> out;
  for (std::uint32_t i = first; i < end; ++i) {
    // For a row past the picture this subtraction can wrap; the check below keeps such a line from
    // being read.
    const std::size_t line = reverse_lines ? lines - 1 - i : i;
    std::uint64_t run = 0;
    if (i < lines)
      while (run < limit && run < line_length) {
        const std::size_t at = from_right ? line_length - 1 - run : run;
        if (grey[line * line_length + at] > 28) break;
        ++run;
      }
    out.push_back(run);
  }
  return out;
}

CornerFit corner_radius_fit(std::span<const std::uint8_t> luma, std::uint32_t width,
                            std::uint32_t height, std::uint32_t n, bool right, bool bottom) {
  CornerFit fit;
  if (n == 0 || luma.size() < std::size_t{width} * height || n > width || n > height) return fit;
  const auto counts =
      corner_runs(luma.first(std::size_t{width} * height), width, n, bottom, right, 0, n);
  // A first run of n hit the probe's limit, so the row is dark throughout and shows no arc.
  if (counts[0] < 3 || counts[0] >= n) return fit;
  std::uint32_t r = 0;
  while (r < n && counts[r] > 0) ++r;
  if (r < 3 || r >= n) return fit;
  const float rf = float(r);
  float best_error = 0;
  float best_radius = 0;
  bool have = false;
  // Radii go up in half pixels around the corner's height in rows: r = 10 tries about 6 to 20.
  for (int step = 0;; ++step) {
    const float R = 0.6f * rf + 0.5f * float(step);
    if (R > 1.6f * rf + 4.0f) break;
    float error = 0;
    for (std::uint32_t j = 0; j <= r + 1 && j < n; ++j) {
      const float y = float(j) + 0.5f;
      // The circle's inset at the row's centre: R = 10 and y = 0.5 expect 10 - sqrt(100 - 90.25),
      // about 6.9 dark pixels.
      const float expected =
          R - y > 0 ? R - std::sqrt(std::max(R * R - (R - y) * (R - y), 0.0f)) : 0.0f;
      error += std::abs(expected - float(counts[j]));
    }
    error /= float(r + 2);
    if (!have || error < best_error) {
      best_error = error;
      best_radius = R;
      have = true;
    }
  }
  fit.radius = best_radius;
  fit.acceptable = have && best_error <= 1.6f;
  return fit;
}

namespace {

std::optional<DecodedFrame> first_frame(const std::string& path) {
  auto decoder = VideoDecoder::open(path, false);
  if (!decoder) return std::nullopt;
  DecodedFrame frame;
  auto got = decoder->next_frame_into(frame);
  if (!got || !*got) return std::nullopt;
  return frame;
}

}  // namespace

// Nothing means no usable frame was read; 0 means one was examined and showed no matching rounded
// top corners.
std::optional<float> detect_window_corner(const std::string& path) {
  auto decoder = VideoDecoder::open(path, false);
  if (!decoder) return std::nullopt;
  auto seek = decoder->seek_frame(500'000);
  if (!seek) return std::nullopt;
  std::optional<DecodedFrame> frame = std::move(*seek);
  if (!frame) {
    DecodedFrame next;
    auto got = decoder->next_frame_into(next);
    if (got && *got)
      frame = std::move(next);
    else
      frame = first_frame(path);
  }
  if (!frame) return std::nullopt;
  const std::uint32_t w = frame->width(), h = frame->height();
  const auto luma = frame->luma();
  if (w < 64 || h < 64 || luma.size() < std::size_t{w} * h) return std::nullopt;
  const std::uint32_t n = std::min({w / 4, h / 4, 160u});
  const auto tl = corner_radius_fit(luma, w, h, n, false, false);
  if (!tl.acceptable) return 0.0f;
  const auto tr = corner_radius_fit(luma, w, h, n, true, false);
  if (!tr.acceptable) return 0.0f;
  const float m = std::max(tl.radius, tr.radius);
  // Radii of 20 and 14 differ by 6, past the limit of 0.2 * 20 + 1.5 = 5.5, and count as no
  // rounding.
  if (std::abs(tl.radius - tr.radius) > 0.2f * m + 1.5f) return 0.0f;
  float radius = m;
  for (const bool right : {false, true}) {
    const auto b = corner_radius_fit(luma, w, h, n, right, true);
    if (b.acceptable) radius = std::max(radius, b.radius);
  }
  return radius / float(w);
}

bool is_screen_recording(const qm_core::model::media::MediaRef& media) {
  if (media.input) return true;
  const std::filesystem::path p(media.path);
  return p.parent_path().filename() == "media" && p.stem().string().starts_with("screen");
}

bool fill_window_corners(std::vector<qm_core::model::media::MediaRef>& media) {
  bool any = false;
  for (auto& m : media) {
    if (m.window_corner || m.kind != qm_core::model::media::MediaKind::video || m.transparent ||
        !is_screen_recording(m))
      continue;
    m.window_corner = detect_window_corner(m.path);
    any = any || m.window_corner.has_value();
  }
  return any;
}

}  // namespace qm_engine::decode
