/*
 * Samples a video's text: a converter process delivers grey frames, eight a second, and a text
 * reader runs on those that changed enough. scan_video_text drives this, shrinking each frame with
 * frame_thumbnail to compare it with the last frame read, and with row_profile so that
 * looks_scrolled can compare it with the frame just before. Frames that aren't read are still
 * recorded, without lines, so entry n stands for n * 0.125 seconds. Early returns inside the frame
 * loop stop the converter first.
 */
#include "qm/ai/privacy/video_text.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "qm/ai/vision/frame_pipe.hpp"
#include "vision/child_process.hpp"

namespace qm_ai::vision {

// Picks the nearest pixel for each cell of a 160 by 90 grid, taking one byte per pixel and rows
// without padding: at width 1920, cell 1 reads column 12. Missing pixels count as 0.
std::vector<unsigned char> frame_thumbnail(std::uint32_t w, std::uint32_t h,
                                           std::span<const unsigned char> pixels) {
  std::vector<unsigned char> out(160 * 90, 0);
  if (w == 0 || h == 0) return out;
  for (std::uint32_t i = 0; i < 90; ++i)
    for (std::uint32_t k = 0; k < 160; ++k) {
      std::size_t row = std::min<std::size_t>(std::size_t{i} * h / 90, h - 1);
      std::size_t col = std::min<std::size_t>(std::size_t{k} * w / 160, w - 1);
      std::size_t at = row * w + col;
      out[std::size_t{i} * 160 + k] = at < pixels.size() ? pixels[at] : 0;
    }
  return out;
}

// Averages 64 samples from each of 360 rows spread over the height. The offset w / 128 is half a
// step, which centres the samples: at width 1920 they fall on columns 15, 45, 75 and so on.
std::vector<float> row_profile(std::uint32_t w, std::uint32_t h, std::uint32_t stride,
                               std::span<const unsigned char> pixels) {
  std::vector<float> out(360, 0.0f);
  if (w == 0 || h == 0) return out;
  for (std::uint32_t i = 0; i < 360; ++i) {
    std::size_t row = std::min<std::size_t>(std::size_t{i} * h / 360, h - 1);
    std::uint32_t sum = 0;
    for (std::uint32_t j = 0; j < 64; ++j) {
      std::size_t col = std::min<std::size_t>(w / 128 + std::size_t{j} * w / 64, w - 1);
      std::size_t at = row * stride + col;
      sum += at < pixels.size() ? pixels[at] : 0;
    }
    out[i] = static_cast<float>(sum) / 64.0f;
  }
  return out;
}

namespace {
std::int32_t total_key(float f) {
  auto bits = std::bit_cast<std::int32_t>(f);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}
}  // namespace

// Looks for a vertical shift that explains the difference between two row profiles. Profiles
// shorter than 180 are refused; with shifts up to 60, at least 120 rows then still overlap.
bool looks_scrolled(std::span<const float> p, std::span<const float> c) {
  const std::size_t n = std::min(p.size(), c.size());
  if (n < 180) return false;
  float base = 0;
  for (std::size_t j = 0; j < n; ++j) base += std::fabs(p[j] - c[j]);
  base /= static_cast<float>(n);
  if (base < 0.2f) return false;
  int best_shift = 0;
  float best = 0;
  bool any = false;
  for (int s = -60; s <= 60; ++s) {
    float sum = 0;
    std::size_t count = 0;
    for (std::size_t j = 0; j < n; ++j) {
      auto k = static_cast<std::int64_t>(j) + s;
      if (k < 0 || k >= static_cast<std::int64_t>(n)) continue;
      sum += std::fabs(p[j] - c[static_cast<std::size_t>(k)]);
      ++count;
    }
    // The mean rather than the sum makes shifts with fewer overlapping rows comparable.
    float d = sum / static_cast<float>(std::max<std::size_t>(count, 1));
    if (!any || total_key(d) < total_key(best)) best = d, best_shift = s, any = true;
  }
  // The shift must more than halve the difference. With a base of 8, a best of 3 at shift 12
  // counts as scrolling (8 > 6), but a best of 5 doesn't.
  return best_shift != 0 && base > 2 * best;
}

std::optional<double> probe_duration_seconds(const std::string& path) {
  // The converter prints what it knows of the file on standard error.
  auto child = ChildProcess::start(converter_program(), {"-hide_banner", "-i", path}, true, true);
  if (!child) return std::nullopt;
  std::string text;
  std::vector<unsigned char> buffer(4096);
  // Text past about 1 MiB is dropped but still read, so the child doesn't block on a full pipe and
  // memory stays bounded.
  for (;;) {
    auto got = child->read_some(buffer, std::chrono::seconds(30));
    if (!got || *got == 0) break;
    if (text.size() < (1u << 20))
      text.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
  }
  child->kill_and_wait();
  // The offset 10 skips "Duration: " itself; "01:02:03.5" then gives 3723.5. A value that isn't
  // three such numbers yields none.
  auto at = text.find("Duration: ");
  if (at == std::string::npos) return std::nullopt;
  int hh = 0, mm = 0;
  double ss = 0;
  if (std::sscanf(text.c_str() + at + 10, "%d:%d:%lf", &hh, &mm, &ss) != 3) return std::nullopt;
  return hh * 3600.0 + mm * 60.0 + ss;
}

namespace {
// Time of frame n at 125000 µs a frame, so frame 3 is at 375000. Values near the 64-bit limit are
// capped first, because rounding them to an integer would overflow.
std::int64_t frame_time_us(std::size_t n) {
  double t = static_cast<double>(n) * 125000.0;
  if (std::isnan(t)) return 0;
  if (t >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(std::llround(t));
}
}  // namespace

std::expected<TextScan, TextReadError> scan_video_text(
    const std::string& path, const std::shared_ptr<std::atomic<bool>>& stop,
    const std::function<void(float)>& progress) {
  auto reader = TextReader::load([&](float f) {
    if (progress) progress(0.1f * f);
  });
  if (!reader) return std::unexpected(Message{error_text(reader.error())});
  // An unknown duration becomes 0: no progress is then reported per frame, and the length comes
  // from the frame count.
  double duration = probe_duration_seconds(path).value_or(0.0);
  // The rate of 8 has to agree with the 0.125 below and with frame_time_us. The width is capped at
  // 1920, and -2 keeps the proportions with an even height.
  auto converter = Converter::start(
      converter_args({"-i", path, "-vf", "fps=8,scale='min(1920,iw)':-2,format=gray"}, true));
  if (!converter) return std::unexpected(Message{error_text(converter.error())});
  auto stopped = [&] { return stop && stop->load(); };
  auto halt = [&]() -> std::expected<TextScan, TextReadError> {
    converter->stop();
    return std::unexpected(Stopped{});
  };
  if (stopped()) return halt();
  TextScan scan;
  std::optional<std::vector<unsigned char>> last_thumb;
  std::optional<std::vector<float>> previous_profile;
  double last_read = -std::numeric_limits<double>::infinity();
  for (std::size_t n = 0;; ++n) {
    auto frame = converter->read_frame("P5", 1);
    if (!frame) {
      converter->stop();
      return std::unexpected(Message{error_text(frame.error())});
    }
    if (!*frame) break;
    const auto& f = **frame;
    double t = static_cast<double>(n) * 0.125;
    auto thumb = frame_thumbnail(f.width, f.height, f.pixels);
    float changed = 1;
    if (last_thumb && last_thumb->size() == thumb.size()) {
      std::size_t differ = 0;
      for (std::size_t i = 0; i < thumb.size(); ++i)
        differ += std::abs(int(thumb[i]) - int((*last_thumb)[i])) > 10;
      changed = static_cast<float>(differ) / static_cast<float>(thumb.size());
    }
    auto profile = row_profile(f.width, f.height, f.width, f.pixels);
    bool scrolled = previous_profile && looks_scrolled(*previous_profile, profile);
    previous_profile = std::move(profile);
    // Measuring against the last frame read, not the previous one, lets slow changes add up until
    // they cause a read. Smaller changes wait until about a second has passed since that read.
    bool read =
        !last_thumb || changed > 0.003f || scrolled || (changed > 0 && t - last_read >= 0.999999);
    // No lines means "not read", which track_finds answers by repeating the finds before it; an
    // empty list would end them.
    FrameText entry{frame_time_us(n), std::nullopt};
    if (read) {
      auto lines = reader->read_text(f.width, f.height, f.pixels);
      if (!lines) {
        converter->stop();
        return std::unexpected(Message{error_text(lines.error())});
      }
      entry.lines = std::move(*lines);
      last_thumb = std::move(thumb);
      last_read = t;
    }
    scan.frames.push_back(std::move(entry));
    if (duration > 0 && progress)
      progress(std::min(1.0f, static_cast<float>(0.1 + 0.9 * t / duration)));
    if (stopped()) return halt();
  }
  converter->wait();
  if (scan.frames.empty()) return std::unexpected(Message{"couldn't read the video"});
  // Takes the longer of the reported length and the end of the last frame, so frames don't lie
  // past the end: 16 frames with 1.9 reported seconds give 2000000.
  scan.duration_us = std::max(static_cast<std::int64_t>(std::llround(duration * 1e6)),
                              frame_time_us(scan.frames.size()));
  return scan;
}

}  // namespace qm_ai::vision
