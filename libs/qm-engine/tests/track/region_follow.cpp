// Region following by normalised cross-correlation of the first frame's region against each
// later frame, on the luma plane taken down to at most 640 px on its long side. Each frame is
// searched around where the region's motion so far predicts it, first coarsely with a sparse
// set of the region's points, then finely with all of them, then over a smaller and a larger
// size and a turn either way; the best position is refined to a fraction of a pixel. A frame whose
// best match falls under the threshold ends the run: the region is lost there.

#include "track/region_follow.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

#include "qm/engine/decode/video_decoder.hpp"

namespace qm_engine::track {

namespace {

constexpr std::int64_t kReach = 60'000'000;  // µs either side of the start
constexpr std::int64_t kOvershoot = 50'000;  // µs past the end a run still takes frames
constexpr std::int64_t kChunk = 2'000'000;   // µs of frames held at once going backward
constexpr int kLongSide = 640;
constexpr float kLostBelow = 0.5f;
constexpr std::size_t kPoints = 1500;
constexpr std::size_t kCoarseEvery = 4;

// A grey picture in working pixels.
struct Plane {
  int width = 0;
  int height = 0;
  std::int64_t time = 0;
  std::vector<float> px;

  float at(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return px[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
              static_cast<std::size_t>(x)];
  }
  float sample(float x, float y) const {
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    const float ax = x - fx;
    const float ay = y - fy;
    const float top = at(ix, iy) * (1 - ax) + at(ix + 1, iy) * ax;
    const float bottom = at(ix, iy + 1) * (1 - ax) + at(ix + 1, iy + 1) * ax;
    return top * (1 - ay) + bottom * ay;
  }
};

int reduction_of(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t long_side = std::max(width, height);
  return static_cast<int>(std::max<std::uint32_t>(1, (long_side + kLongSide - 1) / kLongSide));
}

Plane reduce(const decode::DecodedFrame& frame, int factor) {
  Plane p;
  p.time = frame.time_us();
  p.width = std::max(1, static_cast<int>(frame.width()) / factor);
  p.height = std::max(1, static_cast<int>(frame.height()) / factor);
  p.px.assign(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height), 0.0f);
  const auto luma = frame.luma();
  const std::size_t stride = frame.luma_stride();
  const float cell = static_cast<float>(factor * factor);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      unsigned sum = 0;
      for (int j = 0; j < factor; ++j) {
        const std::size_t row = static_cast<std::size_t>(y * factor + j) * stride;
        for (int i = 0; i < factor; ++i)
          sum += luma[row + static_cast<std::size_t>(x * factor + i)];
      }
      p.px[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
           static_cast<std::size_t>(x)] = static_cast<float>(sum) / cell;
    }
  }
  return p;
}

// The region's points as offsets from its centre (working pixels at scale 1), with their
// first-frame values made zero-mean and of unit length.
struct Pattern {
  std::vector<float> ox, oy, value;
  bool flat = true;
};

Pattern pattern_of(const Plane& key, RegionBox box, const RegionShape& shape) {
  Pattern t;
  const float bw = std::max(box.width * static_cast<float>(key.width), 1.0f);
  const float bh = std::max(box.height * static_cast<float>(key.height), 1.0f);
  const float cx = (box.x + box.width / 2) * static_cast<float>(key.width);
  const float cy = (box.y + box.height / 2) * static_cast<float>(key.height);
  const float step = std::max(1.0f, std::sqrt(bw * bh / static_cast<float>(kPoints)));
  for (float y = -bh / 2 + step / 2; y < bh / 2; y += step) {
    for (float x = -bw / 2 + step / 2; x < bw / 2; x += step) {
      if (shape && !shape(x / bw, y / bh)) continue;
      t.ox.push_back(x);
      t.oy.push_back(y);
      t.value.push_back(key.sample(cx + x, cy + y));
    }
  }
  if (t.value.size() < 4) return t;
  double mean = 0;
  for (float v : t.value) mean += v;
  mean /= static_cast<double>(t.value.size());
  double norm = 0;
  for (float& v : t.value) {
    v = static_cast<float>(v - mean);
    norm += static_cast<double>(v) * v;
  }
  norm = std::sqrt(norm);
  if (norm < 1e-3 * static_cast<double>(t.value.size())) return t;
  for (float& v : t.value) v = static_cast<float>(v / norm);
  t.flat = false;
  return t;
}

// A scale and a turn (degrees, clockwise on the picture) of the pattern's offsets.
struct Pose {
  float scale = 1;
  float angle = 0;
};

// The correlation of the pattern with the picture placed at (cx, cy) in the pose, using every
// `every`-th point.
float score_at(const Pattern& t, const Plane& p, float cx, float cy, Pose pose, std::size_t every) {
  const float rad = pose.angle * 0.017453292f;
  const float c = std::cos(rad) * pose.scale;
  const float sn = std::sin(rad) * pose.scale;
  double sum = 0, sum2 = 0, cross = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < t.value.size(); i += every) {
    const double v = p.sample(cx + t.ox[i] * c - t.oy[i] * sn, cy + t.ox[i] * sn + t.oy[i] * c);
    sum += v;
    sum2 += v * v;
    cross += v * t.value[i];
    ++n;
  }
  if (n == 0) return 0;
  const double var = sum2 - sum * sum / static_cast<double>(n);
  if (var <= 1e-6) return 0;
  // The pattern is zero-mean, so the picture's mean drops out of the cross term.
  return static_cast<float>(cross / std::sqrt(var) *
                            (every > 1 ? std::sqrt(static_cast<double>(every)) : 1.0));
}

// The vertex of the parabola through three scores, as an offset from the middle one.
float vertex(float left, float mid, float right) {
  const float d = left - 2 * mid + right;
  if (d >= 0) return 0;
  return std::clamp(0.5f * (left - right) / d, -0.5f, 0.5f);
}

class Follower {
 public:
  Follower(const Plane& key, RegionBox box, const RegionShape& shape)
      : pattern_(pattern_of(key, box, shape)),
        width_(key.width),
        height_(key.height),
        cx0_((box.x + box.width / 2) * static_cast<float>(key.width)),
        cy0_((box.y + box.height / 2) * static_cast<float>(key.height)),
        reach_(std::clamp(0.35f * std::max(box.width * static_cast<float>(key.width),
                                           box.height * static_cast<float>(key.height)),
                          6.0f, 48.0f)) {
    cx_ = cx0_;
    cy_ = cy0_;
  }

  // Matches the next frame; none when the region is lost there.
  std::optional<RegionSample> next(const Plane& p) {
    if (pattern_.flat) return std::nullopt;
    const float px = cx_ + vx_;
    const float py = cy_ + vy_;
    const int r = static_cast<int>(reach_ * std::max(pose_.scale, 0.5f));
    float best = -2;
    float bx = px, by = py;
    for (int j = -r; j <= r; j += 2) {
      for (int i = -r; i <= r; i += 2) {
        const float v = score_at(pattern_, p, px + static_cast<float>(i),
                                 py + static_cast<float>(j), pose_, kCoarseEvery);
        if (v > best) {
          best = v;
          bx = px + static_cast<float>(i);
          by = py + static_cast<float>(j);
        }
      }
    }
    // The best whole-pixel place within two pixels of (x, y) in a pose.
    auto fine = [&](float& x, float& y, Pose pose) {
      float top = -2;
      float fx = x, fy = y;
      for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
          const float v =
              score_at(pattern_, p, x + static_cast<float>(i), y + static_cast<float>(j), pose, 1);
          if (v > top) {
            top = v;
            fx = x + static_cast<float>(i);
            fy = y + static_cast<float>(j);
          }
        }
      }
      x = fx;
      y = fy;
      return top;
    };
    Pose pose = pose_;
    best = fine(bx, by, pose);
    // A new size or turn is taken only when it matches clearly better.
    auto try_pose = [&](Pose candidate) {
      float tx = bx, ty = by;
      const float v = fine(tx, ty, candidate);
      if (v > best + 0.003f) {
        best = v;
        bx = tx;
        by = ty;
        pose = candidate;
      }
    };
    for (float f : {0.985f, 1.015f})
      try_pose(Pose{std::clamp(pose_.scale * f, 0.2f, 5.0f), pose.angle});
    const Pose sized = pose;
    for (float d : {-1.5f, 1.5f}) try_pose(Pose{sized.scale, sized.angle + d});
    if (best < kLostBelow) return std::nullopt;
    const float sx = vertex(score_at(pattern_, p, bx - 1, by, pose, 1), best,
                            score_at(pattern_, p, bx + 1, by, pose, 1));
    const float sy = vertex(score_at(pattern_, p, bx, by - 1, pose, 1), best,
                            score_at(pattern_, p, bx, by + 1, pose, 1));
    bx += sx;
    by += sy;
    vx_ = bx - cx_;
    vy_ = by - cy_;
    cx_ = bx;
    cy_ = by;
    pose_ = pose;
    RegionSample out;
    out.source_time = p.time;
    out.dx = (cx_ - cx0_) / static_cast<float>(width_);
    out.dy = (cy_ - cy0_) / static_cast<float>(height_);
    out.scale = pose_.scale;
    out.angle = pose_.angle;
    out.score = std::min(best, 1.0f);
    return out;
  }

 private:
  Pattern pattern_;
  int width_;
  int height_;
  float cx0_, cy0_;
  float reach_;
  float cx_ = 0, cy_ = 0, vx_ = 0, vy_ = 0;
  Pose pose_{};
};

// Each sample but the first and the last takes the mean motion of itself and its neighbours.
void smooth(std::vector<RegionSample>& samples) {
  if (samples.size() < 3) return;
  const std::vector<RegionSample> raw = samples;
  for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
    samples[i].dx = (raw[i - 1].dx + raw[i].dx + raw[i + 1].dx) / 3;
    samples[i].dy = (raw[i - 1].dy + raw[i].dy + raw[i + 1].dy) / 3;
    samples[i].scale = (raw[i - 1].scale + raw[i].scale + raw[i + 1].scale) / 3;
    samples[i].angle = (raw[i - 1].angle + raw[i].angle + raw[i + 1].angle) / 3;
  }
}

float share(std::int64_t t, std::int64_t from, std::int64_t to) {
  if (to == from) return 1;
  const double f =
      std::abs(static_cast<double>(t - from)) / std::abs(static_cast<double>(to - from));
  return static_cast<float>(std::clamp(f, 0.0, 1.0));
}

}  // namespace

std::expected<std::vector<RegionSample>, std::string> video_track_region(
    const std::string& path, std::int64_t from_us, std::int64_t to_us, RegionBox box,
    const RegionShape& shape, const RegionProgress& progress) {
  auto opened = decode::VideoDecoder::open(path, false);
  if (!opened) return std::unexpected(opened.error().text());
  decode::VideoDecoder decoder = std::move(*opened);
  auto pair = decoder.frames_at(from_us);
  if (!pair) return std::unexpected(pair.error().text());
  if (!pair->first || pair->first->empty()) return std::unexpected(std::string("no frames there"));
  const int factor = reduction_of(pair->first->width(), pair->first->height());
  const Plane key = reduce(*pair->first, factor);
  const std::int64_t start = key.time;
  const std::int64_t end = std::clamp(to_us, from_us - kReach, from_us + kReach);
  std::vector<RegionSample> samples{RegionSample{start, 0, 0, 1, 0, 1}};
  Follower follower(key, box, shape);
  auto report = [&](std::int64_t t) { return !progress || progress(share(t, from_us, end)); };

  if (end == from_us) {
    // Already there: the first frame is the whole run.
  } else if (end > from_us) {
    std::optional<decode::DecodedFrame> frame = std::move(pair->second);
    while (frame) {
      if (frame->time_us() > end + kOvershoot) break;
      if (frame->time_us() > start) {
        auto hit = follower.next(reduce(*frame, factor));
        if (!hit) break;
        samples.push_back(*hit);
        if (!report(frame->time_us())) return std::unexpected(std::string("cancelled"));
      }
      auto more = decoder.next_frame();
      if (!more) return std::unexpected(more.error().text());
      frame = std::move(*more);
    }
  } else {
    const std::int64_t lowest = end - kOvershoot;
    std::int64_t upto = start;  // frames strictly before this are still to follow
    bool lost = false;
    while (!lost && upto > lowest) {
      const std::int64_t chunk_start = std::max(lowest, upto - kChunk);
      auto first = decoder.frames_at(chunk_start);
      if (!first) return std::unexpected(first.error().text());
      std::vector<Plane> chunk;
      auto keep = [&](const decode::DecodedFrame& f) {
        if (f.time_us() >= lowest && f.time_us() < upto) chunk.push_back(reduce(f, factor));
      };
      if (first->first) keep(*first->first);
      std::optional<decode::DecodedFrame> frame = std::move(first->second);
      while (frame && frame->time_us() < upto) {
        keep(*frame);
        auto more = decoder.next_frame();
        if (!more) return std::unexpected(more.error().text());
        frame = std::move(*more);
      }
      if (chunk.empty()) break;
      for (auto it = chunk.rbegin(); it != chunk.rend(); ++it) {
        auto hit = follower.next(*it);
        if (!hit) {
          lost = true;
          break;
        }
        samples.push_back(*hit);
        if (!report(it->time)) return std::unexpected(std::string("cancelled"));
      }
      upto = chunk.front().time;
    }
  }
  smooth(samples);
  return samples;
}

}  // namespace qm_engine::track
