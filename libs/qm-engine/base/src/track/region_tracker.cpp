/*
 * Follows a region through a video by correlating brightness with two templates, one fixed at the
 * start frame and one that slowly adapts. track_region decodes frames, shrinks them to grey
 * pictures and hands them to step in order away from the start, going forwards frame by frame or
 * backwards in chunks. Each step searches around the predicted place, refines scale, rotation and
 * position, and writes the result into the Tracker that the next step starts from, so pictures
 * must arrive in sequence. At the end the collected poses are smoothed and returned relative to
 * the start box.
 */
#include "qm/engine/track/region_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "qm/engine/decode/video_decoder.hpp"

namespace qm_engine::track {

namespace {

using Offsets = std::vector<std::pair<float, float>>;

// Rotates and scales the offset about the region's centre, then shifts it to the pose. With scale
// 2 and a quarter turn, offset (10, 0) lands at (x, y + 20).
std::pair<float, float> posed(const TrackPose& pose, std::pair<float, float> o) {
  const float c = std::cos(pose.rotation);
  const float s = std::sin(pose.rotation);
  return {pose.x + pose.scale * (c * o.first - s * o.second),
          pose.y + pose.scale * (s * o.first + c * o.second)};
}

struct Tracker {
  TrackTemplate a;  // fixed, from the start frame
  TrackTemplate b;  // adapting
  struct Entry {
    float x, y, scale, rotation, confidence;
  };
  // Grows in step with `times`: entry i of both belongs to the same picture.
  std::vector<Entry> samples;
  std::vector<std::int64_t> times;
  // Position, movement per step and search radius are in pixels of the shrunken picture, not of
  // the video frame.
  float x = 0, y = 0, scale = 1, rotation = 0, vx = 0, vy = 0, radius = 12;
  std::int64_t start = 0;
  float span = 0;

  // Equal shares let the fixed template hold the region to its first look while the other follows
  // gradual change. Each score is a correlation, so the sum also stays within about -1 to 1.
  float combined(const TrackPicture& p, const TrackPose& pose) const {
    return 0.5f * a.score(p, pose) + 0.5f * b.score(p, pose);
  }
};

// Scores a coarse grid two pixels apart, then a half-pixel grid reaching two pixels around its
// winner. Radius 12 gives n = 6, so 13 by 13 coarse places and 9 by 9 fine ones. Scale and
// rotation stay as given.
std::pair<float, TrackPose> search(const Tracker& st, const TrackPicture& p, TrackPose pose,
                                   float radius) {
  const int n = int(std::ceil(radius * 0.5f));
  float best = -3.4028235e38f;
  TrackPose winner = pose;
  for (int k = -n; k <= n; ++k)
    for (int m = -n; m <= n; ++m) {
      TrackPose q = pose;
      q.x += float(2 * m);
      q.y += float(2 * k);
      const float g = st.combined(p, q);
      if (g > best) {
        best = g;
        winner = q;
      }
    }
  // A copy is needed because `winner` changes during the loop below, while the fine grid must stay
  // around one centre.
  const TrackPose centre = winner;
  for (int bb = -4; bb <= 4; ++bb)
    for (int aa = -4; aa <= 4; ++aa) {
      TrackPose q = centre;
      q.x += 0.5f * float(aa);
      q.y += 0.5f * float(bb);
      const float g = st.combined(p, q);
      if (g > best) {
        best = g;
        winner = q;
      }
    }
  return {best, winner};
}

enum class StepResult { found, lost, cancelled };

// Moves the tracker on by one picture. The tracker is changed only once the region is found; a
// lost or cancelled step leaves it as it was and adds no sample.
StepResult step(Tracker& st, const TrackPicture& p, const TrackProgress& progress) {
  // The distance in time is taken without its sign, so progress rises from 0 to 1 in both
  // directions. Pictures a little beyond the target are held at 1, and a zero span reports 1.
  const float f = st.span > 0
                      ? std::clamp(float(std::abs(double(p.time - st.start))) / st.span, 0.0f, 1.0f)
                      : 1.0f;
  if (progress && progress(f)) return StepResult::cancelled;
  auto [g, pose] = search(st, p, {st.x + st.vx, st.y + st.vy, st.scale, st.rotation}, st.radius);
  if (g < 0.5f) {
    // A weak match may mean the movement changed abruptly, so the second search drops the
    // velocity, starts from the last known place and reaches twice as far.
    auto [g2, pose2] = search(st, p, {st.x, st.y, st.scale, st.rotation}, 2 * st.radius);
    if (g2 > g) {
      g = g2;
      pose = pose2;
    }
  }
  if (g < 0.5f) return StepResult::lost;
  float best = g;
  float ds = 0.04f, dr = 0.04f;
  // Takes the pose when it scores more than `gain` above the best so far.
  const auto accept = [&](const TrackPose& q, float gain) {
    const float v = st.combined(p, q);
    if (!(v > best + gain)) return false;
    best = v;
    pose = q;
    return true;
  };
  // Climbs from the found pose by small changes of scale, rotation and position. The required
  // gains keep noise from passing as improvement, and 16 rounds bound the work.
  for (int it = 0; it < 16; ++it) {
    bool changed = false;
    // The second factor is the reciprocal of the first, so one growing and one shrinking step
    // cancel out.
    for (const float factor : {1 + ds, 1 / (1 + ds)}) {
      TrackPose q = pose;
      q.scale = std::clamp(pose.scale * factor, 0.2f, 5.0f);
      if (accept(q, 0.002f)) {
        changed = true;
        break;
      }
    }
    for (const float turn : {dr, -dr}) {
      TrackPose q = pose;
      q.rotation += turn;
      if (accept(q, 0.002f)) {
        changed = true;
        break;
      }
    }
    bool moved = false;
    for (const auto& [mx, my] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      TrackPose q = pose;
      q.x += float(mx);
      q.y += float(my);
      if (accept(q, 0.001f)) {
        moved = true;
        break;
      }
    }
    // Steps shrink only after a round in which nothing improved: 0.04 goes to 0.02, 0.01, 0.005
    // and 0.0025, so the fourth such round ends the loop.
    if (!moved && !changed) {
      ds *= 0.5f;
      dr *= 0.5f;
      if (ds < 0.004f) break;
    }
  }
  // Fits a parabola through the scores half a pixel either side of the pose and returns the offset
  // of its peak. Scores 0.80, 0.90, 0.86 give d = -0.14 and an offset of about 0.11 towards the
  // higher side. Without a clear peak it returns 0, and the offset never exceeds a quarter pixel.
  const auto sub = [&](float lx, float ly, float rx, float ry) {
    TrackPose l = pose, r = pose;
    l.x += lx;
    l.y += ly;
    r.x += rx;
    r.y += ry;
    const float L = st.combined(p, l);
    const float R = st.combined(p, r);
    const float d = L - 2 * best + R;
    if (d >= -0.000001f) return 0.0f;
    return 0.5f * std::clamp((L - R) * 0.5f / d, -0.5f, 0.5f);
  };
  const float ox = sub(-0.5f, 0, 0.5f, 0);
  const float oy = sub(0, -0.5f, 0, 0.5f);
  const float nx = pose.x + ox;
  const float ny = pose.y + oy;
  // The velocity must be updated before st.x and st.y are overwritten, since it needs the old
  // place. An old velocity of 2 and a move of 5 give 0.8 + 3 = 3.8.
  st.vx = 0.4f * st.vx + 0.6f * (nx - st.x);
  st.vy = 0.4f * st.vy + 0.6f * (ny - st.y);
  st.x = nx;
  st.y = ny;
  st.scale = pose.scale;
  st.rotation = pose.rotation;
  const TrackPose now{st.x, st.y, st.scale, st.rotation};
  // The adapting template learns only from a strong match that the fixed template also recognises;
  // otherwise it could drift onto something that has covered the region.
  if (best > 0.7f && st.a.score(p, now) > 0.55f) {
    const auto seen = TrackTemplate::values_at(p, now, st.b.offsets);
    // Each accepted picture contributes 8 percent, so a brief change in look fades instead of
    // replacing the template.
    for (std::size_t i = 0; i < st.b.values.size() && i < seen.size(); ++i)
      st.b.values[i] = 0.92f * st.b.values[i] + 0.08f * seen[i];
  }
  st.samples.push_back({st.x, st.y, st.scale, st.rotation, std::clamp(best, 0.0f, 1.0f)});
  st.times.push_back(p.time);
  return StepResult::found;
}

using Picture = std::expected<std::optional<TrackPicture>, std::string>;

// Has three outcomes: an error, an empty optional when the decoder yields no further frame, or the
// frame as a picture.
Picture next_picture(decode::VideoDecoder& decoder) {
  auto f = decoder.next_frame();
  if (!f) return std::unexpected(f.error().text());
  if (!*f) return std::optional<TrackPicture>{};
  return std::optional<TrackPicture>{TrackPicture::from_frame(**f)};
}

// The frame showing at `t` and the one after it, as pictures.
std::expected<std::pair<std::optional<TrackPicture>, std::optional<TrackPicture>>, std::string>
seek_pictures(decode::VideoDecoder& decoder, std::int64_t t) {
  auto pair = decoder.frames_at(t);
  if (!pair) return std::unexpected(pair.error().text());
  std::pair<std::optional<TrackPicture>, std::optional<TrackPicture>> out;
  if (pair->first) out.first = TrackPicture::from_frame(*pair->first);
  if (pair->second) {
    out.second = TrackPicture::from_frame(*pair->second);
  } else if (out.first) {
    // The seek gave only the first frame, so the one after it is read from the decoder, leaving
    // callers with the same pair either way.
    auto more = next_picture(decoder);
    if (!more) return std::unexpected(more.error());
    out.second = std::move(*more);
  }
  return out;
}

}  // namespace

TrackPicture TrackPicture::from_frame(const decode::DecodedFrame& frame) {
  TrackPicture p;
  const std::uint32_t w = frame.width();
  const std::uint32_t h = frame.height();
  p.time = frame.time_us();
  // Shrinks to at most 480 columns and never enlarges; the height follows the aspect ratio, so
  // 1920 by 1080 becomes 480 by 270.
  p.width = std::min<std::uint32_t>(std::max<std::uint32_t>(w, 1), 480);
  p.height = std::max<std::uint32_t>(
      1, std::uint32_t(std::round(double(h) * p.width / double(std::max<std::uint32_t>(w, 1)))));
  p.values.assign(std::size_t{p.width} * p.height, 0.0f);
  const auto luma = frame.luma();
  // Without enough brightness values for the frame the picture stays all zero, which the variance
  // test in score turns into a score of 0.
  if (w == 0 || h == 0 || luma.size() < std::size_t{w} * h) return p;
  const double fx = double(w) / p.width;
  const double fy = double(h) / p.height;
  for (std::uint32_t j = 0; j < p.height; ++j) {
    // Each value averages a 2 by 2 block at the centre of its source cell. At a factor of 4,
    // column 0 reads source columns 2 and 3; at the far edge the last row or column is used twice.
    const auto sy = std::min<std::uint32_t>(std::uint32_t(std::floor((j + 0.5) * fy)), h - 1);
    const auto sy1 = std::min<std::uint32_t>(sy + 1, h - 1);
    for (std::uint32_t i = 0; i < p.width; ++i) {
      const auto sx = std::min<std::uint32_t>(std::uint32_t(std::floor((i + 0.5) * fx)), w - 1);
      const auto sx1 = std::min<std::uint32_t>(sx + 1, w - 1);
      const unsigned sum = luma[std::size_t{sy} * w + sx] + luma[std::size_t{sy} * w + sx1] +
                           luma[std::size_t{sy1} * w + sx] + luma[std::size_t{sy1} * w + sx1];
      p.values[std::size_t{j} * p.width + i] = float(sum) * 0.25f;
    }
  }
  return p;
}

float TrackPicture::sample(float x, float y) const {
  // This has to come before the casts below, because converting NaN or a negative value beyond
  // range to unsigned is undefined.
  if (!(x > 0)) x = 0;  // NaN too
  if (!(y > 0)) y = 0;
  x = std::min(x, float(width - 1));
  y = std::min(y, float(height - 1));
  const auto x0 = std::uint32_t(x);
  const auto y0 = std::uint32_t(y);
  // Beyond the last column or row the neighbour is the edge value itself, so places outside the
  // picture read as its border.
  const std::uint32_t x1 = std::min(x0 + 1, width - 1);
  const std::uint32_t y1 = std::min(y0 + 1, height - 1);
  const float fx = x - float(x0);
  const float fy = y - float(y0);
  const auto at = [&](std::uint32_t i, std::uint32_t j) {
    return values[std::size_t{j} * width + i];
  };
  const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
  const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
  return top + (bottom - top) * fy;
}

std::vector<float> TrackTemplate::values_at(const TrackPicture& picture, const TrackPose& pose,
                                            const Offsets& offsets) {
  std::vector<float> out;
  out.reserve(offsets.size());
  for (const auto& o : offsets) {
    const auto [x, y] = posed(pose, o);
    out.push_back(picture.sample(x, y));
  }
  return out;
}

// Normalised correlation: subtracting the means and dividing by the spread makes an even change of
// brightness or contrast leave the score alone. 1 is a perfect match and -1 an inverted one.
float TrackTemplate::score(const TrackPicture& picture, const TrackPose& pose) const {
  const std::size_t n = std::min(values.size(), offsets.size());
  if (n == 0) return 0;
  double sc = 0, st = 0, scc = 0, stt = 0, sct = 0;
  // Repeats the arithmetic of posed with sine and cosine taken once for all points; the two must
  // agree, since values_at builds the templates through posed.
  const float c = std::cos(pose.rotation);
  const float s = std::sin(pose.rotation);
  for (std::size_t i = 0; i < n; ++i) {
    const auto [ox, oy] = offsets[i];
    const double C = picture.sample(pose.x + pose.scale * (c * ox - s * oy),
                                    pose.y + pose.scale * (s * ox + c * oy));
    const double T = values[i];
    sc += C;
    st += T;
    scc += C * C;
    stt += T * T;
    sct += C * T;
  }
  const double dn = double(n);
  const double var_c = scc - sc * sc / dn;
  const double var_t = stt - st * st / dn;
  // A spread below 4 per point, a standard deviation under 2 brightness levels, is too flat to
  // compare and would make the division below unstable.
  if (var_c < 4 * dn || var_t < 4 * dn) return 0;
  return float((sct - sc * st / dn) / std::sqrt(var_c * var_t));
}

std::expected<std::vector<TrackSample>, std::string> track_region(const std::string& path,
                                                                  std::int64_t start,
                                                                  std::int64_t target, TrackBox box,
                                                                  const ShapeTest& shape,
                                                                  const TrackProgress& progress) {
  // Times are in microseconds, so tracking reaches at most 60 seconds either way.
  target = std::clamp(target, start - 60'000'000, start + 60'000'000);
  auto opened = decode::VideoDecoder::open(path, false);
  if (!opened) return std::unexpected(opened.error().text());
  decode::VideoDecoder& decoder = *opened;
  auto first = seek_pictures(decoder, start);
  if (!first) return std::unexpected(first.error());
  if (!first->first) return std::unexpected(std::string("no frames there"));
  TrackPicture begin = std::move(*first->first);
  std::optional<TrackPicture> pending = std::move(first->second);
  // The start may lie nearer the following frame than the one showing; that frame then becomes the
  // template, and the next must be fetched so it is not tracked against itself.
  if (pending && std::abs(start - pending->time) < std::abs(start - begin.time)) {
    begin = std::move(*pending);
    auto more = next_picture(decoder);
    if (!more) return std::unexpected(more.error());
    pending = std::move(*more);
  }
  const float W = float(begin.width);
  const float H = float(begin.height);
  // The box comes as fractions of the picture; 8 pixels is the least size that is sampled.
  const float bw = std::max(box.width * W, 8.0f);
  const float bh = std::max(box.height * H, 8.0f);
  const float cx = (box.x + box.width / 2) * W;
  const float cy = (box.y + box.height / 2) * H;
  // About one sample per pixel up to 40 a side: a box 100 pixels wide gets 40 columns spaced 2.5
  // pixels apart.
  const int cols = std::clamp(int(std::ceil(bw)), 6, 40);
  const int rows = std::clamp(int(std::ceil(bh)), 6, 40);
  Offsets full, inside;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      const float u = (float(i) + 0.5f) / float(cols) - 0.5f;
      const float v = (float(j) + 0.5f) / float(rows) - 0.5f;
      full.push_back({u * bw, v * bh});
      if (!shape || shape(u, v)) inside.push_back({u * bw, v * bh});
    }
  Tracker st;
  // A shape covering fewer than 24 sample points gives too little to correlate, so the whole
  // rectangle is used instead.
  st.a.offsets = inside.size() >= 24 ? inside : full;
  st.a.values = TrackTemplate::values_at(begin, {cx, cy, 1, 0}, st.a.offsets);
  // Both templates start alike and keep the same offsets; later only b's values change.
  st.b = st.a;
  st.x = cx;
  st.y = cy;
  st.radius = std::clamp(std::max(bw, bh) * 0.5f, 12.0f, 56.0f);
  st.start = start;
  st.span = float(std::abs(double(target - start)));
  st.samples.push_back({cx, cy, 1, 0, 1});
  st.times.push_back(begin.time);

  if (target >= start) {
    // The 50 milliseconds of slack take in a frame that falls just after the target.
    while (pending && pending->time <= target + 50'000) {
      const auto r = step(st, *pending, progress);
      if (r == StepResult::cancelled) return std::unexpected(std::string("cancelled"));
      // Losing the region is not an error: the samples gathered so far are still returned.
      if (r == StepResult::lost) break;
      auto more = next_picture(decoder);
      if (!more) return std::unexpected(more.error());
      pending = std::move(*more);
    }
  } else {
    const std::int64_t lower = target - 50'000;
    std::int64_t p_time = begin.time;
    bool going = true;
    while (going && lower < p_time) {
      // Frames decode forwards only, so going back means seeking up to 2 seconds earlier,
      // collecting the chunk and stepping through it in reverse.
      const std::int64_t chunk_start = std::max(p_time - 2'000'000, lower);
      auto seek = seek_pictures(decoder, std::max<std::int64_t>(chunk_start, 0));
      if (!seek) return std::unexpected(seek.error());
      std::vector<TrackPicture> chunk;
      std::optional<TrackPicture> cur = std::move(seek->first);
      std::optional<TrackPicture> after = std::move(seek->second);
      bool use_after = true;
      // Stopping before p_time keeps the start frame, or the previous chunk's earliest one, from
      // being tracked twice.
      while (cur && cur->time < p_time) {
        chunk.push_back(std::move(*cur));
        // The seek already produced the second frame, so it is used once before the decoder is
        // asked for more.
        if (use_after) {
          cur = std::move(after);
          use_after = false;
        } else {
          auto more = next_picture(decoder);
          if (!more) return std::unexpected(more.error());
          cur = std::move(*more);
        }
      }
      if (chunk.empty()) break;
      for (auto it = chunk.rbegin(); it != chunk.rend(); ++it) {
        const auto r = step(st, *it, progress);
        if (r == StepResult::cancelled) return std::unexpected(std::string("cancelled"));
        if (r == StepResult::lost) {
          going = false;
          break;
        }
      }
      if (!going) break;
      if (chunk_start <= 0 || !(chunk.front().time < p_time)) break;
      p_time = chunk.front().time;
    }
  }

  // Smoothing writes into this copy and reads st.samples, so no average takes in values already
  // smoothed. Confidence is left as measured.
  auto entries = st.samples;
  if (entries.size() >= 5) {
    // The window stays centred: near the ends it narrows to the samples that exist on both
    // sides, so a region moving steadily is not pulled inwards there and the start frame keeps
    // the place it was given.
    const float weights[5] = {1, 2, 3, 2, 1};
    const auto last = std::int64_t(entries.size()) - 1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      float sx = 0, sy = 0, ss = 0, sr = 0, sw = 0;
      // With 7 entries, entry 1 has reach 1 and uses weights 2, 3, 2, divided by their sum 7;
      // entry 0 has reach 0 and keeps its own value.
      const auto reach = std::min<std::int64_t>({2, std::int64_t(i), last - std::int64_t(i)});
      for (std::int64_t k = -reach; k <= reach; ++k) {
        const auto j = std::int64_t(i) + k;
        const auto& e = st.samples[std::size_t(j)];
        const float w = weights[k + 2];
        sx += w * e.x;
        sy += w * e.y;
        ss += w * e.scale;
        sr += w * e.rotation;
        sw += w;
      }
      entries[i].x = sx / sw;
      entries[i].y = sy / sw;
      entries[i].scale = ss / sw;
      entries[i].rotation = sr / sw;
    }
  }
  std::vector<TrackSample> out;
  // Positions leave as shifts in fractions of the picture's size and rotation in degrees. The
  // order is that of tracking, so a backward run lists falling times.
  for (std::size_t i = 0; i < entries.size() && i < st.times.size(); ++i)
    out.push_back({st.times[i], (entries[i].x - cx) / W, (entries[i].y - cy) / H, entries[i].scale,
                   entries[i].rotation * 57.29578f, entries[i].confidence});
  return out;
}

}  // namespace qm_engine::track
