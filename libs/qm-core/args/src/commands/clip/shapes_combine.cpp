/*
 * Describes the command that merges several shape layers into one path, with the enum that names
 * the ways to combine them. Both are static constants returned by reference.
 */
#include "qm/core/commands/clip/shapes_combine.hpp"

namespace qm_core::commands::clip::shapes_combine {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const CombineOp*) {
  // `subtract` depends on stacking, as the bottom shape is the one kept. `exclude` goes by odd and
  // even: a spot under two shapes is cut out, but one under three is filled.
  static constexpr rec::EnumValue values[] = {
      {"union", "Everything the shapes cover."},
      {"subtract", "The bottom shape with the others cut out of it."},
      {"intersect", "Only where all the shapes overlap."},
      {"exclude", "Where an odd number of shapes overlap (overlaps cut out)."},
      {"flatten", "One path holding all the outlines as they are."},
  };
  static constexpr auto desc =
      rec::enum_desc<CombineOp>("CombineOp", values, "How shapes combine (boolean operations).",
                                "qm_core::commands::clip::shapes_combine::CombineOp");
  return desc;
}

const rec::RecordDesc& describe(const ShapesCombine*) {
  using T = ShapesCombine;
  // Neither field has a default, since the command removes the other layers and so must be told
  // both which shapes and which operation. The minimum of two stands only in the help text here.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "The shapes (two or more)."),
      rec::field<&T::op>("op", rec::required, "How to combine them."),
  };
  static constexpr rec::RecordDesc desc{
      "ShapesCombine", fields,
      "Combines two or more shape layers into one path (Union, Subtract, Intersect,\nExclude "
      "or Flatten). The result takes the bottom shape's look, place in\nthe stack and time; "
      "the others are removed. Lines and arrows have no area and are\nleft out.",
      "qm_core::commands::clip::shapes_combine::ShapesCombine"};
  return desc;
}

}  // namespace qm_core::commands::clip::shapes_combine
