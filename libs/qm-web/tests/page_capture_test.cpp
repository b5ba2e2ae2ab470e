// Real renders in off-screen web views (under xvfb-run): the canvas read-back and the snapshot
// give the page's picture at the frame's time, the same in every run, and a page that reaches
// for the network, the disk, the program's commands, or runs or allocates without end is stopped
// with its error.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "page_memory.hpp"
#include "qm/engine/code/code_frame_cache.hpp"
#include "qm/engine/code/frame_holds.hpp"
#include "qm/engine/code/live_frames.hpp"
#include "qm/web/capture_thread.hpp"

namespace qm_web {
namespace {

namespace fs = std::filesystem;

struct Collected {
  std::mutex lock;
  std::vector<std::vector<std::uint8_t>> frames;  // straight RGBA
  std::vector<PixelLayout> layouts;
  bool finished = false;
};

class CollectingSink final : public FrameSink {
 public:
  CollectingSink(std::shared_ptr<Collected> into, std::uint32_t w, std::uint32_t h)
      : into_(std::move(into)), w_(w), h_(h) {}
  std::expected<void, std::string> frame(std::span<const std::uint8_t> pixels,
                                         const PixelLayout& layout) override {
    std::scoped_lock guard(into_->lock);
    into_->frames.push_back(qm_engine::code::straight_rgba(pixels, layout, w_, h_));
    into_->layouts.push_back(layout);
    return {};
  }
  std::expected<void, std::string> finish() override {
    into_->finished = true;
    return {};
  }

 private:
  std::shared_ptr<Collected> into_;
  std::uint32_t w_, h_;
};

constexpr std::uint32_t kW = 160, kH = 90;

fs::path work(const std::string& name) {
  const fs::path p = fs::path(QM_TEST_WORK_DIR) / "capture" / name;
  fs::remove_all(p);
  return p;
}

struct Outcome {
  std::expected<void, std::string> result;
  std::shared_ptr<Collected> got;
};

Outcome render(const std::string& name, std::string html, std::uint32_t frames,
               std::uint32_t fps = 10, double frame_seconds = 20, std::uint32_t memory_mb = 1536) {
  auto got = std::make_shared<Collected>();
  PageRender r;
  r.html = std::move(html);
  r.folder = work(name);
  r.sink = std::make_unique<CollectingSink>(got, kW, kH);
  r.width = kW;
  r.height = kH;
  r.fps = fps;
  r.frames = frames;
  r.frame_seconds = frame_seconds;
  r.memory_mb = memory_mb;
  return {capture_thread().render(std::move(r), 120), got};
}

std::array<int, 4> pixel(const std::vector<std::uint8_t>& f, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t(y) * kW + x) * 4;
  return {f[i], f[i + 1], f[i + 2], f[i + 3]};
}

void expect_near(std::array<int, 4> got, std::array<int, 4> want, const std::string& where) {
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(got[std::size_t(c)], want[std::size_t(c)], 1) << where << " channel " << c;
}

// A 2D canvas filling the frame: a red square that moves 40 px a second on see-through ground.
constexpr const char* kCanvasPage = R"(<canvas id="c" width="160" height="90"></canvas><script>
const g = document.getElementById('c').getContext('2d');
window.qmSeek = (t) => { g.clearRect(0, 0, 160, 90); g.fillStyle = 'rgb(255,0,0)'; g.fillRect(10 + 40 * t, 20, 20, 20); };
</script>)";

// No canvas: a box moved by a CSS animation and a half-transparent strip (snapshot frames).
constexpr const char* kCssPage = R"(<style>
#b { position: absolute; left: 0; top: 30px; width: 20px; height: 20px; background: rgb(0,0,255); animation: go 1s linear infinite; }
#s { position: absolute; left: 0; top: 70px; width: 160px; height: 10px; background: rgba(0,255,0,0.5); }
@keyframes go { from { left: 0px; } to { left: 100px; } }
</style><div id="b"></div><div id="s"></div>)";

// Timers and the clock follow the frame's time: a square placed by Date.now() and a timer.
constexpr const char* kClockPage = R"(<canvas id="c" width="160" height="90"></canvas><script>
const g = document.getElementById('c').getContext('2d');
const start = Date.now();
let ticks = 0;
setInterval(() => { ticks += 1; }, 100);
function draw() { g.clearRect(0, 0, 160, 90); g.fillStyle = '#fff'; g.fillRect(ticks * 10, 0, 10, 10);
  g.fillRect((Date.now() - start) / 10, 50, 10, 10); g.fillRect(Math.floor(Math.random() * 150), 80, 10, 10);
  requestAnimationFrame(draw); }
requestAnimationFrame(draw);
</script>)";

TEST(PageCapture, ACanvasPageIsReadBackAtEachFramesTime) {
  auto out = render("canvas", kCanvasPage, 3);
  ASSERT_TRUE(out.result) << out.result.error();
  ASSERT_EQ(out.got->frames.size(), 3u);
  EXPECT_TRUE(out.got->finished);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(out.got->layouts[i].rgba && !out.got->layouts[i].bottom_up)
        << "the 2D canvas was read back";
    const std::uint32_t left = 10 + 4 * std::uint32_t(i);  // 40 px a second at 10 frames a second
    expect_near(pixel(out.got->frames[i], left + 1, 25), {255, 0, 0, 255}, "inside the square");
    EXPECT_EQ(pixel(out.got->frames[i], left - 1, 25)[3], 0) << "left of the square, frame " << i;
    expect_near(pixel(out.got->frames[i], left + 19, 39), {255, 0, 0, 255},
                "the square's far corner");
  }
}

TEST(PageCapture, SnapshotsFollowCssAnimationsAndKeepAlpha) {
  auto out = render("css", kCssPage, 3, 2);  // 0, 0.5 and 1 s
  ASSERT_TRUE(out.result) << out.result.error();
  ASSERT_EQ(out.got->frames.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(out.got->layouts[i].rgba) << "a snapshot";
    const std::uint32_t left = i == 1 ? 50 : 0;  // 1 s wraps back to the start
    expect_near(pixel(out.got->frames[i], left + 10, 40), {0, 0, 255, 255},
                "the box at frame " + std::to_string(i));
    expect_near(pixel(out.got->frames[i], 80, 75), {0, 255, 0, 128}, "the strip keeps its alpha");
    expect_near(pixel(out.got->frames[i], 150, 10), {0, 0, 0, 0}, "see-through ground");
  }
}

TEST(PageCapture, TheSamePageGivesTheSamePixelsInEveryRunAndBackwards) {
  auto first = render("clock-1", kClockPage, 12);
  auto second = render("clock-2", kClockPage, 12);
  ASSERT_TRUE(first.result) << first.result.error();
  ASSERT_TRUE(second.result) << second.result.error();
  ASSERT_EQ(first.got->frames.size(), 12u);
  ASSERT_EQ(second.got->frames.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i)
    EXPECT_EQ(first.got->frames[i], second.got->frames[i]) << "frame " << i;
  EXPECT_NE(first.got->frames[2], first.got->frames[9]) << "the picture changes over time";
  // At 1.1 s the timer has ticked 11 times and the clock reads 1100 ms.
  expect_near(pixel(first.got->frames[11], 115, 5), {255, 255, 255, 255}, "timer square");
  expect_near(pixel(first.got->frames[11], 115, 55), {255, 255, 255, 255}, "clock square");
}

// A page that asks for something it may not have fails the render with its reason.
TEST(PageCapture, APageIsKeptToItself) {
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(server, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);

  struct Case {
    std::string name, body, reason;
  } cases[] = {
      {"network",
       "<script>fetch('http://127.0.0.1:" + std::to_string(port) + "/x').catch(() => {});</script>",
       "connect-src"},
      {"image", "<img src=\"http://127.0.0.1:" + std::to_string(port) + "/y.png\">", "img-src"},
      {"file",
       "<script>fetch('file:///etc/passwd').then((r) => r.text()).then((t) => document.title = "
       "t);</script>",
       "connect-src"},
      {"bridge",
       "<script>fetch('ipc://localhost/project_get', {method: 'POST', body: '{}'});</script>",
       "connect-src"},
      {"loop", "<script>window.qmSeek = () => { while (true) {} };</script>",
       "took longer than 3 s at 0.00 s"},
      {"memory",
       "<script>window.qmSeek = () => { const b = new Uint8Array(4 * 1024 ** 3); for (let i = 0; i "
       "< b.length; i += 4096) b[i] = 1; window.k = b; };</script>",
       "the page used more memory than it may"},
      // Taking memory without end: ended by its size long before the frame's time limit.
      {"endless",
       "<script>window.qmSeek = () => { const keep = []; for (;;) keep.push(new Uint8Array(16 << "
       "20).fill(1)); };</script>",
       "its limit is 384 MB"},
  };
  for (const Case& c : cases) {
    auto out = render("sandbox-" + c.name, c.body, 1, 10,
                      c.name == "memory" || c.name == "endless" ? 20 : 3, 384);
    ASSERT_FALSE(out.result) << c.name << " was not stopped";
    EXPECT_NE(out.result.error().find(c.reason), std::string::npos)
        << c.name << ": " << out.result.error();
    std::printf("[ %s ] %s\n", c.name.c_str(), out.result.error().c_str());
  }
  pollfd p{server, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 200), 0) << "the server heard from a page";
  ::close(server);
}

// A page that keeps state from one moment to the next: timer ticks, its own animation-frame
// loop, random numbers, and a count of its seeks, each placing a square.
constexpr const char* kKeepingPage = R"(<canvas id="c" width="160" height="90"></canvas><script>
const g = document.getElementById('c').getContext('2d');
let ticks = 0, seeks = 0, looped = 0;
setInterval(() => { ticks += 1; }, 50);
function loop() { looped += 1; requestAnimationFrame(loop); }
requestAnimationFrame(loop);
window.qmSeek = (t) => { seeks += 1; g.clearRect(0, 0, 160, 90); g.fillStyle = '#fff';
  g.fillRect(ticks % 150, 0, 10, 10); g.fillRect(seeks % 150, 25, 10, 10); g.fillRect(looped % 150, 50, 10, 10);
  g.fillRect(Math.floor(Math.random() * 150), 75, 10, 10); };
</script>)";

// The frames of a render with one lane, with lanes taking every lanes'th frame into one sink, and
// with lanes drawing runs into sinks of their own, in that order.
struct Pooled {
  std::vector<std::vector<std::vector<std::uint8_t>>> frames;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // each run's first frame and count
  std::uint32_t joined = 0;
};

Pooled pooled(const std::string& name, const std::string& html, std::uint32_t frames) {
  Pooled out;
  ::setenv("QM_WEB_LANES", "1", 1);
  auto alone = render(name + "-alone", html, frames, 30);
  ::unsetenv("QM_WEB_LANES");
  EXPECT_TRUE(alone.result) << alone.result.error();
  out.frames.push_back(alone.got->frames);
  auto every = render(name + "-every", html, frames, 30);
  EXPECT_TRUE(every.result) << every.result.error();
  out.frames.push_back(every.got->frames);

  auto parts = std::make_shared<std::vector<std::shared_ptr<Collected>>>();
  auto runs = std::make_shared<std::vector<std::pair<std::uint32_t, std::uint32_t>>>();
  auto joined = std::make_shared<std::uint32_t>(0);
  PageRender r;
  r.html = html;
  r.folder = work(name + "-runs");
  r.run_sinks = [parts, runs](
                    std::uint32_t run, std::uint32_t first,
                    std::uint32_t count) -> std::expected<std::unique_ptr<FrameSink>, std::string> {
    EXPECT_EQ(run, parts->size()) << "runs are made in order";
    parts->push_back(std::make_shared<Collected>());
    runs->emplace_back(first, count);
    return std::make_unique<CollectingSink>(parts->back(), kW, kH);
  };
  r.join = [parts, joined](std::uint32_t n) -> std::expected<void, std::string> {
    *joined = n;
    for (const auto& part : *parts)
      if (!part->finished) return std::unexpected(std::string("joined before a run finished"));
    return {};
  };
  r.width = kW;
  r.height = kH;
  r.fps = 30;
  r.frames = frames;
  auto done = capture_thread().render(std::move(r), 120);
  EXPECT_TRUE(done) << done.error();
  std::vector<std::vector<std::uint8_t>> all;
  for (const auto& part : *parts) all.insert(all.end(), part->frames.begin(), part->frames.end());
  out.frames.push_back(std::move(all));
  out.runs = *runs;
  out.joined = *joined;
  return out;
}

// Three lanes draw a layer side by side, each in a web process of its own; the frames they give
// are exactly those of one page drawing every frame in order, for a page that keeps state (its
// lanes step through the frames they don't grab) and for one that keeps none (its lanes go
// straight to their frames).
TEST(PageCapture, LanesGiveTheFramesOfOnePageDrawingThemInOrder) {
  constexpr std::uint32_t kFrames = 61;  // three lanes: one for each started 30 frames
  for (const auto& [name, html] :
       {std::pair{"keeping", kKeepingPage}, std::pair{"styles", kCssPage}}) {
    SCOPED_TRACE(name);
    const Pooled out = pooled(name, html, kFrames);
    ASSERT_EQ(out.frames.size(), 3u);
    ASSERT_EQ(out.frames[0].size(), kFrames);
    EXPECT_NE(out.frames[0][5], out.frames[0][20]) << "the picture changes over time";
    for (std::size_t way = 1; way < 3; ++way) {
      ASSERT_EQ(out.frames[way].size(), kFrames) << (way == 1 ? "every third frame" : "runs");
      for (std::size_t i = 0; i < kFrames; ++i)
        EXPECT_EQ(out.frames[way][i], out.frames[0][i])
            << (way == 1 ? "every third frame" : "runs") << ", frame " << i;
    }
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> runs{{0, 20}, {20, 20}, {40, 21}};
    EXPECT_EQ(out.runs, runs);
    EXPECT_EQ(out.joined, 3u);
  }
}

// A canvas page that puts a box of the page itself over its canvas from 1 s on: its frames are
// read back from the canvas until then, and painted as snapshots after, whichever lane meets
// the box first (a lane reading its canvas doesn't show its page until a frame needs it).
constexpr const char* kBoxLaterPage = R"(<canvas id="c" width="160" height="90"></canvas>
<div id="d" style="position: absolute; left: 100px; top: 50px; width: 30px; height: 30px; background: rgb(0,0,255); display: none"></div><script>
const g = document.getElementById('c').getContext('2d');
window.qmSeek = (t) => { g.clearRect(0, 0, 160, 90); g.fillStyle = 'rgb(255,0,0)'; g.fillRect(10 + 40 * t, 10, 20, 20);
  document.getElementById('d').style.display = t >= 1 ? 'block' : 'none'; };
</script>)";

TEST(PageCapture, APageThatNeedsSnapshotsPartWayIsPaintedFromThen) {
  constexpr std::uint32_t kFrames = 61;
  const Pooled out = pooled("box-later", kBoxLaterPage, kFrames);
  ASSERT_EQ(out.frames.size(), 3u);
  ASSERT_EQ(out.frames[0].size(), kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const std::uint32_t left = 10 + std::uint32_t(40 * i / 30);
    expect_near(pixel(out.frames[0][i], left + 10, 20), {255, 0, 0, 255}, "the canvas's square");
    if (i < 30)
      EXPECT_EQ(pixel(out.frames[0][i], 115, 65)[3], 0) << "no box yet";
    else
      expect_near(pixel(out.frames[0][i], 115, 65), {0, 0, 255, 255}, "the box");
    for (std::size_t way = 1; way < 3; ++way)
      EXPECT_EQ(out.frames[way][i], out.frames[0][i]) << "way " << way;
  }
}

TEST(PageCapture, ARunsSinkThatCantBeMadeOrJoinedFailsTheRender) {
  for (const bool at_join : {false, true}) {
    PageRender r;
    r.html = kCanvasPage;
    r.folder = work(at_join ? "runs-join" : "runs-sink");
    r.run_sinks = [at_join](
                      std::uint32_t run, std::uint32_t,
                      std::uint32_t) -> std::expected<std::unique_ptr<FrameSink>, std::string> {
      if (!at_join && run == 1) return std::unexpected(std::string("no room for run 1"));
      return std::make_unique<CollectingSink>(std::make_shared<Collected>(), kW, kH);
    };
    r.join = [](std::uint32_t) -> std::expected<void, std::string> {
      return std::unexpected(std::string("can't join"));
    };
    r.width = kW;
    r.height = kH;
    r.fps = 30;
    r.frames = 40;
    auto done = capture_thread().render(std::move(r), 120);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), at_join ? "can't join" : "no room for run 1");
  }
}

// Kills (as a crash would) every web process this program started since `before` when the
// sink is handed one of the frames named, then keeps the frame.
class CrashingSink final : public FrameSink {
 public:
  CrashingSink(std::shared_ptr<Collected> into, std::vector<pid_t> before,
               std::vector<std::size_t> at)
      : inner_(std::move(into), kW, kH), before_(std::move(before)), at_(std::move(at)) {}
  std::expected<void, std::string> frame(std::span<const std::uint8_t> pixels,
                                         const PixelLayout& layout) override {
    if (std::find(at_.begin(), at_.end(), written_++) != at_.end())
      for (const pid_t process : own_web_processes())
        if (std::find(before_.begin(), before_.end(), process) == before_.end())
          ::kill(process, SIGKILL);
    return inner_.frame(pixels, layout);
  }
  std::expected<void, std::string> finish() override { return inner_.finish(); }

 private:
  CollectingSink inner_;
  std::vector<pid_t> before_;
  std::vector<std::size_t> at_;
  std::size_t written_ = 0;
};

// A lane whose web process crashes mid-run gets one fresh page, stepped again from the start:
// the frames are still exactly those of one page drawing them all in order, for a page read
// back from its canvas and one taken by snapshots. A second crash fails the render with its
// reason. (One lane, so the process killed is the lane's; it is at most eight frames ahead of
// the frame being written, so it is still drawing.)
TEST(PageCapture, ALaneWhoseWebProcessCrashesStartsOnceAgainOnAFreshPage) {
  constexpr std::uint32_t kFrames = 41;
  struct Case {
    const char* name;
    const char* html;
    std::vector<std::size_t> kill_at;
    const char* error;  // none: the render succeeds
  } cases[] = {
      {"crash-keeping", kKeepingPage, {10}, nullptr},
      {"crash-styles", kCssPage, {10}, nullptr},
      {"crash-twice", kKeepingPage, {6, 25}, "the page's web process crashed"},
  };
  ::setenv("QM_WEB_LANES", "1", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto alone = render(std::string(c.name) + "-alone", c.html, kFrames, 30);
    ASSERT_TRUE(alone.result) << alone.result.error();
    ASSERT_EQ(alone.got->frames.size(), kFrames);

    auto got = std::make_shared<Collected>();
    PageRender r;
    r.html = c.html;
    r.folder = work(c.name);
    r.run_sinks = [got, before = own_web_processes(), at = c.kill_at](
                      std::uint32_t, std::uint32_t,
                      std::uint32_t) -> std::expected<std::unique_ptr<FrameSink>, std::string> {
      return std::make_unique<CrashingSink>(got, before, at);
    };
    r.join = [](std::uint32_t) -> std::expected<void, std::string> { return {}; };
    r.width = kW;
    r.height = kH;
    r.fps = 30;
    r.frames = kFrames;
    auto done = capture_thread().render(std::move(r), 120);
    if (c.error) {
      ASSERT_FALSE(done) << "a second crash fails the render";
      EXPECT_EQ(done.error(), c.error);
      continue;
    }
    ASSERT_TRUE(done) << done.error();
    ASSERT_EQ(got->frames.size(), kFrames);
    for (std::size_t i = 0; i < kFrames; ++i)
      EXPECT_EQ(got->frames[i], alone.got->frames[i]) << "frame " << i;
  }
  ::unsetenv("QM_WEB_LANES");
}

// A square that moves for half a second, stands still for half a second (its last moving frame
// included), moves for six frames and then stands still: frames 15 to 30 and 36 to 63 are one
// picture each.
constexpr const char* kPausingPage = R"(<canvas id="c" width="160" height="90"></canvas><script>
const g = document.getElementById('c').getContext('2d');
window.qmSeek = (t) => { const f = Math.round(t * 30); const x = f < 15 ? f : f < 30 ? 15 : f < 36 ? f - 15 : 21;
  g.clearRect(0, 0, 160, 90); g.fillStyle = '#f80'; g.fillRect(10 + 4 * x, 20, 20, 20); };
</script>)";

// Every frame of a see-through video as ffmpeg's libvpx decoder reads it, straight RGBA.
std::vector<std::vector<std::uint8_t>> ffmpeg_frames(const fs::path& video) {
  const std::string command =
      "ffmpeg -v error -c:v libvpx-vp9 -i '" + video.string() + "' -pix_fmt rgba -f rawvideo -";
  FILE* out = ::popen(command.c_str(), "r");
  EXPECT_NE(out, nullptr);
  std::vector<std::vector<std::uint8_t>> frames;
  if (!out) return frames;
  std::vector<std::uint8_t> frame(std::size_t(kW) * kH * 4);
  while (std::fread(frame.data(), 1, frame.size(), out) == frame.size()) frames.push_back(frame);
  EXPECT_EQ(::pclose(out), 0);
  return frames;
}

// A layer's video is noted with the runs of frames that repeat the one before them, exactly,
// across the seams of the lanes' runs (three lanes: runs start at frames 21 and 42, inside the
// still stretches); a layer that never stands still gets no note.
TEST(PageCapture, ALayersStillFramesAreNotedBesideItsVideo) {
  const struct Case {
    const char* name;
    const char* html;
    const char* holds;  // empty: no note
  } cases[] = {{"holds-pausing", kPausingPage, "15 30\n36 63\n"},
               {"holds-moving", kCanvasPage, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qm_core::logic::CodeRender job;
    job.page = c.html;
    job.key = "00000000000000bb";
    job.width = kW;
    job.height = kH;
    job.fps = 30;
    job.frames = 64;
    const fs::path folder = work(c.name);
    auto request = code_layer_request(job, folder, ScreenVideos::ready);
    ASSERT_TRUE(request) << request.error();
    auto done = capture_thread().render(std::move(*request), 120);
    ASSERT_TRUE(done) << done.error();
    const fs::path video = folder / "frames.webm";
    EXPECT_TRUE(fs::is_regular_file(video));
    EXPECT_EQ(qm_engine::code::FrameHolds::read(video).text(), c.holds);
    EXPECT_EQ(fs::exists(qm_engine::code::holds_file(video)), *c.holds != 0);
    EXPECT_FALSE(fs::exists(folder / "frames.holds.part"));
    // ffmpeg's reading of the video: every frame, each the picture of its time.
    const auto decoded = ffmpeg_frames(video);
    ASSERT_EQ(decoded.size(), std::size_t(job.frames));
    if (c.html != kPausingPage) continue;
    // The layer's own reader reads the same pictures: a frame, a held one, the frame after a
    // hold, and one held to the end.
    qm_engine::code::CodeFrames reader{[](qm_engine::code::FrameJob) { return false; }};
    for (std::uint32_t f : {3u, 20u, 31u, 33u, 50u, 63u}) {
      const auto got = reader.frame(qm_engine::code::frames_key(video.string(), f));
      ASSERT_TRUE(got) << "frame " << f;
      ASSERT_EQ(got->pixels.size(), decoded[f].size());
      int worst = 0;
      for (std::size_t i = 0; i < got->pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(got->pixels[i]) - int(decoded[f][i])));
      EXPECT_LE(worst, 3) << "frame " << f;
    }
    for (std::uint32_t f = 0; f < job.frames; ++f) {
      const std::uint32_t x = f < 15 ? f : f < 30 ? 15 : f < 36 ? f - 15 : 21, left = 10 + 4 * x;
      const auto inside = pixel(decoded[f], left + 10, 30);
      const std::array<int, 4> orange{255, 136, 0, 255};
      for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(inside[k], orange[k], 10) << "the square at frame " << f;
      EXPECT_LE(pixel(decoded[f], left - 3, 30)[3], 8) << "left of the square at frame " << f;
      EXPECT_LE(pixel(decoded[f], left + 23, 30)[3], 8) << "right of the square at frame " << f;
    }
  }
}

TEST(PageCapture, WithoutASinkFramesArePngFilesAndTheLibraryIsInstalled) {
  PageRender r;
  r.html = kCssPage;
  r.folder = work("png") / "job";
  r.width = kW;
  r.height = kH;
  r.fps = 2;
  r.frames = 2;
  auto done = capture_thread().render(std::move(r), 120);
  ASSERT_TRUE(done) << done.error();
  const fs::path job = fs::path(QM_TEST_WORK_DIR) / "capture" / "png" / "job";
  EXPECT_TRUE(fs::exists(job / "page.html"));
  EXPECT_TRUE(fs::exists(job / "00000.png"));
  EXPECT_TRUE(fs::exists(job / "00001.png"));
  EXPECT_FALSE(fs::exists(job / "00002.png"));
  EXPECT_TRUE(fs::exists(job.parent_path() / "lib" / "three-addons" / "studio.js"));
}

TEST(PageCapture, NoFramesStillFinishesTheSink) {
  auto out = render("none", kCanvasPage, 0);
  ASSERT_TRUE(out.result) << out.result.error();
  EXPECT_TRUE(out.got->frames.empty());
  EXPECT_TRUE(out.got->finished);
}

namespace live {

struct Ended {
  std::mutex lock;
  std::condition_variable changed;
  std::optional<std::expected<void, std::string>> outcome;

  qm_engine::code::CodePageRenderer::RenderDone done() {
    return [this](std::expected<void, std::string> r) {
      std::scoped_lock guard(lock);
      outcome = std::move(r);
      changed.notify_all();
    };
  }
  std::expected<void, std::string> wait() {
    std::unique_lock guard(lock);
    if (!changed.wait_for(guard, std::chrono::seconds(120), [&] { return outcome.has_value(); }))
      return std::unexpected(std::string("the render never ended"));
    return *outcome;
  }
};

qm_core::logic::CodeRender layer(const char* html, std::uint32_t frames) {
  qm_core::logic::CodeRender job;
  job.page = html;
  job.key = "00000000000000cc";
  job.width = kW;
  job.height = kH;
  job.fps = 30;
  job.frames = frames;
  return job;
}

}  // namespace live

// A layer drawn beside an export hands each frame over as it is captured, in order: exactly the
// frames of one page drawing them all (for a page that keeps state, and for one that stands
// still at times, whose repeated frames are the very picture of their run's first), and the
// video kept for later drawings is the one a render drawing its runs side by side makes, with
// the same note of its still frames.
TEST(PageCapture, ALiveLayerHandsOverTheFramesOfOnePageAndKeepsTheSameVideo) {
  constexpr std::uint32_t kFrames = 64;  // three lanes, and three runs of the video
  for (const auto& [name, html] :
       {std::pair{"live-keeping", kKeepingPage}, std::pair{"live-pausing", kPausingPage}}) {
    SCOPED_TRACE(name);
    const auto job = live::layer(html, kFrames);
    ::setenv("QM_WEB_LANES", "1", 1);
    const auto alone = render(std::string(name) + "-alone", html, kFrames, 30);
    ::unsetenv("QM_WEB_LANES");
    ASSERT_TRUE(alone.result) << alone.result.error();
    const fs::path side_by_side = work(std::string(name) + "-runs");
    auto request = code_layer_request(job, side_by_side);
    ASSERT_TRUE(request) << request.error();
    const auto drawn = capture_thread().render(std::move(*request), 120);
    ASSERT_TRUE(drawn) << drawn.error();

    const fs::path folder = work(name);
    auto frames =
        std::make_shared<qm_engine::code::LiveFrames>(kFrames, 30, folder / "frames.webm");
    live::Ended ended;
    const auto stop = start_live_code_layer(job, folder, frames, ended.done());
    std::vector<qm_engine::code::LiveFrames::Got> got;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
      auto frame = frames->wait(i);
      ASSERT_TRUE(frame && frame->picture) << "frame " << i;
      got.push_back(*frame);
    }
    const auto outcome = ended.wait();
    ASSERT_TRUE(outcome) << outcome.error();
    for (std::uint32_t i = 0; i < kFrames; ++i) {
      EXPECT_EQ(got[i].picture->pixels, alone.got->frames[i]) << "frame " << i;
      EXPECT_EQ(got[i].picture->width, kW);
      const bool repeats = i > 0 && alone.got->frames[i] == alone.got->frames[i - 1];
      EXPECT_EQ(got[i].shown, repeats ? got[i - 1].shown : i) << "frame " << i;
      if (repeats) {
        EXPECT_EQ(got[i].picture, got[i - 1].picture) << "frame " << i;
      }
    }
    // The same packets (the files differ only in the muxer's random segment id).
    EXPECT_EQ(fs::file_size(folder / "frames.webm"), fs::file_size(side_by_side / "frames.webm"));
    EXPECT_EQ(ffmpeg_frames(folder / "frames.webm"), ffmpeg_frames(side_by_side / "frames.webm"));
    EXPECT_EQ(qm_engine::code::FrameHolds::read(folder / "frames.webm").text(),
              qm_engine::code::FrameHolds::read(side_by_side / "frames.webm").text());
    EXPECT_EQ(qm_engine::code::FrameHolds::read(folder / "frames.webm").empty(),
              html != kPausingPage);
  }
}

// An export stopped (cancelled, or failed) while the layer's page waits for it to take the
// frames: the render ends with the reason, and none of its web processes stays behind. Layers
// drawn at the same time share the lanes: three layers open one web process each.
TEST(PageCapture, StoppingALiveLayerLeavesNoWebProcessBehind) {
  for (const auto& [sharing, processes] : {std::pair{1u, 3u}, std::pair{3u, 1u}}) {
    SCOPED_TRACE(sharing);
    const std::vector<pid_t> before = own_web_processes();
    const auto started_since = [&] {
      std::vector<pid_t> started;
      for (const pid_t process : own_web_processes())
        if (std::find(before.begin(), before.end(), process) == before.end())
          started.push_back(process);
      return started;
    };
    const fs::path folder = work("live-stopped");
    auto frames =
        std::make_shared<qm_engine::code::LiveFrames>(300, 30, folder / "frames.webm", sharing);
    live::Ended ended;
    const auto stop =
        start_live_code_layer(live::layer(kCanvasPage, 300), folder, frames, ended.done());
    for (std::uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(frames->wait(i)) << "frame " << i;
    EXPECT_EQ(started_since().size(), processes) << "a web process for each lane";
    frames->stop();
    stop("the export stopped");
    const auto outcome = ended.wait();
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().ends_with("the export stopped")) << outcome.error();
    for (int tries = 0; tries < 200 && !started_since().empty(); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(started_since().empty()) << started_since().size() << " web processes left";
    EXPECT_FALSE(fs::exists(folder / "frames.webm"));
  }
}

}  // namespace
}  // namespace qm_web
