/*
 * Describes a layer's In, Out and Combo animations to the rec layer, with one static descriptor
 * per record chosen by pointer type.
 */
#include "qm/core/model/clip/layer_anim.hpp"

namespace qm_core::model::layer_anim {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const LayerAnim*) {
  // The preset is looked up by name when LayerAnims::apply runs, and a name found in neither of
  // its tables leaves the transform as it was.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&LayerAnim::preset>("preset", rec::required,
                                     "Which one (see `IN_OUT` and `COMBO`)."),
      rec::field<&LayerAnim::duration>(
          "duration", rec::defaulted,
          "How long it plays (a Combo: one cycle). In and Out take at most half the layer."),
  };
  static constexpr rec::RecordDesc desc{"LayerAnim", fields, "One preset animation.",
                                        "qm_core::model::layer_anim::LayerAnim"};
  return desc;
}

const rec::RecordDesc& describe(const LayerAnims*) {
  // The three are independent, and a Combo runs alongside the others. When In and Out are both
  // set, each is held to half the layer, so the two do not overlap.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&LayerAnims::in>("in", rec::optional_defaulted, "Plays as the layer begins.",
                                  rec::skip_none),
      rec::field<&LayerAnims::out>("out", rec::optional_defaulted, "Plays as the layer ends.",
                                   rec::skip_none),
      rec::field<&LayerAnims::combo>("combo", rec::optional_defaulted,
                                     "Loops all through the layer.", rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"LayerAnims", fields, "A layer's In, Out and Combo.",
                                        "qm_core::model::layer_anim::LayerAnims"};
  return desc;
}

}  // namespace qm_core::model::layer_anim
