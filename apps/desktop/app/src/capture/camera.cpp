/*
 * Records the camera along one of two paths, chosen in camera_start by whether the "camera-bubble"
 * window exists and carried from then on in the CameraRecording variant. On the direct path each
 * call goes straight to the recorder. On the window path the program only emits events, and the
 * page answers through the camera_bubble functions, which change one shared BubbleState under its
 * mutex; camera_stop waits on that state until it sees a failure, a finished file or the deadline.
 * Each of these endings puts the phase back to idle, and where the camera file is absent the
 * safety copy is tried before an error is returned.
 */
#include "capture/camera.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>

#include "app/app.hpp"
#include "assets/brand_kits.hpp"
#include "qm/capture/capture.hpp"

namespace qm_desktop::capture {

namespace {

namespace fs = std::filesystem;

// While idle, the page's reports are dropped. "recording" means armed with the start time still
// unknown; only "recording_started" makes started_ms meaningful.
enum class Phase : std::uint8_t { idle, recording, recording_started };

// One instance serves the whole process, so it can follow a single bubble take at a time. Hold the
// mutex for every field below it.
struct BubbleState {
  std::mutex mutex;
  std::condition_variable wake;
  Phase phase = Phase::idle;
  std::uint64_t started_ms = 0;
  std::optional<std::string> failure;
  bool done = false;
};

BubbleState& bubble() {
  static BubbleState state;
  return state;
}

std::uint64_t unix_ms() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// The caller holds the mutex. started_ms keeps its old value, which the phase marks as not valid
// yet.
void arm(BubbleState& s) {
  s.phase = Phase::recording;
  s.failure.reset();
  s.done = false;
}

// Looks only at the direct parent and the extension: "x/media/camera.safety.mp4" passes,
// "x/media/old/camera.mp4" doesn't.
bool in_media_folder(const fs::path& p) {
  const auto ext = p.extension().string();
  return p.has_parent_path() && p.parent_path().filename() == "media" &&
         (ext == ".webm" || ext == ".mp4" || ext == ".mov");
}

base::AppError not_media() { return base::app_error_internal("not a recording's media folder"); }

// The safety copy as the camera file, when there is one to keep and no camera file yet.
std::optional<CameraTake> rescue(const fs::path& safety, const fs::path& camera, bool known,
                                 std::uint64_t started) {
  std::error_code ec;
  const auto size = fs::file_size(safety, ec);
  // The rename would replace an existing file, so a camera file already in place has to stop it
  // here.
  if (ec || size == 0 || fs::is_regular_file(camera, ec)) return std::nullopt;
  fs::rename(safety, camera, ec);
  if (ec) return std::nullopt;
  // Without a reported start, the moment of the rescue stands in for it.
  return CameraTake{camera, known ? started : unix_ms()};
}

}  // namespace

std::vector<CameraDevice> camera_devices() {
  std::vector<std::pair<int, CameraDevice>> found;
  std::error_code ec;
  // With the error code, a missing folder gives an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator("/sys/class/video4linux", ec)) {
    const std::string node = entry.path().filename().string();
    if (!node.starts_with("video")) continue;
    int number = 0;
    try {
      // stoi throws when no digits follow "video"; such an entry is skipped.
      number = std::stoi(node.substr(5));
    } catch (...) {
      continue;
    }
    std::string name;
    std::ifstream in(entry.path() / "name");
    std::getline(in, name);
    found.push_back({number, CameraDevice{"/dev/" + node, name.empty() ? node : name}});
  }
  // Sorting by the number puts video2 before video10, which sorting by name wouldn't.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CameraDevice> out;
  for (auto& [n, d] : found) out.push_back(std::move(d));
  return out;
}

fs::path safety_copy_path(const fs::path& camera_path) {
  fs::path out = camera_path;
  if (camera_path.has_extension()) return out.replace_extension("safety.mp4");
  return fs::path(camera_path.string() + ".safety.mp4");
}

void restore_camera_file(const fs::path& media) {
  const fs::path camera = media / "camera.mp4";
  (void)rescue(safety_copy_path(camera), camera, false, 0);
}

std::expected<CameraRecording, std::string> camera_start(app::App& app, std::string_view device,
                                                         const fs::path& camera_path) {
  if (!app.shell().has_window("camera-bubble")) {
    auto recorder = qm_capture::CameraRecorder::start(device, camera_path);
    if (!recorder) return std::unexpected(recorder.error());
    return DirectRecording{std::shared_ptr<qm_capture::CameraRecorder>(std::move(*recorder)),
                           camera_path};
  }
  {
    BubbleState& s = bubble();
    std::lock_guard lock(s.mutex);
    // Armed before the page hears of the recording, or a quick "started" report would meet the
    // idle phase and be lost.
    arm(s);
  }
  const fs::path safety = safety_copy_path(camera_path);
  std::error_code ec;
  // A copy left by an earlier take at this path could otherwise be rescued as this one's.
  fs::remove(safety, ec);
  app.emit("camera:record", safety.string(), std::string("camera-bubble"));
  return BubbleRecording{&app, camera_path};
}

void camera_pause(const CameraRecording& recording, bool paused) {
  if (const auto* direct = std::get_if<DirectRecording>(&recording)) {
    if (auto done = direct->recorder->pause(paused); !done)
      std::fprintf(stderr, "[capture] camera pause: %s\n", done.error().c_str());
    return;
  }
  std::get<BubbleRecording>(recording).app->emit("camera:pause", paused,
                                                 std::string("camera-bubble"));
}

std::expected<CameraTake, std::string> camera_stop(const CameraRecording& recording,
                                                   std::chrono::milliseconds wait) {
  if (const auto* direct = std::get_if<DirectRecording>(&recording)) {
    auto take = direct->recorder->stop();
    if (!take) return std::unexpected(take.error());
    return CameraTake{take->path, take->started_ms};
  }
  const auto& r = std::get<BubbleRecording>(recording);
  // Sent before the lock is taken, so the page's reports can get the mutex meanwhile.
  r.app->emit("camera:stop", r.camera_path.string(), std::string("camera-bubble"));
  // The steady clock keeps the wait the same length when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  BubbleState& s = bubble();
  std::unique_lock lock(s.mutex);
  const fs::path safety = safety_copy_path(r.camera_path);
  for (;;) {
    // A stop that finds no armed take, such as a second one, arms the state so that the page's
    // report is still accepted.
    if (s.phase == Phase::idle) arm(s);
    // A failure is looked at before "done" and wins when both are set. It still ends in a take if
    // the safety copy can be kept.
    if (s.failure) {
      const std::string failure = *s.failure;
      s.failure.reset();
      const bool known = s.phase == Phase::recording_started;
      s.phase = Phase::idle;
      if (auto kept = rescue(safety, r.camera_path, known, s.started_ms)) return *kept;
      return std::unexpected(failure);
    }
    if (s.done) {
      // Read before the phase goes back to idle, since the phase tells whether started_ms counts.
      const std::uint64_t at = s.phase == Phase::recording_started ? s.started_ms : unix_ms();
      s.phase = Phase::idle;
      s.done = false;
      std::error_code ec;
      if (fs::is_regular_file(r.camera_path, ec)) {
        // The safety copy goes only once the real camera file is seen on disk.
        fs::remove(safety, ec);
        return CameraTake{r.camera_path, at};
      }
      if (auto kept = rescue(safety, r.camera_path, true, at)) return *kept;
      return std::unexpected(std::string("the camera file wasn't saved"));
    }
    // Checked after the reports, so one that came in right at the deadline still counts.
    if (std::chrono::steady_clock::now() >= deadline) {
      const bool known = s.phase == Phase::recording_started;
      s.phase = Phase::idle;
      s.failure.reset();
      if (auto kept = rescue(safety, r.camera_path, known, s.started_ms)) return *kept;
      return std::unexpected(std::string("the camera bubble didn't send its recording"));
    }
    // May wake early or for no reason; the loop looks at the whole state again each time.
    s.wake.wait_until(lock, deadline);
  }
}

void camera_bubble_started(std::uint64_t ms) {
  BubbleState& s = bubble();
  std::lock_guard lock(s.mutex);
  // A report that comes after the stop gave up must not revive the take.
  if (s.phase == Phase::idle) return;
  s.phase = Phase::recording_started;
  s.started_ms = ms;
}

// Pieces are placed by offset, and the one at offset 0 empties the file, so it has to come first.
std::expected<void, base::AppError> camera_bubble_chunk(const std::string& path,
                                                        std::uint64_t offset,
                                                        std::string_view base64) {
  if (!in_media_folder(path)) return std::unexpected(not_media());
  // Decoded before the file is opened, so a damaged first piece doesn't empty an existing file.
  const auto bytes = assets::base64_decode_strict(base64);
  if (!bytes) return std::unexpected(base::app_error_internal("a damaged piece"));
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (offset == 0 ? O_TRUNC : 0), 0666);
  if (fd < 0)
    return std::unexpected(
        base::app_error_internal(std::error_code(errno, std::generic_category()).message()));
  std::size_t written = 0;
  while (written < bytes->size()) {
    // pwrite may take fewer bytes than asked; the loop carries on from where it stopped.
    const ssize_t n = ::pwrite(fd, bytes->data() + written, bytes->size() - written,
                               static_cast<off_t>(offset + written));
    if (n <= 0) {
      // Kept before close, which may overwrite errno.
      const int e = errno;
      ::close(fd);
      return std::unexpected(
          base::app_error_internal(std::error_code(e, std::generic_category()).message()));
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return {};
}

std::expected<void, base::AppError> camera_bubble_done(const std::string& path) {
  if (!in_media_folder(path)) return std::unexpected(not_media());
  std::error_code ec;
  // Without the file no "done" is set, so a waiting stop goes on waiting for another report or its
  // deadline.
  if (!fs::is_regular_file(path, ec))
    return std::unexpected(base::app_error_internal("the camera file is missing"));
  BubbleState& s = bubble();
  {
    std::lock_guard lock(s.mutex);
    if (s.phase != Phase::idle) s.done = true;
  }
  s.wake.notify_all();
  return {};
}

void camera_bubble_failed(std::string error) {
  BubbleState& s = bubble();
  {
    std::lock_guard lock(s.mutex);
    if (s.phase != Phase::idle) s.failure = std::move(error);
  }
  s.wake.notify_all();
}

}  // namespace qm_desktop::capture
