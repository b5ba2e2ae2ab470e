/*
 * Keeps track of which agent session edits which project, and takes a session from its first call
 * to its end. begin_use and end_use bracket a call; try_end marks the session ended, drop removes
 * it from the lists, and settle_ended saves its document and parks it for the window or releases
 * the package. Separate mutexes guard the document, the label and title, the session's state and
 * the registry's lists. Where open_mutex_ and a document lock are both needed, open_mutex_ comes
 * first. The listener is called after the registry's locks are released.
 */
#include "qm/mcp/offline/project_registry.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "qm/library/assets/locks.hpp"
#include "qm/library/files/paths.hpp"
#include "qm/mcp/tools/same_path.hpp"

namespace qm_mcp::projects {

namespace fs = std::filesystem;

AgentSession::AgentSession(fs::path path, std::string label, std::uint64_t owner,
                           std::unique_ptr<offline::FileHost> files)
    : path_(std::move(path)), owner_(owner), label_(std::move(label)), files_(std::move(files)) {
  note_document();
}

std::string AgentSession::title() const {
  const std::lock_guard lock(label_mutex_);
  return title_;
}

// Refreshes the ownership flag and a copy of the title, so title() can answer without waiting for
// a long call on the document. When the document has gone, the last title stays.
void AgentSession::note_document() {
  const std::lock_guard document(document_mutex_);
  owns_ = files_ && files_->has_project();
  if (!owns_) return;
  std::string title;
  (void)files_->with_project([&](qm_core::edit::Document& d) -> Answer {
    title = d.project().metadata.title;
    return nlohmann::json(nullptr);
  });
  const std::lock_guard lock(label_mutex_);
  title_ = std::move(title);
}

std::string AgentSession::label() const {
  const std::lock_guard lock(label_mutex_);
  return label_;
}

void AgentSession::set_label(std::string label) {
  const std::lock_guard lock(label_mutex_);
  label_ = std::move(label);
  if (files_) files_->set_editor_label(label_);
}

// The returned guard keeps document_mutex_ held for as long as it lives. Its own() is null when
// the session has no document, but the lock is held even then.
AgentSession::FilesGuard AgentSession::lock_files() {
  std::unique_lock lock(document_mutex_);
  offline::FileHost* own = files_ && files_->has_project() ? files_.get() : nullptr;
  return FilesGuard(std::move(lock), own);
}

// A session without a document has nothing to save and counts as a success.
std::expected<void, std::string> AgentSession::save() {
  const std::lock_guard lock(document_mutex_);
  if (!files_ || !files_->has_project()) return {};
  auto saved = files_->project_save(nlohmann::json::object());
  if (!saved) return std::unexpected(std::move(saved.error()));
  return {};
}

std::expected<bool, std::string> AgentSession::reload_if_changed() {
  const std::lock_guard lock(document_mutex_);
  if (!files_ || !files_->has_project()) return false;
  return files_->reload_if_changed();
}

// Uses the lock try_end uses: a call is either counted before the session ends or refused after
// it. A true result has to be matched by one end_use, or the session never looks idle.
bool AgentSession::begin_use() {
  const std::lock_guard lock(state_mutex_);
  if (ended_) return false;
  calls_.fetch_add(1);
  last_used_ = std::chrono::steady_clock::now();
  return true;
}

void AgentSession::end_use() {
  // A call may have opened, renamed or closed the project. This comes before the state lock, so
  // waiting for the document doesn't hold up begin_use.
  note_document();
  // The count changes only under the state lock; it is read without it.
  const std::lock_guard lock(state_mutex_);
  if (calls_.load() > 0) calls_.fetch_sub(1);
  last_used_ = std::chrono::steady_clock::now();
}

// Only a first look: a call may begin right after it, which is why end_idle_sessions asks again
// through try_end.
bool AgentSession::is_idle(std::chrono::steady_clock::duration idle) const {
  if (calls_.load() != 0) return false;
  const std::lock_guard lock(state_mutex_);
  return std::chrono::steady_clock::now() - last_used_ >= idle;
}

// Returns true to one caller only, who then does the cleaning up. With a limit of 10 minutes, a
// session last used 9 minutes ago is refused and one at exactly 10 is ended; without
// only_when_idle, running calls don't prevent the end.
bool AgentSession::try_end(bool only_when_idle, std::chrono::steady_clock::duration idle) {
  const std::lock_guard lock(state_mutex_);
  if (ended_) return false;
  if (only_when_idle &&
      (calls_.load() != 0 || std::chrono::steady_clock::now() - last_used_ < idle))
    return false;
  ended_ = true;
  return true;
}

std::vector<Session> idle_sessions(const std::vector<Session>& sessions,
                                   std::chrono::steady_clock::duration idle) {
  std::vector<Session> out;
  for (const Session& s : sessions)
    if (s && s->is_idle(idle)) out.push_back(s);
  return out;
}

// One session per project path. Another owner's session is reported as the holder; the same owner
// gets the present session back, its label unchanged, unless `files` brings a different host with
// an open project, which then replaces it.
std::expected<Session, Holder> ProjectRegistry::take_session(
    const fs::path& path, std::string label, std::uint64_t owner,
    std::unique_ptr<offline::FileHost> files) {
  Session made;
  {
    const std::lock_guard lock(sessions_mutex_);
    for (const Session& s : sessions_) {
      if (!qm_library::paths::same(s->path(), path)) continue;
      if (s->owner() != owner) return std::unexpected(Holder{s->owner(), s->label()});
      if (!files || !files->has_project() || s->files() == files.get()) return s;
      break;
    }
    made = std::make_shared<AgentSession>(path, std::move(label), owner, std::move(files));
    std::erase_if(sessions_,
                  [&](const Session& s) { return qm_library::paths::same(s->path(), path); });
    sessions_.push_back(made);
  }
  notify();
  return made;
}

Session ProjectRegistry::find_session(const fs::path& path) const {
  const std::lock_guard lock(sessions_mutex_);
  return find_open_by_path(std::span<const Session>(sessions_), path);
}

bool ProjectRegistry::is_registered(const Session& session) const {
  const std::lock_guard lock(sessions_mutex_);
  // Compares the session object, not its path, so one that take_session has replaced no longer
  // counts.
  return std::ranges::find(sessions_, session) != sessions_.end();
}

std::optional<Holder> ProjectRegistry::holder(const fs::path& path,
                                              const fs::path& locks_dir) const {
  // A session in this process is asked first, as it knows its owner. A lock on disk carries only a
  // name, so its owner is given as 0, and a lock with this process's own id counts as no holder.
  if (Session s = find_session(path)) return Holder{s->owner(), s->label()};
  auto held = qm_library::assets::lock_holder(locks_dir, path);
  if (!held || held->pid == static_cast<std::uint32_t>(::getpid())) return std::nullopt;
  return Holder{0, held->who};
}

std::vector<Session> ProjectRegistry::sessions() const {
  const std::lock_guard lock(sessions_mutex_);
  return sessions_;
}

// Forgets the session in both lists, one lock after the other rather than nested. It neither ends
// nor saves it; the callers run try_end before and settle_ended after.
void ProjectRegistry::drop(const Session& session) {
  {
    const std::lock_guard lock(sessions_mutex_);
    std::erase(sessions_, session);
  }
  const std::lock_guard lock(resumable_mutex_);
  std::erase_if(resumable_, [&](const Resumable& r) { return r.session == session; });
}

std::optional<fs::path> ProjectRegistry::end_session(const Session& session) {
  if (!session || !session->try_end(false, {})) return std::nullopt;
  drop(session);
  auto saved = settle_ended(*session);
  notify();
  return saved;
}

// Returns the package's path, or nullopt when the session had no document of its own.
std::optional<fs::path> ProjectRegistry::settle_ended(AgentSession& session) {
  const std::lock_guard open(open_mutex_);
  // save and note_document lock document_mutex_ again while this guard holds it, so that mutex has
  // to allow relocking by the same thread.
  const auto files = session.lock_files();
  offline::FileHost* own = files.own();
  if (!own) return std::nullopt;
  const auto saved = session.save();
  if (!saved) std::fprintf(stderr, "saving an agent's project failed: %s\n", saved.error().c_str());
  const bool open_here = std::ranges::any_of(
      open_paths_, [&](const fs::path& p) { return qm_library::paths::same(p, session.path()); });
  // Parked only when the save went through and the project has a tab; in the other cases the
  // package is released.
  if (saved && open_here) {
    // The window finds the agent's work, undo history and all, when the person switches to it.
    if (auto held = own->hand_over()) {
      session.note_document();
      fs::path package = held->path;
      park_locked(std::move(*held));
      return package;
    }
  }
  auto released = own->release_package();
  session.note_document();
  return released;
}

// Picks candidates from a copy of the list, then lets try_end decide each one under its own lock;
// a session used again in between stays.
std::vector<IdleSnapshot> ProjectRegistry::end_idle_sessions(
    std::chrono::steady_clock::duration idle) {
  std::vector<Session> ended;
  for (const Session& s : idle_sessions(sessions(), idle))
    if (s->try_end(true, idle)) ended.push_back(s);
  if (ended.empty()) return {};
  for (const Session& s : ended) drop(s);
  // Saved outside the sessions' lock: a save may take a while.
  auto snapshots = idle_session_snapshots(ended);
  notify();
  return snapshots;
}

std::vector<IdleSnapshot> ProjectRegistry::idle_session_snapshots(
    const std::vector<Session>& sessions) {
  std::vector<IdleSnapshot> snapshots;
  for (const Session& s : sessions)
    if (s)
      if (auto package = settle_ended(*s)) snapshots.push_back({*package, s->label()});
  return snapshots;
}

// A key holds one session. An earlier one under the same key is ended, but only after
// resumable_mutex_ is released, because end_session reaches drop, which takes it too.
void ProjectRegistry::park_for_resume(std::string key, std::uint64_t owner, Session session) {
  Session before;
  {
    const std::lock_guard lock(resumable_mutex_);
    const auto it = std::ranges::find(resumable_, key, &Resumable::key);
    if (it != resumable_.end()) {
      before = std::move(it->session);
      resumable_.erase(it);
    }
    resumable_.push_back({std::move(key), owner, std::move(session)});
  }
  if (before) (void)end_session(before);
}

std::optional<std::pair<std::uint64_t, Session>> ProjectRegistry::take_resumable(
    const std::string& key) {
  Session session;
  std::uint64_t owner = 0;
  {
    const std::lock_guard lock(resumable_mutex_);
    const auto it = std::ranges::find(resumable_, key, &Resumable::key);
    if (it == resumable_.end()) return std::nullopt;
    session = std::move(it->session);
    owner = it->owner;
    resumable_.erase(it);
  }
  // The entry is used up either way. A session replaced under its path since it was parked isn't
  // given back.
  if (!is_registered(session)) return std::nullopt;
  return std::pair{owner, std::move(session)};
}

void ProjectRegistry::set_listener(std::function<void()> listener) {
  const std::lock_guard lock(listener_mutex_);
  // Held by shared pointer, so a listener replaced while notify is running it lives until that
  // call returns.
  listener_ = listener ? std::make_shared<std::function<void()>>(std::move(listener)) : nullptr;
}

void ProjectRegistry::notify() const {
  std::shared_ptr<std::function<void()>> listener;
  {
    const std::lock_guard lock(listener_mutex_);
    listener = listener_;
  }
  // Called with listener_mutex_ released, so the listener may itself call set_listener or notify.
  if (listener) (*listener)();
}

}  // namespace qm_mcp::projects
