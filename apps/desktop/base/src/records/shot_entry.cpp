/*
 * Describes a saved shot and the sub-groups listed inside it. ShotEntry holds its ShotPart records
 * in one flat list, where the depth of each part tells how deep it sat.
 */
#include "records/shot_entry.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ShotPart*) {
  using R = ShotPart;
  // Depth counts from 1, so a group inside a sub-group of the shot has depth 2. Layers counts at
  // any depth, so a parent's number takes in the layers of the groups within it.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::depth>("depth", rec::required, "1: directly inside the shot's group."),
      rec::field<&R::layers>("layers", rec::required, "Layers at any depth inside it."),
      rec::field<&R::name>("name", rec::required, "The sub-group's name."),
  };
  static constexpr rec::RecordDesc desc{"ShotPart", fields, "A sub-group of a saved shot.",
                                        "qm_desktop::records::ShotPart"};
  return desc;
}

const rec::RecordDesc& describe(const ShotEntry*) {
  using R = ShotEntry;
  // Duration is a span, not an end time: a shot running from 1,000,000 to 4,000,000 µs gives
  // 3,000,000. The poster's path goes missing without a poster, but poster_version stays and is 0.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::duration>("duration", rec::required,
                               "From its first start to its last end (µs)."),
      rec::field<&R::folder>("folder", rec::optional, "Its sub-folder of the presets folder."),
      rec::field<&R::layers>("layers", rec::required, "How many layers it has."),
      rec::field<&R::name>("name", rec::required, "Its name."),
      rec::field<&R::parts>("parts", rec::required, "Its sub-groups."),
      rec::field<&R::path>("path", rec::required, "Its file."),
      rec::field<&R::poster>("poster", rec::optional, "Its poster picture, when it has one."),
      rec::field<&R::poster_version>("poster_version", rec::required,
                                     "When the poster was written (s); 0 without one."),
      rec::field<&R::use_when>("use_when", rec::optional, "When to use it."),
      rec::field<&R::variables>("variables", rec::required, "Its variables."),
  };
  static constexpr rec::RecordDesc desc{"ShotEntry", fields, "A saved shot.",
                                        "qm_desktop::records::ShotEntry"};
  return desc;
}

}  // namespace qm_desktop::records
