/*
 * Gives each answer record a table that ties its C++ members to the keys of the written answer.
 * Overload resolution on the pointer type picks the table, so generic code can ask for a
 * description without having a record. Each table lists a key, the member behind it, how its
 * absence is treated and a line of description. The tables are constant data shared by all
 * callers, and the entries follow the order of the keys, which is also the order of the members in
 * the header.
 */
#include "records/update_answers.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

// The parameter has no name and is never read: it only selects the overload, so a null pointer of
// the right type is enough.
const rec::RecordDesc& describe(const UpdateState*) {
  using R = UpdateState;
  // Four of the five fields are optional members marked with skip_none, and only the state is
  // required. The state is a plain string, so nothing in this table holds it to the six words its
  // description lists.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::message>("message", rec::optional_defaulted,
                              "Why the last check or download failed.", rec::skip_none),
      rec::field<&R::notes>("notes", rec::optional_defaulted, "The ready version's release notes.",
                            rec::skip_none),
      rec::field<&R::progress>("progress", rec::optional_defaulted,
                               "How much of the new version is downloaded, from 0 to 1.",
                               rec::skip_none),
      rec::field<&R::state>(
          "state", rec::required,
          "\"idle\", \"checking\", \"upToDate\", \"downloading\", \"ready\" or \"failed\"."),
      rec::field<&R::version>("version", rec::optional_defaulted,
                              "The version being downloaded or ready.", rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"UpdateState", fields, "Where the updater is.",
                                        "qm_desktop::records::UpdateState"};
  // The reference stays good after the return because the descriptor is static; a local one would
  // dangle.
  return desc;
}

const rec::RecordDesc& describe(const NoticeItem*) {
  using R = NoticeItem;
  // Keys are camel case while members use underscores, so cta_label is written as ctaLabel. A
  // renamed member leaves the key alone, but a changed key changes the answer. Unlike UpdateState,
  // the optional fields here carry no skip_none.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::badge>("badge", rec::optional, "A short word beside its title."),
      rec::field<&R::body>("body", rec::required, "Its text."),
      rec::field<&R::cta_label>("ctaLabel", rec::optional, "Its button's label."),
      rec::field<&R::cta_url>("ctaUrl", rec::optional, "The address its button opens."),
      rec::field<&R::id>("id", rec::required, "The notice."),
      rec::field<&R::image_path>("imagePath", rec::optional, "Its picture in the cache."),
      rec::field<&R::kind>("kind", rec::required, "Always \"notice\"."),
      rec::field<&R::title>("title", rec::required, "Its title."),
      rec::field<&R::tone>("tone", rec::required, "How it is coloured (\"info\" unless it says)."),
  };
  static constexpr rec::RecordDesc desc{"NoticeItem", fields, "A notice the window shows.",
                                        "qm_desktop::records::NoticeItem"};
  return desc;
}

const rec::RecordDesc& describe(const ProjectAtRisk*) {
  using R = ProjectAtRisk;
  // The three members are plain strings and required, so an empty one is still a value and not an
  // absence.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::path>("path", rec::required, "Its package."),
      rec::field<&R::title>("title", rec::required, "Its title."),
      rec::field<&R::why>(
          "why", rec::required,
          "\"newerFormat\" (saved in a newer form) or \"saved\" (saved by this version)."),
  };
  static constexpr rec::RecordDesc desc{
      "ProjectAtRisk", fields, "A library project the version before can't open as it stands.",
      "qm_desktop::records::ProjectAtRisk"};
  return desc;
}

const rec::RecordDesc& describe(const GoBackInfo*) {
  using R = GoBackInfo;
  // The flag for the crash offer is required although the struct starts it at false: false is an
  // answer here, while the std::optional members can be absent.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::crash_offer>("crashOffer", rec::required,
                                  "Offer it after the program ended early twice."),
      rec::field<&R::current>("current", rec::required, "This version."),
      rec::field<&R::platform>("platform", rec::required, "Always \"linux\"."),
      rec::field<&R::previous>("previous", rec::optional, "The version before, when known."),
      rec::field<&R::skipped>("skipped", rec::optional, "The version the person chose to skip."),
      rec::field<&R::unavailable>(
          "unavailable", rec::optional,
          "Why it can't be done here (\"package\": not installed from a package)."),
  };
  static constexpr rec::RecordDesc desc{"GoBackInfo", fields,
                                        "What going back to the version before would take.",
                                        "qm_desktop::records::GoBackInfo"};
  return desc;
}

const rec::RecordDesc& describe(const ManualInstall*) {
  using R = ManualInstall;
  // A new field needs its entry here as well as its member in the struct, placed by its key.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::command>("command", rec::required, "The command that installs it."),
      rec::field<&R::file>("file", rec::required, "The downloaded package."),
      rec::field<&R::version>("version", rec::required, "Its version."),
  };
  static constexpr rec::RecordDesc desc{
      "ManualInstall", fields, "The version before, downloaded, for the person to install.",
      "qm_desktop::records::ManualInstall"};
  return desc;
}

}  // namespace qm_desktop::records
