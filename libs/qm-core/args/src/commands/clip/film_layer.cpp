/*
 * Describes the commands that add a Film layer and change its look afterwards. Each overload
 * returns a static record whose field table is fixed at compile time. The edit record covers look,
 * variant and strength only; time and fades are left to the general clip commands that the first
 * record's text names.
 */
#include "qm/core/commands/clip/film_layer.hpp"

namespace qm_core::commands::clip::film_layer {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const FilmLayerAdd*) {
  using T = FilmLayerAdd;
  // Only `look` is marked required, so the time can come from several places: an explicit `start`
  // and `duration`, the clip in `over`, or the defaults in the texts.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::look>("look", rec::required, "Which look."),
      rec::field<&T::variant>("variant", rec::optional_defaulted,
                              "Which of its variants, 0–3 (default 0)."),
      rec::field<&T::amount>("amount", rec::optional_defaulted, "How strong, 0–1 (default 1)."),
      rec::field<&T::over>("over", rec::optional_defaulted, "The clip whose time it covers."),
      rec::field<&T::start>("start", rec::optional_defaulted,
                            "Where it starts (default: the playhead's clip, or the beginning)."),
      rec::field<&T::duration>("duration", rec::optional_defaulted,
                               "How long (default: the clip's length, else 5 s)."),
  };
  static constexpr rec::RecordDesc desc{
      "FilmLayerAdd", fields,
      "Adds a Film layer: a film look over every layer below it for its time on "
      "the\ntimeline, above all video and below Titles and Captions. With `over`, it "
      "covers\nthat clip's time. Change it with `film_layer_set`; `clip_modify` "
      "(`opacity`),\n`clip_set_fades`, `clip_move` and `clip_trim` as any clip.",
      "qm_core::commands::clip::film_layer::FilmLayerAdd"};
  return desc;
}

const rec::RecordDesc& describe(const FilmLayerSet*) {
  using T = FilmLayerSet;
  // `variant` is tied to `look`: if a layer on variant 3 is given a look that has only variants 0
  // and 1, and no new variant is sent, it starts from 0. An edit of `amount` alone touches
  // neither.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "The Film layer."),
      rec::field<&T::look>("look", rec::optional_defaulted, "Which look."),
      rec::field<&T::variant>(
          "variant", rec::optional_defaulted,
          "Which of its variants, 0–3 (a new look without one by that number starts\nfrom 0)."),
      rec::field<&T::amount>("amount", rec::optional_defaulted, "How strong, 0–1."),
  };
  static constexpr rec::RecordDesc desc{"FilmLayerSet", fields,
                                        "Changes a Film layer's look, variant or strength.",
                                        "qm_core::commands::clip::film_layer::FilmLayerSet"};
  return desc;
}

}  // namespace qm_core::commands::clip::film_layer
