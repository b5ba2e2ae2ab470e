// Posters and frames of things not on the timeline, as JPEG bytes: a built-in recipe's and a
// built-in preset's poster (kept in the cache's "shot-posters" and "preset-posters" folders,
// named after the item and a hash of what they depend on), a preset's tile at a moment, a
// preset tried on the open project, and a picture of one clip group. None changes the project.
#pragma once

#include <cstdint>
#include <string>

#include "commands/project_files_context.hpp"

namespace qm_desktop::commands {

// Hash of the parts a poster depends on: texts end in 0xFF, numbers are 8 bytes little-endian.
class PosterHash {
 public:
  PosterHash& text(std::string_view t);
  PosterHash& number(std::uint64_t n);
  PosterHash& byte(std::uint8_t b);
  std::string hex();

 private:
  std::string bytes_;
};

Result shot_poster(ProjectFilesContext& c);
Result preset_poster(ProjectFilesContext& c);
Result preset_tile_frame(ProjectFilesContext& c);
Result preset_frame(ProjectFilesContext& c);
Result group_poster(ProjectFilesContext& c);
// A frame of one media clip after a list of edits; a saved shot file's own poster.
Result media_shot_frame(ProjectFilesContext& c);
Result shot_file_poster(ProjectFilesContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_POSTER_BODIES                                                                \
  {"group_poster", &::qm_desktop::commands::in_context<&::qm_desktop::commands::group_poster>}, \
      {"media_shot_frame",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::media_shot_frame>},         \
      {"preset_frame",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preset_frame>},             \
      {"preset_poster",                                                                         \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preset_poster>},            \
      {"preset_tile_frame",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preset_tile_frame>},        \
      {"shot_file_poster",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::shot_file_poster>},         \
      {"shot_poster", &::qm_desktop::commands::in_context<&::qm_desktop::commands::shot_poster>},
