/*
 * Describes the Follow record, which ties a layer to something tracked in a video clip's picture,
 * through one static table.
 */
#include "qm/core/model/clip/follow.hpp"

namespace qm_core::model::follow {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const Follow*) {
  // `target`, `region` and `at` are required together, since a box means nothing without its clip
  // and moment. A region of 0.25, 0.25, 0.5, 0.5 covers the middle of the picture. `at` counts
  // from the target's start, not the following layer's.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Follow::target>("target", rec::required,
                                  "The video clip whose picture it follows."),
      rec::field<&Follow::region>(
          "region", rec::required,
          "The box round what to follow, in that clip's own space (0–1 across and down "
          "its\npicture): x, y, width, height."),
      rec::field<&Follow::at>("at", rec::required,
                              "When the box was drawn, µs from the target clip's start."),
      rec::field<&Follow::size>("size", rec::defaulted,
                                "The layer grows and shrinks with the target."),
      rec::field<&Follow::turn>("turn", rec::defaulted, "The layer turns with the target."),
      rec::field<&Follow::smooth>(
          "smooth", rec::defaulted,
          "How much the path is evened out, 0 (as tracked) to 1 (very smooth)."),
  };
  static constexpr rec::RecordDesc desc{"Follow", fields, "What a layer follows, and how.",
                                        "qm_core::model::follow::Follow"};
  return desc;
}

}  // namespace qm_core::model::follow
