/*
 * Smooths a measured camera path, derives from it the correction for one moment of the video, and
 * writes and reads such paths as JSON text. build_plan cuts the samples around a span out of the
 * path, smooths rotation and log scale first, then gives x and y the margin those two leave over.
 * plan_correction subtracts the measured sample from the smoothed value and clamps the difference
 * again; corrected_crop turns that into crop insets. A plan stores an index into the path it was
 * built from, so plan_correction needs that same path.
 */
#include "qm/engine/stabilize/plan.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qm_engine::stabilize {

namespace clip = qm_core::model::clip;

// Writes the shortest decimal that reads back as the same float, whatever the locale. JSON has no
// NaN or infinity, so both become null, which Reader::number reads as NaN: an infinity does not
// survive the round trip.
void append_float_json(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The order t, x, y, a, s is part of the format, because parse_path_at accepts the fields in no
// other. The text is appended rather than returned so that a caller can embed the path in a larger
// JSON value.
void append_path_json(std::string& out, const CameraPath& path) {
  const std::pair<const char*, const std::vector<float>*> fields[] = {
      {"t", &path.t}, {"x", &path.x}, {"y", &path.y}, {"a", &path.a}, {"s", &path.s}};
  out += '{';
  bool first_field = true;
  for (const auto& [name, values] : fields) {
    if (!first_field) out += ',';
    first_field = false;
    out += '"';
    out += name;
    out += "\":[";
    for (std::size_t i = 0; i < values->size(); ++i) {
      if (i) out += ',';
      append_float_json(out, (*values)[i]);
    }
    out += ']';
  }
  out += '}';
}

std::string path_json(const CameraPath& path) {
  std::string out;
  append_path_json(out, path);
  return out;
}

namespace {

// A cursor over JSON text whose steps skip leading white space first. A failed step may leave `at`
// in the middle of a value, so the parse functions below copy it back to their caller on success
// only. `at` must not start beyond the end of the text, where substr throws.
struct Reader {
  std::string_view text;
  std::size_t at = 0;
  void skip_space() {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
      ++at;
  }
  bool eat(char c) {
    skip_space();
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  bool word(std::string_view w) {
    skip_space();
    if (text.substr(at, w.size()) != w) return false;
    at += w.size();
    return true;
  }
  // A number beyond the range of double, such as 1e999, fails here instead of becoming infinity.
  std::optional<float> number() {
    skip_space();
    if (word("null")) return std::nanf("");
    double v = 0;
    const char* begin = text.data() + at;
    const auto r = std::from_chars(begin, text.data() + text.size(), v);
    if (r.ec != std::errc{} || r.ptr == begin) return std::nullopt;
    at += std::size_t(r.ptr - begin);
    return float(v);
  }
  std::optional<std::vector<float>> array() {
    if (!eat('[')) return std::nullopt;
    std::vector<float> out;
    if (eat(']')) return out;
    // A value must follow each comma: "[1,]" fails because number() meets the bracket, while "[]"
    // was accepted above.
    for (;;) {
      auto v = number();
      if (!v) return std::nullopt;
      out.push_back(*v);
      if (eat(']')) return out;
      if (!eat(',')) return std::nullopt;
    }
  }
};

}  // namespace

// Missing, extra or reordered fields make the parse fail. `at` moves only on success and then
// stands right after the closing brace, so the caller can go on reading there.
std::optional<CameraPath> parse_path_at(std::string_view text, std::size_t& at) {
  Reader r{text, at};
  CameraPath path;
  std::vector<float>* fields[] = {&path.t, &path.x, &path.y, &path.a, &path.s};
  const char* names[] = {"\"t\"", "\"x\"", "\"y\"", "\"a\"", "\"s\""};
  if (!r.eat('{')) return std::nullopt;
  for (int i = 0; i < 5; ++i) {
    if (i && !r.eat(',')) return std::nullopt;
    if (!r.word(names[i]) || !r.eat(':')) return std::nullopt;
    auto values = r.array();
    if (!values) return std::nullopt;
    *fields[i] = std::move(*values);
  }
  if (!r.eat('}')) return std::nullopt;
  // A sample is one index across all five lists, so unequal lengths are refused. Five empty lists
  // pass, and build_plan answers them with an empty plan.
  const auto n = path.t.size();
  if (path.x.size() != n || path.y.size() != n || path.a.size() != n || path.s.size() != n)
    return std::nullopt;
  at = r.at;
  return path;
}

std::optional<float> parse_float_at(std::string_view text, std::size_t& at) {
  Reader r{text, at};
  auto v = r.number();
  if (v) at = r.at;
  return v;
}

bool parse_char_at(std::string_view text, std::size_t& at, char c) {
  Reader r{text, at};
  if (!r.eat(c)) return false;
  at = r.at;
  return true;
}

// `sums` holds one entry more than the series, sums[i] being the total of its first i values. A
// window's total is then one subtraction, whatever the radius. `last` must not exceed the length
// of the series.
std::vector<float> centered_mean(std::span<const double> sums, std::int64_t radius,
                                 std::size_t first, std::size_t last) {
  const auto n = std::int64_t(sums.size()) - 1;
  std::vector<float> out;
  out.reserve(last - first);
  for (auto i = std::int64_t(first); i < std::int64_t(last); ++i) {
    // Near an end the window shrinks on both sides alike, so it stays centred. With 5 values and
    // radius 2, i = 1 gives e = 1 and the mean of values 0 to 2; i = 0 gives e = 0 and the value
    // itself.
    const std::int64_t e = std::min({radius, i, n - 1 - i});
    out.push_back(
        float((sums[std::size_t(i + e + 1)] - sums[std::size_t(i - e)]) / double(2 * e + 1)));
  }
  return out;
}

// Approximates a Gaussian by three box averages. A box of radius r has variance r(r+1)/3, three of
// them r(r+1), and setting that equal to sigma squared gives the radius. Sigma counts samples: 6
// gives (sqrt(145) - 1) / 2 = 5.52, rounded to 6.
std::vector<float> gaussian_smooth(std::span<const float> series, float sigma) {
  const double half = (std::sqrt(4.0 * double(sigma) * double(sigma) + 1.0) - 1.0) / 2.0;
  const double rounded = std::round(half);
  const std::int64_t r = std::isfinite(rounded) && rounded > 0 ? std::int64_t(rounded) : 0;
  std::vector<float> out(series.begin(), series.end());
  if (out.size() <= 2 || r == 0) return out;
  std::vector<double> sums(out.size() + 1);
  for (int pass = 0; pass < 3; ++pass) {
    sums[0] = 0;
    for (std::size_t i = 0; i < out.size(); ++i) sums[i + 1] = sums[i] + double(out[i]);
    out = centered_mean(sums, r, 0, out.size());
  }
  return out;
}

// Both margins must be zero or more, since std::clamp needs a lower bound not above the upper one,
// and each needs an entry for every value clamped.
void clamp_to_corridor(std::vector<float>& path, std::span<const float> raw,
                       std::span<const float> low, std::span<const float> high) {
  for (std::size_t i = 0; i < raw.size() && i < path.size(); ++i)
    path[i] = std::clamp(path[i], raw[i] - low[i], raw[i] + high[i]);
}

std::vector<float> smooth_in_corridor(std::span<const float> raw, std::span<const float> low,
                                      std::span<const float> high, float sigma, bool locked) {
  if (raw.empty()) return {};
  std::vector<float> path;
  // A locked path starts as the mean of the raw values. Where that constant fits the whole
  // corridor, the rounds below leave it flat apart from rounding.
  if (locked) {
    float sum = 0;
    for (const float v : raw) sum += v;
    path.assign(raw.size(), sum / float(raw.size()));
  } else {
    path = gaussian_smooth(raw, sigma);
  }
  // Clamping leaves corners and smoothing rounds them off but may leave the corridor again, so the
  // two alternate to settle on a curve that is both smooth and inside.
  for (int i = 0; i < 40; ++i) {
    clamp_to_corridor(path, raw, low, high);
    path = gaussian_smooth(path, sigma);
  }
  // The last step has to be a clamp, because the smoothing before it can push values out of the
  // corridor.
  clamp_to_corridor(path, raw, low, high);
  return path;
}

// Adds samples at the path's mean spacing until `target_time` is reached or passed, repeating the
// end values. A path of fewer than two samples has no spacing and stays as it is.
void extend_curves(CameraPath& path, bool at_front, float target_time) {
  const std::size_t n = path.t.size();
  if (n < 2) return;
  const bool full = path.a.size() == n && path.s.size() == n;
  if (!full) {
    path.a.assign(n, 0.0f);
    path.s.assign(n, 0.0f);
  }
  const float d = std::max((path.t.back() - path.t.front()) / float(n - 1), 0.008333334f);
  if (!(std::isfinite(d) && std::isfinite(target_time))) return;
  std::vector<float>* lists[] = {&path.x, &path.y, &path.a, &path.s};
  if (at_front) {
    const float first = path.t.front();
    if (!(first > target_time)) return;
    std::vector<float> times;
    // Times are computed from `first` each round, so rounding does not add up. With first = 1.0, d
    // = 0.1 and a target of 0.75 this adds 0.9, 0.8 and 0.7, reversed below to keep the times
    // ascending.
    for (int k = 1;; ++k) {
      const float t = first - float(k) * d;
      times.push_back(t);
      if (t <= target_time) break;
    }
    std::reverse(times.begin(), times.end());
    path.t.insert(path.t.begin(), times.begin(), times.end());
    for (auto* l : lists) l->insert(l->begin(), times.size(), l->front());
  } else {
    const float last = path.t.back();
    if (!(last < target_time)) return;
    for (int k = 1;; ++k) {
      const float t = last + float(k) * d;
      path.t.push_back(t);
      for (auto* l : lists) l->push_back(l->back());
      if (t >= target_time) break;
    }
  }
}

StabilizePlan build_plan(const CameraPath& path, const clip::Stabilize& setting, float start,
                         float end, float aspect) {
  StabilizePlan plan;
  const std::size_t count = path.t.size();
  if (count == 0) return plan;
  const float a = start - 0.05f;
  const float b = end + 0.05f;
  std::size_t first = 0, last = 0;
  for (const float t : path.t) {
    if (t < a) ++first;
    if (t <= b) ++last;
  }
  // Keeps at least one sample even when the span lies outside the path: a span past the end gives
  // the last sample alone.
  first = std::min(first, count - 1);
  const std::size_t stop = std::min(std::max(first + 1, last), count);
  const std::size_t n = stop - first;
  plan.start = first;
  const float duration = std::max(path.t[stop - 1] - path.t[first], 0.001f);
  // Samples per second: 31 samples over one second give 30.
  const float rate = float(std::max<std::size_t>(n, 2) - 1) / duration;
  const float s = std::clamp(setting.strength, 0.0f, 1.0f);
  const bool hold = setting.mode != clip::StabilizeMode::Smooth;
  const float m = setting.margin();
  // Sigma is a time turned into samples: one second when holding, otherwise 0.25 s at strength 0
  // up to 2 s at strength 1.
  const float sigma = hold ? rate : rate * (0.25f + 1.75f * s);
  // Half the frame's diagonal with the frame's width as 1, about 0.574 for 16:9. A small rotation
  // moves a corner by about this times the angle.
  const float h = 0.5f * std::sqrt(1.0f / (aspect * aspect) + 1.0f);
  plan.margin = m;
  plan.half_diagonal = h;
  plan.aspect = aspect;
  // Lets rotation use up at most half the margin on the tighter axis.
  plan.rotation_margin = m * 0.5f / (std::max(aspect, 1.0f) * h);
  // Lets zooming out use up 0.3 of the margin, as long as 0.5 - m is at least 0.05. For m = 0.1
  // this is log(1.075), and (1.075 - 1) * 0.4 = 0.03.
  plan.zoom_out_margin = std::log(1.0f + 0.3f * m / std::max(0.5f - m, 0.05f));

  // A list that does not match the times in length counts as no motion.
  const auto window = [&](const std::vector<float>& list) {
    if (list.size() != count) return std::vector<float>(n, 0.0f);
    return std::vector<float>(list.begin() + std::ptrdiff_t(first),
                              list.begin() + std::ptrdiff_t(stop));
  };
  const auto raw_rot = window(path.a);
  const auto raw_scale = window(path.s);
  const auto raw_x = window(path.x);
  const auto raw_y = window(path.y);
  const std::vector<float> rot_margin(n, plan.rotation_margin);
  plan.rotation = smooth_in_corridor(raw_rot, rot_margin, rot_margin, sigma, hold);
  const std::vector<float> zoom_low(n, plan.zoom_out_margin);
  const std::vector<float> zoom_high(n, 0.262f);
  plan.log_scale = smooth_in_corridor(raw_scale, zoom_low, zoom_high, sigma, hold);
  std::vector<float> xm(n), ym(n);
  // Needs the smoothed rotation and scale, which is why x and y come last. What those two take at
  // each sample is subtracted from the margin; `r` is in frame widths, so y multiplies it by the
  // aspect.
  for (std::size_t i = 0; i < n; ++i) {
    const float r = std::abs(plan.rotation[i] - raw_rot[i]) * h;
    const float g =
        std::max(0.0f, (std::exp(-(plan.log_scale[i] - raw_scale[i])) - 1.0f) * (0.5f - m));
    xm[i] = std::max(0.0f, m - r - g);
    ym[i] = std::max(0.0f, m - r * aspect - g);
  }
  plan.dx = smooth_in_corridor(raw_x, xm, xm, sigma, hold);
  plan.dy = smooth_in_corridor(raw_y, ym, ym, sigma, hold);
  return plan;
}

Correction plan_correction(const StabilizePlan& plan, const CameraPath& path, float time) {
  const std::size_t count = path.t.size();
  if (count == 0 || plan.dx.empty()) return {};
  // The last index whose time is at or before `time`.
  const auto up = std::upper_bound(path.t.begin(), path.t.end(), time);
  const std::size_t k = up == path.t.begin() ? 0 : std::size_t(up - path.t.begin()) - 1;
  // `k` counts in the whole path, the plan's lists from plan.start. Times before the plan use its
  // first entry.
  const std::size_t j = k >= plan.start ? k - plan.start : 0;
  const auto blend = [&](const std::vector<float>& list) {
    const std::size_t L = list.size();
    if (L == 0) return 0.0f;
    const std::size_t i0 = std::min(j, L - 1);
    const std::size_t i1 = std::min(i0 + 1, L - 1);
    const float t0 = path.t[std::min(plan.start + i0, count - 1)];
    const float t1 = path.t[std::min(plan.start + i1, count - 1)];
    const float w = t0 < t1 ? std::clamp((time - t0) / (t1 - t0), 0.0f, 1.0f) : 0.0f;
    return list[i0] + (list[i1] - list[i0]) * w;
  };
  const auto measured = [&](const std::vector<float>& list) {
    return list.size() == count ? list[k] : 0.0f;
  };
  Correction c;
  c.rotation = std::clamp(blend(plan.rotation) - measured(path.a), -plan.rotation_margin,
                          plan.rotation_margin);
  c.zoom = std::clamp(blend(plan.log_scale) - measured(path.s), -plan.zoom_out_margin, 0.262f);
  // Repeats the margin sums of build_plan for this moment, because interpolated values minus a
  // single measured sample can exceed the limits that held at the samples.
  const float m = plan.margin;
  const float r = std::abs(c.rotation) * plan.half_diagonal;
  const float g = std::max(0.0f, (std::exp(-c.zoom) - 1.0f) * (0.5f - m));
  const float x = std::max(0.0f, m - r - g);
  const float y = std::max(0.0f, m - r * plan.aspect - g);
  c.x = std::clamp(blend(plan.dx) - measured(path.x), -x, x);
  c.y = std::clamp(blend(plan.dy) - measured(path.y), -y, y);
  return c;
}

// `window` is left, top, width and height; the result is insets from left, top, right and bottom.
// With the full frame, m = 0.1, no zoom and c.x = 0.02, the left inset is 0.08 and the right one
// 0.12, so the size stays the same.
std::array<float, 4> corrected_crop(const std::array<float, 4>& window, float m,
                                    const Correction& c) {
  const auto [x, y, w, h] = window;
  const float q = 0.5f - (0.5f - m) * std::exp(-c.zoom);
  return {x + w * (q - c.x), y + h * (q - c.y), (1 - x - w) + w * (q + c.x),
          (1 - y - h) + h * (q + c.y)};
}

}  // namespace qm_engine::stabilize
