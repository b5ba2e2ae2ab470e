/*
 * Turns the page's recording calls into calls on the window's recorder and on the capture
 * functions, and their outcomes into JSON answers or rejections. The bodies hold no state of their
 * own: starting, pausing, stopping, discarding, logins and the start of a voiceover go through
 * `c.recorder`, while status, recovery, scripted steps and the camera bubble go to free functions
 * in `capture`. Calls for device lists, thumbnails and microphone level get fixed answers here.
 */
#include "commands/capture/capture_commands.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "capture/camera.hpp"
#include "capture/logins.hpp"
#include "capture/recording.hpp"
#include "capture/recovery.hpp"
#include "capture/scripted.hpp"
#include "capture/voiceover.hpp"
#include "commands/projects/project_commands.hpp"
#include "commands/tools/tool_commands.hpp"
#include "qm/capture/capture.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/json_value.hpp"
#include "settings/settings.hpp"
#include "window/window_tools.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Reads a typed record out of a JSON argument. The tree is copied because `from_tree` takes it by
// move and the call's arguments are const. A failure becomes a sentence led by the argument's
// name, such as "options: " and then the reader's message.
template <class T>
std::expected<T, Rejection> read_record(const json& value, const char* what) {
  json copy = value;
  auto read = qm_core::rec::from_tree<T>(std::move(copy));
  if (!read)
    return std::unexpected(Rejection{json(fmt::format("{}: {}", what, read.error().message))});
  return *read;
}

// A setting that is missing or not a boolean counts as false.
bool include_self(const settings::Settings& settings) {
  const auto v = settings.get("recording.includeApp");
  return v && v->is_boolean() && v->get<bool>();
}

}  // namespace

// Sets or clears what is called for auto zoom; clearing passes an empty function. The callback
// gets the app when it is called, so it captures nothing, and it passes on only the error of the
// zoom run, dropping its result.
void zoom_after_recordings(bool on) {
  if (!on) {
    capture::on_auto_zoom({});
    return;
  }
  capture::on_auto_zoom([](app::App& app) -> std::expected<void, std::string> {
    auto zoomed = zoom_auto_run(app::window_tools(app));
    if (!zoomed) return std::unexpected(zoomed.error());
    return {};
  });
}

// Every record is read before the recorder is touched, so a malformed argument rejects the call
// with nothing started.
Result capture_start(CaptureContext& c) {
  auto options = read_record<qm_capture::RecordOptions>(
      c.args.at<qm_core::rec::JsonValue>("options").get(), "options");
  if (!options) return std::unexpected(options.error());
  std::optional<qm_capture::RecordingDefaults> defaults;
  // Missing and null mean the same here: no defaults are passed to the recorder.
  if (const auto* d = c.args.get<qm_core::rec::JsonValue>("defaults"); d && !d->get().is_null()) {
    auto read = read_record<qm_capture::RecordingDefaults>(d->get(), "defaults");
    if (!read) return std::unexpected(read.error());
    defaults = *read;
  }
  std::optional<std::string> camera;
  if (const auto* device = c.args.get<std::string>("camera")) camera = *device;
  std::optional<capture::SecondSource> broll;
  // `brollArea` is looked at only when `broll` names a source; without one it is ignored, even if
  // malformed. A missing or null area leaves the second source without one.
  if (const auto* source = c.args.get<std::string>("broll")) {
    broll = capture::SecondSource{*source, std::nullopt};
    if (const auto* area = c.args.get<qm_core::rec::JsonValue>("brollArea");
        area && !area->get().is_null()) {
      auto read = read_record<qm_capture::Area>(area->get(), "brollArea");
      if (!read) return std::unexpected(read.error());
      broll->area = *read;
    }
  }
  if (auto started = c.recorder->start(std::move(*options), defaults, camera, broll); !started)
    return reject(started.error());
  return Answer{};
}

Result capture_pause(CaptureContext& c) {
  if (auto done = c.recorder->set_paused(c.args.at<bool>("paused")); !done)
    return reject(done.error());
  return Answer{};
}

Result capture_stop(CaptureContext& c) {
  auto result = c.recorder->stop();
  if (!result) return reject(result.error());
  return Answer{capture::to_json(*result)};
}

// The recorder lets go of the recording first and hands back its package, which then goes to the
// trash instead of being deleted. With no package there is nothing to move, and the answer is
// null. If the move fails the call is rejected, though the recorder has already discarded the
// recording.
Result capture_discard(CaptureContext& c) {
  const auto package = c.recorder->discard();
  if (!package) return Answer{};
  if (auto trashed = move_to_trash(*package); !trashed) return reject(trashed.error());
  return Answer{};
}

Result capture_status(CaptureContext&) {
  return Answer{capture::to_json(capture::recording_status())};
}

// Null tells the page that there is no recovered recording.
Result capture_recovered(CaptureContext&) {
  const auto recovered = capture::take_recovered_recording();
  if (!recovered) return Answer{};
  return Answer{capture::to_json(*recovered)};
}

Result capture_sources(CaptureContext& c) {
  auto sources = qm_capture::sources(include_self(c.settings));
  if (!sources) return reject(base::app_error_internal(qm_capture::to_text(sources.error())));
  // Keys in the record's order (a tree would sort them).
  std::string out = "[";
  for (const auto& s : *sources) {
    // The text starts as "[", one character long, so a longer text means an entry was already
    // written and a comma is due. An empty list comes out as "[]".
    if (out.size() > 1) out += ",";
    // Each value goes through `dump`, which quotes and escapes strings, so a window title with
    // quotation marks still gives valid JSON. A source without an app gets null.
    out += fmt::format(
        R"({{"id":{},"kind":{},"name":{},"app":{},"x":{},"y":{},"width":{},"height":{},"scale":{}}})",
        json(s.id).dump(), json(s.kind).dump(), json(s.name).dump(),
        s.app ? json(*s.app).dump() : "null", json(s.x).dump(), json(s.y).dump(),
        json(s.width).dump(), json(s.height).dump(), json(s.scale).dump());
  }
  return Answer::json_text(out + "]");
}

Result capture_microphones(CaptureContext&) {
  json out = json::array();
  for (const auto& m : qm_capture::microphones()) out.push_back({{"id", m.id}, {"name", m.name}});
  return Answer{std::move(out)};
}

Result capture_devices(CaptureContext&) {
  return Answer{json{{"supported", false},
                     {"access", "denied"},
                     {"devices", json::array()},
                     {"waiting", json::array()}}};
}

Result capture_thumbnails(CaptureContext&) { return Answer{json::array()}; }

// Ends in a rejection either way: with the file system's message when the thumbnail folder cannot
// be made, otherwise with the text for an unsupported feature.
Result capture_device_preview(CaptureContext&) {
  std::error_code ec;
  fs::create_directories(qm_core::folders::default_cache_dir() / "source-thumbs", ec);
  if (ec) return reject(base::app_error_internal(ec.message()));
  return reject(base::app_error_internal(qm_capture::to_text(qm_capture::Unsupported{})));
}

Result capture_set_mic_level(CaptureContext&) { return Answer{false}; }

Result capture_mic_level(CaptureContext&) { return Answer{}; }

Result capture_logins_list(CaptureContext& c) {
  return Answer::json_text(capture::login_rows_json(c.recorder->logins()));
}

// Answers the rows that `save_login` returns, in the same form as the list call, so one reader on
// the page can serve both. Removing a login does likewise.
Result capture_login_save(CaptureContext& c) {
  auto rows = c.recorder->save_login(c.args.at<std::string>("name"), c.args.at<std::string>("site"),
                                     c.args.at<std::string>("username"),
                                     c.args.at<std::string>("password"));
  if (!rows) return reject(rows.error());
  return Answer::json_text(capture::login_rows_json(*rows));
}

Result capture_login_remove(CaptureContext& c) {
  auto rows = c.recorder->remove_login(c.args.at<std::string>("name"));
  if (!rows) return reject(rows.error());
  return Answer::json_text(capture::login_rows_json(*rows));
}

}  // namespace qm_desktop::commands

namespace qm_desktop::commands {

Result capture_script_state(CaptureContext&) {
  return Answer::json_text(capture::script_status_text(capture::script_status_snapshot()));
}

// Answers once the request is made, without waiting for the script to act on it; the stop request
// below works the same way. The script's progress is read through `capture_script_state`.
Result capture_script_next(CaptureContext&) {
  capture::request_script_next();
  return Answer{};
}

Result capture_script_stop(CaptureContext&) {
  capture::request_script_stop();
  return Answer{};
}

Result voiceover_start(CaptureContext& c) {
  if (auto started = c.recorder->voiceover_start(c.args.at<std::int64_t>("atUs")); !started)
    return reject(started.error());
  return Answer{};
}

// The recording goes onto the window's project through the tool layer, as one undo step.
Result voiceover_stop(CaptureContext& c) {
  auto done =
      capture::voiceover_finish([&c](const json& args) { return c.recorder->add_media(args); });
  if (!done) return reject(done.error());
  return Answer{};
}

}  // namespace qm_desktop::commands

namespace qm_desktop::commands {

Result camera_list(CaptureContext&) {
  json out = json::array();
  for (const auto& d : capture::camera_devices()) out.push_back({{"id", d.id}, {"name", d.name}});
  return Answer{std::move(out)};
}

Result camera_bubble_started(CaptureContext& c) {
  // Negative times are raised to 0 before the cast, since -5 as an unsigned 64-bit number would be
  // 18446744073709551611.
  capture::camera_bubble_started(
      static_cast<std::uint64_t>(std::max<std::int64_t>(c.args.at<std::int64_t>("ms"), 0)));
  return Answer{};
}

// The piece is passed on with its path and offset, and a failure to take it rejects this call, so
// the page learns which piece failed.
Result camera_bubble_chunk(CaptureContext& c) {
  if (auto done = capture::camera_bubble_chunk(c.args.at<std::string>("path"),
                                               c.args.at<std::uint64_t>("offset"),
                                               c.args.at<std::string>("data"));
      !done)
    return reject(done.error());
  return Answer{};
}

Result camera_bubble_done(CaptureContext& c) {
  if (auto done = capture::camera_bubble_done(c.args.at<std::string>("path")); !done)
    return reject(done.error());
  return Answer{};
}

// Passes on an error that the page reports; the call itself still succeeds, with a null answer.
Result camera_bubble_failed(CaptureContext& c) {
  capture::camera_bubble_failed(c.args.at<std::string>("error"));
  return Answer{};
}

}  // namespace qm_desktop::commands
