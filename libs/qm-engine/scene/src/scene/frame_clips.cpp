/*
 * Works out what one moment of the timeline shows, in steps that each need the one before. Visible
 * clips are gathered and sorted from the bottom up, one of them is chosen as the framed video, the
 * others are sifted into followers, and the first follower with a usable pointer supplies the
 * pointer. Without a framed clip the work stops after sorting, leaving followers and pointer
 * empty.
 */
#include "scene/frame_clips.hpp"

#include <algorithm>
#include <limits>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/group_motion.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "input_log/input_log.hpp"

namespace qm_engine::scene {

namespace clip = qm_core::model::clip;
namespace project = qm_core::model::project;
using qm_core::model::media::MediaKind;

namespace {

// The canvas runs from 0 to 1 and scale works about the box's centre: x 0.25, width 0.5 and scale
// 2 reach from 0 to 1 and cover it. The 0.001 of slack absorbs rounding.
bool covers_canvas(const clip::AnimatedTransform& pose) {
  const float cx = pose.x + pose.width / 2, cy = pose.y + pose.height / 2;
  const float hw = pose.width * pose.scale / 2, hh = pose.height * pose.scale / 2;
  return cx - hw <= 0.001f && cy - hh <= 0.001f && cx + hw >= 0.999f && cy + hh >= 0.999f;
}

// Plain: normal blend, no reveal and no device drawn round it.
bool plain_layer(const clip::Clip& c, Time time) {
  if (c.blend != clip::BlendMode::Normal || clip::reveal_or_anim(c)) return false;
  // Frame styles are read at time since the clip's start, not timeline time.
  const auto frame = clip::frame_style_at(c, Time{time.us - c.start.us});
  return !(frame && frame->device);
}

bool opaque_pose(const clip::Clip& c, const clip::AnimatedTransform& pose, Time time) {
  // A clip in the middle of a fade lets the canvas through as much as a see-through pose.
  return clip_opacity_at(c, pose.opacity, time) >= 0.999f && covers_canvas(pose);
}

bool plain_opaque_picture(const FrameProject& p, const clip::Clip& c, Time time) {
  const auto* media = p.media_of(c);
  if (!media || media->kind == MediaKind::audio || media->transparent) return false;
  return plain_layer(c, time) && opaque_pose(c, clip::transform_at(c, time), time);
}

}  // namespace

std::vector<std::pair<qm_core::GroupId, Time>> project_multicam_starts(const FrameProject& p) {
  std::vector<clip::MulticamHolder> holders;
  for (const clip::Clip* c : p.clips)
    if (!c->group_multicams.empty()) holders.push_back({c->start, c->group_multicams});
  return clip::multicam_group_starts(holders);
}

bool clip_visible_at(const FrameProject& p, Time time,
                     std::span<const std::pair<qm_core::GroupId, Time>> multicam_starts,
                     const clip::Clip& c) {
  // This two-argument call is another overload, not recursion.
  if (!clip_visible_at(c, time)) return false;
  if (p.project.timeline.lane_state(c.track, c.lane_index).hidden) return false;
  return clip::multicam_shows_at(c, time, multicam_starts);
}

// `pose.opacity` is taken as given, so a caller has to work the clip's fade into it first, as
// frame_clips does. A clip without media can hide the canvas too.
bool hides_canvas(const FrameProject& p, const clip::Clip& c, const clip::AnimatedTransform& pose,
                  Time time) {
  const auto* media = p.media_of(c);
  if (media && media->transparent) return false;
  return plain_layer(c, time) && pose.opacity >= 0.999f && covers_canvas(pose);
}

FrameClips frame_clips(const FrameProject& p, Time time,
                       std::span<const std::pair<qm_core::GroupId, Time>> multicam_starts,
                       const std::function<std::size_t(const clip::Clip&)>& lane_pos) {
  FrameClips out;
  for (const clip::Clip* c : p.clips)
    if (qm_core::model::timeline::is_visual_track(c->track) &&
        clip_visible_at(p, time, multicam_starts, *c))
      out.clips.push_back(c);
  // Clips that share a lane position and a start keep the project's order. A missing lane sorts to
  // the top of the stack.
  std::stable_sort(out.clips.begin(), out.clips.end(),
                   [&](const clip::Clip* a, const clip::Clip* b) {
                     const auto pa = lane_pos(*a), pb = lane_pos(*b);
                     if (pa != pb) return pa < pb;
                     return a->start < b->start;
                   });

  // The size of the list stands for "none found". The lowest match wins, whichever test it passes:
  // a plain full picture at 0 beats a screen recording at 1. A screen clip need not be opaque or
  // cover the canvas.
  std::size_t framed_at = out.clips.size();
  bool framed_picture = false;
  for (std::size_t i = 0; i < out.clips.size(); ++i) {
    const clip::Clip& c = *out.clips[i];
    if (c.track == clip::TrackKind::Screen && c.media_id && p.media_of(c)) {
      framed_at = i;
      break;
    }
    if (plain_opaque_picture(p, c, time)) {
      framed_at = i;
      framed_picture = true;
      break;
    }
  }
  if (framed_at == out.clips.size()) return out;
  out.framed = out.clips[framed_at]->id;

  for (std::size_t i = 0; i < out.clips.size(); ++i) {
    if (i == framed_at) continue;
    const clip::Clip& c = *out.clips[i];
    auto pose = clip::transform_at(c, time);
    pose.opacity = clip_opacity_at(c, pose.opacity, time);
    // Written as a negation so that a NaN opacity is dropped along with zero.
    if (!(pose.opacity > 0) || hides_canvas(p, c, pose, time)) continue;
    out.followers.push_back(c.id);
  }

  // The pointer of a recording drawn with the framed video; the clips above a framed picture
  // are left out of this.
  for (std::size_t i = 0; i < out.clips.size(); ++i) {
    const clip::Clip& c = *out.clips[i];
    if (framed_picture && i > framed_at) break;
    // The framed clip is not among the followers, so its own pointer is not reported here.
    if (std::ranges::find(out.followers, c.id) == out.followers.end()) continue;
    const auto* media = p.media_of(c);
    if (!media || !media->input) continue;
    const auto log = p.facts.input_log(*media->input);
    if (!log) continue;
    const auto at =
        input_log::smoothed_pointer_at(*log, clip_source_time(c, time, media->duration).us, 0.3f);
    // One percent of overshoot is let through unclamped: an x of 1.005 is reported as it is, while
    // 1.02 or NaN passes the turn to the next clip.
    if (!at || !(at->x >= -0.01f && at->x <= 1.01f && at->y >= -0.01f && at->y <= 1.01f)) continue;
    out.pointer_found = 1;
    out.pointer_clip = c.id;
    out.pointer = {at->x, at->y};
    break;
  }
  return out;
}

}  // namespace qm_engine::scene
