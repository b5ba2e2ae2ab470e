/*
 * Ties clips that came from the same recording together with a shared link id, once per project.
 * It first marks the clips whose media lies in the media folder, then builds groups around the
 * screen clips, and writes ids only when all groups are known. The flag in the metadata turns
 * later calls into no-ops.
 */
#include "qm/library/package/recording_links.hpp"

#include <vector>

#include "fs/path_compare.hpp"

namespace qm_library::package {

namespace {

using qm_core::model::clip::Clip;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;

}  // namespace

void link_recording_clips(Project& project, const std::filesystem::path& media_folder) {
  if (project.metadata.recording_linked) return;
  auto& clips = project.timeline.clips;

  // Clips made from the package's own recordings. Each media item's path is compared with the
  // folder once, however many clips use it.
  enum : char { unknown, outside, inside };
  std::vector<char> media_inside(project.media.size(), unknown);
  std::vector<bool> recorded(clips.size(), false);
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (!clips[i].media_id) continue;
    for (std::size_t m = 0; m < project.media.size(); ++m) {
      if (project.media[m].id == *clips[i].media_id) {
        if (media_inside[m] == unknown)
          media_inside[m] =
              paths::starts_with(std::filesystem::path(project.media[m].path), media_folder)
                  ? inside
                  : outside;
        recorded[i] = media_inside[m] == inside;
        break;
      }
    }
  }

  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const Clip& lead = clips[i];
    // Links are written after this loop, so the tests here see the clips as they arrived. The lead
    // passes the inner test as well, so no group is empty.
    if (lead.track != TrackKind::Screen || !recorded[i] || lead.link) continue;
    std::vector<std::size_t> group;
    for (std::size_t j = 0; j < clips.size(); ++j) {
      const Clip& c = clips[j];
      const bool track_ok = c.track == TrackKind::Screen || c.track == TrackKind::Broll ||
                            c.track == TrackKind::InteractionSounds;
      if (recorded[j] && !c.link && c.start == lead.start && track_ok) group.push_back(j);
    }
    groups.push_back(std::move(group));
  }
  // Returning before the flag is set lets a later call try again once a recorded screen clip is
  // there.
  if (groups.empty()) return;

  // Camera clips join whatever their start, unlike the tracks above, which need the lead's exact
  // start. The first group is that of the first lead in clip order, not the earliest in time.
  for (std::size_t j = 0; j < clips.size(); ++j)
    if (recorded[j] && clips[j].track == TrackKind::Camera) groups.front().push_back(j);

  project.metadata.recording_linked = true;
  for (const auto& group : groups) {
    // A screen clip alone has no partner to link to, yet the project still counts as linked.
    if (group.size() < 2) continue;
    const auto link = qm_core::LinkId::random();
    for (std::size_t j : group) clips[j].link = link;
  }
}

}  // namespace qm_library::package
