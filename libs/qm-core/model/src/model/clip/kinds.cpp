/*
 * Names clip kinds and tracks, and decides which clips a track accepts. belongs_on holds the
 * placement rules; kind_for_track asks it first and looks for a conversion only when the clip does
 * not fit as it is. The two refusal texts take their words from display_name, while the describe
 * overloads give the rec layer a separate set of snake_case names.
 */
#include "qm/core/model/clip/kinds.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "qm/core/rec/forms.hpp"

namespace qm_core::model::clip {

namespace rec = qm_core::rec;

namespace {

// Indexed by the enumerator's numeric value, so the rows must keep ClipKind's order. A kind
// inserted in the middle without its row here would shift the names of those after it.
constexpr std::string_view kind_names[] = {
    "ScreenVideo",
    "CameraVideo",
    "Broll",
    "FreezeFrame",
    "Title",
    "Caption",
    "Image",
    "Overlay",
    "Shape",
    "Path",
    "Effect",
    "Layout",
    "MicrophoneAudio",
    "SystemAudio",
    "Music",
    "SoundEffect",
    "InteractionSound",
    "Group",
};

// The same rule holds here for TrackKind.
constexpr std::string_view track_names[] = {
    "Screen",
    "Camera",
    "Broll",
    "Titles",
    "Captions",
    "Images",
    "Shapes",
    "Effects",
    "Microphone",
    "SystemAudio",
    "Music",
    "SoundEffects",
    "InteractionSounds",
    "Group",
};

}  // namespace

std::string_view display_name(ClipKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  // A value beyond the table gives an empty name instead of a read past the end. A negative value
  // would also fail this test, since the cast turns it into a very large number.
  return i < std::size(kind_names) ? kind_names[i] : std::string_view{};
}

std::string_view display_name(TrackKind track) {
  const auto i = static_cast<std::size_t>(track);
  return i < std::size(track_names) ? track_names[i] : std::string_view{};
}

// The relation is not one to one: Broll and FreezeFrame fit both the Screen and the Broll track.
bool belongs_on(ClipKind kind, TrackKind track) {
  using K = ClipKind;
  using T = TrackKind;
  // Without a default label, compilers can warn when a new TrackKind has no case here.
  switch (track) {
    case T::Screen:
      return kind == K::ScreenVideo || kind == K::Broll || kind == K::FreezeFrame;
    case T::Camera:
      return kind == K::CameraVideo;
    case T::Broll:
      return kind == K::Broll || kind == K::FreezeFrame;
    case T::Titles:
      return kind == K::Title;
    case T::Captions:
      return kind == K::Caption;
    case T::Images:
      return kind == K::Image || kind == K::Overlay;
    case T::Shapes:
      return kind == K::Shape || kind == K::Path;
    case T::Effects:
      return kind == K::Effect || kind == K::Layout;
    case T::Microphone:
      return kind == K::MicrophoneAudio;
    case T::SystemAudio:
      return kind == K::SystemAudio;
    case T::Music:
      return kind == K::Music;
    case T::SoundEffects:
      return kind == K::SoundEffect;
    case T::InteractionSounds:
      return kind == K::InteractionSound;
    case T::Group:
      return kind == K::Group;
  }
  // Reached only for a value that matches none of the cases.
  return false;
}

// Returns the kind the clip has once it is on the track, or nullopt when the move is refused.
// CameraVideo becomes ScreenVideo on Screen and Overlay on Images.
std::optional<ClipKind> kind_for_track(ClipKind kind, TrackKind track) {
  using K = ClipKind;
  using T = TrackKind;
  // This has to come first: Broll on Screen stays Broll, while the switch further down would turn
  // it into ScreenVideo.
  if (belongs_on(kind, track)) return kind;
  // InteractionSound is left out, so it is accepted on its own track and converted to nothing
  // else.
  const bool sound = kind == K::MicrophoneAudio || kind == K::SystemAudio || kind == K::Music ||
                     kind == K::SoundEffect;
  if (sound) {
    switch (track) {
      case T::Microphone:
        return K::MicrophoneAudio;
      case T::SystemAudio:
        return K::SystemAudio;
      case T::Music:
        return K::Music;
      case T::SoundEffects:
        return K::SoundEffect;
      default:
        return std::nullopt;
    }
  }
  // FreezeFrame is not in this list, so it can sit on Screen or Broll but is refused on Images and
  // Camera.
  const bool moving = kind == K::ScreenVideo || kind == K::CameraVideo || kind == K::Broll;
  if (moving) {
    switch (track) {
      case T::Screen:
        return K::ScreenVideo;
      case T::Camera:
        return K::CameraVideo;
      case T::Broll:
        return K::Broll;
      case T::Images:
        return K::Overlay;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// Music on Camera gives "a Music clip can't go on Camera"; the next function words the same
// refusal as "on the Camera track".
std::string kind_refused_text(ClipKind kind, TrackKind track) {
  std::string s = "a ";
  s += display_name(kind);
  s += " clip can't go on ";
  s += display_name(track);
  return s;
}

std::string kind_not_on_track_text(ClipKind kind, TrackKind track) {
  std::string s = "a ";
  s += display_name(kind);
  s += " clip can't go on the ";
  s += display_name(track);
  s += " track";
  return s;
}

const rec::EnumDesc& describe(const ClipKind*) {
  // Rows follow the enumerator order, like kind_names, so a new kind needs a row at the same
  // position in both.
  static constexpr rec::EnumValue values[] = {
      {"screen_video", "Screen recording video."},
      {"camera_video", "Webcam video."},
      {"broll", "B-roll video."},
      {"freeze_frame", "A held frame."},
      {"title", "Title text."},
      {"caption", "Caption text."},
      {"image", "Still image."},
      {"overlay", "Overlay media."},
      {"shape", "Vector shape."},
      {"path", "Pen path."},
      {"effect", "Effect clip."},
      {"layout", "Camera layout clip."},
      {"microphone_audio", "Microphone audio."},
      {"system_audio", "System audio."},
      {"music", "Music."},
      {"sound_effect", "Sound effect."},
      {"interaction_sound", "Click or typing sound."},
      {"group", "Compound clip."},
  };
  static constexpr auto desc = rec::enum_desc<ClipKind>(
      "ClipKind", values, "What a clip is. Determines which tracks accept it.",
      "qm_core::model::clip::ClipKind");
  return desc;
}

const rec::EnumDesc& describe(const TrackKind*) {
  // Rows must line up with track_names and TrackKind in the same way.
  static constexpr rec::EnumValue values[] = {
      {"screen", "Main screen recording."},
      {"camera", "Webcam."},
      {"broll", "Secondary footage (B-roll)."},
      {"titles", "Titles."},
      {"captions", "Captions."},
      {"images", "Images and overlays."},
      {"shapes", "Shapes and paths."},
      {"effects", "Effects and camera layouts."},
      {"microphone", "Microphone audio."},
      {"system_audio", "System audio."},
      {"music", "Music."},
      {"sound_effects", "Sound effects."},
      {"interaction_sounds", "Click and typing sounds."},
      {"group", "Compound clips."},
  };
  static constexpr auto desc = rec::enum_desc<TrackKind>(
      "TrackKind", values, "A track in the timeline. Each clip kind belongs on specific tracks.",
      "qm_core::model::clip::TrackKind");
  return desc;
}

}  // namespace qm_core::model::clip
