/*
 * Turns the page's recording requests into calls on the capture module and its outcomes into
 * answers or rejections. Start, pause, stop and discard act on the app's recording, while status
 * and recovery report on it. Sources and microphones are listed from the platform layer; the
 * device, thumbnail and microphone level commands give fixed answers here.
 */
#include "commands/capture/capture_commands.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "capture/recording.hpp"
#include "capture/recovery.hpp"
#include "commands/projects/project_commands.hpp"
#include "qm/capture/capture.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/json_value.hpp"
#include "settings/settings.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Reads a JSON argument into the record type T. The value is copied because `from_tree` is handed
// a tree it may consume, while the argument is const. A failure carries `what` in front, as in
// "options: ...", so the page can tell which argument was wrong.
template <class T>
std::expected<T, Rejection> read_record(const json& value, const char* what) {
  json copy = value;
  auto read = qm_core::rec::from_tree<T>(std::move(copy));
  if (!read) return std::unexpected(Rejection{json(fmt::format("{}: {}", what, read.error().message))});
  return *read;
}

// A missing setting or one that isn't a boolean counts as false, so the app's own windows are
// asked for only on an explicit true.
bool include_self(app::App& app) {
  const auto v = app.settings().get("recording.includeApp");
  return v && v->is_boolean() && v->get<bool>();
}

}  // namespace

Result capture_start(Context& c) {
  auto options = read_record<qm_capture::RecordOptions>(c.args.at<qm_core::rec::JsonValue>("options").get(), "options");
  if (!options) return std::unexpected(options.error());
  std::optional<qm_capture::RecordingDefaults> defaults;
  // Leaving out "defaults" and sending null mean the same: none are passed on. Malformed ones are
  // rejected here, before the recording is started.
  if (const auto* d = c.args.get<qm_core::rec::JsonValue>("defaults"); d && !d->get().is_null()) {
    auto read = read_record<qm_capture::RecordingDefaults>(d->get(), "defaults");
    if (!read) return std::unexpected(read.error());
    defaults = *read;
  }
  if (auto started = capture::start_recording(c.app, std::move(*options), defaults); !started)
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

// The recording is discarded first and its package then moved to the trash, so a rejection from
// the move comes when the discard has already happened. With no package there is nothing to move,
// and the answer is empty.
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
    // The text starts as "[", so a length above 1 means an entry is already there and a comma is
    // due. No sources at all gives "[]".
    if (out.size() > 1) out += ",";
    // Each value goes through `dump()`, which quotes and escapes strings; a window name with a
    // quote in it would otherwise break the hand-built JSON.
    out += fmt::format(R"({{"id":{},"kind":{},"name":{},"app":{},"x":{},"y":{},"width":{},"height":{},"scale":{}}})",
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
  return Answer{json{{"supported", false}, {"access", "denied"}, {"devices", json::array()},
                     {"waiting", json::array()}}};
}

Result capture_thumbnails(Context&) { return Answer{json::array()}; }

Result capture_device_preview(Context&) {
  std::error_code ec;
  // The error code overload reports a folder that can't be made as a rejection instead of
  // throwing. The command rejects as unsupported even when the folder is there.
  fs::create_directories(qm_core::folders::default_cache_dir() / "source-thumbs", ec);
  if (ec) return reject(app::app_error_internal(ec.message()));
  return reject(app::app_error_internal(qm_capture::to_text(qm_capture::Unsupported{})));
}

Result capture_set_mic_level(Context&) { return Answer{false}; }

Result capture_mic_level(Context&) { return Answer{}; }

}  // namespace qm_desktop::commands
