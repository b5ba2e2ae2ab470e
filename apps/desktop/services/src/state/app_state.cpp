/*
 * Holds the shown document with its package path, mark and lock, and runs workers beside it. A
 * save takes a snapshot under the document lock and writes it under the path lock, so editing can
 * go on during the disk write; a generation counter ties the two halves together. Calls to
 * request_autosave wake the autosave worker, which gathers a burst into one save. Letting go of a
 * document guard queues due jumps for the jump worker. Switching projects goes through the
 * registry, with replace and read_package as this side of the exchange.
 */
#include "state/app_state.hpp"

#include "state/window_lock.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "qm/core/model/project/project.hpp"
#include "qm/library/files/paths.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_desktop::state {

namespace fs = std::filesystem;
namespace package = qm_library::package;
namespace locks = qm_library::assets;
using base::AppError;
using qm_mcp::projects::ParkedDocument;

namespace {

constexpr std::string_view lock_holder_name = window_lock_holder;

// A trailing slash leaves the last component empty, so "/a/Demo/" takes its name from the parent
// path and gives "Demo". For "/" both are empty and the whole path is used.
std::string folder_name(const fs::path& path) {
  auto name = path.filename();
  if (name.empty()) name = path.parent_path().filename();
  return name.empty() ? path.string() : name.string();
}

// The package's lock, or the refusal when another process (an agent) holds it. A lock that
// can't be taken for another reason (no locks folder) doesn't stop the person's work.
std::expected<std::optional<locks::LockGuard>, AppError> take_lock(const fs::path& locks_dir,
                                                                   const fs::path& package) {
  // The result has two levels: an error means another holder, while an empty optional means to go
  // on without a lock. Callers that need the guard itself must test both.
  auto outcome = locks::acquire_lock(locks_dir, package, lock_holder_name);
  if (!outcome) {
    std::fprintf(stderr, "[project] couldn't lock %s\n", outcome.error().message().c_str());
    return std::optional<locks::LockGuard>{};
  }
  if (auto* held = std::get_if<locks::Held>(&*outcome))
    return std::unexpected(base::app_error_internal(fmt::format(
        "“{}” is being edited by {}. Work on another project, or wait until that session "
        "closes it.",
        folder_name(package), held->holder.who)));
  return std::optional<locks::LockGuard>{std::move(std::get<locks::Acquired>(*outcome).guard)};
}

}  // namespace

AppState::AppState(fs::path projects_folder, fs::path locks_dir, bool autosave_worker,
                   AutosaveTiming timing,
                   std::shared_ptr<qm_mcp::projects::ProjectRegistry> projects)
    : projects_(projects ? std::move(projects)
                         : std::make_shared<qm_mcp::projects::ProjectRegistry>()),
      locks_dir_(std::move(locks_dir)),
      timing_(timing),
      document_(std::make_unique<Document>(qm_core::model::project::new_project("Untitled"))),
      folder_(std::move(projects_folder)) {
  // The threads start in the body, once every member they use has been initialized.
  if (autosave_worker)
    worker_ = std::jthread([this](std::stop_token stop) { autosave_loop(stop); });
  jumps_worker_ = std::jthread([this](std::stop_token stop) { jumps_loop(stop); });
}

AppState::~AppState() {
  // The stop request alone wakes the jump worker, because its wait takes the stop token. The
  // autosave worker is joined after it, and that join can last as long as a final save.
  jumps_worker_.request_stop();
  jumps_worker_.join();
  if (worker_.joinable()) {
    worker_.request_stop();
    signal_changed_.notify_all();
    worker_.join();
  }
}

AppState::DocumentGuard::~DocumentGuard() {
  // A guard that was moved from no longer owns the lock, so the document is let go once however
  // often the guard is moved.
  if (lock_.owns_lock()) owner_->let_go(lock_);
}

AppState::DocumentGuard AppState::lock_document() {
  std::unique_lock lock(document_mutex_);
  Document* doc = document_.get();
  return DocumentGuard(*this, std::move(lock), doc);
}

void AppState::let_go(std::unique_lock<std::mutex>& lock) {
  std::shared_ptr<qm_core::edit::project_text::JumpDesk> desk;
  // Reads document_ and not the guard's own pointer: replace swaps the document while its guard is
  // alive, so on that path it is the incoming document whose jumps are looked at.
  if (document_->jumps_due() && document_->hand_out_jumps()) desk = document_->jump_desk();
  lock.unlock();
  if (!desk) return;
  {
    std::lock_guard jumps(jumps_mutex_);
    // A desk already waiting isn't queued twice. The shared pointer keeps it alive even if its
    // document goes away before the worker gets to it.
    if (std::find(jump_desks_.begin(), jump_desks_.end(), desk) == jump_desks_.end())
      jump_desks_.push_back(std::move(desk));
  }
  jumps_changed_.notify_all();
}

void AppState::settle_jumps() {
  std::unique_lock lock(jumps_mutex_);
  // Both conditions are needed, since the worker empties the queue before it starts on the desks
  // it took.
  jumps_changed_.wait(lock, [&] { return jump_desks_.empty() && !jumps_running_; });
}

void AppState::on_jumps_start(std::function<void(const std::stop_token&)> hook) {
  std::lock_guard lock(jumps_mutex_);
  jumps_hook_ = std::move(hook);
}

void AppState::jumps_loop(std::stop_token stop) {
  qm_engine::name_this_thread("qm-jumps");
  for (;;) {
    std::vector<std::shared_ptr<qm_core::edit::project_text::JumpDesk>> desks;
    std::function<void(const std::stop_token&)> hook;
    {
      std::unique_lock lock(jumps_mutex_);
      jumps_changed_.wait(lock, stop, [&] { return !jump_desks_.empty(); });
      // Tests the token and not the wait's result, so desks still queued at shutdown are left
      // unworked.
      if (stop.stop_requested()) return;
      // Takes the whole queue at once; desks handed out during this run wait for the next round.
      desks = std::exchange(jump_desks_, {});
      jumps_running_ = true;
      hook = jumps_hook_;
    }
    // The pieces were handed out with the jumps: no document is held here.
    if (hook) hook(stop);
    for (const auto& desk : desks) (void)desk->work(stop);
    {
      std::lock_guard lock(jumps_mutex_);
      jumps_running_ = false;
    }
    jumps_changed_.notify_all();
  }
}

std::optional<fs::path> AppState::project_path() const {
  std::lock_guard lock(path_mutex_);
  return path_;
}

fs::path AppState::library_folder() const {
  std::lock_guard lock(folder_mutex_);
  return folder_;
}

void AppState::set_library_folder(fs::path folder) {
  std::lock_guard lock(folder_mutex_);
  folder_ = std::move(folder);
}

std::optional<fs::path> AppState::save_open_project() {
  auto written = write_open_project();
  if (written) {
    // Held while it runs, so a callback taken away is never running afterwards.
    std::lock_guard lock(saved_mutex_);
    // The callback runs with saved_mutex_ held, so it must not call on_saved or start a save on
    // this thread: either would lock the same mutex again.
    if (saved_) saved_(*written);
  }
  return written;
}

std::optional<fs::path> AppState::write_open_project() {
  std::shared_ptr<const qm_core::edit::PackageSnapshot> text;
  bool keeps_original = false;
  std::optional<qm_core::model::project::Project> copy;
  std::uint64_t generation = 0;
  {
    auto doc = lock_document();
    auto snapshot = doc->package_snapshot();
    if (!snapshot) {
      std::fprintf(stderr, "autosave failed: the project can't be written: %s\n",
                   snapshot.error().error.message.c_str());
      return std::nullopt;
    }
    text = std::make_shared<const qm_core::edit::PackageSnapshot>(std::move(*snapshot));
    const auto& project = doc->project();
    keeps_original = !project.metadata.recovery_notes.empty();
    // Copied while the document is held, say as 4. If replace then sets both counters to 5, the
    // check under the path lock finds 4 against 5 and drops this save, so the old text can't land
    // in the new project's package.
    generation = generation_;
    bool has_path = false;
    {
      std::lock_guard path_lock(path_mutex_);
      has_path = path_.has_value();
    }
    if (!has_path) {
      // An untitled project is written only once it holds something.
      if (project.timeline.clips.empty() && project.media.empty()) return std::nullopt;
      copy = project;
    }
  }
  std::lock_guard path_lock(path_mutex_);
  // The document was replaced while this save waited: its own save came before the switch.
  if (generation != path_generation_) return std::nullopt;
  // Asks for the path again instead of trusting has_path. When two saves of an untitled project
  // overlap, the first creates the package and the second finds the path set and writes into it,
  // so no second package is made.
  if (path_) {
    auto saved = package::save_package_snapshot_checked(*path_, text, keeps_original, mark_);
    if (!saved) {
      std::fprintf(stderr, "autosave failed: %s\n", saved.error().message().c_str());
      return std::nullopt;
    }
    mark_ = std::move(*saved);
  } else {
    if (!copy) return std::nullopt;
    // library_folder() takes the folder lock while the path lock is held, which is the order the
    // header sets.
    auto made = package::create_project_package(library_folder(), *copy);
    if (!made) {
      std::fprintf(stderr, "autosave failed: %s\n", made.error().message().c_str());
      return std::nullopt;
    }
    // Read back, so the next save knows the bytes it replaces.
    if (auto loaded = package::open_project_package(*made))
      mark_ = package::PackageMark{loaded->fingerprint, loaded->stamp, nullptr};
    // The package is already on disk here, so failing to get its lock doesn't fail the save.
    if (auto lock = take_lock(locks_dir_, *made); lock && *lock) lock_ = std::move(**lock);
    path_ = *made;
  }
  saves_.fetch_add(1);
  return path_;
}

// Every reason for writing nothing ends in the same error code: a failed write, an empty untitled
// project, or a document replaced in the meantime.
std::expected<fs::path, AppError> AppState::save_project() {
  if (auto path = save_open_project()) return *path;
  return std::unexpected(
      base::app_error_coded("project.saveFailed", {}, "couldn't save the project"));
}

std::expected<void, AppError> AppState::open_document(Document document,
                                                      std::optional<fs::path> path) {
  std::optional<locks::LockGuard> lock;
  package::PackageMark mark;
  if (path) {
    auto taken = take_lock(locks_dir_, *path);
    if (!taken) return std::unexpected(taken.error());
    lock = std::move(*taken);
    // The document comes from the caller; the package is read only for its mark. If that read
    // fails, the mark stays at its default and opening goes on.
    if (auto loaded = package::open_project_package(*path))
      mark = package::PackageMark{loaded->fingerprint, loaded->stamp, nullptr};
  }
  auto shown = projects_->show_in_window(
      *this, path,
      ParkedDocument{path.value_or(fs::path()), std::make_unique<Document>(std::move(document)),
                     std::move(mark), std::move(lock)});
  if (!shown) return std::unexpected(base::app_error_internal(shown.error()));
  return {};
}

std::string AppState::shown_title() const {
  // Locks the mutex directly, as lock_document() isn't const; no jumps are handed out when this
  // lock is released.
  std::lock_guard lock(document_mutex_);
  return document_->project().metadata.title;
}

// Swaps document, path, mark and package lock as one step under both locks, so a save sees either
// the old set or the new one. The outgoing project takes its package lock along and stays locked
// while parked. An untitled one leaves with an empty path.
ParkedDocument AppState::replace(ParkedDocument next, bool has_path) {
  const auto doc_lock = lock_document();
  std::lock_guard path_lock(path_mutex_);
  ParkedDocument previous{path_.value_or(fs::path()), std::move(document_), std::move(mark_),
                          std::move(lock_)};
  document_ = std::move(next.document);
  // Both counters get the same value: generation_ is read under the document lock and
  // path_generation_ under the path lock, so a save can compare them without holding both.
  path_generation_ = ++generation_;
  path_ = has_path ? std::optional<fs::path>(std::move(next.path)) : std::nullopt;
  mark_ = std::move(next.mark);
  lock_ = std::move(next.lock);
  return previous;
}

std::expected<ParkedDocument, std::string> AppState::read_package(
    const fs::path& path, std::optional<locks::LockGuard> lock) {
  // A lock handed in is kept as it is. Otherwise one is taken before the package is read, so a
  // package held by another process is refused without being opened.
  if (!lock) {
    auto taken = take_lock(locks_dir_, path);
    if (!taken) return std::unexpected(taken.error().to_json().value("message", std::string()));
    lock = std::move(*taken);
  }
  auto loaded = package::open_project_package(path);
  if (!loaded) return std::unexpected(loaded.error().message());
  package::PackageMark mark{loaded->fingerprint, loaded->stamp, nullptr};
  return ParkedDocument{path, std::make_unique<Document>(std::move(loaded->project)),
                        std::move(mark), std::move(lock)};
}

bool AppState::is_open_elsewhere(const fs::path& path) const {
  return projects_->holds_document(path);
}

std::expected<void, AppError> AppState::show_open(const fs::path& path) {
  auto shown = projects_->show_in_window(*this, path, std::nullopt);
  if (!shown) return std::unexpected(base::app_error_internal(shown.error()));
  return {};
}

std::expected<void, AppError> AppState::close_project(const fs::path& path) {
  // The closed project goes with its lock; the next one takes its place.
  auto closed = projects_->close_project(*this, path);
  if (!closed) return std::unexpected(base::app_error_internal(closed.error()));
  return {};
}

void AppState::forget(const fs::path& path) { projects_->forget(path); }

std::expected<fs::path, std::string> AppState::move_project(
    const fs::path& from, const std::function<std::expected<fs::path, std::string>()>& move) {
  fs::path to;
  {
    // Saves write under this lock, so none lands between the move and the new path.
    std::lock_guard lock(path_mutex_);
    // Runs with the path lock held, so the move must not call back into project_path, a save or
    // anything else that takes this lock.
    auto moved = move();
    if (!moved) return moved;
    to = *moved;
    if (path_ && qm_library::paths::same(*path_, from)) {
      path_ = to;
      // The lock follows the package to its new name.
      lock_.reset();
      if (auto taken = take_lock(locks_dir_, to); taken && *taken) lock_ = std::move(**taken);
    }
  }
  // Called after the path lock is released, because the registry's lock comes before it in the
  // lock order.
  projects_->rename_open(from, to);
  return to;
}

std::vector<qm_mcp::projects::OpenProjectEntry> AppState::open_projects() const {
  return projects_->open_projects(*this, locks_dir_);
}

void AppState::on_saved(std::function<void(const fs::path&)> callback) {
  std::lock_guard lock(saved_mutex_);
  saved_ = std::move(callback);
}

void AppState::request_autosave() {
  // Without a worker nobody would bring signals_ back to 0, and settle_autosave would wait
  // forever.
  if (!autosave_.load() || !worker_.joinable()) return;
  {
    std::lock_guard lock(signal_mutex_);
    ++signals_;
  }
  signal_changed_.notify_all();
}

// Turning autosave off stops new requests only; a signal already counted is still saved.
void AppState::set_autosave(bool on) { autosave_.store(on); }

void AppState::settle_autosave() {
  std::unique_lock lock(signal_mutex_);
  signal_changed_.wait(lock, [&] { return signals_ == 0 && !saving_; });
}

// Waits for a first signal, then lets the burst run out before saving. With the default timing a
// single edit is written after 800 ms. The 3 s limit is tested only when another signal arrives,
// so edits every 700 ms are written at 3500 ms, the first signal past the limit.
void AppState::autosave_loop(std::stop_token stop) {
  qm_engine::name_this_thread("qm-autosave");
  for (;;) {
    std::unique_lock lock(signal_mutex_);
    // With a stop requested this still returns true if a signal is pending, so an edit made just
    // before shutdown gets its save.
    if (!signal_changed_.wait(lock, stop, [&] { return signals_ > 0; })) return;
    // Set before the burst is waited out: signals_ drops to 0 inside the loop, and settle_autosave
    // would otherwise return with the save still to come.
    saving_ = true;
    const auto first = std::chrono::steady_clock::now();
    bool ending = false;
    for (;;) {
      signals_ = 0;
      const bool more =
          signal_changed_.wait_for(lock, stop, timing_.quiet, [&] { return signals_ > 0; });
      if (stop.stop_requested()) {
        ending = true;
        break;
      }
      if (!more) break;
      if (std::chrono::steady_clock::now() - first >= timing_.longest) break;
    }
    // Clears the signal that ended a long burst, since the snapshot below already includes that
    // edit. Requests made during the save count anew and start another round.
    signals_ = 0;
    // Released for the save, so request_autosave never waits on the disk.
    lock.unlock();
    save_open_project();
    lock.lock();
    saving_ = false;
    signal_changed_.notify_all();
    if (ending) return;
  }
}

}  // namespace qm_desktop::state
