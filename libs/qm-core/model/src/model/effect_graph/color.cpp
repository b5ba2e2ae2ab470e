/*
 * Describes a colour that is either fixed or changes over a transition. ColorValue chooses between
 * a plain string and a KeyedColor record, which holds a fallback colour and its ColorKey entries.
 */
#include "qm/core/model/effect_graph/color.hpp"

namespace qm_core::model::effect_graph {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ColorKey*) {
  // `ease` belongs to the key a span starts from: with keys at 0.2 and 0.8, the first key's ease
  // shapes the whole way between them.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ColorKey::at>("at", rec::required, "Where, 0–1."),
      rec::field<&ColorKey::value>("value", rec::required, "`#RRGGBB`."),
      rec::field<&ColorKey::ease>("ease", rec::defaulted, "How it travels to the next key."),
  };
  static constexpr rec::RecordDesc desc{"ColorKey", fields,
                                        "A colour at a point of the transition.",
                                        "qm_core::model::effect_graph::ColorKey"};
  return desc;
}

const rec::RecordDesc& describe(const KeyedColor*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&KeyedColor::value>("value", rec::required, "The colour when there are no keys."),
      rec::field<&KeyedColor::keys>("keys", rec::defaulted, "Keys in progress order."),
  };
  static constexpr rec::RecordDesc desc{"KeyedColor", fields, "Colour keys.",
                                        "qm_core::model::effect_graph::KeyedColor"};
  return desc;
}

const rec::VariantDesc& describe(const ColorValue*) {
  // No key names the chosen alternative, so its shape has to: `#FF8800` is Plain, a record with a
  // `value` is Keyed even when it has no keys. A further alternative would need a shape of its
  // own.
  static constexpr rec::AltDesc alts[] = {
      rec::newtype_alt<std::string>("Plain", "One colour all the way."),
      rec::newtype_alt<KeyedColor>("Keyed", "Keyed colours."),
  };
  static constexpr auto desc = rec::untagged<ColorValue>(
      "ColorValue", alts, "A colour: `#RRGGBB`, or keys across the transition.",
      "qm_core::model::effect_graph::ColorValue");
  return desc;
}

}  // namespace qm_core::model::effect_graph
