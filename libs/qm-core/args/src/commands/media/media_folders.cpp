/*
 * Describes the records that create, rename and delete folders in the Media panel and move media
 * between them. Folders are named by path, not by id, so a rename changes the value that later
 * commands must use. They are folders of the project: by the text of FolderDelete, files on disk
 * are not touched.
 */
#include "qm/core/commands/media/media_folders.hpp"

namespace qm_core::commands::media::media_folders {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const FolderCreate*) {
  using T = FolderCreate;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::path>("path", rec::required, "The new folder's path."),
  };
  static constexpr rec::RecordDesc desc{
      "FolderCreate", fields,
      "Makes a folder (and any missing parents), e.g. \"Recordings/Takes\".",
      "qm_core::commands::media::media_folders::FolderCreate"};
  return desc;
}

const rec::RecordDesc& describe(const FolderRename*) {
  using T = FolderRename;
  // One record serves for renaming and moving, since both just change the path: "Recordings/Takes"
  // to "Recordings/Old" renames, to "Archive/Takes" moves.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::from>("from", rec::required, "The folder's path now."),
      rec::field<&T::to>("to", rec::required, "Its new path."),
  };
  static constexpr rec::RecordDesc desc{"FolderRename", fields,
                                        "Renames or moves a folder; what's inside goes with it.",
                                        "qm_core::commands::media::media_folders::FolderRename"};
  return desc;
}

const rec::RecordDesc& describe(const FolderDelete*) {
  using T = FolderDelete;
  // contents picks between two quite different results, so its default of false is the mild one:
  // files move to the top. With true, timeline clips that use the media go as well.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::path>("path", rec::required, "The folder's path."),
      rec::field<&T::contents>(
          "contents", rec::defaulted,
          "Also remove the media inside and the clips using them (default false:\n"
          "the files move to the top of the Media panel instead)."),
  };
  static constexpr rec::RecordDesc desc{
      "FolderDelete", fields,
      "Deletes a folder and the folders inside it. By default their files move to\n"
      "the top of the Media panel; with `contents` the media inside are removed\n"
      "from the project too — along with every timeline clip that uses them. Files\n"
      "on disk are never touched; undo restores the folders, media and clips.",
      "qm_core::commands::media::media_folders::FolderDelete"};
  return desc;
}

const rec::RecordDesc& describe(const MediaMove*) {
  using T = MediaMove;
  // folder is marked optional, not optional_defaulted as elsewhere, and null has a meaning of its
  // own: the top of the panel.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media_ids>("media_ids", rec::required, "Files to move."),
      rec::field<&T::folder>("folder", rec::optional, "The folder's path; null for the top."),
  };
  static constexpr rec::RecordDesc desc{
      "MediaMove", fields,
      "Files media in a folder (made if missing), or at the top with no folder.",
      "qm_core::commands::media::media_folders::MediaMove"};
  return desc;
}

}  // namespace qm_core::commands::media::media_folders
