/*
 * Runs one screen recording at a time, from the start to an opened project. start_recording makes
 * the package folder, starts the recorders and the camera, writes the marker and puts the session
 * into shared state, where pausing and the input log functions use it. stop_recording and
 * discard_recording move the session out under the lock and finish without it, so a later call
 * finds no recording. An observer is told on return through recording_status, which answers from a
 * cache while the session's lock is busy. The stopped pieces become a project that is opened, may
 * get automatic zooms and is saved.
 */
#include "capture/recording.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>

#include "app/app.hpp"
#include "capture/camera.hpp"
#include "capture/finish.hpp"
#include "capture/marker.hpp"
#include "capture/hotkeys.hpp"
#include "capture/scripted.hpp"
#include "qm/capture/capture.hpp"
#include "qm/capture/recorder.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "qm/library/package/package.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::capture {

namespace fs = std::filesystem;
using qm_core::model::project::Project;

namespace {

// What a start leaves for pause, stop and discard. started_ms is wall-clock time, against which
// the camera's start and the input log are lined up; camera_message keeps why the camera failed to
// start until stop can put it in the result.
struct RecordingSession {
  std::unique_ptr<qm_capture::Recorder> screen;
  Project project;
  fs::path package;
  std::uint64_t started_ms = 0;
  bool paused = false;
  std::optional<CameraRecording> camera{};
  std::unique_ptr<qm_capture::Recorder> broll{};
  std::string broll_name{};
  std::optional<std::string> camera_message{};
  std::optional<qm_core::model::clip::DeviceKind> device{};
};

// The mutex guards the session, and a filled session is what counts as recording.
struct CaptureState {
  std::mutex mutex;
  std::optional<RecordingSession> session;
};

CaptureState& capture_state() {
  static CaptureState state;
  return state;
}

// Guards the cached status and the observer. recording_status takes it while holding the session's
// mutex, so code holding this one must not wait for the session.
std::mutex status_mutex;
RecordingStatus last_status;
std::function<void(const RecordingStatus&)> status_observer;

// The observer told the state as it now stands; the session's lock is not held.
void changed() {
  std::function<void(const RecordingStatus&)> observer;
  {
    std::lock_guard cache(status_mutex);
    // Copied so that it runs without this lock and may itself call recording_status or
    // on_recording_changed.
    observer = status_observer;
  }
  if (observer) observer(recording_status());
}

// Made first in a function that changes the session, so the observer is told as it returns,
// after every lock of the function is let go.
struct TellObserver {
  TellObserver() = default;
  TellObserver(const TellObserver&) = delete;
  TellObserver& operator=(const TellObserver&) = delete;
  ~TellObserver() { changed(); }
};
// Raised by a start, lowered by a stop or discard, and moved from outside through
// add_running_capture.
std::atomic<std::uint32_t> captures{0};

std::mutex auto_zoom_mutex;
AutoZoomRun auto_zoom;

// The source's title in the capture library's list, "B-roll" when it isn't there.
std::string source_title(const std::string& id, bool include_self) {
  auto list = qm_capture::sources(include_self);
  if (list)
    for (const auto& s : *list)
      if (s.id == id) return s.name;
  return "B-roll";
}

bool has_input_recording(const Project& project) {
  for (const auto& m : project.media)
    if (m.input) return true;
  return false;
}

std::uint64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives 0 rather than a huge unsigned number.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

bool setting_true(app::App& app, const std::string& key) {
  const auto v = app.settings().get(key);
  return v && v->is_boolean() && v->get<bool>();
}

// A built-in wallpaper: the index mixes the clock's seconds and nanoseconds.
std::optional<qm_core::model::project::Backdrop> random_wallpaper() {
  const auto list = qm_engine::assets::builtin_backgrounds();
  if (list.empty()) return std::nullopt;
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count();
  // With 10 seconds and 6 nanoseconds, 10 ^ 6 is 12, which in a list of 5 picks index 2. A time
  // before 1970 picks index 0.
  const std::uint64_t index =
      secs.count() < 0
          ? 0
          : (static_cast<std::uint64_t>(secs.count()) ^ static_cast<std::uint64_t>(nanos)) %
                list.size();
  return qm_core::model::project::Backdrop{qm_core::model::project::backdrop::Image{
      fmt::format("qm:bg/{}", list[index].id), 0.0f, false}};
}

// The setting holds "solid" or a backdrop as text. A missing or non-string value gives a random
// wallpaper, and so does a video; "solid", unreadable text and a transparent backdrop give none.
std::optional<qm_core::model::project::Backdrop> recording_backdrop(app::App& app) {
  const auto v = app.settings().get("recording.backdrop");
  if (!v || !v->is_string()) return random_wallpaper();
  const std::string text = v->get<std::string>();
  if (text == "solid") return std::nullopt;
  auto read = qm_core::rec::from_text<qm_core::model::project::Backdrop>(text);
  if (!read) return std::nullopt;
  if (std::holds_alternative<qm_core::model::project::backdrop::Video>(*read))
    return random_wallpaper();
  if (std::holds_alternative<qm_core::model::project::backdrop::Transparent>(*read))
    return std::nullopt;
  return *read;
}

// A recording of a whole display, which the program's own windows would be in.
bool records_whole_display(const qm_capture::RecordOptions& options) {
  return options.source.size() > 7 && options.source.starts_with("display:") &&
         !options.include_self;
}

// Brings the hidden windows back unless the start went through and the session holds them.
struct WindowsBack {
  app::App* app = nullptr;
  WindowsBack() = default;
  WindowsBack(const WindowsBack&) = delete;
  WindowsBack& operator=(const WindowsBack&) = delete;
  ~WindowsBack() {
    if (app) arrange_recorder_windows(*app, false);
  }
};

base::AppError not_recording() {
  return base::app_error_coded("capture.notRecording", {}, "Not recording.");
}

void log_step(const char* step, std::chrono::steady_clock::time_point began) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - began)
                      .count();
  std::fprintf(stderr, "[capture] %s at %lld ms\n", step, static_cast<long long>(ms));
}

}  // namespace

std::string error_message(const base::AppError& e) {
  if (const auto* internal = std::get_if<qm_core::edit::app_error::Internal>(&e))
    return internal->message;
  return std::get<qm_core::edit::app_error::Command>(e).detail->message;
}

std::string recording_name(std::int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  ::localtime_r(&t, &local);
  // tm_year counts years since 1900 and tm_mon starts at 0, so year 125 and month 0 print as
  // 2025-01.
  return fmt::format("Recording {:04}-{:02}-{:02} at {:02}.{:02}.{:02}", local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

nlohmann::json to_json(const RecordingStatus& s) {
  return {{"recording", s.recording}, {"paused", s.paused}, {"elapsed_us", s.elapsed_us}};
}

nlohmann::json to_json(const RecordingResult& r) {
  nlohmann::json j = nlohmann::json::object();
  j["title"] = r.title;
  j["duration_us"] = r.duration_us;
  j["path"] = r.path;
  j["warning"] = r.warning ? nlohmann::json(*r.warning) : nlohmann::json(nullptr);
  return j;
}

// Holds the session's lock from the check to the end, so a second start waits and then gets
// "alreadyRecording". Nothing is shared until the recorders run: an earlier failure leaves no
// session, marker or count behind.
std::expected<void, base::AppError> start_recording(
    app::App& app, qm_capture::RecordOptions options,
    const std::optional<qm_capture::RecordingDefaults>& defaults,
    const std::optional<std::string>& camera, const std::optional<SecondSource>& broll) {
  const TellObserver tell;
  const auto began = std::chrono::steady_clock::now();
  std::fprintf(stderr, "[capture] start %s at %llu ms\n", qm_capture::debug_text(options).c_str(),
               static_cast<unsigned long long>(now_ms()));
  qm_capture::LevelSink level;
  if (options.microphone && setting_true(app, "recording.teleprompter") &&
      setting_true(app, "recording.prompterFollowVoice")) {
    // The teleprompter follows the voice: at most one "capture:level" each 50 ms, with the
    // peak since the last one.
    struct Peak {
      std::atomic<float> peak{0};
      std::atomic<std::uint64_t> last_ms{0};
    };
    // Shared, since the callback lives on with the recorder after this function returns.
    auto peak = std::make_shared<Peak>();
    level = [&app, peak](float v) {
      v = std::max(v, 0.0f);
      float held = peak->peak.load();
      // Raises the peak to v; a failed exchange reloads held, and the loop ends once the stored
      // peak is as high. Levels 0.2, 0.7 and 0.4 between two sends make the next one carry 0.7.
      while (v > held && !peak->peak.compare_exchange_weak(held, v)) {
      }
      const std::uint64_t now = now_ms();
      // last_ms starts at 0, so the first level is sent at once; a level held back stays in the
      // peak for the next send.
      if (now - peak->last_ms.load() < 50) return;
      peak->last_ms.store(now);
      app.emit("capture:level", peak->peak.exchange(0.0f), std::string("prompter"));
    };
  }
  const fs::path library = app.state().library_folder();
  CaptureState& state = capture_state();
  std::lock_guard lock(state.mutex);
  if (state.session)
    return std::unexpected(
        base::app_error_coded("capture.alreadyRecording", {}, "Already recording."));

  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  Project project = qm_core::model::project::new_project(recording_name(seconds));
  project.presentation.motion_blur =
      qm_core::model::presentation::MotionBlur{.on = true, .shutter_deg = 180, .frame_blend = true};
  if (defaults) {
    project.presentation.sounds.clicks = defaults->click_sounds;
    project.presentation.sounds.typing = defaults->typing_sounds;
    project.presentation.cursor.show = defaults->draw_cursor;
  }
  project.backdrop = recording_backdrop(app);
  // The package has to be there first, because the recorders write into its media folder.
  auto package = qm_library::package::create_project_package(library, project);
  if (!package) return std::unexpected(base::app_error_internal(package.error().message()));
  log_step("project created", began);
  if (setting_true(app, "recording.hideDesktop")) log_step("desktop icons hidden", began);

  // A second source other than the first, recorded without sound beside it.
  std::optional<qm_capture::RecordOptions> broll_options;
  std::string broll_name;
  // A second source equal to the first is dropped without an error.
  if (broll && broll->source != options.source) {
    broll_name = source_title(broll->source, options.include_self);
    // The other options are taken over from the first source; sound is left to the main recorder,
    // so it isn't recorded twice.
    broll_options = options;
    broll_options->source = broll->source;
    broll_options->area = broll->area;
    broll_options->system_audio = false;
    broll_options->microphone = false;
    broll_options->microphone_device.reset();
  }
  std::optional<qm_core::model::clip::DeviceKind> device;
  if (options.source.size() > 6 && options.source.starts_with("device:"))
    device = qm_core::model::clip::DeviceKind::phone;
  const fs::path media = *package / "media";
  auto recorder = qm_capture::Recorder::start(options, media, "screen", level);
  std::unique_ptr<qm_capture::Recorder> broll_recorder;
  std::optional<qm_capture::CaptureError> failure;
  if (!recorder) {
    failure = recorder.error();
  } else if (broll_options) {
    auto second = qm_capture::Recorder::start(*broll_options, media, "broll");
    if (second) {
      broll_recorder = std::move(*second);
    } else {
      // Both or neither: when the second source can't start, the running first is stopped and the
      // whole start fails.
      failure = second.error();
      (void)(*recorder)->stop();
    }
  }
  if (failure) {
    log_step("failed", began);
    // The new package goes, with whatever the first recorder wrote into it. An error in this
    // cleanup is ignored, so the caller hears why the recording failed.
    std::error_code ec;
    fs::remove_all(*package, ec);
    return std::unexpected(base::app_error_internal(qm_capture::to_text(*failure)));
  }
  log_step("recording", began);
  log_step(broll_recorder ? "b-roll recording" : "no b-roll", began);
  // The program's windows leave a recording of the whole display; the camera bubble goes too, so
  // the camera is then recorded without it.
  WindowsBack windows_back;
  const bool hidden = records_whole_display(options);
  if (hidden) {
    arrange_recorder_windows(app, true);
    windows_back.app = &app;
  }
  // Taken once the recorders run; stop_recording measures the camera's offset and the input log
  // from it.
  const std::uint64_t started = now_ms();
  std::optional<CameraRecording> camera_recording;
  std::optional<std::string> camera_message;
  if (camera) {
    // With the windows hidden the bubble is being closed, so hidden decides before has_window is
    // asked, and the file is camera.mov.
    const char* file =
        !hidden && app.shell().has_window("camera-bubble") ? "camera.mp4" : "camera.mov";
    auto started_camera = camera_start(app, *camera, media / file);
    if (started_camera) {
      camera_recording = std::move(*started_camera);
    } else {
      // The recording goes on without the camera; the message comes back as the result's warning.
      std::fprintf(stderr, "[capture] camera: %s\n", started_camera.error().c_str());
      camera_message = started_camera.error();
    }
  }
  // Written after the recorders have started, so a failed start leaves no marker.
  write_marker(InProgress{package->string(), started,
                          broll_recorder ? std::optional<std::string>(broll_name) : std::nullopt,
                          static_cast<std::uint32_t>(::getpid())});
  ++captures;
  state.session.emplace(RecordingSession{std::move(*recorder), std::move(project), *package,
                                         started, false, std::move(camera_recording),
                                         std::move(broll_recorder), std::move(broll_name),
                                         std::move(camera_message), device});
  // The session now holds the hidden windows; stop_recording and discard_recording show them
  // again.
  windows_back.app = nullptr;
  set_recording_hotkeys(app, true);
  return {};
}

std::expected<void, base::AppError> set_recording_paused(app::App&, bool paused) {
  const TellObserver tell;
  CaptureState& state = capture_state();
  std::lock_guard lock(state.mutex);
  if (!state.session) return std::unexpected(not_recording());
  RecordingSession& s = *state.session;
  // Asking for the present state succeeds without touching the recorders.
  if (s.paused == paused) return {};
  auto done = paused ? s.screen->pause() : s.screen->resume();
  // The screen recorder decides: if it refuses, paused stays as it was and b-roll and camera
  // aren't touched. A b-roll failure below is logged and the change stands.
  if (!done) return std::unexpected(base::app_error_internal(qm_capture::to_text(done.error())));
  if (s.broll) {
    auto second = paused ? s.broll->pause() : s.broll->resume();
    if (!second)
      std::fprintf(stderr, "[capture] b-roll pause: %s\n",
                   qm_capture::to_text(second.error()).c_str());
  }
  s.paused = paused;
  if (s.camera) camera_pause(*s.camera, paused);
  return {};
}

std::expected<RecordingResult, base::AppError> stop_recording(app::App& app) {
  const TellObserver tell;
  std::optional<RecordingSession> taken;
  {
    CaptureState& state = capture_state();
    std::lock_guard lock(state.mutex);
    taken = std::move(state.session);
    // A moved-from optional still holds a value, so without the reset the session would count as
    // running.
    state.session.reset();
  }
  if (!taken) return std::unexpected(not_recording());
  set_recording_hotkeys(app, false);
  changed();  // the tray stops showing the recording while its pieces are finished
  arrange_recorder_windows(app, false);
  const auto began = std::chrono::steady_clock::now();
  RecordingSession s = std::move(*taken);
  auto pieces = s.screen->stop();
  s.screen.reset();
  std::optional<CameraPlacement> camera;
  std::optional<std::string> camera_message = s.camera_message;
  if (s.camera) {
    auto take = camera_stop(*s.camera);
    if (take) {
      const auto offset_ms =
          static_cast<std::int64_t>(take->started_ms) - static_cast<std::int64_t>(s.started_ms);
      // Milliseconds to microseconds, not below 0: session 10000 and camera 10250 give 250000,
      // while camera 9900 gives 0. The signed subtraction above is what makes the second case come
      // out negative first.
      camera = CameraPlacement{take->path, std::max<std::int64_t>(offset_ms, 0) * 1000};
    } else {
      std::fprintf(stderr, "[capture] camera: %s\n", take.error().c_str());
      camera_message = take.error();
    }
  }
  std::optional<BrollPieces> broll;
  if (s.broll) {
    auto second = s.broll->stop();
    s.broll.reset();
    // A failed b-roll costs the second source; the main recording is still finished.
    if (second)
      broll = BrollPieces{std::move(*second), s.broll_name};
    else
      std::fprintf(stderr, "[capture] b-roll: %s\n", qm_capture::to_text(second.error()).c_str());
  }
  --captures;
  std::fprintf(stderr, "[capture] stopped in %lld ms: %s\n",
               static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - began)
                                          .count()),
               pieces ? fmt::format("Ok({} pieces)", pieces->size()).c_str()
                      : qm_capture::to_text(pieces.error()).c_str());
  remove_marker();
  // The marker is gone by now. A failed stop leaves the package folder in place, while an empty
  // list of pieces deletes it.
  if (!pieces)
    return std::unexpected(base::app_error_internal(qm_capture::to_text(pieces.error())));
  if (pieces->empty()) {
    std::error_code ec;
    fs::remove_all(s.package, ec);
    return std::unexpected(
        base::app_error_coded("capture.nothingRecorded", {}, "Nothing was recorded."));
  }
  // Copied before the project is moved into FinishInput, because the result needs it at the end.
  const std::string title = s.project.metadata.title;
  // A web page run's cursor, clicks and keys join the first piece's input data.
  {
    auto& first = pieces->front();
    // A piece without an input file gets a name beside it: screen.mp4 gives screen.input.json. The
    // path is put on the piece once the file is there after the merge.
    const fs::path sidecar =
        first.input.value_or(fs::path(first.path).replace_extension("input.json"));
    merge_capture_input(sidecar, s.started_ms);
    std::error_code ec;
    if (fs::exists(sidecar, ec)) first.input = sidecar;
  }
  // Read at the stop, so a change of the bubble's look during the recording counts.
  const auto look = app.settings().camera_bubble();
  auto finished = finish_recording(FinishInput{std::move(s.project), std::move(*pieces),
                                               s.started_ms, camera, std::move(broll),
                                               CameraLook{look.shape, look.mirror}, s.device});
  if (!finished) return std::unexpected(finished.error());
  // A scripted capture's steps become markers where each began.
  for (auto& [at_us, label] : complete_capture_log(s.package.string())) {
    // Kept inside the recording: in one of 5000000 us, a step at 5200000 lands on 5000000 and a
    // negative one on 0.
    const auto at =
        std::clamp<std::int64_t>(at_us, 0, static_cast<std::int64_t>(finished->duration_us));
    finished->project.timeline.markers.push_back(qm_core::model::marker::Marker{
        qm_core::MarkerId::random(), qm_core::model::marker::MarkerKind::note, qm_core::Time{at},
        std::nullopt, std::move(label)});
  }
  (void)app.state().save_project();
  // Opened before the zooms are made, because the zoom hook is given just the app.
  if (auto opened =
          app.state().open_document(qm_core::edit::Document(finished->project), s.package);
      !opened)
    return std::unexpected(base::app_error_internal(error_message(opened.error())));
  // Zooms where the person clicked and typed, unless automatic zooms are off.
  const auto automatic = app.settings().get("editor.auto");
  // An explicit false turns the zooms off; a missing or non-boolean setting leaves them on.
  if (!(automatic && automatic->is_boolean() && !automatic->get<bool>()) &&
      has_input_recording(finished->project)) {
    AutoZoomRun run;
    {
      // Copied out, so the lock isn't held while the zooms are made.
      std::lock_guard lock(auto_zoom_mutex);
      run = auto_zoom;
    }
    if (run)
      if (auto zoomed = run(app); !zoomed)
        std::fprintf(stderr, "[capture] auto-zoom: %s\n", zoomed.error().c_str());
  }
  // A failed save is logged and the result still returned, since the project is open by now.
  if (auto saved = app.state().save_project(); !saved)
    std::fprintf(stderr, "[capture] the recording couldn't be saved: %s\n",
                 error_message(saved.error()).c_str());
  std::optional<std::string> warning;
  if (camera_message) warning = fmt::format("The camera wasn't recorded: {}", *camera_message);
  return RecordingResult{title, finished->duration_us, s.package.string(), std::move(warning)};
}

// Stops the recorders without finishing a project and answers the package path. The folder itself
// is left on disk for the caller, and the results of the stops are ignored. None means nothing was
// being recorded.
std::optional<std::string> discard_recording(app::App& app) {
  const TellObserver tell;
  std::optional<RecordingSession> taken;
  {
    CaptureState& state = capture_state();
    std::lock_guard lock(state.mutex);
    taken = std::move(state.session);
    state.session.reset();
  }
  if (!taken) return std::nullopt;
  set_recording_hotkeys(app, false);
  arrange_recorder_windows(app, false);
  (void)taken->screen->stop();
  taken->screen.reset();
  if (taken->broll) (void)taken->broll->stop();
  taken->broll.reset();
  if (taken->camera) (void)camera_stop(*taken->camera, std::chrono::seconds(2));
  --captures;
  remove_marker();
  return taken->package.string();
}

// Hands the work to the main thread, with hide captured by value so the task doesn't depend on
// this call's frame. Hiding closes the camera bubble; showing doesn't bring it back. Windows that
// aren't open are skipped.
void arrange_recorder_windows(app::App& app, bool hide) {
  app.shell().run_on_main([&app, hide] {
    shell::Shell& shell = app.shell();
    for (const char* label : {"main", "recorder"})
      if (shell.has_window(label)) (void)shell.set_window_shown(label, !hide);
    if (hide && shell.has_window("camera-bubble")) shell.close_window("camera-bubble");
  });
}

void on_auto_zoom(AutoZoomRun run) {
  std::lock_guard lock(auto_zoom_mutex);
  auto_zoom = std::move(run);
}

void on_recording_changed(std::function<void(const RecordingStatus&)> observer) {
  std::lock_guard cache(status_mutex);
  status_observer = std::move(observer);
}

RecordingStatus recording_status() {
  CaptureState& state = capture_state();
  // Doesn't wait: a start holds the lock while the recorders come up, and a caller then gets the
  // last known status.
  std::unique_lock lock(state.mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    std::lock_guard cache(status_mutex);
    return last_status;
  }
  RecordingStatus s;
  if (state.session) {
    s.recording = true;
    s.paused = state.session->paused;
    s.elapsed_us = state.session->screen->recorded_us();
  }
  std::lock_guard cache(status_mutex);
  // Stored while the session's lock is still held, so an older status can't overwrite a newer one.
  last_status = s;
  return s;
}

std::uint32_t running_captures() { return captures.load(); }

// The counter is unsigned, so a negative delta is subtracted by its size: 2 with delta -1 gives 1.
// Taking away more than was counted would wrap around.
void add_running_capture(int delta) {
  if (delta > 0)
    captures += static_cast<std::uint32_t>(delta);
  else
    captures -= static_cast<std::uint32_t>(-delta);
}

// Waits for the session's lock, unlike recording_status, and drops the click when nothing is being
// recorded. The release and key functions below work the same way.
void log_click(double x, double y, qm_capture::Button button) {
  CaptureState& state = capture_state();
  std::lock_guard lock(state.mutex);
  if (state.session) state.session->screen->clicked(x, y, button);
}

void log_release(qm_capture::Button button) {
  CaptureState& state = capture_state();
  std::lock_guard lock(state.mutex);
  if (state.session) state.session->screen->released(button);
}

void log_key(std::uint16_t code, qm_capture::Held held) {
  CaptureState& state = capture_state();
  std::lock_guard lock(state.mutex);
  if (state.session) state.session->screen->key_pressed(code, held);
}

}  // namespace qm_desktop::capture
