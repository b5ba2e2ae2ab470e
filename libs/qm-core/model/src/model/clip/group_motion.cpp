/*
 * Describes the group-level data a clip carries (group motion, In & Out spans, path keys, masks,
 * multicam cuts) to the rec layer, and derives two facts from it. Each describe overload pairs a
 * table of member pointers, names and presence rules with a descriptor built from that table. The
 * overload is chosen by the pointer's type alone, and the result refers to static storage, so it
 * can be kept after the call. The other two functions work on the data itself: GroupMotion::is_3d
 * reads one motion's values and keys, and multicam_group_starts scans clips for the time each
 * multicam group begins.
 */
#include "qm/core/model/clip/group_motion.hpp"

#include <algorithm>

namespace qm_core::model::clip {

namespace rec = qm_core::rec;
using animation::AnimProp;

// The parameter is unnamed and never read, so its value does not matter: a null pointer of the
// right type is enough to choose this overload.
const rec::RecordDesc& describe(const GroupInOut*) {
  using T = GroupInOut;
  // The span is required along with the kind, since a new pick of the same kind replaces the old
  // one by the keys that lie between `from` and `to`. Both ends count from the group's start, the
  // same base as the group's keyframes, so they compare directly with key times.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::kind>("kind", rec::required, "`entrance`, `exit` or `emphasis`."),
      rec::field<&T::name>("name", rec::required, "Its name in Effects › Motion (\"Slide up\")."),
      rec::field<&T::from>("from", rec::required,
                           "Where its keys start and end, from the group's start."),
      rec::field<&T::to>("to", rec::required, "Where its keys end."),
  };
  // Static because the function returns a reference to it, which has to outlive the call.
  static constexpr rec::RecordDesc desc{
      "GroupInOut", fields,
      "One In & Out on a group (`clip_group_in_out`): its keys are in the group's motion.",
      "qm_core::model::clip::GroupInOut"};
  return desc;
}

const rec::RecordDesc& describe(const GroupMotion*) {
  using T = GroupMotion;
  // Only `group` is required. The pivot, the three depth fields and the two lists carry a skip
  // rule for their resting value, while x, y, scale, rotation and opacity carry none. Units differ
  // between fields: x and y are shares of the canvas, so 0.5 in x is 960 px on a 1920 px wide
  // canvas, while z is in pixels at 1080p.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::group>("group", rec::required, "The group or sub-group that moves."),
      rec::field<&T::pivot>("pivot", rec::optional_defaulted,
                            "Where it turns and scales around, 0–1 of the canvas across and "
                            "down. None: the\nmiddle of the group's layers as they rest.",
                            rec::skip_none),
      rec::field<&T::x>("x", rec::defaulted,
                        "Moved across by this share of the canvas width (0 = where its layers "
                        "are)."),
      rec::field<&T::y>("y", rec::defaulted, "Moved down by this share of the canvas height."),
      rec::field<&T::scale>("scale", rec::defaulted, "Size, 1 = as built."),
      rec::field<&T::rotation>("rotation", rec::defaulted, "Turn, degrees clockwise."),
      rec::field<&T::opacity>("opacity", rec::defaulted,
                              "Opacity, 0–1, on top of each layer's own."),
      rec::field<&T::rotate_x>("rotate_x", rec::defaulted,
                               "Turned in 3D about the pivot, degrees round the horizontal axis "
                               "(as a layer's own\ntilt): the whole group turns as one solid "
                               "thing, each layer keeping its place on it.",
                               rec::skip_zero),
      rec::field<&T::rotate_y>("rotate_y", rec::defaulted,
                               "Turned in 3D about the pivot, degrees round the vertical axis.",
                               rec::skip_zero),
      rec::field<&T::z>("z", rec::defaulted, "Moved in depth, px at 1080p (+ = farther).",
                        rec::skip_zero),
      rec::field<&T::keyframes>("keyframes", rec::defaulted,
                                "Keys over x, y, scale, rotation, opacity, rotate_x, rotate_y and "
                                "z; time from the\ngroup's start (its earliest layer).",
                                rec::skip_empty),
      rec::field<&T::in_out>("in_out", rec::defaulted,
                             "The In & Out picked for the group (one entrance, one exit, one "
                             "emphasis): which, and\nthe span its keys cover, so another pick of "
                             "the same kind replaces it.",
                             rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{
      "GroupMotion", fields,
      "A group's own motion: the whole group moved, turned, scaled and faded as one, around\none "
      "pivot, with its own keyframes. Its layers keep their own motion inside it.",
      "qm_core::model::clip::GroupMotion"};
  return desc;
}

const rec::RecordDesc& describe(const PathKey*) {
  using T = PathKey;
  // Times here count from the clip's start, whereas a group's keyframes count from the group's
  // start. The two can be compared only after each has its own base added.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::time>("time", rec::required, "Time from the clip's start."),
      rec::field<&T::path>("path", rec::required,
                           "The outline then: SVG path data in the shape's view box units."),
      rec::field<&T::easing>("easing", rec::defaulted,
                             "How it travels to the next key (default ease_in_out)."),
  };
  static constexpr rec::RecordDesc desc{"PathKey", fields,
                                        "One shape key: a drawn path's outline at a moment.",
                                        "qm_core::model::clip::PathKey"};
  return desc;
}

const rec::EnumDesc& describe(const GroupMaskShape*) {
  // The rows hold a name and a text but no enumerator, so their position is what ties them to
  // GroupMaskShape. A new shape needs its row at the matching place.
  static constexpr rec::EnumValue values[] = {
      {"rectangle", "A rectangle (with rounded corners)."},
      {"ellipse", "An ellipse."},
  };
  static constexpr auto desc =
      rec::enum_desc<GroupMaskShape>("GroupMaskShape", values, "The shape of a group's mask.",
                                     "qm_core::model::clip::GroupMaskShape");
  return desc;
}

const rec::RecordDesc& describe(const GroupMask*) {
  using T = GroupMask;
  // The window is placed in canvas shares, but its corners and soft edge are in pixels at 1080p.
  // With x = 0.25 and width = 0.5 it covers 0.25 to 0.75 of the canvas width, which is 480 to 1440
  // px on a 1920 px wide canvas.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::group>("group", rec::required, "The group or sub-group it clips."),
      rec::field<&T::shape>("shape", rec::defaulted, "Rectangle or ellipse."),
      rec::field<&T::x>("x", rec::required, "Left edge, 0–1 of the canvas width."),
      rec::field<&T::y>("y", rec::required, "Top edge, 0–1 of the canvas height."),
      rec::field<&T::width>("width", rec::required, "Width, 0–1 of the canvas width."),
      rec::field<&T::height>("height", rec::required, "Height, 0–1 of the canvas height."),
      rec::field<&T::radius>("radius", rec::defaulted, "Rounded corners, px at 1080p (rectangle)."),
      rec::field<&T::feather>("feather", rec::defaulted, "Soft edge, px at 1080p."),
      rec::field<&T::rotation>("rotation", rec::defaulted,
                               "Turn, degrees clockwise about its middle."),
      rec::field<&T::invert>("invert", rec::defaulted, "Shows what is outside the window instead.",
                             rec::skip_false),
      rec::field<&T::follow>("follow", rec::defaulted,
                             "Moves, turns and scales with the group's own motion (off: the "
                             "window stays put\nand the group moves behind it)."),
  };
  static constexpr rec::RecordDesc desc{
      "GroupMask", fields,
      "A group's mask: a window on the canvas; everything in the group shows only inside it\n(or "
      "only outside it), like a card that hides what overflows.",
      "qm_core::model::clip::GroupMask"};
  return desc;
}

const rec::RecordDesc& describe(const GroupDrawnMasks*) {
  using T = GroupDrawnMasks;
  // The list is required here, unlike the defaulted lists of GroupMotion and GroupMulticam,
  // because the record holds nothing else besides the group it belongs to.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::group>("group", rec::required, "The group or sub-group they clip."),
      rec::field<&T::masks>("masks", rec::required, "Its masks, top to bottom (as a layer's)."),
  };
  static constexpr rec::RecordDesc desc{
      "GroupDrawnMasks", fields,
      "A group's drawn masks (Adjust › Mask on a group): layer masks whose points are 0–1 of\nthe "
      "canvas and whose key times count from the group's start. They show only part of\n"
      "everything in the group and hold still while the group's own motion moves it (the\nmotion "
      "of a group around it carries them).",
      "qm_core::model::clip::GroupDrawnMasks"};
  return desc;
}

const rec::RecordDesc& describe(const MulticamCut*) {
  using T = MulticamCut;
  // A cut stores only where an angle begins. It lasts until the next cut, so moving or removing
  // one also changes how long the angle before it is shown.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::time>("time", rec::required, "From the group's start, µs."),
      rec::field<&T::angle>("angle", rec::required, "The angle shown from then on (0-based)."),
  };
  static constexpr rec::RecordDesc desc{"MulticamCut", fields, "A switch to another angle.",
                                        "qm_core::model::clip::MulticamCut"};
  return desc;
}

const rec::RecordDesc& describe(const GroupMulticam*) {
  using T = GroupMulticam;
  // Cuts must stay in time order, and angle 0 needs no cut of its own at the start. With cuts
  // (2,000,000 µs, angle 1) and (5,000,000 µs, angle 0), angle 0 shows for two seconds, angle 1
  // for the next three, then angle 0 again.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::group>("group", rec::required, "The group or sub-group."),
      rec::field<&T::angles>("angles", rec::required,
                             "The angles: the group's recordings, in order (angle 0 first)."),
      rec::field<&T::cuts>("cuts", rec::defaulted,
                           "Where the angle shown changes, in time order (angle 0 before the "
                           "first).",
                           rec::skip_empty),
      rec::field<&T::audio>("audio", rec::optional_defaulted,
                            "The one angle heard (none: every angle's sound).", rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "GroupMulticam", fields,
      "A multicam group (Group › Multicam): its recordings are camera angles of the same\nmoment, "
      "and one is shown at a time.",
      "qm_core::model::clip::GroupMulticam"};
  return desc;
}

// Answers for the motion as a whole and not for one moment: the resting values are tested first,
// then the keys.
bool GroupMotion::is_3d() const {
  // `!= 0` holds for NaN, which the renderer must not treat as flat.
  if (rotate_x != 0 || rotate_y != 0 || z != 0) return true;
  // Only the property of a key is compared, so a RotateX key with value 0 still makes the motion
  // 3D. With no keys the result is false.
  return std::any_of(keyframes.begin(), keyframes.end(), [](const animation::Keyframe& k) {
    return k.property == AnimProp::RotateX || k.property == AnimProp::RotateY ||
           k.property == AnimProp::Z;
  });
}

// Returns one entry per group named in the clips' multicams, holding the smallest start among the
// clips that name it. Clips at 3,000,000 and 1,000,000 that both name group G give the single
// entry (G, 1,000,000). Clip order affects only the order of the entries, which follows first
// appearance.
std::vector<std::pair<GroupId, Time>> multicam_group_starts(std::span<const MulticamHolder> clips) {
  std::vector<std::pair<GroupId, Time>> starts;
  for (const MulticamHolder& clip : clips) {
    for (const GroupMulticam& m : clip.multicams) {
      // A linear search over the groups found so far, which keeps the result in order of first
      // appearance.
      auto it = std::find_if(starts.begin(), starts.end(),
                             [&](const auto& s) { return s.first == m.group; });
      // The first sighting supplies the initial start, so no sentinel time is needed; later clips
      // can only lower it.
      if (it == starts.end())
        starts.emplace_back(m.group, clip.start);
      else if (clip.start < it->second)
        it->second = clip.start;
    }
  }
  return starts;
}

}  // namespace qm_core::model::clip
