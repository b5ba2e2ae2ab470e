/*
 * Describes the choices that layer content is built from: fits, gradients, noise kinds, shapes,
 * pen paths and painted strokes. The enum tables pair names with values by order, so they have to
 * follow their enums. The record tables bind each key to a member pointer, so their order can
 * differ from the struct's without mixing up values. The strings are what saved effects contain: a
 * C++ member can be renamed freely, but a changed key or enum name no longer matches older files.
 */
#include "qm/core/model/effect_graph/drawing.hpp"

namespace qm_core::model::effect_graph {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const MediaFit*) {
  // For a square picture on a 1920×1080 canvas, `cover` scales it to 1920×1920 and loses 840 rows,
  // `contain` gives 1080×1080 and leaves 840 columns free, and `stretch` gives 1920×1080 and
  // distorts it.
  static constexpr rec::EnumValue values[] = {
      {"cover", "Fills it, cutting the edges that don't fit."},
      {"contain", "Fits inside it."},
      {"stretch", "Stretched to it."},
  };
  static constexpr auto desc =
      rec::enum_desc<MediaFit>("MediaFit", values, "How a media layer fills the canvas.",
                               "qm_core::model::effect_graph::MediaFit");
  return desc;
}

const rec::EnumDesc& describe(const GradientShape*) {
  static constexpr rec::EnumValue values[] = {{"linear"}, {"radial"}, {"angular"}, {"diamond"}};
  static constexpr auto desc =
      rec::enum_desc<GradientShape>("GradientShape", values, "A gradient's shape.",
                                    "qm_core::model::effect_graph::GradientShape");
  return desc;
}

const rec::RecordDesc& describe(const EffectGradientStop*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&EffectGradientStop::at>("at", rec::required, "Where, 0–1 along it."),
      rec::field<&EffectGradientStop::color>("color", rec::required, "`#RRGGBB`."),
      rec::field<&EffectGradientStop::alpha>("alpha", rec::defaulted, "0–1."),
  };
  static constexpr rec::RecordDesc desc{"EffectGradientStop", fields, "A gradient colour stop.",
                                        "qm_core::model::effect_graph::EffectGradientStop"};
  return desc;
}

const rec::EnumDesc& describe(const NoiseKind*) {
  static constexpr rec::EnumValue values[] = {
      {"fbm", "Soft clouds."},
      {"turbulence", "Billowing, folded."},
      {"ridged", "Sharp ridges, like veins or cracks."},
      {"cellular", "Cells, like stone or foam."},
      {"value", "Blocky."},
  };
  static constexpr auto desc = rec::enum_desc<NoiseKind>("NoiseKind", values, "Kinds of noise.",
                                                         "qm_core::model::effect_graph::NoiseKind");
  return desc;
}

const rec::EnumDesc& describe(const EffectShapeKind*) {
  static constexpr rec::EnumValue values[] = {
      {"rect"}, {"ellipse"}, {"polygon"}, {"star"}, {"ring"}, {"path", "A pen path (`path`)."},
  };
  static constexpr auto desc = rec::enum_desc<EffectShapeKind>(
      "EffectShapeKind", values, "Shapes.", "qm_core::model::effect_graph::EffectShapeKind");
  return desc;
}

const rec::RecordDesc& describe(const EffectPathPoint*) {
  using P = EffectPathPoint;
  // Handles are offsets from the point and not canvas positions: a point at (0.5, 0.5) with an
  // outgoing handle of (0.1, 0) has its control point at (0.6, 0.5). Moving a point therefore
  // takes its handles along, and a zero handle lies on the point itself.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&P::x>("x", rec::required, "x."),
      rec::field<&P::y>("y", rec::required, "y."),
      rec::field<&P::in_x>("in_x", rec::defaulted, "Incoming handle."),
      rec::field<&P::in_y>("in_y", rec::defaulted, "Incoming handle."),
      rec::field<&P::out_x>("out_x", rec::defaulted, "Outgoing handle."),
      rec::field<&P::out_y>("out_y", rec::defaulted, "Outgoing handle."),
  };
  static constexpr rec::RecordDesc desc{
      "EffectPathPoint", fields,
      "A pen path point with its bézier handles (shares of the canvas; handles relative to\nthe "
      "point).",
      "qm_core::model::effect_graph::EffectPathPoint"};
  return desc;
}

const rec::EnumDesc& describe(const PaintTiming*) {
  // With four equally long strokes and `reveal` at 0.5, `together` shows the first half of each
  // stroke, while `one_by_one` shows the first two complete and the others not yet begun.
  // `as_painted` depends on the times stored in the strokes.
  static constexpr rec::EnumValue values[] = {
      {"as_painted", "In the order and at the speed they were painted."},
      {"together", "Every stroke along its own length at once."},
      {"one_by_one", "Each stroke in turn, with an equal share."},
  };
  static constexpr auto desc = rec::enum_desc<PaintTiming>(
      "PaintTiming", values, "How a paint layer's `reveal` plays its strokes.",
      "qm_core::model::effect_graph::PaintTiming");
  return desc;
}

const rec::RecordDesc& describe(const Stroke*) {
  // The five numbers of a point have no keys, so their order is the format: 0.5, 0.5, 1, 0, 0.2 is
  // the canvas middle at full pressure, without tilt, 0.2 seconds into the stroke. Times restart
  // with each stroke, and `pause` joins them up: if the first stroke lasts 2 seconds and the
  // second has a pause of 0.5, the second begins at 2.5 and its point at 0.2 falls at 2.7.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Stroke::brush>("brush", rec::required, "The brush."),
      rec::field<&Stroke::color>("color", rec::defaulted, "`#RRGGBB`."),
      rec::field<&Stroke::erase>("erase", rec::defaulted, "Paints away instead (inside its layer).",
                                 rec::skip_false),
      rec::field<&Stroke::points>("points", rec::required,
                                  "Points, five numbers each: x, y (shares of the canvas), "
                                  "pressure 0–1, tilt 0–1,\nseconds since the stroke began."),
      rec::field<&Stroke::pause>("pause", rec::defaulted,
                                 "Seconds after the previous stroke ended that this one began "
                                 "(for `as_painted`)."),
  };
  static constexpr rec::RecordDesc desc{"Stroke", fields, "One brush stroke.",
                                        "qm_core::model::effect_graph::Stroke"};
  return desc;
}

}  // namespace qm_core::model::effect_graph
