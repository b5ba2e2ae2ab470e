/*
 * Carries out tool calls inside the running program, on the project open in its window. A call
 * reaches AppHost's methods through the tool dispatcher; they work on the shared application
 * state, the preview, the frame thread or the recorder, and answer with JSON or an error text.
 * After a change to the project, the preview is given the new state and the page is told by
 * events, because the edit didn't come from the page. The document is reached only through its
 * lock, which is held briefly: what is needed is copied out and the slow work, such as exporting,
 * runs on the copy.
 */
#include "commands/tools/app_host.hpp"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <mutex>

#include "app/code_wait.hpp"
#include "assets/brand_kits.hpp"
#include "commands/agent/agent_folders.hpp"
#include "commands/export/export_commands.hpp"
#include "commands/preview/preview_commands.hpp"
#include "services/host.hpp"
#include "services/preview_slot.hpp"
#include "services/proxies.hpp"
#include "commands/updates/registry.hpp"
#include "commands/updates/service.hpp"
#include "commands/screenshots/screenshot_editor.hpp"
#include "commands/tools/frame_thread.hpp"
#include "exports/window_frame.hpp"
#include "code/code_worker.hpp"
#include "projects/open_projects.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/library/projects/listing.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"
#include "updates/go_back.hpp"
#include "web/asset_scope.hpp"

namespace qm_desktop::commands {

using nlohmann::json;
using qm_core::model::project::Project;

namespace {

constexpr std::string_view window_only =
    "Making a project is done in the window itself, not by a panel's tool.";

std::unexpected<std::string> refuse() { return std::unexpected(std::string(window_only)); }

// The text an application error shows the person.
std::unexpected<std::string> failed(const base::AppError& error) {
  // Takes the message out of the error's JSON form, with a general sentence when it has none,
  // since tools answer with plain text and not a coded error.
  return std::unexpected(error.to_json().value("message", std::string("couldn't do that")));
}

json path_or_null(const std::optional<std::filesystem::path>& path) {
  return path ? json(qm_core::text::utf8::path_text(*path)) : json(nullptr);
}

std::string shown_title(services::Host& host) {
  auto doc = host.state().lock_document();
  // The title is copied into the result before the lock goes, so the caller holds nothing that
  // belongs to the document.
  return doc->project().metadata.title;
}

// An open project named by the tool: its package path as text.
std::expected<std::filesystem::path, std::string> named_path(const json& which) {
  // The type is tested first because get_ref throws on a value that isn't a string.
  if (!which.is_string() || which.get_ref<const std::string&>().empty())
    return std::unexpected(
        std::string("give the `path` of an open project (open_projects_list lists them)"));
  return std::filesystem::path(which.get<std::string>());
}

// The page's address of the editor showing the package: "/editor/" and the path encoded as a
// URI component (the page decodes it so).
std::string editor_address(const std::optional<std::filesystem::path>& package) {
  if (!package) return "/editor";
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "/editor/";
  for (const char c : qm_core::text::utf8::path_text(*package)) {
    // isalnum is undefined for negative values, which a plain char can have for bytes above 127.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
      out.push_back(c);
    } else {
      // Every other byte becomes a percent sign and two hex digits, high half first: a space,
      // 0x20, gives "%20". The slash is encoded too, as "%2F", so the whole path stays one segment
      // of the address.
      out.push_back('%');
      out.push_back(hex[u >> 4]);
      out.push_back(hex[u & 15]);
    }
  }
  return out;
}

// How long an export waits for the project's code layers to have their frames.
constexpr auto code_layers_step = std::chrono::milliseconds(200);
// The refusal in export_video names this limit as 3 minutes, so the two have to change together.
constexpr auto code_layers_limit = std::chrono::seconds(180);

}  // namespace

AppHost::AppHost(const app::WindowTools& window) : window_(window) {}

// The author is kept for the edits' owner and, in version_go_back, names who asks.
AppHost::AppHost(const app::WindowTools& window, qm_mcp::EditAuthor author) : AppHost(window) {
  author_ = std::move(author);
}

// The Assistant argument only selects this constructor. It marks the host as the assistant's,
// which is what makes folder_access ask; the author may be absent.
AppHost::AppHost(const app::WindowTools& window, Assistant,
                 std::optional<qm_mcp::EditAuthor> author)
    : AppHost(window) {
  author_ = std::move(author);
  assistant_ = true;
}

AppHost::~AppHost() = default;

// The step runs with the document locked for its whole length, so its reads and edits happen as
// one. A step must not call back into something that locks the document again, such as
// project_changed.
qm_mcp::Answer AppHost::with_project(const qm_mcp::ProjectStep& step) {
  auto doc = window_.host.state().lock_document();
  return step(*doc);
}

namespace {

// The labels of the last step to undo and to redo (null when none): the page's Undo and Redo
// and its history line follow a change made outside the page by them.
json history_labels(const qm_core::edit::Document& doc) {
  const auto last = [](const std::vector<qm_core::edit::UndoStep>& steps) {
    // back() is undefined on an empty vector, hence the test.
    return steps.empty() ? json(nullptr) : json(steps.back().label);
  };
  return json{{"undo_label", last(doc.undo_steps())}, {"redo_label", last(doc.redo_steps())}};
}

}  // namespace

// Brings the preview and the page up to date after an edit made by a tool. The project and its
// history labels are copied under one lock, so they belong to the same moment, and the rest runs
// with the document free.
void AppHost::project_changed() {
  Project copy;
  json labels;
  {
    auto doc = window_.host.state().lock_document();
    copy = doc->project();
    labels = history_labels(*doc);
  }
  // The files are allowed before the page hears of the change, so that media a tool has just added
  // can be loaded when the page reacts. Media without a path are passed over.
  for (const auto& m : copy.media)
    if (!m.path.empty()) window_.host.asset_scope().allow_file(m.path);
  window_.host.preview().set_project(std::move(copy));
  window_.host.emit("project:external", labels);
  window_.host.emit("review:changed", nullptr);
}

qm_mcp::FolderAnswer AppHost::folder_access(const qm_mcp::GrantRequest& request) {
  // The window's own panels never ask: only the assistant's calls are checked.
  if (!assistant_) return ToolHost::folder_access(request);
  return ask_for_folder(window_.host, request, {}, true);
}

void AppHost::review_changed() { window_.host.emit("review:changed", nullptr); }

// Called once another project has taken the window's place. Unlike project_changed it lets the
// preview fetch the open project itself; the page then gets the new history labels and, if asked,
// is sent to the editor.
void AppHost::window_project_replaced(bool navigate) {
  window_.host.preview().push_open_project();
  json labels;
  {
    auto doc = window_.host.state().lock_document();
    labels = history_labels(*doc);
  }
  window_.host.emit("project:external", labels);
  // The page's editor, showing the project now open: its root is the projects library.
  if (navigate)
    window_.host.emit("app:navigate", editor_address(window_.host.state().project_path()));
}

// Refused whatever the title; the text tells the caller where projects are made.
qm_mcp::Answer AppHost::project_new(std::string_view) { return refuse(); }

qm_mcp::Answer AppHost::project_open(const std::filesystem::path& package) {
  auto opened = library::open_project(window_.host, package);
  if (!opened) return failed(opened.error());
  // Reached only when opening succeeded, so a failed open leaves the preview and the page as they
  // were.
  window_project_replaced(true);
  return json{{"title", shown_title(window_.host)},
              {"path", qm_core::text::utf8::path_text(package)}};
}

qm_mcp::Answer AppHost::open_projects() { return library::open_projects_list(window_.host); }

qm_mcp::Answer AppHost::open_project_switch(const json& which) {
  auto path = named_path(which);
  if (!path) return std::unexpected(path.error());
  auto view = library::switch_project(window_.host, *path);
  if (!view) return failed(view.error());
  // The state already has the other project by now, so the preview, the editor's address and the
  // title below all come from it.
  window_project_replaced(true);
  return json{{"title", shown_title(window_.host)},
              {"path", qm_core::text::utf8::path_text(*path)},
              {"shown", true}};
}

qm_mcp::Answer AppHost::open_project_close(const json& which) {
  auto path = named_path(which);
  if (!path) return std::unexpected(path.error());
  auto view = library::close_open_project(window_.host, *path);
  if (!view) return failed(view.error());
  // Closing doesn't move the page to the editor; the answer names the project that is shown
  // afterwards, with a null path when it has none.
  window_project_replaced(false);
  return json{{"closed", qm_core::text::utf8::path_text(*path)},
              {"shown",
               {{"title", shown_title(window_.host)},
                {"path", path_or_null(window_.host.state().project_path())}}}};
}

qm_mcp::Answer AppHost::media_proxy_remake(const json& which) {
  std::vector<qm_core::rec::Uuid> ids;
  // Anything but an array leaves the list of ids empty, and the choice of media is then up to
  // proxy_media.
  if (which.is_array())
    for (const auto& item : which) {
      if (!item.is_string()) return std::unexpected(std::string("media_ids: a media id is text"));
      auto id = qm_core::rec::Uuid::parse(item.get_ref<const std::string&>());
      // One bad id refuses the whole call before any proxy is touched.
      if (!id) return std::unexpected("media_ids: " + id.error());
      ids.push_back(*id);
    }
  auto asked = proxy_media(window_.host.state(), ids);
  if (!asked) return failed(asked.error());
  json queued = json::array();
  json skipped = json::array();
  const auto remade = window_.host.preview().proxies().remake(*asked);
  for (const auto& media : *asked) {
    // Every asked medium lands in exactly one list: those remake reports back are queued, the
    // others skipped. With A and B asked and only A returned, A is queued and B skipped.
    const bool made = std::ranges::find(remade, media.id) != remade.end();
    (made ? queued : skipped).push_back(media.id.to_string());
  }
  return json{{"queued", std::move(queued)}, {"skipped_no_proxy", std::move(skipped)}};
}

qm_mcp::Answer AppHost::version_go_back(const json& request) {
  return version_go_back_asked_by(request, author_ ? author_->name : std::string());
}

// Only asks: it checks that there is an earlier version and that this copy is an installed
// package, then has the page show the dialog. The agent's name goes along for the dialog, and is
// empty when there is no author.
qm_mcp::Answer AppHost::version_go_back_asked_by(const json& request, std::string_view agent) {
  const updates::Versions versions =
      commands::update_service({window_.host, window_.config_dir, window_.projects_folder})
          .versions_snapshot();
  if (!versions.previous)
    return std::unexpected(
        std::string("There's no earlier version on this computer to go back to."));
  if (updates::running_bundle_kind() == updates::BundleKind::none)
    return std::unexpected(
        std::string("This copy of Quillmont can't go back (it runs from a build folder, not an "
                    "installed package)."));
  // Entries that aren't text are dropped without an error, and a missing or wrongly typed list
  // counts as empty.
  json keep = json::array();
  if (const auto it = request.find("keep_copies"); it != request.end() && it->is_array())
    for (const auto& item : *it)
      if (item.is_string()) keep.push_back(item);
  window_.host.emit("version:go-back-ask", json{{"agent", agent}, {"keepCopies", keep}});
  return json{
      {"asked", true},
      {"previous", versions.previous->version},
      {"note",
       "Quillmont shows the person its Go back dialog. Only they can confirm; nothing is installed "
       "by this call, and calling again doesn't confirm."}};
}
// The arguments aren't used; the path in the answer is the one the state reports after saving.
qm_mcp::Answer AppHost::project_save(const json&) {
  auto saved = window_.host.state().save_project();
  if (!saved)
    return std::unexpected(
        saved.error().to_json().value("message", std::string("couldn't save the project")));
  return json{{"saved", saved->string()}};
}
qm_mcp::Answer AppHost::project_list() {
  // Lists the library folder on disk, which can hold projects that aren't open; open_projects
  // lists the open ones.
  json out = json::array();
  for (const auto& entry :
       qm_library::projects::library_folder_listing(window_.host.state().library_folder()))
    out.push_back(qm_core::rec::to_tree(entry));
  return out;
}
qm_mcp::Answer AppHost::export_video(const qm_mcp::ToolExportRequest& request) {
  // The export draws a copy, so the person goes on editing meanwhile; the code layers' pages
  // are in its frames, so it waits for them first.
  Project copy;
  {
    // Copied before the wait, so edits the person makes while the code layers render don't get
    // into this export.
    auto doc = window_.host.state().lock_document();
    copy = doc->project();
  }
  if (!app::wait_for_code_layers(window_.code, code_layers_step, code_layers_limit))
    return std::unexpected(std::string(
        "code layers are still rendering their frames after 3 minutes: export again in a moment "
        "(render_frame shows when they're ready)"));
  // The copy is moved on, as nothing here needs it afterwards.
  return qm_mcp::offline::export_project(std::move(copy), request, exports_folder());
}

std::filesystem::path AppHost::library_folder() const {
  return window_.host.state().library_folder();
}

std::filesystem::path AppHost::exports_folder() const {
  return export_folder(window_.host.settings());
}

std::filesystem::path AppHost::brand_kits_dir() const {
  return brand_kits_folder(window_.host.settings());
}

std::filesystem::path brand_kits_folder(const settings::Settings& settings) {
  // The kits lie in "Brands" below the asset library folder, which is worked out from the
  // "library.folder" setting, so they move when that setting does.
  return assets::asset_library_folder(settings.get("library.folder")) / "Brands";
}

std::optional<std::filesystem::path> AppHost::project_path() const {
  return window_.host.state().project_path();
}

std::expected<qm_mcp::Picture, std::string> AppHost::render_frame(qm_core::Time at,
                                                                  std::uint32_t width) {
  // After the project's code layers have their frames (or half a minute), on the window's frame
  // thread, with its proxies.
  (void)app::wait_for_code_layers(window_.code);
  return commands::request_window_frame(
      {window_.host.state(), window_.host.preview(), window_.frames},
      commands::WindowFrameJob{.at_us = at.us, .width = width});
}

// Draws the project it is given, which need not be the open one, and doesn't wait for code layers.
std::expected<qm_mcp::Picture, std::string> AppHost::render_project_frame(const Project& project,
                                                                          qm_core::Time at,
                                                                          std::uint32_t width) {
  return exports::render_snapshot_frame(window_.frames, project, at.us, width);
}

std::expected<qm_mcp::RgbaFrame, std::string> AppHost::render_project_rgba(const Project& project,
                                                                           qm_core::Time at,
                                                                           std::uint32_t width) {
  return exports::render_snapshot_rgba(window_.frames, project, at.us, width);
}

// Only sends the event; the answer repeats the time asked for and doesn't confirm that the
// playhead has moved.
qm_mcp::Answer AppHost::seek(qm_core::Time at) {
  window_.host.emit("app:seek", at.us);
  return json{{"playhead_us", at.us}};
}

qm_mcp::Answer AppHost::record(std::string_view action, const json& arguments) {
  return window_.recording.record(std::string(action), arguments);
}

qm_mcp::Answer AppHost::capture_script(const json& script, std::string_view agent_label) {
  return window_.recording.capture_script(script, agent_label);
}

void AppHost::screenshot_changed(const std::string& picture) {
  window_.host.emit("screenshot:changed", picture);
}

qm_mcp::Answer AppHost::screenshot_export(const std::string& picture) {
  return screenshot::request_editor_export(window_.host, picture);
}

void AppHost::task_progress(std::string_view tool, float fraction) {
  // JSON has no infinity or not-a-number, so a fraction that isn't finite is sent as null, which
  // leaves the progress unknown.
  window_.host.emit(
      "task:progress",
      json{{"tool", tool}, {"progress", std::isfinite(fraction) ? json(fraction) : json(nullptr)}});
}

void AppHost::task_note(std::string_view tool, std::string_view note, std::uint32_t item,
                        std::uint32_t count) {
  // Shares its event with task_progress but has other fields: a listener tells them apart by
  // "note" or "progress".
  window_.host.emit("task:progress",
                    json{{"tool", tool}, {"note", note}, {"n", item}, {"of", count}});
}

json AppHost::favourites() {
  json out = json::array();
  const auto stored = window_.host.settings().get("presets.favourites");
  if (!stored || !stored->is_array()) return out;
  for (const auto& v : *stored) {
    // One entry that isn't text empties the whole answer, including the names already gathered, so
    // callers get either the full list or none.
    if (!v.is_string()) return json::array();
    out.push_back(v);
  }
  return out;
}

// Runs one tool as the window's own call: the host has no author and isn't the assistant's, so
// folder_access doesn't ask the person. The tool's reply is unpacked from its first text part.
std::expected<json, std::string> run_tool_in_app(const app::WindowTools& window,
                                                 std::string_view tool, json args) {
  AppHost host(window);
  const json result = qm_mcp::dispatch::call_tool(host, tool, std::move(args));
  const json* text = nullptr;
  // Checked step by step because a reply may have no content or a first part without text; the
  // words are then empty.
  if (const auto at = json::json_pointer("/content/0/text");
      result.contains(at) && result.at(at).is_string())
    text = &result.at(at);
  const std::string words = text ? text->get<std::string>() : std::string();
  // A tool's failure is marked in the reply and not thrown, and its text becomes the error.
  if (result.value("isError", false) == true) return std::unexpected(words);
  // With exceptions off, text that isn't JSON gives a discarded value. So {"saved":"a"} comes back
  // as an object, while a plain sentence comes back as a JSON string.
  json parsed = json::parse(words, nullptr, false);
  if (parsed.is_discarded()) return json(words);
  return parsed;
}

}  // namespace qm_desktop::commands
