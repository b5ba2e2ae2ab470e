/*
 * Describes the commands that rig a still image with bones, pose them and rebuild the mesh that
 * follows them. A rig set by ClipSetSkeleton comes first, because the other three work on a layer
 * that already has one. BonePose turns a single bone by a given angle, while BoneIk works back
 * from a target to the angles of two bones. SkeletonBind replaces the mesh and its weights but
 * leaves poses and joint keys alone.
 */
#include "qm/core/commands/clip/skeleton.hpp"

namespace qm_core::commands::clip::skeleton {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipSetSkeleton*) {
  using T = ClipSetSkeleton;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>(
          "clip_id", rec::required,
          "Still-image layer to rig (not video, text or main-track freeze frames)."),
      // Needed in the array form: a null there removes the rig.
      rec::field<&T::skeleton>("skeleton", rec::optional,
                               "Bones, rest aspect and optional mesh; null removes the rig."),
  };
  // Bones refer to parents that come earlier in the list, so inserting or reordering bones shifts
  // the indices that BonePose and BoneIk use. Normalized weights add up to 1 for each vertex, for
  // example 0.5, 0.3, 0.2 and 0.
  static constexpr rec::RecordDesc desc{
      "ClipSetSkeleton", fields,
      "Set/remove a native skeleton on a still-image layer. Rest joints are fractions\nof the "
      "layer box; parents precede children. Omit mesh to auto-bind a 16×16 grid.\nExplicit "
      "topology supports four normalized weights per vertex. Undoable.",
      "qm_core::commands::clip::skeleton::ClipSetSkeleton"};
  return desc;
}

const rec::RecordDesc& describe(const BonePose*) {
  using T = BonePose;
  // `angle` is an offset from the rest angle, so 0 brings the bone back to rest and sending 30
  // twice still gives 30. Leaving `time` out is not the same as 0: it edits the base pose, while 0
  // sets a key at the clip's start.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "Rigged layer."),
      rec::field<&T::bone>("bone", rec::required, "Zero-based bone index."),
      rec::field<&T::angle>("angle", rec::required, "Rotation offset, degrees (finite, ±36000)."),
      rec::field<&T::time>("time", rec::optional_defaulted,
                           "Optional clip-relative keyframe time, µs."),
  };
  static constexpr rec::RecordDesc desc{
      "BonePose", fields,
      "FK: rotate one bone from its rest angle, degrees. `time` adds/replaces a\nclip-relative "
      "joint key (µs); omitted edits the base pose. One undo step.",
      "qm_core::commands::clip::skeleton::BonePose"};
  return desc;
}

const rec::RecordDesc& describe(const BoneIk*) {
  using T = BoneIk;
  // `bone` is the lower of the two bones, and the upper one follows from it. For bones of length 3
  // and 2 the tip can reach 5, so a target 7 away is treated as 5 away in the same direction.
  // `bend` picks between the two elbow positions that reach the same point.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "Rigged image layer."),
      rec::field<&T::bone>("bone", rec::required,
                           "Lower/end bone; must have a connected upper bone."),
      rec::field<&T::target>("target", rec::required,
                             "Target in layer-local coordinates (may be outside the box)."),
      rec::field<&T::bend>("bend", rec::defaulted, "Elbow direction, +1 or -1 (default +1)."),
      rec::field<&T::time>("time", rec::optional_defaulted,
                           "Optional clip-relative animation key time (µs)."),
  };
  static constexpr rec::RecordDesc desc{
      "BoneIk", fields,
      "IK: drag the tip of a connected two-bone chain toward a layer-local UV target.\nThe "
      "target clamps to reach; bend +1/-1 chooses the elbow side. Optional time\nkeys both "
      "solved angles together (clip-relative µs). Undoable, no hidden state.",
      "qm_core::commands::clip::skeleton::BoneIk"};
  return desc;
}

const rec::RecordDesc& describe(const SkeletonBind*) {
  using T = SkeletonBind;
  // Both counts are of cells, not vertices: the default 16 × 16 makes 256 cells and the limit of
  // 32 × 32 makes 1024.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "Rigged image layer."),
      rec::field<&T::columns>("columns", rec::defaulted, "Horizontal mesh cells (default 16)."),
      rec::field<&T::rows>("rows", rec::defaulted, "Vertical mesh cells (default 16)."),
  };
  static constexpr rec::RecordDesc desc{
      "SkeletonBind", fields,
      "Regenerate a weighted grid from rest bones (2–32 columns/rows, default 16).\nReplaces "
      "manual weights; poses and joint keys stay. One undo step.",
      "qm_core::commands::clip::skeleton::SkeletonBind"};
  return desc;
}

}  // namespace qm_core::commands::clip::skeleton
