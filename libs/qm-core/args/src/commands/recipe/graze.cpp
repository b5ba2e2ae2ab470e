/*
 * Describes the command for a camera tour across a tilted picture, and the points the tour stops
 * at. `ShotGrazeTour` carries a list of `Spot` values in `spots`, whose order is the order of the
 * visit. Both descriptors are static compile-time data; the camera movement itself is not worked
 * out here.
 */
#include "qm/core/commands/recipe/graze.hpp"

namespace qm_core::commands::recipe::graze {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const Spot*) {
  using T = Spot;
  // Both coordinates are required, so a spot cannot leave one out to mean the middle. They are
  // fractions of the picture, not pixels: x 0.5 and y 0.25 is halfway across and a quarter of the
  // way down, whatever the picture's size.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::x>("x", rec::required, "Across, 0 (left) to 1 (right)."),
      rec::field<&T::y>("y", rec::required, "Down, 0 (top) to 1 (bottom)."),
  };
  static constexpr rec::RecordDesc desc{"Spot", fields,
                                        "A point on the picture to visit, 0–1 across and down.",
                                        "qm_core::commands::recipe::graze::Spot"};
  return desc;
}

const rec::RecordDesc& describe(const ShotGrazeTour*) {
  using T = ShotGrazeTour;
  // No field is marked required, because the source can come from either `media_id` or `clip_id`
  // and a single entry cannot express that choice; it is stated in words only. The source also
  // decides the timing: `start` and the 5 s default apply with `media_id`, while a clip keeps its
  // own start and length. For `zoom`, a larger number is closer: at 4.5 the picture is 4.5 canvas
  // widths wide, so, leaving the tilt aside, about 1/4.5 or 22% of its width fits on the canvas at
  // once.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media_id>("media_id", rec::optional_defaulted,
                               "The picture to tour (an imported image)."),
      rec::field<&T::clip_id>("clip_id", rec::optional_defaulted,
                              "Or an image clip already on the timeline."),
      rec::field<&T::start>("start", rec::defaulted,
                            "Where it starts (with `media_id`; a clip keeps its start)."),
      rec::field<&T::duration>("duration", rec::optional_defaulted,
                               "How long (default 5 s; a clip keeps its length)."),
      rec::field<&T::spots>("spots", rec::defaulted,
                            "Spots to visit in order (default three across the picture)."),
      rec::field<&T::tilt>(
          "tilt", rec::optional_defaulted,
          "How far it leans back, degrees (default 38; more = lower, more dramatic)."),
      rec::field<&T::zoom>(
          "zoom", rec::optional_defaulted,
          "How close the camera is: the picture's width in canvas widths (default 4.5)."),
      rec::field<&T::focus>("focus", rec::optional_defaulted,
                            "Depth of field blur, px at 1080p (default 18)."),
  };
  // The choice between `media_id` and `clip_id` is explained here for the command as a whole, so a
  // new kind of source needs this text changed as well as a new entry in `fields`.
  static constexpr rec::RecordDesc desc{
      "ShotGrazeTour", fields,
      "Adds a graze tour of a picture: tilted back in 3D, a camera skims across it and\n"
      "stops on each of `spots` in turn, with a narrow band in focus (depth of field) and\n"
      "a defocus and slide between spots, framed by a vignette. Give `media_id` (an\n"
      "imported image or video: a screenshot, a Figma frame, a screen recording) or\n"
      "`clip_id` (a picture or video layer already on the timeline, which becomes the tour).",
      "qm_core::commands::recipe::graze::ShotGrazeTour"};
  return desc;
}

}  // namespace qm_core::commands::recipe::graze
