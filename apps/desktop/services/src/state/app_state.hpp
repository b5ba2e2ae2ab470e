// The project in the person's window: the open document with its history, its package folder,
// the projects folder where new packages go, and the autosave worker that writes the package
// after edits. Every package is written one way (`save_open_project`), so the explicit save and
// autosave can't differ. The other projects open in the window are kept in the program's project
// registry, beside the agents' sessions; this is the window slot it moves documents through.
//
// Lock order: the registry's open projects, then document, then package path, then projects
// folder; the jump worker's own lock comes after the document.
//
// The revision's jumps an edit leaves out (see `Document::hand_out_jumps`) are made on a worker
// once the document is let go, not inside the call that edited it: the holder hands the due
// pieces out as it lets go, and the worker makes their jumps from those alone, so whoever asks
// for the document next has it at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/app_error.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/library/assets/locks.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/project_registry.hpp"

namespace qm_desktop::state {

using qm_core::edit::Document;

struct AutosaveTiming {
  std::chrono::milliseconds quiet{800};  // a burst is written this long after its last edit
  std::chrono::seconds longest{3};       // a steady stream is written at least this often
};

class AppState final : public qm_mcp::projects::WindowSlot {
 public:
  // `projects` none: a registry of its own.
  AppState(std::filesystem::path projects_folder, std::filesystem::path locks_dir,
           bool autosave_worker = true, AutosaveTiming timing = {},
           std::shared_ptr<qm_mcp::projects::ProjectRegistry> projects = nullptr);
  ~AppState() override;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Letting go of the document hands the jumps the held call left due to the jump worker.
  class DocumentGuard {
   public:
    ~DocumentGuard();
    DocumentGuard(DocumentGuard&&) = default;
    DocumentGuard& operator=(DocumentGuard&&) = delete;
    Document& operator*() const { return *document_; }
    Document* operator->() const { return document_; }

   private:
    friend class AppState;
    DocumentGuard(AppState& owner, std::unique_lock<std::mutex> lock, Document* document)
        : owner_(&owner), lock_(std::move(lock)), document_(document) {}
    AppState* owner_;
    std::unique_lock<std::mutex> lock_;
    Document* document_;
  };
  DocumentGuard lock_document();

  // Until the jump worker is idle with nothing asked of it.
  void settle_jumps();
  // For tests: called on the jump worker at the start of each run (the document not held), with
  // the worker's stop token (asked to stop at shutdown).
  void on_jumps_start(std::function<void(const std::stop_token&)> hook);

  std::optional<std::filesystem::path> project_path() const;
  std::filesystem::path library_folder() const;
  void set_library_folder(std::filesystem::path folder);

  // Writes the open project now: into its package, or (holding clips or media) into a new one
  // in the projects folder. "project.saveFailed" when nothing was written.
  std::expected<std::filesystem::path, base::AppError> save_project();

  // Makes the document the shown project with that package (none: not saved yet). The project
  // shown before stays open in the window when it has a package. Refused while another
  // process (an agent) holds the package's lock.
  std::expected<void, base::AppError> open_document(Document document,
                                                    std::optional<std::filesystem::path> path);
  // Whether the package is open but not shown: in the window, or as an agent session's own.
  bool is_open_elsewhere(const std::filesystem::path& path) const;
  // Shows a project open in the window; the shown one stays open. One whose package changed on
  // disk since is read again.
  std::expected<void, base::AppError> show_open(const std::filesystem::path& path);
  // Closes one; closing the shown one shows the next open one in tab order.
  std::expected<void, base::AppError> close_project(const std::filesystem::path& path);
  // Drops a package that is open but not shown (it was renamed or trashed).
  void forget(const std::filesystem::path& path);
  // Moves the package at `from` with `move` (which answers where it went) and follows it there.
  // No save runs between the move and the following: one to the old name would make the package
  // again there.
  std::expected<std::filesystem::path, std::string> move_project(
      const std::filesystem::path& from,
      const std::function<std::expected<std::filesystem::path, std::string>()>& move);
  // In tab order (the shown one first while it isn't among them), then the agents' own.
  std::vector<qm_mcp::projects::OpenProjectEntry> open_projects() const;
  // Called with the package after each save that wrote it (explicit and autosave), on the
  // saving thread, with no lock of the document, path or folder held; none (an empty callback)
  // waits for a call under way.
  void on_saved(std::function<void(const std::filesystem::path&)> callback);

  // Asks the worker for a save soon; nothing while autosave is off.
  void request_autosave();
  void set_autosave(bool on);
  bool autosave() const { return autosave_.load(); }
  // Packages written so far (by autosave and the explicit saves).
  std::uint64_t saves_written() const { return saves_.load(); }
  // Until the autosave worker has no pending signal and isn't saving.
  void settle_autosave();

 private:
  // The window slot the registry moves documents through.
  std::optional<std::filesystem::path> shown_path() const override { return project_path(); }
  std::string shown_title() const override;
  qm_mcp::projects::ParkedDocument replace(qm_mcp::projects::ParkedDocument next,
                                           bool has_path) override;
  std::expected<qm_mcp::projects::ParkedDocument, std::string> read_package(
      const std::filesystem::path& path,
      std::optional<qm_library::assets::LockGuard> lock) override;

  // Letting go of a held document: the worker makes the jumps its holder left due.
  void let_go(std::unique_lock<std::mutex>& lock);
  void jumps_loop(std::stop_token stop);

  std::optional<std::filesystem::path> save_open_project();
  std::optional<std::filesystem::path> write_open_project();
  void autosave_loop(std::stop_token stop);

  const std::shared_ptr<qm_mcp::projects::ProjectRegistry> projects_;
  const std::filesystem::path locks_dir_;
  const AutosaveTiming timing_;

  mutable std::mutex document_mutex_;
  std::unique_ptr<Document> document_;
  // Bumped whenever the shown document is replaced; a save taken from an older one is dropped.
  std::uint64_t generation_ = 0;

  mutable std::mutex path_mutex_;
  std::optional<std::filesystem::path> path_;
  std::uint64_t path_generation_ = 0;
  qm_library::package::PackageMark mark_{};
  std::optional<qm_library::assets::LockGuard> lock_;

  mutable std::mutex folder_mutex_;
  std::filesystem::path folder_;

  std::mutex saved_mutex_;
  std::function<void(const std::filesystem::path&)> saved_;

  std::atomic<bool> autosave_{true};
  std::atomic<std::uint64_t> saves_{0};
  std::mutex signal_mutex_;
  std::condition_variable_any signal_changed_;
  std::uint64_t signals_ = 0;
  bool saving_ = false;
  std::jthread worker_;

  std::mutex jumps_mutex_;
  std::condition_variable_any jumps_changed_;
  // The desks with jumps handed out since the worker last looked: a document replaced before its
  // jumps were made keeps them for when it is shown again.
  std::vector<std::shared_ptr<qm_core::edit::project_text::JumpDesk>> jump_desks_;
  bool jumps_running_ = false;
  std::function<void(const std::stop_token&)> jumps_hook_;
  // Last: it ends (stopped and joined) before the rest.
  std::jthread jumps_worker_;
};

}  // namespace qm_desktop::state
