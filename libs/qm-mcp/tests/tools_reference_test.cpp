// The reference tools: the measures they are built from, the study of ffmpeg-made videos with
// known cuts, brightness and pans, and the comparison of a project against a reference.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/engine/export/thumbnail.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/tool_calls.hpp"
#include "tools/reference/likeness.hpp"
#include "tools/reference/reference.hpp"
#include "tools_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace ref = qm_mcp::reference;
namespace lk = qm_mcp::likeness;
using nlohmann::json;
using qm_engine::decode::DecodedFrame;

// Checks the reference tools from the bottom up: first the measures, on small pictures and number
// series built in memory, then the study and the comparison, on files that ffmpeg makes in a
// scratch folder. The picture helpers give inputs with known answers, such as a texture moved by a
// chosen number of pixels. The media fixture runs ffmpeg and takes the study's answer apart:
// captions and pictures first, then one text block with the measurement as JSON. The comparison
// fixture builds on it with a project host, whose render callback must be set before a comparison
// is scored. The media tests need ffmpeg, and two of them ffprobe.
ref::GreyImage grey(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> bytes) {
  return {w, h, std::move(bytes)};
}

// A textured picture without repeats: random values on a 12-pixel grid, smoothly interpolated,
// seen through a window moved by (shift_x, shift_y).
double value_noise(double x, double y) {
  // Hashes a grid corner to a grey from 28 to 227. The same corner gives the same grey whichever
  // cell asks for it, so neighbouring cells meet without a seam. The multiplication wraps, which
  // is defined for unsigned values, and the shift keeps high bits, since the low bits of such a
  // product depend on the low bits of the input alone.
  const auto cell = [](long i, long j) {
    std::uint64_t h =
        static_cast<std::uint64_t>(i * 73856093L) ^ static_cast<std::uint64_t>(j * 19349663L);
    h = h * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>((h >> 33) % 200) + 28;
  };
  const double gx = x / 12, gy = y / 12;
  // Floor and not a plain cast, because a shifted window asks for negative positions. For x = -5
  // the grid position is about -0.42: floor gives cell -1 and fraction 0.58, while a cast would
  // give cell 0 and a negative fraction.
  const long i = static_cast<long>(std::floor(gx)), j = static_cast<long>(std::floor(gy));
  const double fx = gx - i, fy = gy - j;
  // The weight goes from 0 to 1 with no slope at either end, so the texture has no creases along
  // the grid: a fraction of 0.25 gives 0.156 and 0.5 gives 0.5.
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double top = cell(i, j) * (1 - sx) + cell(i + 1, j) * sx;
  const double bottom = cell(i, j + 1) * (1 - sx) + cell(i + 1, j + 1) * sx;
  return top * (1 - sy) + bottom * sy;
}

// A positive shift moves the pattern right and down: with shift_x = 5, pixel 5 shows what pixel 0
// shows without a shift. The noise is defined between pixels too, so a fractional shift would work
// as well.
ref::GreyImage texture(std::uint32_t w, std::uint32_t h, double shift_x = 0, double shift_y = 0) {
  ref::GreyImage g{w, h, std::vector<std::uint8_t>(std::size_t{w} * h)};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      g.bytes[std::size_t{y} * w + x] =
          static_cast<std::uint8_t>(std::clamp(value_noise(x - shift_x, y - shift_y), 0.0, 255.0));
  return g;
}

// Builds a frame of one colour in the NV12 layout: a full-size luma plane, then U and V bytes in
// turn at half the width and height. For 16x16 that is 256 luma bytes and 64 pairs, so the second
// loop starts at w * h and steps by two.
DecodedFrame nv12(std::uint32_t w, std::uint32_t h, std::uint8_t y, std::uint8_t u,
                  std::uint8_t v) {
  DecodedFrame f;
  auto bytes = f.reshape(w, h, false);
  std::fill(bytes.begin(), bytes.begin() + std::ptrdiff_t(w) * h, y);
  for (std::size_t i = std::size_t{w} * h; i + 1 < bytes.size(); i += 2) {
    bytes[i] = u;
    bytes[i + 1] = v;
  }
  return f;
}

// ---- Motion between frames ----

TEST(ReferenceMotion, BuildingBlocks) {
  // With an even count the upper of the two middle values is taken, 3 and not the mean 2.5. An
  // empty list gives 0, so callers needn't check for it.
  EXPECT_EQ(ref::median_f32({3, 1, 2, 4}), 3);
  EXPECT_EQ(ref::median_f32({}), 0);
  EXPECT_EQ(ref::median_f32({5}), 5);

  // Halving a single pixel leaves one pixel; the size doesn't fall to 0.
  const auto one = ref::grey_half(grey(1, 1, {77}));
  EXPECT_EQ(one.width, 1u);
  EXPECT_EQ(one.bytes, std::vector<std::uint8_t>{77});
  // A 3-wide row: pixel 1 averages source column 2 with itself (the edge repeated).
  const auto row = ref::grey_half(grey(3, 1, {10, 20, 31}));
  EXPECT_EQ(row.width, 1u);
  EXPECT_EQ(row.bytes, std::vector<std::uint8_t>{15});
  // The two blocks average 2.5 and 10.5, and the results 2 and 10 show that the half is dropped.
  const auto square = ref::grey_half(grey(4, 2, {0, 4, 8, 12, 1, 5, 9, 13}));
  EXPECT_EQ(square.bytes, (std::vector<std::uint8_t>{2, 10}));

  const auto a = texture(40, 40);
  // A sum of 0 is a perfect match, while no value means that a block doesn't lie wholly inside its
  // picture. The two must be kept apart, or a block outside would look like the best match. The
  // last place that fits here is 24, as 24 + 16 = 40.
  EXPECT_EQ(ref::block_sad(a, a, 0, 0, 0, 0), 0u);
  EXPECT_FALSE(ref::block_sad(a, a, -1, 0, 0, 0));
  EXPECT_FALSE(ref::block_sad(a, a, 25, 0, 0, 0));  // 25 + 16 > 40
  EXPECT_TRUE(ref::block_sad(a, a, 24, 24, 24, 24));
  // A block reaching past the right edge keeps only the pixels inside: 3 a row.
  EXPECT_EQ(ref::patch_values(a, 37, 0).size(), 3u * 16);
  EXPECT_EQ(ref::patch_values(a, 0, 0).size(), 256u);
  // Values are stored row by row, 16 to a row, so index 17 is one right and one down from the
  // block's corner (2, 3): column 3 of row 4 in the picture.
  EXPECT_EQ(ref::patch_values(a, 2, 3)[17], a.bytes[4 * 40 + 3]);  // row 1, column 1
  // Positions come row by row, left to right, only inside the picture.
  ref::BlockPixels corner(-14, 38, 40, 40);
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  while (const auto at = corner.next()) seen.push_back(*at);
  // The block covers columns -14 to 1 and rows 38 to 53, of which just columns 0 and 1 and rows 38
  // and 39 are in the picture.
  EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                      {0, 38}, {1, 38}, {0, 39}, {1, 39}}));
}

TEST(ReferenceMotion, FitRecoversAKnownSimilarity) {
  // The last two numbers of each match come from these four values by two linear equations and
  // carry no noise. Twelve points spread over both axes then fix the four values, so the fit must
  // return them to within rounding.
  const ref::Similarity truth{2.5, -1.25, 0.02, -0.01};
  std::vector<ref::PointMatch> matches;
  for (double px : {-30.0, -5.0, 12.0, 40.0})
    for (double py : {-20.0, 7.0, 25.0})
      matches.push_back(
          {px, py, truth.tx + truth.a * px - truth.b * py, truth.ty + truth.b * px + truth.a * py});
  const auto fit = ref::fit_similarity(matches);
  ASSERT_TRUE(fit);
  EXPECT_NEAR(fit->tx, truth.tx, 1e-9);
  EXPECT_NEAR(fit->ty, truth.ty, 1e-9);
  EXPECT_NEAR(fit->a, truth.a, 1e-9);
  EXPECT_NEAR(fit->b, truth.b, 1e-9);
  // Too few matches, and matches all at one point (singular), give no fit.
  EXPECT_FALSE(ref::fit_similarity(std::span(matches).first(3)));
  // Five matches are enough in number, but at a single point a turn or a change of size leaves no
  // trace, so the equations have no single solution.
  const std::vector<ref::PointMatch> same(5, ref::PointMatch{0, 0, 1, 1});
  EXPECT_FALSE(ref::fit_similarity(same));
  // Inliers: a residual equal to the threshold is kept.
  const std::vector<ref::PointMatch> probe{{0, 0, 0, 0}, {0, 0, 3, 4}, {0, 0, 3, 4.1}};
  // With the default transform the residual is the length of the last two numbers: 0, 5 and about
  // 5.08. The first two pass at a threshold of 5.
  EXPECT_EQ(ref::inlier_matches(probe, {}, 5.0).size(), 2u);
}

TEST(ReferenceMotion, ShiftedFrameGivesItsPan) {
  // The second picture is the first moved 5 pixels right and 3 up. Pans are shares of the width
  // and the height, hence 5 / 256 and -3 / 144, with the sign following the picture's content. The
  // tolerance is a tenth of a pixel.
  const auto earlier = texture(256, 144);
  const auto later = texture(256, 144, 5, -3);
  const auto m = ref::frame_motion(earlier, later);
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->pan_x, 5.0 / 256, 0.1 / 256);
  EXPECT_NEAR(m->pan_y, -3.0 / 144, 0.1 / 144);
  EXPECT_NEAR(m->scale, 1, 0.002);
  EXPECT_NEAR(m->rotation, 0, 0.002);

  // Different sizes, and flat pictures, have no motion.
  EXPECT_FALSE(ref::frame_motion(earlier, texture(256, 142)));
  // Two identical flat pictures might be taken for no movement, but nothing in them can be
  // matched, so the answer is no value instead of a zero pan.
  const auto flat = grey(256, 144, std::vector<std::uint8_t>(256 * 144, 90));
  EXPECT_FALSE(ref::frame_motion(flat, flat));

  // Three samples make two steps. The range's end is one past its last sample, so 1 to 2 holds a
  // single frame and has no step to measure.
  const std::vector<ref::StudySample> shot{
      {0, earlier}, {0.1, later}, {0.2, texture(256, 144, 10, -6)}};
  EXPECT_EQ(ref::shot_frame_motions(shot, 0, 3).size(), 2u);
  EXPECT_TRUE(ref::shot_frame_motions(shot, 1, 2).empty());
}

// ---- A shot's camera move and its words ----

std::vector<std::optional<ref::FrameMotion>> pans(std::vector<double> steps) {
  // Builds steps that move sideways and nothing else: scale 1 and rotation 0 are neutral. Each
  // number belongs to the step between two frames, so a list of n steps goes with n + 1 times.
  std::vector<std::optional<ref::FrameMotion>> out;
  for (double s : steps) out.push_back(ref::FrameMotion{s, 0, 1, 0});
  return out;
}
std::vector<double> times_for(std::size_t n, double step = 0.1) {
  std::vector<double> t;
  for (std::size_t i = 0; i < n; ++i) t.push_back(static_cast<double>(i) * step);
  return t;
}

TEST(ReferenceCameraMove, CurveOnlyForAClearMove) {
  struct Case {
    const char* name;
    std::vector<std::optional<ref::FrameMotion>> motions;
    bool curve;
  };
  std::vector<std::optional<ref::FrameMotion>> absent(4);
  // The two pan rows lie on either side of the 0.012 by which a pan is normalised in the next
  // test. The zoom row lies on its own limit, where the logarithm of the scale equals that of
  // 1.02, and must still count as a clear move.
  const Case cases[] = {
      {"one frame", {}, false},
      {"all absent", absent, false},
      {"pan 0.015 over three steps", pans({0.005, 0.005, 0.005}), true},
      {"pan 0.010 over two steps", pans({0.005, 0.005}), false},
      {"zoom of exactly ln 1.02",
       {ref::FrameMotion{0, 0, std::exp(0.019802627296179712), 0}},
       true},
  };
  for (const Case& c : cases) {
    // One more time than motions, as the times belong to frames and the motions to the steps
    // between them. Other counts would be refused a curve for that reason alone and hide what the
    // row tests.
    const auto move = ref::shot_camera_move(times_for(c.motions.size() + 1), c.motions);
    EXPECT_EQ(move.curve.has_value(), c.curve) << c.name;
  }
  const auto still = ref::shot_camera_move(times_for(1), {});
  // A single frame has no steps, so the measured share is given as 0, without a division by zero,
  // and the scale stays at its neutral 1.
  EXPECT_EQ(still.measured, 0);
  EXPECT_EQ(still.scale, 1);
  // A step whose scale is 0 or negative counts as 0.01; a missing step lowers `measured`.
  std::vector<std::optional<ref::FrameMotion>> mixed{ref::FrameMotion{0, 0, -3, 0}, std::nullopt};
  // Step scales multiply up: the -3 is taken as 0.01 and the missing step changes nothing, so the
  // total is 0.01. One step of two was measured, hence 0.5.
  const auto crushed = ref::shot_camera_move(times_for(3), mixed);
  EXPECT_NEAR(crushed.scale, 0.01, 1e-12);
  EXPECT_EQ(crushed.measured, 0.5);
  // Times and motions that disagree in length give no curve.
  EXPECT_FALSE(ref::shot_camera_move(times_for(3), pans({0.05, 0.05, 0.05})).curve);
}

TEST(ReferenceCameraMove, DominantAxisAndSpan) {
  // Equal normalised zoom and pan: the pan wins. ln(s) / 0.0198 = x / 0.012 = 2.
  const double z = 2 * 0.019802627296179712;
  std::vector<std::optional<ref::FrameMotion>> tie{ref::FrameMotion{0.024, 0, std::exp(z), 0}};
  // With the pan dominant, its progress rises 0 -> 1 in one step, as does the zoom's: check a
  // case where the two differ instead: the pan half way at the first step, the zoom all of it.
  std::vector<std::optional<ref::FrameMotion>> split{ref::FrameMotion{0.012, 0, std::exp(z), 0},
                                                     ref::FrameMotion{0.012, 0, 1, 0}};
  // Zoom and pan are both twice their normal size here, a tie. The zoom is complete after the
  // first step, at 0.1 s, and the pan is then half way, so an end at 0.2 s shows that the pan was
  // followed.
  const auto m = ref::shot_camera_move(times_for(3), split);
  ASSERT_TRUE(m.curve);
  EXPECT_EQ(m.curve->start_s, 0.0);
  EXPECT_NEAR(m.curve->end_s, 0.2, 1e-12);  // the pan reaches 0.98 only at the last frame

  // Progress 0, 0.01, 0.3, 0.97, 0.99, 1.0: starts at frame 1, ends at frame 4.
  const double p[] = {0, 0.01, 0.3, 0.97, 0.99, 1.0};
  // Motions are given per step, so the wanted progress is turned into differences. The factor 0.1
  // makes the whole pan a tenth of the width, well above the limit for a curve, and cancels out
  // when progress is taken as a share of the total.
  std::vector<double> steps;
  for (int i = 1; i < 6; ++i) steps.push_back((p[i] - p[i - 1]) * 0.1);
  const auto span = ref::shot_camera_move(times_for(6), pans(steps));
  ASSERT_TRUE(span.curve);
  EXPECT_NEAR(span.curve->start_s, 0.1, 1e-12);
  EXPECT_NEAR(span.curve->end_s, 0.4, 1e-12);
  EXPECT_FALSE(span.curve->overshoots);

  // Landing past the target and settling back.
  const auto over = ref::shot_camera_move(times_for(4), pans({0.05, 0.056, -0.006}));
  // The sums run 0.05, 0.106, 0.1, so as shares of the final pan the progress is 0.5, 1.06, 1.0:
  // it passes the target by 6 % and comes back.
  ASSERT_TRUE(over.curve);
  EXPECT_TRUE(over.curve->overshoots);
}

TEST(ReferenceCameraMove, SpeedCurveShapes) {
  // A steady pan reads as linear with a near-straight bezier.
  const auto linear = ref::shot_camera_move(times_for(11), pans(std::vector<double>(10, 0.01)));
  ASSERT_TRUE(linear.curve);
  EXPECT_STREQ(linear.curve->closest_named, "linear");
  EXPECT_LT(linear.curve->named_error, 1e-9);
  EXPECT_LT(linear.curve->bezier_error, 0.02);
  // A cubic bezier is a straight line whenever both handles lie on the diagonal, wherever they are
  // on it. The test therefore compares the x and y of each handle and doesn't ask for particular
  // values.
  EXPECT_NEAR(linear.curve->cubic_bezier[0], linear.curve->cubic_bezier[1], 0.15);
  EXPECT_NEAR(linear.curve->cubic_bezier[2], linear.curve->cubic_bezier[3], 0.15);

  // A cubic ease-in-out, sampled at 21 frames, is named so, and the bezier follows it.
  std::vector<double> steps;
  const auto f = [](double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(2 - 2 * t, 3) / 2; };
  // Each step is the rise of the easing between two frames, scaled so that the whole pan is 0.2.
  // The easing is slow at both ends: a quarter of the way through the time it has done 0.0625 of
  // the move.
  for (int i = 1; i <= 20; ++i) steps.push_back((f(i / 20.0) - f((i - 1) / 20.0)) * 0.2);
  const auto eased = ref::shot_camera_move(times_for(21), pans(steps));
  ASSERT_TRUE(eased.curve);
  EXPECT_STREQ(eased.curve->closest_named, "ease_in_out");
  EXPECT_LT(eased.curve->bezier_error, 0.03);
  // The handles are already rounded to hundredths, so rounding them again must change nothing; the
  // exact comparison is intended.
  for (double v : eased.curve->cubic_bezier) EXPECT_EQ(v, std::round(v * 100) / 100);

  // Times that do not advance put every sample at t = 0.
  const auto samples = ref::curve_samples(0, 2, 1.0, 1.0, 0, 1, std::vector<double>{1, 1, 1},
                                          std::vector<double>{0, 0.5, 1});
  // The move starts and ends at 1.0 s, so its length is 0 and can't be divided by. The times fall
  // back to 0 while the progress values are kept.
  ASSERT_EQ(samples.size(), 3u);
  for (const auto& [t, y] : samples) EXPECT_EQ(t, 0);
  EXPECT_EQ(samples[1].second, 0.5);
  EXPECT_EQ(ref::bezier_grid_x().size(), 11u);
  // The heights go below 0 and above 1, so a fitted curve can draw back before the move or run
  // past its target.
  EXPECT_EQ(ref::bezier_grid_y(),
            (std::vector<double>{-0.4, -0.2, 0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2, 1.4}));
}

TEST(ReferenceCameraMove, Words) {
  struct Case {
    double scale, x, y, roll;
    bool curve;
    const char* words;
  };
  // A picture that moves right means a camera that pans left, so a positive x reads as left and a
  // positive y as up. In the first row the scale is 1.05 but there is no curve, so the move isn't
  // described. The 0.9803 row has a curve, but its change of 1.97 % is too small to be named.
  // Parts that are named come in the order zoom, pan, tilt, roll.
  const Case cases[] = {
      {1.05, 0, 0, 0, false, "still (no camera move)"},
      {1.12, 0.05, 0, 0, true, "push in 12%, pan left 5% of the width"},
      {0.9, 0, 0, 0, true, "pull out 10%"},
      {1, -0.012, 0, 0, true, "pan right 1% of the width"},
      {0.9803, 0, 0, 0, true, "still (no camera move)"},
      {1, 0, 0, -0.75, true, "roll -0.8\u00b0"},
      {1.03, -0.02, -0.04, 1.0, true,
       "push in 3%, pan right 2% of the width, tilt down 4% of the height, roll 1.0\u00b0"},
      {1, 0, 0.3, 0, true, "tilt up 30% of the height"},
  };
  for (const Case& c : cases) {
    ref::ShotMove m{c.scale, c.x, c.y, c.roll, 1, std::nullopt};
    if (c.curve) m.curve = ref::SpeedCurve{};
    EXPECT_EQ(ref::camera_move_words(m), c.words);
  }
}

// ---- Palette, brightness, histograms and rhythm ----

TEST(ReferenceMeasures, Palette) {
  // One colour everywhere gives one colour; luma 16/235/255 with neutral chroma.
  EXPECT_EQ(ref::frame_palette(std::vector{nv12(16, 16, 16, 128, 128)}),
            std::vector<std::string>{"#000000"});
  // Luma 235 is the nominal white of video range. Converted to RGB here it ends one level short of
  // full, and the full FF needs luma 255.
  EXPECT_EQ(ref::frame_palette(std::vector{nv12(16, 16, 235, 128, 128)}),
            std::vector<std::string>{"#FEFEFE"});
  EXPECT_EQ(ref::frame_palette(std::vector{nv12(16, 16, 255, 128, 128)}),
            std::vector<std::string>{"#FFFFFF"});
  // A frame without its chroma plane samples as grey.
  DecodedFrame bare;
  EXPECT_TRUE(ref::frame_palette(std::vector{bare}).empty());

  // Most frequent first; a close second colour is dropped; a rare one ends the walk.
  std::vector<DecodedFrame> frames;
  for (int i = 0; i < 6; ++i) frames.push_back(nv12(16, 16, 16, 128, 128));  // black
  for (int i = 0; i < 3; ++i) frames.push_back(nv12(16, 16, 235, 128, 128));  // white
  // This colour fills a tenth of the samples, far above the 0.5 % floor, so it's the closeness to
  // black that keeps it out of the result.
  frames.push_back(nv12(16, 16, 16, 128, 148));  // dark red, 35 from black
  EXPECT_EQ(ref::frame_palette(frames), (std::vector<std::string>{"#000000", "#FEFEFE"}));
  // One frame in 301 is about 0.33 % of the samples. As the walk goes from frequent to rare, it
  // can stop at the first colour below the floor without losing a more frequent one.
  std::vector<DecodedFrame> rare(300, nv12(16, 16, 16, 128, 128));
  rare.push_back(nv12(16, 16, 235, 128, 128));  // 1 frame in 301: under 0.5 %
  EXPECT_EQ(ref::frame_palette(rare), std::vector<std::string>{"#000000"});
}

TEST(ReferenceMeasures, BrightnessHistogramAndLuminance) {
  const auto sample = [](std::vector<std::uint8_t> bytes) {
    return ref::StudySample{0, grey(static_cast<std::uint32_t>(bytes.size()), 1, std::move(bytes))};
  };
  // The mean luma is mapped from 16..235 to 0..1, so a mean of 125.5 gives 0.5. The last sample
  // shows that the mean is taken before the limits are applied: 0, 255, 255 average 170 and give
  // 0.703, while limiting each pixel first would give 0.667.
  const auto b = ref::frame_brightness(
      std::vector{sample({16, 16}), sample({235}), sample({125, 126}), sample({0, 255, 255})});
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 1);
  EXPECT_FLOAT_EQ(b[2], 0.5f);
  EXPECT_FLOAT_EQ(b[3], std::clamp((170.0f - 16) / 219, 0.0f, 1.0f));

  const std::vector<std::uint8_t> dark{0, 7, 8, 9}, light{200, 255};
  // A bin spans 8 levels, so 0 and 7 share the first and 8 and 9 the second. Bins hold shares of
  // the pixels, not counts, so pictures of different sizes can be compared; histograms with no bin
  // in common are at distance 1. No pixels give zeros and not a division by zero.
  const auto h = ref::grey_histogram(dark);
  EXPECT_FLOAT_EQ(h[0], 0.5f);
  EXPECT_FLOAT_EQ(h[1], 0.5f);
  EXPECT_EQ(ref::histogram_distance(h, h), 0);
  EXPECT_FLOAT_EQ(ref::histogram_distance(h, ref::grey_histogram(light)), 1);
  EXPECT_EQ(ref::grey_histogram({})[0], 0);

  struct Lum {
    const char* text;
    float value;
  };
  // The digits are read as one number: repeated # signs and a leading + are accepted, and "ff00"
  // is 0x00FF00, which is green. Text that isn't a number, a negative number or one beyond 32 bits
  // gives 0. The values are the BT.709 weights of red and green, applied to the channels without a
  // gamma step.
  for (const Lum& c : {Lum{"#FFFFFF", 1}, Lum{"#000000", 0}, Lum{"##FF0000", 0.2126f},
                       Lum{"FF0000", 0.2126f}, Lum{"+ff00", 0.7152f}, Lum{"red", 0}, Lum{"", 0},
                       Lum{"+", 0}, Lum{"-1", 0}, Lum{"1FFFFFFFF", 0}})
    EXPECT_NEAR(ref::hex_luminance(c.text), c.value, 1e-6) << c.text;
  // The 10 is written 0A. Without the leading zero the digits after it would move into the wrong
  // channel.
  EXPECT_EQ(ref::hex_colours(std::vector<std::array<std::uint32_t, 3>>{{255, 10, 0}}),
            std::vector<std::string>{"#FF0A00"});
}

TEST(ReferenceMeasures, CutRhythm) {
  struct Case {
    std::vector<double> cuts;
    std::optional<double> bpm;
    double every = 0;
  };
  // The tempo is doubled or halved towards a middle range while the interval stays as measured.
  // Cuts 1 s apart would be 60 a minute and are given as 120; cuts 0.2 s apart would be 300 and
  // are given as 150. Three cuts make two intervals, too few to call a rhythm, and intervals of 0
  // have no tempo.
  const Case cases[] =
      {
          {{0, 0.5, 1.0, 1.5}, 120, 0.5}, {{0, 1, 2, 3}, 120, 1},
          {{0, 0.2, 0.4, 0.6}, 150, 0.2}, {{0, 1, 2}, std::nullopt},
          {{0, 1, 2, 4}, std::nullopt},  // intervals 1, 1, 2: spread 1/3
          {{0, 0, 0, 0}, std::nullopt},
      };
  for (const Case& c : cases) {
    const auto r = ref::cut_rhythm(c.cuts);
    ASSERT_EQ(r.has_value(), c.bpm.has_value()) << c.cuts.size();
    if (!r) continue;
    EXPECT_EQ(r->bpm, *c.bpm);
    EXPECT_NEAR(r->every_s, c.every, 1e-9);
  }
  // One time has no neighbour, so there is no interval.
  EXPECT_EQ(ref::time_intervals(std::vector<double>{1}).size(), 0u);
}

// ---- The study's series steps and rows ----

TEST(ReferenceSteps, SeriesSteps) {
  const std::vector<float> v{0.9f, 0.1f, 0.5f, 0.2f, 0.7f, 0.3f, 0.6f, 0.4f, 0.8f, 0.05f, 0.15f};
  // A value equal to the threshold isn't a change: 0.5 against 0.5 and 0.2 against 0.2 stay false,
  // and 0.7 against 0.2 is true. The 0.9 at index 0 isn't flagged either, although it's above the
  // threshold. Flags are counted from the start of the range, not of the series.
  EXPECT_EQ(ref::change_flags(v, {0, 4}, 0.5f), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(ref::change_flags(v, {3, 5}, 0.2f), (std::vector<bool>{false, true}));
  // The value at the given index is left out, so that it isn't compared with itself. The end of
  // the range, index 6, is not included.
  EXPECT_EQ(ref::neighbour_values(v, 0, {0, 6}),
            (std::vector<float>{0.1f, 0.5f, 0.2f, 0.7f, 0.3f}));
  // The window asks for indices 8 to 11, but the limit of 10 cuts it to 8 and 9, although the
  // series has a value at 10.
  EXPECT_EQ(ref::window_values(v, {8, 12}, 10), (std::vector<float>{0.8f, 0.05f}));
  // The run covers indices 3 to 5, and one more on each side goes with it, so 2 to 6 are missing
  // from the result: the frames that border a transition are not counted as ordinary ones.
  const std::vector<ref::TransitionRun> run{{3, 5, 4}};
  EXPECT_EQ(ref::values_outside_runs(v, {0, 10}, run),
            (std::vector<float>{0.9f, 0.1f, 0.4f, 0.8f, 0.05f}));
  EXPECT_EQ(ref::values_outside_runs(v, {0, 3}, {}), (std::vector<float>{0.9f, 0.1f, 0.5f}));
  // The cut comes first, then the run with its borders. The run starts at 0, where there is no
  // index before it, so just the one after its end, 3, is added.
  const std::vector<std::size_t> cut{4};
  const std::vector<ref::TransitionRun> first{{0, 2, 1}};
  EXPECT_EQ(ref::excluded_indices(cut, first), (std::vector<std::size_t>{4, 0, 1, 2, 3}));
  EXPECT_EQ(ref::values_not_excluded(std::span(v).first(3), 0, {}),
            (std::vector<float>{0.1f, 0.5f}));
  // The excluded index 4 is past the end of these four values and has no effect; index 0 is
  // missing because it's the one asked about.
  EXPECT_EQ(ref::values_not_excluded(std::span(v).first(4), 0, cut),
            (std::vector<float>{0.1f, 0.5f, 0.2f}));
  EXPECT_EQ(ref::cut_spans(cut), (std::vector<std::pair<std::size_t, std::size_t>>{{4, 4}}));
  const std::vector<double> t{0, 0.1, 0.2, 0.3, 0.4};
  // The times come in the order of the indices, unsorted, so the result can be matched with its
  // input by position.
  EXPECT_EQ(ref::times_of(std::vector<std::size_t>{4, 1}, t), (std::vector<double>{0.4, 0.1}));
  EXPECT_EQ(
      ref::beat_times(std::vector<double>{2.0}, std::vector<ref::TransitionTimes>{{0.5, 0.7, 0.9}}),
      (std::vector<double>{2.0, 0.7}));
  EXPECT_EQ(ref::shot_mid_times(std::vector<ref::StudyShot>{{1, 2, {}}}), std::vector<double>{1.5});
  // The double nearest to 1.005 is slightly less, so it rounds down to 1.0. The -0.125 is held
  // exactly, and its half goes away from zero to -0.13.
  EXPECT_EQ(ref::rounded_hundredths(std::vector<double>{1.005, -0.125, 2.344}),
            (std::vector<double>{1.0, -0.13, 2.34}));
}

TEST(ReferenceSteps, ShotThumbsKeepTheirNumbers) {
  // The middle frame is empty, so the encoder below refuses it. With an offset of 4 the frames are
  // shots 5, 6 and 7: shot 6 drops out and the last keeps its number 7, so a thumbnail can't be
  // paired with the wrong shot.
  const std::vector<DecodedFrame> frames{nv12(16, 16, 100, 128, 128), DecodedFrame{},
                                         nv12(16, 16, 50, 128, 128)};
  const auto thumbs = ref::shot_thumbs(frames, 4, [](const DecodedFrame& f, std::uint32_t) {
    if (f.empty())
      return std::expected<std::vector<std::uint8_t>, std::string>(std::unexpected("no"));
    return std::expected<std::vector<std::uint8_t>, std::string>(
        std::vector<std::uint8_t>{1, 2, 3, 4});
  });
  ASSERT_EQ(thumbs.size(), 2u);
  EXPECT_EQ(thumbs[0]["shot"], 5);
  EXPECT_EQ(thumbs[1]["shot"], 7);
  EXPECT_EQ(thumbs[1]["url"], "data:image/jpeg;base64,AQIDBA==");
  // Two bytes fill three of the four characters, so one = is added; the four bytes above leave one
  // over and need two.
  EXPECT_EQ(ref::base64_encode(std::vector<std::uint8_t>{'f', 'o'}), "Zm8=");
  EXPECT_EQ(ref::base64_encode({}), "");
}

TEST(ReferenceSteps, TransitionAndShotRows) {
  // Frames 0..5; brightness rises to a flash at 2 and 3.
  const std::vector<float> b{0.2f, 0.2f, 0.9f, 0.8f, 0.2f, 0.2f};
  const std::vector<double> t{0, 0.1, 0.2, 0.3, 0.4, 0.5};
  // All six frames have the same histogram, so the pictures before and after a transition count as
  // alike.
  std::vector<ref::Histogram> sig(6, ref::grey_histogram(std::vector<std::uint8_t>{50}));
  const std::vector<ref::TransitionRun> runs{{2, 4, 2}, {5, 5, 5}, {0, 9, 0}};
  const auto times = ref::transition_span_times(runs, t, 6);
  // Start and end are set a thirtieth of a second before their frame's time, whatever the spacing
  // of the frames, while the peak keeps the time of its frame.
  EXPECT_NEAR(times[0].start_s, 0.2 - 1.0 / 30, 1e-12);
  EXPECT_EQ(times[0].peak_s, 0.2);
  EXPECT_NEAR(times[2].end_s, 0.5 - 1.0 / 30, 1e-12);  // past the last frame: the last frame
  const std::vector<ref::KeyFrame> keys{{0.2, "transition 1 peak"}};
  const std::vector<DecodedFrame> pictures{nv12(16, 16, 180, 128, 128)};
  // A picture is tied to its transition by the key frame's reason text: "transition 1 peak" gives
  // the first row its colour. The second has no such key frame, so its colour is null. Changing
  // that wording in one place alone would lose the colours.
  const auto rows = ref::transition_rows(runs, times, 0, 6, b, keys, pictures, sig);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["flash"], "to light (a flash or burn)");
  EXPECT_EQ(rows[0]["peak_colour"], ref::frame_palette(pictures)[0]);
  EXPECT_EQ(rows[0]["same_shot_after"], true);
  EXPECT_EQ(rows[0]["transition"], 1);
  EXPECT_TRUE(rows[1]["flash"].is_null());  // start = end never flashes
  EXPECT_TRUE(rows[1]["peak_colour"].is_null());
  // The JSON library sorts keys by default, which puts end_s first. The check fails if the rows
  // are ever built with a type that keeps insertion order.
  EXPECT_EQ(rows[0].dump().substr(0, 9), "{\"end_s\":");

  // With an offset of 2 these two are shots 3 and 4. The first has a default move, and its row is
  // compared whole, which also proves that a shot without a curve has no move or keyframe entries.
  ref::StudyShot still{0, 1.234, {}};
  ref::StudyShot moving{1.234, 2.5, {1.1234, 0.05, 0, 0.26, 0.987, ref::SpeedCurve{}}};
  moving.move.curve->cubic_bezier = {0.42, 0, 0.58, 1};
  const auto shots = ref::shot_rows(std::vector{still, moving}, 2);
  const json still_row = json::parse(
      R"j({"camera":"still (no camera move)","end_s":1.23,"length_s":1.23,"measured":0.0,"shot":3,"start_s":0.0})j");
  EXPECT_EQ(shots[0], still_row);
  EXPECT_EQ(shots[1]["layer_keyframes"],
            json::parse(R"({"rotation_deg":0.3,"scale":[1,1.123],"x_shift":0.05,"y_shift":0.0})"));
  // This curve names no closest easing, so the entry holds the bezier alone and no empty name.
  EXPECT_EQ(shots[1]["move"]["easing"],
            json::parse(R"({"cubic_bezier":{"x1":0.42,"x2":0.58,"y1":0.0,"y2":1.0}})"));
  EXPECT_EQ(shots[1]["measured"], 0.99);

  std::vector<ref::MomentScore> moments{{1.234, 0.98765, 0.5, {}}};
  // The time is rounded to hundredths and the scores to thousandths, which turns 0.98765 into
  // 0.988.
  EXPECT_EQ(json(ref::moment_rows(moments)), json::parse("[[1.23,0.988,0.5]]"));
  // Areas are numbered row by row on a 3 by 3 grid, so 8 is the last, bottom right. Two are asked
  // for and one exists, and the result is just that one.
  const std::vector<ref::AreaScore> one{{8, 0.1234}};
  EXPECT_EQ(json(ref::worst_area_rows(one, 2)),
            json::parse(R"([{"likeness":0.123,"where":"bottom right"}])"));
  EXPECT_TRUE(ref::worst_area_rows({}, 2).empty());
}

// ---- Likeness ----

TEST(ReferenceLikeness, BoxAverageAndPlanes) {
  const std::vector<std::uint8_t> row{10, 20, 30, 40, 50};
  // Output pixels cover whole source columns: the boundary at 2.5 is cut down to 2, so the first
  // averages 10 and 20 and the second 30, 40 and 50.
  EXPECT_EQ(lk::box_average(row, 5, 5, 1, 5, 2, 1), (std::vector<float>{15, 40}));
  const std::vector<std::uint8_t> two{10, 20};
  // When enlarging, an output pixel still takes at least one source column. Positions 0 to 4 times
  // 2 / 5 give columns 0, 0, 0, 1, 1.
  EXPECT_EQ(lk::box_average(two, 2, 2, 1, 2, 5, 1), (std::vector<float>{10, 10, 10, 20, 20}));
  EXPECT_TRUE(lk::box_average(two, 2, 2, 1, 2, 0, 1).empty());

  struct Range {
    std::uint8_t y, c;
    float luma, chroma;
  };
  // Luma is stretched from 16..235 and chroma from 16..240 to the full range, with 128 fixed:
  // chroma 16 gives 128 - 112 * 255 / 224 = 0.5. Chroma 240 would give 255.5 and is held at 255,
  // as luma outside the range is held at 0 or 255.
  for (const Range& r : {Range{16, 128, 0, 128}, Range{235, 16, 255, 0.5f}, Range{0, 240, 0, 255},
                         Range{255, 128, 255, 128}}) {
    const auto p = lk::planes_from_nv12(nv12(8, 8, r.y, r.c, r.c), 4, 4);
    EXPECT_FLOAT_EQ(p.y[0], r.luma);
    EXPECT_FLOAT_EQ(p.cb[5], r.chroma);
  }
  // RGB white: luma 255, chroma centred; picture halves in size.
  const std::vector<std::uint8_t> white(6 * 4 * 3, 255);
  const auto w = lk::planes_from_rgb(white, 6, 4);
  EXPECT_EQ(w.width, 3u);
  EXPECT_EQ(w.height, 2u);
  // The tolerance accepts luma from 253 to 255, leaving room for the rounding in a conversion from
  // RGB.
  EXPECT_NEAR(w.y[0], 254, 1.01);
  EXPECT_NEAR(w.cb[0], 128, 1);
}

// The chroma planes are as large as the luma plane here, unlike in NV12, and 128 in both means no
// colour. Tests that don't concern colour can leave them out.
lk::Planes flat_planes(std::uint32_t w, std::uint32_t h, float y, float cb = 128, float cr = 128) {
  const std::size_t n = std::size_t{w} * h;
  return {std::vector<float>(n, y), std::vector<float>(n, cb), std::vector<float>(n, cr), w, h};
}

TEST(ReferenceLikeness, SsimAndColour) {
  lk::Planes a = flat_planes(32, 24, 0);
  // As 251 is prime, the values repeat only after 251 pixels, so the windows differ from each
  // other and none is flat.
  for (std::size_t i = 0; i < a.y.size(); ++i) a.y[i] = static_cast<float>((i * 37) % 251);
  const auto same = lk::luma_ssim(a, a);
  EXPECT_DOUBLE_EQ(same.first, 1);
  for (double area : same.second) EXPECT_DOUBLE_EQ(area, 1);
  EXPECT_DOUBLE_EQ(lk::colour_likeness(a, a), 1);

  const auto black_white = lk::luma_ssim(flat_planes(16, 16, 0), flat_planes(16, 16, 255));
  // Both pictures are flat, so of the formula just the brightness part counts: C1 / (255 * 255 +
  // C1) with C1 = (0.01 * 255)^2 = 6.5025. The score stays slightly above 0 because of that
  // constant.
  EXPECT_NEAR(black_white.first, 6.5025 / 65031.5025, 1e-12);
  // The windows are 8 pixels wide and the picture is 7, so none fits. The score is then 1, even
  // for black against white: nothing was measured, so nothing differs.
  EXPECT_DOUBLE_EQ(lk::luma_ssim(flat_planes(7, 40, 0), flat_planes(7, 40, 255)).first, 1);

  // Areas by window centre: windows at x = 4 and 8 (centres 8 and 12 of 24) are the middle column.
  lk::Planes left = flat_planes(24, 24, 100), right = left;
  for (std::uint32_t y = 0; y < 24; ++y)
    for (std::uint32_t x = 8; x < 12; ++x)
      right.y[y * 24 + x] = 200;  // windows at x = 4 and 8 only
  const auto [overall, areas] = lk::luma_ssim(left, right);
  EXPECT_LT(overall, 1);
  // The changed columns 8 to 11 lie outside the windows that start at 0 and 12 or later, so the
  // left and right areas stay exactly 1.
  EXPECT_DOUBLE_EQ(areas[0], 1);
  EXPECT_LT(areas[1], 0.9);
  EXPECT_DOUBLE_EQ(areas[2], 1);

  // Chroma distance 90 gives 0.5; 180 or more gives 0.
  EXPECT_NEAR(lk::colour_likeness(flat_planes(4, 4, 0, 128, 128), flat_planes(4, 4, 0, 128, 218)),
              0.5, 1e-12);
  // The distance is about 361, which would give 1 - 361 / 180, below zero; the result is held at
  // 0.
  EXPECT_EQ(lk::colour_likeness(flat_planes(4, 4, 0, 0, 0), flat_planes(4, 4, 0, 255, 255)), 0);
}

// ---- Entry, source and frames ----

TEST(ReferenceEntry, DefinitionsAndRouting) {
  const auto defs = ref::definitions();
  ASSERT_EQ(defs.size(), 2u);
  EXPECT_EQ(defs[0]["name"], "reference_study");
  EXPECT_EQ(defs[1]["name"], "reference_compare");
  // The sizes pin the exact wording, counted in bytes, so a character outside ASCII counts more
  // than once. Any change to a text that alters its length needs the new number here.
  EXPECT_EQ(defs[0]["description"].get<std::string>().size(), 725u);
  EXPECT_EQ(defs[1]["description"].get<std::string>().size(), 752u);
  EXPECT_EQ(defs[0]["inputSchema"]["required"], json::array({"source"}));
  EXPECT_EQ(defs[0]["inputSchema"]["properties"]["frames"]["description"],
            "Key frames to return, 4\u201330 (default 12).");
  EXPECT_EQ(defs[1]["inputSchema"]["properties"]["times"]["items"]["type"], "number");
  // The instructions follow the measurement's JSON in the same text block, so they must begin with
  // the blank line that parts the two. The study fixture finds the end of the JSON by looking for
  // this text.
  EXPECT_EQ(ref::study_instructions().size(), 2063u);
  EXPECT_TRUE(ref::study_instructions().starts_with("\n\nHOW TO USE IT."));

  qm_mcp::MemoryHost host;
  // A name that isn't one of the two tools, down to the case of its letters, gives no value at
  // all. That differs from a known tool that fails, which gives a value holding an error.
  EXPECT_FALSE(ref::call(host, "Reference_study", json::object()));
  EXPECT_FALSE(ref::call(host, "project_get", json::object()));
  // A source that isn't text is treated like one that isn't there.
  const auto missing = ref::call(host, "reference_study", json{{"source", 3}});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->error(), "source is required: a file path, an https link or a media id");
  EXPECT_EQ(tools_support::error_of(tools_support::call(host, "reference_compare")),
            "source is required: the reference you studied");
}

TEST(ReferenceEntry, StudyArgumentBounds) {
  struct Case {
    const char* args;
    double from, to;
    std::uint32_t frames;
    bool shots;
  };
  // The frame count is held to 4..30, but 7.5 and -5 aren't raised or cut: they take the default
  // of 12. A start below 0 becomes 0, and the end is at most 60 s after the start, so 10 to 500
  // becomes 10 to 70. An end before the start is passed on as it is. Values of the wrong type,
  // such as "2" or "true" in quotes, count as absent.
  const Case cases[] = {
      {"{}", 0, 60, 12, false},
      {R"({"frames": 2})", 0, 60, 4, false},
      {R"({"frames": 100})", 0, 60, 30, false},
      {R"({"frames": 12.0})", 0, 60, 12, false},
      {R"({"frames": 7.5})", 0, 60, 12, false},
      {R"({"frames": -5, "shot_frames": "true"})", 0, 60, 12, false},
      {R"({"from": -5, "shot_frames": true})", 0, 60, 12, true},
      {R"({"from": 10, "to": 500})", 10, 70, 12, false},
      {R"({"from": 10, "to": 3})", 10, 3, 12, false},
      {R"({"from": "2", "to": 1.5})", 0, 1.5, 12, false},
  };
  for (const Case& c : cases) {
    const auto a = ref::study_args(json::parse(c.args));
    EXPECT_EQ(a.from, c.from) << c.args;
    EXPECT_EQ(a.to, c.to) << c.args;
    EXPECT_EQ(a.frames, c.frames) << c.args;
    EXPECT_EQ(a.shot_frames, c.shots) << c.args;
  }
}

class ReferenceMedia : public ::testing::Test {
 protected:
  // Runs ffmpeg, overwriting an existing output and printing errors alone, so that a failure shows
  // the cause. The fatal assertion leaves just this helper: the calling test goes on and will fail
  // again on the file that wasn't made.
  static void ffmpeg(std::vector<std::string> args) {
    std::vector<std::string> argv{"ffmpeg", "-y", "-v", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = qm_engine::encode::testing::run(argv);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  // Four shots with cuts at 1.0, 1.8 and 3.0 s: a test pattern, two flat greys, the pattern again.
  fs::path cuts_video() {
    // The inputs share one size and rate, as the join needs, and last 1, 0.8, 1.2 and 1 s. That is
    // 120 frames at 30 a second, with the cuts falling on whole frames, so the expected times are
    // exact.
    const fs::path out = dir_ / "cuts.mp4";
    ffmpeg({"-f",
            "lavfi",
            "-i",
            "testsrc2=s=160x90:r=30:d=1",
            "-f",
            "lavfi",
            "-i",
            "color=c=0x404040:s=160x90:r=30:d=0.8",
            "-f",
            "lavfi",
            "-i",
            "color=c=0xC8C8C8:s=160x90:r=30:d=1.2",
            "-f",
            "lavfi",
            "-i",
            "testsrc2=s=160x90:r=30:d=1",
            "-filter_complex",
            "[0][1][2][3]concat=n=4:v=1[v]",
            "-map",
            "[v]",
            "-c:v",
            "libx264",
            "-pix_fmt",
            "yuv420p",
            out.string()});
    return out;
  }
  // Takes the JSON out of the last text block by cutting it where the instructions begin. If they
  // aren't there, the whole block is parsed and the JSON library throws.
  static json study_object(const json& result) {
    const std::string text = result.at("content").back().at("text").get<std::string>();
    const auto end = text.find(ref::study_instructions());
    EXPECT_NE(end, std::string::npos);
    return json::parse(text.substr(0, end));
  }
  // The measurement is a text block too, so captions are told apart by how they begin. They keep
  // the order in which the study put them.
  static std::vector<std::string> captions(const json& result) {
    std::vector<std::string> out;
    for (const json& b : result["content"])
      if (b["type"] == "text" && b["text"].get<std::string>().starts_with("Reference at "))
        out.push_back(b["text"]);
    return out;
  }
  // On failure the error is reported and a null value returned, so a test stops at its first
  // strict access and the message is in the log.
  json study(qm_mcp::ToolHost& host, json args) {
    auto answer = ref::study(host, args, nullptr);
    EXPECT_TRUE(answer) << (answer ? "" : answer.error());
    return answer ? *answer : json();
  }
  // Always fails, with the address in the error. A test can then see exactly which address would
  // have been fetched, brackets showing any space left around it, and no network is used.
  static std::expected<std::string, std::string> fake_download(std::string_view address) {
    return std::unexpected("fetched: [" + std::string(address) + "]");
  }

  // Filled in when the fixture object is made, which GoogleTest does anew for each test.
  fs::path dir_ = qm_engine::encode::testing::scratch_dir();
};

TEST_F(ReferenceMedia, SourceResolution) {
  const fs::path video = dir_ / "clip.mp4";
  ffmpeg(
      {"-f", "lavfi", "-i", "color=c=gray:s=64x64:r=10:d=0.3", "-c:v", "libx264", video.string()});
  auto project = tools_support::project_with();
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = video.string();
  // This entry is in the project but its file was never made, which shows that a known id is not
  // enough: the file must exist.
  qm_core::model::media::MediaRef gone;
  gone.id = qm_core::MediaId::random();
  gone.path = (dir_ / "gone.mp4").string();
  project.media = {m, gone};
  qm_mcp::MemoryHost host(project);
  const std::string id = m.id.to_string();
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto no_file = [](std::string s) {
    return "no file, https link or project media called \"" + s + "\"";
  };
  struct Case {
    std::string source;
    std::expected<std::string, std::string> want;
  };
  const Case cases[] = {
      {"  https://example.com/a.mp4 \n", std::unexpected("fetched: [https://example.com/a.mp4]")},
      {"HTTPS://example.com/a.mp4", std::unexpected(no_file("HTTPS://example.com/a.mp4"))},
      {"http://example.com/a.mp4", std::unexpected("only https links can be fetched")},
      {"file://" + video.string(), video.string()},
      {"\u00a0" + video.string() + " ", video.string()},
      {dir_.string(), std::unexpected(no_file(dir_.string()))},
      {id, video.string()},
      {" " + id, video.string()},
      {upper, std::unexpected(no_file(upper))},
      {gone.id.to_string(), std::unexpected(no_file(gone.id.to_string()))},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ref::resolve_source(host, c.source, fake_download), c.want) << c.source;
  // Without an open project the id lookup answers the host's own text.
  qm_mcp::MemoryHost closed;
  const auto none = ref::resolve_source(closed, "not-a-file", fake_download);
  ASSERT_FALSE(none);
  // The expected text is taken from the host itself, through a callback that it can't run without
  // a project, so a change to the host's wording doesn't break the test.
  EXPECT_EQ(none.error(),
            closed.with_project([](auto&) -> qm_mcp::Answer { return json(); }).error());
}

TEST_F(ReferenceMedia, FramesAtPicksTheNearestFrame) {
  const fs::path video = dir_ / "count.mp4";
  // 25 frames a second for 0.4 s makes ten frames, 40 ms apart, the last at 360 ms. The time 0.03
  // is nearer to 40 ms than to 0, and 0.079 nearer to 80 ms than to 40.
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x64:r=25:d=0.4", "-c:v", "libx264", video.string()});
  const std::vector<double> times{0.0, 0.01, 0.03, 0.079, 5.0, 9.0};
  const auto frames = ref::frames_at(video.string(), times);
  ASSERT_TRUE(frames) << frames.error();
  ASSERT_EQ(frames->size(), times.size());
  // Times are compared relative to the first frame, as a file's own clock need not start at 0.
  const std::int64_t zero = (*frames)[0].time_us();
  const auto at = [&](std::size_t i) { return (*frames)[i].time_us() - zero; };
  EXPECT_EQ(at(1), 0);
  EXPECT_EQ(at(2), 40000);
  EXPECT_EQ(at(3), 80000);
  EXPECT_EQ(at(4), 360000);  // past the end: the last frame
  EXPECT_EQ(at(5), 360000);
  // Asking for no times succeeds with no frames, but a missing file fails even then, so an empty
  // answer is never the sign of a file that couldn't be opened.
  EXPECT_TRUE(ref::frames_at(video.string(), {}).value().empty());
  EXPECT_FALSE(ref::frames_at((dir_ / "missing.mp4").string(), {}));

  const fs::path still = dir_ / "still.png";
  ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=32x32", "-frames:v", "1", still.string()});
  // A still has one frame, which serves each time asked for.
  const std::vector<double> any{0, 1, 2};
  EXPECT_EQ(ref::frames_at(still.string(), any).value().size(), 3u);
}

// The decoded brightness of every frame of a fade against ffmpeg's signalstats.
TEST_F(ReferenceMedia, BrightnessMatchesSignalstats) {
  const fs::path video = dir_ / "fade.mp4";
  // The fade takes 40 of the 45 frames, so the series runs through the whole range and the last
  // frames are fully white.
  ffmpeg({"-f", "lavfi", "-i", "color=c=white:s=160x90:r=30:d=1.5,fade=in:0:40", "-c:v", "libx264",
          "-pix_fmt", "yuv420p", video.string()});
  const auto probe = qm_engine::encode::testing::run(
      {"ffprobe", "-v", "error", "-f", "lavfi", "-i", "movie=" + video.string() + ",signalstats",
       "-show_entries", "frame_tags=lavfi.signalstats.YAVG", "-of", "json"});
  ASSERT_EQ(probe.exit_code, 0) << probe.err;
  const json frames_info = json::parse(probe.out)["frames"];
  // Frame i of the probe is paired with the time i / 30, which works as long as both sides see the
  // same 45 frames.
  ASSERT_EQ(frames_info.size(), 45u);
  std::vector<double> times;
  for (int i = 0; i < 45; ++i) times.push_back(i / 30.0);
  const auto frames = ref::frames_at(video.string(), times);
  ASSERT_TRUE(frames);
  std::vector<ref::StudySample> samples;
  for (const DecodedFrame& f : *frames) {
    const auto luma = f.luma();
    samples.push_back({0, grey(f.width(), f.height(), {luma.begin(), luma.end()})});
  }
  const auto b = ref::frame_brightness(samples);
  double worst = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double yavg =
        std::stod(frames_info[i]["tags"]["lavfi.signalstats.YAVG"].get<std::string>());
    // The same mapping as the tool's, 16 to 0 and 235 to 1, so what is left to differ is the
    // decoding and the averaging.
    const double want = std::clamp((yavg - 16) / 219, 0.0, 1.0);
    worst = std::max(worst, std::abs(b[i] - want));
  }
  EXPECT_LT(worst, 0.001);
  EXPECT_LT(b.front(), 0.05);
  EXPECT_GT(b.back(), 0.95);
}

// Cut times found in a video whose cuts were made at 1.0, 1.8 and 3.0 s.
TEST_F(ReferenceMedia, StudyFindsTheMadeCuts) {
  const fs::path video = cuts_video();
  qm_mcp::MemoryHost host;
  const json result =
      study(host, {{"source", video.string()}, {"frames", 6}, {"shot_frames", true}});
  const json o = study_object(result);
  EXPECT_EQ(o["cuts"], json::parse("[1.0, 1.8, 3.0]"));
  EXPECT_EQ(o["transitions"], json::array());
  ASSERT_EQ(o["shots"].size(), 4u);
  // Each shot ends where the next begins, and the last ends with the video, so the shots cover the
  // studied time without gaps.
  const double starts[] = {0, 1.0, 1.8, 3.0}, ends[] = {1.0, 1.8, 3.0, 4.0};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(o["shots"][k]["start_s"], starts[k]);
    EXPECT_EQ(o["shots"][k]["end_s"], ends[k]);
  }
  EXPECT_EQ(o["shots"][1]["camera"], "still (no camera move)");
  EXPECT_EQ(o["kind"], "video");
  EXPECT_EQ(o["fps"], 30);
  EXPECT_EQ(o["size"], json::array({160, 90}));
  EXPECT_EQ(o["aspect"], "1.78");
  EXPECT_EQ(o["canvas"], "16:9");
  EXPECT_EQ(o["studied_s"], json::parse("[0.0, 4.0]"));
  EXPECT_EQ(o["more_after"], false);
  EXPECT_EQ(o["source"], video.string());
  EXPECT_EQ(o["frames"].size(), 6u);
  EXPECT_EQ(o["thumbs"].size(), 4u);
  EXPECT_EQ(o["thumbs"][3]["shot"], 4);
  // The two flat greys are in the palette (0x40 and 0xC8, give or take the encoder).
  bool dark = false, light = false;
  // For a grey the channel weights add up to 1, so its luminance is its level over 255. The
  // tolerance of 0.03 is about 7 levels, and the colours may stand anywhere in the palette.
  for (const json& c : o["palette"]) {
    const float l = ref::hex_luminance(c.get<std::string>());
    dark |= std::abs(l - 0x40 / 255.0f) < 0.03f;
    light |= std::abs(l - 0xC8 / 255.0f) < 0.03f;
  }
  EXPECT_TRUE(dark && light) << o["palette"];
  // Captions in time order, one picture after each, the measurement last.
  const auto caps = captions(result);
  ASSERT_EQ(caps.size(), 6u);
  // Six captions, six pictures and the measurement.
  EXPECT_EQ(result["content"].size(), 13u);
  EXPECT_EQ(result["content"][1]["type"], "image");
  EXPECT_EQ(caps[0].substr(0, 18), "Reference at 0.10 ");
  std::string compact = result["content"].back()["text"];
  EXPECT_TRUE(compact.starts_with("{\"aspect\":"));

  // A part of it: from 1.5 to 2.5 s holds one cut and more follows. Samples now fall at 1.5,
  // 1.567, ... so the first one after the cut at 1.8 is at 1.833.
  const json part =
      study_object(study(host, {{"source", video.string()}, {"from", 1.5}, {"to", 2.5}}));
  EXPECT_EQ(part["cuts"], json::parse("[1.83]"));
  EXPECT_EQ(part["more_after"], true);
  EXPECT_EQ(part["studied_s"], json::parse("[1.5, 2.53]"));
  // Thumbnails were not asked for, and the entry is then absent, not an empty list.
  EXPECT_FALSE(part.contains("thumbs"));

  // The video is 4 s long, so a start at 30 s leaves nothing to study, which is an error and not
  // an empty study.
  const auto late = ref::study(host, {{"source", video.string()}, {"from", 30}}, nullptr);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "no frames in that part of the reference");
}

// Pans made by moving a crop window 2 pixels a frame over a still texture, right to left: one
// sampled at its own 256-pixel width (4 pixels a sample) and one 320 wide, sampled down to 256
// (3.2 pixels a sample). Pictures much smaller leave too few points for the match.
TEST_F(ReferenceMedia, StudyMeasuresAMadePan) {
  const std::uint32_t w = 1280, h = 180;
  // Binary PGM is a short text header followed by one byte per pixel, row by row, so the texture's
  // bytes can be appended as they are.
  std::string pgm = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  const auto tex = texture(w, h);
  pgm.append(tex.bytes.begin(), tex.bytes.end());
  qm_engine::encode::testing::write_bytes(dir_ / "wide.pgm", pgm);
  for (const int width : {256, 320}) {
    const fs::path video = dir_ / ("pan" + std::to_string(width) + ".mp4");
    // In the crop, n is the frame number: after 60 frames the window is 118 pixels along, far from
    // the right edge of the wide picture. The low crf keeps the fine texture that the match needs.
    ffmpeg({"-loop", "1", "-framerate", "30", "-i", (dir_ / "wide.pgm").string(), "-vf",
            "crop=" + std::to_string(width) + ":144:2*n:0,format=yuv420p", "-t", "2", "-c:v",
            "libx264", "-crf", "10", video.string()});
    qm_mcp::MemoryHost host;
    const json o = study_object(study(host, {{"source", video.string()}, {"frames", 4}}));
    ASSERT_EQ(o["shots"].size(), 1u) << o["cuts"];
    const json& shot = o["shots"][0];
    ASSERT_TRUE(shot.contains("move")) << shot;
    // 60 pixels a second over the move, as a share of the width.
    const double span = shot["move"]["end_s"].get<double>() - shot["move"]["start_s"].get<double>();
    // The texture moves left while the window goes right, so x_shift is negative and the sign is
    // turned. The shift is a share of the width, so the file's own width gives pixels at its own
    // size, even where the study sampled it smaller: 2 pixels a frame at 30 frames a second is 60.
    const double speed = -shot["layer_keyframes"]["x_shift"].get<double>() * width / span;
    EXPECT_NEAR(speed, 60, 60 * 0.03) << width << " " << shot;
    EXPECT_NEAR(shot["layer_keyframes"]["y_shift"].get<double>(), 0, 0.01);  // words start at 0.012
    EXPECT_NEAR(shot["layer_keyframes"]["scale"][1].get<double>(), 1.0, 0.005);
    EXPECT_EQ(shot["move"]["closest_named"], "linear");
    EXPECT_GT(shot["measured"].get<double>(), 0.9);
    EXPECT_TRUE(shot["camera"].get<std::string>().starts_with("pan right ")) << shot["camera"];
  }
}

// A white flash over a test pattern, rising from 0.9 s to full at 1.05 s and gone by 1.2 s:
// one transition to light with its peak on the brightest sample; the pattern goes on after it.
TEST_F(ReferenceMedia, StudyFindsAMadeFlash) {
  const fs::path video = dir_ / "flash.mp4";
  // The fades work on the white layer's alpha, not on its colour, so the pattern shows through
  // until the layer is opaque and returns unchanged afterwards.
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=30:d=2", "-f", "lavfi", "-i",
          "color=c=white:s=160x90:r=30:d=2,format=yuva420p,fade=in:st=0.9:d=0.15:alpha=1,"
          "fade=out:st=1.05:d=0.15:alpha=1",
          "-filter_complex", "[0][1]overlay=shortest=1,format=yuv420p", "-c:v", "libx264",
          video.string()});
  qm_mcp::MemoryHost host;
  const json result = study(host, {{"source", video.string()}, {"frames", 4}});
  const json o = study_object(result);
  ASSERT_EQ(o["transitions"].size(), 1u) << o;
  const json& t = o["transitions"][0];
  EXPECT_EQ(t["flash"], "to light (a flash or burn)");
  // Samples a fifteenth of a second apart, as in the partial study above, don't hit 1.05 s itself;
  // the nearest one is at 16 / 15 = 1.067 s.
  EXPECT_NEAR(t["peak_s"].get<double>(), 1.07, 0.04) << t;
  EXPECT_GT(t["start_s"].get<double>(), 0.8);
  EXPECT_LT(t["end_s"].get<double>(), 1.3);
  EXPECT_EQ(t["same_shot_after"], true);
  // The flash parts the video into two shots without being listed as a cut: cuts and transitions
  // are separate lists, and a shot can end at either.
  EXPECT_EQ(o["cuts"], json::array());
  ASSERT_EQ(o["shots"].size(), 2u);
  // The peak is among the four key frames, and its colour is the flash's white.
  bool peak = false;
  for (const json& f : o["frames"]) peak |= f["why"] == "transition 1 peak";
  EXPECT_TRUE(peak) << o["frames"];
  ASSERT_TRUE(t["peak_colour"].is_string()) << t;
  EXPECT_GT(ref::hex_luminance(t["peak_colour"].get<std::string>()), 0.8f) << t;
}

// The grey histogram of decoded frames against ffmpeg's signalstats: the lowest and highest
// luma fall in the first and last filled bins, and the 10 % and 90 % points in the bins where
// the running share passes them. The file is tagged BT.709, the decoder's own matrix, so its
// luma reaches the tools unconverted.
TEST_F(ReferenceMedia, HistogramMatchesSignalstats) {
  const fs::path video = dir_ / "pattern.mp4";
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=10:d=0.5", "-vf",
          "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-colorspace", "bt709",
          "-color_primaries", "bt709", "-color_trc", "bt709", "-c:v", "libx264", video.string()});
  const auto probe = qm_engine::encode::testing::run(
      {"ffprobe", "-v", "error", "-f", "lavfi", "-i", "movie=" + video.string() + ",signalstats",
       "-show_entries", "frame_tags", "-of", "json"});
  ASSERT_EQ(probe.exit_code, 0) << probe.err;
  const json info = json::parse(probe.out)["frames"];
  std::vector<double> times;
  for (std::size_t i = 0; i < info.size(); ++i) times.push_back(static_cast<double>(i) / 10);
  const auto frames = ref::frames_at(video.string(), times);
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->size(), info.size());
  for (std::size_t i = 0; i < info.size(); ++i) {
    const auto tag = [&](const char* name) {
      return std::stoi(
          info[i]["tags"][std::string("lavfi.signalstats.") + name].get<std::string>());
    };
    const auto h = ref::grey_histogram((*frames)[i].luma());
    // The shares of a frame that has pixels can't all be 0, so both searches stop within the 32
    // bins. A bin is 8 levels wide, hence the division of the probe's values by 8.
    int first = 0, last = 31;
    while (h[first] == 0) ++first;
    while (h[last] == 0) --last;
    EXPECT_EQ(first, tag("YMIN") / 8) << i;
    EXPECT_EQ(last, tag("YMAX") / 8) << i;
    // Finds the bin in which the running total reaches the share. Adding floats can leave the
    // total a little short, and the last bin is then the answer.
    const auto passing = [&](float share) {
      float sum = 0;
      for (int k = 0; k < 32; ++k) {
        sum += h[k];
        if (sum >= share) return k;
      }
      return 31;
    };
    EXPECT_EQ(passing(0.1f), tag("YLOW") / 8) << i;
    EXPECT_EQ(passing(0.9f), tag("YHIGH") / 8) << i;
  }
}

// What kind of file it is: an effects pack on black, and a GIF, whose palette counts as
// transparency before its extension is looked at; the cuts video is a plain video.
TEST_F(ReferenceMedia, StudyTellsTheKindOfFile) {
  const fs::path pack = dir_ / "bursts.mp4";
  // The same white burst as in the flash test, but over black, which fills the rest of the 3 s.
  // The background is what makes the difference between a flash in a video and an effects pack.
  ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=160x90:r=30:d=3", "-f", "lavfi", "-i",
          "color=c=white:s=160x90:r=30:d=3,format=yuva420p,fade=in:st=0.9:d=0.15:alpha=1,"
          "fade=out:st=1.05:d=0.15:alpha=1",
          "-filter_complex", "[0][1]overlay=shortest=1,format=yuv420p", "-c:v", "libx264",
          pack.string()});
  const fs::path gif = dir_ / "pattern.GIF";
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=96x64:r=10:d=1", gif.string()});
  struct Case {
    fs::path file;
    const char* kind;
  };
  const Case cases[] = {
      {pack, "overlay pack on black"}, {gif, "overlay with transparency"}, {cuts_video(), "video"}};
  qm_mcp::MemoryHost host;
  for (const Case& c : cases) {
    const json o = study_object(study(host, {{"source", c.file.string()}}));
    EXPECT_EQ(o["kind"], c.kind) << c.file << " " << o["transitions"];
  }
}

TEST_F(ReferenceMedia, StudyOfAStillPicture) {
  const fs::path still = dir_ / "tall.png";
  ffmpeg({"-f", "lavfi", "-i", "color=c=0x2060C0:s=108x192", "-frames:v", "1", still.string()});
  qm_mcp::MemoryHost host;
  const json result = study(host, {{"source", still.string()}});
  const json o = study_object(result);
  EXPECT_EQ(o["kind"], "picture");
  EXPECT_TRUE(o["fps"].is_null());
  // A still has a single key frame with its own reason, although the default number of frames is
  // 12.
  EXPECT_EQ(o["frames"], json::parse(R"([{"t_s": 0.0, "why": "the picture"}])"));
  EXPECT_EQ(o["shots"].size(), 1u);
  EXPECT_EQ(o["canvas"], "9:16");
  EXPECT_EQ(o["aspect"], "0.56");
  EXPECT_EQ(captions(result), std::vector<std::string>{"Reference at 0.00 s (the picture):"});
  ASSERT_EQ(o["palette"].size(), 1u);
}

// ---- Comparing a project with a reference ----

class ReferenceCompare : public ReferenceMedia {
 protected:
  void SetUp() override {
    // The video and the project's clip both last 4 s, so neither cuts the compared span short
    // unless a test changes one. The host is built here and can be built again by a test that
    // needs another project.
    video_ = cuts_video();
    host_.emplace(tools_support::project_with({tools_support::clip_at(0, 4'000'000)}));
  }
  // The host draws the reference's own frames: the project matches it.
  void render_reference() {
    host_->options().render_frame =
        [this](qm_core::Time at,
               std::uint32_t width) -> std::expected<qm_mcp::Picture, std::string> {
      // The asked times are kept in microseconds, so a test can see which moments were drawn and
      // in what order.
      rendered_.push_back(at.us);
      const double t = at.secs();
      auto frames = ref::frames_at(video_.string(), std::span(&t, 1));
      if (!frames || frames->empty()) return std::unexpected("no frame");
      auto jpeg = qm_engine::thumbnail::frame_to_jpeg((*frames)[0], width);
      if (!jpeg) return std::unexpected("no jpeg");
      return *jpeg;
    };
  }
  // Adds the source to the given arguments, which are the caller's copy, so a test names just what
  // it varies.
  json compare(json args) {
    args["source"] = video_.string();
    auto answer = ref::compare(*host_, args, nullptr);
    EXPECT_TRUE(answer) << (answer ? "" : answer.error());
    return answer ? *answer : json();
  }

  fs::path video_;
  std::optional<qm_mcp::MemoryHost> host_;
  std::vector<std::int64_t> rendered_;
};

TEST_F(ReferenceCompare, TheReferenceItselfScoresNearOne) {
  render_reference();
  // Four samples sit in the middle of four equal parts of the 4 s: 0.5, 1.5, 2.5 and 3.5. Of the
  // asked times the text and the negative number are dropped, and 0.1 is the fifth valid one, past
  // the limit of four. The moments are then in time order, so 1.2 comes second.
  const json result =
      compare({{"samples", 4}, {"times", json::parse(R"([1.2, "x", -2, 2.2, 2.7, 3.3, 0.1])")}});
  const json report = tools_support::first_json(result);
  EXPECT_GT(report["likeness"].get<double>(), 0.9) << report;
  EXPECT_GT(report["colour"].get<double>(), 0.95) << report;
  // Four spread moments and the first four accepted times.
  ASSERT_EQ(report["moments"].size(), 8u);
  EXPECT_EQ(report["moments"][0][0], 0.5);
  EXPECT_EQ(report["moments"][1][0], 1.2);
  EXPECT_EQ(report["worst"]["areas"].size(), 2u);
  EXPECT_TRUE(report["note"].get<std::string>().starts_with("moments: [project seconds"));
  EXPECT_EQ(std::string(tools_support::first_text(result)).substr(0, 10), "{\"colour\":");
  // Scored at 640 pixels; shown at the default 480.
  EXPECT_EQ(rendered_[0], 500000);
  // The worst moment and every asked time not within 1 ms of it, each with both pictures.
  std::size_t yours = 0;
  for (const json& b : result["content"]) yours += b["type"] == "text" && b["text"] == "Yours:";
  const double worst_at = report["worst"]["at"];
  std::size_t asked_shown = 0;
  // An asked time that is also the worst moment has been shown already and isn't shown again, so
  // the count depends on which moment scored worst.
  for (double t : {1.2, 2.2, 2.7, 3.3}) asked_shown += std::abs(t - worst_at) > 0.001;
  EXPECT_EQ(yours, 1 + asked_shown);
  // After the report, each shown moment takes four blocks: a caption and a picture for the
  // reference, and the same for the project.
  EXPECT_EQ(result["content"].size(), 1 + 4 * yours);
  EXPECT_EQ(result["content"][1]["text"].get<std::string>().substr(0, 3), "At ");
}

TEST_F(ReferenceCompare, AWrongPictureScoresLowAndFailuresPassThrough) {
  host_->options().render_frame =
      [](qm_core::Time, std::uint32_t width) -> std::expected<qm_mcp::Picture, std::string> {
    // The height is 9 / 16 of the width, rounded down to an even number because chroma is stored
    // at half the height: 640 gives 360. The colour is strong and doesn't move, so both the shapes
    // and the colours are wrong.
    DecodedFrame f = nv12(width, width * 9 / 16 / 2 * 2, 235, 60, 200);
    return qm_engine::thumbnail::frame_to_jpeg(f, width).value();
  };
  const json report = tools_support::first_json(compare({{"samples", 3}, {"offset", -10}}));
  EXPECT_LT(report["colour"].get<double>(), 0.8) << report;
  EXPECT_LT(report["likeness"].get<double>(), 0.5) << report;
  EXPECT_EQ(report["moments"].size(), 3u);
  // At offset -10 every moment compares with the reference's first frame.
  const json shown = compare({{"samples", 2}, {"offset", -10}});
  EXPECT_TRUE(shown["content"][1]["text"].get<std::string>().ends_with(
      " s \u2014 the reference (its 0.00 s):"))
      << shown["content"][1];

  host_->options().render_frame = [](qm_core::Time,
                                     std::uint32_t) -> std::expected<qm_mcp::Picture, std::string> {
    return std::unexpected("the renderer is busy");
  };
  // The renderer's own error reaches the caller unchanged and isn't replaced by a general one.
  EXPECT_EQ(ref::compare(*host_, {{"source", video_.string()}}, nullptr).error(),
            "the renderer is busy");
  host_->options().render_frame = [](qm_core::Time,
                                     std::uint32_t) -> std::expected<qm_mcp::Picture, std::string> {
    // These three bytes count as a successful render but are no picture. Nothing can be scored, so
    // the comparison gives its own error.
    return qm_mcp::Picture{1, 2, 3};
  };
  EXPECT_EQ(ref::compare(*host_, {{"source", video_.string()}}, nullptr).error(),
            "couldn't score: no frames from the reference or the project");
}

TEST_F(ReferenceCompare, MomentsFollowTheShorterOfProjectAndReference) {
  render_reference();
  struct Case {
    std::int64_t project_us;
    json args;
    std::vector<double> moments;
  };
  // The span is the shorter of the project and what the reference has left after the offset. With
  // an offset of 2 the 4 s reference has 2 s left, so two samples fall at 0.5 and 1.5. In the last
  // row the asked 1.0836 lies within a millisecond of the seventh of 12 spread moments, 1.0833,
  // and adds no thirteenth.
  const Case cases[] = {
      {0, json::object(), {0.0}},  // no clips: every moment collapses to 0
      {8'000'000, {{"samples", 2}}, {1.0, 3.0}},  // the 4 s reference bounds the span
      {8'000'000, {{"samples", 2}, {"offset", 2}}, {0.5, 1.5}},
      {2'000'000, {{"samples", 1}}, {0.5, 1.5}},  // 1 sample counts as 2
      {2'000'000, {{"samples", 2.5}, {"times", {1.0836}}}, std::vector<double>{}},
  };
  for (const Case& c : cases) {
    host_.emplace(c.project_us
                      ? tools_support::project_with({tools_support::clip_at(0, c.project_us)})
                      : tools_support::project_with());
    // The callback belongs to the host's options, so a new host has none until it is set again.
    render_reference();
    const json report = tools_support::first_json(compare(c.args));
    std::vector<double> got;
    for (const json& m : report["moments"]) got.push_back(m[0]);
    // An empty list in the table means that just the number of moments is checked, not their
    // times.
    if (c.moments.empty()) {
      EXPECT_EQ(got.size(), 12u) << c.args;  // a fractional count takes the default
    } else {
      EXPECT_EQ(got, c.moments) << c.args;
    }
  }
}

}  // namespace
