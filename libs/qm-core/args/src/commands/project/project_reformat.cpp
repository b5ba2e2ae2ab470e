/*
 * Describes ProjectReformat, which changes the canvas shape and refits the layers, and
 * ReformatFit, the enum that chooses how they are refitted. The enum is returned as an EnumDesc
 * and the command as a RecordDesc, and other_args.cpp lists them in separate tables.
 */
#include "qm/core/commands/project/project_reformat.hpp"

namespace qm_core::commands::project::project_reformat {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const ReformatFit*) {
  // Each entry has a name and a text but no enumerator, so check the order against ReformatFit
  // before adding or moving one. With keep, going from 16:9 (1920×1080) to 9:16 (1080×1920) leaves
  // a centred layer 1500 pixels wide as it is, so 210 pixels go off each side.
  static constexpr rec::EnumValue values[] = {
      {"fit", "Everything stays in view: the layout shrinks to fit the new shape."},
      {"fill", "The layout grows to fill the new shape (edges may go off canvas)."},
      {"keep",
       "Layers keep their size in pixels around the centre (every canvas is 1080 on its\n"
       "short side), so switching shapes back and forth never shrinks or grows them;\n"
       "edges may go off a narrower canvas. What the canvas size picker does."},
  };
  static constexpr auto desc =
      rec::enum_desc<ReformatFit>("ReformatFit", values, "How layers fit a new canvas shape.",
                                  "qm_core::commands::project::project_reformat::ReformatFit");
  return desc;
}

const rec::RecordDesc& describe(const ProjectReformat*) {
  using T = ProjectReformat;
  // The texts offer four shapes here; for a custom W:H, ProjectSetAspect is the command that takes
  // one. fit may be left out, aspect may not.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::aspect>("aspect", rec::required, "\"16:9\", \"9:16\", \"1:1\" or \"4:5\"."),
      rec::field<&T::fit>("fit", rec::defaulted, "Fit (default), fill or keep."),
  };
  static constexpr rec::RecordDesc desc{
      "ProjectReformat", fields,
      "Changes the canvas shape and refits the layers so the design keeps its look: each\n"
      "layer keeps its place around the centre and its size relative to the others (text\n"
      "sizes, strokes and corners scale with it). Full-canvas layers (backgrounds, the\n"
      "recording) stay full canvas. Use it to make a reel, square or feed cut of a master.",
      "qm_core::commands::project::project_reformat::ProjectReformat"};
  return desc;
}

}  // namespace qm_core::commands::project::project_reformat
