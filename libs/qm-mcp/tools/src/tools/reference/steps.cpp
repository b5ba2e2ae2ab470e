// The study's small series steps (filters, gathers and maps over its samples, runs, shots and
// key frames) and the rows its answer and the comparison's report are written from.
#include <algorithm>
#include "tools/text/base64.hpp"
#include <cmath>

#include "tools/reference/reference.hpp"

namespace qm_mcp::reference {

using nlohmann::json;

namespace {

// A margin of one sample counts as near on both sides: a run from 5 to 8 matches indexes 4 to 9.
// The 1 is added to i rather than taken from r.start because the indexes are unsigned and a start
// of 0 would wrap.
bool near_run(std::size_t i, std::span<const TransitionRun> runs) {
  for (const TransitionRun& r : runs)
    if (r.start <= i + 1 && i <= r.end + 1) return true;
  return false;
}

// JSON has no NaN or infinity, so a value that couldn't be measured is written as null.
json number_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

}  // namespace

// Halves round away from zero, and 2.346 to two decimals goes through 234.6 and 235 to 2.35. NaN
// and infinity pass straight through, which is why the row writers wrap the result in
// number_or_null.
double round_to(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  return text::base64_encode(bytes);
}

std::vector<double> sample_times(std::span<const StudySample> samples) {
  std::vector<double> out;
  for (const StudySample& s : samples) out.push_back(s.time_s);
  return out;
}

// Entry k of the result stands for sample range.lo + k, so it can be indexed by sample number when
// the range starts at 0, as changing_runs does. Sample 0 is false whatever its value, since there
// is nothing before it to have changed from.
std::vector<bool> change_flags(std::span<const float> values, IndexRange range, float threshold) {
  std::vector<bool> out;
  for (std::size_t i = range.lo; i < range.hi; ++i) out.push_back(i != 0 && values[i] > threshold);
  return out;
}

// The centre is left out so that a spike can't raise the level it is judged against. Sample 0 is
// left out because its change value is a filler, not a measurement.
std::vector<float> neighbour_values(std::span<const float> values, std::size_t centre,
                                    IndexRange range) {
  std::vector<float> out;
  for (std::size_t j = range.lo; j < range.hi; ++j)
    if (j != 0 && j != centre) out.push_back(values[j]);
  return out;
}

// The range may run past the data: indexes from limit on are dropped, so callers can ask for a
// full window near the end and get a shorter one, or an empty one.
std::vector<float> window_values(std::span<const float> values, IndexRange range,
                                 std::size_t limit) {
  std::vector<float> out;
  for (std::size_t k = range.lo; k < range.hi; ++k)
    if (k < limit) out.push_back(values[k]);
  return out;
}

// Uses near_run's margin, so the samples right beside a run, which may still carry some of its
// light, don't count as plain footage.
std::vector<float> values_outside_runs(std::span<const float> values, IndexRange range,
                                       std::span<const TransitionRun> runs) {
  std::vector<float> out;
  for (std::size_t i = range.lo; i < range.hi; ++i)
    if (!near_run(i, runs)) out.push_back(values[i]);
  return out;
}

// A cut excludes its own index, while a run also excludes one sample either side: 5 to 8 adds 4 to
// 9. The list may hold duplicates and an index past the last sample, so use it for lookups and not
// to index a series.
std::vector<std::size_t> excluded_indices(std::span<const std::size_t> cuts,
                                          std::span<const TransitionRun> runs) {
  std::vector<std::size_t> out(cuts.begin(), cuts.end());
  for (const TransitionRun& r : runs)
    for (std::size_t i = r.start == 0 ? 0 : r.start - 1; i <= r.end + 1; ++i) out.push_back(i);
  return out;
}

// `first` is the sample number of values[0], which lets the caller pass a series with its head cut
// off and still match against whole-series indexes.
std::vector<float> values_not_excluded(std::span<const float> values, std::size_t first,
                                       std::span<const std::size_t> excluded) {
  std::vector<float> out;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const std::size_t i = first + k;
    if (i == 0 || std::find(excluded.begin(), excluded.end(), i) != excluded.end()) continue;
    out.push_back(values[k]);
  }
  return out;
}

// A cut takes up no samples, so it becomes an empty span. That gives it the same form as a run,
// and shot_spans_between can sort the two together.
std::vector<std::pair<std::size_t, std::size_t>> cut_spans(std::span<const std::size_t> cuts) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t c : cuts) out.emplace_back(c, c);
  return out;
}

// The indexes aren't checked: each must be below times.size().
std::vector<double> times_of(std::span<const std::size_t> indices, std::span<const double> times) {
  std::vector<double> out;
  for (std::size_t i : indices) out.push_back(times[i]);
  return out;
}

std::vector<double> values_at(std::span<const std::size_t> indices,
                              std::span<const double> values) {
  return times_of(indices, values);
}

// The transition peaks follow all the cuts, so the result isn't in time order; study sorts it
// before it looks for a rhythm.
std::vector<double> beat_times(std::span<const double> cut_times,
                               std::span<const TransitionTimes> transitions) {
  std::vector<double> out(cut_times.begin(), cut_times.end());
  for (const TransitionTimes& t : transitions) out.push_back(t.peak_s);
  return out;
}

std::vector<double> shot_mid_times(std::span<const StudyShot> shots) {
  std::vector<double> out;
  for (const StudyShot& s : shots) out.push_back((s.start_s + s.end_s) * 0.5);
  return out;
}

std::vector<double> key_frame_times(std::span<const KeyFrame> key_frames) {
  std::vector<double> out;
  for (const KeyFrame& k : key_frames) out.push_back(k.time_s);
  return out;
}

std::vector<double> rounded_hundredths(std::span<const double> values) {
  std::vector<double> out;
  for (double v : values) out.push_back(round_to(v, 2));
  return out;
}

// The frames must be in shot order, since a thumb's number comes from its place in the list.
std::vector<json> shot_thumbs(std::span<const DecodedFrame> frames, std::size_t first,
                              JpegMaker jpeg) {
  std::vector<json> out;
  std::size_t number = first;
  for (const DecodedFrame& f : frames) {
    // Counted before the encoding, so a picture that fails leaves a gap in the numbers and the
    // later thumbs keep their own shot's number.
    ++number;
    auto bytes = jpeg(f, 192);
    if (!bytes) continue;
    json thumb = json::object();
    thumb["shot"] = number;
    thumb["url"] = "data:image/jpeg;base64," + base64_encode(*bytes);
    out.push_back(std::move(thumb));
  }
  return out;
}

// Span ends are exclusive and index `times`, so each span must hold at least one sample for its
// start to be read.
std::vector<StudyShot> shot_spans_measure(std::span<const ShotSpan> spans,
                                          std::span<const StudySample> frames,
                                          std::span<const double> times, double studied_end) {
  std::vector<StudyShot> out;
  for (const ShotSpan& span : spans) {
    StudyShot shot;
    const auto motions = shot_frame_motions(frames, span.first, span.end);
    shot.start_s = times[span.first];
    // A shot lasts until the sample that follows it, not until its own last sample. The final shot
    // has no such sample and ends with the studied part.
    shot.end_s = span.end < times.size() ? times[span.end] : studied_end;
    shot.move = shot_camera_move(times.subspan(span.first, span.end - span.first), motions);
    out.push_back(std::move(shot));
  }
  return out;
}

std::vector<TransitionTimes> transition_span_times(std::span<const TransitionRun> runs,
                                                   std::span<const double> times, std::size_t n) {
  // Half of the 1/15 s sampling step. A change seen at a sample happened somewhere since the one
  // before, so the start and end are moved back to about the middle of that gap; the peak stays on
  // its sample.
  constexpr double frame_step = 1.0 / 30.0;
  std::vector<TransitionTimes> out;
  for (const TransitionRun& r : runs)
    out.push_back(
        {times[r.start] - frame_step, times[r.peak], times[std::min(r.end, n - 1)] - frame_step});
  return out;
}

// runs and times go together by index, and so do key_frames and pictures. first_number shifts the
// numbering, so 0 makes the first row transition 1.
std::vector<json> transition_rows(std::span<const TransitionRun> runs,
                                  std::span<const TransitionTimes> times, std::size_t first_number,
                                  std::size_t n, std::span<const float> brightness,
                                  std::span<const KeyFrame> key_frames,
                                  std::span<const DecodedFrame> pictures,
                                  std::span<const Histogram> signatures) {
  std::vector<json> out;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const TransitionRun& r = runs[k];
    const TransitionTimes& t = times[k];
    const std::size_t number = first_number + k + 1;
    // The footage either side is read from the sample before the run and the one at its end, both
    // clamped to the series. r.end is taken as the first settled sample, so the scan for extremes
    // below stops short of it.
    const std::size_t before = r.start == 0 ? 0 : r.start - 1;
    const std::size_t after = std::min(r.end, n - 1);
    const float level = (brightness[before] + brightness[after]) / 2;
    // With brightness between 0 and 1, these starting values keep both flash tests false when no
    // sample in the run is usable.
    float highest = 0, lowest = 1;
    for (std::size_t i = r.start; i < std::min(r.end, n); ++i) {
      if (std::isnan(brightness[i])) continue;
      highest = std::max(highest, brightness[i]);
      lowest = std::min(lowest, brightness[i]);
    }
    json flash = nullptr;
    // Light is tested first, so a run that both flares and dips is called light. With the
    // surroundings at 0.3, a peak of 0.6 passes and one of 0.45 doesn't.
    if (highest - level > 0.2f)
      flash = "to light (a flash or burn)";
    else if (level - lowest > 0.2f)
      flash = "to dark (a dip)";
    json peak_colour = nullptr;
    // This text has to match the label choose_key_frames gives the peak, number included. If the
    // two drift apart, peak_colour is null in every row.
    const std::string label = "transition " + std::to_string(number) + " peak";
    for (std::size_t i = 0; i < key_frames.size(); ++i) {
      if (key_frames[i].label != label) continue;
      if (i < pictures.size()) {
        // The palette is taken from the peak picture alone, and its first colour brighter than
        // 0.25 wins, which passes over the dark ground around a light effect.
        for (const std::string& c : frame_palette(pictures.subspan(i, 1))) {
          if (hex_luminance(c) > 0.25f) {
            peak_colour = c;
            break;
          }
        }
      }
      break;
    }
    json row = json::object();
    row["end_s"] = number_or_null(round_to(t.end_s, 2));
    row["flash"] = std::move(flash);
    row["length_s"] = number_or_null(round_to(t.end_s - t.start_s, 2));
    row["peak_colour"] = std::move(peak_colour);
    row["peak_s"] = number_or_null(round_to(t.peak_s, 2));
    // Compares the pictures on the two sides and skips the effect itself. The limit of 0.3 is also
    // the smallest histogram jump find_cuts accepts as a cut.
    row["same_shot_after"] = histogram_distance(signatures[before], signatures[after]) < 0.3f;
    row["start_s"] = number_or_null(round_to(t.start_s, 2));
    row["transition"] = number;
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<json> shot_rows(std::span<const StudyShot> shots, std::size_t first_number) {
  std::vector<json> out;
  for (std::size_t k = 0; k < shots.size(); ++k) {
    const StudyShot& s = shots[k];
    json row = json::object();
    row["camera"] = camera_move_words(s.move);
    row["end_s"] = number_or_null(round_to(s.end_s, 2));
    row["length_s"] = number_or_null(round_to(s.end_s - s.start_s, 2));
    row["measured"] = number_or_null(round_to(s.move.measured, 2));
    row["shot"] = first_number + k + 1;
    row["start_s"] = number_or_null(round_to(s.start_s, 2));
    // A shot with no fitted curve gets neither `layer_keyframes` nor `move`, so a reader has to
    // treat both keys as optional.
    if (const auto& c = s.move.curve) {
      json keys = json::object();
      keys["rotation_deg"] = number_or_null(round_to(s.move.rotation_deg, 1));
      // Scale is a from and to pair that starts at 1, while the rotation and shifts are single
      // amounts.
      keys["scale"] = json::array({1, number_or_null(round_to(s.move.scale, 3))});
      keys["x_shift"] = number_or_null(round_to(s.move.x_shift, 3));
      keys["y_shift"] = number_or_null(round_to(s.move.y_shift, 3));
      row["layer_keyframes"] = std::move(keys);
      json bezier = json::object();
      // The curve's points are left unrounded because the instructions tell the reader to use this
      // easing exactly.
      bezier["x1"] = number_or_null(c->cubic_bezier[0]);
      bezier["y1"] = number_or_null(c->cubic_bezier[1]);
      bezier["x2"] = number_or_null(c->cubic_bezier[2]);
      bezier["y2"] = number_or_null(c->cubic_bezier[3]);
      json move = json::object();
      move["bezier_error"] = number_or_null(round_to(c->bezier_error, 3));
      move["closest_named"] = c->closest_named;
      move["easing"] = json{{"cubic_bezier", std::move(bezier)}};
      move["end_s"] = number_or_null(round_to(c->end_s, 2));
      move["named_error"] = number_or_null(round_to(c->named_error, 3));
      move["overshoots"] = c->overshoots;
      move["start_s"] = number_or_null(round_to(c->start_s, 2));
      row["move"] = std::move(move);
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<json> key_frame_rows(std::span<const KeyFrame> key_frames) {
  std::vector<json> out;
  for (const KeyFrame& k : key_frames) {
    json row = json::object();
    row["t_s"] = number_or_null(round_to(k.time_s, 2));
    row["why"] = k.label;
    out.push_back(std::move(row));
  }
  return out;
}

// Row by row from the top left, so an index is 3 * row + column: 5 is the middle row's right.
const std::array<const char*, 9> screen_area_names = {"top left",    "top",    "top right",
                                                      "left",        "middle", "right",
                                                      "bottom left", "bottom", "bottom right"};

// Each row is a bare array, so its order of time, likeness and colour is part of the format.
std::vector<json> moment_rows(std::span<const MomentScore> moments) {
  std::vector<json> out;
  for (const MomentScore& m : moments)
    out.push_back(
        json::array({number_or_null(round_to(m.at, 2)), number_or_null(round_to(m.likeness, 3)),
                     number_or_null(round_to(m.colour, 3))}));
  return out;
}

// Takes the first `limit` areas as they come, so the caller must have put the worst first. An
// index above 8 makes `at` throw.
std::vector<json> worst_area_rows(std::span<const AreaScore> areas, std::size_t limit) {
  std::vector<json> out;
  for (std::size_t i = 0; i < std::min(limit, areas.size()); ++i) {
    json row = json::object();
    row["likeness"] = number_or_null(round_to(areas[i].likeness, 3));
    row["where"] = screen_area_names.at(areas[i].index);
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace qm_mcp::reference
