/*
 * Gives a frame one view of a project: its clips, their lane order, and lookups of clips, media
 * and input logs. One constructor takes all the project's clips and the other a chosen list, and
 * find_clip and duration then go by that list alone. The clips are held as pointers, so the clips
 * they point to must stay in place while the view is used.
 */
#include "qm/engine/layers/frame_project.hpp"

#include <algorithm>

#include "qm/core/model/project/clip_list.hpp"
#include "qm/core/model/project/lanes.hpp"

namespace qm_engine::layers {

namespace clip = qm_core::model::clip;
namespace timeline = qm_core::model::timeline;
using qm_core::model::media::MediaRef;

namespace {

std::vector<const clip::Clip*> all_clips(const qm_core::model::project::Project& p) {
  std::vector<const clip::Clip*> out;
  out.reserve(p.timeline.clips.size());
  for (const clip::Clip& c : p.timeline.clips) out.push_back(&c);
  return out;
}

}  // namespace

std::shared_ptr<const input_log::InputLog> FrameFacts::input_log(std::string_view path) const {
  const auto it = input_logs.find(path);
  return it == input_logs.end() ? nullptr : it->second;
}

const FrameFacts& FrameFacts::none() {
  static const FrameFacts empty;
  return empty;
}

FrameProject::FrameProject(const qm_core::model::project::Project& whole, const FrameFacts& known)
    : project(whole), facts(known), clips(all_clips(whole)), stack(whole.timeline.lane_stack()) {}

// The lane order is worked out from the member `clips`, as `list` has been moved from by then;
// `clips` must therefore be declared before `stack`.
FrameProject::FrameProject(const qm_core::model::project::Project& whole, const FrameFacts& known,
                           std::vector<const clip::Clip*> list)
    : project(whole),
      facts(known),
      clips(std::move(list)),
      stack(timeline::lane_stack_order(clips, whole.timeline.stack)) {}

const MediaRef* FrameProject::find_media(const qm_core::MediaId& id) const {
  // The project's own media win over `more_media` when both hold the id.
  if (const auto* own = qm_core::model::project::find_media(project, id)) return own;
  for (const MediaRef* m : more_media)
    if (m->id == id) return m;
  return nullptr;
}

const MediaRef* FrameProject::media_of(const clip::Clip& c) const {
  return c.media_id ? find_media(*c.media_id) : nullptr;
}

const clip::Clip* FrameProject::find_clip(const qm_core::ClipId& id) const {
  for (const clip::Clip* c : clips)
    if (c->id == id) return c;
  return nullptr;
}

bool FrameProject::shows_picture(const clip::Clip& c) const {
  if (c.content) return false;
  if (c.kind == clip::ClipKind::Image) return true;
  // A freeze frame counts only when its media is found and is an image; an image clip counts
  // without looking at its media.
  if (c.kind != clip::ClipKind::FreezeFrame) return false;
  const MediaRef* media = media_of(c);
  return media && media->kind == qm_core::model::media::MediaKind::image;
}

qm_core::Time FrameProject::duration() const {
  if (clips.empty()) return {};
  // Starting from a real clip's end keeps the result right whatever the sign of the times.
  qm_core::Time end = timeline::clip_end(*clips.front());
  for (const clip::Clip* c : clips) end = std::max(end, timeline::clip_end(*c));
  return end;
}

}  // namespace qm_engine::layers
