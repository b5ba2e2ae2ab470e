/*
 * Describes the records that go into the recording answers: devices and sources to choose from,
 * the running recording and its end, saved logins and the scripted recording. Each describe
 * overload holds a constant field table and returns a static descriptor built over it, so calls
 * need no set-up and share no changing state. Row order matters, because some of these answers are
 * written in the records' own order and not by key. ScriptState nests ScriptStep, which has its
 * own overload.
 */
#include "records/capture_answers.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

// id is what a recorder takes and name is for showing; nothing here makes names unique, so select
// by id.
const rec::RecordDesc& describe(const CaptureDevice*) {
  using R = CaptureDevice;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::id>("id", rec::required, "The device as a recorder takes it."),
      rec::field<&R::name>("name", rec::required, "Its name."),
  };
  static constexpr rec::RecordDesc desc{"CaptureDevice", fields,
                                        "A microphone or camera to record from.",
                                        "qm_desktop::records::CaptureDevice"};
  return desc;
}

// devices and waiting hold JSON values, not CaptureDevice records, so a change to CaptureDevice
// does not reach them.
const rec::RecordDesc& describe(const CaptureDevices*) {
  using R = CaptureDevices;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::access>(
          "access", rec::required,
          "Whether the window may use the cameras (\"denied\" on this desktop)."),
      rec::field<&R::devices>("devices", rec::required, "The cameras (none on this desktop)."),
      rec::field<&R::supported>("supported", rec::required, "Cameras can be used here."),
      rec::field<&R::waiting>(
          "waiting", rec::required,
          "The cameras still waiting for the person's leave (none on this desktop)."),
  };
  static constexpr rec::RecordDesc desc{"CaptureDevices", fields,
                                        "The cameras the window may use here.",
                                        "qm_desktop::records::CaptureDevices"};
  return desc;
}

// Position and size are in points; multiply by scale for pixels, so a width of 800 at scale 2 is
// 1600 pixels. scale starts at 0 in the struct, so it must be filled before use.
const rec::RecordDesc& describe(const CaptureSource*) {
  using R = CaptureSource;
  // These rows are not sorted by key: app follows name, and x stands before width. Sorting them
  // would change the written text.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::id>("id", rec::required, "The source."),
      rec::field<&R::kind>("kind", rec::required, "\"display\" or \"window\"."),
      rec::field<&R::name>("name", rec::required, "Its name."),
      rec::field<&R::app>("app", rec::optional, "The program that shows the window."),
      rec::field<&R::x>("x", rec::required, "Its left edge (points)."),
      rec::field<&R::y>("y", rec::required, "Its top edge (points)."),
      rec::field<&R::width>("width", rec::required, "Its width (points)."),
      rec::field<&R::height>("height", rec::required, "Its height (points)."),
      rec::field<&R::scale>("scale", rec::required, "Pixels per point."),
  };
  static constexpr rec::RecordDesc desc{"CaptureSource", fields, "A screen or window to record.",
                                        "qm_desktop::records::CaptureSource"};
  return desc;
}

// A recording started 10 seconds ago and paused for 3 of them reads 7000000 in elapsed_us. A fresh
// record, with its members at their defaults, says that nothing is recording.
const rec::RecordDesc& describe(const RecordingState*) {
  using R = RecordingState;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::elapsed_us>("elapsed_us", rec::required,
                                 "Recorded so far, pauses left out (µs)."),
      rec::field<&R::paused>("paused", rec::required, "It is paused."),
      rec::field<&R::recording>("recording", rec::required, "A recording runs."),
  };
  static constexpr rec::RecordDesc desc{"RecordingState", fields, "The running recording, if any.",
                                        "qm_desktop::records::RecordingState"};
  return desc;
}

// A warning does not mean that there is no recording: the path and length are still required
// beside it.
const rec::RecordDesc& describe(const RecordingEnd*) {
  using R = RecordingEnd;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::duration_us>("duration_us", rec::required, "Its length (µs)."),
      rec::field<&R::path>("path", rec::required, "Its file."),
      rec::field<&R::title>("title", rec::required, "Its name."),
      rec::field<&R::warning>("warning", rec::optional,
                              "What went wrong on the way, when something did."),
  };
  static constexpr rec::RecordDesc desc{"RecordingEnd", fields,
                                        "A finished recording, added to the project.",
                                        "qm_desktop::records::RecordingEnd"};
  return desc;
}

// Has the same three fields that RecordingEnd starts with, but no place for a warning.
const rec::RecordDesc& describe(const RecoveredRecording*) {
  using R = RecoveredRecording;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::duration_us>("duration_us", rec::required, "Its length (µs)."),
      rec::field<&R::path>("path", rec::required, "Its file."),
      rec::field<&R::title>("title", rec::required, "Its name."),
  };
  static constexpr rec::RecordDesc desc{
      "RecoveredRecording", fields, "A recording cut off by a crash and tidied at the next start.",
      "qm_desktop::records::RecoveredRecording"};
  return desc;
}

// Whatever is added here goes out in the answer, so keep passwords and the like out of the struct
// and this table.
const rec::RecordDesc& describe(const CaptureLogin*) {
  using R = CaptureLogin;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::name>("name", rec::required, "Its name."),
      rec::field<&R::site>("site", rec::required, "The site it signs in to."),
  };
  static constexpr rec::RecordDesc desc{"CaptureLogin", fields,
                                        "A saved capture login, without its secrets.",
                                        "qm_desktop::records::CaptureLogin"};
  return desc;
}

// Both fields are plain strings to this table; no enum limits what kind may hold.
const rec::RecordDesc& describe(const ScriptStep*) {
  using R = ScriptStep;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::kind>("kind", rec::required, "What it does."),
      rec::field<&R::target>("target", rec::required, "What it does it to."),
  };
  static constexpr rec::RecordDesc desc{"ScriptStep", fields, "A step of a scripted recording.",
                                        "qm_desktop::records::ScriptStep"};
  return desc;
}

const rec::RecordDesc& describe(const ScriptState*) {
  using R = ScriptState;
  // The key startedMs differs from the member started_ms; the string is what gets written, so
  // making the two match would break readers that look for startedMs. login is a plain string, not
  // a nested CaptureLogin.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::agent>("agent", rec::required, "The agent that asked for it."),
      rec::field<&R::mode>("mode", rec::required, "\"web\" or \"app\"."),
      rec::field<&R::steps>("steps", rec::required, "Its steps."),
      rec::field<&R::current>("current", rec::required, "The step it is at."),
      rec::field<&R::started_ms>("startedMs", rec::required, "When it started (ms since 1970)."),
      rec::field<&R::waiting>("waiting", rec::required, "It waits for the person."),
      rec::field<&R::login>("login", rec::optional, "The capture login it signs in with."),
  };
  static constexpr rec::RecordDesc desc{"ScriptState", fields, "The scripted recording that runs.",
                                        "qm_desktop::records::ScriptState"};
  return desc;
}

}  // namespace qm_desktop::records
