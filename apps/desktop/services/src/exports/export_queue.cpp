/*
 * Runs exports one at a time on background jobs and tells the page about them by events. `enqueue`
 * settles a free path and appends the item, `start_next` moves the front item to a job, `run`
 * branches by the kind of output, and `finished` frees the path and starts the next. `mutex_`
 * guards the waiting items, the held paths and the running fields, while the export itself runs
 * without it. The end of a run goes out twice: as an event of its kind, such as "export:done", and
 * as an "export:job" event with the item's id and state.
 */
#include "exports/export_queue.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "exports/sound_progress.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/export/entry_steps.hpp"
#include "qm/engine/export/export_source.hpp"
#include "qm/engine/export/project_source.hpp"
#include "qm/engine/export/sound_export.hpp"
#include "qm/engine/export/web_copy.hpp"
#include "qm/engine/memory/heap.hpp"
#include "qm/engine/vector/export_vector.hpp"
#include "qm/engine/vector/lottie.hpp"
#include "qm/engine/vector/svg.hpp"

namespace qm_desktop::exports {

namespace fs = std::filesystem;
namespace engine = qm_engine::export_;
using nlohmann::json;

namespace {

// The link itself is looked at, not its target, so a dangling link counts as present and its name
// isn't given out. A path whose status can't be read counts as absent.
bool on_disk(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

std::string text_of(const fs::path& p) { return qm_core::text::utf8::path_text(p); }

// The whole text as the file at `path`: written beside it as "<name>.part" and renamed over it
// once complete, so a failed write leaves an earlier file as it was. The system's text on failure.
std::optional<std::string> write_through_part(const fs::path& path, const std::string& text) {
  // In the same folder as the target, so the rename stays within one file system and can replace
  // the file in one step.
  const fs::path part = fs::path(path.string() + ".part");
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), std::streamsize(text.size()));
    // Closing flushes the buffer, and a full disk may show only then, so the stream is tested
    // again after it.
    if (out) out.close();
    if (!out) {
      // Read before the removal below, which can overwrite errno.
      const std::string why = std::error_code(errno, std::generic_category()).message();
      std::error_code ec;
      fs::remove(part, ec);
      return fmt::format("couldn't write {}: {}", text_of(path), why);
    }
  }
  std::error_code ec;
  fs::rename(part, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(part, ignored);
    return fmt::format("couldn't write {}: {}", text_of(path), ec.message());
  }
  return std::nullopt;
}

// The window's exports run in its own process, beside the preview and the page: they hold fewer
// frames at once (`FrameMemory::lean`) and encode on two threads, each VP9 thread holding
// megabytes of its own at 1080 x 1920, and the encoder gives back the pages it zeroed and
// hasn't filled. The pictures are the same as an export's anywhere else.
constexpr std::uint32_t kWindowEncoderThreads = 2;

// The heaps' free pages are given back this often while an export runs: its threads free
// megabytes of small blocks as they go, which the window's shared heaps would keep resident
// (some 12 MB at the peak of a 1080 x 1920 export; a giving back takes a millisecond or two).
constexpr std::chrono::milliseconds kGiveBackHeapEvery{500};

// The frame loop's stop and progress: {done, total, fps, eta_s} at the first and last frame and
// at most every 100 ms between.
engine::ExportControl paced_control(jobs::JobContext& context,
                                    std::function<void(const json&)> report) {
  // The progress function keeps a reference to `context`, so the control must not outlive the job
  // it was made for.
  engine::ExportControl control;
  control.stop = context.stop_token();
  // The clocks sit behind a shared_ptr because std::function copies what it holds: copies of the
  // progress function must go on sharing one pace.
  struct Paces {
    std::chrono::steady_clock::time_point report, give_back;
  };
  const auto begun = std::chrono::steady_clock::now();
  // The report clock starts a second in the past, so the first call reports whatever its frame
  // number. The heap clock starts now, so the first giving back comes after half a second at the
  // earliest.
  auto last = std::make_shared<Paces>(Paces{begun - std::chrono::seconds(1), begun});
  control.progress = [&context, last, report = std::move(report)](
                         std::uint64_t done, std::uint64_t total,
                         std::chrono::nanoseconds elapsed) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last->give_back >= kGiveBackHeapEvery) {
      last->give_back = now;
      qm_engine::memory::give_back_free_heap();
    }
    auto* last_report = &last->report;
    if (done == 0 || done == total || now - *last_report >= std::chrono::milliseconds(100)) {
      *last_report = now;
      // The floor keeps the division below from dividing by zero when the first call comes with no
      // time elapsed.
      const double seconds = std::max(std::chrono::duration<double>(elapsed).count(), 1e-6);
      const double fps = static_cast<double>(done) / seconds;
      // With 300 of 900 frames done in 10 s the rate is 30 fps, so the remaining 600 frames give
      // 20 s. `done` is capped at `total` because the unsigned difference would otherwise wrap to
      // a huge number.
      const double eta =
          done == 0 ? 0.0
                    : static_cast<double>(total - std::min(done, total)) / std::max(fps, 1e-6);
      report(json{{"done", done}, {"total", total}, {"fps", fps}, {"eta_s", eta}});
    }
    return !context.cancelled();
  };
  return control;
}

// The web copy of a written MP4, and the note that says what came of it; `made` gets the
// copy's path when one was kept.
std::string web_copy_note(const std::string& path, qm_engine::encode::VideoCodec codec,
                          std::optional<fs::path>& made_path) {
  // Decimal megabytes, rounded, and never 0: 2,600,000 bytes give 3, and 300,000 bytes would round
  // to 0 but give 1.
  const auto megabytes = [](std::uint64_t bytes) {
    return std::max<std::uint64_t>(
        static_cast<std::uint64_t>(std::llround(static_cast<double>(bytes) / 1e6)), 1);
  };
  const engine::WebCopy copy = engine::make_web_copy(path, codec);
  if (const auto* made = std::get_if<engine::WebCopyWritten>(&copy)) {
    made_path = fs::path(made->path);
    return fmt::format("Web copy saved as {} ({} MB, for uploading)",
                       engine::display_name(made->path), megabytes(made->bytes));
  }
  if (std::holds_alternative<engine::WebCopySkipped>(copy))
    return fmt::format("No web copy: at {} MB the export is already about as small",
                       megabytes(engine::file_len(path)));
  return fmt::format("The web copy couldn't be made: {}",
                     std::get<engine::WebCopyFailed>(copy).text);
}

}  // namespace

ExportQueue::ExportQueue(QueueHooks hooks) : hooks_(std::move(hooks)) {}

ExportQueue::~ExportQueue() {
  std::lock_guard lock(mutex_);
  // Set under the lock together with the emptied queue, so `finished` finds nothing to start and a
  // late `enqueue` starts no job. Items still waiting are dropped without a "cancelled" event.
  closing_ = true;
  waiting_.clear();
  if (running_) jobs_.cancel(running_job_);
}

fs::path ExportQueue::free_path(const fs::path& folder, std::string_view stem,
                                std::string_view extension) const {
  // The path is only looked up, not held: until an `enqueue` takes it, a second call can answer
  // the same one.
  std::lock_guard lock(mutex_);
  return reserve(folder / fmt::format("{}.{}", stem, extension), true);
}

// The caller must hold `mutex_`. Despite its name this only finds the path; `enqueue` adds it to
// `held_`. A path held by another export is always avoided, but a file on disk only when
// `numbered` is set, so that a path chosen by hand can replace its file.
fs::path ExportQueue::reserve(const fs::path& wanted, bool numbered) const {
  const auto taken = [&](const fs::path& p) {
    return held_.contains(p) || (numbered && on_disk(p));
  };
  if (!taken(wanted)) return wanted;
  const fs::path folder = wanted.parent_path();
  const std::string stem = wanted.stem().string();
  const std::string ext = wanted.extension().string();
  // "Clip.mp4" becomes "Clip 2.mp4", then "Clip 3.mp4". The disk is checked here even without
  // `numbered`, because nobody chose these names and they must not replace a file.
  for (std::uint64_t n = 2;; ++n) {
    fs::path p = folder / fmt::format("{} {}{}", stem, n, ext);
    if (!held_.contains(p) && !on_disk(p)) return p;
  }
}

ExportQueue::Queued ExportQueue::enqueue(VideoExport job, const fs::path& wanted, bool numbered) {
  std::unique_lock lock(mutex_);
  // Normalized so that two spellings of one path, such as "a/./b.mp4" and "a/b.mp4", meet as the
  // same entry in `held_`.
  Item item{next_id_++, reserve(wanted.lexically_normal(), numbered), std::move(job)};
  // The engine writes to the path in the settings, so it has to follow the reserved one, which may
  // differ from the wanted one.
  item.job.settings.path = item.path.string();
  held_.insert(item.path);
  // Copied now, since the item is moved into the queue on the next line.
  Queued queued{item.id, item.path};
  waiting_.push_back(std::move(item));
  // Sent with the lock held, so "queued" goes out before the item can start. The hooks called here
  // must not call back into the queue, which would lock the same mutex again.
  send(queued.id, "queued", queued.path);
  // The running hook is told only of the step from idle to busy; items that follow are started by
  // `finished` without it.
  if (!running_ && !closing_) {
    if (hooks_.running) hooks_.running(true);
    start_next(lock);
  }
  return queued;
}

// The lock isn't read; the parameter makes a caller show that it holds `mutex_`.
void ExportQueue::start_next(std::unique_lock<std::mutex>&) {
  if (closing_ || waiting_.empty()) return;
  // Shared with the job's function, which needs the item long after this call has returned.
  auto item = std::make_shared<Item>(std::move(waiting_.front()));
  waiting_.pop_front();
  running_ = item->id;
  running_path_ = item->path;
  // `mutex_` is still held while the job's id is stored, so even an export that ends at once waits
  // in `finished` until `running_job_` is set.
  running_job_ = jobs_.start("qm-export", [this, item](jobs::JobContext& context) {
    run(*item, context);
    finished(item->id);
  });
}

void ExportQueue::finished(ExportId id) {
  std::unique_lock lock(mutex_);
  // The path is given up only here, so no other export can be queued onto a file that is still
  // being written.
  if (running_ == id) {
    held_.erase(running_path_);
    running_.reset();
  }
  // The hook hears false only when nothing follows; between two queued items it hears nothing.
  if (closing_ || waiting_.empty()) {
    if (hooks_.running) hooks_.running(false);
  } else {
    start_next(lock);
  }
  idle_.notify_all();
}

// Each "export:job" event carries the same fields: they start at zero, and `extra` replaces those
// it names. Notes are an empty list unless given, so the page can read a field without testing for
// it.
void ExportQueue::send(ExportId id, std::string_view state, const fs::path& path, json extra) {
  json payload = {{"id", id},    {"state", state}, {"path", text_of(path)}, {"done", 0},
                  {"total", 0},  {"fps", 0.0},     {"eta_s", 0.0},          {"bytes", 0},
                  {"frames", 0}, {"seconds", 0.0}};
  for (auto& [key, value] : extra.items()) payload[key] = value;
  if (!payload.contains("notes")) payload["notes"] = json::array();
  hooks_.emit("export:job", payload);
}

// Runs on the job's thread without `mutex_`. Each way out, here or in the methods it hands over
// to, has sent the item's end state, and the job's function then calls `finished`.
void ExportQueue::run(Item& item, jobs::JobContext& context) {
  const auto started = std::chrono::steady_clock::now();
  VideoExport& job = item.job;
  const fs::path& path = item.path;
  {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
  }
  const engine::ExportControl control = paced_control(context, [&](const json& progress) {
    hooks_.emit("export:progress", progress);
    send(item.id, "running", path, progress);
  });

  // What is drawn: for the see-through video the project without its backdrop and without
  // sound; the cover keeps the project's own look.
  // The fonts the project needs come first; fonts that can't be had stop the export (its text
  // would be drawn in another face, or as boxes), and the person is told which and what to do.
  if (hooks_.wait_fonts) {
    auto fonts = hooks_.wait_fonts(
        job.project, [&] { return context.cancelled(); },
        [&](std::uint64_t done, std::uint64_t total) {
          const json report{
              {"done", done}, {"total", total}, {"fps", 0}, {"eta_s", 0}, {"phase", "fonts"}};
          hooks_.emit("export:progress", report);
          send(item.id, "running", path, report);
        });
    // A batch has its own end event, "export:queue-end", with null when cancelled and the message
    // when fonts are missing. Single exports use "export:cancelled" and "export:fonts_missing".
    const bool batch = job.output == OutputKind::batch;
    if (std::holds_alternative<FontsCancelled>(fonts)) {
      hooks_.emit(batch ? "export:queue-end" : "export:cancelled", nullptr);
      send(item.id, "cancelled", path);
      return;
    }
    if (const auto* missing = std::get_if<std::vector<MissingFont>>(&fonts)) {
      const json payload = fonts_missing(*missing);
      if (batch)
        hooks_.emit("export:queue-end", payload["message"]);
      else
        hooks_.emit("export:fonts_missing", payload);
      send(item.id, "failed", path, json{{"error", payload["message"]}});
      return;
    }
  }
  // Code layers still being drawn hold the export back (it can be cancelled meanwhile).
  while (hooks_.code_pending && hooks_.code_pending(job.project) && !context.cancelled())
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // A cancel during the wait above isn't reported at this point: control goes on to the branch for
  // the output kind, which deals with the stop.
  json notes = json::array();
  if (job.output == OutputKind::wav) return run_sound(item, context, notes, started);
  if (job.output == OutputKind::batch) return run_batch(item, context);
  if (job.output != OutputKind::video) return run_vector(item, context, notes);
  // Asked only before outputs that hold video frames, here and ahead of each video of a batch, and
  // so before the frames object is made.
  if (hooks_.make_room) hooks_.make_room();
  qm_core::model::project::Project drawn = job.project;
  if (job.see_through)
    drawn.backdrop =
        qm_core::model::project::Backdrop{qm_core::model::project::Backdrop::Transparent{}};
  engine::ProjectFrames frames(drawn, engine::FrameMemory::lean);
  engine::ProjectSound sound(drawn);
  // See-through videos and animated pictures have no sound.
  const bool silent = job.see_through || job.settings.anim.has_value();
  job.settings.max_encoder_threads = kWindowEncoderThreads;
  job.settings.give_back_encoder_zeroes = true;
  auto outcome = engine::export_project(frames, silent ? nullptr : &sound, job.settings,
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
  if (auto cover = engine::embed_cover_art(job.project, outcome->path, job.settings.width,
                                           job.settings.height))
    notes.push_back(fmt::format("Cover saved as {}", engine::display_name(*cover)));
  // A cancel that comes after the video is written only leaves out the web copy; the export itself
  // still ends as "done".
  if (job.web_copy && !context.cancelled()) {
    std::optional<fs::path> copy;
    notes.push_back(web_copy_note(outcome->path, job.settings.codec, copy));
    if (copy && hooks_.allow_file) hooks_.allow_file(*copy);
  }
  if (hooks_.allow_file) hooks_.allow_file(path);
  // Measured after the cover step, so any change that step makes to the file is in the number.
  const std::uint64_t bytes = engine::file_len(outcome->path);
  const json done = {{"path", text_of(path)},       {"bytes", bytes},
                     {"frames", outcome->frames},   {"seconds", outcome->seconds},
                     {"width", job.settings.width}, {"height", job.settings.height},
                     {"fps", job.settings.fps},     {"notes", notes}};
  hooks_.emit("export:done", done);
  send(item.id, "done", path,
       json{{"done", outcome->frames},
            {"total", outcome->frames},
            {"bytes", bytes},
            {"frames", outcome->frames},
            {"seconds", outcome->seconds},
            {"notes", notes}});
}

// The picture is built and turned into text wholly in memory and written in one go at the end.
// Cancelling is looked at between these steps, not within them, and no longer once the writing has
// begun.
void ExportQueue::run_vector(Item& item, jobs::JobContext& context, const json& notes_before) {
  namespace vector = qm_engine::vector;
  const VideoExport& job = item.job;
  const fs::path& path = item.path;
  const auto cancelled = [&] {
    hooks_.emit("export:cancelled", nullptr);
    send(item.id, "cancelled", path);
  };
  const auto failed = [&](const std::string& text) {
    hooks_.emit("export:failed", json(text));
    send(item.id, "failed", path, json{{"error", text}});
  };
  vector::VectorExportOptions options;
  if (job.settings.range)
    options.range = vector::TimeRange{job.settings.range->start_us, job.settings.range->end_us};
  options.path = path.string();
  options.width = job.settings.width;
  options.height = job.settings.height;
  // Held to 1 to 60: a setting of 0 becomes 1 and 120 becomes 60. The options' value, not the
  // setting's, is the one reported at the end.
  options.fps = std::clamp<std::uint32_t>(job.settings.fps, 1, 60);
  options.loop = job.looped;
  // There is no count of frames while the document is built, so the work shows as one step, 0 of
  // 1.
  const json starting{{"done", 0}, {"total", 1}, {"fps", 0.0}, {"eta_s", 0.0}};
  hooks_.emit("export:progress", starting);
  send(item.id, "running", path, starting);
  std::vector<std::string> notes;
  auto doc = vector::build_vector_doc(job.project, options, notes);
  if (!doc) return failed(doc.error());
  if (context.cancelled()) return cancelled();
  const std::string text = job.output == OutputKind::svg
                               ? vector::write_svg(*doc, job.looped)
                               : vector::write_lottie(*doc, job.project.metadata.title, job.looped);
  // The last look before the disk is touched: up to here a cancel leaves no file and no change to
  // an earlier one.
  if (context.cancelled()) return cancelled();
  if (auto refused = write_through_part(path, text)) return failed(*refused);
  // `unique` drops only neighbours that are equal, so the notes are sorted first to bring repeats
  // together.
  std::sort(notes.begin(), notes.end());
  notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
  json all_notes = notes_before;
  for (auto& n : notes) all_notes.push_back(std::move(n));
  if (hooks_.allow_file) hooks_.allow_file(path);
  // The length of what was written, as the video's is.
  const auto span = job.settings.range.value_or(qm_engine::export_::Range{0, job.timeline_end_us});
  // A range from 1,500,000 to 4,000,000 µs gives 2.5 s; without a range the span is the whole
  // timeline. A document without frames has no length, whatever the span.
  const double seconds = doc->frames ? static_cast<double>(span.end_us - span.start_us) / 1e6 : 0.0;
  const json done = {{"path", text_of(path)}, {"bytes", text.size()},   {"frames", doc->frames},
                     {"seconds", seconds},    {"width", options.width}, {"height", options.height},
                     {"fps", options.fps},    {"notes", all_notes}};
  hooks_.emit("export:done", done);
  send(item.id, "done", path,
       json{{"done", doc->frames},
            {"total", doc->frames},
            {"bytes", text.size()},
            {"frames", doc->frames},
            {"seconds", seconds},
            {"notes", all_notes}});
}

// Like the other kinds it reports through both event streams, but the writer hands over a share of
// the work, which `SoundExportProgress` turns into reports.
void ExportQueue::run_sound(Item& item, jobs::JobContext& context, const json& notes,
                            std::chrono::steady_clock::time_point started) {
  const VideoExport& job = item.job;
  const fs::path& path = item.path;
  engine::ProjectSound sound(job.project);
  SoundExportProgress progress(
      [&](const json& report) {
        hooks_.emit("export:progress", report);
        send(item.id, "running", path, report);
      },
      [&] { return context.cancelled(); }, started, std::chrono::steady_clock::now());
  const engine::Range span = job.settings.range.value_or(engine::Range{0, job.timeline_end_us});
  // When the job is already cancelled the writer isn't called. The same error value is made by
  // hand, so one branch below serves both cases.
  const auto written = context.cancelled()
                           ? std::expected<engine::SoundFileWritten, engine::SoundFileError>(
                                 std::unexpect, engine::SoundFileCancelled{})
                           : engine::export_sound_file(
                                 sound, span, path, [&](double share) { return progress(share); });
  if (!written) {
    if (std::holds_alternative<engine::SoundFileCancelled>(written.error())) {
      hooks_.emit("export:cancelled", nullptr);
      send(item.id, "cancelled", path);
      return;
    }
    const std::string text = engine::sound_file_error_text(written.error(), path);
    hooks_.emit("export:failed", json(text));
    send(item.id, "failed", path, json{{"error", text}});
    return;
  }
  if (hooks_.allow_file) hooks_.allow_file(path);
  hooks_.emit("export:done", json{{"path", text_of(path)},
                                  {"bytes", written->bytes},
                                  {"frames", 0},
                                  {"seconds", written->seconds},
                                  {"notes", notes}});
  // Sound has no frames to count, so the full bar is given as 1000 of 1000, while "frames" keeps
  // its default of 0.
  send(item.id, "done", path,
       json{{"done", 1000},
            {"total", 1000},
            {"bytes", written->bytes},
            {"seconds", written->seconds},
            {"notes", notes}});
}

// Without an id the running export is meant. A running one is only asked to stop, and its own job
// sends "cancelled" later; a waiting one has no job, so it is removed and reported here.
bool ExportQueue::cancel(std::optional<ExportId> id) {
  std::unique_lock lock(mutex_);
  if (!id || id == running_) {
    if (!running_) return false;
    return jobs_.cancel(running_job_);
  }
  auto it = std::ranges::find(waiting_, *id, &Item::id);
  if (it == waiting_.end()) return false;
  // Copied because erasing the item destroys its path, which the event still needs.
  const fs::path path = it->path;
  // Frees the name at once, so the next `enqueue` can have it.
  held_.erase(path);
  waiting_.erase(it);
  send(*id, "cancelled", path);
  // Dropping the last waiting item can be what makes the queue idle, so waiters test again.
  idle_.notify_all();
  return true;
}

// Between two exports this doesn't drop to false, because `finished` clears the old item and
// starts the next under one lock.
bool ExportQueue::busy() const {
  std::lock_guard lock(mutex_);
  return running_.has_value() || !waiting_.empty();
}

json ExportQueue::list() const {
  std::lock_guard lock(mutex_);
  json out = json::array();
  // The running export comes first, then the waiting ones in the order they will run. For a batch
  // the path is its folder.
  if (running_)
    out.push_back({{"id", *running_}, {"state", "running"}, {"path", text_of(running_path_)}});
  for (const Item& item : waiting_)
    out.push_back({{"id", item.id}, {"state", "queued"}, {"path", text_of(item.path)}});
  return out;
}

// Must not be called from an export's own job: `running_` is cleared only after that job's work
// has returned, so the wait would never end.
void ExportQueue::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return !running_ && waiting_.empty(); });
}

// Goes by the disk alone, not by the paths the queue holds. Two videos named "Intro" get
// "Intro.mp4" and "Intro 2.mp4", provided the first is already written when the second asks.
fs::path batch_item_path(const fs::path& folder, std::string_view name,
                         std::string_view extension) {
  std::string base = qm_core::folders::safe_file_name(name);
  if (base.empty()) base = "Short";
  fs::path candidate = folder / fmt::format("{}.{}", base, extension);
  for (std::uint64_t n = 2; on_disk(candidate); ++n)
    candidate = folder / fmt::format("{} {}.{}", base, n, extension);
  return candidate;
}

// Writes the entries one after another into the folder that is the item's path. A video that fails
// is counted and reported, and the next one goes ahead.
void ExportQueue::run_batch(Item& item, jobs::JobContext& context) {
  const fs::path& folder = item.path;
  const auto end = [&](const json& reason) { hooks_.emit("export:queue-end", reason); };
  {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Without the folder none of the videos could be written, so this ends the whole batch, unlike
    // the failure of a single video.
    if (ec) {
      const std::string text = fmt::format("couldn't make {}: {}", text_of(folder), ec.message());
      end(json(text));
      send(item.id, "failed", folder, json{{"error", text}});
      return;
    }
  }
  const auto& entries = item.job.entries;
  std::uint64_t written = 0, failed = 0, bytes = 0;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const BatchEntry& entry = entries[index];
    // The length of all the entry's pieces together: 0 to 4 s and 10 to 13 s give 7 s.
    double video_s = 0;
    for (const auto& piece : entry.pieces)
      video_s += static_cast<double>(piece.end_us - piece.start_us) / 1e6;
    const auto report = [&](std::string_view state, json extra = json::object()) {
      json payload = {{"index", index}, {"state", state}, {"done", 0}, {"total", 0}};
      for (auto& [key, value] : extra.items()) payload[key] = value;
      // Set after the extra fields, so none of them can replace it.
      payload["video_s"] = video_s;
      hooks_.emit("export:queue", payload);
    };
    // The loop goes on after a cancel, so that each remaining entry gets its own "cancelled" event
    // and none stays open on the page.
    if (context.cancelled()) {
      report("cancelled");
      continue;
    }
    engine::ExportSettings settings = entry.settings;
    // Chosen only when this video's turn comes, so files written earlier in the batch count as
    // taken.
    const fs::path path = batch_item_path(folder, entry.name, "mp4");
    settings.path = path.string();
    settings.max_encoder_threads = kWindowEncoderThreads;
    settings.give_back_encoder_zeroes = true;
    // One callback feeds two scales: "export:queue" gets the frames of this video, "export:job"
    // the videos of the batch. During the third of five videos the latter says 2 of 5.
    const engine::ExportControl control = paced_control(context, [&](const json& progress) {
      report("running", progress);
      send(item.id, "running", folder,
           json{{"done", index},
                {"total", entries.size()},
                {"fps", progress["fps"]},
                {"eta_s", progress["eta_s"]}});
    });
    if (hooks_.make_room) hooks_.make_room();
    // Made inside the loop, so one video's frames and sound are released before those of the next
    // are built.
    engine::ProjectFrames frames(entry.project, engine::FrameMemory::lean);
    engine::ProjectSound sound(entry.project);
    auto outcome = engine::export_ranges(frames, &sound, settings, entry.pieces, control);
    if (!outcome) {
      if (std::holds_alternative<engine::Cancelled>(outcome.error())) {
        report("cancelled");
      } else {
        ++failed;
        report("failed", json{{"error", engine::fmt_error(outcome.error())}});
      }
      continue;
    }
    if (hooks_.allow_file) hooks_.allow_file(path);
    ++written;
    const std::uint64_t file_bytes = engine::file_len(outcome->path);
    bytes += file_bytes;
    report("done", json{{"done", outcome->frames},
                        {"total", outcome->frames},
                        {"path", text_of(path)},
                        {"bytes", file_bytes},
                        {"seconds", outcome->seconds}});
  }
  // Sent with null after a cancel too; the entries' own events have already told what became of
  // each.
  end(nullptr);
  // A cancel outranks the counts. Otherwise the batch fails only when something failed and nothing
  // was written: 3 written and 2 failed end as "done", with 3 of 5.
  const std::string_view state = context.cancelled()          ? "cancelled"
                                 : failed > 0 && written == 0 ? "failed"
                                                              : "done";
  send(item.id, state, folder,
       json{{"done", written}, {"total", entries.size()}, {"bytes", bytes}});
}

}  // namespace qm_desktop::exports
