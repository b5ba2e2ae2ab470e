/*
 * Draws code layers on one background thread. Each pass picks a layer under the document lock,
 * takes the layer's file lock, hands the capture to the window thread and waits for its outcome.
 * Success leaves a "done" marker in the layer's folder; failure removes the folder and puts the
 * key in the process-wide registry, so the next pick passes over it. After a success the cover and
 * the cache pruning go to background jobs, which work on copies of the project's data.
 */
#include "code/code_worker.hpp"
#include "code/code_prune.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "jobs/jobs.hpp"
#include "library/covers.hpp"
#include "qm/core/folders.hpp"
#include "qm/engine/code/code_cache.hpp"
#include "qm/engine/code/code_frame_cache.hpp"
#include "services/host.hpp"
#include "services/preview_slot.hpp"
#include "shell/shell.hpp"
#include "state/app_state.hpp"
#include "storage/cache_storage.hpp"

namespace qm_desktop::code {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::project::Project;

namespace {

// An empty key must give no folder: joined to the cache path it would name the cache folder
// itself, which a failed render would then remove.
std::optional<fs::path> job_folder(const CodeRender& job) {
  const auto cache = qm_engine::code::code_cache_dir();
  if (!cache || job.key.empty()) return std::nullopt;
  return *cache / job.key;
}

// Only the marker counts. A folder that holds frames but no marker is an unfinished render.
bool done(const fs::path& folder) {
  std::error_code ec;
  return fs::exists(folder / "done", ec);
}

// The layer's render lock, taken without waiting; `held` is false when another process has it.
// A lock file that can't be opened or locked for another reason lets the render go ahead.
class RenderLock {
 public:
  explicit RenderLock(const fs::path& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ < 0) return;
    int r;
    // A signal can interrupt flock, which says nothing about the lock, so the call is made again.
    while ((r = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r != 0 && errno == EWOULDBLOCK) held_ = false;
  }
  ~RenderLock() {
    // Closing the descriptor gives the lock back. The file stays on disk: if it were deleted, two
    // processes could each lock a different file under the same name.
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice.
  RenderLock(const RenderLock&) = delete;
  RenderLock& operator=(const RenderLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = true;
};

// The capture's outcome as the worker waits for it.
struct Outcome {
  // Guards the fields below. The worker and the window thread's callbacks share the object by
  // shared_ptr, so a callback that comes after the worker gave up still finds it alive.
  std::mutex lock;
  std::condition_variable_any arrived;
  std::optional<std::expected<void, std::string>> result;
  // Empty until the capture call has returned on the window thread. When the worker gives up
  // before that, it can only set `stop_asked`, which the window thread reads once it has the stop
  // function.
  CaptureStop stop;
  bool stop_asked = false;
};

}  // namespace

CodeJobRegistry& code_job_registry() {
  static CodeJobRegistry registry;
  return registry;
}

std::optional<CodeRender> pick_code_job(const Project& project, std::int64_t playhead_us) {
  auto& registry = code_job_registry();
  std::scoped_lock guard(registry.lock);
  // Added to the distance of clips that have ended, so each of them ranks behind those under or
  // after the playhead. With the playhead at 10 s, a clip starting at 12 s has distance 2,000,000,
  // and one that ended at 9 s has 1,000,000 plus this value, so the later clip wins.
  constexpr std::int64_t ended = std::numeric_limits<std::int64_t>::max() / 2;  // 2^62 - 1
  std::optional<CodeRender> best;
  std::int64_t best_distance = 0;
  for (const auto& clip : project.timeline.clips) {
    auto job = qm_core::logic::code_layer::inputs(project, clip);
    if (!job || registry.started.contains(job->key) || registry.failed.contains(job->key)) continue;
    const auto folder = job_folder(*job);
    if (!folder || done(*folder)) continue;
    // The end is exclusive: a clip from 2 s to 5 s has distance 0 with the playhead at 2 s, but
    // counts as ended with it at 5 s.
    const std::int64_t start = clip.start.us, end = clip.start.us + clip.duration.us;
    const std::int64_t distance = start > playhead_us ? start - playhead_us
                                  : playhead_us < end ? 0
                                                      : (playhead_us - end) + ended;
    if (!best || distance < best_distance) {
      best = std::move(job);
      best_distance = distance;
    }
  }
  return best;
}

bool code_layers_pending(const Project& project) {
  // A copy, so that the registry isn't locked during the disk checks below.
  std::set<std::string, std::less<>> failed;
  {
    auto& registry = code_job_registry();
    std::scoped_lock guard(registry.lock);
    failed = registry.failed;
  }
  for (const auto& clip : project.timeline.clips) {
    const auto job = qm_core::logic::code_layer::inputs(project, clip);
    // A layer being drawn right now still counts as pending, because `started` isn't looked at.
    if (!job || failed.contains(job->key)) continue;
    const auto folder = job_folder(*job);
    if (folder && !done(*folder)) return true;
  }
  return false;
}

CodeWorker::CodeWorker(services::Host& app) : app_(app) {}

CodeWorker::~CodeWorker() {
  // Both the sleep in `run` and the wait in `render` watch this thread's stop token, so the
  // request wakes them and the join needn't sit out the render limit.
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void CodeWorker::set_capture(CodeCapture capture, CodePreparation preparation) {
  std::scoped_lock guard(capture_mutex_);
  capture_ = std::move(capture);
  preparation_ = std::move(preparation);
}

bool CodeWorker::has_capture() {
  std::scoped_lock guard(capture_mutex_);
  return static_cast<bool>(capture_);
}

void CodeWorker::start() {
  // A second call changes nothing while the thread exists.
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

void CodeWorker::run(std::stop_token stop) {
  qm_engine::code::sync_code_pictures();
  using Clock = std::chrono::steady_clock;
  // Set ten minutes back so that the first pass already marks the open project's renders.
  auto last_touch = Clock::now() - std::chrono::seconds(600);
  std::mutex sleep_lock;
  std::condition_variable_any sleeper;
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(sleep_lock);
      if (sleeper.wait_for(lock, stop, std::chrono::milliseconds(400), [] { return false; })) break;
    }
    // A stop request cuts the sleep short, and this check keeps a new render from starting after
    // it.
    if (stop.stop_requested()) break;
    if (auto job = next_job()) render(*job);
    // Checked after the render, which blocks this thread, so a long render puts the marking off
    // until it ends.
    if (Clock::now() - last_touch >= std::chrono::seconds(600)) {
      last_touch = Clock::now();
      touch_markers();
    }
  }
}

std::optional<CodeRender> CodeWorker::next_job() {
  {
    // Released before the document is locked, so this method never holds both locks.
    std::scoped_lock guard(capture_mutex_);
    if (!capture_) return std::nullopt;
  }
  // The document is locked first and the registry after it, inside pick_code_job;
  // open_project_pending takes them in the same order. Code that took them the other way round
  // could deadlock with these.
  auto doc = app_.state().lock_document();
  return pick_code_job(doc->project(), app_.preview().last_sought());
}

void CodeWorker::render(const CodeRender& job) {
  const auto folder = job_folder(job);
  if (!folder) return;
  CodeCapture capture;
  CodePreparation preparation;
  {
    // Copies let set_capture replace the functions during a render, and keep the lock free while
    // the slow preparation runs.
    std::scoped_lock guard(capture_mutex_);
    capture = capture_;
    preparation = preparation_;
  }
  if (!capture) return;
  std::error_code ec;
  fs::create_directories(folder->parent_path(), ec);
  // The lock file lies beside the layer's folder, not in it, because a failure removes that folder
  // whole. The lock is held until this method returns, on each of its paths.
  const RenderLock lock(folder->parent_path() / (job.key + ".lock"));
  // The marker is looked at again under the lock: another process may have finished the layer
  // since it was picked.
  if (!lock.held() || done(*folder)) return;

  auto& registry = code_job_registry();
  if (!qm_engine::code::missing_code_pictures(job.page).empty()) {
    {
      std::scoped_lock guard(registry.lock);
      // Without this entry the same layer would be picked again 400 ms later, and
      // code_layers_pending would stay true.
      registry.failed.insert(job.key);
    }
    app_.emit("code:missing", json::object());
    return;
  }
  {
    std::scoped_lock guard(registry.lock);
    registry.started.insert(job.key);
  }
  fs::create_directories(*folder, ec);
  // Fonts and preparation change only this copy's page. The key stays the same, and it names the
  // folder, the registry entry and the events.
  CodeRender drawn = job;
  drawn.page = qm_engine::code::with_code_fonts(job.page, folder->parent_path());
  if (preparation) drawn.page = preparation(drawn, *folder);

  auto outcome = std::make_shared<Outcome>();
  shell::Shell* shell = &app_.shell();
  // The job, the capture, the folder and the outcome are captured by value, since this may run
  // after `render` has given up and returned.
  app_.shell().run_on_main([shell, outcome, capture, drawn, at = *folder] {
    auto stop = capture(
        drawn, at,
        [shell](float f) {
          shell->emit("task:progress", json{{"tool", "code_render"}, {"progress", f}});
        },
        [outcome](std::expected<void, std::string> r) {
          std::scoped_lock guard(outcome->lock);
          // The first outcome stands; a later one is dropped.
          if (!outcome->result) outcome->result = std::move(r);
          outcome->arrived.notify_all();
        });
    std::scoped_lock guard(outcome->lock);
    outcome->stop = std::move(stop);
    if (outcome->stop_asked && outcome->stop && !outcome->result)
      outcome->stop("the program is closing");
  });

  // Stands unless an outcome arrives, so running out of time needs no branch of its own.
  std::expected<void, std::string> result = std::unexpected(std::string("rendering took too long"));
  bool closing = false;
  {
    std::unique_lock wait(outcome->lock);
    const auto stop = thread_.get_stop_token();
    // Ends on an outcome, at the limit or on a stop request, whichever comes first. The lock is
    // held again afterwards, so `result` can be read directly.
    outcome->arrived.wait_for(wait, stop, limit_, [&] { return outcome->result.has_value(); });
    if (outcome->result) {
      result = *outcome->result;
    } else {
      closing = stop.stop_requested();
      // The page stops on the window thread; its late outcome goes nowhere.
      outcome->stop_asked = true;
      // The function is copied out, so the posted call needs nothing of this frame. It runs on the
      // window thread, as the capture does.
      if (auto halt = outcome->stop) {
        const std::string why = closing ? "the program is closing" : "rendering took too long";
        app_.shell().run_on_main([halt, why] { halt(why); });
      }
    }
  }

  if (result) {
    // Written only after the capture reported success, since other readers of the folder take the
    // empty marker as proof of complete frames.
    std::ofstream(*folder / "done").close();
    // A reader left open on an earlier render of this folder would show the old frames.
    qm_engine::code::forget_code_frames(*folder / "frames.webm");
    app_.preview().push_open_project();
    app_.emit("code:rendered", json{{"key", job.key}});
    // A failed layer isn't pending, so it doesn't hold the cover back.
    if (!open_project_pending()) rendered();
    prune();
  } else {
    // Nothing of an unfinished render stays behind for a later attempt to mix with.
    fs::remove_all(*folder, ec);
    // A render cut off by closing says nothing about the page, so it is neither reported nor
    // marked as failed.
    if (!closing) {
      {
        std::scoped_lock guard(registry.lock);
        registry.failed.insert(job.key);
      }
      app_.emit("code:error", json{{"key", job.key}, {"message", result.error()}});
    }
  }
  // The key leaves `started` last, when the marker or the failure already speaks for the layer, so
  // no picker finds it free in between.
  std::scoped_lock guard(registry.lock);
  registry.started.erase(job.key);
}

// Every layer drawn: the open project's cover is made again on a thread of its own.
void CodeWorker::rendered() {
  std::optional<fs::path> package;
  std::optional<Project> copy;
  {
    auto doc = app_.state().lock_document();
    package = app_.state().project_path();
    if (package) copy = doc->project();
  }
  // Without a project path there is no package to make a cover for.
  if (!package) return;
  app_.background().start("qm-code-cover",
                          [package = *package, copy = std::move(*copy)](jobs::JobContext&) {
                            (void)library::make_cover(package, copy);
                          });
}

// One pruning pass after a render, on a thread of its own: the code renders by their own rule,
// then the cache (the folder holding the code folder) down to its size limit, the files of the
// open project's media kept.
void CodeWorker::prune() {
  const auto code_folder = qm_engine::code::code_cache_dir();
  if (!code_folder) return;
  std::set<std::string> open_keys, open_media;
  {
    // Keys and media ids are copied out under the document lock, so the background job never
    // touches the live document.
    auto doc = app_.state().lock_document();
    open_keys = code_render_keys(doc->project());
    for (const auto& m : doc->project().media) open_media.insert(m.id.to_string());
  }
  std::optional<std::uint64_t> limit;
  {
    // The limit function is called with this lock held, so it must not call set_capture,
    // has_capture or set_cache_limit, which take the same mutex.
    std::scoped_lock guard(capture_mutex_);
    if (cache_limit_) limit = cache_limit_();
  }
  const fs::path library = app_.state().library_folder();
  app_.background().start(
      "qm-code-prune", [folder = *code_folder, open_keys = std::move(open_keys),
                        open_media = std::move(open_media), limit, library](jobs::JobContext&) {
        (void)prune_program_code_renders(open_keys, library);
        if (limit && folder.has_parent_path())
          (void)storage::prune_to_limit(folder.parent_path(), *limit, open_media);
      });
}

void CodeWorker::touch_markers() {
  auto doc = app_.state().lock_document();
  // Only the modification time moves to now, and that is the time prune_code_renders sorts by; the
  // access time is left alone. With these two special values the seconds are ignored.
  struct timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_NOW;
  times[0].tv_sec = times[1].tv_sec = 0;
  for (const auto& clip : doc->project().timeline.clips) {
    const auto job = qm_core::logic::code_layer::inputs(doc->project(), clip);
    const auto folder = job ? job_folder(*job) : std::nullopt;
    if (!folder) continue;
    // Opened without O_CREAT on purpose: creating the marker here would declare an unfinished
    // render complete.
    const int fd = ::open((*folder / "done").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) continue;
    (void)::futimens(fd, times);
    ::close(fd);
  }
}

bool CodeWorker::open_project_pending() {
  auto doc = app_.state().lock_document();
  return code_layers_pending(doc->project());
}

void code_layers_setup(CodeWorker& worker) {
  // Set before the thread starts, because without a code folder job_folder answers nothing and no
  // layer is picked.
  qm_engine::code::set_code_cache_dir(qm_core::folders::cache_dir() / "code");
  qm_engine::code::set_code_gallery_dir(qm_core::folders::videos_dir() / "Graphics pictures");
  worker.start();
}

}  // namespace qm_desktop::code
