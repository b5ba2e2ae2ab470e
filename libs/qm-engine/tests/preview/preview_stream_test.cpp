// The preview's frame road: JPEG frames, the long poll, the newest state winning over frames in
// flight, a busy or failing render never holding a waiter past its wait, the frames against the
// engine's own still render, and the stream's threads gone after it is dropped.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "compositor/references.hpp"
#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "preview/preview_test_support.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/preview/jpeg.hpp"
#include "qm/engine/audio/mixer.hpp"
#include "preview/recording_device.hpp"
#include "preview/tone_project.hpp"
#include "qm/engine/preview/stream.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::preview {
namespace {

using namespace std::chrono_literals;
using namespace qm_engine::scene::testing;
using testing::decode_jpeg;
using testing::threads_named;
namespace tools = qm_engine::encode::testing;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::vector<std::uint8_t> gradient(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &rgba[(std::size_t{y} * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 255 / w);
      p[1] = static_cast<std::uint8_t>(y * 255 / h);
      p[2] = static_cast<std::uint8_t>((x + y) % 256);
      p[3] = 255;
    }
  return rgba;
}

TEST(PreviewJpeg, DecodesInFfmpegAndCarriesItsTime) {
  constexpr std::uint32_t W = 160, H = 90;
  const auto rgba = gradient(W, H);
  struct Row {
    std::optional<std::int64_t> time;
  };
  for (const Row row : {Row{std::nullopt}, Row{0}, Row{2500000}, Row{-40}}) {
    auto jpeg = encode_jpeg(rgba, W, H, 90, row.time);
    ASSERT_TRUE(jpeg) << jpeg.error();
    EXPECT_EQ(jpeg_time_us(*jpeg), row.time);
    const auto dir = tools::scratch_dir();
    tools::write_bytes(dir / "f.jpg", std::string(jpeg->begin(), jpeg->end()));
    const auto decoded = tools::run({"ffmpeg", "-v", "error", "-i", (dir / "f.jpg").native(), "-f",
                                     "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
    const std::vector<std::uint8_t> ours(decoded.out.begin(), decoded.out.end());
    EXPECT_GE(compositor::testing::psnr(ours, testing::rgba_to_rgb(rgba)), 30.0);
  }
  EXPECT_FALSE(encode_jpeg(rgba, W + 1, H, 90));
  EXPECT_FALSE(encode_jpeg({}, 0, 0, 90));
}

// A wait far longer than the test may run: only a frame or a failure can end it.
constexpr std::chrono::milliseconds kLongerThanTheTest = std::chrono::hours(1);

TEST(PreviewLatestFrame, LongPollAnswersNewestOnceOrEmptyAfterItsWait) {
  LatestFrame latest;
  // Nothing yet: empty once the whole wait has passed.
  const auto from = Clock::now();
  EXPECT_TRUE(std::holds_alternative<NoFrame>(latest.wait_newer(0, 50ms)));
  EXPECT_GE(Clock::now() - from, 50ms);

  // Three frames between two polls: only the newest comes, with its sequence.
  for (int i = 1; i <= 3; ++i) latest.publish({std::uint8_t(i)}, std::nullopt, i * 1000);
  auto poll = latest.wait_newer(0, 500ms);
  ASSERT_TRUE(std::holds_alternative<Frame>(poll));
  EXPECT_EQ(std::get<Frame>(poll).sequence, 3u);
  EXPECT_EQ(std::get<Frame>(poll).jpeg, std::vector<std::uint8_t>{3});
  EXPECT_EQ(std::get<Frame>(poll).time_us, 3000);
  EXPECT_TRUE(std::holds_alternative<NoFrame>(latest.wait_newer(3, 50ms)));

  // A waiter is woken by the next frame. (The head start only makes it likely that the poll
  // is already waiting; it answers the same either way.)
  std::thread later([&] {
    std::this_thread::sleep_for(20ms);
    latest.publish({9}, std::vector<std::uint8_t>{7, 7}, 5);
  });
  poll = latest.wait_newer(3, kLongerThanTheTest);
  later.join();
  ASSERT_TRUE(std::holds_alternative<Frame>(poll));

  // The packed body: sequence, length, JPEG, detail.
  const std::string body = LatestFrame::pack(std::get<Frame>(poll));
  EXPECT_EQ(body, std::string("\x04\0\0\0\0\0\0\0\x01\0\0\0\x09\x07\x07", 15));

  // A failure is told once; the same failure again is not told twice.
  latest.fail("no GPU");
  latest.fail("no GPU");
  poll = latest.wait_newer(4, 500ms);
  ASSERT_TRUE(std::holds_alternative<RenderFailed>(poll));
  EXPECT_EQ(std::get<RenderFailed>(poll).message, "no GPU");
  EXPECT_TRUE(std::holds_alternative<NoFrame>(latest.wait_newer(4, 100ms)));
}

TEST(PreviewSize, StreamSizeFloorsFitsAndEvens) {
  struct Row {
    std::uint32_t w, h;
    double scale;
    std::uint32_t out_w, out_h;
  };
  const Row rows[] = {
      {2000, 1000, 1.0, 1280, 640}, {801, 450, 1.0, 800, 450},   {1280, 720, 0.5, 640, 360},
      {1280, 720, 0.25, 320, 180},  {10, 10, 1.0, 64, 64},       {0, 0, 1.0, 64, 64},
      {1920, 1080, 1.0, 1280, 720}, {720, 1280, 1.0, 720, 1280}, {1000, 3, 1.0, 1000, 64},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(stream_size(r.w, r.h, r.scale), std::make_pair(r.out_w, r.out_h))
        << r.w << "x" << r.h << " at " << r.scale;
  }
}

// Where the fake frame maker is: the times it began to draw, in order, and the one it is held
// at. A test names a time to hold; the maker's draw of it waits inside until the hold moves
// to another time or is let go, so a test can send messages while a frame is being drawn.
struct MakerGate {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::int64_t> begun;
  std::vector<Clock::time_point> begun_when;  // the instant each draw began
  std::optional<std::int64_t> hold_at;
  std::optional<std::int64_t> held;

  void enter(std::int64_t t) {
    std::unique_lock guard(lock);
    begun.push_back(t);
    begun_when.push_back(Clock::now());
    if (hold_at == t) {
      held = t;
      changed.notify_all();
      changed.wait(guard, [&] { return hold_at != t; });
      held.reset();
    }
    changed.notify_all();
  }
  void hold(std::optional<std::int64_t> t) {
    const std::scoped_lock guard(lock);
    hold_at = t;
    changed.notify_all();
  }
  // Waits (the test's deadline aside) until the maker is held at `t`.
  bool wait_held(std::int64_t t) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, 60s, [&] { return held == t; });
  }
  // Waits until the maker began to draw `t`.
  bool wait_begun(std::int64_t t) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, 60s, [&] { return std::ranges::find(begun, t) != begun.end(); });
  }
  std::vector<std::int64_t> begun_so_far() {
    const std::scoped_lock guard(lock);
    return begun;
  }
};

// The frames the stream publishes from now on until `enough` holds of them, a failure is told
// (a test failure) or a minute, the test's deadline, passed; polled the way the page does.
template <class Enough>
std::vector<Frame> collect_until(LatestFrame& latest, Enough enough) {
  std::vector<Frame> frames;
  const auto until = Clock::now() + 60s;
  std::uint64_t after = latest.sequence();
  while (!enough(frames) && Clock::now() < until) {
    auto poll = latest.wait_newer(after, 500ms);
    if (auto* f = std::get_if<Frame>(&poll)) {
      after = f->sequence;
      frames.push_back(std::move(*f));
    } else if (auto* failed = std::get_if<RenderFailed>(&poll)) {
      ADD_FAILURE() << failed->message;
      break;
    }
  }
  return frames;
}

// A frame maker that draws nothing real: a grey picture whose level is the time's tenths of a
// second, once its gate lets it; or a failure.
struct FakeMaker final : FrameMaker {
  std::shared_ptr<MakerGate> gate;
  std::shared_ptr<std::atomic<bool>> failing;
  std::uint32_t w, h;
  std::expected<std::vector<std::uint8_t>, std::string> render_jpeg(const Project&,
                                                                    std::int64_t t) override {
    gate->enter(t);
    if (failing->load()) return std::unexpected("the device is lost");
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4,
                                   static_cast<std::uint8_t>((t / 100000) % 256));
    return encode_jpeg(rgba, w, h, 80, t);
  }
};

FrameMakerFactory fake_frames(
    std::shared_ptr<MakerGate> gate = std::make_shared<MakerGate>(),
    std::shared_ptr<std::atomic<bool>> failing = std::make_shared<std::atomic<bool>>(false)) {
  return
      [gate, failing](std::uint32_t w,
                      std::uint32_t h) -> std::expected<std::unique_ptr<FrameMaker>, std::string> {
        auto m = std::make_unique<FakeMaker>();
        m->gate = gate;
        m->failing = failing;
        m->w = w;
        m->h = h;
        return m;
      };
}

// A small stream of fake frames whose sound goes to a recording device.
StreamOptions heard_options(std::shared_ptr<testing::RecordingHost> host) {
  StreamOptions o;
  o.width = 64;
  o.height = 36;
  o.make_frames = fake_frames();
  o.make_sound = [host] { return AudioOut::start([host] { return AudioDevice::open(*host); }); };
  return o;
}

struct FakeStream {
  std::shared_ptr<MakerGate> gate = std::make_shared<MakerGate>();
  std::shared_ptr<std::atomic<bool>> failing = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<PreviewStream> stream;
  explicit FakeStream(std::int64_t start = 0) {
    StreamOptions o;
    o.width = 64;
    o.height = 36;
    o.start_us = start;
    o.make_frames = fake_frames(gate, failing);
    o.make_sound = [] { return AudioOut::start([] { return std::optional<AudioDevice>(); }); };
    stream = std::make_unique<PreviewStream>(std::move(o));
  }
  // A test that ends early leaves no draw held (the stream's thread is joined after this).
  ~FakeStream() { gate->hold(std::nullopt); }
  FakeStream(const FakeStream&) = delete;
  FakeStream& operator=(const FakeStream&) = delete;
};

std::shared_ptr<const Project> some_project() {
  Project p = qm_core::model::project::new_project("preview");
  add_shape(p, "#ffffff", 0, ms(0), ms(10000));
  return std::make_shared<const Project>(std::move(p));
}

TEST(PreviewStream, NewestSeekWinsOverFramesInFlight) {
  FakeStream f;
  auto& latest = *f.stream->latest();
  f.stream->send(SetProject{some_project()});
  auto first = latest.wait_newer(0, 60000ms);
  ASSERT_TRUE(std::holds_alternative<Frame>(first));
  EXPECT_EQ(std::get<Frame>(first).time_us, 0);

  // While a frame is drawn, ten seeks come; the stream never draws or shows the ones in between.
  f.gate->hold(100000);
  f.stream->send(Seek{100000});
  ASSERT_TRUE(f.gate->wait_held(100000));
  for (int i = 2; i <= 11; ++i) f.stream->send(Seek{i * 100000});
  f.gate->hold(std::nullopt);
  std::vector<Frame> frames;
  std::uint64_t after = std::get<Frame>(first).sequence;
  while (frames.empty() || frames.back().time_us != 1100000) {
    auto poll = latest.wait_newer(after, 60000ms);
    ASSERT_TRUE(std::holds_alternative<Frame>(poll)) << "no frame at the last seek";
    frames.push_back(std::get<Frame>(poll));
    after = frames.back().sequence;
  }
  EXPECT_LE(frames.size(), 2u);
  for (const auto& fr : frames) {
    EXPECT_TRUE(fr.time_us == 100000 || fr.time_us == 1100000) << fr.time_us;
    EXPECT_EQ(jpeg_time_us(fr.jpeg), fr.time_us);
  }
  EXPECT_EQ(f.gate->begun_so_far(), (std::vector<std::int64_t>{0, 100000, 1100000}));
}

TEST(PreviewStream, PollAnswersWhileBusyAndTellsAFailureOnce) {
  FakeStream f;
  auto& latest = *f.stream->latest();
  f.gate->hold(0);
  f.stream->send(SetProject{some_project()});
  ASSERT_TRUE(f.gate->wait_held(0));
  // The render thread is held inside a frame: the poll still answers after its wait.
  EXPECT_TRUE(std::holds_alternative<NoFrame>(latest.wait_newer(0, 50ms)));

  // The held frame and the seek after it fail alike: told once, and a failure ends the wait.
  f.failing->store(true);
  f.stream->send(Seek{500000});
  f.gate->hold(std::nullopt);
  const Poll told = latest.wait_newer(0, kLongerThanTheTest);
  ASSERT_TRUE(std::holds_alternative<RenderFailed>(told));
  EXPECT_EQ(std::get<RenderFailed>(told).message, "the device is lost");
  ASSERT_TRUE(f.gate->wait_begun(500000));

  // The same failure again (another seek) is not told twice. The next seek's frame is held
  // until the poll has answered: the failed one was told (or not) before that frame began.
  f.gate->hold(700000);
  f.stream->send(Seek{600000});
  ASSERT_TRUE(f.gate->wait_begun(600000));
  f.stream->send(Seek{700000});
  ASSERT_TRUE(f.gate->wait_held(700000));
  EXPECT_TRUE(std::holds_alternative<NoFrame>(latest.wait_newer(0, 50ms)));

  // Working again: the next frame comes.
  f.failing->store(false);
  f.gate->hold(std::nullopt);
  auto poll = latest.wait_newer(0, kLongerThanTheTest);
  ASSERT_TRUE(std::holds_alternative<Frame>(poll));
  EXPECT_EQ(std::get<Frame>(poll).time_us, 700000);
  EXPECT_EQ(f.gate->begun_so_far(), (std::vector<std::int64_t>{0, 500000, 600000, 700000}));
}

TEST(PreviewStream, PlaysOnTheClockAndLeavesNoThreadBehind) {
  std::vector<std::int64_t> times;
  std::mutex times_mutex;
  {
    FakeStream f(1000000);
    f.stream->send(SetProject{some_project()});
    f.stream->send(Play{true});
    const auto frames = collect_until(
        *f.stream->latest(), [](const std::vector<Frame>& got) { return got.size() >= 8; });
    EXPECT_GE(threads_named("qm-stream-previ"), 1);
    EXPECT_GE(threads_named("qm-preview-aud"), 1);
    ASSERT_GE(frames.size(), 8u);
    for (std::size_t i = 1; i < frames.size(); ++i) {
      EXPECT_GT(frames[i].sequence, frames[i - 1].sequence);
      EXPECT_GT(frames[i].time_us, frames[i - 1].time_us);
    }
    EXPECT_GE(frames.front().time_us, 1000000);
    {
      // The clock runs at the wall's pace from the start time. Each pass reads the clock after
      // the draw before it began and before its own draw begins, so between the first and the
      // last draw past the start the clock moved at least as far as the wall did from the
      // first one's draw to the one before the last's, and at most from the one before the
      // first to the last.
      const std::scoped_lock guard(f.gate->lock);
      const auto& t = f.gate->begun;
      const auto& at = f.gate->begun_when;
      const auto first = static_cast<std::size_t>(
          std::ranges::find_if(t, [](std::int64_t x) { return x > 1000000; }) - t.begin());
      const std::size_t last = t.size() - 1;
      ASSERT_GE(first, 1u) << "the paused frame at the start comes first";
      ASSERT_GE(last, first + 6);
      const auto us = [](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count();
      };
      const double moved = static_cast<double>(t[last] - t[first]);
      EXPECT_GE(moved + 2, us(at[last - 1] - at[first]));
      EXPECT_LE(moved - 2, us(at[last] - at[first - 1]));
    }
    f.stream->send(Play{false});
    f.stream->send(Seek{2500000});
    auto poll = f.stream->latest()->wait_newer(frames.back().sequence, 1000ms);
    for (int i = 0;
         i < 4 && std::holds_alternative<Frame>(poll) && std::get<Frame>(poll).time_us != 2500000;
         ++i)
      poll = f.stream->latest()->wait_newer(std::get<Frame>(poll).sequence, 1000ms);
    ASSERT_TRUE(std::holds_alternative<Frame>(poll));
    EXPECT_EQ(std::get<Frame>(poll).time_us, 2500000);
  }
  EXPECT_EQ(preview_threads_running(), 0);
  EXPECT_EQ(threads_named("qm-stream-previ"), 0);
  EXPECT_EQ(threads_named("qm-preview-aud"), 0);
}

TEST(PreviewStream, LoopSpanBringsPlaybackBack) {
  FakeStream f(0);
  f.stream->send(SetProject{some_project()});
  f.stream->send(SetLoopSpan{{200000, 500000, 0}});
  f.stream->send(Seek{200000});
  f.stream->send(Play{true});
  // A slow start may show the project at 0 s before the seek lands: the span starts after that.
  const auto in_span = [](std::vector<Frame> got) {
    while (!got.empty() && got.front().time_us < 200000) got.erase(got.begin());
    return got;
  };
  const auto wrapped_in_span = [&](const std::vector<Frame>& got) {
    const auto span = in_span(got);
    if (span.size() < 10) return false;
    for (std::size_t i = 1; i < span.size(); ++i)
      if (span[i].time_us < span[i - 1].time_us) return true;
    return false;
  };
  const auto frames = in_span(collect_until(*f.stream->latest(), wrapped_in_span));
  ASSERT_GE(frames.size(), 10u);
  bool wrapped = false;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_GE(frames[i].time_us, 200000);
    EXPECT_LT(frames[i].time_us, 500000);
    if (i > 0 && frames[i].time_us < frames[i - 1].time_us) wrapped = true;
  }
  EXPECT_TRUE(wrapped);
}

// The stream's statistics once `enough` holds, or after a minute (the test's deadline).
template <class Enough>
StreamStats stats_when(const PreviewStream& stream, Enough enough) {
  const auto until = Clock::now() + 60s;
  StreamStats s = stream.stats();
  while (!enough(s) && Clock::now() < until) {
    std::this_thread::sleep_for(2ms);
    s = stream.stats();
  }
  return s;
}

// The first frame after sequence `after` that shows the moment `t`, within the test's minute.
std::optional<Frame> frame_at(LatestFrame& latest, std::uint64_t after, std::int64_t t) {
  const auto until = Clock::now() + 60s;
  while (Clock::now() < until) {
    auto poll = latest.wait_newer(after, 500ms);
    if (auto* frame = std::get_if<Frame>(&poll)) {
      if (frame->time_us == t) return std::move(*frame);
      after = frame->sequence;
    } else if (std::holds_alternative<RenderFailed>(poll)) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// While resting (an export runs), a paused stream lets its renderer go after each frame and
// makes it again for the next, which shows the same picture as before; playing keeps it, and
// once the rest ends the renderer is kept again.
TEST(PreviewStream, RestingLetsTheRendererGoBetweenFramesAndDrawsTheSameAgain) {
  FakeStream f;
  auto& latest = *f.stream->latest();
  f.stream->send(SetProject{some_project()});
  const auto first = frame_at(latest, 0, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(f.stream->stats().renderers_made, 1u);

  f.stream->send(SetResting{true});
  auto s = stats_when(*f.stream, [](const StreamStats& st) { return st.renderers_rested >= 1; });
  EXPECT_EQ(s.renderers_rested, 1u);
  struct Step {
    std::int64_t seek;
    std::uint64_t made_after;  // renderers made once the frame at `seek` is shown
  };
  for (const Step step : {Step{300000, 2}, Step{0, 3}}) {
    const std::uint64_t before = latest.sequence();
    f.stream->send(Seek{step.seek});
    const auto shown = frame_at(latest, before, step.seek);
    ASSERT_TRUE(shown) << "no frame at " << step.seek;
    s = stats_when(*f.stream,
                   [&](const StreamStats& st) { return st.renderers_rested >= step.made_after; });
    EXPECT_EQ(s.renderers_made, step.made_after);
    EXPECT_EQ(s.renderers_rested, step.made_after);
    if (step.seek == 0) {
      EXPECT_EQ(shown->jpeg, first->jpeg);
    }
  }

  // Playing while resting keeps one renderer for the whole play; the pause lets it go.
  f.stream->send(Play{true});
  const auto played =
      collect_until(latest, [](const std::vector<Frame>& got) { return got.size() >= 5; });
  ASSERT_GE(played.size(), 5u);
  f.stream->send(Play{false});
  s = stats_when(*f.stream, [](const StreamStats& st) { return st.renderers_rested >= 4; });
  EXPECT_EQ(s.renderers_made, 4u);
  EXPECT_EQ(s.renderers_rested, 4u);

  // The rest over: the next frame makes a renderer that stays.
  f.stream->send(SetResting{false});
  for (const std::int64_t t : {500000, 700000}) {
    const std::uint64_t before = latest.sequence();
    f.stream->send(Seek{t});
    ASSERT_TRUE(frame_at(latest, before, t)) << "no frame at " << t;
  }
  s = f.stream->stats();
  EXPECT_EQ(s.renderers_made, 5u);
  EXPECT_EQ(s.renderers_rested, 4u);
}

// An export waits for the resting preview to let its renderer go before it opens its own: the
// wait ends once the renderer is gone, and at once while the preview plays (which keeps it).
TEST(PreviewStream, AWaitForTheRendererToGoEndsOnceItIsGoneOrWhilePlaying) {
  FakeStream f;
  auto& latest = *f.stream->latest();
  f.stream->send(SetProject{some_project()});
  ASSERT_TRUE(frame_at(latest, 0, 0));
  f.stream->send(SetLoopSpan{{0, 2000000, 0}});  // plays on until paused
  f.stream->send(Play{true});
  ASSERT_GE(
      collect_until(latest, [](const std::vector<Frame>& got) { return got.size() >= 3; }).size(),
      3u);
  f.stream->send(SetResting{true});
  EXPECT_FALSE(f.stream->wait_renderer_gone(60s)) << "a playing preview keeps its renderer";
  EXPECT_EQ(f.stream->stats().renderers_rested, 0u);

  const std::uint64_t before = latest.sequence();
  f.stream->send(Play{false});
  f.stream->send(Seek{400000});
  ASSERT_TRUE(frame_at(latest, before, 400000));  // paused, drawn once more
  EXPECT_TRUE(f.stream->wait_renderer_gone(60s));
  EXPECT_EQ(f.stream->stats().renderers_rested, 1u);
}

// A frame maker whose picture tells which project it drew: a grey of 20 levels a clip.
struct CountingMaker final : FrameMaker {
  std::uint32_t w, h;
  std::expected<std::vector<std::uint8_t>, std::string> render_jpeg(const Project& p,
                                                                    std::int64_t t) override {
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4,
                                   static_cast<std::uint8_t>(20 * p.timeline.clips.size()));
    return encode_jpeg(rgba, w, h, 90, t);
  }
};

// Edits sent as the desktop sends them (the loop span, then the project), in bursts that land
// while frames are drawn: after each burst the newest frame comes to show the last project.
// A frame dropped for being overtaken by the burst's last edit must leave that edit to draw.
TEST(PreviewStream, TheLastEditOfABurstIsAlwaysDrawn) {
  StreamOptions o;
  o.width = 64;
  o.height = 36;
  o.make_frames = [](std::uint32_t w,
                     std::uint32_t h) -> std::expected<std::unique_ptr<FrameMaker>, std::string> {
    auto m = std::make_unique<CountingMaker>();
    m->w = w;
    m->h = h;
    return m;
  };
  o.make_sound = [] { return AudioOut::start([] { return std::optional<AudioDevice>(); }); };
  PreviewStream stream(std::move(o));
  std::vector<std::shared_ptr<const Project>> projects;
  for (int clips = 0; clips <= 5; ++clips) {
    Project p = qm_core::model::project::new_project("preview");
    for (int i = 0; i < clips; ++i)
      add_shape(p, "#ffffff", static_cast<std::uint16_t>(i), ms(0), ms(4000));
    projects.push_back(std::make_shared<const Project>(std::move(p)));
  }
  const auto shows = [&](std::size_t clips) {
    const auto until = Clock::now() + 3s;
    std::uint64_t after = 0;
    double mean = -1;
    while (Clock::now() < until) {
      auto poll = stream.latest()->wait_newer(after, 200ms);
      if (auto* f = std::get_if<Frame>(&poll)) {
        after = f->sequence;
        mean = decode_jpeg(f->jpeg).mean();
        if (std::abs(mean - 20.0 * static_cast<double>(clips)) < 4) return true;
      }
    }
    ADD_FAILURE() << "the newest frame shows level " << mean << ", not the last project's "
                  << 20 * clips;
    return false;
  };
  for (int round = 0; round < 150; ++round) {
    const std::size_t last = static_cast<std::size_t>(round % 6);
    for (std::size_t k = 0; k < 6; ++k) {
      stream.send(SetLoopSpan{});
      stream.send(SetProject{projects[(last + 1 + k) % 6]});
    }
    if (!shows(last)) break;
  }
}

class PreviewStreamGpu : public gpu::testing::LavapipeTest {};

}  // namespace

// Draws a frame at each time and waits for it (the first draws on lavapipe compile pipelines).
void warm_up(PreviewStream& stream, std::initializer_list<std::int64_t> times) {
  for (const std::int64_t t : times) {
    stream.send(Seek{t});
    const auto until = Clock::now() + 60s;
    std::uint64_t after = stream.latest()->sequence();
    bool seen = false;
    while (!seen && Clock::now() < until) {
      auto poll = stream.latest()->wait_newer(after, 500ms);
      if (auto* f = std::get_if<Frame>(&poll)) {
        after = f->sequence;
        seen = f->time_us == t;
      }
    }
    ASSERT_TRUE(seen) << "no frame at " << t;
  }
}

namespace {

TEST_F(PreviewStreamGpu, FramesMatchTheStillRenderAtTheirTime) {
  constexpr std::uint32_t W = 320, H = 180;
  const fs::path dir = tools::scratch_dir();
  const fs::path footage = dir / "footage.mkv";
  const auto made =
      tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=4",
                  "-vf", "format=yuv420p", "-c:v", "ffv1", "-y", footage.native()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  Project p = qm_core::model::project::new_project("preview");
  auto& m = add_media(p, footage.native(), W, H, ms(4000));
  add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(4000));
  auto shared = std::make_shared<const Project>(p);

  StreamOptions o;
  o.width = W;
  o.height = H;
  o.make_sound = [] { return AudioOut::start([] { return std::optional<AudioDevice>(); }); };
  PreviewStream stream(std::move(o));
  stream.send(SetProject{shared});
  // The first frames build the GPU's pipelines, which takes seconds on lavapipe: before playing.
  warm_up(stream, {0, 1000000});
  stream.send(Play{true});
  const auto frames = collect_until(*stream.latest(),
                                    [](const std::vector<Frame>& got) { return got.size() >= 5; });
  stream.send(Play{false});
  ASSERT_GE(frames.size(), 5u);

  auto still = export_::FrameRenderer::create(W, H);
  ASSERT_TRUE(still);
  const auto compare = [&](const Frame& frame) {
    const auto ours = decode_jpeg(frame.jpeg);
    ASSERT_EQ(ours.width, W);
    ASSERT_EQ(ours.height, H);
    auto ref = still->render_rgba(p, frame.time_us);
    ASSERT_TRUE(ref);
    EXPECT_GE(compositor::testing::psnr(ours.pixels, testing::rgba_to_rgb(*ref)), 30.0)
        << "at " << frame.time_us;
  };
  for (std::size_t i = 0; i < frames.size(); i += frames.size() / 4 + 1) compare(frames[i]);

  stream.send(Seek{2500000});
  Poll poll = stream.latest()->wait_newer(frames.back().sequence, 2000ms);
  while (std::holds_alternative<Frame>(poll) && std::get<Frame>(poll).time_us != 2500000)
    poll = stream.latest()->wait_newer(std::get<Frame>(poll).sequence, 2000ms);
  ASSERT_TRUE(std::holds_alternative<Frame>(poll));
  compare(std::get<Frame>(poll));

  // An edit changes the next frame.
  Project edited = p;
  add_shape(edited, "#ff0000", 1, ms(0), ms(4000));
  const auto before = decode_jpeg(std::get<Frame>(poll).jpeg);
  stream.send(SetProject{std::make_shared<const Project>(edited)});
  auto next = stream.latest()->wait_newer(std::get<Frame>(poll).sequence, 2000ms);
  ASSERT_TRUE(std::holds_alternative<Frame>(next));
  EXPECT_LT(
      compositor::testing::psnr(decode_jpeg(std::get<Frame>(next).jpeg).pixels, before.pixels),
      30.0);
}

// Every clip undone, or the project cut short of the playhead: the next frame is the new
// project at that moment (its bare canvas), not the picture last drawn.
TEST_F(PreviewStreamGpu, AProjectLeftWithNothingAtThePlayheadShowsItsCanvas) {
  constexpr std::uint32_t W = 160, H = 90;
  constexpr std::int64_t at = 2000000;
  Project shown = qm_core::model::project::new_project("preview");
  add_shape(shown, "#ffffff", 0, ms(0), ms(4000));
  Project emptied = qm_core::model::project::new_project("preview");
  Project shortened = shown;
  shortened.timeline.clips.back().duration = ms(1000);
  struct Row {
    const char* name;
    const Project* next;
  };
  for (const Row& row :
       {Row{"every clip gone", &emptied}, Row{"ends before the playhead", &shortened}}) {
    SCOPED_TRACE(row.name);
    StreamOptions o;
    o.width = W;
    o.height = H;
    o.start_us = at;
    o.make_sound = [] { return AudioOut::start([] { return std::optional<AudioDevice>(); }); };
    PreviewStream stream(std::move(o));
    stream.send(SetProject{std::make_shared<const Project>(shown)});
    warm_up(stream, {at});
    const auto white = decode_jpeg(std::get<Frame>(stream.latest()->wait_newer(0, 100ms)).jpeg);
    ASSERT_GT(white.mean(), 200.0);

    const std::uint64_t after = stream.latest()->sequence();
    stream.send(SetProject{std::make_shared<const Project>(*row.next)});
    const auto until = Clock::now() + 20s;
    Poll poll = NoFrame{};
    while (!std::holds_alternative<Frame>(poll) && Clock::now() < until)
      poll = stream.latest()->wait_newer(after, 500ms);
    if (auto* f = std::get_if<RenderFailed>(&poll)) FAIL() << f->message;
    ASSERT_TRUE(std::holds_alternative<Frame>(poll)) << "no frame after the edit";
    const Frame& frame = std::get<Frame>(poll);
    EXPECT_EQ(frame.time_us, at);
    const auto ours = decode_jpeg(frame.jpeg);
    auto still = export_::FrameRenderer::create(W, H);
    ASSERT_TRUE(still);
    auto ref = still->render_rgba(*row.next, at);
    ASSERT_TRUE(ref);
    EXPECT_GE(compositor::testing::psnr(ours.pixels, testing::rgba_to_rgb(*ref)), 30.0);
    EXPECT_LT(ours.mean(), 100.0);
  }
}

TEST(PreviewStream, AnEditWhilePlayingChangesTheSoundWithoutAGap) {
  const fs::path dir = tools::scratch_dir();
  const Project low = testing::tone_project(dir, 500, 8),
                high = testing::tone_project(dir, 1500, 8);
  auto heard = std::make_shared<testing::Heard>();
  auto host = std::make_shared<testing::RecordingHost>(heard);
  StreamOptions o = heard_options(host);
  const auto frames_heard = [&] { return heard->copy().size() / 2; };
  const auto wait_heard = [&](std::size_t frames) {
    for (int i = 0; i < 500 && frames_heard() < frames; ++i) std::this_thread::sleep_for(10ms);
  };
  std::size_t at_edit = 0;
  {
    PreviewStream stream(std::move(o));
    stream.send(SetProject{std::make_shared<const Project>(low)});
    stream.send(Play{true});
    wait_heard(48000);
    // A title edit leaves the sound alone; a new sound comes in on the same clock.
    Project titled = low;
    add_shape(titled, "#ff0000", 1, ms(0), ms(8000));
    stream.send(SetProject{std::make_shared<const Project>(titled)});
    wait_heard(frames_heard() + 24000);
    at_edit = frames_heard();
    stream.send(SetProject{std::make_shared<const Project>(high)});
    wait_heard(frames_heard() + 48000);

    stream.send(Play{false});
  }
  const auto samples = heard->copy();
  ASSERT_GT(samples.size() / 2, at_edit + 14400);
  std::size_t first = 0, last = 0;
  for (std::size_t i = 0; i < samples.size(); i += 2)
    if (std::abs(samples[i]) > 0.01f) {
      if (first == 0) first = i / 2;
      last = i / 2;
    }
  ASSERT_GT(last, first + 48000);
  // (The new sound fades in over 5 ms, 240 frames, where its first block was trimmed to the
  // clock, and a loaded machine may cost a few more. A new play from the edit's time would be
  // quiet for its 200 ms of preparation.)
  float loudest = 0;
  for (float v : samples) loudest = std::max(loudest, std::abs(v));
  // The old sound goes on after the edit (the device isn't emptied for the new one), and the
  // new one follows it: no silence from the first sound to well past the edit.
  std::size_t quiet = 0, longest = 0;
  for (std::size_t i = first; i < std::min(last, at_edit + 14400); ++i) {
    quiet = std::abs(samples[2 * i]) < loudest / 25 ? quiet + 1 : 0;
    longest = std::max(longest, quiet);
  }
  EXPECT_LT(longest, 480u) << "the sound stopped at the edit";
  const auto crossings = [&](std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t i = from + 1; i < to; ++i)
      n += (samples[2 * i - 2] < 0) != (samples[2 * i] < 0);
    return n * 48000.0 / static_cast<double>(to - from);
  };
  EXPECT_NEAR(crossings(first + 480, first + 9600), 1000.0, 40.0);
  EXPECT_NEAR(crossings(last - 9600, last), 3000.0, 60.0);
}

TEST(PreviewStream, PausedSeeksSoundABurstOfThatMomentWhenScrubSoundIsOn) {
  const fs::path dir = tools::scratch_dir();
  const Project p = testing::tone_project(dir, 440, 2);
  const fs::path tone = p.media[0].path;

  auto heard_by_device = std::make_shared<testing::Heard>();
  auto host = std::make_shared<testing::RecordingHost>(heard_by_device);
  StreamOptions o = heard_options(host);
  PreviewStream stream(std::move(o));
  // What the device played that wasn't silence: from the first sound on, a burst's length.
  const auto heard = [&] {
    const auto all = heard_by_device->copy();
    std::size_t first = 0;
    while (first < all.size() && all[first] == 0.0f) ++first;
    first &= ~std::size_t{1};
    if (first >= all.size()) return std::vector<float>{};
    first = first >= 2 ? first - 2 : 0;  // the faded-in first frame is silent
    return std::vector<float>(all.begin() + static_cast<std::ptrdiff_t>(first),
                              all.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                all.size(), first + 2 * kScrubBurstFrames)));
  };
  const auto settle = [&](std::size_t floats) {
    for (int i = 0; i < 300 && heard().size() < floats; ++i) std::this_thread::sleep_for(10ms);
  };

  // Switched off, as it starts: a paused seek is silent. The pass that draws the seek's frame
  // has already chosen whether to sound it, so the switch may change once that frame is shown.
  // A burst sent for it would be heard before the next one (the output plays them in turn):
  // the seek is half the tone's period out of step with 0.7 s (24,055 frames in, 220.5 of its
  // periods), so such a burst, heard first, fails the comparison with 0.7 s below.
  constexpr std::int64_t kSilentSeek = 501146;
  audio::set_scrub_sound(false);
  stream.send(SetProject{std::make_shared<const Project>(p)});
  stream.send(Seek{kSilentSeek});
  std::uint64_t after = 0;
  bool drawn = false;
  for (int i = 0; i < 60 && !drawn; ++i) {
    const Poll poll = stream.latest()->wait_newer(after, 1000ms);
    if (const auto* f = std::get_if<Frame>(&poll)) {
      after = f->sequence;
      drawn = f->time_us == kSilentSeek;
    }
  }
  ASSERT_TRUE(drawn) << "no frame at the seek";
  EXPECT_TRUE(heard().empty());

  // Switched on: one burst per paused seek, the mix at that moment, faded in and out.
  audio::set_scrub_sound(true);
  stream.send(Seek{700000});
  settle(2 * kScrubBurstFrames);
  audio::set_scrub_sound(false);
  const auto burst = heard();
  ASSERT_EQ(burst.size(), 2 * kScrubBurstFrames);
  EXPECT_EQ(burst[0], 0.0f) << "faded in";

  // Against ffmpeg's own decode of the file from 0.7 s: the same wave (the mix's gain aside).
  const fs::path raw = dir / "from.f32";
  const auto cut =
      tools::run({"ffmpeg", "-v", "error", "-ss", "0.7", "-i", tone.native(), "-t", "0.08", "-ac",
                  "2", "-ar", "48000", "-f", "f32le", "-y", raw.native()});
  ASSERT_EQ(cut.exit_code, 0) << cut.err;
  const std::string bytes = tools::read_bytes(raw);
  std::vector<float> ref(bytes.size() / sizeof(float));
  std::memcpy(ref.data(), bytes.data(), ref.size() * sizeof(float));
  ASSERT_GE(ref.size(), burst.size() - 2);
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 2 * 480; i + 2 * 480 < burst.size(); i += 2) {
    ab += double(burst[i]) * ref[i];
    aa += double(burst[i]) * burst[i];
    bb += double(ref[i]) * ref[i];
  }
  ASSERT_GT(aa, 0);
  EXPECT_GT(ab / std::sqrt(aa * bb), 0.98) << "the burst is the sound of 0.7 s";
}
}  // namespace
}  // namespace qm_engine::preview
