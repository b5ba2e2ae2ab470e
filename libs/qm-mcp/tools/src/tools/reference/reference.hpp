// The reference tools: `reference_study` measures a reference video, GIF or picture (cuts,
// transitions, shots with their camera moves, impacts, rhythm and palette) and returns key
// frames to look at; `reference_compare` scores the open project against it. This header holds
// the module's entry, the source and frame readers, and the pure measures and steps the two
// tools are built from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/engine/decode/decoded_frame.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::reference {

using qm_engine::decode::DecodedFrame;

// ---- Entry, source and frames ----

// reference_study, then reference_compare.
std::vector<nlohmann::json> definitions();

// The tool's answer, or none when the name is not one of this module's.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

// Downloads an https address to a local file: its path or the downloader's text.
using Download = std::expected<std::string, std::string> (*)(std::string_view address);

// A file path, an https link or a project media id, to a local file path.
std::expected<std::string, std::string> resolve_source(ToolHost& host, std::string_view source,
                                                       Download download);

// One decoded frame per wanted time (seconds from the first frame, ascending), decoded in one
// forward pass.
std::expected<std::vector<DecodedFrame>, std::string> frames_at(const std::string& path,
                                                                std::span<const double> times);

std::string base64_encode(std::span<const std::uint8_t> bytes);

// A JSON integer that is not negative (stored signed or unsigned); none for any other value.
std::optional<std::uint64_t> whole_number(const nlohmann::json& value);

// The study's bounded arguments.
struct StudyArgs {
  double from = 0;
  double to = 60;
  std::uint32_t frames = 12;
  bool shot_frames = false;
};
StudyArgs study_args(const nlohmann::json& args);

Answer study(ToolHost& host, const nlohmann::json& args, Download download);
// The fixed text the study's answer ends with, after its measurement.
std::string_view study_instructions();
// The step run on the open project: its latest clip end in microseconds.
Answer project_end(qm_core::edit::Document& document);
Answer compare(ToolHost& host, const nlohmann::json& args, Download download);

// ---- Motion between sampled frames ----

struct GreyImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bytes;
};

// A sampled frame of the study.
struct StudySample {
  double time_s = 0;
  GreyImage grey;
};

struct PointMatch {
  double px = 0, py = 0;  // sample point from the picture centre
  double mx = 0, my = 0;  // content displacement, earlier to later
};

struct FrameMotion {
  double pan_x = 0, pan_y = 0;  // fractions of width and height
  double scale = 1;
  double rotation = 0;  // radians
};

struct Similarity {
  double tx = 0, ty = 0, a = 0, b = 0;
};

// The in-picture positions of the 16 x 16 block whose top-left pixel is (x0, y0), row by row and
// left to right; blocks on the right and bottom edges give fewer than 256.
class BlockPixels {
 public:
  BlockPixels(std::int64_t x0, std::int64_t y0, std::uint32_t width, std::uint32_t height)
      : x0_(x0), y0_(y0), width_(width), height_(height) {}
  std::optional<std::pair<std::int64_t, std::int64_t>> next();

 private:
  std::int64_t x0_, y0_;
  std::uint32_t width_, height_;
  std::int64_t row_ = 0, column_ = 0;
};

float median_f32(std::vector<float> values);
GreyImage grey_half(const GreyImage& picture);
std::optional<std::uint32_t> block_sad(const GreyImage& a, const GreyImage& b, std::int64_t ax,
                                       std::int64_t ay, std::int64_t bx, std::int64_t by);
std::vector<double> patch_values(const GreyImage& picture, std::int64_t x0, std::int64_t y0);
std::optional<Similarity> fit_similarity(std::span<const PointMatch> matches);
std::vector<PointMatch> inlier_matches(std::span<const PointMatch> matches, const Similarity& model,
                                       double threshold);
std::optional<FrameMotion> frame_motion(const GreyImage& earlier, const GreyImage& later);
std::vector<std::optional<FrameMotion>> shot_frame_motions(std::span<const StudySample> frames,
                                                           std::size_t first, std::size_t end);

// ---- A shot's camera move ----

struct SpeedCurve {
  const char* closest_named = "linear";
  double named_error = 0;
  std::array<double, 4> cubic_bezier{};  // x1, y1, x2, y2
  double bezier_error = 0;
  double start_s = 0, end_s = 0;
  bool overshoots = false;
};

struct ShotMove {
  double scale = 1;
  double x_shift = 0, y_shift = 0;
  double rotation_deg = 0;
  double measured = 0;
  std::optional<SpeedCurve> curve;
};

ShotMove shot_camera_move(std::span<const double> times,
                          std::span<const std::optional<FrameMotion>> motions);
std::vector<double> progress_curve(std::span<const std::array<double, 4>> sums,
                                   std::size_t component, double total);
std::pair<double, double> curve_sample(double start_s, double end_s, double p0, double p1,
                                       std::span<const double> times,
                                       std::span<const double> progress, std::size_t k);
std::vector<std::pair<double, double>> curve_samples(std::size_t first, std::size_t last,
                                                     double start_s, double end_s, double p0,
                                                     double p1, std::span<const double> times,
                                                     std::span<const double> progress);
std::vector<double> bezier_grid_x();
std::vector<double> bezier_grid_y();
std::string camera_move_words(const ShotMove& move);

// ---- Palette, brightness, histograms and rhythm ----

using Histogram = std::array<float, 32>;

struct CutRhythm {
  double every_s = 0;
  double bpm = 0;
};

std::vector<std::string> frame_palette(std::span<const DecodedFrame> frames);
std::vector<std::string> hex_colours(std::span<const std::array<std::uint32_t, 3>> colours);
std::vector<float> frame_brightness(std::span<const StudySample> samples);
Histogram grey_histogram(std::span<const std::uint8_t> grey);
float histogram_distance(const Histogram& a, const Histogram& b);
float hex_luminance(std::string_view text);
std::vector<float> time_intervals(std::span<const double> times);
std::optional<CutRhythm> cut_rhythm(std::span<const double> cut_times);

// ---- The study's series steps ----

struct TransitionRun {
  std::size_t start = 0, end = 0, peak = 0;
};
struct TransitionTimes {
  double start_s = 0, peak_s = 0, end_s = 0;
};
struct StudyShot {
  double start_s = 0, end_s = 0;
  ShotMove move;
};
struct KeyFrame {
  double time_s = 0;
  std::string label;
};
struct IndexRange {
  std::size_t lo = 0, hi = 0;  // lo .. hi - 1
};

std::vector<double> sample_times(std::span<const StudySample> samples);
std::vector<bool> change_flags(std::span<const float> values, IndexRange range, float threshold);
std::vector<float> neighbour_values(std::span<const float> values, std::size_t centre,
                                    IndexRange range);
std::vector<float> window_values(std::span<const float> values, IndexRange range,
                                 std::size_t limit);
std::vector<float> values_outside_runs(std::span<const float> values, IndexRange range,
                                       std::span<const TransitionRun> runs);
std::vector<std::size_t> excluded_indices(std::span<const std::size_t> cuts,
                                          std::span<const TransitionRun> runs);
std::vector<float> values_not_excluded(std::span<const float> values, std::size_t first,
                                       std::span<const std::size_t> excluded);
std::vector<std::pair<std::size_t, std::size_t>> cut_spans(std::span<const std::size_t> cuts);
std::vector<double> times_of(std::span<const std::size_t> indices, std::span<const double> times);
std::vector<double> values_at(std::span<const std::size_t> indices, std::span<const double> values);
std::vector<double> beat_times(std::span<const double> cut_times,
                               std::span<const TransitionTimes> transitions);
std::vector<double> shot_mid_times(std::span<const StudyShot> shots);
std::vector<double> key_frame_times(std::span<const KeyFrame> key_frames);
std::vector<double> rounded_hundredths(std::span<const double> values);
using JpegMaker = std::expected<std::vector<std::uint8_t>, std::string> (*)(const DecodedFrame&,
                                                                            std::uint32_t);
std::vector<nlohmann::json> shot_thumbs(std::span<const DecodedFrame> frames, std::size_t first,
                                        JpegMaker jpeg);

// ---- Rows of the answers ----

// A shot as sample indices first .. end - 1.
struct ShotSpan {
  std::size_t first = 0, end = 0;
};

double round_to(double value, int decimals);
std::vector<StudyShot> shot_spans_measure(std::span<const ShotSpan> spans,
                                          std::span<const StudySample> frames,
                                          std::span<const double> times, double studied_end);
std::vector<TransitionTimes> transition_span_times(std::span<const TransitionRun> runs,
                                                   std::span<const double> times, std::size_t n);
std::vector<nlohmann::json> transition_rows(std::span<const TransitionRun> runs,
                                            std::span<const TransitionTimes> times,
                                            std::size_t first_number, std::size_t n,
                                            std::span<const float> brightness,
                                            std::span<const KeyFrame> key_frames,
                                            std::span<const DecodedFrame> pictures,
                                            std::span<const Histogram> signatures);
std::vector<nlohmann::json> shot_rows(std::span<const StudyShot> shots, std::size_t first_number);
std::vector<nlohmann::json> key_frame_rows(std::span<const KeyFrame> key_frames);

struct MomentScore {
  double at = 0;
  double likeness = 1;
  double colour = 0;
  std::array<double, 9> areas{};
};
struct AreaScore {
  std::size_t index = 0;
  double likeness = 0;
};
extern const std::array<const char*, 9> screen_area_names;
std::vector<nlohmann::json> moment_rows(std::span<const MomentScore> moments);
std::vector<nlohmann::json> worst_area_rows(std::span<const AreaScore> areas, std::size_t limit);

}  // namespace qm_mcp::reference
