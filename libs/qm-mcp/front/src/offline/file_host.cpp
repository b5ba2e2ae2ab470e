/*
 * Lets tools edit project packages on disk without the application. One package at most is open,
 * held in open_ with its document, its lock and a mark of the file as last read or written.
 * Outside a script each change queues a background save; inside one, changes only set dirty_ and
 * end_script saves. Anything that reads the mark or lets go of open_ must first wait in settle().
 */
#include "qm/mcp/offline/file_host.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <variant>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/library/assets/locks.hpp"
#include "qm/library/package/package.hpp"
#include "qm/library/package/project_stamp.hpp"
#include "qm/library/projects/listing.hpp"
#include "qm/mcp/tools/call_control.hpp"
#include "offline/open_package.hpp"
#include "offline/package_saver.hpp"
#include "qm/mcp/offline/host_settings.hpp"
#include "qm/mcp/offline/held_package.hpp"

namespace qm_mcp::offline {

namespace fs = std::filesystem;
namespace locks = qm_library::assets;
namespace package = qm_library::package;
using nlohmann::json;
using qm_core::text::utf8::path_text;

namespace {

constexpr std::string_view s0 = "No project is open. Call project_new or project_open first.";

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// What opening mended or couldn't mend is told with the open: a project the edit check refuses
// (a clip id used twice, say) would otherwise open quietly and then refuse every edit.
void opening_problems(const qm_core::model::project::Project& project, json& answer) {
  if (!project.metadata.recovery_notes.empty())
    answer["recovery_notes"] = project.metadata.recovery_notes;
  // Only reads the project, so one that fails the check still opens and can be looked at.
  if (auto checked = qm_core::model::project::check_after_edit(project); !checked)
    answer["edits_refused"] = fmt::format(
        "The project opened, but every edit will be refused until this is mended: {}. "
        "project_validate lists its problems.",
        checked.error().message());
}

// The path the package lock is keyed on, so every spelling of one package is one package and
// the host writes only where it holds the lock.
fs::path canonical_package_path(const fs::path& given) {
  // canonical() resolves links but needs the path to exist. For one that doesn't, the absolute
  // path is tidied instead, so /a/../b becomes /b.
  std::error_code ec;
  fs::path c = fs::canonical(given, ec);
  if (!ec) return c;
  return fs::absolute(given, ec).lexically_normal();
}

// A path ending in a slash has no file name, so the whole path is shown.
std::string folder_name_text(const fs::path& p) {
  fs::path name = p.filename();
  return path_text(name.empty() ? p : name);
}

// The lock lasts as long as the returned guard. A package held by someone else is a refusal that
// names the holder, not a wait.
std::expected<locks::LockGuard, std::string> take_package_lock(const fs::path& locks_dir,
                                                               const fs::path& package,
                                                               std::string_view who) {
  auto outcome = locks::acquire_lock(locks_dir, package, who);
  if (!outcome) return fail("couldn't lock " + outcome.error().message());
  if (auto* held = std::get_if<locks::Held>(&*outcome))
    return fail("“" + folder_name_text(held->path) + "” is being edited by " + held->holder.who +
                ". Work on another project (project_new or project_open), or wait until that "
                "session closes it.");
  return std::move(std::get<locks::Acquired>(*outcome).guard);
}

}  // namespace

std::string_view no_project_sentence() { return s0; }

FileHost::FileHost(fs::path projects_dir, fs::path exports_dir)
    : projects_dir_(std::move(projects_dir)),
      exports_dir_(std::move(exports_dir)),
      locks_dir_(locks::locks_dir()),
      editor_label_(fmt::format("an agent editing the files (process {})", ::getpid())) {
  saver_ = std::make_unique<PackageSaver>();
}

// Every change outside scripts is on disk before the lock goes.
FileHost::~FileHost() { settle(); }

// Waits for the saver. Afterwards the mark and the files on disk can be used without a save
// running alongside.
void FileHost::settle() const { saver_->wait(); }

void FileHost::set_save_start_hook(std::function<void()> hook) {
  saver_->set_start_hook(std::move(hook));
}

bool FileHost::has_project() const { return open_ != nullptr; }

void FileHost::set_editor_label(std::string label) { editor_label_ = std::move(label); }

void FileHost::begin_script(std::uint64_t mark) {
  // The package keeps the state from before the script, and the script's engine starts with no
  // save holding the package folder.
  settle();
  // From here until end_script, project_changed() only notes that something changed.
  script_mark_ = mark;
  dirty_ = false;
}

// A script that succeeded has its own steps squashed into one under the label; one that failed has
// them rolled back. When other steps lie in between, the outcome is kept_apart with their count.
std::expected<ScriptOutcome, std::string> FileHost::end_script(bool ok, std::string_view label) {
  // Cleared first, so changes after this point save as usual again and a second end_script without
  // a begin does nothing.
  const auto mark = std::exchange(script_mark_, std::nullopt);
  if (!mark) return ScriptOutcome{};
  if (!open_) {
    if (std::exchange(dirty_, false)) (void)save_open();
    return ScriptOutcome{};
  }
  qm_core::edit::OwnedStepsOutcome settled;
  if (ok) {
    settled = open_->document().squash_owned(*mark, std::string(label));
  } else {
    auto rolled = open_->document().roll_back_owned(*mark);
    if (!rolled) return fail(rolled.error().message());
    settled = *rolled;
  }
  const bool was_dirty = std::exchange(dirty_, false);
  using Kind = qm_core::edit::OwnedStepsOutcome::Kind;
  // Needed after a rollback as well, because nothing was saved while the script ran.
  if (was_dirty || settled.kind != Kind::nothing) (void)save_open();
  switch (settled.kind) {
    case Kind::nothing:
      return ScriptOutcome{};
    case Kind::done:
      return ScriptOutcome{ScriptOutcome::Kind::done, settled.count};
    case Kind::interleaved:
      return ScriptOutcome{ScriptOutcome::Kind::kept_apart, settled.count};
  }
  return ScriptOutcome{};
}

// Picks up a project file that was rewritten by something else. It waits first, since a save of
// its own would otherwise look like a foreign change. Without a stamp to compare, or if the file
// can't be stamped now, the document is kept.
std::expected<bool, std::string> FileHost::reload_if_changed() {
  settle();
  if (!open_ || !open_->mark.stamp) return false;
  const auto now = package::project_file_stamp(open_->package_path);
  if (!now || *now == *open_->mark.stamp) return false;
  // Loaded before anything is replaced, so a file that can't be read leaves the open document in
  // place.
  auto loaded = package::open_project_package(open_->package_path);
  if (!loaded) return fail(loaded.error().message());
  (void)open_->document();  // the warm-up lets go of the old one first
  open_->opened = qm_core::edit::Document(std::move(loaded->project));
  // The new mark has to go with the new document, or the next call would see the same difference
  // and reload again.
  open_->mark = package::PackageMark{loaded->fingerprint, loaded->stamp};
  open_->start_warm_up();
  return true;
}

// Saves, closes and gives up the lock. The package is closed even if the save fails, and the path
// is returned so that it can be opened elsewhere.
std::optional<fs::path> FileHost::release_package() {
  (void)save_open();
  if (!open_) return std::nullopt;
  fs::path path = std::move(open_->package_path);
  open_.reset();
  return path;
}

// Passes the live document on with its mark and lock, so the package is at no moment unlocked
// between two owners. No save is started here: edits not yet written travel inside the document.
std::optional<HeldPackage> FileHost::hand_over() {
  settle();
  script_mark_.reset();
  dirty_ = false;
  if (!open_) return std::nullopt;
  HeldPackage held{std::move(open_->package_path),
                   std::make_unique<qm_core::edit::Document>(std::move(open_->document())),
                   std::move(open_->mark), std::move(open_->lock)};
  open_.reset();
  return held;
}

// A package without a document is ignored. The one open here is saved and released before the new
// one takes its place.
void FileHost::take_over(HeldPackage held) {
  if (!held.document) return;
  if (open_) (void)release_package();
  open_ = std::make_unique<OpenPackage>(OpenPackage{std::move(*held.document), std::move(held.path),
                                                    std::move(held.lock), std::move(held.mark)});
}

void FileHost::after_call() {
  if (open_) open_->start_jumps();
}

// The step works on the live document, and nothing is saved here; that happens through
// project_changed().
Answer FileHost::with_project(const ProjectStep& step) {
  if (!open_) return fail(std::string(s0));
  return step(open_->document());
}

void FileHost::project_changed() {
  if (script_mark_) {
    dirty_ = true;
    return;
  }
  save_soon();
}

// The snapshot is taken now, so edits made while the save runs don't get into the text being
// written.
void FileHost::save_soon() {
  if (!open_) return;
  auto text = open_->document().package_snapshot();
  // A text that wouldn't open again isn't written; the next save says why.
  if (!text) return;
  // The job carries the address of the mark inside open_, so open_ must not be replaced or dropped
  // until settle() has returned.
  saver_->save(PackageSaver::Job{
      open_->package_path, std::make_shared<const qm_core::edit::PackageSnapshot>(std::move(*text)),
      !open_->document().project().metadata.recovery_notes.empty(), &open_->mark});
}

// Unlike save_soon, this finishes before returning and reports why a save failed. Waiting first
// makes the mark match what the last background save left.
Answer FileHost::save_open() {
  settle();
  if (!open_) return fail(std::string(s0));
  // The save after the last edit, done already and in place, needs no second write.
  if (!package::holds_document(open_->package_path, open_->document(), open_->mark)) {
    auto saved =
        package::save_document_package_checked(open_->package_path, open_->document(), open_->mark);
    if (!saved) return fail(saved.error().message());
    // The next save compares against this mark, so it has to follow each write. After a failed
    // save the old one stays.
    open_->mark = std::move(*saved);
  }
  json out = json::object();
  out["saved"] = path_text(open_->package_path);
  return out;
}

Answer FileHost::project_save(const json&) { return save_open(); }

// Takes the lock before reading, so no other lock holder can change the package between the read
// and the first edit. A failure at either step returns early and leaves the present project open
// with its own lock.
Answer FileHost::lock_and_open(const fs::path& path) {
  auto lock = take_package_lock(locks_dir_, path, editor_label_);
  if (!lock) return fail(std::move(lock.error()));
  auto loaded = package::open_project_package(path);
  if (!loaded) return fail(loaded.error().message());
  auto opened = std::make_unique<OpenPackage>(
      OpenPackage{qm_core::edit::Document(std::move(loaded->project)), path, std::move(*lock),
                  package::PackageMark{loaded->fingerprint, loaded->stamp}});
  json answer = json::object();
  answer["path"] = path_text(path);
  const qm_core::model::project::Project& project = opened->opened.project();
  answer["title"] = project.metadata.title;
  opening_problems(project, answer);
  // Also waits for a running save, which still points into the package about to be replaced.
  if (open_) (void)save_open();
  // The new lock is already held; the old one goes with the package it guards.
  open_ = std::move(opened);
  open_->start_warm_up();
  return answer;
}

// Asking for the package that is already open answers from memory. Opening it again would run into
// this host's own lock and lose the undo steps.
Answer FileHost::project_open(const fs::path& requested) {
  const fs::path path = canonical_package_path(requested);
  if (open_ && open_->package_path == path) {
    json answer = json::object();
    answer["path"] = path_text(path);
    answer["title"] = open_->document().project().metadata.title;
    opening_problems(open_->document().project(), answer);
    return answer;
  }
  return lock_and_open(path);
}

Answer FileHost::project_new(std::string_view title) {
  auto project = qm_core::model::project::new_project(std::string(title));
  // Written into the project before it is created, so it applies to new projects and leaves opened
  // ones with their own settings.
  project.presentation.motion_blur =
      qm_core::model::presentation::MotionBlur{.on = true, .shutter_deg = 180, .frame_blend = true};
  auto made = package::create_project_package(projects_dir_, project);
  if (!made) return fail(made.error().message());
  // Resolved only after the package exists, so that the lock key is the same one a later
  // project_open works out.
  const fs::path path = canonical_package_path(*made);
  // Read back what was written, so the first save knows the bytes it replaces.
  return lock_and_open(path);
}

// Waits first, so the listing shows the open project as it was last saved.
Answer FileHost::project_list() {
  settle();
  json out = json::array();
  for (const auto& entry : qm_library::projects::library_folder_listing(projects_dir_)) {
    json record = qm_core::rec::to_tree(entry);
    const fs::path path = canonical_package_path(fs::path(entry.path));
    // Tested before the lock, because the holder found there would be this host under its own
    // label. With no holder, the record has no "editing_by" at all.
    if (open_ && open_->package_path == path) {
      record["editing_by"] = "this session";
    } else if (auto holder = locks::lock_holder(locks_dir_, path)) {
      record["editing_by"] = holder->who;
    }
    out.push_back(std::move(record));
  }
  return out;
}

json FileHost::favourites() {
  json out = json::array();
  const json settings = host::read_settings();
  if (!settings.is_object()) return out;
  // The dot is part of a single key, not a path into nested objects.
  auto it = settings.find("presets.favourites");
  if (it == settings.end() || !it->is_array()) return out;
  // All or nothing: ["a", 3] gives an empty list rather than ["a"].
  for (const json& item : *it)
    if (!item.is_string()) return json::array();
  return *it;
}

void FileHost::task_progress(std::string_view, float fraction) {
  const CallControl& control = current_call_control();
  if (!control.progress) return;
  // Thousandths of the whole: the protocol loop sends them rising and spaced out.
  const float f = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
  control.progress(static_cast<std::uint64_t>(std::lround(f * 1000.0f)), 1000);
}

fs::path FileHost::brand_kits_dir() const {
  if (const char* v = std::getenv("QM_BRAND_KITS_DIR")) return v;
  return host::library_folder() / "Brands";
}

std::optional<fs::path> FileHost::project_path() const {
  // Without waiting for a save in progress: it only replaces "project.json", which the path's
  // users (media, mattes, LUTs and the path checks of every call) never read.
  if (!open_) return std::nullopt;
  return open_->package_path;
}

}  // namespace qm_mcp::offline
