#include "qm/core/model/clip/preset_vars.hpp"

namespace qm_core::model::preset {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const VarKind*) {
  static constexpr rec::EnumValue values[] = {
      {"text"}, {"colour"}, {"media"}, {"number"}, {"toggle"}, {"choice"},
  };
  static constexpr auto desc =
      rec::enum_desc<VarKind>("VarKind", values, {}, "qm_core::model::preset::VarKind");
  return desc;
}

const rec::EnumDesc& describe(const VarField*) {
  static constexpr rec::EnumValue values[] = {
      {"text"},   {"color"}, {"stroke"},  {"media"}, {"size"},  {"opacity"},
      {"radius"}, {"blur"},  {"visible"}, {"font"},  {"align"},
  };
  static constexpr auto desc =
      rec::enum_desc<VarField>("VarField", values, {}, "qm_core::model::preset::VarField");
  return desc;
}

const rec::RecordDesc& describe(const VarBinding*) {
  using B = VarBinding;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&B::name>("name", rec::required),
      rec::field<&B::label>("label", rec::required),
      rec::field<&B::kind>("kind", rec::required),
      rec::field<&B::field>("field", rec::required),
      rec::field<&B::value>("value", rec::defaulted),
      rec::field<&B::max>("max", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&B::range>("range", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&B::options>("options", rec::defaulted, {}, rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{
      "VarBinding", fields,
      "A saved preset's variable as a layer it sets keeps it, once the preset is added: "
      "its\ndefinition, the property it sets on this layer and its value now.",
      "qm_core::model::preset::VarBinding"};
  return desc;
}

}  // namespace qm_core::model::preset
