// Where every open project's document is while the person and any number of agents work at
// once: one registry per program of the agent sessions (each on one package, by `same` path), of
// the sessions left for a later connection to take up by its key, and of the person's open
// projects: the window's tabs in their order and the documents of those not shown, parked with
// their undo history until the window shows them again.
//
// A session either works on the document shown in the person's window (it has no document of
// its own) or owns one: a file host holding the package, its agent lock and the stamp of its
// "project.json" as last read or written. Documents move between the two: the window showing a
// session's project takes its document (the session then shares the window's), and the window
// switching away from a project a session edits there leaves the session that document as its
// own. A session is used by one connection at a time; the idle sweep may end it from another
// thread, and the connection then notices it's gone (`begin_use` answers false) and takes a new
// one.
//
// Lock order: the open projects; the sessions list (taken alone, briefly); the sessions' document
// locks; the window's own locks (its document, then its path). A connection works on the window's
// document under its session's document lock, so no switch moves the document meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/library/assets/locks.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/offline/held_package.hpp"

namespace qm_mcp::projects {

class AgentSession {
 public:
  // `files` none: the session works on the window's document.
  AgentSession(std::filesystem::path path, std::string label, std::uint64_t owner,
               std::unique_ptr<offline::FileHost> files);
  AgentSession(const AgentSession&) = delete;
  AgentSession& operator=(const AgentSession&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t owner() const { return owner_; }
  std::string label() const;
  void set_label(std::string label);
  // The title of the session's own project as it stood when the session was taken or its last
  // call ended; empty for a session without a document of its own.
  std::string title() const;

  // The host of the session's own document: it holds none while the session shares the
  // window's (a session made without a host can't take one over). Used under `lock_files`.
  offline::FileHost* files() const { return files_.get(); }
  // Whether the session has a document of its own now (without waiting for its lock).
  bool owns_document() const { return owns_.load(); }

  // The session's document lock, held while it lives: no document moves in or out of the
  // session meanwhile. `own` is the host when the session has a document of its own.
  class FilesGuard {
   public:
    offline::FileHost* own() const { return own_; }

   private:
    friend class AgentSession;
    FilesGuard(std::unique_lock<std::recursive_mutex> lock, offline::FileHost* own)
        : lock_(std::move(lock)), own_(own) {}
    std::unique_lock<std::recursive_mutex> lock_;
    offline::FileHost* own_;
  };
  // Taken again by the thread holding it (a call's work nests).
  FilesGuard lock_files();

  // Writes the own document to its package, refusing when "project.json" changed since the
  // session last read or wrote it; the package error's text otherwise. Nothing to write for a
  // session without a document of its own.
  std::expected<void, std::string> save();
  // Reads the package again when its "project.json" changed since (the undo history goes):
  // whether it was read again, or the package error's text.
  std::expected<bool, std::string> reload_if_changed();

  // A tool call starts on the session: false when the session was ended meanwhile.
  bool begin_use();
  void end_use();
  std::uint32_t calls_in_progress() const { return calls_.load(); }
  // No call in progress, and the last use at least `idle` ago.
  bool is_idle(std::chrono::steady_clock::duration idle) const;

 private:
  friend class ProjectRegistry;
  // Marks the session ended when no call is in progress (then no call can start on it).
  bool try_end(bool only_when_idle, std::chrono::steady_clock::duration idle);

  const std::filesystem::path path_;
  const std::uint64_t owner_;
  // Notes whether the session has a document of its own now, and its title.
  void note_document();

  mutable std::mutex label_mutex_;
  std::string label_;
  std::string title_;
  mutable std::recursive_mutex document_mutex_;
  std::unique_ptr<offline::FileHost> files_;
  mutable std::mutex state_mutex_;
  std::chrono::steady_clock::time_point last_used_ = std::chrono::steady_clock::now();
  bool ended_ = false;
  std::atomic<std::uint32_t> calls_{0};
  std::atomic<bool> owns_{false};
};

using Session = std::shared_ptr<AgentSession>;

// Who holds a package: the owner number of the holding session (0 for another program) and its
// label.
struct Holder {
  std::uint64_t owner = 0;
  std::string label;
};

// What ending an idle session with a document of its own left: the package it was saved to and
// the session's label.
struct IdleSnapshot {
  std::filesystem::path package;
  std::string label;
};

// The idle sessions of `sessions` (in their order): no call in progress and unused for `idle`.
std::vector<Session> idle_sessions(const std::vector<Session>& sessions,
                                   std::chrono::steady_clock::duration idle);

// A project open in the person's window but not shown: its document with its undo history, the
// mark of "project.json" as the window (or the agent that left it) last read or wrote it, and
// the lock on the package, held while the project stays open.
using ParkedDocument = offline::HeldPackage;

// The person's window as the registry moves documents in and out of it: the desktop's state of
// the shown project implements it.
class WindowSlot {
 public:
  virtual ~WindowSlot() = default;
  virtual std::optional<std::filesystem::path> shown_path() const = 0;
  // The project name of the shown document.
  virtual std::string shown_title() const = 0;
  // Shows `next` (with no path: a project not saved yet) and answers what was shown before.
  virtual ParkedDocument replace(ParkedDocument next, bool has_path) = 0;
  // Reads the package afresh for showing, with `lock` when the window holds it already (else
  // it is taken): the package error's text, or the refusal, otherwise.
  virtual std::expected<ParkedDocument, std::string> read_package(
      const std::filesystem::path& path, std::optional<qm_library::assets::LockGuard> lock) = 0;
};

// One line of the open projects: `opened` when it is the window's or one of the person's and
// no agent session (nor another program) holds it; `editing_by` the holder's label, `owner`
// its owner number (0 for another program).
struct OpenProjectEntry {
  std::string title;
  std::optional<std::filesystem::path> path;
  std::optional<std::string> editing_by;
  std::uint64_t owner = 0;
  bool shown = false;
  bool opened = false;
};
// {"editing_by","opened","path","shown","title"}; the owner number isn't written.
nlohmann::json entry_json(const OpenProjectEntry& entry);

class ProjectRegistry {
 public:
  ProjectRegistry() = default;
  ProjectRegistry(const ProjectRegistry&) = delete;
  ProjectRegistry& operator=(const ProjectRegistry&) = delete;

  // The session on the package for `owner`: its own when it has one there already (and `files`
  // holds no project), a new one otherwise; the holder when another session has the package.
  // `files` holds the package open for a session of its own, or holds none for a session
  // sharing the window's document (which then takes that document over when the window shows
  // another project); none, a session that never holds a document.
  std::expected<Session, Holder> take_session(const std::filesystem::path& path, std::string label,
                                              std::uint64_t owner,
                                              std::unique_ptr<offline::FileHost> files = nullptr);

  Session find_session(const std::filesystem::path& path) const;
  bool is_registered(const Session& session) const;
  // The holder of the package: the session holding it, else the holder of its agent lock in
  // `locks_dir` when another process holds it (owner 0); none when neither.
  std::optional<Holder> holder(const std::filesystem::path& path,
                               const std::filesystem::path& locks_dir) const;
  std::vector<Session> sessions() const;

  // Takes the session out: its own document is saved (a failure goes to standard error) and its
  // package let go, unless the package is one of the person's open projects and the save held:
  // then the document is parked, undo history and all, for the window to show. The package it
  // was saved to, when it had a document of its own.
  std::optional<std::filesystem::path> end_session(const Session& session);
  // Ends the sessions idle for `idle` (parked ones included) as `end_session` does: what each
  // with a document left.
  std::vector<IdleSnapshot> end_idle_sessions(std::chrono::steady_clock::duration idle);
  // For each of the ended idle sessions, in order, what saving (and parking) its own document
  // left, with the session's label; sessions without a document of their own are left out.
  std::vector<IdleSnapshot> idle_session_snapshots(const std::vector<Session>& sessions);

  // Keeps the session (still registered, its package still held) for a connection greeting
  // with `key`; a session already kept under that key is ended.
  void park_for_resume(std::string key, std::uint64_t owner, Session session);
  // The session kept under `key` (byte for byte), taken out; none when it has ended meanwhile.
  std::optional<std::pair<std::uint64_t, Session>> take_resumable(const std::string& key);

  // Whether a session holds the package or its document is parked.
  bool in_use(const std::filesystem::path& path) const;
  // Whether the package is one of the person's open projects not shown (its document parked).
  bool is_parked(const std::filesystem::path& path) const;
  // Whether its document is here for the window to show: parked, or a session's own.
  bool holds_document(const std::filesystem::path& path) const;
  // The parked document of the package, taken out; none when there is none, or when
  // "project.json" changed on disk since it was parked (a line on standard error says so, and
  // the package is to be read again).
  std::optional<ParkedDocument> take_parked(const std::filesystem::path& path);
  void park(ParkedDocument parked);

  // Shows the package (none: a project not saved yet) in the window: the own document of the
  // session holding it (the session then shares the window's), else `read` when the caller read
  // it already, else its parked document, read again when its package changed on disk since.
  // The project shown before goes to the session editing it there, as that session's own;
  // otherwise, with `keep_current`, it stays open, parked, and without, it goes. The target
  // joins the open projects.
  std::expected<void, std::string> switch_window(WindowSlot& window,
                                                 const std::optional<std::filesystem::path>& target,
                                                 std::optional<ParkedDocument> read,
                                                 bool keep_current);
  // `switch_window` keeping the current project, then the listener.
  std::expected<void, std::string> show_in_window(
      WindowSlot& window, const std::optional<std::filesystem::path>& target,
      std::optional<ParkedDocument> read);
  // Closes one of the open projects; closing the shown one shows the next in tab order
  // (wrapping). Refused while a session holds it, and for the only one.
  std::expected<void, std::string> close_project(WindowSlot& window,
                                                 const std::filesystem::path& path);
  // The open projects that are `from` are `to` now (it was renamed).
  void rename_open(const std::filesystem::path& from, const std::filesystem::path& to);
  // The package leaves the open projects, its parked document dropped.
  void forget(const std::filesystem::path& path);
  // The window's project first when it isn't among the open projects, then those in tab order,
  // then the sessions' other projects; a holder in another program is asked of the package's
  // lock in `locks_dir`.
  std::vector<OpenProjectEntry> open_projects(const WindowSlot& window,
                                              const std::filesystem::path& locks_dir) const;

  // Called after every change of the sessions or the open projects, with no lock of the
  // registry held.
  void set_listener(std::function<void()> listener);
  void notify() const;

 private:
  void drop(const Session& session);
  // The last of ending a session: its own document saved, then parked or let go.
  std::optional<std::filesystem::path> settle_ended(AgentSession& session);
  std::optional<ParkedDocument> take_parked_locked(const std::filesystem::path& path);
  // In place of one parked for the same package; under the open projects' lock.
  void park_locked(ParkedDocument parked);

  mutable std::mutex sessions_mutex_;
  std::vector<Session> sessions_;
  struct Resumable {
    std::string key;
    std::uint64_t owner = 0;
    Session session;
  };
  std::mutex resumable_mutex_;
  std::vector<Resumable> resumable_;
  // The person's open projects in tab order, and the documents of those not shown.
  mutable std::mutex open_mutex_;
  std::vector<std::filesystem::path> open_paths_;
  std::vector<ParkedDocument> parked_;
  mutable std::mutex listener_mutex_;
  std::shared_ptr<std::function<void()>> listener_;
};

}  // namespace qm_mcp::projects
