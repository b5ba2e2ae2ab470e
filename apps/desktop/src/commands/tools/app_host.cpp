/*
 * Serves tool calls made inside the desktop program, using the app's open document, preview, frame
 * renderers and event channel. A tool changes the project in a step run under the document's lock;
 * project_changed() takes that lock again just to copy the project, then hands the copy to the
 * preview and tells the window. Creating, opening, listing and exporting projects are refused.
 * Whether a host acts for the assistant is fixed when it is built and decides how folder requests
 * are answered. run_tool_in_app() builds a host for a single call and turns the tool's reply into
 * plain JSON or an error text.
 */
#include "commands/tools/app_host.hpp"

#include <cmath>
#include <mutex>

#include "app/app.hpp"
#include "app/code_wait.hpp"
#include "brand/site_brand.hpp"
#include "capture/agent_record.hpp"
#include "capture/scripted.hpp"
#include "commands/agent/agent_folders.hpp"
#include "commands/preview/preview_slot.hpp"
#include "commands/screenshots/screenshot_editor.hpp"
#include "commands/tools/frame_thread.hpp"
#include "exports/window_frame.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/site_reader.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

using nlohmann::json;
using qm_core::model::project::Project;

namespace {

constexpr std::string_view window_only =
    "Opening, saving and exporting projects is done in the window itself, not by a panel's tool.";

// The shared answer of project_new(), project_open(), project_list() and export_video().
// project_save() doesn't use it: it saves through the app's state.
std::unexpected<std::string> refuse() { return std::unexpected(std::string(window_only)); }

// The window's site reader, as the brand kit tools take it.
qm_mcp::Answer read_site_brand(const std::string& url, const std::filesystem::path& folder) {
  auto read = brand::site_brand_import(url, folder);
  if (!read) return std::unexpected(std::move(read.error()));
  return brand::to_json(*read);
}

}  // namespace

AppHost::AppHost(app::App& app) : app_(app) {
  // Tools run in the window read web sites with the window's own reader.
  static std::once_flag reader_set;
  // The reader is one setting for the whole process while hosts come and go, one for each
  // run_tool_in_app() call, so only the first host installs it, even when several are built at
  // once on different threads.
  std::call_once(reader_set, [] { qm_mcp::brand_kits::set_site_reader(read_site_brand); });
}

AppHost::AppHost(app::App& app, qm_mcp::EditAuthor author) : AppHost(app) { author_ = std::move(author); }

// The one constructor that sets assistant_, which makes folder_access() ask for the folder. The
// Assistant tag keeps it apart from the overload above, which takes an author too; here the author
// may be absent.
AppHost::AppHost(app::App& app, Assistant, std::optional<qm_mcp::EditAuthor> author) : AppHost(app) {
  author_ = std::move(author);
  assistant_ = true;
}

AppHost::~AppHost() = default;

// The document stays locked until the step returns, so its reads and changes form one unit. A slow
// step holds up everything else that needs the document.
qm_mcp::Answer AppHost::with_project(const qm_mcp::ProjectStep& step) {
  auto doc = app_.state().lock_document();
  return step(*doc);
}

void AppHost::project_changed() {
  // Copied under the lock and used outside it, so that allowing files, updating the preview and
  // sending events don't hold the document.
  Project copy;
  {
    auto doc = app_.state().lock_document();
    copy = doc->project();
  }
  // Files are allowed before the events go out, so that a window reacting to them can already load
  // newly added media. This loop must also come before the copy is moved into the preview.
  for (const auto& m : copy.media)
    if (!m.path.empty()) app_.asset_scope().allow_file(m.path);
  app_.preview().set_project(std::move(copy));
  app_.emit("project:external", nullptr);
  app_.emit("review:changed", nullptr);
}

qm_mcp::FolderAnswer AppHost::folder_access(const qm_mcp::GrantRequest& request) {
  // The window's own panels never ask: only the assistant's calls are checked.
  if (!assistant_) return ToolHost::folder_access(request);
  return ask_for_folder(app_, request, {}, true);
}

void AppHost::review_changed() { app_.emit("review:changed", nullptr); }

qm_mcp::Answer AppHost::project_new(std::string_view) { return refuse(); }
qm_mcp::Answer AppHost::project_open(const std::filesystem::path&) { return refuse(); }
qm_mcp::Answer AppHost::project_save(const json&) {
  auto saved = app_.state().save_project();
  // The error's JSON form is used to get at its message; the fixed text stands in when it carries
  // none.
  if (!saved) return std::unexpected(saved.error().to_json().value("message", std::string("couldn't save the project")));
  return json{{"saved", saved->string()}};
}
qm_mcp::Answer AppHost::project_list() { return refuse(); }
qm_mcp::Answer AppHost::export_video(const qm_mcp::ToolExportRequest&) { return refuse(); }

std::filesystem::path AppHost::library_folder() const { return app_.state().library_folder(); }

std::optional<std::filesystem::path> AppHost::project_path() const { return app_.state().project_path(); }

std::expected<qm_mcp::Picture, std::string> AppHost::render_frame(qm_core::Time at, std::uint32_t width) {
  // After the project's code layers have their frames (or half a minute), on the window's frame
  // thread, with its proxies.
  (void)app::wait_for_code_layers(app_);
  // The result of the wait is ignored: the picture is requested whether or not the layers became
  // ready.
  return exports::request_window_frame(app_, exports::WindowFrameJob{.at_us = at.us, .width = width});
}

// Draws the project it is given, not the window's open one, and doesn't wait for code layers as
// render_frame() does.
std::expected<qm_mcp::Picture, std::string> AppHost::render_project_frame(const Project& project, qm_core::Time at,
                                                                          std::uint32_t width) {
  return exports::render_snapshot_frame(app_.frames(), project, at.us, width);
}

std::expected<qm_mcp::RgbaFrame, std::string> AppHost::render_project_rgba(const Project& project, qm_core::Time at,
                                                                           std::uint32_t width) {
  return exports::render_snapshot_rgba(app_.frames(), project, at.us, width);
}

qm_mcp::Answer AppHost::seek(qm_core::Time at) {
  app_.emit("app:seek", at.us);
  // Echoes the time asked for, in microseconds; nothing here waits for the window to have moved
  // its playhead.
  return json{{"playhead_us", at.us}};
}

qm_mcp::Answer AppHost::record(std::string_view action, const json& arguments) {
  return capture::agent_record(app_, std::string(action), arguments);
}

qm_mcp::Answer AppHost::capture_script(const json& script, std::string_view agent_label) {
  return capture::run_capture_script(app_, script, agent_label);
}

void AppHost::screenshot_changed(const std::string& picture) { app_.emit("screenshot:changed", picture); }

qm_mcp::Answer AppHost::screenshot_export(const std::string& picture) {
  return screenshot::request_editor_export(app_, picture);
}

void AppHost::task_progress(std::string_view tool, float fraction) {
  // JSON has no NaN or infinity, so a fraction that isn't finite goes out as null.
  app_.emit("task:progress", json{{"tool", tool}, {"progress", std::isfinite(fraction) ? json(fraction) : json(nullptr)}});
}

void AppHost::task_note(std::string_view tool, std::string_view note, std::uint32_t item, std::uint32_t count) {
  // Uses the same event as task_progress(); a listener tells them apart by the keys. Item 2 of 5
  // arrives as "n" 2 and "of" 5, with no "progress".
  app_.emit("task:progress", json{{"tool", tool}, {"note", note}, {"n", item}, {"of", count}});
}

json AppHost::favourites() {
  json out = json::array();
  const auto stored = app_.settings().get("presets.favourites");
  if (!stored || !stored->is_array()) return out;
  for (const auto& v : *stored) {
    // One entry that isn't a string voids the whole list: ["a", 3] gives [], not ["a"].
    if (!v.is_string()) return json::array();
    out.push_back(v);
  }
  return out;
}

std::expected<json, std::string> run_tool_in_app(app::App& app, std::string_view tool, json args) {
  AppHost host(app);
  const json result = qm_mcp::dispatch::call_tool(host, tool, std::move(args));
  const json* text = nullptr;
  // The reply's text is its first content item. contains() is asked first because at() throws when
  // the pointer leads nowhere.
  if (const auto at = json::json_pointer("/content/0/text"); result.contains(at) && result.at(at).is_string())
    text = &result.at(at);
  const std::string words = text ? text->get<std::string>() : std::string();
  if (result.value("isError", false) == true) return std::unexpected(words);
  // Parsed without exceptions, since a tool may answer in plain words: "[1,2]" becomes an array,
  // while "done" isn't JSON and comes back as the string "done".
  json parsed = json::parse(words, nullptr, false);
  if (parsed.is_discarded()) return json(words);
  return parsed;
}

}  // namespace qm_desktop::commands
