#include "commands/capture/capture_commands.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "window/window_tools.hpp"
#include "capture/camera.hpp"
#include "capture/logins.hpp"
#include "capture/recording.hpp"
#include "capture/recovery.hpp"
#include "capture/scripted.hpp"
#include "capture/voiceover.hpp"
#include "commands/tools/app_host.hpp"
#include "commands/projects/project_commands.hpp"
#include "commands/tools/tool_commands.hpp"
#include "qm/capture/capture.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/json_value.hpp"
#include "settings/settings.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

template <class T>
std::expected<T, Rejection> read_record(const json& value, const char* what) {
  json copy = value;
  auto read = qm_core::rec::from_tree<T>(std::move(copy));
  if (!read)
    return std::unexpected(Rejection{json(fmt::format("{}: {}", what, read.error().message))});
  return *read;
}

bool include_self(app::App& app) {
  const auto v = app.settings().get("recording.includeApp");
  return v && v->is_boolean() && v->get<bool>();
}

}  // namespace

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

Result capture_start(Context& c) {
  auto options = read_record<qm_capture::RecordOptions>(
      c.args.at<qm_core::rec::JsonValue>("options").get(), "options");
  if (!options) return std::unexpected(options.error());
  std::optional<qm_capture::RecordingDefaults> defaults;
  if (const auto* d = c.args.get<qm_core::rec::JsonValue>("defaults"); d && !d->get().is_null()) {
    auto read = read_record<qm_capture::RecordingDefaults>(d->get(), "defaults");
    if (!read) return std::unexpected(read.error());
    defaults = *read;
  }
  std::optional<std::string> camera;
  if (const auto* device = c.args.get<std::string>("camera")) camera = *device;
  std::optional<capture::SecondSource> broll;
  if (const auto* source = c.args.get<std::string>("broll")) {
    broll = capture::SecondSource{*source, std::nullopt};
    if (const auto* area = c.args.get<qm_core::rec::JsonValue>("brollArea");
        area && !area->get().is_null()) {
      auto read = read_record<qm_capture::Area>(area->get(), "brollArea");
      if (!read) return std::unexpected(read.error());
      broll->area = *read;
    }
  }
  if (auto started = capture::start_recording(c.app, std::move(*options), defaults, camera, broll);
      !started)
    return reject(started.error());
  return Answer{};
}

Result capture_pause(Context& c) {
  if (auto done = capture::set_recording_paused(c.app, c.args.at<bool>("paused")); !done)
    return reject(done.error());
  return Answer{};
}

Result capture_stop(Context& c) {
  auto result = capture::stop_recording(c.app);
  if (!result) return reject(result.error());
  return Answer{capture::to_json(*result)};
}

Result capture_discard(Context& c) {
  const auto package = capture::discard_recording(c.app);
  if (!package) return Answer{};
  if (auto trashed = move_to_trash(*package); !trashed) return reject(trashed.error());
  return Answer{};
}

Result capture_status(Context&) { return Answer{capture::to_json(capture::recording_status())}; }

Result capture_recovered(Context&) {
  const auto recovered = capture::take_recovered_recording();
  if (!recovered) return Answer{};
  return Answer{capture::to_json(*recovered)};
}

Result capture_sources(Context& c) {
  auto sources = qm_capture::sources(include_self(c.app));
  if (!sources) return reject(app::app_error_internal(qm_capture::to_text(sources.error())));
  // Keys in the record's order (a tree would sort them).
  std::string out = "[";
  for (const auto& s : *sources) {
    if (out.size() > 1) out += ",";
    out += fmt::format(
        R"({{"id":{},"kind":{},"name":{},"app":{},"x":{},"y":{},"width":{},"height":{},"scale":{}}})",
        json(s.id).dump(), json(s.kind).dump(), json(s.name).dump(),
        s.app ? json(*s.app).dump() : "null", json(s.x).dump(), json(s.y).dump(),
        json(s.width).dump(), json(s.height).dump(), json(s.scale).dump());
  }
  return Answer::json_text(out + "]");
}

Result capture_microphones(Context&) {
  json out = json::array();
  for (const auto& m : qm_capture::microphones()) out.push_back({{"id", m.id}, {"name", m.name}});
  return Answer{std::move(out)};
}

Result capture_devices(Context&) {
  return Answer{json{{"supported", false},
                     {"access", "denied"},
                     {"devices", json::array()},
                     {"waiting", json::array()}}};
}

Result capture_thumbnails(Context&) { return Answer{json::array()}; }

Result capture_device_preview(Context&) {
  std::error_code ec;
  fs::create_directories(qm_core::folders::default_cache_dir() / "source-thumbs", ec);
  if (ec) return reject(app::app_error_internal(ec.message()));
  return reject(app::app_error_internal(qm_capture::to_text(qm_capture::Unsupported{})));
}

Result capture_set_mic_level(Context&) { return Answer{false}; }

Result capture_mic_level(Context&) { return Answer{}; }

Result capture_logins_list(Context& c) {
  return Answer::json_text(capture::login_rows_json(capture::read_login_rows(c.app)));
}

Result capture_login_save(Context& c) {
  auto rows = capture::save_capture_login(
      c.app, c.args.at<std::string>("name"), c.args.at<std::string>("site"),
      c.args.at<std::string>("username"), c.args.at<std::string>("password"));
  if (!rows) return reject(rows.error());
  return Answer::json_text(capture::login_rows_json(*rows));
}

Result capture_login_remove(Context& c) {
  auto rows = capture::remove_capture_login(c.app, c.args.at<std::string>("name"));
  if (!rows) return reject(rows.error());
  return Answer::json_text(capture::login_rows_json(*rows));
}

}  // namespace qm_desktop::commands

namespace qm_desktop::commands {

Result capture_script_state(Context&) {
  return Answer::json_text(capture::script_status_text(capture::script_status_snapshot()));
}

Result capture_script_next(Context&) {
  capture::request_script_next();
  return Answer{};
}

Result capture_script_stop(Context&) {
  capture::request_script_stop();
  return Answer{};
}

Result voiceover_start(Context& c) {
  if (auto started = capture::voiceover_start(c.app, c.args.at<std::int64_t>("atUs")); !started)
    return reject(started.error());
  return Answer{};
}

// The recording goes onto the window's project through the tool layer, as one undo step.
Result voiceover_stop(Context& c) {
  auto done = capture::voiceover_finish([&c](const json& args) -> std::expected<void, std::string> {
    auto added = run_tool_in_app(app::window_tools(c.app), "media_add", args);
    if (!added) return std::unexpected(added.error());
    return {};
  });
  if (!done) return reject(done.error());
  return Answer{};
}

}  // namespace qm_desktop::commands

namespace qm_desktop::commands {

Result camera_list(Context&) {
  json out = json::array();
  for (const auto& d : capture::camera_devices()) out.push_back({{"id", d.id}, {"name", d.name}});
  return Answer{std::move(out)};
}

Result camera_bubble_started(Context& c) {
  capture::camera_bubble_started(
      static_cast<std::uint64_t>(std::max<std::int64_t>(c.args.at<std::int64_t>("ms"), 0)));
  return Answer{};
}

Result camera_bubble_chunk(Context& c) {
  if (auto done = capture::camera_bubble_chunk(c.args.at<std::string>("path"),
                                               c.args.at<std::uint64_t>("offset"),
                                               c.args.at<std::string>("data"));
      !done)
    return reject(done.error());
  return Answer{};
}

Result camera_bubble_done(Context& c) {
  if (auto done = capture::camera_bubble_done(c.args.at<std::string>("path")); !done)
    return reject(done.error());
  return Answer{};
}

Result camera_bubble_failed(Context& c) {
  capture::camera_bubble_failed(c.args.at<std::string>("error"));
  return Answer{};
}

}  // namespace qm_desktop::commands
