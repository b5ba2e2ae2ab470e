// Small builders for the timeline logic tests: clips on lanes, media and projects.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_test::logic {

namespace model = qm_core::model;
using model::clip::Clip;
using model::clip::ClipKind;
using model::clip::TrackKind;
using qm_core::Time;

// Time counts whole microseconds here, so ms(250) is Time{250000} and s(2) is Time{2000000};
// arguments are integers, so half a second has to be written ms(500).
inline constexpr Time us(std::int64_t v) { return Time{v}; }
inline constexpr Time ms(std::int64_t v) { return Time{v * 1000}; }
inline constexpr Time s(std::int64_t v) { return Time{v * 1000000}; }

// The switch has no default, so a compiler that checks enum switches can point out a track kind
// added later without a case.
inline ClipKind kind_for(TrackKind t) {
  switch (t) {
    case TrackKind::Screen:
      return ClipKind::ScreenVideo;
    case TrackKind::Camera:
      return ClipKind::CameraVideo;
    case TrackKind::Broll:
      return ClipKind::Broll;
    case TrackKind::Titles:
      return ClipKind::Title;
    case TrackKind::Captions:
      return ClipKind::Caption;
    case TrackKind::Images:
      return ClipKind::Image;
    case TrackKind::Shapes:
      return ClipKind::Shape;
    case TrackKind::Effects:
      return ClipKind::Effect;
    case TrackKind::Microphone:
      return ClipKind::MicrophoneAudio;
    case TrackKind::SystemAudio:
      return ClipKind::SystemAudio;
    case TrackKind::Music:
      return ClipKind::Music;
    case TrackKind::SoundEffects:
      return ClipKind::SoundEffect;
    case TrackKind::InteractionSounds:
      return ClipKind::InteractionSound;
    case TrackKind::Group:
      return ClipKind::Group;
  }
  // Reached only by a value that matches no case above; it gives the function a defined result
  // there.
  return ClipKind::ScreenVideo;
}

// Deriving the kind from the track keeps the two in agreement, so a test names only the track.
inline Clip clip_on(TrackKind track, std::uint16_t lane, Time start, Time duration) {
  Clip c = Clip::make(kind_for(track), track, start, duration);
  c.lane_index = lane;
  return c;
}

// The id is random, so a clip that should show this media must take its id from the returned
// value. An empty duration stays empty.
inline model::media::MediaRef media_of(
    std::optional<Time> duration, model::media::MediaKind kind = model::media::MediaKind::video) {
  model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.kind = kind;
  m.duration = duration;
  return m;
}

// Clips stay in the order given, with no sorting, so a test that depends on document order must
// pass them that way.
inline model::project::Project project_with(std::vector<Clip> clips,
                                            std::vector<model::media::MediaRef> media = {}) {
  model::project::Project p;
  p.frame_rate = 30;
  p.timeline.clips = std::move(clips);
  p.media = std::move(media);
  return p;
}

// Only builds the state; the caller has to add it to a project's timeline lanes for it to count.
inline model::timeline::LaneState locked_lane(TrackKind track, std::uint16_t lane) {
  model::timeline::LaneState s;
  s.key = {track, lane};
  s.locked = true;
  return s;
}

}  // namespace qm_test::logic
