/*
 * Builds the change lists for importing media and for creating, renaming, deleting and filling
 * media folders. Folders are plain path strings in `project.folders`, and a media item names its
 * folder by such a path, so a rename or delete has to touch both. Paths from the arguments are
 * normalized before they are compared, because the lookups match text exactly. The folder commands
 * list the folder change ahead of the changes to media.
 */
#include "commands/body.hpp"
#include "qm/core/commands/media/media_folders.hpp"
#include "qm/core/commands/media/media_import.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/core/edit/folders.hpp"
#include "qm/core/logic/media_identity.hpp"
#include "qm/core/model/clip/text_lists.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands {

namespace {

using edit::CoreError;
using model::media::MediaRef;

// The path itself or a path inside it: "A" and "A/B" lie under "A", "AB" does not.
bool lies_under(std::string_view path, std::string_view folder) {
  // The length test comes first: it keeps `path[folder.size()]` in range when the path is longer
  // than the folder.
  return path.size() >= folder.size() && path.substr(0, folder.size()) == folder &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// Media without a folder lie in none.
bool in_folder(const MediaRef& m, std::string_view folder) {
  return m.folder && lies_under(*m.folder, folder);
}

std::string_view file_name(std::string_view path) {
  // Cuts at either kind of slash, so both "/a/b.mp4" and "C:\a\b.mp4" give "b.mp4".
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool has_folder(const Project& project, std::string_view path) {
  return std::find(project.folders.begin(), project.folders.end(), path) != project.folders.end();
}

}  // namespace

namespace media::media_import {

Result run(const Project& project, const MediaImport& args) {
  const MediaRef& added = args.media;
  if (const MediaRef* same_id = model::project::find_media(project, added.id)) {
    // Importing the same id with the same path again succeeds with an empty list. The same id with
    // another path is an error.
    if (same_id->path == added.path) return edit::ChangeList{};
    return std::unexpected(
        CoreError::invalid("media " + added.id.to_string() + " is already in the project"));
  }
  // The same media under a different id is refused too, and the message names the existing id so
  // that the caller can use it.
  for (const MediaRef& m : project.media)
    if (logic::same_media(m, added))
      return std::unexpected(CoreError::invalid(
          std::string(file_name(added.path)) + " is already in the project as media " +
          m.id.to_string() + " (" + m.path +
          "): use that id (media_update_metadata corrects its rotation, size or length)"));
  edit::ChangeList out;
  edit::push_media_added(out, added);
  return out;
}

}  // namespace media::media_import

namespace media::media_folders {

Result run(const Project& project, const FolderCreate& args) {
  auto path = edit::normalize_folder_path(args.path);
  if (!path) return std::unexpected(std::move(path.error()));
  // Runs on the normalized path, so two spellings that normalize alike count as the same folder.
  if (has_folder(project, *path))
    return std::unexpected(CoreError::invalid("there's already a folder with that name"));
  edit::ChangeList out;
  edit::push_folders_change(out, project, edit::with_parent_folders(project.folders, *path));
  return out;
}

Result run(const Project& project, const FolderRename& args) {
  auto from = edit::normalize_folder_path(args.from);
  if (!from) return std::unexpected(std::move(from.error()));
  auto to = edit::normalize_folder_path(args.to);
  if (!to) return std::unexpected(std::move(to.error()));
  const std::string& f = *from;
  const std::string& t = *to;
  if (!has_folder(project, f)) return std::unexpected(CoreError::not_found("folder", f));
  // `lies_under` is also true for equal paths, so renaming a folder to its own name ends here too.
  if (lies_under(t, f))
    return std::unexpected(CoreError::invalid("a folder can't go inside itself"));
  if (has_folder(project, t))
    return std::unexpected(CoreError::invalid("there's already a folder with that name"));

  // Swaps the leading `f` for `t` and keeps the rest. With "A" renamed to "X/B", "A" becomes "X/B"
  // and "A/C" becomes "X/B/C". It needs a path that lies under `f`.
  const auto moved = [&](const std::string& path) { return t + path.substr(f.size()); };
  std::vector<std::string> folders;
  // The list is rebuilt from empty, path by path. Folders outside `f` go back in under their old
  // paths.
  for (const std::string& path : project.folders)
    folders = edit::with_parent_folders(folders, lies_under(path, f) ? moved(path) : path);
  edit::ChangeList out;
  edit::push_folders_change(out, project, std::move(folders));
  for (const MediaRef& m : project.media) {
    // Media in subfolders move as well, since `in_folder` matches at any depth.
    if (!in_folder(m, f)) continue;
    MediaRef after = m;
    after.folder = moved(*m.folder);
    edit::push_media_changed(out, m, std::move(after));
  }
  return out;
}

Result run(const Project& project, const FolderDelete& args) {
  auto path = edit::normalize_folder_path(args.path);
  if (!path) return std::unexpected(std::move(path.error()));
  const std::string& p = *path;
  if (!has_folder(project, p)) return std::unexpected(CoreError::not_found("folder", p));

  edit::ChangeList out;
  // Subfolders of the deleted folder go with it, whichever branch below handles the media.
  edit::push_folders_change(out, project, model::text_lists::folders_outside(project.folders, p));

  if (args.contents) {
    // The ids are gathered first because clips know their media only by id. Clip removals are then
    // listed ahead of the removals of the media they play.
    std::vector<MediaId> removed;
    for (const MediaRef& m : project.media)
      if (in_folder(m, p)) removed.push_back(m.id);
    const auto gone = [&](const MediaId& id) {
      return std::find(removed.begin(), removed.end(), id) != removed.end();
    };
    for (const model::clip::Clip& c : project.timeline.clips)
      if (c.media_id && gone(*c.media_id)) edit::push_clip_removed(out, c);
    for (const MediaRef& m : project.media)
      if (gone(m.id)) edit::push_media_removed(out, m);
  } else {
    for (const MediaRef& m : project.media) {
      if (!in_folder(m, p)) continue;
      MediaRef after = m;
      // The media stay in the project but end up in no folder, even those that came from a
      // subfolder.
      after.folder.reset();
      edit::push_media_changed(out, m, std::move(after));
    }
  }
  return out;
}

Result run(const Project& project, const MediaMove& args) {
  // Stays empty when the command names no folder, which takes the media out of their folders.
  std::optional<std::string> target;
  edit::ChangeList out;
  if (args.folder) {
    auto path = edit::normalize_folder_path(*args.folder);
    if (!path) return std::unexpected(std::move(path.error()));
    target = std::move(*path);
    // The target needn't exist yet: it is added to the folder list before any media points to it.
    edit::push_folders_change(out, project, edit::with_parent_folders(project.folders, *target));
  }
  for (const MediaId& id : args.media_ids) {
    const MediaRef* m = model::project::find_media(project, id);
    // One unknown id fails the whole move, including the folder change already in `out`.
    if (!m) return std::unexpected(CoreError::not_found("media", id));
    // Media already in the target get no entry; two empty folders compare equal here.
    if (m->folder == target) continue;
    MediaRef after = *m;
    after.folder = target;
    edit::push_media_changed(out, *m, std::move(after));
  }
  return out;
}

}  // namespace media::media_folders

}  // namespace qm_core::commands
