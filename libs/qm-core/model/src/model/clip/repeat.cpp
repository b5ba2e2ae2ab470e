/*
 * Describes how a layer can be shaped by another layer or repeated as a run of copies. TrackMatte
 * names the matte layer and a MatteMode says which part of it lets the layer show, while Repeater
 * holds per-step amounts that copies_at adds up into places, turns, sizes and opacities. The
 * tables only describe: copies_at is where a Repeater's numbers are limited.
 */
#include "qm/core/model/clip/repeat.hpp"

namespace qm_core::model::effect_graph {

namespace rec = qm_core::rec;

// Two choices in one list: whether the matte is read by its coverage or its brightness, and
// whether that is taken straight or inverted. Where the matte is fully opaque, alpha shows the
// layer and alpha_inverted hides it.
const rec::EnumDesc& describe(const MatteMode*) {
  static constexpr rec::EnumValue values[] = {
      {"alpha", "Shows where the matte is."},
      {"alpha_inverted", "Shows where the matte isn't."},
      {"luma", "Shows where the matte is bright."},
      {"luma_inverted", "Shows where the matte is dark."},
  };
  static constexpr auto desc = rec::enum_desc<MatteMode>(
      "MatteMode", values, "How a matte layer shows or hides the layer that uses it.",
      "qm_core::model::effect_graph::MatteMode");
  return desc;
}

}  // namespace qm_core::model::effect_graph

namespace qm_core::model::motion_tools {

namespace rec = qm_core::rec;

// Decides the stacking only: copies_at doesn't read order, so places and fading are the same both
// ways.
const rec::EnumDesc& describe(const RepeaterOrder*) {
  static constexpr rec::EnumValue values[] = {
      {"below", "Under the layer: the layer stays on top (a trail, a stack of cards)."},
      {"above", "Over the layer: the last copy is on top."},
  };
  static constexpr auto desc =
      rec::enum_desc<RepeaterOrder>("RepeaterOrder", values, "Where the copies go in the stack.",
                                    "qm_core::model::motion_tools::RepeaterOrder");
  return desc;
}

// Keep this in step with copies_at: 0–36 is its clamp on copies, and end_opacity is keyed under
// the shorter name repeater_opacity. With offset_x 100, offset_y 0 and rotation 90, four copies
// land at (100, 0), (100, 100), (0, 100) and back at (0, 0), which shows how the steps close into
// a circle.
const rec::RecordDesc& describe(const Repeater*) {
  using R = Repeater;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::copies>("copies", rec::defaulted, "Copies besides the layer (0–36)."),
      rec::field<&R::offset_x>("offset_x", rec::defaulted,
                               "Each copy's move across from the one before, px at 1080p (turned "
                               "with the copies)."),
      rec::field<&R::offset_y>("offset_y", rec::defaulted,
                               "Each copy's move down from the one before, px at 1080p."),
      rec::field<&R::rotation>("rotation", rec::defaulted,
                               "Each copy's turn from the one before, degrees."),
      rec::field<&R::scale>("scale", rec::defaulted,
                            "Each copy's size against the one before (1 = the same, 0.9 = 10% "
                            "smaller)."),
      rec::field<&R::end_opacity>("end_opacity", rec::defaulted,
                                  "The last copy's opacity against the layer's, 0–1 (the ones "
                                  "between fade evenly)."),
      rec::field<&R::order>("order", rec::defaulted,
                            "Copies under the layer (default) or over it."),
  };
  static constexpr rec::RecordDesc desc{
      "Repeater", fields,
      "Copies of a layer, each one step further than the one before: moved by `offset`,\nturned "
      "by `rotation` and scaled by `scale` (the steps add up, so an offset with a turn\nmakes a "
      "circle or a spiral), and faded towards `end_opacity`. Every number is "
      "keyable\n(`repeater_copies`, `repeater_offset_x`, `repeater_offset_y`, "
      "`repeater_rotation`,\n`repeater_scale`, `repeater_opacity`); a fractional count fades the "
      "last copy in.",
      "qm_core::model::motion_tools::Repeater"};
  return desc;
}

// mode can be left out but source can't, as a matte without a layer has nothing to read.
const rec::RecordDesc& describe(const TrackMatte*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&TrackMatte::source>("source", rec::required, "The matte layer."),
      rec::field<&TrackMatte::mode>(
          "mode", rec::defaulted,
          "How it's read: where it is (alpha), where it isn't (alpha "
          "inverted), where it's\nbright (luma) or dark (luma inverted)."),
  };
  static constexpr rec::RecordDesc desc{
      "TrackMatte", fields,
      "Track matte: another layer (usually the one just above) shapes where this one "
      "shows.\nThat layer is hidden: it's used only as the matte.",
      "qm_core::model::motion_tools::TrackMatte"};
  return desc;
}

}  // namespace qm_core::model::motion_tools
