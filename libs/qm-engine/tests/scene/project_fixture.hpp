/*
 * Inline builders that append clips, media and effects to a caller's Project, and a comparison of
 * two built frames. The add functions that return a reference give the newest element of a list
 * that later calls grow, so treat it as stale after the next add to the same list and keep the id
 * instead. Media comes first: a video clip is tied to its media entry by id alone.
 */
#pragma once

// Small projects for scene tests: shape clips and video clips on chosen lanes, and frames
// compared by what they draw.

#include <array>
#include <string>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/layers/text_layer.hpp"
#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::scene::testing {

namespace clip = qm_core::model::clip;
namespace media = qm_core::model::media;
using qm_core::Time;
using qm_core::model::project::Project;

inline Time ms(std::int64_t v) { return Time::from_ms(v); }

inline clip::Clip& add_shape(Project& p, std::string fill, std::uint16_t lane, Time start,
                             Time duration, clip::TrackKind track = clip::TrackKind::Shapes) {
  auto c = clip::Clip::make(clip::ClipKind::Shape, track, start, duration);
  c.lane_index = lane;
  clip::ShapeContent shape;
  shape.fill = std::move(fill);
  c.content = clip::ClipContent{std::move(shape)};
  p.timeline.clips.push_back(std::move(c));
  return p.timeline.clips.back();
}

inline clip::Clip& add_title(Project& p, std::string text, float size, std::array<float, 4> box,
                             Time start, Time duration) {
  auto c = clip::Clip::make(clip::ClipKind::Title, clip::TrackKind::Titles, start, duration);
  // The box is left, top, width and height as fractions of the frame: on 640 x 360, a 60 x 30 px
  // box at (100, 100) is about {0.156, 0.278, 0.094, 0.083}.
  c.transform = {box[0], box[1], box[2], box[3]};
  clip::TextContent t;
  t.text = std::move(text);
  t.size = size;
  t.color = "#FFFFFF";
  c.content = clip::ClipContent{std::move(t)};
  p.timeline.clips.push_back(std::move(c));
  return p.timeline.clips.back();
}

inline media::MediaRef& add_media(Project& p, std::string path, std::optional<std::uint32_t> w,
                                  std::optional<std::uint32_t> h, std::optional<Time> duration) {
  media::MediaRef m;
  // A fresh id each time, so two entries for the same path stay distinct media.
  m.id = qm_core::MediaId::random();
  m.path = std::move(path);
  m.kind = media::MediaKind::video;
  m.width = w;
  m.height = h;
  m.duration = duration;
  p.media.push_back(std::move(m));
  return p.media.back();
}

inline clip::Clip& add_video(Project& p, const media::MediaRef& m, clip::TrackKind track,
                             std::uint16_t lane, Time start, Time duration) {
  // The clip's kind follows from its track; a track other than Screen or Camera gives b-roll.
  const auto kind = track == clip::TrackKind::Screen   ? clip::ClipKind::ScreenVideo
                    : track == clip::TrackKind::Camera ? clip::ClipKind::CameraVideo
                                                       : clip::ClipKind::Broll;
  auto c = clip::Clip::make(kind, track, start, duration);
  c.lane_index = lane;
  c.media_id = m.id;
  p.timeline.clips.push_back(std::move(c));
  return p.timeline.clips.back();
}

// `effect` put in the project and laid on `c` over the span it asks for.
inline void add_clip_effect(Project& p, clip::Clip& c,
                            const qm_core::model::project::ProjectEffect& effect) {
  p.effects.push_back(effect);
  qm_core::model::clip_effect::ClipEffect use;
  use.effect = effect.id;
  // An effect that has no clip part leaves the span at its default.
  if (effect.clip) use.span = effect.clip->span;
  // Replaces whatever effects the clip had, so a second call leaves only the later one in use.
  c.effects = {use};
}

// The two frames draw the same: equal in everything, a sprite's layer compared by what it holds
// (each build makes its own).
inline bool same_frames(FrameScene a, const FrameScene& b) {
  // `a` is taken by value because its layer pointers are overwritten below.
  auto& sprites = a.scene.sprites;
  if (sprites.size() != b.scene.sprites.size()) return false;
  for (std::size_t i = 0; i < sprites.size(); ++i) {
    const auto& mine = sprites[i].layer;
    const auto& theirs = b.scene.sprites[i].layer;
    if (bool(mine) != bool(theirs) || (mine && !(*mine == *theirs))) return false;
    // Once the contents match, both frames point at the same layer, so the closing == cannot fail
    // merely because each build allocated its own.
    sprites[i].layer = theirs;
  }
  return a == b;
}

}  // namespace qm_engine::scene::testing
