/*
 * Resolves a speed curve request into a complete curve. Given points win over a preset and mark
 * the curve Custom; both sources pass the same checks, and slopes are filled in only after that.
 */
#include "qm/core/commands/clip/clip_set_speed_curve.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "qm/core/model/clip/timing.hpp"

namespace qm_core::commands::clip::clip_set_speed_curve {

namespace {

constexpr std::size_t kMaxCallPoints = 16;

std::optional<std::string> curve_problem(const model::speed_curve::SpeedCurve& curve) {
  const auto& p = curve.points;
  // The count comes first because the next check reads the front and back points, which an empty
  // list lacks.
  if (p.size() < 2 || p.size() > kMaxCallPoints)
    return "a speed curve has 2 to " + std::to_string(kMaxCallPoints) + " points";
  if (p.front().at != 0 || p.back().at != 1)
    return std::string("a speed curve's first point is at 0 and its last at 1");
  auto point = [](std::size_t i) { return "point " + std::to_string(i + 1) + ": "; };
  // Positions must strictly rise: with 0, 0.5, 0.5, 1 the third fails and is reported as point 3,
  // counting from one. The negated comparison also refuses NaN.
  for (std::size_t i = 1; i < p.size(); ++i)
    if (!(p[i].at > p[i - 1].at)) return point(i) + "points go in order, each after the last";
  for (std::size_t i = 0; i < p.size(); ++i)
    if (!std::isfinite(p[i].at) || !std::isfinite(p[i].speed) || !(p[i].speed > 0))
      return point(i) + "speed must be above 0";
  // A slope may be left out; only a given one must be finite.
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i].slope && !std::isfinite(*p[i].slope)) return point(i) + "slope must be a number";
  return std::nullopt;
}

}  // namespace

std::expected<model::speed_curve::SpeedCurve, edit::CoreError> SpeedCurveInput::resolve() const {
  model::speed_curve::SpeedCurve curve;
  if (points) {
    curve.points = *points;
    curve.preset = model::speed_curve::SpeedPreset::Custom;
  } else if (preset) {
    curve = model::timing::preset_curve(*preset);
  } else {
    return std::unexpected(edit::CoreError::invalid("give a preset or points for the speed curve"));
  }
  if (auto problem = curve_problem(curve))
    return std::unexpected(edit::CoreError::invalid(*problem));
  model::timing::fill_slopes(curve);
  return curve;
}

}  // namespace qm_core::commands::clip::clip_set_speed_curve
