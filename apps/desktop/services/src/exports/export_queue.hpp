// The window's export queue: exports run one at a time, in the order they were asked for, each
// on a thread of its own ("qm-export"). Every queued or running export holds its output path,
// so two exports never write one file: a second export asked to the same path gets the next
// free name. The runner writes under a temporary name and renames at the end (a vector file
// or a WAV file is written as "<name>.part" first), so a cancelled or failed export leaves no
// partial file and an earlier file at the path as it was.
//
// Events: "export:job" {id, state, path, done, total, fps, eta_s, bytes, frames, seconds,
// error?, notes} for every change of every export; the running export also sends
// "export:progress", and at its end "export:done", "export:failed", "export:fonts_missing" or
// "export:cancelled".
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "exports/missing_fonts.hpp"
#include "jobs/jobs.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/export/frame_loop.hpp"

namespace qm_desktop::exports {

using ExportId = std::uint64_t;

// What an export writes: a video or animated picture (by the frame loop), a vector file, the
// sound alone (16-bit stereo WAV at 48 kHz), or a batch of videos into one folder.
enum class OutputKind : std::uint8_t { video, svg, lottie, wav, batch };

// One output of a batch: its own project (a short, or the project in another shape), the time
// ranges it plays, and the settings of its MP4 file (the path is picked when it is written).
struct BatchEntry {
  qm_core::model::project::Project project;
  std::string name;
  std::vector<qm_engine::export_::Range> pieces;
  qm_engine::export_::ExportSettings settings;
};

// A prepared export: everything is a copy, nothing refers back to the open document.
struct VideoExport {
  qm_core::model::project::Project project;
  qm_engine::export_::ExportSettings settings;  // its path is set by the queue
  std::int64_t timeline_end_us = 0;
  bool see_through = false;  // drawn without the backdrop, no sound
  OutputKind output = OutputKind::video;
  bool looped = true;  // a vector file plays again from the start
  // An MP4 also gets a smaller copy for uploading beside it ("<stem>-web.mp4") when that is
  // clearly smaller; a note says what came of it.
  bool web_copy = false;
  // A batch: its outputs, in order, written into the queued path as a folder; `project` is the
  // whole project, whose fonts are fetched first. Besides "export:job" for the batch, each
  // output reports "export:queue" {index, state, done, total, ...} and the batch ends with
  // "export:queue-end" (null, or the reason it stopped early).
  std::vector<BatchEntry> entries{};
};

// The file an output of a batch is written to in `folder`: the name made safe for a file
// ("Short" when nothing is left), then "name N.mp4" (N = 2, 3, ...) while one is there.
std::filesystem::path batch_item_path(const std::filesystem::path& folder, std::string_view name,
                                      std::string_view extension);

struct QueueHooks {
  std::function<void(std::string_view event, const nlohmann::json& payload)> emit;
  // Lets the page load a file that was written (the asset protocol).
  std::function<void(const std::filesystem::path&)> allow_file;
  // Whether code layers of the project are still being drawn; the export waits for them.
  std::function<bool(const qm_core::model::project::Project&)> code_pending;
  // Fetches the font packs the project needs before it is drawn, reporting (bytes done, bytes
  // total); answers ready, cancelled, or the fonts that could not be had (which stop the export).
  std::function<FontsWait(const qm_core::model::project::Project&,
                          const std::function<bool()>& cancelled,
                          const std::function<void(std::uint64_t, std::uint64_t)>& progress)>
      wait_fonts;
  // True as the queue starts running exports, false once none is left to run; called with the
  // queue's lock held, so it only passes the word on.
  std::function<void(bool)> running{};
  // On the export's thread before its frames are drawn: waits (briefly) for whatever the export
  // makes room for, the resting preview's renderer, so the two are not held at once.
  std::function<void()> make_room{};
};

class ExportQueue {
 public:
  explicit ExportQueue(QueueHooks hooks);
  // Drops the waiting exports, cancels the running one and waits for it.
  ~ExportQueue();
  ExportQueue(const ExportQueue&) = delete;
  ExportQueue& operator=(const ExportQueue&) = delete;

  struct Queued {
    ExportId id = 0;
    std::filesystem::path path;
  };
  // Queues the export to `wanted`, or to the next free "stem N.ext" beside it while another
  // export holds that path (`numbered`: also while a file is there).
  Queued enqueue(VideoExport job, const std::filesystem::path& wanted, bool numbered);

  // "stem.ext" in the folder, else "stem N.ext" (N = 2, 3, ...): the first name that neither a
  // file nor a queued export holds.
  std::filesystem::path free_path(const std::filesystem::path& folder, std::string_view stem,
                                  std::string_view extension) const;

  // A waiting export is dropped, the running one stopped; without an id, the running one.
  // False when there was nothing to cancel.
  bool cancel(std::optional<ExportId> id);
  bool busy() const;
  // The waiting and running exports: [{id, state, path}], running first.
  nlohmann::json list() const;
  // Until no export waits or runs.
  void wait_idle();

 private:
  struct Item {
    ExportId id = 0;
    std::filesystem::path path;
    VideoExport job;
  };
  std::filesystem::path reserve(const std::filesystem::path& wanted, bool numbered) const;
  void start_next(std::unique_lock<std::mutex>& lock);
  void run(Item& item, jobs::JobContext& context);
  void run_vector(Item& item, jobs::JobContext& context, const nlohmann::json& notes);
  void run_sound(Item& item, jobs::JobContext& context, const nlohmann::json& notes,
                 std::chrono::steady_clock::time_point started);
  void run_batch(Item& item, jobs::JobContext& context);
  void finished(ExportId id);
  void send(ExportId id, std::string_view state, const std::filesystem::path& path,
            nlohmann::json extra = nlohmann::json::object());

  QueueHooks hooks_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  ExportId next_id_ = 1;
  std::deque<Item> waiting_;
  std::optional<ExportId> running_;
  std::filesystem::path running_path_;
  jobs::JobId running_job_ = 0;
  std::set<std::filesystem::path> held_;
  bool closing_ = false;
  // Last: its destructor joins the running export while the members above still stand.
  jobs::Jobs jobs_;
};

}  // namespace qm_desktop::exports
