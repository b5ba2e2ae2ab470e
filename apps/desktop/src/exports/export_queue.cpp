/*
 * Runs video exports one after another, each as a background job, and reports every stage as
 * events. enqueue() settles on an output path, holds it and starts the job if none is running;
 * when a job ends, finished() frees its path and starts the next. One mutex guards the waiting
 * list, the held paths and the record of the running job, but run() does its long work without it.
 * Events for queued items are sent with the mutex held, so a hook must not call back into the
 * queue from them.
 */
#include "exports/export_queue.hpp"

#include <thread>

#include <algorithm>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "qm/core/text/utf8.hpp"
#include "qm/engine/export/entry_steps.hpp"
#include "qm/engine/export/export_source.hpp"
#include "qm/engine/export/project_source.hpp"

namespace qm_desktop::exports {

namespace fs = std::filesystem;
namespace engine = qm_engine::export_;
using nlohmann::json;

namespace {

bool on_disk(const fs::path& p) {
  std::error_code ec;
  // symlink_status doesn't follow links, so a link whose target is gone still counts as a taken
  // name.
  return fs::exists(fs::symlink_status(p, ec));
}

std::string text_of(const fs::path& p) { return qm_core::text::utf8::path_text(p); }

}  // namespace

ExportQueue::ExportQueue(QueueHooks hooks) : hooks_(std::move(hooks)) {}

ExportQueue::~ExportQueue() {
  std::lock_guard lock(mutex_);
  closing_ = true;
  // Dropping the waiting items and setting closing_ keep finished() from starting another export
  // after the running one is cancelled.
  waiting_.clear();
  if (running_) jobs_.cancel(running_job_);
}

fs::path ExportQueue::free_path(const fs::path& folder, std::string_view stem,
                                std::string_view extension) const {
  // The name is only looked up, not held: two calls in a row can give the same path. enqueue() is
  // what holds one.
  std::lock_guard lock(mutex_);
  return reserve(folder / fmt::format("{}.{}", stem, extension), true);
}

// The caller must hold the mutex. Without numbering, a file already on disk doesn't count as
// taken, but a path held by another export does. If "clip.mp4" is held and "clip 2.mp4" is on
// disk, the answer is "clip 3.mp4"; numbered names are checked against both in either mode.
fs::path ExportQueue::reserve(const fs::path& wanted, bool numbered) const {
  const auto taken = [&](const fs::path& p) {
    return held_.contains(p) || (numbered && on_disk(p));
  };
  if (!taken(wanted)) return wanted;
  const fs::path folder = wanted.parent_path();
  const std::string stem = wanted.stem().string();
  const std::string ext = wanted.extension().string();
  for (std::uint64_t n = 2;; ++n) {
    fs::path p = folder / fmt::format("{} {}{}", stem, n, ext);
    if (!held_.contains(p) && !on_disk(p)) return p;
  }
}

ExportQueue::Queued ExportQueue::enqueue(VideoExport job, const fs::path& wanted, bool numbered) {
  std::unique_lock lock(mutex_);
  // Normalized first, so that "a/./b.mp4" and "a/b.mp4" are seen as the same held path.
  Item item{next_id_++, reserve(wanted.lexically_normal(), numbered), std::move(job)};
  item.job.settings.path = item.path.string();
  held_.insert(item.path);
  // Taken before the item is moved into the list, as its path can't be relied on afterwards.
  Queued queued{item.id, item.path};
  waiting_.push_back(std::move(item));
  // Sent before start_next(), so listeners hear "queued" ahead of "running".
  send(queued.id, "queued", queued.path);
  if (!running_) start_next(lock);
  return queued;
}

// The lock parameter isn't used; it makes callers show that they hold the mutex.
void ExportQueue::start_next(std::unique_lock<std::mutex>&) {
  if (closing_ || waiting_.empty()) return;
  auto item = std::make_shared<Item>(std::move(waiting_.front()));
  waiting_.pop_front();
  running_ = item->id;
  running_path_ = item->path;
  // The mutex is still held while the job starts, so even a very short job waits in finished()
  // until running_job_ has been set.
  running_job_ = jobs_.start("qm-export", [this, item](jobs::JobContext& context) {
    run(*item, context);
    finished(item->id);
  });
}

void ExportQueue::finished(ExportId id) {
  std::unique_lock lock(mutex_);
  if (running_ == id) {
    held_.erase(running_path_);
    running_.reset();
  }
  start_next(lock);
  idle_.notify_all();
}

void ExportQueue::send(ExportId id, std::string_view state, const fs::path& path, json extra) {
  json payload = {{"id", id},   {"state", state}, {"path", text_of(path)}, {"done", 0},
                  {"total", 0}, {"fps", 0.0},     {"eta_s", 0.0},          {"bytes", 0},
                  {"frames", 0}, {"seconds", 0.0}};
  // Values in extra replace the defaults above, so each "export:job" event has the same basic keys
  // whatever its state.
  for (auto& [key, value] : extra.items()) payload[key] = value;
  if (!payload.contains("notes")) payload["notes"] = json::array();
  hooks_.emit("export:job", payload);
}

void ExportQueue::run(Item& item, jobs::JobContext& context) {
  VideoExport& job = item.job;
  const fs::path& path = item.path;
  {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
  }
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  // Set a second back so that the first report passes the 100 ms limit below.
  auto last_report = started - std::chrono::seconds(1);
  engine::ExportControl control;
  control.stop = context.stop_token();
  control.progress = [&](std::uint64_t done, std::uint64_t total, std::chrono::nanoseconds elapsed) {
    const auto now = Clock::now();
    if (done == 0 || done == total || now - last_report >= std::chrono::milliseconds(100)) {
      last_report = now;
      const double seconds = std::max(std::chrono::duration<double>(elapsed).count(), 1e-6);
      const double fps = static_cast<double>(done) / seconds;
      // With 150 of 600 frames done in 5 seconds, fps is 30 and 450 / 30 leaves 15 seconds. The
      // min() keeps the unsigned subtraction from wrapping if done exceeds total, and the small
      // floors prevent division by zero.
      const double eta = static_cast<double>(total - std::min(done, total)) / std::max(fps, 1e-6);
      // Before the first frame the estimate would be total divided by a millionth, so 0 is shown.
      const double shown_eta = done == 0 ? 0.0 : eta;
      hooks_.emit("export:progress",
                  json{{"done", done}, {"total", total}, {"fps", fps}, {"eta_s", shown_eta}});
      send(item.id, "running", path,
           json{{"done", done}, {"total", total}, {"fps", fps}, {"eta_s", shown_eta}});
    }
    return !context.cancelled();
  };

  // What is drawn: for the see-through video the project without its backdrop and without
  // sound; the cover keeps the project's own look.
  // The fonts the project needs come first; a family that can't be fetched is drawn with the
  // nearest font there is, and the finished export says so.
  std::vector<std::string> missing_fonts;
  if (hooks_.wait_fonts) {
    auto fonts = hooks_.wait_fonts(
        job.project, [&] { return context.cancelled(); },
        [&](std::uint64_t done, std::uint64_t total) {
          const json report{{"done", done}, {"total", total}, {"fps", 0}, {"eta_s", 0}, {"phase", "fonts"}};
          hooks_.emit("export:progress", report);
          send(item.id, "running", path, report);
        });
    // An empty answer means the wait was cancelled; a list, even an empty one, lets the export go
    // on.
    if (!fonts) {
      hooks_.emit("export:cancelled", nullptr);
      send(item.id, "cancelled", path);
      return;
    }
    missing_fonts = std::move(*fonts);
  }
  // Code layers still being drawn hold the export back (it can be cancelled meanwhile).
  while (hooks_.code_pending && hooks_.code_pending(job.project) && !context.cancelled())
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  qm_core::model::project::Project drawn = job.project;
  if (job.see_through)
    drawn.backdrop =
        qm_core::model::project::Backdrop{qm_core::model::project::Backdrop::Transparent{}};
  engine::ProjectFrames frames(drawn);
  engine::ProjectSound sound(drawn);
  // A cancel during the wait for code layers isn't reported there; it is left for this call to
  // notice through control.
  auto outcome = engine::export_project(frames, job.see_through ? nullptr : &sound, job.settings,
                                        job.timeline_end_us, control);
  if (!outcome) {
    if (std::holds_alternative<engine::Cancelled>(outcome.error())) {
      hooks_.emit("export:cancelled", nullptr);
      send(item.id, "cancelled", path);
    } else {
      const std::string text = engine::fmt_error(outcome.error());
      hooks_.emit("export:failed", json(text));
      send(item.id, "failed", path, json{{"error", text}});
    }
    return;
  }
  json notes = json::array();
  if (!missing_fonts.empty()) {
    std::string families;
    for (const auto& f : missing_fonts) families += (families.empty() ? "" : ", ") + f;
    notes.push_back(fmt::format("These fonts couldn't be downloaded and were drawn with another font: {}", families));
  }
  // A path comes back when the cover was saved as a file, and the user is told its name in a note.
  if (auto cover = engine::embed_cover_art(job.project, outcome->path, job.settings.width,
                                           job.settings.height))
    notes.push_back(fmt::format("Cover saved as {}", engine::display_name(*cover)));
  if (hooks_.allow_file) hooks_.allow_file(path);
  // Read after the cover step, so the size includes whatever that step did to the file.
  const std::uint64_t bytes = engine::file_len(outcome->path);
  const json done = {{"path", text_of(path)},
                     {"bytes", bytes},
                     {"frames", outcome->frames},
                     {"seconds", outcome->seconds},
                     {"width", job.settings.width},
                     {"height", job.settings.height},
                     {"fps", job.settings.fps},
                     {"notes", notes}};
  hooks_.emit("export:done", done);
  send(item.id, "done", path,
       json{{"done", outcome->frames},
            {"total", outcome->frames},
            {"bytes", bytes},
            {"frames", outcome->frames},
            {"seconds", outcome->seconds},
            {"notes", notes}});
}

bool ExportQueue::cancel(std::optional<ExportId> id) {
  std::unique_lock lock(mutex_);
  // No id means the running export. Its path stays held and its "cancelled" event comes later,
  // from run(), once the work has really stopped.
  if (!id || id == running_) {
    if (!running_) return false;
    return jobs_.cancel(running_job_);
  }
  auto it = std::ranges::find(waiting_, *id, &Item::id);
  if (it == waiting_.end()) return false;
  // Copied because erasing the item destroys its path, which the event still needs. This item
  // never ran, so only "export:job" is sent, not "export:cancelled".
  const fs::path path = it->path;
  held_.erase(path);
  waiting_.erase(it);
  send(*id, "cancelled", path);
  idle_.notify_all();
  return true;
}

bool ExportQueue::busy() const {
  std::lock_guard lock(mutex_);
  return running_.has_value() || !waiting_.empty();
}

json ExportQueue::list() const {
  std::lock_guard lock(mutex_);
  json out = json::array();
  // The running export comes first, then the waiting ones in the order they will start.
  if (running_)
    out.push_back({{"id", *running_}, {"state", "running"}, {"path", text_of(running_path_)}});
  for (const Item& item : waiting_)
    out.push_back({{"id", item.id}, {"state", "queued"}, {"path", text_of(item.path)}});
  return out;
}

void ExportQueue::wait_idle() {
  std::unique_lock lock(mutex_);
  // Waiting releases the mutex, so exports can finish meanwhile. Called from a hook inside run()
  // it would never return, since running_ is cleared only after run() ends.
  idle_.wait(lock, [&] { return !running_ && waiting_.empty(); });
}

}  // namespace qm_desktop::exports
