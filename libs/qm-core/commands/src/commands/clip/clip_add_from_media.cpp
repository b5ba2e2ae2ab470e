/*
 * Turns one media item of the project into a new clip and returns the changes that add it. The run
 * looks the media up, settles track and clip kind, then the stretch of the file to play, then the
 * lane, and after that fills in frame, volume, label and look. The later steps read the settled
 * track and kind, not the asked ones, because a first picture or video may be moved to the main
 * track. The project is read only and changes are recorded at the very end, so a refused call
 * hands back an error and no partial work.
 */
#include "qm/core/commands/clip/clip_add_from_media.hpp"

#include "commands/body.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/text_cleanup.hpp"
#include "logic/new_clips.hpp"
#include "qm/core/logic/effect_defs.hpp"
#include "qm/core/logic/media_identity.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip::clip_add_from_media {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::ClipKind;
using model::clip::TrackKind;
using model::media::MediaKind;
using model::media::MediaRef;

// Five seconds, used for a still picture when the call gives no duration.
constexpr Time picture_length = Time::from_us(5000000);
// An animated picture without a given length repeats until it lasts at least this long.
constexpr std::int64_t animated_minimum_us = 3000000;

std::string_view display_name(MediaKind kind) {
  switch (kind) {
    case MediaKind::video:
      return "Video";
    case MediaKind::audio:
      return "Audio";
    case MediaKind::image:
      return "Image";
  }
  // Reached only by a value outside the three cases above.
  return "Media";
}

// The kind of clip a track makes of a media kind; none where the track refuses it.
std::optional<ClipKind> kind_on_track(TrackKind track, MediaKind media) {
  const bool video = media == MediaKind::video;
  const bool audio = media == MediaKind::audio;
  const bool image = media == MediaKind::image;
  switch (track) {
    case TrackKind::Screen:
      if (video) return ClipKind::ScreenVideo;
      if (image) return ClipKind::FreezeFrame;
      break;
    case TrackKind::Camera:
      if (video) return ClipKind::CameraVideo;
      break;
    case TrackKind::Broll:
      if (video) return ClipKind::Broll;
      if (image) return ClipKind::FreezeFrame;
      break;
    // Video is welcome here as well as pictures; either becomes an Image clip, the kind that the
    // framing and look settings in run test for.
    case TrackKind::Images:
      if (!audio) return ClipKind::Image;
      break;
    // This track and SystemAudio refuse only pictures, so a video can lie there as a sound clip.
    // Music and SoundEffects below insist on audio media.
    case TrackKind::Microphone:
      if (!image) return ClipKind::MicrophoneAudio;
      break;
    case TrackKind::SystemAudio:
      if (!image) return ClipKind::SystemAudio;
      break;
    case TrackKind::Music:
      if (audio) return ClipKind::Music;
      break;
    case TrackKind::SoundEffects:
      if (audio) return ClipKind::SoundEffect;
      break;
    case TrackKind::InteractionSounds:
      if (video) return ClipKind::InteractionSound;
      break;
    // Any other track ends in the nullopt below, which track_and_kind turns into an error naming
    // the media kind and the track.
    default:
      break;
  }
  return std::nullopt;
}

// Where the clip goes and what it is. A first picture or video asked for over an empty main
// track becomes the main track's content, so the project has something to build on.
std::expected<std::pair<TrackKind, ClipKind>, CoreError> track_and_kind(
    const Project& project, const ClipAddFromMedia& args, const MediaRef& media, bool animated) {
  // A timeline without clips counts as empty too, since none_of holds for an empty list. Clips on
  // other tracks do not matter.
  const bool main_empty = std::none_of(project.timeline.clips.begin(), project.timeline.clips.end(),
                                       [](const Clip& c) { return c.track == TrackKind::Screen; });
  const bool video = media.kind == MediaKind::video;
  const bool image = media.kind == MediaKind::image;
  const bool wanted = (args.track == TrackKind::Images && (video || image)) ||
                      (args.track == TrackKind::Broll && video);
  // A rect or a lane index keeps the clip on the asked track, and so does an animated picture.
  // Example: a plain video sent to Images with no Screen clip becomes a Broll clip on Screen; once
  // a Screen clip exists, the same call makes an Image clip on Images.
  if (main_empty && !animated && !args.rect && !args.lane_index && wanted)
    return std::pair{TrackKind::Screen, video ? ClipKind::Broll : ClipKind::FreezeFrame};

  const std::optional<ClipKind> kind = kind_on_track(args.track, media.kind);
  if (!kind)
    return std::unexpected(
        CoreError::invalid(std::string(display_name(media.kind)) + " media can't go on the " +
                           std::string(model::clip::display_name(args.track)) + " track"));
  return std::pair{args.track, *kind};
}

// The clip's length on the timeline and the point in the file where it starts. For a repeating
// picture the length may be greater than what the file holds.
struct Span {
  Time length{};
  Time source_in{};
};

// A given duration can come back zero or negative, so the caller has to test the length.
std::expected<Span, CoreError> media_span(const ClipAddFromMedia& args, const MediaRef& media,
                                          bool animated) {
  // A still has no running time: source_in is ignored and the media needs no known duration.
  if (media.kind == MediaKind::image) return Span{args.duration.value_or(picture_length), Time{}};
  const Time source_in = args.source_in.value_or(Time{});
  if (!media.duration) return std::unexpected(CoreError::invalid("media has no known length yet"));
  // Saturating, because source_in is tested only afterwards and a hugely negative one would
  // overflow a plain subtraction.
  const std::int64_t remaining = time::saturating_sub(media.duration->us, source_in.us);
  if (source_in.us < 0 || remaining <= 0)
    return std::unexpected(CoreError::invalid("source_in is outside the file"));
  if (animated) {
    // Taken as given, even past the end of the file, because run marks animated clips as looped.
    if (args.duration) return Span{*args.duration, source_in};
    // Whole repeats only; a file of 3 s or more plays once (and the sum below cannot overflow).
    const std::int64_t repeats =
        remaining >= animated_minimum_us ? 1 : (animated_minimum_us + remaining - 1) / remaining;
    // With 1200000 us remaining, the rounded-up division gives 3 repeats, so the clip lasts
    // 3600000 us.
    return Span{Time{remaining * repeats}, source_in};
  }
  // Other media cannot outlast its file: with 10 s of media, source_in at 8 s and a duration of 5
  // s, the clip gets 2 s.
  const std::int64_t length = args.duration ? std::min(args.duration->us, remaining) : remaining;
  return Span{Time{length}, source_in};
}

// As large as fits the canvas in the picture's own shape, centred.
void frame_in_own_shape(model::clip::Transform& box, const MediaRef& media,
                        const model::project::Aspect& aspect) {
  const auto [canvas_w, canvas_h] = aspect.sides();
  // Unknown or zero sides would leave no ratio to work with or divide by zero, so the box stays as
  // it was.
  if (!media.width || !media.height || *media.width == 0 || *media.height == 0 || canvas_w == 0 ||
      canvas_h == 0)
    return;
  const float a = static_cast<float>(*media.width) / static_cast<float>(*media.height);
  const float c = static_cast<float>(canvas_w) / static_cast<float>(canvas_h);
  float width = 1;
  float height = 1;
  // The longer direction fills the canvas and the other shrinks. A square picture on 16:9 sides
  // has a = 1 and c = 1.78, so the width becomes 0.5625, the height stays 1 and x is 0.21875.
  if (a > c)
    height = c / a;
  else
    width = a / c;
  box.x = (1 - width) / 2;
  box.y = (1 - height) / 2;
  box.width = width;
  box.height = height;
}

}  // namespace

Result run(const Project& project, const ClipAddFromMedia& args) {
  const MediaRef* media = find_media(project, args.media_id);
  if (!media) return std::unexpected(CoreError::not_found("media", args.media_id));
  const bool animated = logic::is_animated_picture(*media);

  auto placed = track_and_kind(project, args, *media, animated);
  if (!placed) return std::unexpected(std::move(placed.error()));
  const auto [track, kind] = *placed;

  auto span = media_span(args, *media, animated);
  if (!span) return std::unexpected(std::move(span.error()));
  if (span->length.us <= 0) return std::unexpected(CoreError::invalid("duration must be positive"));

  Clip clip = Clip::make(kind, track, args.start, span->length);
  // Stills keep the source start that Clip::make gave them; only media with a running time takes
  // its start and loop flag from here.
  if (media->kind != MediaKind::image) {
    clip.source_in = span->source_in;
    clip.looped = animated;
  }

  // A clip whose end passes the 64-bit range would be unreadable, wherever it goes.
  auto end = logic::checked_end(args.start, span->length);
  if (!end) return std::unexpected(std::move(end.error()));
  // A given lane is taken without looking for overlaps; its lock is tested near the end.
  if (args.lane_index) {
    clip.lane_index = *args.lane_index;
  } else {
    const Range range{args.start, *end};
    // Overlay tracks go above the clips they overlap in time, while the others take the first free
    // lane. A first video moved to Screen therefore takes the second way.
    auto lane = track == TrackKind::Broll || track == TrackKind::Images
                    ? project.timeline.lane_above_overlaps(track, range)
                    : project.timeline.first_free_lane(track, range);
    if (!lane) return std::unexpected(std::move(lane.error()));
    clip.lane_index = *lane;
  }
  clip.media_id = media->id;

  if (args.rect) {
    if (auto put = logic::put_in_rect(clip.transform, args.rect); !put)
      return std::unexpected(std::move(put.error()));
  } else if (kind == ClipKind::Broll && track == TrackKind::Broll) {
    // The track is tested as well as the kind, because a video moved to the main track also has
    // kind Broll and must not get this fit.
    clip.fit = model::clip::ContentFit{model::clip::ImageFit::cover, 0, 0};
  } else if (kind == ClipKind::Image && (media->kind == MediaKind::image || animated)) {
    frame_in_own_shape(clip.transform, *media, project.aspect);
  }

  if (args.volume) {
    const float v = *args.volume;
    // Negated so that NaN, which fails both comparisons, is refused too.
    if (!(v >= 0 && v <= 2)) return std::unexpected(CoreError::out_of_range("volume", 0, 2, v));
    clip.volume = v;
  }

  if (args.label) {
    std::string label = text::clean_name(*args.label);
    // A label that cleans up to nothing leaves the one from Clip::make in place.
    if (!label.empty()) clip.label = std::move(label);
  }

  // For other clip kinds these three settings are ignored without an error. Giving any one of them
  // creates the content, with cover as the fit unless another is named.
  if (kind == ClipKind::Image && (args.corner_radius || args.fit || args.shadow)) {
    model::clip::ImageContent look;
    look.fit = args.fit.value_or(model::clip::ImageFit::cover);
    const float radius = args.corner_radius.value_or(0);
    look.corner_radius = radius > 0 ? radius : 0;  // NaN gives 0
    look.shadow = args.shadow;
    clip.content = model::clip::ClipContent(std::move(look));
  }

  // Last, so a lane given in the call is checked as well as a chosen one.
  if (project.timeline.lane_locked(clip.track, clip.lane_index))
    return std::unexpected(CoreError::lane_locked(clip.track, clip.lane_index));

  edit::ChangeList out;
  edit::push_clip_added(out, std::move(clip));
  return out;
}

}  // namespace qm_core::commands::clip::clip_add_from_media
