/*
 * Describes the command that gives a path shape its outlines over time, and the key record that
 * holds one such outline with its time and easing. The command carries the whole list of keys, so
 * it replaces what was there, and an empty list removes the morph.
 */
#include "qm/core/commands/clip/shape_morph.hpp"

namespace qm_core::commands::clip::shape_morph {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ShapeKey*) {
  using T = ShapeKey;
  // `easing` belongs to the stretch after a key: with keys at 0 and 1 s, the first key's easing
  // shapes the change between them.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::time>("time", rec::required, "Time from the clip's start."),
      rec::field<&T::path>(
          "path", rec::required,
          "The outline then: SVG path data in the shape's view box units (it may reach\noutside "
          "the view box: the shape's box is refitted round every key)."),
      rec::field<&T::easing>("easing", rec::defaulted,
                             "How it travels to the next key (default ease_in_out)."),
  };
  static constexpr rec::RecordDesc desc{"ShapeKey", fields,
                                        "One shape key as the command takes it.",
                                        "qm_core::commands::clip::shape_morph::ShapeKey"};
  return desc;
}

const rec::RecordDesc& describe(const ShapeMorphSet*) {
  using T = ShapeMorphSet;
  // `keys` is required even though it may be empty, so taking the keys off has to be asked for and
  // cannot happen by forgetting the field. The order of the list does not matter, as each key
  // carries its time.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>(
          "clip_id", rec::required,
          "A path shape (pen, pencil, or `clip_add_shape` with `shape: \"path\"`)."),
      rec::field<&T::keys>("keys", rec::required, "Its keys, in any order."),
  };
  static constexpr rec::RecordDesc desc{
      "ShapeMorphSet", fields,
      "Sets a path shape's keys: its outline at each time, morphing from one to the next "
      "(a\nblob breathing, a facet catching the light, an icon turning into another). Keys "
      "built\nthe same way (the same commands in the same order, as when one is the other "
      "with its\npoints moved) morph point for point, curves and all; others morph as outlines "
      "of\nstraight segments. An empty list takes the keys off. The shape's box is refitted "
      "round\nall of its keys, without moving what is drawn.",
      "qm_core::commands::clip::shape_morph::ShapeMorphSet"};
  return desc;
}

}  // namespace qm_core::commands::clip::shape_morph
