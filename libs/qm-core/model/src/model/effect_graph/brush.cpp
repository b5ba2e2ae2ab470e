/*
 * Describes a stamp-based brush as nested records: Brush refers to its tip, its pen pressure map
 * and an optional grain, and each of those has a table here. The help strings state ranges such as
 * 0–1, but as text: no table passes a limit along with them. A field with a skip rule is left out
 * when the rule is met, so the skipped value has to equal the field's default, or writing a brush
 * and reading it back would change it.
 */
#include "qm/core/model/effect_graph/brush.hpp"

namespace qm_core::model::effect_graph {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const BrushTip*) {
  // Position alone links a name to its BrushTip value, so a new tip belongs at the place its
  // enumerator has; an entry put in the middle by mistake would shift the names after it. Entries
  // with just a name carry no help text.
  static constexpr rec::EnumValue values[] = {
      {"round", "Soft round (hardness sets the edge)."},
      {"hard"},
      {"pencil"},
      {"marker"},
      {"chalk"},
      {"charcoal"},
      {"bristle"},
      {"ink"},
      {"watercolor"},
      {"spray"},
      {"splatter"},
      {"ember"},
      {"glint", "A lens glint: a bright core with four long rays and a soft halo (sparkles)."},
      {"heart", "A soft-edged heart."},
  };
  static constexpr auto desc = rec::enum_desc<BrushTip>(
      "BrushTip", values, "Built-in brush tips (textures made once on the GPU device).",
      "qm_core::model::effect_graph::BrushTip");
  return desc;
}

const rec::EnumDesc& describe(const GrainTexture*) {
  static constexpr rec::EnumValue values[] = {{"paper"}, {"canvas"}, {"noise"}};
  static constexpr auto desc =
      rec::enum_desc<GrainTexture>("GrainTexture", values, "Paper textures dry brushes catch.",
                                   "qm_core::model::effect_graph::GrainTexture");
  return desc;
}

const rec::RecordDesc& describe(const BrushGrain*) {
  // The grain is fixed to the canvas and not to the stamp, so two strokes with the same grain
  // settings meet the same texture where they cross.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&BrushGrain::texture>("texture", rec::defaulted, "Which texture."),
      rec::field<&BrushGrain::scale>("scale", rec::defaulted, "Its size (1 = as made)."),
      rec::field<&BrushGrain::amount>("amount", rec::defaulted, "How much it shows, 0–1."),
  };
  static constexpr rec::RecordDesc desc{"BrushGrain", fields,
                                        "A grain the brush catches, fixed to the canvas.",
                                        "qm_core::model::effect_graph::BrushGrain"};
  return desc;
}

const rec::RecordDesc& describe(const PressureMap*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&PressureMap::size>("size", rec::defaulted, "Size."),
      rec::field<&PressureMap::opacity>("opacity", rec::defaulted, "Opacity."),
      rec::field<&PressureMap::flow>("flow", rec::defaulted, "Flow."),
  };
  static constexpr rec::RecordDesc desc{"PressureMap", fields, "What pen pressure changes.",
                                        "qm_core::model::effect_graph::PressureMap"};
  return desc;
}

const rec::RecordDesc& describe(const Brush*) {
  using B = Brush;
  // Spacing and scatter are shares of the diameter, so they grow with `size`: at size 40 a spacing
  // of 0.25 puts stamps 10 apart, and a scatter of 2 means a spread of 80. The tapers are shares
  // of the stroke instead: a `taper_start` of 0.25 thins its first quarter. `flow` acts on each
  // stamp while `opacity` caps the stroke, so overlapping stamps build up towards that cap. A set
  // `tip_asset` takes the place of `tip`; it and `grain` are skipped while empty.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&B::tip>("tip", rec::defaulted, "The tip."),
      rec::field<&B::tip_asset>("tip_asset", rec::optional_defaulted,
                                "A picture asset to use as the tip instead (its brightness).",
                                rec::skip_none),
      rec::field<&B::size>("size", rec::defaulted, "Diameter, px at 1080."),
      rec::field<&B::hardness>("hardness", rec::defaulted, "Edge, 0 (soft) – 1 (hard)."),
      rec::field<&B::spacing>("spacing", rec::defaulted, "Gap between stamps, share of the size."),
      rec::field<&B::flow>("flow", rec::defaulted, "How much each stamp lays down, 0–1."),
      rec::field<&B::opacity>("opacity", rec::defaulted, "The stroke's most opacity, 0–1."),
      rec::field<&B::angle>("angle", rec::defaulted, "Tip angle, degrees."),
      rec::field<&B::roundness>("roundness", rec::defaulted, "Tip roundness, 0.05–1."),
      rec::field<&B::follow>("follow", rec::defaulted, "The tip turns with the stroke.",
                             rec::skip_false),
      rec::field<&B::scatter>("scatter", rec::defaulted,
                              "Stamps spread across the stroke, share of the size (0–4)."),
      rec::field<&B::count>("count", rec::defaulted, "Stamps at each step, 1–16."),
      rec::field<&B::size_jitter>("size_jitter", rec::defaulted, "Random size, 0–1."),
      rec::field<&B::angle_jitter>("angle_jitter", rec::defaulted,
                                   "Random turn, 0–1 (1 = any angle)."),
      rec::field<&B::opacity_jitter>("opacity_jitter", rec::defaulted, "Random opacity, 0–1."),
      rec::field<&B::pressure>("pressure", rec::defaulted, "What pen pressure changes."),
      rec::field<&B::taper_start>("taper_start", rec::defaulted,
                                  "Thin at the start, share of the stroke 0–1."),
      rec::field<&B::taper_end>("taper_end", rec::defaulted, "Thin at the end."),
      rec::field<&B::grain>("grain", rec::optional_defaulted, "A paper grain the brush catches.",
                            rec::skip_none),
      rec::field<&B::wet>("wet", rec::defaulted, "Darker edges, as watercolour, 0–1."),
      rec::field<&B::seed>("seed", rec::defaulted, "Picks a different random pattern."),
  };
  static constexpr rec::RecordDesc desc{
      "Brush", fields, "A brush (stamp based: the tip is stamped along the stroke).",
      "qm_core::model::effect_graph::Brush"};
  return desc;
}

}  // namespace qm_core::model::effect_graph
