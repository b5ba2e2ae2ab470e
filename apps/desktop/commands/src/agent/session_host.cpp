/*
 * Answers one agent connection's tool calls by passing them either to the window's tool host or to
 * a file host that holds a document of the session's own. prepare_call opens a call: it claims the
 * window's project for edits, or confirms the session still lives, and counts the call on the
 * session; end_call takes that count back. Methods that touch the document take the session's lock
 * and ask it for its own host; none means the window has the document, so the route is chosen
 * afresh per call. A script's number ties its steps together on both routes, even if the document
 * moves midway.
 */
#include "agent/session_host.hpp"

#include <unistd.h>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/core.h>

#include "agent/activity.hpp"
#include "commands/agent/agent_folders.hpp"
#include "commands/export/export_commands.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/library/assets/locks.hpp"
#include "qm/library/files/paths.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/offline/project_registry.hpp"
#include "qm/mcp/tools/call_labels.hpp"
#include "qm/mcp/tools/revision.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "qm/mcp/tools/tool_row.hpp"
#include "library/covers.hpp"
#include "services/host.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::agent {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using Files = qm_mcp::offline::FileHost;
using Session = std::shared_ptr<qm_mcp::projects::AgentSession>;
using FilesGuard = std::optional<qm_mcp::projects::AgentSession::FilesGuard>;

// The session's document lock (none without a session): no document moves in or out of it
// while the guard lives.
FilesGuard lock_session(const Session& session) {
  // Callers read an empty guard through own_of as "use the window", so a missing session needs no
  // case of its own.
  if (!session) return std::nullopt;
  return session->lock_files();
}
// The host of the session's own document under the guard; none while it works in the window.
Files* own_of(const FilesGuard& guard) { return guard ? guard->own() : nullptr; }

// Reaches the agent by two ways: with_project writes it into an object answer, and
// take_reread_note hands it out once afterwards.
constexpr std::string_view reread_note =
    "This project was saved elsewhere since you last edited it; it was read again first, so this "
    "edit is on the newer version and your earlier undo history is gone.";

// Holds the session's own project for work outside a tool call, so the idle sweep leaves it
// alone meanwhile; a session the sweep ended already is dropped (the work is then the window's).
class OwnUse {
 public:
  // Takes the caller's pointer by reference and may empty it, so build this before lock_session; a
  // guard taken first could belong to a session that is then dropped.
  explicit OwnUse(Session& own) {
    if (own && !own->begin_use()) own.reset();
    held_ = own;
  }
  // A copy would call end_use a second time for one begin_use.
  OwnUse(const OwnUse&) = delete;
  OwnUse& operator=(const OwnUse&) = delete;
  ~OwnUse() {
    if (held_) held_->end_use();
  }

 private:
  // A reference of its own, so end_use reaches the session that was begun even if the caller's
  // pointer changes meanwhile.
  Session held_;
};

// Scripts' numbers, one counter for the process.
std::atomic<std::uint64_t> next_script_number{1};

// Tools that choose their project themselves, or only look at or hand back projects: their rows
// say so.
bool claims_no_project(std::string_view tool) {
  // A tool without a row counts as claiming a project, so prepare_call goes on to decide by its
  // category.
  const qm_mcp::dispatch::ToolRow* row = qm_mcp::dispatch::tool_row(tool);
  return row && (qm_mcp::dispatch::reaches_projects(row->project) || row->handles_projects);
}

json path_json(const std::optional<fs::path>& path) {
  return path ? json(qm_core::text::utf8::path_text(*path)) : json(nullptr);
}

// Works for a path whose last parts don't exist yet. On an error the callers fall back to the path
// as given, through value_or.
std::optional<fs::path> canonical_form(const fs::path& p) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(p, ec);
  if (ec) return std::nullopt;
  return out;
}

}  // namespace

json script_end_json(const ScriptEnd& end) {
  json out = json::object();
  out["end"] = end.end;
  // "nothing" reports 0 steps whatever the count says: an end of "nothing" with 3 steps gives
  // {"end": "nothing", "steps": 0}.
  out["steps"] = end.end == "nothing" ? 0 : end.steps;
  return out;
}

SessionHost::SessionHost(const app::AgentSessions& program, std::uint64_t session_number,
                         std::uint64_t review_source)
    : program_(program),
      window_(program.window),
      session_number_(session_number),
      review_source_(review_source),
      label_(fmt::format("an agent (session {})", session_number)) {}

SessionHost::~SessionHost() { let_go(); }

// Made when first needed, and again whenever scratch_ is empty, as it may be once adopt_opened has
// passed the host on.
Files& SessionHost::files() {
  if (!scratch_) scratch_ = spare_files();
  return *scratch_;
}

std::unique_ptr<Files> SessionHost::spare_files() const {
  auto made = std::make_unique<Files>(library_folder(), exports_folder());
  made->set_guards_agent_paths(true);
  // set_client relabels just the present scratch host and session, so a new host must get the
  // current label here.
  made->set_editor_label(label_);
  return made;
}

// Does nothing unless the scratch host has a project with a path. The path is read before the host
// is moved away, and the old session is ended before the new one is registered.
void SessionHost::adopt_opened() {
  if (!scratch_ || !scratch_->has_project()) return;
  const auto path = scratch_->project_path();
  if (!path) return;
  let_go();
  auto taken = program_.projects.take_session(*path, label_, session_number_, std::move(scratch_));
  if (!taken) return;
  session_ = *taken;
  // Opened by a tool call: the rest of the call runs on it.
  count_call();
}

void SessionHost::let_go() {
  // Dropped first, so a later end_call has nothing to end and count_call can count a new session.
  // The exchange below empties session_ before the registry ends it, so the member doesn't point
  // to an ended session.
  in_use_.reset();
  // The library's cover of the package follows what the agent saved.
  if (session_)
    if (auto saved = program_.projects.end_session(std::exchange(session_, nullptr)))
      program_.covers.request_saved(*saved);
}

void SessionHost::count_call() {
  // Counts at most once per call: with in_use_ set, a second count_call does nothing, which
  // matches the single end_use in end_call. If begin_use refuses, in_use_ stays empty and end_call
  // skips it.
  if (session_ && !in_use_ && session_->begin_use()) in_use_ = session_;
}

// The session and the scratch host keep labels of their own, so both are told. " Editor " in
// session 4 becomes "Editor (agent session 4)".
void SessionHost::set_client(std::string_view client) {
  std::string name(qm_core::text::utf8::trim_white_space(client));
  if (name.empty()) return;
  label_ = fmt::format("{} (agent session {})", name, session_number_);
  if (session_) session_->set_label(label_);
  if (scratch_) scratch_->set_editor_label(label_);
}

bool SessionHost::resume(std::string_view key) {
  std::string k(key.substr(0, std::min<std::size_t>(key.size(), 80)));
  // Kept even when nothing is found under the key, so that leave can park this session's project
  // under it later.
  resume_key_ = k;
  auto taken = program_.projects.take_resumable(k);
  if (!taken) return false;
  // Done after the lookup succeeded: a key that finds nothing leaves the present session as it
  // was.
  let_go();
  // The earlier session's number is taken over too. A connection numbered 9 that resumes session 3
  // goes on as 3, and its label is rebuilt to end in "(agent session 3)".
  session_number_ = taken->first;
  session_ = std::move(taken->second);
  label_ = fmt::format("{} (agent session {})", agent_base_name(label_), session_number_);
  session_->set_label(label_);
  return true;
}

// Parks the session when it has both a key to be found by and a document of its own. A claim on
// the window's project, or a project without a key, is ended instead.
void SessionHost::leave() {
  if (!session_) return;
  if (resume_key_ && !works_in_window()) {
    in_use_.reset();
    program_.projects.park_for_resume(*resume_key_, session_number_,
                                      std::exchange(session_, nullptr));
    return;
  }
  let_go();
}

// True without a session and also for a session whose document the window has. The window can move
// the document, so the answer may differ later; code that uses the document takes the lock and
// own_of instead.
bool SessionHost::works_in_window() const { return !session_ || !session_->owns_document(); }

std::optional<std::string> SessionHost::prepare_call(std::string_view tool) {
  // Set here and again in end_call, so idle time runs from the end of a long call, not from its
  // start.
  last_used_ = std::chrono::steady_clock::now();
  // A session the idle sweep ended since the last call: this call starts afresh.
  if (session_ && !program_.projects.is_registered(session_)) session_.reset();
  // Handled before the project checks, so handing back neither claims the window's project nor
  // counts a use.
  if (tool == qm_mcp::tool_names::agent_done) {
    let_go();
    return std::nullopt;
  }
  if (!works_in_window()) {
    // The sweep can end the session between the registry check above and this line. The call is
    // refused rather than passed on to the window, where an edit would land on a different
    // project.
    if (!session_->begin_use()) {
      session_.reset();
      return std::string(
          "This session's project was let go just now after a quiet while; call again.");
    }
    in_use_ = session_;
    return std::nullopt;
  }
  // Such a call takes no new claim, but a claim held already is counted as in use so that the
  // sweep leaves it alone.
  if (claims_no_project(tool) || qm_mcp::revision::tool_category(tool) != "edit") {
    count_call();
    return std::nullopt;
  }

  std::optional<fs::path> package = program_.window.host.state().project_path();
  if (!package) {
    // An unsaved project gets its package now, so the claim has a name.
    auto saved = program_.window.host.state().save_project();
    // Without a package there is no path to claim, so a failed save refuses the edit.
    if (!saved)
      return std::string(
          "Quillmont couldn't save the project in its window, so the agent can't edit it yet.");
    package = *saved;
  }
  // Looked up again after the save and the path work: if the window showed A at first and shows B
  // now, claiming A would have the agent edit a project it didn't mean.
  const auto path = canonical_form(*package).value_or(*package);
  const auto shown = program_.window.host.state().project_path();
  if (!shown || !qm_library::paths::same(*shown, path))
    return std::string("The person's window changed project just now; call again.");
  // A claim on the same package is kept from call to call. A new one is taken before the old is
  // let go, so a refusal by another holder leaves this session's state unchanged.
  if (!session_ || !qm_library::paths::same(session_->path(), path)) {
    // The host takes the window's document over should the window show another project.
    auto taken = program_.projects.take_session(path, label_, session_number_, spare_files());
    // Another session of this program holds it: named as a package's lock holder is.
    if (!taken)
      return qm_library::assets::holder_text({taken.error().label,
                                              static_cast<std::uint32_t>(::getpid()),
                                              qm_core::text::utf8::path_text(path)});
    // The registry may hand back the session already held; letting go then would end the very one
    // about to be used.
    if (session_ != *taken) let_go();
    session_ = *taken;
  }
  count_call();
  return std::nullopt;
}

void SessionHost::end_call() {
  last_used_ = std::chrono::steady_clock::now();
  // Emptied as it is ended, so a repeated end_call, or one after a call that counted nothing, does
  // no harm to the count.
  if (in_use_) std::exchange(in_use_, nullptr)->end_use();
}

std::size_t SessionHost::end_idle_sessions(const app::AgentSessions& program,
                                           std::chrono::steady_clock::duration idle) {
  const auto ended = program.projects.end_idle_sessions(idle);
  // These sessions end without passing through let_go, so their covers are asked for here.
  for (const auto& snapshot : ended) program.covers.request_saved(snapshot.package);
  return ended.size();
}

bool SessionHost::end_if_idle(std::chrono::steady_clock::duration idle) {
  // Exactly `idle` counts as idle: with a limit of 10 minutes, 9 returns false and 10 goes on.
  if (std::chrono::steady_clock::now() - last_used_ < idle) return false;
  // A session the registry's sweep ended first is just forgotten, and the answer is false since
  // nothing is let go here.
  if (session_ && !program_.projects.is_registered(session_)) session_.reset();
  if (!session_) return false;
  let_go();
  return true;
}

std::expected<std::uint64_t, std::string> SessionHost::script_begin() {
  if (script_) return std::unexpected(std::string("A script is already running on this session."));
  // The clock starts now, so changes in the window's project during the first 100 ms are held
  // back. The number is unique in the process, which keeps the scripts of two sessions on one
  // document apart.
  script_ = Script{std::chrono::steady_clock::now(), next_script_number.fetch_add(1), false};
  const auto guard = lock_session(session_);
  // With the document in the window there is no host to tell; session_id gives out the number
  // there.
  if (Files* own = own_of(guard)) own->begin_script(script_->number);
  return script_->number;
}

std::expected<ScriptEnd, std::string> SessionHost::script_end(bool ok, std::string_view label) {
  // Ending without a script is no error: it answers "nothing" with 0 steps.
  if (!script_) return ScriptEnd{};
  // Cleared before the work, so a failed end leaves no script open and the project_changed below
  // goes out at once instead of being held back again.
  const Script script = *std::exchange(script_, std::nullopt);
  ScriptEnd end;
  // Must come before the lock, since it may empty session_; the script is then settled in the
  // window.
  const OwnUse use(session_);
  const auto guard = lock_session(session_);
  if (Files* own = own_of(guard)) {
    // The document may have come over from the window during the script: its steps carry the
    // script's mark either way.
    if (own->session_id() != script.number) own->begin_script(script.number);
    auto outcome = own->end_script(ok, label);
    if (!outcome) return std::unexpected(outcome.error());
    using Kind = qm_mcp::offline::ScriptOutcome::Kind;
    end.steps = outcome->steps;
    end.end = outcome->kind == Kind::done         ? "done"
              : outcome->kind == Kind::kept_apart ? "kept"
                                                  : "nothing";
    return end;
  }
  // The step's own answer is ignored; the error and the outcome leave the lambda through these
  // two.
  std::optional<std::string> failed;
  qm_core::edit::OwnedStepsOutcome settled;
  (void)window_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    // Steps are found by the script's number, not by their place in the history. Success joins
    // them under the label, failure rolls them back; steps mixed with others are reported as
    // "kept" below.
    if (ok) {
      settled = d.squash_owned(script.number, std::string(label));
    } else {
      auto rolled = d.roll_back_owned(script.number);
      if (!rolled)
        failed = rolled.error().message();
      else
        settled = *rolled;
    }
    return json(nullptr);
  });
  if (failed) return std::unexpected(*failed);
  using Kind = qm_core::edit::OwnedStepsOutcome::Kind;
  end.steps = settled.count;
  end.end = settled.kind == Kind::done          ? "done"
            : settled.kind == Kind::interleaved ? "kept"
                                                : "nothing";
  // Sends the change that project_changed may have held back, and tells the window of the squash
  // or rollback itself.
  if (script.notify_pending || end.end != "nothing") project_changed();
  return end;
}

// The title stays empty when the document can't be read, because the step then never runs.
std::pair<std::string, std::optional<fs::path>> SessionHost::current_project() {
  const OwnUse use(session_);
  std::string title;
  (void)with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    title = d.project().metadata.title;
    return json(nullptr);
  });
  return {title, project_path()};
}

qm_mcp::Answer SessionHost::with_project(const qm_mcp::ProjectStep& step) {
  // Held for the step: the window can't move the document to or from the session meanwhile.
  const auto guard = lock_session(session_);
  Files* own = own_of(guard);
  if (!own) return window_.with_project(step);
  // Read again before the step, so an edit doesn't go onto an outdated version. If that fails, the
  // step isn't run and the error is the answer.
  auto reread = session_->reload_if_changed();
  if (!reread) return std::unexpected(std::move(reread.error()));
  auto answer = own->with_project(step);
  if (*reread) {
    // Set for an object answer too; for other answers and for errors it is the way the note still
    // gets out.
    reread_ = true;
    if (answer && answer->is_object()) (*answer)["note"] = std::string(reread_note);
  }
  return answer;
}

std::optional<std::string> SessionHost::take_reread_note() {
  if (!std::exchange(reread_, false)) return std::nullopt;
  return std::string(reread_note);
}

void SessionHost::project_changed() {
  if (const auto guard = lock_session(session_); Files* own = own_of(guard)) {
    // Inside a script the file host saves once at its end. A failed save is only reported here:
    // the agent's call did what it asked.
    if (script_) {
      // The document may have come from the window after script_begin, so its host doesn't know
      // the script yet.
      if (own->session_id() != script_->number) own->begin_script(script_->number);
      own->project_changed();
    } else if (auto saved = session_->save(); !saved) {
      fmt::print(stderr, "saving an agent's project failed: {}\n", saved.error());
    }
    return;
  }
  if (script_) {
    const auto now = std::chrono::steady_clock::now();
    // Example: the script starts at 0 ms. A change at 40 ms is held, one at 120 ms goes out and
    // restarts the clock, one at 200 ms is held as just 80 ms have passed, and script_end sends
    // it.
    if (now - script_->clock < std::chrono::milliseconds(100)) {
      script_->notify_pending = true;
      return;
    }
    script_->clock = now;
    script_->notify_pending = false;
  }
  // A change held back above returns before this, so its autosave waits along with its notice.
  window_.project_changed();
  program_.window.host.state().request_autosave();
}

qm_mcp::Answer SessionHost::project_new(std::string_view title) {
  // A project of the session's own is kept until adopt_opened replaces it, so a failed creation
  // doesn't lose it; a claim on the window's project is given up at once.
  if (works_in_window()) let_go();
  auto made = files().project_new(title);
  if (made) adopt_opened();
  return made;
}

qm_mcp::Answer SessionHost::project_open(const fs::path& package) {
  const auto shown = program_.window.host.state().project_path();
  // No claim is taken here: the first edit makes it in prepare_call. Just a project of the
  // session's own is let go, while a claim already on the window's project stays.
  if (shown && qm_library::paths::same(*shown, package)) {
    // The window's own project: the session works on it there.
    if (!works_in_window()) let_go();
    std::string title;
    (void)window_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      title = d.project().metadata.title;
      return json(nullptr);
    });
    json answer = json::object();
    answer["path"] = qm_core::text::utf8::path_text(canonical_form(*shown).value_or(*shown));
    answer["title"] = title;
    answer["in_window"] = true;
    return answer;
  }
  // The package is already held by this session, so its own host answers rather than a second host
  // opening the same files.
  if (session_ && qm_library::paths::same(session_->path(), package))
    if (const auto guard = lock_session(session_); Files* own = own_of(guard))
      return own->project_open(package);
  if (works_in_window()) let_go();
  auto opened = files().project_open(package);
  if (opened) adopt_opened();
  return opened;
}

qm_mcp::Answer SessionHost::project_save(const json& request) {
  // The guard lives to the end of this if statement, so it is gone before the window's host is
  // asked.
  if (const auto guard = lock_session(session_); Files* own = own_of(guard))
    return own->project_save(request);
  return window_.project_save(request);
}

qm_mcp::Answer SessionHost::project_show() {
  if (works_in_window()) return json{{"shown", true}, {"path", path_json(window_.project_path())}};
  // The window takes the session's document over, undo history and all: from then on the
  // session edits it there, with the person watching.
  const fs::path package = session_->path();
  // Called without the session's lock, which would keep the window from taking the document over.
  // "shown" below is then worked out anew, and is false if the document stayed with the session.
  auto opened = window_.project_open(package);
  if (!opened) return opened;
  return json{{"shown", works_in_window()}, {"path", qm_core::text::utf8::path_text(package)}};
}

qm_mcp::Answer SessionHost::open_projects() {
  auto listed = window_.open_projects();
  if (!listed || !listed->is_array()) return listed;
  for (auto& entry : *listed)
    if (auto it = entry.find("editing_by"); it != entry.end() && it->is_string() && *it == label_)
      *it = "this session";
  return listed;
}

// Acts on the window's list of open projects, also while the session has a project of its own.
qm_mcp::Answer SessionHost::open_project_switch(const json& which) {
  return window_.open_project_switch(which);
}

qm_mcp::Answer SessionHost::open_project_close(const json& which) {
  return window_.open_project_close(which);
}

qm_mcp::Answer SessionHost::media_proxy_remake(const json& which) {
  return window_.media_proxy_remake(which);
}

qm_mcp::Answer SessionHost::version_go_back(const json& request) {
  return window_.version_go_back_asked_by(request, agent_base_name(label_));
}

qm_mcp::FolderAnswer SessionHost::folder_access(const qm_mcp::GrantRequest& request) {
  return commands::ask_for_folder(program_.window.host, request,
                                  qm_mcp::activity::client_label(agent_base_name(label_)), false);
}

std::optional<std::uint64_t> SessionHost::session_id() const {
  // The number script_end later finds the steps by; none outside a script. session_key is a
  // different number, the session's.
  if (script_) return script_->number;
  return std::nullopt;
}

bool SessionHost::agent_edits_reviewed() const {
  // Anything but "apply" means review, a missing setting included.
  return program_.window.host.settings().get_string_or("mcp.agentEdits", "review") != "apply";
}

std::optional<qm_mcp::EditAuthor> SessionHost::edit_author() const {
  // Just edits in the window that await review get an author; on a project of its own the session
  // returns none.
  if (!agent_edits_reviewed() || !works_in_window()) return std::nullopt;
  std::string name = agent_base_name(label_);
  if (name.empty()) name = "Agent";
  return qm_mcp::EditAuthor{review_source_, std::move(name)};
}

void SessionHost::review_changed() {
  if (works_in_window()) window_.review_changed();
}

// Goes through the scratch host, so listing leaves the session and its claim untouched.
qm_mcp::Answer SessionHost::project_list() { return files().project_list(); }

fs::path SessionHost::library_folder() const {
  return program_.window.host.state().library_folder();
}

fs::path SessionHost::exports_folder() const {
  return commands::export_folder(program_.window.host.settings());
}

std::expected<qm_mcp::Picture, std::string> SessionHost::render_frame(qm_core::Time at,
                                                                      std::uint32_t width) {
  // The lock is held for the whole drawing, so the document can't move to the window halfway;
  // export_video copies instead because it runs longer than a lock should.
  if (const auto guard = lock_session(session_); Files* own = own_of(guard))
    return own->render_frame(at, width);
  return window_.render_frame(at, width);
}

std::expected<qm_mcp::Picture, std::string> SessionHost::render_project_frame(
    const qm_core::model::project::Project& project, qm_core::Time at, std::uint32_t width) {
  // The project comes with the call, so neither the session's document nor its lock is involved.
  return window_.render_project_frame(project, at, width);
}

std::expected<qm_mcp::RgbaFrame, std::string> SessionHost::render_project_rgba(
    const qm_core::model::project::Project& project, qm_core::Time at, std::uint32_t width) {
  return window_.render_project_rgba(project, at, width);
}

qm_mcp::Answer SessionHost::export_video(const qm_mcp::ToolExportRequest& request) {
  std::optional<qm_core::model::project::Project> copy;
  fs::path exports;
  if (const auto guard = lock_session(session_); Files* own = own_of(guard)) {
    (void)own->with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      copy = d.project();
      return json(nullptr);
    });
    // Read under the guard, because the host may no longer be the session's once it is released.
    exports = own->exports_dir();
  }
  // An empty copy is what sends the export to the window's host.
  if (!copy) return window_.export_video(request);
  // The export draws its copy with the document free: the window may take it over meanwhile.
  return qm_mcp::offline::export_project(std::move(*copy), request, exports);
}

qm_mcp::Answer SessionHost::seek(qm_core::Time at) {
  if (works_in_window()) return window_.seek(at);
  return std::unexpected(std::string(
      "This session's project isn't in the person's window, so there's no playhead to move. "
      "project_show shows it, if the person wants to watch."));
}

// The recording is the person's, whichever project the session works on.
qm_mcp::Answer SessionHost::record(std::string_view action, const json& arguments) {
  return window_.record(action, arguments);
}

// The recorder windows name the agent by the session's label unless the call names one.
qm_mcp::Answer SessionHost::capture_script(const json& script, std::string_view agent_label) {
  if (!agent_label.empty()) return window_.capture_script(script, agent_label);
  return window_.capture_script(script, agent_base_name(label_));
}

void SessionHost::screenshot_changed(const std::string& picture) {
  window_.screenshot_changed(picture);
}

qm_mcp::Answer SessionHost::screenshot_export(const std::string& picture) {
  return window_.screenshot_export(picture);
}

void SessionHost::task_progress(std::string_view tool, float fraction) {
  // Progress goes to the window even when the work is on a project the window doesn't show.
  window_.task_progress(tool, fraction);
}

void SessionHost::task_note(std::string_view tool, std::string_view note, std::uint32_t item,
                            std::uint32_t count) {
  window_.task_note(tool, note, item, count);
}

json SessionHost::favourites() { return window_.favourites(); }

fs::path SessionHost::brand_kits_dir() const {
  return commands::brand_kits_folder(program_.window.host.settings());
}

std::optional<fs::path> SessionHost::project_path() const {
  // May be none, as for a window project not saved yet; a document of the session's own has its
  // package path.
  if (works_in_window()) return window_.project_path();
  return session_->path();
}

}  // namespace qm_desktop::agent
