/*
 * Describes four project-wide settings: brand, safe zone, cover and watermark. They follow one
 * pattern: an optional value that is set when given and cleared by null, and only ProjectSetBrand
 * adds a second field. The overloads of describe are told apart by pointer type, and each record
 * has its own entry in other_args.cpp.
 */
#include "qm/core/commands/project/project_set_brand.hpp"

namespace qm_core::commands::project::project_set_brand {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ProjectSetBrand*) {
  using T = ProjectSetBrand;
  // apply decides whether existing content is touched. With it off, only shots and text added
  // later take the brand. With it on, the swap goes by matching: what has the old brand's colours,
  // or the shots' default ones, gets the new colours, and text in the old font or none gets the
  // new fonts.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::brand>("brand", rec::optional, "The brand; none clears it."),
      rec::field<&T::apply>("apply", rec::defaulted,
                            "Restyle what's already on the timeline as well."),
  };
  static constexpr rec::RecordDesc desc{
      "ProjectSetBrand", fields,
      "Sets the project's brand (or clears it with none). New shots and text take its\n"
      "colours and fonts. With `apply`, what's already built changes too: the old brand's\n"
      "colours (or the shots' default white and pink) become the new ones, and text in the\n"
      "old (or no) font takes the new fonts. The canvas colour stays as it is:\n"
      "project_set_background sets it (to the brand's `background`, say).",
      "qm_core::commands::project::project_set_brand::ProjectSetBrand"};
  return desc;
}

const rec::RecordDesc& describe(const ProjectSetSafeZone*) {
  using T = ProjectSetSafeZone;
  // One field holds the whole choice, so a project is aimed at one platform or at all three
  // together, not at two of them.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::zone>("zone", rec::optional,
                           "TikTok, Reels, Shorts or all three; none turns it off."),
  };
  static constexpr rec::RecordDesc desc{
      "ProjectSetSafeZone", fields,
      "Sets the platform a vertical video is made for (none: no safe zone). Text and data\n"
      "shots then land inside its safe area, clear of the app's buttons and captions;\n"
      "backgrounds and transitions still fill the frame.",
      "qm_core::commands::project::project_set_brand::ProjectSetSafeZone"};
  return desc;
}

const rec::RecordDesc& describe(const ProjectSetCover*) {
  using T = ProjectSetCover;
  // A timeline frame and a picture file are both carried by this one field, so setting one
  // replaces the other.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::cover>("cover", rec::optional, "The cover; null clears it."),
  };
  static constexpr rec::RecordDesc desc{
      "ProjectSetCover", fields,
      "Sets the video's cover (none clears it): a timeline frame, or a picture file.\n"
      "Exports embed it as the video's thumbnail and save it beside the video.",
      "qm_core::commands::project::project_set_brand::ProjectSetCover"};
  return desc;
}

const rec::RecordDesc& describe(const ProjectSetWatermark*) {
  using T = ProjectSetWatermark;
  // The watermark belongs to the project and not to a lane, so it is removed by sending null here,
  // not by deleting a clip.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::watermark>("watermark", rec::optional, "The watermark; null removes it."),
  };
  static constexpr rec::RecordDesc desc{
      "ProjectSetWatermark", fields,
      "Sets the watermark over the whole video (none removes it): the brand's logo, a\n"
      "picture or a line of text, see-through, still in a corner, hopping between corners\n"
      "or drifting around. It isn't a clip: nothing on the timeline changes.",
      "qm_core::commands::project::project_set_brand::ProjectSetWatermark"};
  return desc;
}

}  // namespace qm_core::commands::project::project_set_brand
