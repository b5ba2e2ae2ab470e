/*
 * Builds the description of EditAspect that reflection code reads: a fixed table of value names
 * with a help sentence for each, wrapped in one descriptor that also carries the type's name and
 * summary.
 */
#include "qm/core/model/project/edit_aspect.hpp"

namespace qm_core::model::project {

namespace rec = qm_core::rec;

// The unnamed pointer is not read; its type alone selects this overload.
const rec::EnumDesc& describe(const EditAspect*) {
  static constexpr rec::EnumValue values[] = {
      {"text", "Words: a title's or caption's text, a clip's name, a preset item's values."},
      {"timing", "When and where on the timeline: start, length, speed, track and lane."},
      {"geometry", "Where and how big on the canvas: position, size, rotation, crop, fit, pins."},
      {"style", "How it looks: fonts, colours, fills, outlines, opacity, frame, grade, blend."},
      {"brand", "Brand bindings: any colour or font (also counted as style)."},
      {"animation", "Keyframes, expressions, entrances and transitions."},
      {"media", "Which file it shows and which part of it (media, source in)."},
      {"audio", "Sound: volume, mute, fades, ducking, noise removal, pitch, looping."},
      {"structure", "Adding, removing, grouping or linking clips, and lane stacking."},
      {"project", "Project settings: canvas shape, background, backdrop, brand, cursor, mix."},
  };
  // Being static, the table and descriptor last for the whole program, so the returned reference
  // stays valid after the call.
  static constexpr auto desc = rec::enum_desc<EditAspect>(
      "EditAspect", values, "A part of a clip that can be locked or kept out of an edit's scope.",
      "qm_core::model::project::EditAspect");
  return desc;
}

}  // namespace qm_core::model::project
