// A shot's summed camera move, the timing of that move as a speed curve (the closest named
// easing and a fitted cubic bezier), and the move in words.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "tools/reference/reference.hpp"

namespace qm_mcp::reference {

namespace {

// The smallest total that counts as a move, one unit for each kind. Dividing by them makes zoom,
// pan and roll comparable: a pan of 0.036 is 3 units, and so is a roll of 1.8 degrees.
constexpr double zoom_unit = 0.019802627296179712;  // ln 1.02
constexpr double pan_unit = 0.012;
constexpr double roll_unit = 0.010471975511965976;  // 0.6 degrees
constexpr double largest = std::numeric_limits<double>::max();

// The index must follow the order of easing_names, since the search below uses one number for
// both. The last curve, back_out, is the default case.
double named_easing(int which, double t) {
  switch (which) {
    case 0:
      return t;
    case 1:
      return t * t * t;
    case 2:
      return 1 - std::pow(1 - t, 3);
    case 3:
      return t < 0.5 ? 4 * t * t * t : 1 - std::pow(2 - 2 * t, 3) / 2;
    case 4:
      // The exponential curves don't quite reach their ends by formula: at t = 0 this one would
      // give 2^-10, about 0.001. The explicit cases pin the ends to exactly 0 and 1.
      return t <= 0 ? 0 : std::pow(2.0, 10 * t - 10);
    case 5:
      return t >= 1 ? 1 : 1 - std::pow(2.0, -10 * t);
    case 6:
      if (t <= 0) return 0;
      if (t >= 1) return 1;
      return t < 0.5 ? std::pow(2.0, 20 * t - 10) / 2 : (2 - std::pow(2.0, 10 - 20 * t)) / 2;
    default: {
      const double u = t - 1;
      // Goes past 1 before it settles: at t = 0.5, u is -0.5 and the result is about 1.088.
      return 1 + 2.70158 * u * u * u + 1.70158 * u * u;
    }
  }
}
constexpr const char* easing_names[] = {"linear",  "ease_in",  "ease_out",    "ease_in_out",
                                        "expo_in", "expo_out", "expo_in_out", "back_out"};

// One coordinate of a cubic bezier that runs from 0 to 1, with c1 and c2 as the handles'
// coordinates. The start point is 0, so its term drops out.
double bezier_axis(double s, double c1, double c2) {
  const double r = 1 - s;
  return 3 * r * r * s * c1 + 3 * r * s * s * c2 + s * s * s;
}

// Root mean square of the vertical gap between the bezier and the samples. Both coordinates depend
// on s, so s is first found by halving until x matches t. That works only while x never falls as s
// grows, which holds because the callers keep both x handles within 0 to 1. Thirty halvings narrow
// s to about a billionth. No samples gives an error of 0.
double bezier_error(const std::array<double, 4>& c,
                    std::span<const std::pair<double, double>> samples) {
  double sum = 0;
  for (const auto& [t, y] : samples) {
    double lo = 0, hi = 1;
    for (int step = 0; step < 30; ++step) {
      const double mid = (lo + hi) * 0.5;
      if (bezier_axis(mid, c[0], c[2]) < t)
        lo = mid;
      else
        hi = mid;
    }
    const double s = (lo + hi) * 0.5;
    const double d = bezier_axis(s, c[1], c[3]) - y;
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(samples.size(), 1)));
}

std::string no_decimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

}  // namespace

// The total must not be zero; the caller makes sure of that by asking only for a component of at
// least one unit. Dividing by the signed total makes a move in either direction run from 0 to 1.
std::vector<double> progress_curve(std::span<const std::array<double, 4>> sums,
                                   std::size_t component, double total) {
  std::vector<double> out;
  out.reserve(sums.size());
  for (const auto& c : sums) out.push_back(c.at(component) / total);
  return out;
}

std::pair<double, double> curve_sample(double start_s, double end_s, double p0, double p1,
                                       std::span<const double> times,
                                       std::span<const double> progress, std::size_t k) {
  double t = 0;
  // Time is clamped to 0 to 1 but progress below is not, so an overshoot stays visible as a value
  // above 1. A span with no length, or with almost no change in progress, gives 0 instead of a
  // division by zero.
  if (end_s > start_s) t = std::clamp((times[k] - start_s) / (end_s - start_s), 0.0, 1.0);
  double y = 0;
  if (std::abs(p1 - p0) > 1e-9) y = (progress[k] - p0) / (p1 - p0);
  return {t, y};
}

std::vector<std::pair<double, double>> curve_samples(std::size_t first, std::size_t last,
                                                     double start_s, double end_s, double p0,
                                                     double p1, std::span<const double> times,
                                                     std::span<const double> progress) {
  std::vector<std::pair<double, double>> out;
  // The last index is included, and the loop stops early if either list is shorter.
  for (std::size_t k = first; k <= last && k < times.size() && k < progress.size(); ++k)
    out.push_back(curve_sample(start_s, end_s, p0, p1, times, progress, k));
  return out;
}

std::vector<double> bezier_grid_x() {
  std::vector<double> out;
  for (int i = 0; i <= 10; ++i) out.push_back(i / 10.0);
  return out;
}

std::vector<double> bezier_grid_y() {
  std::vector<double> out;
  // Handles may sit below 0 or above 1 vertically, which lets a fitted curve pull back or
  // overshoot. Counting in whole numbers keeps rounding errors from adding up.
  for (int i = -4; i <= 14; i += 2) out.push_back(i / 10.0);
  return out;
}

// Each motion lies between two neighbouring times, so times needs one entry more than motions.
// With any other count the totals are still filled in, but no curve is.
ShotMove shot_camera_move(std::span<const double> times,
                          std::span<const std::optional<FrameMotion>> motions) {
  ShotMove move;
  const std::size_t n = motions.size(), m = times.size();
  std::size_t present = 0;
  std::vector<std::array<double, 4>> sums(n + 1, std::array<double, 4>{});
  for (std::size_t k = 0; k < n; ++k) {
    sums[k + 1] = sums[k];
    // A motion that couldn't be measured adds nothing to the sums and lowers the measured share: 8
    // present out of 10 gives 0.8.
    if (!motions[k]) continue;
    ++present;
    const FrameMotion& f = *motions[k];
    // Scales multiply from frame to frame, so their logarithms are added and turned back at the
    // end: 1.1 twice gives 1.21. The floor of 0.01 keeps the logarithm finite for a scale of zero
    // or less.
    sums[k + 1][0] += std::log(std::max(f.scale, 0.01));
    sums[k + 1][1] += f.pan_x;
    sums[k + 1][2] += f.pan_y;
    sums[k + 1][3] += f.rotation;
  }
  move.measured = n == 0 ? 0 : static_cast<double>(present) / static_cast<double>(n);
  const auto& total = sums[n];
  move.scale = std::exp(total[0]);
  move.x_shift = total[1];
  move.y_shift = total[2];
  move.rotation_deg = total[3] * 57.29577951308232;

  const double sizes[4] = {std::abs(total[0]) / zoom_unit, std::abs(total[1]) / pan_unit,
                           std::abs(total[2]) / pan_unit, std::abs(total[3]) / roll_unit};
  // The component with the most units sets the timing of the whole move; on a tie the later one
  // wins.
  std::size_t d = 0;
  for (std::size_t i = 1; i < 4; ++i)
    if (sizes[i] >= sizes[d]) d = i;
  // Written as a negation so that a NaN in the chosen size also leaves here without a curve.
  if (!(sizes[d] >= 1) || m != n + 1) return move;

  const auto p = progress_curve(sums, d, total[d]);
  SpeedCurve curve;
  for (double v : p)
    if (v > 1.05) curve.overshoots = true;
  std::size_t s = 0;
  // Skips the still lead-in: the start is the frame just before progress first passes 2%. Progress
  // of 0, 0, 0.01, 0.1 gives s = 2.
  for (std::size_t k = 0; k <= n; ++k) {
    if (p[k] > 0.02) {
      s = k == 0 ? 0 : k - 1;
      break;
    }
  }
  std::size_t r = 0;
  bool ended = false;
  // Counts the settled tail backwards, so that the end is the first frame of the final run at 98%
  // or more. Progress of 0, 0.5, 0.99, 1 gives r = 2 and e = 2.
  for (std::size_t k = n + 1; k-- > 0;) {
    if (p[k] >= 0.98) {
      ++r;
    } else {
      ended = true;
      break;
    }
  }
  const std::size_t e = ended ? std::min(n + 1 - r, n) : n;
  curve.start_s = times[s];
  curve.end_s = times[std::min(std::max(s + 1, e), m - 1)];
  const double p0 = p[s], p1 = p[e];
  const auto samples = curve_samples(s, e, curve.start_s, curve.end_s, p0, p1, times, p);
  const double count = static_cast<double>(std::max<std::size_t>(samples.size(), 1));

  double best = largest;
  for (int which = 0; which < 8; ++which) {
    double sum = 0;
    for (const auto& [t, y] : samples) {
      const double dv = named_easing(which, t) - y;
      sum += dv * dv;
    }
    const double err = std::sqrt(sum / count);
    if (err < best) {
      best = err;
      curve.closest_named = easing_names[which];
    }
  }
  curve.named_error = std::isnan(best) ? 0 : best;

  std::array<double, 4> control{0.25, 0.1, 0.25, 1.0};
  double control_error = largest;
  const auto gx = bezier_grid_x(), gy = bezier_grid_y();
  // A coarse search over 11 x 11 x 10 x 10 = 12,100 shapes, each measured against the samples. It
  // finds the region that the finer passes then search.
  for (double x1 : gx)
    for (double x2 : gx)
      for (double y1 : gy)
        for (double y2 : gy) {
          const std::array<double, 4> c{x1, y1, x2, y2};
          const double err = bezier_error(c, samples);
          if (err < control_error) {
            control_error = err;
            control = c;
          }
        }
  for (double step : {0.05, 0.02}) {
    // The centre is copied because control changes during the pass, which would otherwise shift
    // the grid. The first pass reaches 0.1 either way, the second 0.04. Only the x handles are
    // clamped, as bezier_error needs.
    const std::array<double, 4> centre = control;
    for (int i = -2; i <= 2; ++i)
      for (int j = -2; j <= 2; ++j)
        for (int k = -2; k <= 2; ++k)
          for (int l = -2; l <= 2; ++l) {
            const std::array<double, 4> c{
                std::clamp(centre[0] + i * step, 0.0, 1.0), centre[1] + j * step,
                std::clamp(centre[2] + k * step, 0.0, 1.0), centre[3] + l * step};
            const double err = bezier_error(c, samples);
            if (err < control_error) {
              control_error = err;
              control = c;
            }
          }
  }
  for (std::size_t i = 0; i < 4; ++i) curve.cubic_bezier[i] = std::round(control[i] * 100) / 100;
  // This error belongs to the handles before they were rounded to two decimals.
  curve.bezier_error = control_error;
  move.curve = curve;
  return move;
}

std::string camera_move_words(const ShotMove& move) {
  // shot_camera_move sets a curve only when some component reaches its unit, so a missing curve
  // reads as still.
  if (!move.curve) return "still (no camera move)";
  std::vector<std::string> parts;
  // Scale becomes a signed percentage: 1.05 gives "push in 5%" and 0.9 gives "pull out 10%".
  const double z = (move.scale - 1) * 100;
  if (std::abs(z) >= 2)
    parts.push_back((z > 0 ? "push in " : "pull out ") + no_decimals(std::abs(z)) + "%");
  const double x = move.x_shift;
  // A positive shift is worded as left, and a positive vertical one as up: 0.05 gives "pan left 5%
  // of the width".
  if (std::abs(x) >= 0.012)
    parts.push_back(std::string("pan ") + (x >= 0 ? "left" : "right") + " " +
                    no_decimals(std::abs(x) * 100) + "% of the width");
  const double y = move.y_shift;
  if (std::abs(y) >= 0.012)
    parts.push_back(std::string("tilt ") + (y >= 0 ? "up" : "down") + " " +
                    no_decimals(std::abs(y) * 100) + "% of the height");
  const double r = move.rotation_deg;
  if (std::abs(r) >= 0.6) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", r);
    parts.push_back(std::string("roll ") + buf + "\u00b0");
  }
  // Reachable even with a curve: a scale of 0.9802 is just over one zoom unit in logarithms, yet
  // only 1.98% here, so it adds no words.
  if (parts.empty()) return "still (no camera move)";
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out;
}

}  // namespace qm_mcp::reference
