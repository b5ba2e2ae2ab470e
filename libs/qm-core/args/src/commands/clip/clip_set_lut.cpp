/*
 * Describes three grading commands: one sets a LUT, one sets a colour key, and one adds a color
 * layer that can start with both. In the two setters a value left out clears what is there, while
 * in the adding command it picks a default, so the same field flag carries a different meaning
 * from command to command. Each record sits in static storage next to its field table and is
 * returned by reference.
 */
#include "qm/core/commands/clip/clip_set_lut.hpp"

namespace qm_core::commands::clip::clip_set_lut {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipSetLut*) {
  using T = ClipSetLut;
  // A call with clip_ids alone is a clear, not a no-op; clip_set_focus reads an absent value the
  // other way, as unchanged.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required,
                               "Video, picture or color layers to change."),
      rec::field<&T::lut>("lut", rec::optional_defaulted,
                          "The LUT (an imported one); missing or null clears it."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetLut", fields,
      "Sets or clears the LUT on video, picture or color layers. The rest of each grade stays.",
      "qm_core::commands::clip::clip_set_lut::ClipSetLut"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetColorKey*) {
  using T = ClipSetColorKey;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "The color layer."),
      rec::field<&T::key>("key", rec::optional_defaulted, "The key; missing or null clears it."),
  };
  // The width is split round the middle: hue 120 with hue_width 60 selects 90 to 150, and hue 0
  // with the same width runs from 330 through 0 to 30. A colour has to pass the hue, saturation
  // and brightness ranges together.
  static constexpr rec::RecordDesc desc{
      "ClipSetColorKey", fields,
      "Sets or clears a color layer's colour key: with a key the layer grades only "
      "the\ncolours it selects (a hue range, a saturation range and a brightness range, "
      "all\nthree at once), times its masks. `hue` is the middle of the range in degrees (0 "
      "red,\n60 yellow, 120 green, 180 cyan, 240 blue, 300 magenta) and `hue_width` its "
      "whole\nwidth (360: every hue); `sat_*` and `luma_*` are 0–100; `softness` 0–100 fades "
      "the\nedges; `invert` selects everything else. A key that selects everything is stored "
      "as no key.",
      "qm_core::commands::clip::clip_set_lut::ClipSetColorKey"};
  return desc;
}

const rec::RecordDesc& describe(const ColorLayerAdd*) {
  using T = ColorLayerAdd;
  // Every field may be left out, so an empty call has a meaning: the layer then runs from the
  // beginning to the end of the timeline.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::start>("start", rec::optional_defaulted,
                            "Where it starts (default: the beginning)."),
      rec::field<&T::duration>("duration", rec::optional_defaulted,
                               "How long (default: to the end of the timeline)."),
      rec::field<&T::grade>(
          "grade", rec::optional_defaulted,
          "Its grade to start with: a look and sliders. Blur and fisheye don't apply."),
      rec::field<&T::lut>("lut", rec::optional_defaulted, "A LUT to start with (an imported one)."),
      rec::field<&T::key>("key", rec::optional_defaulted,
                          "A colour key to start with: the layer grades only the colours it "
                          "selects\n(see `clip_set_color_key`)."),
  };
  static constexpr rec::RecordDesc desc{
      "ColorLayerAdd", fields,
      "Adds a color layer: it grades every layer below it for its time on the timeline, "
      "and\nlands above all video and below Titles and Captions. Change it with "
      "`clip_set_lut`,\n`clip_modify` (`grade`, `opacity` for its strength), `keyframe_set` "
      "and\n`clip_set_fades`; `clip_move` and `clip_trim` as any clip; `lane_stack_set` "
      "changes\nwhat it grades.",
      "qm_core::commands::clip::clip_set_lut::ColorLayerAdd"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_set_lut
