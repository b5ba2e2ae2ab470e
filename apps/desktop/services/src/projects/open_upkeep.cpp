/*
 * Fills in the turn and size of video entries that lack a width or height by probing their files,
 * and reports whether the project needs saving.
 */
#include "projects/open_upkeep.hpp"

#include "projects/open_projects.hpp"
#include "qm/engine/decode/probe.hpp"

namespace qm_desktop::library {

bool probe_missing_rotations(qm_core::model::project::Project& project,
                             const std::optional<std::filesystem::path>& package) {
  using qm_core::model::media::MediaKind;
  bool changed = false;
  for (auto& media : project.media) {
    if (media.kind != MediaKind::video || (media.width && media.height)) continue;
    const auto file = project_file(package, media.path);
    if (!file) continue;
    auto probed = qm_engine::probe::probe_media(file->string());
    // Everything is checked before the entry is touched, so turn and size are set together or not
    // at all.
    if (!probed || probed->kind != MediaKind::video || !probed->width || !probed->height) continue;
    media.rotation = probed->rotation;
    media.width = probed->width;
    media.height = probed->height;
    changed = true;
  }
  return changed;
}

}  // namespace qm_desktop::library
