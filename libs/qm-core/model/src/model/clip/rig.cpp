/*
 * Describes a cut-out's skeleton, from a single bone key up to the whole rig. A Skeleton holds
 * bones, each with its rest segment and its own angle keys, and a mesh whose vertices refer to
 * bones by index. Those links make order matter: moving or removing a bone changes what parent and
 * a vertex's bones point at. The limits are description text here; these functions check nothing.
 */
#include "qm/core/model/clip/rig.hpp"

namespace qm_core::model::skeleton {

namespace rec = qm_core::rec;

// angle counts from the rest pose, not from the key before, so keys of 10 and then 25 degrees mean
// a further turn of 15.
const rec::RecordDesc& describe(const BoneKeyframe*) {
  using K = BoneKeyframe;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&K::time>("time", rec::required, "Clip-relative microseconds."),
      rec::field<&K::angle>("angle", rec::required, "Rotation offset, degrees."),
      rec::field<&K::easing>("easing", rec::defaulted, "Interpolation to the next key."),
  };
  static constexpr rec::RecordDesc desc{
      "BoneKeyframe", fields, "A sampled bone angle (degrees from rest), clip-relative time.",
      "qm_core::model::skeleton::BoneKeyframe"};
  return desc;
}

// A parent's index has to be lower than the bone's own: bone 3 may hang from 0, 1 or 2, but not
// from 3 or 4. A single pass from front to back then meets a parent before its children.
const rec::RecordDesc& describe(const Bone*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Bone::name>("name", rec::required, "Human-readable joint/limb name."),
      rec::field<&Bone::parent>("parent", rec::optional_defaulted,
                                "Parent index, or null for an independent root."),
      rec::field<&Bone::from>("from", rec::required, "Rest head, fractions of the image box."),
      rec::field<&Bone::to>("to", rec::required, "Rest tip, fractions of the image box."),
      rec::field<&Bone::angle>("angle", rec::defaulted,
                               "Base FK rotation offset from rest, degrees."),
      rec::field<&Bone::keys>("keys", rec::defaulted,
                              "Joint animation keys, sorted by time, no duplicate times."),
  };
  static constexpr rec::RecordDesc desc{
      "Bone", fields,
      "One rest segment; parents precede children, preventing cycles by construction.",
      "qm_core::model::skeleton::Bone"};
  return desc;
}

// Bones and weights pair up by position. A vertex held by one bone has weights 1, 0, 0, 0, and the
// spare slots still need a valid index.
const rec::RecordDesc& describe(const SkinVertex*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&SkinVertex::uv>("uv", rec::required, "Rest UV and local position (0–1)."),
      rec::field<&SkinVertex::bones>(
          "bones", rec::required, "Palette indices; zero-weight indices must still be in range."),
      rec::field<&SkinVertex::weights>("weights", rec::required,
                                       "Nonnegative weights adding to one."),
  };
  static constexpr rec::RecordDesc desc{
      "SkinVertex", fields, "A rest mesh vertex with at most four normalized bone influences.",
      "qm_core::model::skeleton::SkinVertex"};
  return desc;
}

// Three entries make a triangle, so 12288 entries are 4096 triangles.
const rec::RecordDesc& describe(const SkinMesh*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&SkinMesh::vertices>("vertices", rec::required, "Up to 2048 weighted vertices."),
      rec::field<&SkinMesh::triangles>(
          "triangles", rec::required, "Triangle indices, multiples of three, up to 12288 entries."),
  };
  static constexpr rec::RecordDesc desc{
      "SkinMesh", fields, "Explicit topology and weights, editable through the typed rig command.",
      "qm_core::model::skeleton::SkinMesh"};
  return desc;
}

// aspect makes lengths comparable, since points are fractions of the box's width and height: at
// aspect 2, 0.1 across is as long as 0.2 down. animation_duration and mesh have no skip rule,
// unlike time_offset, which is skipped at zero.
const rec::RecordDesc& describe(const Skeleton*) {
  using S = Skeleton;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&S::time_offset>(
          "time_offset", rec::defaulted,
          "Source animation offset after trimming/splitting. Tool times remain relative\nto the "
          "current clip; retained source keys preserve easing exactly across cuts.",
          rec::skip_zero),
      rec::field<&S::animation_duration>("animation_duration", rec::optional_defaulted,
                                         "Original animation span; retained keys outside a trimmed "
                                         "visible window are\nintentional "
                                         "(like source media), not dangling animation references."),
      rec::field<&S::aspect>("aspect", rec::required,
                             "Rest image-box width/height (isotropic bone space)."),
      rec::field<&S::bones>("bones", rec::required, "Up to 64 bones in parent-before-child order."),
      rec::field<&S::mesh>("mesh", rec::optional_defaulted,
                           "Null on creation/rest editing: bind a default grid automatically."),
  };
  static constexpr rec::RecordDesc desc{
      "Skeleton", fields,
      "A cut-out's editable skeleton and skin; no external runtime or licence required.",
      "qm_core::model::skeleton::Skeleton"};
  return desc;
}

}  // namespace qm_core::model::skeleton
