/*
 * Describes the arguments of MediaSetMatte, which ties a matte file to a media item or removes it.
 * One command serves two kinds: the background matte when subject is left out, and a named cut-out
 * when it's given.
 */
#include "qm/core/commands/media/media_set_matte.hpp"

namespace qm_core::commands::media::media_set_matte {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const MediaSetMatte*) {
  using T = MediaSetMatte;
  // subject chooses which matte the call is about, and label only names that cut-out, so a label
  // has meaning only beside a subject. An id such as `subject_2` fits the allowed characters;
  // `Subject 2` doesn't, for its capital and its space, and belongs in label.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media_id>("media_id", rec::required, "The media."),
      rec::field<&T::matte>("matte", rec::optional,
                            "Matte video (or cutout picture) path; null removes it."),
      rec::field<&T::subject>(
          "subject", rec::optional_defaulted,
          "A named cut-out of chosen subjects instead of Remove background's: its id\n"
          "(`[a-z0-9_-]`, 1–40). Clip effects target it (`EffectSubject::Matte`).",
          rec::skip_none),
      rec::field<&T::label>("label", rec::optional_defaulted,
                            "That cut-out's name (\"Subject 2\").", rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "MediaSetMatte", fields,
      "Records the matte made for a media file (Remove background), or clears it. The\n"
      "host makes the file; clips show it once their `remove_background` is on.",
      "qm_core::commands::media::media_set_matte::MediaSetMatte"};
  return desc;
}

}  // namespace qm_core::commands::media::media_set_matte
