/*
 * Gives an effect's assets and shader parameters a data description that generic record code can
 * walk: key names, which keys may be missing, and help text. Each overload of describe is picked
 * by its pointer type alone; the pointer is unnamed and not read. The tables are static constexpr,
 * so they are built at compile time and the returned references stay valid for the whole run.
 */
#include "qm/core/model/effect_graph/asset.hpp"

namespace qm_core::model::effect_graph {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const AssetKind*) {
  // The entries name no enumerator, so only their order can tie a text to a value: it has to match
  // the order of AssetKind.
  static constexpr rec::EnumValue values[] = {
      {"image", "A still (PNG, JPEG, WebP)."},
      {"video", "A video (it plays from the layer's start)."},
  };
  static constexpr auto desc = rec::enum_desc<AssetKind>("AssetKind", values, "What an asset is.",
                                                         "qm_core::model::effect_graph::AssetKind");
  return desc;
}

const rec::RecordDesc& describe(const EffectAsset*) {
  // `duration` and `size` are skipped while they hold nothing, so an image needs no length key.
  // `id`, `kind` and `file` have no fallback.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&EffectAsset::id>("id", rec::required, "What layers call it."),
      rec::field<&EffectAsset::kind>("kind", rec::required, "Picture or video."),
      rec::field<&EffectAsset::file>("file", rec::required,
                                     "Where it is: inside the package (`assets/plate.mp4`), or "
                                     "the copy on this computer\nonce the effect is in a project."),
      rec::field<&EffectAsset::duration>("duration", rec::optional_defaulted, "A video's length.",
                                         rec::skip_none),
      rec::field<&EffectAsset::size>("size", rec::optional_defaulted, "Pixels across and down.",
                                     rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "EffectAsset", fields,
      "An image or video packaged with the effect (`assets/` in the `.qmtransition` zip).",
      "qm_core::model::effect_graph::EffectAsset"};
  return desc;
}

const rec::RecordDesc& describe(const ShaderParam*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ShaderParam::name>("name", rec::required, "A WGSL identifier."),
      rec::field<&ShaderParam::value>("value", rec::required, "Its value across the transition."),
      rec::field<&ShaderParam::min>("min", rec::defaulted, "The Lab slider's low end."),
      rec::field<&ShaderParam::max>("max", rec::defaulted, "The Lab slider's high end."),
  };
  static constexpr rec::RecordDesc desc{"ShaderParam", fields,
                                        "A named value a shader reads as `u.<name>`.",
                                        "qm_core::model::effect_graph::ShaderParam"};
  return desc;
}

}  // namespace qm_core::model::effect_graph
