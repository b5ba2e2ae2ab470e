/*
 * Describes what the screenshot commands answer: a file on its own, or the editor's state after a
 * change. The two state records carry it as a ready JSON value, so its inner shape isn't described
 * here.
 */
#include "records/screenshot_answers.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ScreenshotFile*) {
  using R = ScreenshotFile;
  // Key, need and meaning stand beside a pointer to the member. Renaming the member alone stops
  // the build, but the key is a separate string and has to be kept in step by hand.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::annotated>("annotated", rec::required, "The editor wrote it."),
      rec::field<&R::modified_ms>("modified_ms", rec::required, "When it was last written (ms)."),
      rec::field<&R::name>("name", rec::required, "Its name."),
      rec::field<&R::path>("path", rec::required, "The file."),
      rec::field<&R::size_bytes>("size_bytes", rec::required, "Its size."),
  };
  static constexpr rec::RecordDesc desc{"ScreenshotFile", fields, "A screenshot file.",
                                        "qm_desktop::records::ScreenshotFile"};
  return desc;
}

const rec::RecordDesc& describe(const ScreenshotEdited*) {
  using R = ScreenshotEdited;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::change>("change", rec::required, "What the edit touched."),
      rec::field<&R::state>("state", rec::required, "The editor's state after it."),
  };
  static constexpr rec::RecordDesc desc{"ScreenshotEdited", fields, "A screenshot after an edit.",
                                        "qm_desktop::records::ScreenshotEdited"};
  return desc;
}

const rec::RecordDesc& describe(const ScreenshotStepped*) {
  using R = ScreenshotStepped;
  // The label is absent when there was no step to take, yet the state is still required, so a
  // reader can take the state in both cases.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::label>("label", rec::optional, "The step taken back or made again."),
      rec::field<&R::state>("state", rec::required, "The editor's state after it."),
  };
  static constexpr rec::RecordDesc desc{"ScreenshotStepped", fields,
                                        "A screenshot after an undo or redo.",
                                        "qm_desktop::records::ScreenshotStepped"};
  return desc;
}

}  // namespace qm_desktop::records
