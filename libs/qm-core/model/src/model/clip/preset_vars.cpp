/*
 * Describes a preset variable in three parts: the kind of value it holds, the layer property it
 * sets, and the binding that joins the two on a layer. VarBinding keeps its value in one field
 * whatever the kind, so kind says how to read it and field says where it goes. The tables are
 * compile-time statics chosen by the argument's pointer type.
 */
#include "qm/core/model/clip/preset_vars.hpp"

namespace qm_core::model::preset {

namespace rec = qm_core::rec;

// These texts are also the rules for a binding's value: a number is kept as the text 64. Mind the
// spelling, colour here against color in VarField.
const rec::EnumDesc& describe(const VarKind*) {
  static constexpr rec::EnumValue values[] = {
      {"text", "Words."},
      {"colour", "`#RRGGBB`."},
      {"media", "A picture or video file (its path)."},
      {"number", "A number, as text (`64`), inside `range` when it has one."},
      {"toggle", "On or off, as the text `true` or `false`."},
      {"choice", "One of `options`."},
  };
  static constexpr auto desc = rec::enum_desc<VarKind>("VarKind", values, "What a variable holds.",
                                                       "qm_core::model::preset::VarKind");
  return desc;
}

// The bracketed word is the kind that goes with the property: size, opacity, radius and blur take
// a number, visible a toggle, font and align a choice. Entries hold no enumerator, so keep the
// list in step with VarField.
const rec::EnumDesc& describe(const VarField*) {
  static constexpr rec::EnumValue values[] = {
      {"text", "A text layer's words."},
      {"color", "A text layer's colour, or a shape's fill."},
      {"stroke", "A shape's stroke."},
      {"media", "A picture or video layer's file."},
      {"size", "A text layer's size, px at 1080p (number)."},
      {"opacity", "A layer's opacity, 0–100 % (number)."},
      {"radius", "A shape's corner radius, px at 1080p (number)."},
      {"blur", "A shape's background blur, px at 1080p (number)."},
      {"visible", "Whether a layer shows (toggle): off makes it fully see-through."},
      {"font", "A text layer's font (choice of font names)."},
      {"align", "A text layer's alignment: `left`, `center` or `right` (choice)."},
  };
  static constexpr auto desc = rec::enum_desc<VarField>(
      "VarField", values, "The property a variable sets.", "qm_core::model::preset::VarField");
  return desc;
}

// An opacity variable would have kind number, field opacity, a value such as 64 and a range such
// as 0 to 100. max, range and options serve only some kinds, so they carry skip rules for when
// they're unset or empty.
const rec::RecordDesc& describe(const VarBinding*) {
  using B = VarBinding;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&B::name>("name", rec::required, "The name agents fill it by."),
      rec::field<&B::label>("label", rec::required, "What it is, for people."),
      rec::field<&B::kind>("kind", rec::required, "What it holds."),
      rec::field<&B::field>("field", rec::required, "The property it sets on this layer."),
      rec::field<&B::value>(
          "value", rec::defaulted,
          "Its value now (a media variable: the media id, or blank as designed)."),
      rec::field<&B::max>("max", rec::optional_defaulted, "Longest text.", rec::skip_none),
      rec::field<&B::range>("range", rec::optional_defaulted, "Lowest and highest number.",
                            rec::skip_none),
      rec::field<&B::options>("options", rec::defaulted, "What a choice offers.", rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{
      "VarBinding", fields,
      "A saved preset's variable as a layer it sets keeps it, once the preset is added: "
      "its\ndefinition, the property it sets on this layer and its value now.",
      "qm_core::model::preset::VarBinding"};
  return desc;
}

}  // namespace qm_core::model::preset
