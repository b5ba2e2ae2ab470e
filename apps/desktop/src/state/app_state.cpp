/*
 * Keeps one project on show and the others parked behind it, and writes the shown one to disk.
 * document_, path_, mark_ and lock_ belong together: install swaps all four at once and hands back
 * the outgoing set, which park stores until show_open or close_project brings it forward. A save
 * copies the document under document_mutex_ and writes it under path_mutex_, with a generation
 * number to tell whether the document was replaced in between. request_autosave only counts a
 * signal; the worker thread gathers signals into one save. Code that needs both mutexes takes
 * document_mutex_ before path_mutex_.
 */
#include "state/app_state.hpp"

#include "state/window_lock.hpp"

#include <pthread.h>

#include <cstdio>

#include <fmt/format.h>

#include "qm/core/model/project/project.hpp"
#include "qm/library/files/paths.hpp"

namespace qm_desktop::state {

namespace fs = std::filesystem;
namespace package = qm_library::package;
namespace locks = qm_library::assets;
using app::AppError;

// One project's full state, moved as a whole between the shown members and parked_. The lock guard
// travels with it, so a parked project keeps its lock. The path is empty only on the way into
// install, for an untitled document.
struct AppState::Parked {
  fs::path path;
  std::unique_ptr<Document> document;
  package::PackageMark mark;
  std::optional<locks::LockGuard> lock;
};

namespace {

constexpr std::string_view lock_holder_name = window_lock_holder;

// A trailing slash leaves filename() empty, so the parent is asked: "/home/u/Film/" gives "Film".
// For "/" both are empty and the whole path is used.
std::string folder_name(const fs::path& path) {
  auto name = path.filename();
  if (name.empty()) name = path.parent_path().filename();
  return name.empty() ? path.string() : name.string();
}

// The package's lock, or the refusal when another process (an agent) holds it. A lock that
// can't be taken for another reason (no locks folder) doesn't stop the person's work.
std::expected<std::optional<locks::LockGuard>, AppError> take_lock(const fs::path& locks_dir,
                                                                   const fs::path& package) {
  auto outcome = locks::acquire_lock(locks_dir, package, lock_holder_name);
  if (!outcome) {
    std::fprintf(stderr, "[project] couldn't lock %s\n", outcome.error().message().c_str());
    return std::optional<locks::LockGuard>{};
  }
  if (auto* held = std::get_if<locks::Held>(&*outcome))
    return std::unexpected(app::app_error_internal(fmt::format(
        "“{}” is being edited by {}. Work on another project, or wait until that session "
        "closes it.",
        folder_name(package), held->holder.who)));
  return std::optional<locks::LockGuard>{std::move(std::get<locks::Acquired>(*outcome).guard)};
}

}  // namespace

AppState::AppState(fs::path projects_folder, fs::path locks_dir, bool autosave_worker,
                   AutosaveTiming timing)
    : locks_dir_(std::move(locks_dir)),
      timing_(timing),
      document_(std::make_unique<Document>(qm_core::model::project::new_project("Untitled"))),
      folder_(std::move(projects_folder)) {
  // Started in the body, once the members the loop reads are set up.
  if (autosave_worker)
    worker_ = std::jthread([this](std::stop_token stop) { autosave_loop(stop); });
}

AppState::~AppState() {
  // Joined here, while the members still exist, because the worker may make one last save after
  // the stop request and that save uses them.
  if (worker_.joinable()) {
    worker_.request_stop();
    signal_changed_.notify_all();
    worker_.join();
  }
}

// The pointer is good only while the guard lives: install replaces document_ under this same
// mutex, and the old document may then be destroyed.
AppState::DocumentGuard AppState::lock_document() {
  std::unique_lock lock(document_mutex_);
  Document* doc = document_.get();
  return DocumentGuard(std::move(lock), doc);
}

std::optional<fs::path> AppState::project_path() const {
  std::lock_guard lock(path_mutex_);
  return path_;
}

// write_open_project calls this with path_mutex_ held, so code holding folder_mutex_ must not go
// on to take path_mutex_.
fs::path AppState::library_folder() const {
  std::lock_guard lock(folder_mutex_);
  return folder_;
}

// Only packages created later go to the new folder; an open project keeps its path.
void AppState::set_library_folder(fs::path folder) {
  std::lock_guard lock(folder_mutex_);
  folder_ = std::move(folder);
}

std::optional<fs::path> AppState::save_open_project() {
  auto written = write_open_project();
  if (written) {
    // Held while it runs, so a callback taken away is never running afterwards.
    std::lock_guard lock(saved_mutex_);
    // Runs on the thread that saved, after write_open_project has let go of the document and path
    // locks.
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
    // Held for the snapshot and the facts that must match it, not for the disk write.
    std::lock_guard lock(document_mutex_);
    auto snapshot = document_->package_snapshot();
    if (!snapshot) {
      std::fprintf(stderr, "autosave failed: the project can't be written: %s\n",
                   snapshot.error().error.message.c_str());
      return std::nullopt;
    }
    text = std::make_shared<const qm_core::edit::PackageSnapshot>(std::move(*snapshot));
    const auto& project = document_->project();
    keeps_original = !project.metadata.recovery_notes.empty();
    // If this reads 4 and install then swaps documents, path_generation_ becomes 5 and the check
    // below drops the save, so the old text can't land in the new project's package.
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
  // Looked at again rather than trusting has_path: another save may have created the package
  // meanwhile, and this one must then write into it instead of creating a second.
  if (path_) {
    auto saved = package::save_package_snapshot_checked(*path_, text, keeps_original, mark_);
    if (!saved) {
      std::fprintf(stderr, "autosave failed: %s\n", saved.error().message().c_str());
      return std::nullopt;
    }
    mark_ = std::move(*saved);
  } else {
    if (!copy) return std::nullopt;
    auto made = package::create_project_package(library_folder(), *copy);
    if (!made) {
      std::fprintf(stderr, "autosave failed: %s\n", made.error().message().c_str());
      return std::nullopt;
    }
    // Read back, so the next save knows the bytes it replaces.
    if (auto loaded = package::open_project_package(*made))
      mark_ = package::PackageMark{loaded->fingerprint, loaded->stamp, nullptr};
    // The first test rules out a refusal, the second a lock that couldn't be taken. Either way the
    // path is recorded, since the package is already on disk.
    if (auto lock = take_lock(locks_dir_, *made); lock && *lock) lock_ = std::move(**lock);
    path_ = *made;
  }
  saves_.fetch_add(1);
  return path_;
}

std::expected<fs::path, AppError> AppState::save_project() {
  // Having nothing to write, as with an empty untitled project, also comes back as the error.
  if (auto path = save_open_project()) return *path;
  return std::unexpected(
      app::app_error_coded("project.saveFailed", {}, "couldn't save the project"));
}

// Takes the lock before anything changes, so a refusal leaves the shown project as it was. The
// package is read again only for its mark; the content shown is the caller's document.
std::expected<void, AppError> AppState::open_document(Document document,
                                                      std::optional<fs::path> path) {
  std::optional<locks::LockGuard> lock;
  package::PackageMark mark;
  if (path) {
    auto taken = take_lock(locks_dir_, *path);
    if (!taken) return std::unexpected(taken.error());
    lock = std::move(*taken);
    if (auto loaded = package::open_project_package(*path))
      mark = package::PackageMark{loaded->fingerprint, loaded->stamp, nullptr};
  }
  auto previous = install(Parked{path.value_or(fs::path()), std::make_unique<Document>(std::move(document)),
                                 std::move(mark), std::move(lock)},
                          path.has_value());
  park(std::move(previous));
  return {};
}

// Swaps the shown project under both mutexes, so no reader sees one project's document with
// another's path. It neither saves nor announces; callers do what is needed around it.
std::unique_ptr<AppState::Parked> AppState::install(Parked shown, bool has_path) {
  std::unique_ptr<Parked> previous;
  std::lock_guard doc_lock(document_mutex_);
  std::lock_guard path_lock(path_mutex_);
  // An untitled document has no path to be found by, so it isn't handed back: the assignment below
  // destroys it.
  if (path_)
    previous = std::make_unique<Parked>(
        Parked{*path_, std::move(document_), std::move(mark_), std::move(lock_)});
  document_ = std::move(shown.document);
  // Both numbers change together here, each guarded by its own mutex, which lets a save compare
  // them without holding both.
  path_generation_ = ++generation_;
  path_ = has_path ? std::optional<fs::path>(std::move(shown.path)) : std::nullopt;
  mark_ = std::move(shown.mark);
  lock_ = std::move(shown.lock);
  return previous;
}

// Called after install has released its locks, so open_mutex_ isn't taken under them. With nothing
// to park it still announces, because the shown project changed.
void AppState::park(std::unique_ptr<Parked> previous) {
  if (previous) {
    std::lock_guard open_lock(open_mutex_);
    parked_.push_back(std::move(previous));
  }
  opened_changed();
}

bool AppState::is_open_elsewhere(const fs::path& path) const {
  std::lock_guard lock(open_mutex_);
  for (const auto& p : parked_)
    if (qm_library::paths::same(p->path, path)) return true;
  return false;
}

// Needs no disk read and no new lock, since the parked entry kept its document, mark and guard. It
// is taken out under open_mutex_ first, so two calls can't both install it.
std::expected<void, AppError> AppState::show_open(const fs::path& path) {
  std::unique_ptr<Parked> wanted;
  {
    std::lock_guard lock(open_mutex_);
    for (auto it = parked_.begin(); it != parked_.end(); ++it)
      if (qm_library::paths::same((*it)->path, path)) {
        wanted = std::move(*it);
        parked_.erase(it);
        break;
      }
  }
  if (!wanted) return std::unexpected(app::app_error_internal("That project isn't open."));
  park(install(std::move(*wanted), true));
  return {};
}

// A path that isn't shown is dropped from the parked ones, and an unknown path succeeds without
// any effect. The shown project closes only if another can replace it, because document_ must
// always point at a document.
std::expected<void, AppError> AppState::close_project(const fs::path& path) {
  const auto shown = project_path();
  if (!shown || !qm_library::paths::same(*shown, path)) {
    forget(path);
    return {};
  }
  std::unique_ptr<Parked> next;
  {
    std::lock_guard lock(open_mutex_);
    if (parked_.empty())
      return std::unexpected(app::app_error_internal("This is the only open project."));
    // The last one parked, so closing goes back to the project shown most recently before this
    // one.
    next = std::move(parked_.back());
    parked_.pop_back();
  }
  // The closed project goes with its lock; the next one takes its place.
  install(std::move(*next), true).reset();
  opened_changed();
  return {};
}

void AppState::forget(const fs::path& path) {
  bool changed = false;
  {
    std::lock_guard lock(open_mutex_);
    // Erasing an entry destroys its document and lock guard too.
    std::erase_if(parked_, [&](const auto& p) {
      const bool same = qm_library::paths::same(p->path, path);
      changed = changed || same;
      return same;
    });
  }
  if (changed) opened_changed();
}

std::expected<fs::path, std::string> AppState::move_project(
    const fs::path& from, const std::function<std::expected<fs::path, std::string>()>& move) {
  fs::path to;
  {
    // Saves write under this lock, so none lands between the move and the new path.
    std::lock_guard lock(path_mutex_);
    // Runs with path_mutex_ held, so saves and switches on other threads wait until it returns. On
    // failure no path has changed and nothing is announced.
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
  {
    std::lock_guard lock(open_mutex_);
    for (auto& p : parked_)
      if (qm_library::paths::same(p->path, from)) p->path = to;
  }
  opened_changed();
  return to;
}

// The shown project comes first, with an empty path while untitled, then the others in the order
// they were parked.
std::vector<OpenEntry> AppState::open_projects() const {
  std::vector<OpenEntry> out;
  {
    std::lock_guard doc_lock(document_mutex_);
    std::lock_guard path_lock(path_mutex_);
    out.push_back(OpenEntry{path_.value_or(fs::path()), document_->project().metadata.title, true});
  }
  std::lock_guard lock(open_mutex_);
  for (const auto& p : parked_)
    out.push_back(OpenEntry{p->path, p->document->project().metadata.title, false});
  return out;
}

void AppState::on_open_projects_changed(std::function<void()> callback) {
  std::lock_guard lock(open_mutex_);
  open_changed_ = std::move(callback);
}

void AppState::on_saved(std::function<void(const fs::path&)> callback) {
  std::lock_guard lock(saved_mutex_);
  saved_ = std::move(callback);
}

// The callback is copied out and called without the lock, so it can call open_projects, which
// takes open_mutex_. A callback just replaced may therefore still run once.
void AppState::opened_changed() {
  std::function<void()> callback;
  {
    std::lock_guard lock(open_mutex_);
    callback = open_changed_;
  }
  if (callback) callback();
}

void AppState::request_autosave() {
  // Without a worker the signal mustn't be counted: nothing would bring it back to zero, and
  // settle_autosave would wait for ever.
  if (!autosave_.load() || !worker_.joinable()) return;
  {
    std::lock_guard lock(signal_mutex_);
    ++signals_;
  }
  signal_changed_.notify_all();
}

// Turning it off stops new requests; one already counted is still saved.
void AppState::set_autosave(bool on) { autosave_.store(on); }

// Waits out the quiet period as well as the write, because saving_ is set before the worker clears
// signals_.
void AppState::settle_autosave() {
  std::unique_lock lock(signal_mutex_);
  signal_changed_.wait(lock, [&] { return signals_ == 0 && !saving_; });
}

void AppState::autosave_loop(std::stop_token stop) {
  ::pthread_setname_np(::pthread_self(), "qm-autosave");
  for (;;) {
    std::unique_lock lock(signal_mutex_);
    // Returns the condition's value even on a stop, so a request still pending at shutdown goes on
    // to be saved and the thread ends only when none is left.
    if (!signal_changed_.wait(lock, stop, [&] { return signals_ > 0; })) return;
    saving_ = true;
    const auto first = std::chrono::steady_clock::now();
    bool ending = false;
    for (;;) {
      signals_ = 0;
      // Each new signal starts the quiet wait again, and longest caps the total. With quiet at 1 s
      // and longest at 5 s, signals every 0.4 s lead to a save at about 5.2 s, the first signal
      // past the cap.
      const bool more = signal_changed_.wait_for(lock, stop, timing_.quiet, [&] { return signals_ > 0; });
      if (stop.stop_requested()) {
        ending = true;
        break;
      }
      if (!more) break;
      if (std::chrono::steady_clock::now() - first >= timing_.longest) break;
    }
    signals_ = 0;
    // Released during the save so that requests can still be counted; those start another round.
    lock.unlock();
    save_open_project();
    lock.lock();
    saving_ = false;
    signal_changed_.notify_all();
    if (ending) return;
  }
}

}  // namespace qm_desktop::state
