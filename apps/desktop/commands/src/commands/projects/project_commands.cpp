/*
 * Carries out requests on whole projects: it makes, saves, renames, copies, trashes and lists
 * packages on disk and keeps the open document in the app state in step with them. Renaming,
 * duplicating and trashing first compare the given path with the shown project, because the shown
 * one may hold edits that aren't on disk yet. Renaming and trashing also stop while another
 * process holds the package's lock. A new project is written as a package before it is opened, so
 * the document is opened with its path. Failures come back as rejected results.
 */
#include "commands/projects/project_commands.hpp"

#include <cctype>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include <gio/gio.h>

#include <fmt/format.h>

#include "library/covers.hpp"
#include "projects/open_projects.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/media/media_import.hpp"
#include "qm/core/commands/project/project_set_aspect.hpp"
#include "qm/core/commands/zoom/zoom_add.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/project_name.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/embed/sample_pictures.hpp"
#include "qm/library/assets/locks.hpp"
#include "qm/library/files/paths.hpp"
#include "qm/library/files/replace_file.hpp"
#include "qm/library/package/package.hpp"
#include "qm/library/package/package_copy.hpp"
#include "qm/library/projects/listing.hpp"
#include "services/host.hpp"
#include "services/preview_slot.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
namespace package = qm_library::package;
using nlohmann::json;
using qm_core::edit::Document;
using qm_core::model::project::Project;

namespace {

// A title as the project stores it when a person gives one.
std::string stored_title(std::string_view text) {
  // A throwaway Metadata runs the model's own naming rule, so new and renamed projects get their
  // titles in the same form. An empty result means the text held no usable name; callers decide
  // whether that is an error or gets a default.
  qm_core::model::project::Metadata named;
  qm_core::model::project::project_name_set(named, text);
  return std::move(named.title);
}

std::string text_of(const fs::path& path) { return qm_core::text::utf8::path_text(path); }

// False while the state has no project path, so a document without a package matches no path.
bool shown(state::AppState& state, const fs::path& path) {
  auto p = state.project_path();
  return p && qm_library::paths::same(*p, path);
}

Result project_answer(const Project& project) {
  return Answer::json_text(qm_core::rec::to_text(project));
}

// A new project as the window makes one.
Project new_window_project(const std::string& name) {
  Project project = qm_core::model::project::new_project(name);
  // By film convention a 180 degree shutter is open for half of each frame's time, about 8.3 ms at
  // 60 frames per second. The empty project that follows a trashed one doesn't come through here.
  project.presentation.motion_blur =
      qm_core::model::presentation::MotionBlur{.on = true, .shutter_deg = 180, .frame_blend = true};
  return project;
}

// The sample project's pictures, drawn by the build and carried in the program.
constexpr std::uint32_t kSamplePictureWidth = 1600;
// Both sizes are given to the media import as they stand, without decoding the pictures, so the
// embedded files have to match them.
constexpr std::uint32_t kSamplePictureHeight = 900;

struct SamplePicture {
  const char* file;
  std::string_view bytes;
  const char* caption;
  double zoom_x, zoom_y;
};

std::span<const SamplePicture> sample_pictures() {
  // Static storage keeps the array alive after the return; the span handed out only points into
  // it.
  static const SamplePicture pictures[] = {
      {"board.jpg", qm_embed::sample_pictures::board(), "Plan the week on one board", 0.3, 0.35},
      {"docs.jpg", qm_embed::sample_pictures::docs(), "Write the docs right next to the work", 0.7,
       0.3},
      {"reports.jpg", qm_embed::sample_pictures::reports(), "See how the team is doing at a glance",
       0.5, 0.6},
  };
  return pictures;
}

}  // namespace

// No holder, or a holder with this process's id, lets the caller go on. The error carries the
// action twice: in lower case as a value for the coded message, and as given at the start of a
// sentence in the English text, so "Rename" yields "rename" and "Rename it once the agent is
// done."
std::expected<void, base::AppError> check_not_held_by_agent(const fs::path& locks_dir,
                                                            const fs::path& package_path,
                                                            std::string_view action) {
  auto holder = qm_library::assets::lock_holder(locks_dir, package_path);
  // The window's own lock doesn't count.
  if (!holder || holder->pid == static_cast<std::uint32_t>(::getpid())) return {};
  std::string lower(action);
  // std::tolower is undefined for negative values other than EOF, and a plain char may be
  // negative, hence the step through unsigned char.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return std::unexpected(
      base::app_error_coded("project.heldByAgent", {{"who", holder->who}, {"action", lower}},
                            fmt::format("{} is editing this project. {} it once the agent is done.",
                                        holder->who, action)));
}

std::expected<void, base::AppError> move_to_trash(const fs::path& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone is still moved to the
  // Trash instead of counting as absent.
  if (!fs::exists(fs::symlink_status(path, ec))) return {};
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  const bool moved = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (moved) return {};
  // The message belongs to the GError, so it is copied before the error is freed.
  const std::string text = error ? error->message : "the Trash refused it";
  if (error) g_error_free(error);
  return std::unexpected(
      base::app_error_coded("library.trashFailed", {{"error", text}},
                            fmt::format("Couldn't move this item to the Trash ({}).", text)));
}

// The name and the lock are checked before anything changes. A shown project is then retitled and
// saved, so the package that moves already holds the latest edits; one that isn't shown is dropped
// from the state with forget. Only after that is the package renamed, and a shown project is
// reopened if its media paths changed with the folder.
std::expected<fs::path, base::AppError> rename_project(state::AppState& state,
                                                       const fs::path& locks_dir,
                                                       const fs::path& path,
                                                       std::string_view title) {
  const std::string name = stored_title(title);
  if (name.empty())
    return std::unexpected(
        base::app_error_coded("project.nameMissing", {}, "A project needs a name."));
  if (auto held = check_not_held_by_agent(locks_dir, path, "Rename"); !held)
    return std::unexpected(held.error());
  const bool is_shown = shown(state, path);
  if (is_shown) {
    {
      // The inner block ends the guard, so save_project isn't called while this function still
      // holds the document.
      auto doc = state.lock_document();
      doc->set_title(name);
    }
    if (auto saved = state.save_project(); !saved) return std::unexpected(saved.error());
  } else {
    state.forget(path);
  }
  // The renaming on disk runs as a callback inside move_project, which passes on either the new
  // path or the error text.
  auto renamed = state.move_project(path, [&]() -> std::expected<fs::path, std::string> {
    auto moved = package::rename_project_package(path, name);
    if (!moved) return std::unexpected(moved.error().message());
    return *moved;
  });
  if (!renamed) return std::unexpected(base::app_error_internal(renamed.error()));
  if (is_shown) {
    auto read = package::open_project_package_simple(*renamed);
    if (!read) return std::unexpected(base::app_error_internal(read.error().message()));
    // Reopening builds a fresh Document and so loses the undo history. It is therefore done only
    // if the media read back from the moved package differs from what the open document holds.
    bool same_media = false;
    {
      auto doc = state.lock_document();
      same_media = doc->project().media == read->media;
    }
    // Stored paths that pointed into the old folder now point into the new one.
    if (!same_media)
      if (auto opened = state.open_document(Document(std::move(*read)), *renamed); !opened)
        return std::unexpected(opened.error());
  }
  return *renamed;
}

Result project_new(ProjectContext& c) {
  auto& state = c.host.state();
  (void)state.save_project();
  std::string name = stored_title(c.args.at<std::string>("title"));
  // For a new project a missing name is no error, unlike in rename_project, which refuses it.
  if (name.empty()) name = "Untitled";
  Project project = new_window_project(name);
  // A shape chosen with the title is how the project starts, not a first step to undo: the
  // aspect command's own reading and layout, on a document whose history is then left behind.
  if (const auto* aspect = c.args.get<std::string>("aspect"); aspect && !aspect->empty()) {
    // Both ways to fail over the aspect return before the package is created, so a refused shape
    // leaves nothing new in the library folder.
    auto shape = qm_core::rec::from_tree<qm_core::model::project::Aspect>(json(*aspect));
    if (!shape) return reject(base::app_error_internal(shape.error().message));
    Document shaping(project);
    if (auto shaped =
            shaping.apply(qm_core::commands::project::project_set_aspect::ProjectSetAspect{*shape});
        !shaped)
      return reject(base::app_error_from_core(shaped.error()));
    project = shaping.project();
  }
  // The package comes first because its creation decides the path, which open_document then needs.
  auto made = package::create_project_package(state.library_folder(), project);
  if (!made) return reject(base::app_error_internal(made.error().message()));
  if (auto opened = state.open_document(Document(project), *made); !opened)
    return reject(opened.error());
  return project_answer(project);
}

Result project_get(ProjectContext& c) {
  // The guard lives to the end of the body, so the files allowed and the text answered come from
  // the same state of the document. The files are allowed before the page learns of them and
  // starts loading.
  auto doc = c.host.state().lock_document();
  library::allow_all_project_files(c.host, doc->project(), c.host.state().project_path());
  return Answer::json_text(doc->compact_text());
}

Result project_save(ProjectContext& c) {
  auto saved = c.host.state().save_project();
  if (!saved) return reject(saved.error());
  return json(text_of(*saved));
}

Result project_set_title(ProjectContext& c) {
  // The save does two jobs: it writes the current edits and yields the package path that
  // rename_project works on.
  auto saved = c.host.state().save_project();
  if (!saved) return reject(saved.error());
  auto renamed =
      rename_project(c.host.state(), c.locks_dir, *saved, c.args.at<std::string>("title"));
  if (!renamed) return reject(renamed.error());
  return json(text_of(*renamed));
}

Result project_rename(ProjectContext& c) {
  auto renamed = rename_project(c.host.state(), c.locks_dir, c.args.at<std::string>("path"),
                                c.args.at<std::string>("title"));
  if (!renamed) return reject(renamed.error());
  return json(text_of(*renamed));
}

// The copy is made from the package on disk, so a shown project is saved first; otherwise its
// unsaved edits would be left out. The answer is the copy's list entry, not its path, which lets
// the page add it without listing the library again.
Result project_duplicate(ProjectContext& c) {
  const fs::path path = c.args.at<std::string>("path");
  if (shown(c.host.state(), path))
    if (auto saved = c.host.state().save_project(); !saved) return reject(saved.error());
  auto copy = package::duplicate_project_package(path);
  if (!copy) return reject(base::app_error_internal(copy.error().message()));
  auto entry = qm_library::projects::project_list_entry(*copy);
  if (!entry) return reject(base::app_error_internal(entry.error().message()));
  return Answer::json_text(qm_core::rec::to_text(*entry));
}

Result project_trash(ProjectContext& c) {
  const fs::path path = c.args.at<std::string>("path");
  // Only a path with the package extension goes on. The comparison is exact, so another case or a
  // further ending such as ".zip" is refused.
  if (path.extension() != ".quillmont")
    return reject(
        base::app_error_coded("project.notAProject", {}, "That isn't a Quillmont project."));
  // Asked before the window lets go of the project, so a refusal leaves the shown document as it
  // was.
  if (auto held = check_not_held_by_agent(c.locks_dir, path, "Delete"); !held)
    return reject(held.error());
  auto& state = c.host.state();
  if (shown(c.host.state(), path)) {
    // The window goes on with a new, empty project; the trashed one isn't kept open.
    if (auto opened = state.open_document(
            Document(qm_core::model::project::new_project("Untitled")), std::nullopt);
        !opened)
      return reject(opened.error());
  }
  state.forget(path);
  if (auto trashed = move_to_trash(path); !trashed) return reject(trashed.error());
  return json(nullptr);
}

// Builds the tour the way a person would: a package on disk, the pictures copied into its media
// folder, then a list of ordinary edit commands applied as one batch. The document is opened only
// once the batch has succeeded, and after that it is saved, its files are allowed and the preview
// gets it.
Result sample_project_open(ProjectContext& c) {
  auto& state = c.host.state();
  (void)state.save_project();
  Project project = new_window_project("Sample — Quillmont tour");
  auto made = package::create_project_package(state.library_folder(), project);
  if (!made) return reject(base::app_error_internal(made.error().message()));
  const fs::path media_folder = *made / "media";
  std::error_code ec;
  fs::create_directories(media_folder, ec);
  if (ec) return reject(base::app_error_internal(ec.message()));

  namespace cmd = qm_core::commands;
  using qm_core::Time;
  std::vector<cmd::CommandCall> calls;
  for (std::size_t k = 0; k < sample_pictures().size(); ++k) {
    const SamplePicture& picture = sample_pictures()[k];
    const fs::path file = media_folder / picture.file;
    if (auto written = qm_library::files::replace_file(file, picture.bytes); !written)
      return reject(base::app_error_internal(written.error().message()));
    qm_core::model::media::MediaRef media;
    // The id is chosen here rather than by the import, so the clip command below can name the
    // picture before any command has run. The import has to stay ahead of the clip in the list.
    media.id = qm_core::MediaId::random();
    media.path = text_of(file);
    media.kind = qm_core::model::media::MediaKind::image;
    media.width = kSamplePictureWidth;
    media.height = kSamplePictureHeight;
    media.window_corner = 0.0f;
    // Times are in microseconds and each picture gets five seconds. For k = 2 the clip starts at
    // 10'000'000, its zoom runs from 11'000'000 to 13'800'000 and its caption from 10'300'000 to
    // 14'700'000; three pictures make the 15 seconds the title promises.
    const std::int64_t at = static_cast<std::int64_t>(k) * 5'000'000;
    calls.push_back(cmd::media::media_import::MediaImport{media});
    cmd::clip::clip_add_from_media::ClipAddFromMedia place;
    place.media_id = media.id;
    place.track = qm_core::model::clip::TrackKind::Screen;
    place.lane_index = 0;
    place.start = Time{at};
    place.duration = Time{5'000'000};
    calls.push_back(std::move(place));
    cmd::zoom::zoom_add::ZoomAdd zoom;
    zoom.range = {Time{at + 1'000'000}, Time{at + 3'800'000}};
    zoom.target_x = static_cast<float>(picture.zoom_x);
    zoom.target_y = static_cast<float>(picture.zoom_y);
    zoom.strength = 1.8f;
    calls.push_back(zoom);
    cmd::clip::clip_add_content::ClipAddText caption;
    caption.text = picture.caption;
    caption.start = Time{at + 300'000};
    caption.duration = Time{4'400'000};
    caption.caption = true;
    calls.push_back(std::move(caption));
  }
  cmd::clip::clip_add_content::ClipAddText title;
  title.text = "Quillmont in 15 seconds";
  title.start = Time{0};
  // The title lies over the first picture and overlaps that picture's caption, which starts at
  // 300'000, and its zoom, which starts at 1'000'000.
  title.duration = Time{2'400'000};
  title.caption = false;
  title.size = 72.0f;
  title.weight = 700;
  // White words over light pictures need a ground of their own.
  title.box_color = "#111827E0";
  title.rect = cmd::clip::clip_add_content::CanvasRect{0.1f, 0.38f, 0.8f, 0.24f};
  calls.push_back(std::move(title));

  Document document(std::move(project));
  // A failed command returns here, before open_document, so the window keeps the project it was
  // showing.
  auto applied = document.apply_batch("Sample", calls);
  if (!applied) return reject(base::app_error_internal(applied.error().message()));
  // Copied out because the document is moved into the state on the next line, while the steps
  // after it still need the project.
  Project built = document.project();
  if (auto opened = state.open_document(std::move(document), *made); !opened)
    return reject(opened.error());
  (void)state.save_project();
  library::allow_all_project_files(c.host, built, *made);
  c.host.preview().set_project(built);
  return project_answer(built);
}

Result library_list(ProjectContext& c) {
  // Two listings never run at once: each reads the folder and hands its stale covers in whole.
  static std::mutex listing;
  const std::lock_guard lock(listing);
  auto& state = c.host.state();
  const fs::path folder = state.library_folder();
  // The answer is put together as text, so each entry goes in through its own writer; the paths
  // pass through json's dump for quoting and escaping. An empty library gives "projects":[].
  std::string out = "{\"folder\":" + json(text_of(folder)).dump() + ",\"projects\":[";
  bool first = true;
  std::vector<library::CoverRequest> stale;
  for (const auto& entry : qm_library::projects::library_folder_listing(folder)) {
    if (!first) out += ',';
    first = false;
    out += qm_core::rec::to_text(entry);
    // A cover is stale when it is missing or older than the project: cover_ms 900 against
    // modified_ms 1000 asks for a new one, while equal times don't.
    if (!entry.cover || entry.cover_ms < entry.modified_ms)
      stale.push_back({entry.path, entry.modified_ms});
  }
  c.covers.request(stale);
  const auto open = state.project_path();
  out += "],\"open\":" + (open ? json(text_of(*open)).dump() : std::string("null")) + "}";
  return Answer::json_text(std::move(out));
}

Result project_open(ProjectContext& c) {
  const fs::path path = c.args.at<std::string>("path");
  // A relative path would depend on the process's working directory, so it is refused before the
  // services see it.
  if (!path.is_absolute()) return reject(base::app_error_internal("that isn't a full path"));
  auto opened = library::open_project(c.host, path);
  if (!opened) return reject(opened.error());
  return *opened;
}

// The switching itself is the library service's work; its view of the open projects is answered as
// text and its error is passed on unchanged. Closing works the same way.
Result open_project_switch(ProjectContext& c) {
  auto view = library::switch_project(c.host, c.args.at<std::string>("path"));
  if (!view) return reject(view.error());
  return Answer::json_text(qm_core::rec::to_text(*view));
}

Result open_project_close(ProjectContext& c) {
  auto view = library::close_open_project(c.host, c.args.at<std::string>("path"));
  if (!view) return reject(view.error());
  return Answer::json_text(qm_core::rec::to_text(*view));
}

Result open_projects_list(ProjectContext& c) { return library::open_projects_list(c.host); }

// Nothing in this program fills the pending path yet; it answers null.
Result take_pending_open(ProjectContext&) { return json(nullptr); }

}  // namespace qm_desktop::commands
