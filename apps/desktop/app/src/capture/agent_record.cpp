/*
 * Turns an agent's recording actions into calls on the recorder and answers in JSON. A start picks
 * a source, merges the agent's arguments with the person's settings into typed options, and goes
 * through the same helper as a start from settings. Start, stop, pause and resume send
 * "capture:agent" to the page only after the recorder has accepted them, so a failed action
 * returns its error text and leaves the page's view alone. Status and sources send no event.
 */
#include "capture/agent_record.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "capture/recording.hpp"
#include "qm/capture/capture.hpp"
#include "qm/core/rec/api.hpp"
#include "settings/settings.hpp"

namespace qm_desktop::capture {

namespace {

using nlohmann::json;

// A value of the wrong type counts as missing, so a damaged setting falls back instead of
// throwing.
bool bool_setting(app::App& app, const std::string& key, bool fallback) {
  const auto v = app.settings().get(key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::string text_setting(app::App& app, const std::string& key, const std::string& fallback) {
  const auto v = app.settings().get(key);
  return v && v->is_string() ? v->get<std::string>() : fallback;
}

std::string lower(std::string s) {
  // Taken as unsigned char because std::tolower is undefined for negative values, which the bytes
  // of UTF-8 names can be where char is signed.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Turns a JSON tree into a typed record, with a mismatch given back as text. Both callers build
// their options as JSON and pass them through here.
template <class T>
std::expected<T, std::string> read(json value) {
  auto r = qm_core::rec::from_tree<T>(std::move(value));
  if (!r) return std::unexpected(r.error().message);
  return *r;
}

// Starts a recording with the person's click and typing sound settings and tells the page.
std::expected<void, std::string> start_with_defaults(
    app::App& app, qm_capture::RecordOptions options, bool draw_cursor,
    const std::optional<std::string>& camera = std::nullopt) {
  // Click sounds are on and typing sounds off until the person chooses otherwise; the cursor
  // choice comes from the caller.
  auto defaults = read<qm_capture::RecordingDefaults>(
      json{{"click_sounds", bool_setting(app, "recording.clickSounds", true)},
           {"typing_sounds", bool_setting(app, "recording.typingSounds", false)},
           {"draw_cursor", draw_cursor}});
  if (!defaults) return std::unexpected(defaults.error());
  if (auto started = start_recording(app, std::move(options), *defaults, camera); !started)
    return std::unexpected(error_message(started.error()));
  app.emit("capture:agent", json{{"recording", true}, {"paused", false}});
  return {};
}

// Looks for the source in three steps: exact id, then part of a name, then the first display.
// `chosen` points into `sources`, which must therefore live until the answer is built.
std::expected<json, std::string> agent_start(app::App& app, const json& args) {
  // Each argument is tested with contains first, since [] with a missing key is undefined on a
  // const json. A source that isn't text counts as none given.
  const std::string wanted = args.contains("source") && args["source"].is_string()
                                 ? args["source"].get<std::string>()
                                 : "";
  // The same value goes into include_self below, so the listing and the recording agree on whether
  // the program's own windows take part.
  const bool self = bool_setting(app, "recording.includeApp", false);
  auto sources = qm_capture::sources(self);
  if (!sources) return std::unexpected(qm_capture::to_text(sources.error()));
  const qm_capture::CaptureSource* chosen = nullptr;
  for (const auto& s : *sources)
    if (s.id == wanted) chosen = &s;
  // An empty text would be found in every name and pick the first source, so it skips this step.
  if (!chosen && !wanted.empty()) {
    const std::string needle = lower(wanted);
    for (const auto& s : *sources) {
      // Matches any part of the window's or its app's name, whatever the case: "term" finds
      // "Terminal". The first match in list order wins.
      if (lower(s.name).find(needle) != std::string::npos ||
          (s.app && lower(*s.app).find(needle) != std::string::npos)) {
        chosen = &s;
        break;
      }
    }
  }
  // Reached with no source given and also when the given one matched nothing.
  if (!chosen)
    for (const auto& s : *sources)
      if (s.kind == "display") {
        chosen = &s;
        break;
      }
  if (!chosen) return std::unexpected(std::string("no screen to record"));

  const auto quality = app.settings().get("recording.quality");
  // Used twice: it keeps the cursor out of the capture through shows_cursor and is passed on as
  // draw_cursor, so the two are always opposites.
  const bool hide_cursor = bool_setting(app, "recording.hideCursor", true);
  const std::string mic = text_setting(app, "audioCamera.input", "default");
  // Arguments of the wrong type are replaced by defaults: system audio on, microphone off. The
  // microphone setting "default" becomes null, so no device is named.
  json options = {
      {"source", chosen->id},
      {"system_audio", args.contains("system_audio") && args["system_audio"].is_boolean()
                           ? args["system_audio"].get<bool>()
                           : true},
      {"microphone", args.contains("microphone") && args["microphone"].is_boolean()
                         ? args["microphone"].get<bool>()
                         : false},
                  // Only the integer 60 asks for 60 frames a second.
      {"fps",
       args.contains("fps") && args["fps"].is_number_integer() && args["fps"] == 60 ? 60 : 30},
      {"max_width", max_width_for_quality(quality ? &*quality : nullptr)},
      {"include_self", self},
      {"shows_cursor", !hide_cursor},
      {"microphone_device", mic == "default" ? json(nullptr) : json(mic)}};
  // Copied as given; reading the whole tree into typed options comes next and returns an error if
  // it fails.
  if (args.contains("area")) options["area"] = args["area"];
  auto read_options = read<qm_capture::RecordOptions>(std::move(options));
  if (!read_options) return std::unexpected(read_options.error());
  // Only the JSON value true records the camera.
  std::optional<std::string> camera;
  if (args.contains("camera") && args["camera"].is_boolean() && args["camera"].get<bool>())
    camera = text_setting(app, "audioCamera.camera", "default");
  if (auto started = start_with_defaults(app, std::move(*read_options), hide_cursor, camera);
      !started)
    return std::unexpected(started.error());
  // Names the source really taken, which may differ from the one asked for after a fallback.
  return json{{"recording", true}, {"source", chosen->id}, {"name", chosen->name}};
}

}  // namespace

// A null pointer, a setting that isn't text and an unknown name all end at the balanced width,
// 2560.
std::uint32_t max_width_for_quality(const nlohmann::json* quality) {
  const std::string name =
      quality && quality->is_string() ? quality->get<std::string>() : "rec-balanced";
  if (name == "rec-max") return 3840;
  if (name == "rec-compact") return 1600;
  return 2560;
}

std::expected<nlohmann::json, std::string> agent_record(app::App& app, const std::string& action,
                                                        const nlohmann::json& args) {
  if (action == "start") return agent_start(app, args);
  if (action == "stop") {
    // The project's path, title and length are known only once the recorder has stopped, so they
    // come from its result.
    auto result = stop_recording(app);
    if (!result) return std::unexpected(error_message(result.error()));
    app.emit("capture:agent", json{{"recording", false}, {"paused", false}});
    return json{{"project", result->path},
                {"title", result->title},
                {"duration_us", result->duration_us},
                {"opened", true}};
  }
  if (action == "pause" || action == "resume") {
    const bool paused = action == "pause";
    if (auto done = set_recording_paused(app, paused); !done)
      return std::unexpected(error_message(done.error()));
    // A paused recording is still under way, so `recording` stays true in both cases.
    app.emit("capture:agent", json{{"recording", true}, {"paused", paused}});
    return json{{"paused", paused}};
  }
  if (action == "status") return to_json(recording_status());
  if (action == "sources") {
    // Lists under the same includeApp setting as a start, so an id given here can be found again
    // by agent_start while its source exists.
    auto sources = qm_capture::sources(bool_setting(app, "recording.includeApp", false));
    if (!sources) return std::unexpected(qm_capture::to_text(sources.error()));
    json list = json::array();
    for (const auto& s : *sources)
      list.push_back({{"id", s.id},
                      {"kind", s.kind},
                      {"name", s.name},
                      {"app", s.app ? json(*s.app) : json(nullptr)},
                      {"x", s.x},
                      {"y", s.y},
                      {"width", s.width},
                      {"height", s.height},
                      {"scale", s.scale}});
    return json{{"sources", std::move(list)},
                {"devices",
                 {{"supported", false},
                  {"access", "denied"},
                  {"devices", json::array()},
                  {"waiting", json::array()}}}};
  }
  return std::unexpected(fmt::format("unknown recording action {}", action));
}

// The caller chooses source, frame rate and whether the program itself is included; width and the
// sounds come from the settings. Audio stays off and no camera is passed.
std::expected<void, std::string> start_recording_from_settings(app::App& app,
                                                               const std::string& source,
                                                               std::uint32_t fps,
                                                               bool include_self) {
  const auto quality = app.settings().get("recording.quality");
  auto options = read<qm_capture::RecordOptions>(
      json{{"source", source},
           {"system_audio", false},
           {"microphone", false},
           {"fps", fps},
           {"max_width", max_width_for_quality(quality ? &*quality : nullptr)},
           {"include_self", include_self},
           {"shows_cursor", false}});
  if (!options) return std::unexpected(options.error());
  // True pairs with shows_cursor false above, as in agent_start when the cursor is hidden.
  return start_with_defaults(app, std::move(*options), true);
}

}  // namespace qm_desktop::capture
