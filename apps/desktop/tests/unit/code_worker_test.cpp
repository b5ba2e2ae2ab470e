// The code layers' render worker with a capture of its own making: which layer it draws first,
// one render per shared page, what a missing picture, a failed or a never-ending capture leave
// behind, and what the export queue waits for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <fstream>
#include <thread>

#include "app/code_wait.hpp"
#include "commands/storage/storage_commands.hpp"
#include "code/code_worker.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/engine/code/code_cache.hpp"
#include "state/app_state.hpp"
#include "support/test_app.hpp"

namespace qm_desktop::code {
namespace {

namespace fs = std::filesystem;
namespace clip = qm_core::model::clip;
using qm_core::model::project::Project;

clip::Clip code_clip(std::string html, std::int64_t start_us, std::int64_t duration_us) {
  clip::Clip c;
  c.id = qm_core::ClipId::random();
  c.content = clip::ClipContent{std::in_place_type<clip::CodeContent>};
  std::get<clip::CodeContent>(*c.content).html = std::move(html);
  c.start = qm_core::Time{start_us};
  c.duration = qm_core::Time{duration_us};
  c.transform.width = 160.0f / 1920;
  c.transform.height = 90.0f / 1080;
  return c;
}

std::string key_of(const Project& p, std::size_t clip) {
  return qm_core::logic::code_layer::inputs(p, p.timeline.clips.at(clip))->key;
}

class CodeWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cache = t.base / "cache" / "code";
    qm_engine::code::set_code_cache_dir(cache);
    qm_engine::code::set_code_gallery_dir(t.base / "gallery");
    auto& r = code_job_registry();
    std::scoped_lock guard(r.lock);
    r.started.clear();
    r.failed.clear();
  }

  void open(Project p) {
    project = p;
    ASSERT_TRUE(t.app->state().open_document(qm_core::edit::Document(std::move(p)), std::nullopt));
  }

  // A capture that answers at once: frames written (a file that stands for them) or `fail`.
  void use_capture(std::optional<std::string> fail = std::nullopt) {
    t.app->code().set_capture([this, fail](const CodeRender& job, const fs::path& folder,
                                           CaptureProgress progress,
                                           CaptureDone done) -> CaptureStop {
      drawn.push_back(job.key);
      pages.push_back(job.page);
      progress(1.0f);
      if (fail) {
        done(std::unexpected(*fail));
      } else {
        std::ofstream(folder / "frames.webm") << "frames";
        done({});
      }
      return nullptr;
    });
  }

  // The events of that name sent since `from` events.
  std::vector<nlohmann::json> events(std::string_view name, std::size_t from = 0) {
    std::vector<nlohmann::json> out;
    const auto all = t.shell.events();
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i].name == name) out.push_back(all[i].payload);
    return out;
  }

  // Renders what the worker picks, until it picks nothing.
  void drain() {
    for (int i = 0; i < 10; ++i) {
      auto job = t.app->code().next_job();
      if (!job) return;
      t.app->code().render(*job);
    }
    FAIL() << "the worker kept picking layers";
  }

  testing::TestApp t;
  fs::path cache;
  Project project;
  std::vector<std::string> drawn;
  std::vector<std::string> pages;
};

TEST_F(CodeWorkerTest, TheLayerNearestThePlayheadIsPickedFirst) {
  Project p;
  p.frame_rate = 10;
  p.timeline.clips.push_back(code_clip("<p>one</p>", 0, 1'000'000));          // 0 .. 1 s
  p.timeline.clips.push_back(code_clip("<p>two</p>", 3'000'000, 1'000'000));  // 3 .. 4 s
  p.timeline.clips.push_back(code_clip("<p>three</p>", 5'000'000, 500'000));  // 5 .. 5.5 s
  struct Row {
    std::int64_t playhead_us;
    std::size_t first;
  };
  // Under the playhead; the next to start; past all of them the latest end; between two, ahead
  // beats behind however near.
  for (const Row row : {Row{500'000, 0}, Row{1'000'000, 1}, Row{2'900'000, 1}, Row{9'000'000, 2},
                        Row{4'100'000, 2}}) {
    const auto job = pick_code_job(p, row.playhead_us);
    ASSERT_TRUE(job) << row.playhead_us;
    EXPECT_EQ(job->key, key_of(p, row.first)) << row.playhead_us;
  }
  // Layers in hand or failed here are passed over; with none left there is nothing to pick.
  {
    auto& r = code_job_registry();
    std::scoped_lock guard(r.lock);
    r.started.insert(key_of(p, 0));
    r.failed.insert(key_of(p, 1));
  }
  EXPECT_EQ(pick_code_job(p, 0)->key, key_of(p, 2));
  EXPECT_TRUE(code_layers_pending(p));  // the started one still counts
}

TEST_F(CodeWorkerTest, LayersRenderOnceIntoTheirFolderAndAreThenDone) {
  use_capture();
  Project p;
  p.frame_rate = 10;
  p.timeline.clips.push_back(code_clip("<p>same</p>", 0, 1'000'000));
  p.timeline.clips.push_back(code_clip("<p>same</p>", 2'000'000, 1'000'000));
  p.timeline.clips.push_back(code_clip("<p>other</p>", 4'000'000, 1'000'000));
  open(p);
  EXPECT_TRUE(t.app->code().open_project_pending());
  drain();
  // Two clips of one page share a key and a render.
  EXPECT_EQ(drawn, (std::vector<std::string>{key_of(p, 0), key_of(p, 2)}));
  for (const std::size_t c : {0u, 2u}) {
    EXPECT_TRUE(fs::exists(cache / key_of(p, c) / "done"));
    EXPECT_TRUE(fs::exists(cache / key_of(p, c) / "frames.webm"));
  }
  EXPECT_FALSE(t.app->code().open_project_pending());
  const auto rendered = events("code:rendered");
  ASSERT_EQ(rendered.size(), 2u);
  EXPECT_EQ(rendered[0], (nlohmann::json{{"key", key_of(p, 0)}}));
  EXPECT_EQ(events("task:progress").at(0),
            (nlohmann::json{{"tool", "code_render"}, {"progress", 1.0}}));

  // A folder finished by another process is left alone, without an event; a folder whose
  // "done" went is drawn again.
  const auto before = t.shell.events().size();
  t.app->code().render(*qm_core::logic::code_layer::inputs(p, p.timeline.clips[0]));
  EXPECT_EQ(t.shell.events().size(), before);
  fs::remove(cache / key_of(p, 2) / "done");
  EXPECT_TRUE(t.app->code().open_project_pending());
  drain();
  EXPECT_EQ(drawn.back(), key_of(p, 2));
  EXPECT_EQ(drawn.size(), 3u);
}

TEST_F(CodeWorkerTest, ALayerAnotherProcessIsRenderingIsLeftForLater) {
  use_capture();
  Project p;
  p.timeline.clips.push_back(code_clip("<p>locked</p>", 0, 1'000'000));
  open(p);
  fs::create_directories(cache);
  const int held =
      ::open((cache / (key_of(p, 0) + ".lock")).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(held, 0);
  // flock locks belong to the open file: a second open of the same file in this process
  // conflicts with it as another process's would.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  t.app->code().render(*t.app->code().next_job());
  EXPECT_TRUE(drawn.empty());
  EXPECT_TRUE(t.app->code().open_project_pending());
  ::close(held);
  drain();
  EXPECT_EQ(drawn.size(), 1u);
}

// A frame drawn for an agent waits while the open project's code layers still render: until they
// are done, or until its limit has passed, and not at all when nothing can render them.
TEST_F(CodeWorkerTest, AgentFramesWaitForTheCodeLayersWithinALimit) {
  using namespace std::chrono_literals;
  using clock = std::chrono::steady_clock;
  Project p;
  p.timeline.clips.push_back(code_clip("<p>waited for</p>", 0, 1'000'000));
  open(p);
  ASSERT_TRUE(t.app->code().open_project_pending());
  EXPECT_TRUE(app::wait_for_code_layers(t.app->code(), 10ms, 10s))
      << "without a capture nothing renders them";

  use_capture();
  auto start = clock::now();
  EXPECT_FALSE(app::wait_for_code_layers(t.app->code(), 10ms, 200ms));
  EXPECT_GE(clock::now() - start, 200ms);

  // The frame waits on another thread while the layers are rendered: the wait goes on until the
  // render and ends with it.
  auto waited = std::async(std::launch::async,
                           [this] { return app::wait_for_code_layers(t.app->code(), 10ms, 60s); });
  EXPECT_EQ(waited.wait_for(0ms), std::future_status::timeout) << "the layers aren't rendered yet";
  drain();
  EXPECT_TRUE(waited.get());
  EXPECT_EQ(drawn.size(), 1u);
  EXPECT_TRUE(app::wait_for_code_layers(t.app->code(), 10ms, 0ms)) << "nothing left to wait for";
}

TEST_F(CodeWorkerTest, FailuresLeaveNoFolderAndAreNotTriedAgain) {
  struct Row {
    std::string html;
    std::optional<std::string> fail;  // the capture's answer
    bool hangs = false;               // the capture never answers
    std::string event;
    nlohmann::json payload_message;  // null: the event has an empty object
  };
  const std::vector<Row> rows = {
      {"<img src=\"code/pictures/gone.png\">", std::nullopt, false, "code:missing", nullptr},
      {"<p>broken</p>", "the page failed at 0.00 s: Error: nope", false, "code:error",
       "the page failed at 0.00 s: Error: nope"},
      {"<p>forever</p>", std::nullopt, true, "code:error", "rendering took too long"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.html);
    drawn.clear();
    bool stopped = false;
    if (row.hangs) {
      t.app->code().set_render_limit(std::chrono::milliseconds(50));
      t.app->code().set_capture(
          [&](const CodeRender& job, const fs::path&, CaptureProgress, CaptureDone) -> CaptureStop {
            drawn.push_back(job.key);
            return [&stopped](std::string why) { stopped = why == "rendering took too long"; };
          });
    } else {
      use_capture(row.fail);
    }
    Project p;
    p.timeline.clips.push_back(code_clip(row.html, 0, 1'000'000));
    open(p);
    const std::string key = key_of(p, 0);
    const std::size_t from = t.shell.events().size();
    drain();
    const auto sent = events(row.event, from);
    ASSERT_EQ(sent.size(), 1u);
    if (row.payload_message.is_null())
      EXPECT_EQ(sent[0], nlohmann::json::object());
    else
      EXPECT_EQ(sent[0], (nlohmann::json{{"key", key}, {"message", row.payload_message}}));
    EXPECT_FALSE(fs::exists(cache / key));
    EXPECT_FALSE(t.app->code().open_project_pending());
    EXPECT_EQ(stopped, row.hangs);
    // Not picked again in this run.
    EXPECT_FALSE(t.app->code().next_job());
    EXPECT_EQ(drawn.size(), row.event == "code:missing" ? 0u : 1u);
  }
}

TEST_F(CodeWorkerTest, PagesGetTheInstalledFontsTheyName) {
  const fs::path fonts = t.base / "fonts";
  fs::create_directories(fonts / "Inter");
  for (const char* name : {"Inter-700.ttf", "Inter-italic.ttf", "notes.txt"})
    std::ofstream(fonts / "Inter" / name) << "font";
  ::setenv("QUILLMONT_FONTS", fonts.c_str(), 1);
  use_capture();
  Project p;
  p.timeline.clips.push_back(code_clip("<p style=\"font-family: INTER\">x</p>", 0, 1'000'000));
  open(p);
  drain();
  ::unsetenv("QUILLMONT_FONTS");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].find(
                "@font-face{font-family:\"Inter\";src:url(\"../lib/fonts/Inter/Inter-700.ttf\");"
                "font-weight:700;font-style:normal}"),
            std::string::npos);
  EXPECT_NE(pages[0].find("font-weight:400;font-style:italic}"), std::string::npos);
  EXPECT_EQ(pages[0].find("notes.txt"), std::string::npos);
  EXPECT_TRUE(fs::exists(cache / "lib" / "fonts" / "Inter" / "Inter-700.ttf"));
}

// After a render the cache goes down to its size limit, oldest first, keeping the open project's
// media files and the code renders (they go whole, by their own rule).
TEST_F(CodeWorkerTest, AfterARenderTheCacheIsPrunedToItsLimit) {
  t.app->code().set_cache_limit([] { return std::optional<std::uint64_t>(0); });
  use_capture();
  Project p;
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = (t.base / "footage.mp4").string();
  p.media.push_back(m);
  p.timeline.clips.push_back(code_clip("<p>prune</p>", 0, 1'000'000));
  const fs::path root = cache.parent_path();
  fs::create_directories(root / "thumbs");
  const fs::path kept = root / "thumbs" / (m.id.to_string() + ".jpg"),
                 other = root / "thumbs" / "0123456789.jpg", loose = root / "notes.bin";
  for (const fs::path& f : {kept, other, loose}) std::ofstream(f) << "cached";
  open(p);
  drain();
  t.app->background().wait_idle();
  t.app->code().set_cache_limit(nullptr);
  EXPECT_TRUE(fs::exists(kept)) << "the open project's media";
  EXPECT_FALSE(fs::exists(other));
  EXPECT_FALSE(fs::exists(loose));
  EXPECT_TRUE(fs::exists(cache / key_of(p, 0) / "frames.webm")) << "the render just made";
}

// The preparation (the screen videos' decoding, in the window) runs on the worker's own thread
// before the capture, on the page with its fonts, and the capture takes the page it gives.
TEST_F(CodeWorkerTest, PagesArePreparedOnTheWorkersThreadBeforeTheirCapture) {
  std::vector<std::string> steps;
  std::thread::id prepared_on;
  fs::path prepared_in, captured_in;
  t.app->code().set_capture(
      [&](const CodeRender& job, const fs::path& folder, CaptureProgress,
          CaptureDone done) -> CaptureStop {
        steps.push_back("capture " + job.page.substr(job.page.size() - 12));
        captured_in = folder;
        std::ofstream(folder / "frames.webm") << "frames";
        done({});
        return nullptr;
      },
      [&](const CodeRender& job, const fs::path& folder) {
        steps.push_back("prepare");
        prepared_on = std::this_thread::get_id();
        prepared_in = folder;
        EXPECT_TRUE(fs::is_directory(folder));
        return job.page + "<!--ready-->";
      });
  Project p;
  p.timeline.clips.push_back(code_clip("<p>screen</p>", 0, 1'000'000));
  open(p);
  drain();
  EXPECT_EQ(steps, (std::vector<std::string>{"prepare", "capture <!--ready-->"}));
  EXPECT_EQ(prepared_on, std::this_thread::get_id());
  EXPECT_EQ(prepared_in, cache / key_of(p, 0));
  EXPECT_EQ(captured_in, prepared_in);
  EXPECT_TRUE(fs::exists(cache / key_of(p, 0) / "done"));
}

// The start-up pass (and each timed one) runs the code renders' rule, not only a render's own
// pass: an unused render two days old goes, the open project's render of the same age stays.
TEST_F(CodeWorkerTest, TheStartUpPruneDeletesUnusedRendersByTheirRule) {
  Project p;
  p.timeline.clips.push_back(code_clip("<p>kept</p>", 0, 1'000'000));
  open(p);
  const auto two_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(48);
  for (const std::string& name : {key_of(p, 0), std::string("0123456789abcdef")}) {
    fs::create_directories(cache / name);
    std::ofstream(cache / name / "done").close();
    fs::last_write_time(cache / name / "done", two_days_ago);
  }
  commands::start_cache_cleanup(*t.app);
  // The pass runs at once on its own thread; nothing else deletes the folder.
  for (int i = 0; i < 600 && fs::exists(cache / "0123456789abcdef"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(cache / "0123456789abcdef"));
  EXPECT_TRUE(fs::exists(cache / key_of(p, 0) / "done"));
}

}  // namespace
}  // namespace qm_desktop::code
