// What a clip is and the track it sits on, with the rules between the two; small, for the many
// places that name a kind or a track but hold no clip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qm/core/rec/desc.hpp"

namespace qm_core::model::clip {

// What a clip is; decides which tracks take it.
enum class ClipKind : std::uint8_t {
  ScreenVideo,
  CameraVideo,
  Broll,
  FreezeFrame,
  Title,
  Caption,
  Image,
  Overlay,
  Shape,
  Path,
  Effect,
  Layout,
  MicrophoneAudio,
  SystemAudio,
  Music,
  SoundEffect,
  InteractionSound,
  Group,
};

// A track of the timeline; each has lanes, lane 0 first.
enum class TrackKind : std::uint8_t {
  Screen,
  Camera,
  Broll,
  Titles,
  Captions,
  Images,
  Shapes,
  Effects,
  Microphone,
  SystemAudio,
  Music,
  SoundEffects,
  InteractionSounds,
  Group,
};

// The names that messages print ("ScreenVideo", "SoundEffects").
std::string_view display_name(ClipKind kind);
std::string_view display_name(TrackKind track);

// Whether the track takes clips of this kind as they are.
bool belongs_on(ClipKind kind, TrackKind track);

// The kind a clip takes when it is put on `track`: its own where it belongs, the track's sound
// kind for a sound moved between sound tracks, the matching picture kind for a recording moved
// between picture tracks; none where it may not go.
std::optional<ClipKind> kind_for_track(ClipKind kind, TrackKind track);

// "a Music clip can't go on Camera": a move refused by `kind_for_track`.
std::string kind_refused_text(ClipKind kind, TrackKind track);
// "a Music clip can't go on the Camera track": a clip found on a track that does not take it.
std::string kind_not_on_track_text(ClipKind kind, TrackKind track);

const rec::EnumDesc& describe(const ClipKind*);
const rec::EnumDesc& describe(const TrackKind*);

}  // namespace qm_core::model::clip
