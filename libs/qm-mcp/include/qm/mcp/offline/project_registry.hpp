// Where the agents' projects are while the person and any number of agents work at once: one
// registry per program of the agent sessions (each on one package, by `same` path) and of the
// sessions left for a later connection to take up by its key.
//
// A session either works on the document shown in the person's window (it has no document of
// its own) or owns one: a file host holding the package, its agent lock and the stamp of its
// "project.json" as last read or written. A session is used by one connection at a time; the
// idle sweep may end it from another thread, and the connection then notices it's gone
// (`begin_use` answers false) and takes a new one.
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

#include "qm/mcp/offline/file_host.hpp"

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

  // The session's own document, none when it shares the window's. For the connection using
  // the session, between `begin_use` and `end_use`.
  offline::FileHost* files() const { return files_.get(); }
  bool owns_document() const { return files_ != nullptr; }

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
  mutable std::mutex label_mutex_;
  std::string label_;
  std::mutex document_mutex_;
  std::unique_ptr<offline::FileHost> files_;
  mutable std::mutex state_mutex_;
  std::chrono::steady_clock::time_point last_used_ = std::chrono::steady_clock::now();
  bool ended_ = false;
  std::atomic<std::uint32_t> calls_{0};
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
// For each idle session in order, what saving its own project and letting it go left, with a
// copy of its label; sessions without a document of their own (or already ended) are left out.
std::vector<IdleSnapshot> idle_session_snapshots(const std::vector<Session>& sessions);

class ProjectRegistry {
 public:
  ProjectRegistry() = default;
  ProjectRegistry(const ProjectRegistry&) = delete;
  ProjectRegistry& operator=(const ProjectRegistry&) = delete;

  // The session on the package for `owner`: its own when it has one there already, a new one
  // otherwise (with `files`, none sharing the window's document); the holder when another
  // session has the package.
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
  // package let go. The package it was saved to, when it had a document of its own.
  std::optional<std::filesystem::path> end_session(const Session& session);
  // Ends the sessions idle for `idle` (parked ones included): what each with a document left.
  std::vector<IdleSnapshot> end_idle_sessions(std::chrono::steady_clock::duration idle);

  // Keeps the session (still registered, its package still held) for a connection greeting
  // with `key`; a session already kept under that key is ended.
  void park_for_resume(std::string key, std::uint64_t owner, Session session);
  // The session kept under `key` (byte for byte), taken out; none when it has ended meanwhile.
  std::optional<std::pair<std::uint64_t, Session>> take_resumable(const std::string& key);

  // Called after every change of the sessions, with no lock of the registry held.
  void set_listener(std::function<void()> listener);
  void notify() const;

 private:
  void forget(const Session& session);

  mutable std::mutex sessions_mutex_;
  std::vector<Session> sessions_;
  struct Resumable {
    std::string key;
    std::uint64_t owner = 0;
    Session session;
  };
  std::mutex resumable_mutex_;
  std::vector<Resumable> resumable_;
  mutable std::mutex listener_mutex_;
  std::shared_ptr<std::function<void()>> listener_;
};

}  // namespace qm_mcp::projects
