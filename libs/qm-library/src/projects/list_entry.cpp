/*
 * Describes `ProjectListEntry` to the record layer. One static table ties the struct's member
 * pointers to their text names, a required or optional mark and a short description, and a second
 * static object wraps that table with the type's name. `describe` hands out a reference to this
 * object, so a change to the struct's fields has to be repeated in the table.
 */
#include "qm/library/projects/list_entry.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_library::projects {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ProjectListEntry*) {
  using T = ProjectListEntry;
  // Both tables have static storage, so the reference returned below stays valid after the call.
  // `cover` and `brand` are the two optional fields, because the listing code fills them only
  // under a condition.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::path>("path", rec::required, "The package folder."),
      rec::field<&T::id>("id", rec::required, "The project's id."),
      rec::field<&T::title>("title", rec::required, "The project's title."),
      rec::field<&T::modified_ms>("modified_ms", rec::required,
                                  "When project.json was last written, in ms since 1970."),
      rec::field<&T::created_ms>("created_ms", rec::required,
                                 "When the package was created, in ms since 1970."),
      rec::field<&T::duration_us>("duration_us", rec::required, "The timeline's length in µs."),
      rec::field<&T::clip_count>("clip_count", rec::required, "Number of clips."),
      rec::field<&T::size_bytes>("size_bytes", rec::required, "Size of the package on disk."),
      rec::field<&T::cover>("cover", rec::optional, "The cover picture, when there is one."),
      rec::field<&T::cover_ms>("cover_ms", rec::required,
                               "When the cover was last written, in ms since 1970; 0 without."),
      rec::field<&T::recorded>("recorded", rec::required,
                               "The project holds a screen recording made into the package."),
      rec::field<&T::missing_media>("missing_media", rec::required,
                                    "How many used media files are missing."),
      rec::field<&T::brand>("brand", rec::optional, "The brand kit in use."),
  };
  static constexpr rec::RecordDesc desc{"ProjectListEntry", fields,
                                        "One card of the projects library.",
                                        "qm_library::projects::ProjectListEntry"};
  return desc;
}

}  // namespace qm_library::projects
