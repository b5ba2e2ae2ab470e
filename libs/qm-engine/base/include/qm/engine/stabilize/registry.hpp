// The process-wide memory of stabilisation: for every media file whether its camera path is
// ready, being analysed (and how far) or failed, the same for every target box, and the
// correction tables of the clips. Analyses run in the background, one at a time, on a worker
// thread the stabiliser owns (or on an export's thread that waits for them); results live in memory
// and in the stabilisation cache folder, one file per media (and per target), written under a
// temporary name and moved into place. A cached path counts only while the media file is older than
// its cache file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time.hpp"
#include "qm/engine/stabilize/plan.hpp"

namespace qm_engine::stabilize {

enum class StabilizeState : std::uint8_t { NotStarted = 0, Running = 1, Ready = 2, Failed = 3 };

struct StabilizeStatus {
  StabilizeState state = StabilizeState::NotStarted;
  float progress = 0;  // 0..1 while running
  std::string reason;  // why it failed, one English sentence; empty otherwise
  bool operator==(const StabilizeStatus&) const = default;
};

using MediaRef = qm_core::model::media::MediaRef;
using Clip = qm_core::model::clip::Clip;
using StabilizeTarget = qm_core::model::clip::StabilizeTarget;

// The cache folder: QM_STABILIZE_CACHE, else "stabilize" in the program's cache folder.
std::filesystem::path cache_folder();
std::filesystem::path cache_file(const std::string& name);
std::filesystem::path target_cache_file(const qm_core::MediaId& media,
                                        const StabilizeTarget& target);
// SipHash-1-3 (keys 0) of the region's four float bit patterns and `at`, little-endian.
std::uint64_t target_hash(const StabilizeTarget& target);

StabilizeStatus status(const MediaRef& media);
// Queues the camera path analysis for the stabiliser's one worker thread when the status is
// NotStarted; a queued analysis counts as Running with progress 0. When that thread cannot be
// started the analysis reads as Failed, saying so, and the next start tries again.
void start(const MediaRef& media);
// Asks a queued or running analysis of the media to stop; it ends with nothing stored or
// written and the media back to NotStarted.
void cancel(const MediaRef& media);
// The same for the analysis of a target box.
void cancel_target(const MediaRef& media, const StabilizeTarget& target);
// Stops the worker: queued analyses are dropped, the running one stops at its next frame, and
// the thread is joined (the process does this as it ends). A later start starts a new worker.
void stop_analyses();

namespace testing {
// Starts the worker's thread with the function it runs; throws std::system_error when it cannot.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;
// The worker's next thread is started through `starter`; none: a plain std::thread.
void use_thread_starter(ThreadStarter starter);
}  // namespace testing

std::shared_ptr<const CameraPath> camera_path(const MediaRef& media);

// Runs the camera path analysis on the calling thread and publishes its outcome. The media
// must already be among the running analyses (start and wait_for_project put it there).
void analyze(const MediaRef& media);

std::shared_ptr<const CameraPath> target_path(const MediaRef& media, const StabilizeTarget& target,
                                              float start, float end);
StabilizeStatus target_status(const MediaRef& media, const StabilizeTarget& target, float start,
                              float end);
void start_target(const MediaRef& media, const StabilizeTarget& target, float start, float end);
void analyze_target(const MediaRef& media, const StabilizeTarget& target, float start, float end);

// The source span (seconds) the clip shows: smaller and larger of the source times at its
// start and end.
std::pair<float, float> source_span(const Clip& clip);
// Starts whatever analysis the clip's stabilisation needs and gives its status.
StabilizeStatus ensure_started(const Clip& clip, const MediaRef& media);
// Returns when every stabilised clip of the project has its path or its analysis failed,
// running missing analyses on the calling thread.
void wait_for_project(const qm_core::model::project::Project& project);
std::uint64_t results_generation();

// The correction of a stabilised clip at timeline time `time`; none without a stored path (the
// missing analysis is then started).
std::optional<Correction> correction(const Clip& clip, const MediaRef& media, qm_core::Time time);
// The correction at `time` as four values: shift across and down (shares of the picture),
// turn (radians, clockwise) and log zoom; none when the clip is not stabilised or has no
// stored path.
std::optional<std::array<float, 4>> transform_at(const Clip& clip, const MediaRef& media,
                                                 qm_core::Time time);
// The clip's crop at `time` with the correction folded in, else the clip's own crop.
std::optional<qm_core::model::clip::Crop> correction_at(const Clip& clip, const MediaRef& media,
                                                        qm_core::Time time);

// The state the front end shows on a clip's badge: "missing", "running", "ready" or "failed",
// with its progress 0..1 ("ready" always 1). With a clip that shows the media and is
// stabilised, that clip's analysis (target mode included) is asked; otherwise the media's own,
// and a first ask about a media never analysed starts its analysis. None when the media is not
// in the project.
struct PrepStatus {
  std::string state;
  float progress = 0;
  bool operator==(const PrepStatus&) const = default;
};
std::optional<PrepStatus> prep_status(const qm_core::model::project::Project& project,
                                      const qm_core::MediaId& media,
                                      const std::optional<qm_core::ClipId>& clip);

}  // namespace qm_engine::stabilize
