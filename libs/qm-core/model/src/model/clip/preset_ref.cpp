/*
 * Supplies the record descriptions for a clip's link to a catalogue item and for media shots. Each
 * describe overload is picked by the type of a pointer it never reads, so a null pointer of that
 * type will do. The tables are built at compile time as function statics, so the returned
 * references stay valid for the whole run.
 */
#include "qm/core/model/clip/preset_ref.hpp"

namespace qm_core::model::clip {

namespace rec = qm_core::rec;

// Only id must be given: values falls back to its default and target may be absent, so a bare id
// is a complete reference.
const rec::RecordDesc& describe(const PresetRef*) {
  using T = PresetRef;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required, "The item's id."),
      rec::field<&T::values>("values", rec::defaulted, "The values it was given."),
      rec::field<&T::target>("target", rec::optional_defaulted,
                             "The layer it worked on, when it follows one.", rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "PresetRef", fields, "Which catalogue item made a clip, so its values can be changed later.",
      "qm_core::model::clip::PresetRef"};
  return desc;
}

// The last four fields are plain optional, without the defaulted marking or the skip rule that
// PresetRef's target has. Don't swap one marking for the other without checking how missing values
// are treated.
const rec::RecordDesc& describe(const MediaShotSettings*) {
  using T = MediaShotSettings;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::transform>("transform", rec::required, "Placement and orientation."),
      rec::field<&T::keyframes>("keyframes", rec::required, "Original animation keys."),
      rec::field<&T::expressions>("expressions", rec::required, "Original procedural motion."),
      rec::field<&T::frame>("frame", rec::optional, "Original video frame appearance."),
      rec::field<&T::content>("content", rec::optional, "Original image appearance."),
      rec::field<&T::crop>("crop", rec::optional, "Original source crop."),
      rec::field<&T::fit>("fit", rec::optional, "Original content fitting."),
  };
  static constexpr rec::RecordDesc desc{"MediaShotSettings", fields,
                                        "Only the visual properties a media shot may replace.",
                                        "qm_core::model::clip::MediaShotSettings"};
  return desc;
}

// The 0.1–2 range for strength is description text; nothing here checks or clamps the number.
const rec::RecordDesc& describe(const MediaShot*) {
  using T = MediaShot;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::kind>("kind", rec::required, "The media-shot preset identifier."),
      rec::field<&T::strength>("strength", rec::required, "Multiplier for its motion (0.1–2)."),
      rec::field<&T::before>("before", rec::required,
                             "Visual state from before the first shot was applied."),
  };
  static constexpr rec::RecordDesc desc{
      "MediaShot", fields,
      "A media shot keeps only the visual settings it changes, so removing it preserves\ntrims, "
      "source media, audio, labels and unrelated edits.",
      "qm_core::model::clip::MediaShot"};
  return desc;
}

}  // namespace qm_core::model::clip
