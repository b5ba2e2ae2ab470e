#include "qm/engine/stabilize/registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <system_error>
#include <thread>

#include "decode/media_tools.hpp"
#include "qm/engine/flow/state.hpp"
#include "qm/engine/preview/jpeg.hpp"
#include "qm/engine/preview/stream.hpp"
#include "qm/engine/stabilize/motion.hpp"
#include "stabilize/frames.hpp"

namespace {

namespace stab = qm_engine::stabilize;
namespace clip = qm_core::model::clip;
namespace media_tools = qm_test::media;
namespace frames = qm_test::frames;
using qm_core::Time;

constexpr int kW = 320;
constexpr int kH = 180;
constexpr int kFrames = 90;

// A 320 x 180 window of a big grained testsrc2 still, moved per frame by a steady pan of 1 px
// to the right plus a seeded random shake of up to 5 px either way on both axes.
struct Shaken {
  std::filesystem::path path;
  std::vector<int> left;  // window position in the still, per frame
  std::vector<int> top;
};

Shaken shaken_clip(const std::filesystem::path& dir, int count = kFrames, const char* grain = "4") {
  // testsrc2 is mostly flat bars with edges in one direction; a fixed, slightly softened grain
  // gives every block texture both ways, as filmed scenes have.
  const auto still = frames::lavfi_still(
      dir, std::string("testsrc2=size=640x360,noise=alls=100:allf=u,gblur=sigma=") + grain, 640,
      360);
  Shaken s;
  std::mt19937 rng(58);
  std::uniform_int_distribution<int> shake(-5, 5);
  for (int k = 0; k < count; ++k) {
    // The shake starts and ends on the pan: the smoothing keeps a clip's first and last frames
    // where they were filmed.
    const bool end = k == 0 || k == count - 1;
    s.left.push_back(100 + k % 180 + (end ? 0 : shake(rng)));
    s.top.push_back(90 + (end ? 0 : shake(rng)));
  }
  s.path = frames::encode(dir, "shaken", kW, kH, count, 30, [&](int k, frames::Gray& g) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        g.pixels[std::size_t(y) * kW + x] =
            still.at(s.left[std::size_t(k)] + x, s.top[std::size_t(k)] + y);
  });
  return s;
}

// A 160 x 120 grey clip of `count` frames at 30 fps, frame k of shade `shade + rise * k`.
std::filesystem::path flat_clip(const std::filesystem::path& dir, int count, int shade, int rise) {
  return frames::encode(dir, "flat", 160, 120, count, 30, [=](int k, frames::Gray& g) {
    std::fill(g.pixels.begin(), g.pixels.end(), std::uint8_t(shade + rise * k));
  });
}

stab::MediaRef media_for(const std::filesystem::path& path, int count = kFrames) {
  stab::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = path.string();
  m.duration = Time{std::int64_t(count) * 1'000'000 / 30};
  m.width = kW;
  m.height = kH;
  return m;
}

clip::Clip stabilised_clip(const stab::MediaRef& media, clip::StabilizeMode mode, float strength,
                           int count = kFrames) {
  auto c = clip::Clip::make(clip::ClipKind::CameraVideo, clip::TrackKind::Camera, Time{0},
                            Time{std::int64_t(count) * 1'000'000 / 30});
  c.media_id = media.id;
  clip::Stabilize s;
  s.mode = mode;
  s.strength = strength;
  c.stabilize = s;
  return c;
}

void use_cache(const std::filesystem::path& dir) {
  ::setenv("QM_STABILIZE_CACHE", (dir / "cache" / "nested").c_str(), 1);
}

stab::StabilizeStatus wait_while_running(const stab::MediaRef& media) {
  for (int i = 0; i < 6000; ++i) {
    const auto s = stab::status(media);
    if (s.state != stab::StabilizeState::Running) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return stab::status(media);
}

double rms(const std::vector<double>& v) {
  double mean = 0;
  for (const double x : v) mean += x;
  mean /= double(v.size());
  double sum = 0;
  for (const double x : v) sum += (x - mean) * (x - mean);
  return std::sqrt(sum / double(v.size()));
}

TEST(StabilizeAnalysis, ReducedPictureSizes) {
  struct Case {
    std::uint32_t w, h, aw, ah;
  };
  for (const Case c : {Case{1920, 1080, 192, 108}, Case{160, 120, 160, 120},
                       Case{320, 180, 192, 108}, Case{1, 1, 1, 1}}) {
    std::vector<std::uint8_t> luma(std::size_t(c.w) * c.h, 200);
    const auto img = stab::analysis_image(luma, c.w, c.h);
    EXPECT_EQ(img.width, c.aw) << c.w;
    EXPECT_EQ(img.height, c.ah) << c.w;
    EXPECT_EQ(img.samples.front(), 200.0f);
  }
  // 1920 wide: each sample is the mean of every second pixel of every second row of its box.
  std::vector<std::uint8_t> luma(1920 * 1080);
  for (std::size_t y = 0; y < 1080; ++y)
    for (std::size_t x = 0; x < 1920; ++x)
      luma[y * 1920 + x] = std::uint8_t((x % 2) * 100 + (y % 2) * 50);
  EXPECT_EQ(stab::analysis_image(luma, 1920, 1080).samples[0], 0.0f);
}

// Frames of a flat picture have no texture: the path is stored, every entry holding still.
TEST(StabilizeAnalysis, FlatFootageHoldsStill) {
  const auto dir = media_tools::work_dir();
  use_cache(dir);
  const auto path = flat_clip(dir, 10, 90, 0);
  const auto media = media_for(path, 10);
  stab::start(media);
  ASSERT_EQ(wait_while_running(media).state, stab::StabilizeState::Ready);
  const auto p = stab::camera_path(media);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->t.size(), 10u);
  for (std::size_t i = 0; i < p->t.size(); ++i) {
    EXPECT_EQ(p->x[i], 0.0f);
    EXPECT_EQ(p->s[i], 0.0f);
  }
}

// The shaken clip is steadied: the measured path matches the known one, and once corrected the
// picture's content keeps only the pan (within a pixel), with the crop inside its margin.
TEST(StabilizeAnalysis, ShakenClipIsSteadiedAndItsPanKept) {
  const auto dir = media_tools::work_dir();
  use_cache(dir);
  const auto shaken = shaken_clip(dir);
  const auto media = media_for(shaken.path);
  const auto generation = stab::results_generation();
  EXPECT_EQ(stab::status(media).state, stab::StabilizeState::NotStarted);
  stab::start(media);
  stab::start(media);  // a second start while running does nothing
  ASSERT_EQ(wait_while_running(media).state, stab::StabilizeState::Ready);
  EXPECT_EQ(stab::results_generation(), generation + 1) << "one analysis, one result";
  EXPECT_TRUE(std::filesystem::exists(stab::cache_file(media.id.to_string())));

  const auto path = stab::camera_path(media);
  ASSERT_TRUE(path);
  ASSERT_EQ(path->t.size(), std::size_t(kFrames));
  std::vector<double> ex, ey;
  for (int k = 0; k < kFrames; ++k) {
    // Content moves against the window: a window moved right shows the content moved left.
    ex.push_back(path->x[std::size_t(k)] * kW + (shaken.left[std::size_t(k)] - shaken.left[0]));
    ey.push_back(path->y[std::size_t(k)] * kH + (shaken.top[std::size_t(k)] - shaken.top[0]));
    EXPECT_LT(std::abs(path->a[std::size_t(k)]), 0.02f) << "no turn was filmed";
    EXPECT_LT(std::abs(path->s[std::size_t(k)]), 0.02f) << "no zoom was filmed";
  }
  // Each frame's measured motion against the known one (the sums may drift slowly, which the
  // smoothing does not see).
  std::vector<double> step_x, step_y;
  for (std::size_t k = 1; k < ex.size(); ++k) {
    step_x.push_back(ex[k] - ex[k - 1]);
    step_y.push_back(ey[k] - ey[k - 1]);
  }
  EXPECT_LT(rms(step_x), 0.3) << "measured motion per frame against the known one, x";
  RecordProperty("step_rms_x", std::to_string(rms(step_x)));
  RecordProperty("step_rms_y", std::to_string(rms(step_y)));
  EXPECT_LT(rms(step_y), 0.3) << "measured motion per frame against the known one, y";

  const auto c = stabilised_clip(media, clip::StabilizeMode::Smooth, 0.5f);
  const float m = c.stabilize->margin();
  std::vector<double> rx, ry, raw_x;
  for (int k = 0; k < kFrames; ++k) {
    const Time t{std::int64_t(k) * 1'000'000 / 30 + 1000};
    const auto corr = stab::correction(c, media, t);
    ASSERT_TRUE(corr);
    const auto crop = stab::correction_at(c, media, t);
    ASSERT_TRUE(crop);
    for (const float inset : {crop->left, crop->top, crop->right, crop->bottom}) {
      EXPECT_GE(inset, 0.0f) << "frame " << k;
      EXPECT_LE(inset, 0.5f - (0.5f - m) * std::exp(-0.262f) + 2 * m) << "frame " << k;
    }
    // Where a point of the still shows on the output: its place in the frame minus the visible
    // window's left edge, as pixels of the frame.
    const double shown_x = -shaken.left[std::size_t(k)] - crop->left * kW;
    const double shown_y = -shaken.top[std::size_t(k)] - crop->top * kH;
    const double pan = -(100 + k);
    rx.push_back(shown_x - pan);
    ry.push_back(shown_y + 90);
    raw_x.push_back(-shaken.left[std::size_t(k)] - pan);
  }
  EXPECT_GT(rms(raw_x), 2.0) << "the clip is shaken to begin with";
  RecordProperty("residual_rms_x", std::to_string(rms(rx)));
  RecordProperty("residual_rms_y", std::to_string(rms(ry)));
  RecordProperty("shake_rms_x", std::to_string(rms(raw_x)));
  EXPECT_LT(rms(rx), 1.0) << "residual motion across, against the pan alone";
  EXPECT_LT(rms(ry), 1.0) << "residual motion down";
}

TEST(StabilizeRegistry, CancelledAnalysisLeavesNothing) {
  const auto dir = media_tools::work_dir();
  use_cache(dir);
  const auto shaken = shaken_clip(dir, 240);
  const auto media = media_for(shaken.path, 240);
  stab::start(media);
  stab::cancel(media);
  EXPECT_EQ(wait_while_running(media).state, stab::StabilizeState::NotStarted);
  EXPECT_FALSE(std::filesystem::exists(stab::cache_file(media.id.to_string())));
  EXPECT_FALSE(stab::camera_path(media));
}

// The file is rewritten while it is analysed: a clear failure, and no cache that looks complete.
TEST(StabilizeRegistry, FileChangingMidwayFailsWithoutACache) {
  const auto dir = media_tools::work_dir();
  use_cache(dir);
  const auto shaken = shaken_clip(dir, 600);
  const auto media = media_for(shaken.path, 600);
  stab::start(media);
  for (int i = 0; i < 3000 && stab::status(media).progress <= 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(stab::status(media).state, stab::StabilizeState::Running);
  {
    std::ofstream grow(shaken.path, std::ios::binary | std::ios::app);
    grow << "more bytes";
  }
  const auto s = wait_while_running(media);
  EXPECT_EQ(s.state, stab::StabilizeState::Failed);
  EXPECT_EQ(s.reason, "The media file changed while it was analysed.");
  const auto folder = stab::cache_folder();
  std::size_t files = 0;
  if (std::filesystem::exists(folder))
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 0u) << "neither a cache nor a temporary is left";
  EXPECT_FALSE(
      stab::correction(stabilised_clip(media, clip::StabilizeMode::Smooth, 1), media, Time{0}))
      << "a failed clip renders as filmed";
}

// Results of an earlier run are read back without an analysis; a changed file or a damaged
// cache counts as never analysed.
TEST(StabilizeRegistry, CacheFilesFromEarlierRuns) {
  const auto dir = media_tools::work_dir();
  use_cache(dir);
  const auto file = dir / "clip.mkv";
  std::ofstream(file) << "not looked at";
  const auto write_cache = [](const stab::MediaRef& m, const std::string& text) {
    std::filesystem::create_directories(stab::cache_folder());
    std::ofstream(stab::cache_file(m.id.to_string())) << text;
  };
  const std::string good = R"({"t":[0,0.5],"x":[0,0.01],"y":[0,0],"a":[0,0],"s":[0,0]})";
  const auto generation = stab::results_generation();

  auto ready = media_for(file);
  write_cache(ready, good);
  EXPECT_EQ(stab::status(ready).state, stab::StabilizeState::Ready);
  ASSERT_TRUE(stab::camera_path(ready));
  EXPECT_EQ(stab::camera_path(ready)->x[1], 0.01f);
  EXPECT_EQ(stab::results_generation(), generation) << "reading a file is no new result";

  // A channel without a value per sample counts as zero; a path without a place for every
  // sample, or with a value that isn't a number, isn't used.
  auto short_s = media_for(file);
  write_cache(short_s, R"({"t":[0,0.5],"x":[0,0.01],"y":[0,0],"a":[0,0],"s":[0]})");
  EXPECT_EQ(stab::status(short_s).state, stab::StabilizeState::Ready);
  ASSERT_TRUE(stab::camera_path(short_s));
  EXPECT_EQ(stab::camera_path(short_s)->s, (std::vector<float>{0, 0}));
  for (const char* unusable :
       {R"({"t":[0,0.5],"x":[0],"y":[0,0]})", R"({"t":[0,0.5],"x":[0,null],"y":[0,0]})",
        R"({"t":[0,0.5],"x":[0,0.01]})"}) {
    auto damaged = media_for(file);
    write_cache(damaged, unusable);
    EXPECT_EQ(stab::status(damaged).state, stab::StabilizeState::NotStarted) << unusable;
  }

  // The media file changes after its path was stored: the path no longer counts.
  std::filesystem::last_write_time(
      file, std::filesystem::last_write_time(stab::cache_file(ready.id.to_string())) +
                std::chrono::seconds(5));
  EXPECT_EQ(stab::status(ready).state, stab::StabilizeState::NotStarted);
}

TEST(StabilizeRegistry, TargetFilesAreNamedByAStableHash) {
  ::setenv("QM_STABILIZE_CACHE", "/tmp/qm-stabilize-names", 1);
  const auto id = qm_core::MediaId::parse("0f0e0d0c-0b0a-4908-8706-050403020100");
  ASSERT_TRUE(id);
  clip::StabilizeTarget a{{0.25f, 0.25f, 0.5f, 0.5f}, Time{1'000'000}};
  clip::StabilizeTarget b = a;
  b.at = Time{1'000'001};
  const auto name = stab::target_cache_file(*id, a).filename().string();
  EXPECT_EQ(name.size(), 36u + 8u + 16u + 5u);
  EXPECT_EQ(name.rfind("0f0e0d0c-0b0a-4908-8706-050403020100-target-", 0), 0u);
  EXPECT_EQ(stab::target_cache_file(*id, a), stab::target_cache_file(*id, a));
  EXPECT_NE(stab::target_cache_file(*id, a), stab::target_cache_file(*id, b));
  EXPECT_EQ(stab::target_cache_file(*id, a).parent_path(), "/tmp/qm-stabilize-names");
}

// Target mode on the shaken clip: the box is followed with the content, an export's wait runs
// the analysis on its own thread, and the path covers the clip's span.
TEST(StabilizeRegistry, TargetPathFollowsTheBoxAndAnExportWaitsForIt) {
  const auto dir = media_tools::work_dir();
  use_cache(dir);
  // A finer grain: the tracker's box needs contrast at its own scale.
  const auto shaken = shaken_clip(dir, 60, "2.5");
  const auto media = media_for(shaken.path, 60);
  auto c = stabilised_clip(media, clip::StabilizeMode::Target, 0.5f, 60);
  c.source_in = Time{500'000};
  c.duration = Time{1'000'000};
  c.stabilize->target = clip::StabilizeTarget{{0.4f, 0.35f, 0.15f, 0.25f}, Time{1'000'000}};
  qm_core::model::project::Project project;
  project.media.push_back(media);
  project.timeline.clips.push_back(c);
  const auto [start, end] = stab::source_span(c);
  EXPECT_NEAR(start, 0.5f, 1e-6);
  EXPECT_NEAR(end, 1.5f, 1e-6);
  stab::wait_for_project(project);
  const auto path = stab::target_path(media, *c.stabilize->target, start, end);
  ASSERT_TRUE(path);
  EXPECT_LE(path->t.front(), 0.0f + 1e-3f);
  EXPECT_GE(path->t.back(), 1.5f);
  EXPECT_TRUE(std::filesystem::exists(stab::target_cache_file(media.id, *c.stabilize->target)));
  // The box's content moves against the window; frame k's sample sits at k / 30 s.
  // The tracker evens its positions over five frames (weights 1, 2, 3, 2, 1), centred, so
  // fewer at the ends of each of its two runs (both start at frame 30, where the box was
  // drawn); the known motion is evened the same way before comparing.
  const auto evened = [&](int k) {
    const double w[5] = {1, 2, 3, 2, 1};
    const int reach = std::min({2, std::abs(k - 30), k, 59 - k});
    double sum = 0, weight = 0;
    for (int j = -reach; j <= reach; ++j) {
      sum += w[j + 2] * (shaken.left[std::size_t(k + j)] - shaken.left[30]);
      weight += w[j + 2];
    }
    return sum / weight;
  };
  std::vector<double> err;
  for (std::size_t i = 0; i < path->t.size(); ++i) {
    const int k = int(std::lround(path->t[i] * 30));
    if (k < 0 || k >= 60 || std::abs(path->t[i] * 30 - float(k)) > 0.05f) continue;
    if (i > 0 && path->t[i] == path->t[i - 1]) continue;
    err.push_back(path->x[i] * kW + evened(k));
  }
  ASSERT_GE(err.size(), 40u) << path->t.front() << " .. " << path->t.back() << " "
                             << path->t.size();
  double worst = 0;
  for (const double e : err) worst = std::max(worst, std::abs(e));
  RecordProperty("target_worst_px", std::to_string(worst));
  EXPECT_LT(worst, 2.0) << "the followed box against the known motion, px";
  EXPECT_EQ(stab::target_status(media, *c.stabilize->target, 0.5f, 2.5f).state,
            stab::StabilizeState::NotStarted)
      << "a span the path does not cover";
  EXPECT_EQ(stab::target_status(media, *c.stabilize->target, 0.54f, 1.47f).state,
            stab::StabilizeState::Ready);
}

// Threads of this process whose name begins with "qm-stabilize".
int stabiliser_threads() {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("qm-stabilize", 0) == 0) ++n;
  }
  return n;
}

// One worker runs the analyses in turn: a second asked while the first runs waits its turn (and
// can be called off there), and stopping the worker ends the running one and joins the thread.
TEST(StabilizeWorker, OneThreadRunsTheAnalysesInTurnAndIsJoinedWhenStopped) {
  const auto dir = media_tools::work_dir();
  use_cache(dir);
  const auto longer = shaken_clip(dir, 600);
  const auto first = media_for(longer.path, 600);
  const auto flat = flat_clip(dir, 10, 90, 0);
  const auto second = media_for(flat, 10);
  const auto third = media_for(flat, 10);
  stab::start(first);
  stab::start(second);
  stab::start(third);
  for (int i = 0; i < 3000 && stab::status(first).progress <= 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(stab::status(first).state, stab::StabilizeState::Running);
  EXPECT_EQ(stabiliser_threads(), 1) << "one worker, however many analyses are asked";
  EXPECT_EQ(stab::status(second), (stab::StabilizeStatus{stab::StabilizeState::Running, 0, {}}))
      << "waiting for its turn";
  stab::cancel(second);
  EXPECT_EQ(stab::status(second).state, stab::StabilizeState::NotStarted)
      << "a queued analysis is called off at once";

  stab::stop_analyses();
  EXPECT_EQ(stabiliser_threads(), 0) << "the worker was joined";
  for (const auto* m : {&first, &second, &third}) {
    EXPECT_EQ(stab::status(*m).state, stab::StabilizeState::NotStarted);
    EXPECT_FALSE(std::filesystem::exists(stab::cache_file(m->id.to_string())));
  }
  // A later ask starts a new worker.
  stab::start(third);
  EXPECT_EQ(wait_while_running(third).state, stab::StabilizeState::Ready);
  EXPECT_EQ(stab::status(second).state, stab::StabilizeState::NotStarted) << "never ran";
}

// No worker thread can be had: the analysis reads as failed and says why, each later ask tries
// again, an export's wait runs it on its own thread, and once a thread can be had again the
// analyses run on the worker as usual.
TEST(StabilizeWorker, AThreadThatCannotStartFailsTheAnalysisAndIsTriedAgain) {
  const auto dir = media_tools::work_dir();
  use_cache(dir);
  const auto flat = flat_clip(dir, 10, 70, 1);
  const auto media = media_for(flat, 10);
  const auto c = stabilised_clip(media, clip::StabilizeMode::Smooth, 0.5f, 10);
  qm_core::model::project::Project project;
  project.media = {media};
  project.timeline.clips.push_back(c);

  stab::stop_analyses();  // the next ask starts a thread
  const auto refused = std::make_error_code(std::errc::resource_unavailable_try_again);
  int tries = 0;
  stab::testing::use_thread_starter([&](std::function<void()>) -> std::thread {
    ++tries;
    throw std::system_error(refused);
  });
  struct PlainThreads {
    ~PlainThreads() { stab::testing::use_thread_starter({}); }
  } restore;
  const stab::StabilizeStatus failed{stab::StabilizeState::Failed, 0,
                                     "The analysis cannot be started: " + refused.message() + "."};

  stab::start(media);
  EXPECT_EQ(tries, 1);
  EXPECT_EQ(stab::status(media), failed);
  EXPECT_EQ(stab::prep_status(project, media.id, std::nullopt), (stab::PrepStatus{"failed", 0}));
  EXPECT_EQ(tries, 1) << "the media's own badge shows the failure";
  EXPECT_EQ(stab::prep_status(project, media.id, c.id), (stab::PrepStatus{"failed", 0}));
  EXPECT_EQ(tries, 2) << "the clip asked for its analysis again";
  EXPECT_FALSE(stab::correction(c, media, Time{0})) << "drawn as filmed meanwhile";
  EXPECT_EQ(tries, 3);

  const clip::StabilizeTarget box{{0.4f, 0.35f, 0.15f, 0.25f}, Time{100'000}};
  stab::start_target(media, box, 0, 0.3f);
  EXPECT_EQ(stab::target_status(media, box, 0, 0.3f), failed);
  stab::start_target(media, box, 0, 0.3f);
  EXPECT_EQ(tries, 5) << "a target box's analysis is asked again too";

  stab::wait_for_project(project);
  EXPECT_EQ(tries, 5) << "the export's wait needs no worker";
  EXPECT_EQ(stab::status(media).state, stab::StabilizeState::Ready);
  EXPECT_TRUE(std::filesystem::exists(stab::cache_file(media.id.to_string())));

  stab::testing::use_thread_starter({});
  const auto later = media_for(flat, 10);
  stab::start(later);
  EXPECT_EQ(wait_while_running(later).state, stab::StabilizeState::Ready);
  EXPECT_EQ(tries, 5);
}

// An analysis seen running is next seen ready (or failed), never as not started: the state is
// read so that one ending between its looks goes straight from running to ready.
TEST(StabilizeRegistry, AnEndingAnalysisIsNeverSeenAsNotStarted) {
  const auto dir = media_tools::work_dir();
  use_cache(dir);
  const auto flat = flat_clip(dir, 2, 90, 0);
  for (int round = 0; round < 40; ++round) {
    const auto media = media_for(flat, 2);
    stab::start(media);
    stab::StabilizeStatus s = stab::status(media);
    // Looked at as often as it can be, giving way to the worker each time.
    for (long k = 0; s.state == stab::StabilizeState::Running && k < 20'000'000; ++k) {
      std::this_thread::yield();
      s = stab::status(media);
    }
    ASSERT_EQ(s.state, stab::StabilizeState::Ready) << "round " << round;
  }
}

// The badge state: a first ask about a never-analysed media starts it; a clip of another media
// is ignored; unknown media answer nothing.
TEST(StabilizeRegistry, BadgeStateStartsAMissingAnalysis) {
  const auto dir = media_tools::work_dir();
  use_cache(dir);
  const auto flat = flat_clip(dir, 10, 80, 1);
  const auto media = media_for(flat, 10);
  auto other = media_for(dir / "missing.mkv", 10);
  qm_core::model::project::Project project;
  project.media = {media, other};
  const auto c = stabilised_clip(other, clip::StabilizeMode::Smooth, 0.5f, 10);
  project.timeline.clips.push_back(c);
  EXPECT_FALSE(stab::prep_status(project, qm_core::MediaId::random(), std::nullopt));
  const auto first = stab::prep_status(project, media.id, c.id);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->state == "running" || first->state == "ready") << first->state;
  ASSERT_EQ(wait_while_running(media).state, stab::StabilizeState::Ready);
  EXPECT_EQ(stab::prep_status(project, media.id, c.id), (stab::PrepStatus{"ready", 1}));
  // The clip's own media cannot be read: its analysis fails.
  stab::prep_status(project, other.id, c.id);
  wait_while_running(other);
  EXPECT_EQ(stab::prep_status(project, other.id, c.id), (stab::PrepStatus{"failed", 0}));
}

// A paused preview draws once and then rests; a camera path that arrives in the background (and
// likewise new smooth-motion flow) changes what the frame shows, so the frame is drawn again.
TEST(StabilizeRegistry, APausedPreviewRedrawsWhenAResultArrives) {
  namespace pv = qm_engine::preview;
  const auto dir = media_tools::work_dir();
  use_cache(dir);
  const auto flat = flat_clip(dir, 10, 60, 1);
  const auto media = media_for(flat, 10);

  struct Counting final : pv::FrameMaker {
    std::shared_ptr<std::atomic<int>> drawn;
    std::expected<std::vector<std::uint8_t>, std::string> render_jpeg(const pv::Project&,
                                                                      std::int64_t t) override {
      ++*drawn;
      return pv::encode_jpeg(std::vector<std::uint8_t>(16 * 16 * 4, 128), 16, 16, 80, t);
    }
  };
  auto drawn = std::make_shared<std::atomic<int>>(0);
  pv::StreamOptions o;
  o.width = 64;
  o.height = 36;
  o.make_frames =
      [drawn](std::uint32_t,
              std::uint32_t) -> std::expected<std::unique_ptr<pv::FrameMaker>, std::string> {
    auto m = std::make_unique<Counting>();
    m->drawn = drawn;
    return m;
  };
  pv::PreviewStream stream(std::move(o));
  auto& latest = *stream.latest();
  auto project = std::make_shared<qm_core::model::project::Project>();
  project->media = {media};
  project->timeline.clips.push_back(stabilised_clip(media, clip::StabilizeMode::Smooth, 0.5f, 10));
  stream.send(pv::SetProject{project});
  ASSERT_TRUE(std::holds_alternative<pv::Frame>(latest.wait_newer(0, std::chrono::seconds(5))));
  // Resting: nothing new is drawn while nothing changes.
  const std::uint64_t rested = latest.sequence();
  EXPECT_FALSE(
      std::holds_alternative<pv::Frame>(latest.wait_newer(rested, std::chrono::milliseconds(600))));
  const int before = drawn->load();

  stab::start(media);
  ASSERT_EQ(wait_while_running(media).state, stab::StabilizeState::Ready);
  const auto redrawn = latest.wait_newer(rested, std::chrono::seconds(5));
  ASSERT_TRUE(std::holds_alternative<pv::Frame>(redrawn)) << "the new camera path is drawn";
  EXPECT_GT(drawn->load(), before);

  const std::uint64_t after_path = std::get<pv::Frame>(redrawn).sequence;
  EXPECT_FALSE(std::holds_alternative<pv::Frame>(
      latest.wait_newer(after_path, std::chrono::milliseconds(600))));
  qm_engine::flow::bump_generation();
  EXPECT_TRUE(
      std::holds_alternative<pv::Frame>(latest.wait_newer(after_path, std::chrono::seconds(5))))
      << "new flow is drawn";
}

}  // namespace
