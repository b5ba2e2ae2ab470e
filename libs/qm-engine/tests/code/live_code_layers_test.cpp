// Code layers drawn beside an export: the export's frames take each layer's frames as its page
// hands them over, the page never runs more than a few frames ahead of them, the layer's video
// is still kept for later drawings, and a page that fails or is stopped meanwhile is answered
// as though it had been drawn first.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "compositor/references.hpp"
#include "qm/engine/code/code_cache.hpp"
#include "qm/engine/code/code_frame_cache.hpp"
#include "qm/engine/code/code_frames.hpp"
#include "qm/engine/code/code_render.hpp"
#include "qm/engine/code/live_frames.hpp"
#include "qm/engine/encode/webm_alpha.hpp"

namespace qm_engine::code {
namespace {

namespace fs = std::filesystem;
namespace clip = qm_core::model::clip;
namespace ref = qm_engine::compositor::testing;
using qm_core::logic::CodeRender;

// Frame i of a 16 x 16 layer: one opaque colour, red 10 * i, except frames 6 to 9, which all
// show frame 5's picture.
Frame picture_of(std::uint32_t i) {
  const std::uint32_t shown = i >= 6 && i <= 9 ? 5 : i;
  Frame f{std::vector<std::uint8_t>(16 * 16 * 4), 16, 16};
  for (std::size_t p = 0; p < f.pixels.size(); p += 4) {
    f.pixels[p] = std::uint8_t(10 * shown);
    f.pixels[p + 3] = 255;
  }
  return f;
}

// A page renderer that draws on a thread of its own, as the page capture does: each frame goes
// to the live frames, then into the layer's video. It can fail at a frame, or hang there until
// it is stopped.
class ThreadPages final : public CodePageRenderer {
 public:
  std::optional<std::uint32_t> fail_at, hang_at;
  std::atomic<int> starts{0};
  std::atomic<std::uint32_t> handed{0};  // frames handed over so far
  std::atomic<bool> stopped{false};
  std::atomic<std::uint32_t> sharing{0};  // as the last layer started was told

  // Waits (the test's deadline aside) until a page hangs at `hang_at`.
  bool wait_hanging() {
    std::unique_lock guard(lock_);
    return wake_.wait_for(guard, std::chrono::seconds(60), [&] { return hanging_; });
  }

  ~ThreadPages() override {
    for (auto& t : threads_) t.join();
  }
  std::optional<std::string> unavailable() const override { return std::nullopt; }
  std::expected<void, std::string> render(const CodeRender&, const fs::path&) override {
    return std::unexpected(std::string("drawn whole"));
  }
  std::function<void(std::string)> start(const CodeRender& job, const fs::path& folder,
                                         std::shared_ptr<LiveFrames> frames,
                                         RenderDone done) override {
    ++starts;
    stopped = false;
    sharing = frames->sharing();
    threads_.emplace_back([this, job, folder, frames, done] { done(draw(job, folder, *frames)); });
    return [this](std::string) {
      std::scoped_lock guard(lock_);
      stopped = true;
      wake_.notify_all();
    };
  }

 private:
  std::expected<void, std::string> draw(const CodeRender& job, const fs::path& folder,
                                        LiveFrames& frames) {
    auto w = encode::alpha::AlphaVideoWriter::open((folder / "frames.webm").string(), 16, 16,
                                                   job.fps, true);
    if (!w) return std::unexpected(encode::to_text(w.error()));
    std::shared_ptr<const Frame> last;
    for (std::uint32_t i = 0; i < job.frames; ++i) {
      if (hang_at == i) {
        std::unique_lock guard(lock_);
        hanging_ = true;
        wake_.notify_all();
        wake_.wait(guard, [&] { return stopped.load(); });
        hanging_ = false;
        return std::unexpected(std::string("the export stopped"));
      }
      if (fail_at == i)
        return std::unexpected("the page failed at " + std::to_string(i) + ": boom");
      auto made = std::make_shared<const Frame>(picture_of(i));
      const bool repeats = last && *last == *made;
      if (!repeats) last = made;
      if (!frames.put(last, repeats)) return std::unexpected(std::string("the export stopped"));
      handed = i + 1;
      if (auto wrote = w->write_rgba_frame(last->pixels); !wrote)
        return std::unexpected(encode::to_text(wrote.error()));
    }
    if (auto finished = std::move(*w).finish(); !finished)
      return std::unexpected(encode::to_text(finished.error()));
    return {};
  }

  std::mutex lock_;
  std::condition_variable wake_;
  bool hanging_ = false;
  std::vector<std::thread> threads_;
};

// A 16 x 16 layer of 40 frames at 10 a second, its page named `name`.
qm_core::model::project::Project live_project(const std::string& name) {
  qm_core::model::project::Project p;
  p.frame_rate = 10;
  auto c = clip::Clip::make(clip::ClipKind::Shape, clip::TrackKind::Shapes, qm_core::Time{},
                            qm_core::Time{4'000'000});
  c.content = clip::ClipContent{std::in_place_type<clip::CodeContent>};
  std::get<clip::CodeContent>(*c.content).html = "<p>" + name + "</p>";
  c.transform.width = 16.0f / 1920;
  c.transform.height = 16.0f / 1080;
  p.timeline.clips.push_back(c);
  return p;
}

std::int64_t middle_of(std::uint32_t frame) { return (std::int64_t(frame) * 2 + 1) * 50'000; }

class LiveCodeLayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each run of a test a page of its own: a failed layer is remembered by the process.
    static int runs = 0;
    const std::string name =
        ::testing::UnitTest::GetInstance()->current_test_info()->name() + std::to_string(runs++);
    cache = ref::work_dir() / ("live-code-" + name);
    fs::remove_all(cache);
    set_code_cache_dir(cache);
    pages = std::make_shared<ThreadPages>();
    set_code_page_renderer(pages);
    project = live_project(name);
    job = *qm_core::logic::code_layer::inputs(project, project.timeline.clips[0]);
  }
  void TearDown() override { set_code_page_renderer(nullptr); }

  // The folders left in the cache besides the lock files.
  std::vector<std::string> left() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(cache))
      if (e.path().extension() != ".lock" && e.path().filename() != "fonts")
        names.push_back(e.path().filename().string());
    return names;
  }

  fs::path cache;
  std::shared_ptr<ThreadPages> pages;
  qm_core::model::project::Project project;
  CodeRender job;
};

// The export reads every frame in order as it is drawn; held frames show their run's first
// picture; a frame asked for again out of order comes from the finished video; and once settled
// the layer is in place for later drawings.
TEST_F(LiveCodeLayersTest, AnExportTakesTheFramesAsThePageDrawsThem) {
  {
    LiveCodeLayers live(project);
    ASSERT_EQ(live.live(), 1u);
    EXPECT_TRUE(live.warnings().empty());
    const auto stand_in = code_frames_file(job);
    ASSERT_TRUE(stand_in);
    EXPECT_FALSE(finished_code_frames_file(job));
    EXPECT_TRUE(fs::is_regular_file(*stand_in))
        << "the drawing finds a video to read the layer through";
    std::shared_ptr<const sprite::Picture> held;
    for (std::uint32_t i = 0; i < job.frames; ++i) {
      SCOPED_TRACE(i);
      const std::int64_t t = held_code_frame_time(*stand_in, middle_of(i));
      EXPECT_EQ(t, middle_of(i >= 6 && i <= 9 ? 5 : i))
          << "a held frame is drawn at its run's first";
      // The page runs ahead of the export by a few frames at most.
      EXPECT_LE(pages->handed.load(), i + LiveFrames::kAhead + 1);
      const auto got = code_layer_picture(stand_in->string(), t, 64);
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, picture_of(i)) << "the captured picture itself";
      if (i == 5) held = got;
      if (i > 5 && i <= 9) {
        EXPECT_EQ(got, held) << "the same picture, not a copy";
      }
    }
    // Backwards: read from the layer's finished video (see-through VP9, within its loss).
    const auto again =
        code_layer_picture(stand_in->string(), held_code_frame_time(*stand_in, middle_of(3)), 64);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->pixels.size(), picture_of(3).pixels.size());
    EXPECT_NEAR(again->pixels[0], 30, 4);
    EXPECT_TRUE(live.settle());
    EXPECT_FALSE(live.failed());
    EXPECT_EQ(code_frames_file(job), finished_code_frames_file(job));
  }
  ASSERT_TRUE(finished_code_frames_file(job));
  EXPECT_EQ(left(), std::vector<std::string>{job.key}) << "no stand-in or part folder stays";
  EXPECT_FALSE(code_layers_pending(project));
  EXPECT_TRUE(render_code_layers(project).empty());
  EXPECT_EQ(pages->starts.load(), 1);
}

// A page that fails while the export runs fails that attempt; the attempt made after it finds
// the layer failed and answers its warning without drawing it again, as a layer that failed
// before the export began would be answered. Nothing of the layer stays.
TEST_F(LiveCodeLayersTest, APageThatFailsMeanwhileIsAnsweredAsThoughItFailedFirst) {
  pages->fail_at = 12;
  const std::vector<std::string> want{"A graphic didn't render: the page failed at 12: boom"};
  {
    LiveCodeLayers live(project);
    const auto stand_in = code_frames_file(job);
    ASSERT_TRUE(stand_in);
    for (std::uint32_t i = 0; i < 12; ++i)
      ASSERT_TRUE(code_layer_picture(stand_in->string(), middle_of(i), 64)) << i;
    EXPECT_FALSE(code_layer_picture(stand_in->string(), middle_of(12), 64))
        << "no frame past the failure";
    EXPECT_TRUE(live.failed());
    EXPECT_FALSE(live.settle());
  }
  LiveCodeLayers again(project);
  EXPECT_EQ(again.live(), 0u);
  EXPECT_EQ(again.warnings(), want);
  EXPECT_EQ(render_code_layers(project), want);
  EXPECT_EQ(pages->starts.load(), 1);
  EXPECT_FALSE(code_frames_file(job));
  EXPECT_TRUE(left().empty());
}

// An export stopped while it waits on a page that hangs: the stop ends the wait at once, the
// page is stopped, nothing of it stays, and the layer isn't taken for failed: it is drawn
// again next time. An export that ends without settling its layers (it failed) stops their
// pages the same way.
TEST_F(LiveCodeLayersTest, AStoppedExportStopsItsPagesAndKeepsNothing) {
  pages->hang_at = 3;
  {
    std::stop_source cancel;
    LiveCodeLayers live(project, cancel.get_token());
    const auto stand_in = code_frames_file(job);
    ASSERT_TRUE(stand_in);
    ASSERT_TRUE(code_layer_picture(stand_in->string(), middle_of(2), 64));
    // The stop comes once the page hangs; the picture asked for below waits on that page.
    std::jthread canceller([&] {
      EXPECT_TRUE(pages->wait_hanging());
      cancel.request_stop();
    });
    EXPECT_FALSE(code_layer_picture(stand_in->string(), middle_of(3), 64))
        << "the wait ends with the stop";
    EXPECT_FALSE(live.failed()) << "stopped, not failed";
  }
  EXPECT_TRUE(pages->stopped.load()) << "the page was stopped";
  EXPECT_TRUE(left().empty());
  EXPECT_TRUE(code_layers_pending(project));

  EXPECT_EQ(pages->sharing.load(), 1u);

  // Two layers drawn at the same time share the capture's lanes.
  pages->hang_at.reset();
  auto second = project.timeline.clips[0];
  std::get<clip::CodeContent>(*second.content).html += "<p>second</p>";
  project.timeline.clips.push_back(second);
  {
    LiveCodeLayers live(project);
    EXPECT_EQ(live.live(), 2u);
    const auto stand_in = code_frames_file(job);
    ASSERT_TRUE(stand_in);
    ASSERT_TRUE(code_layer_picture(stand_in->string(), middle_of(0), 64));
  }
  EXPECT_EQ(pages->starts.load(), 3);
  EXPECT_EQ(pages->sharing.load(), 2u);
  EXPECT_TRUE(pages->stopped.load());
  EXPECT_TRUE(left().empty());
  EXPECT_TRUE(code_layers_pending(project));
}

}  // namespace
}  // namespace qm_engine::code
