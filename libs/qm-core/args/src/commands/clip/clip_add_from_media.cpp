/*
 * Describes the arguments of the command that places imported media on the timeline, and offers a
 * shortcut for building those arguments for a picture. The field table ties each public name to a
 * struct member through a member pointer fixed at compile time, and the description built from it
 * is static, so the returned reference stays valid after the call. The shortcut fills the struct
 * directly and doesn't go through the table.
 */
#include "qm/core/commands/clip/clip_add_from_media.hpp"

namespace qm_core::commands::clip::clip_add_from_media {

namespace rec = qm_core::rec;
using rec::optional_defaulted;
using rec::required;

const rec::RecordDesc& describe(const ClipAddFromMedia*) {
  using T = ClipAddFromMedia;
  // Defaults such as 5 s or volume 1 appear here only as help text, so a changed default needs
  // these words edited by hand. For a video, `source_in` at 2 s with a `duration` of 3 s asks for
  // seconds 2 to 5 of the file.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media_id>("media_id", required, "Media to place (must already be imported)."),
      rec::field<&T::track>("track", required, "Track to place it on."),
      rec::field<&T::lane_index>(
          "lane_index", optional_defaulted,
          "Lane within the track (default: a free lane; images go on top of what they cover)."),
      rec::field<&T::start>("start", required, "Timeline position, in microseconds."),
      rec::field<&T::duration>(
          "duration", optional_defaulted,
          "How long it lasts (images; default 5 s). Videos and audio use their length, or\n"
          "this much of it from `source_in` (only the good part, picked in the source\n"
          "preview)."),
      rec::field<&T::source_in>(
          "source_in", optional_defaulted,
          "Videos and audio: where in the file to start (default its beginning)."),
      rec::field<&T::rect>(
          "rect", optional_defaulted,
          "Where it sits on the canvas (default: pictures as large as fit in their own shape,\n"
          "centred; videos the whole canvas)."),
      rec::field<&T::corner_radius>("corner_radius", optional_defaulted,
                                    "Rounded corners in px at 1080p (images)."),
      rec::field<&T::fit>("fit", optional_defaulted, "Cover, contain or fill (images)."),
      rec::field<&T::shadow>("shadow", optional_defaulted, "Soft shadow (images)."),
      rec::field<&T::volume>("volume", optional_defaulted, "Audio volume 0–2 (default 1)."),
      rec::field<&T::label>("label", optional_defaulted,
                            "Name on the timeline (default: the media's)."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipAddFromMedia", fields, "Places a media file on the timeline as a new clip.",
      "qm_core::commands::clip::clip_add_from_media::ClipAddFromMedia"};
  return desc;
}

// Five floats follow the two times, with the radius before the rectangle, so swapped arguments
// still compile. Members not set here, among them `lane_index`, `fit` and `shadow`, keep the
// values a new struct has.
ClipAddFromMedia ClipAddFromMedia::picture(MediaId media_id, Time start, Time duration,
                                           float corner_radius, float x, float y, float width,
                                           float height) {
  ClipAddFromMedia args;
  args.media_id = media_id;
  args.track = model::clip::TrackKind::Images;
  args.start = start;
  args.duration = duration;
  args.corner_radius = corner_radius;
  args.rect = clip_add_content::CanvasRect{x, y, width, height};
  return args;
}

}  // namespace qm_core::commands::clip::clip_add_from_media
