/*
 * Describes the answers behind the tool panels, the project list and the settings checks. The
 * records don't hold one another; LibraryListing alone holds a list of records, and those come
 * from the library's own ProjectListEntry. Most tables stand in order of their keys, but
 * LibraryListing, InputAccess and RecordingPermissions keep an order of their own that sorting
 * would break. Several members are plain strings or lists whose allowed words or lengths are told
 * only in the field texts, so code that fills them has to keep to those itself.
 */
#include "records/tool_answers.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const MusicItem*) {
  using R = MusicItem;
  // The beat fields work together. At 120 bpm a beat lasts 500,000 µs, so with first_us at 100,000
  // and bar_offset at 2 the first bar line falls at 1,100,000 µs. A bpm of 0 means no beat grid,
  // so test for it before dividing. The 48 levels in peaks are a promise of whoever fills the
  // list; the vector itself takes any number. Group is the one field in these tables marked
  // optional_defaulted with skip_none.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::bar_offset>("bar_offset", rec::required, "Beats before the first bar line."),
      rec::field<&R::bpm>("bpm", rec::required, "Beats a minute; 0 without a beat grid."),
      rec::field<&R::energy>("energy", rec::required, "How lively it is, 1 to 5."),
      rec::field<&R::first_us>("first_us", rec::required, "Its first beat (µs)."),
      rec::field<&R::group>("group", rec::optional_defaulted, "Its group of sounds.",
                            rec::skip_none),
      rec::field<&R::id>("id", rec::required, "The item."),
      rec::field<&R::kind>("kind", rec::required, "\"track\", \"loop\" or \"sound\"."),
      rec::field<&R::moods>("moods", rec::required, "Its moods."),
      rec::field<&R::peaks>("peaks", rec::required, "48 sound levels (0-255) for its picture."),
      rec::field<&R::seconds>("seconds", rec::required, "Its length (s)."),
      rec::field<&R::title>("title", rec::required, "Its title."),
  };
  static constexpr rec::RecordDesc desc{"MusicItem", fields,
                                        "A track, loop or sound of the built-in catalogue.",
                                        "qm_desktop::records::MusicItem"};
  return desc;
}

const rec::RecordDesc& describe(const SoundItem*) {
  using R = SoundItem;
  // Unlike in MusicItem, group is required: a sound without one carries "ui" and is never left
  // blank by an absent key. No fixed number of peaks is promised either, so a reader should go by
  // the length of the list.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::group>("group", rec::required, "Its group (\"ui\" without one)."),
      rec::field<&R::id>("id", rec::required, "The sound."),
      rec::field<&R::label>("label", rec::required, "Its name."),
      rec::field<&R::peaks>("peaks", rec::required, "Sound levels (0-255) for its picture."),
      rec::field<&R::seconds>("seconds", rec::required, "Its length (s)."),
  };
  static constexpr rec::RecordDesc desc{"SoundItem", fields, "A built-in or recorded sound effect.",
                                        "qm_desktop::records::SoundItem"};
  return desc;
}

const rec::RecordDesc& describe(const Voice*) {
  using R = Voice;
  // A voice whose language isn't known has no locale, so code that sorts or filters by language
  // needs a case for that.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::id>("id", rec::required, "The voice."),
      rec::field<&R::locale>("locale", rec::optional, "Its language, when known."),
      rec::field<&R::name>("name", rec::required, "Its name."),
  };
  static constexpr rec::RecordDesc desc{"Voice", fields, "A voice to speak a voice-over with.",
                                        "qm_desktop::records::Voice"};
  return desc;
}

const rec::RecordDesc& describe(const LocalModel*) {
  using R = LocalModel;
  // Provider names the server that offers the model, which the id alone doesn't tell.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::id>("id", rec::required, "The model."),
      rec::field<&R::provider>("provider", rec::required, "The local server that offers it."),
  };
  static constexpr rec::RecordDesc desc{"LocalModel", fields,
                                        "A model a local assistant server offers.",
                                        "qm_desktop::records::LocalModel"};
  return desc;
}

const rec::RecordDesc& describe(const OpenProject*) {
  using R = OpenProject;
  // Opened and shown answer different questions: several projects can be open in the window while
  // it shows one of them, and a project open only in an agent's session has opened false. Path is
  // absent until the first save, so it can't serve as a key for every project.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::cover>("cover", rec::optional, "Its cover picture, when it has one."),
      rec::field<&R::editing_by>("editing_by", rec::optional, "The agent editing it, if any."),
      rec::field<&R::opened>("opened", rec::required, "It is open in the window."),
      rec::field<&R::path>("path", rec::optional, "Its package; none before it is saved."),
      rec::field<&R::shown>("shown", rec::required, "It is the project the window shows."),
      rec::field<&R::title>("title", rec::required, "Its title."),
  };
  static constexpr rec::RecordDesc desc{"OpenProject", fields,
                                        "A project open in the window or in an agent's session.",
                                        "qm_desktop::records::OpenProject"};
  return desc;
}

const rec::RecordDesc& describe(const LibraryListing*) {
  using R = LibraryListing;
  // Keeps the order in which the answer is written, with open last, though by key it would stand
  // before projects. Here open is a package path, absent when there is none to give, and not a yes
  // or no.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::folder>("folder", rec::required, "The projects folder."),
      rec::field<&R::projects>("projects", rec::required, "Its projects."),
      rec::field<&R::open>("open", rec::optional, "The open project's package, when it has one."),
  };
  static constexpr rec::RecordDesc desc{"LibraryListing", fields,
                                        "The projects folder and its projects.",
                                        "qm_desktop::records::LibraryListing"};
  return desc;
}

const rec::RecordDesc& describe(const PickedFrame*) {
  using R = PickedFrame;
  // The four numbers are edges as shares of the frame, not a corner and a size. With 0.05, 0.1,
  // 0.95, 0.9 the part kept is 0.9 of the width and 0.8 of the height.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::at_us>("at_us", rec::required, "The frame in the footage (µs)."),
      rec::field<&R::kept>("kept", rec::required,
                           "The part kept in view: left, top, right, bottom from 0 to 1."),
  };
  static constexpr rec::RecordDesc desc{
      "PickedFrame", fields,
      "The frame the stabiliser keeps still, and the part of it that stays in view.",
      "qm_desktop::records::PickedFrame"};
  return desc;
}

const rec::RecordDesc& describe(const StabilizeStatus*) {
  using R = StabilizeStatus;
  // Progress is a share from 0 to 1, not a percentage, so half done is 0.5.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::progress>("progress", rec::required, "From 0 to 1."),
      rec::field<&R::state>("state", rec::required, "Where it is."),
  };
  static constexpr rec::RecordDesc desc{
      "StabilizeStatus", fields, "How far the stabiliser's preparation of a footage file has got.",
      "qm_desktop::records::StabilizeStatus"};
  return desc;
}

const rec::RecordDesc& describe(const InputAccess*) {
  using R = InputAccess;
  // Allowed and listed can differ. Someone just added to the input group has listed true and
  // allowed false until the next login, so the page can tell a needed login from a missing
  // membership. The order is the answer's own, not by key.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::session>("session", rec::required,
                              "The desktop session (\"wayland\", \"x11\" or \"none\")."),
      rec::field<&R::allowed>("allowed", rec::required, "The input devices can be read now."),
      rec::field<&R::listed>(
          "listed", rec::required,
          "The person is in the input group (the devices open at the next login)."),
  };
  static constexpr rec::RecordDesc desc{
      "InputAccess", fields, "Whether the window may read the keyboard and mouse for a recording.",
      "qm_desktop::records::InputAccess"};
  return desc;
}

const rec::RecordDesc& describe(const RecordingPermissions*) {
  using R = RecordingPermissions;
  // Of the four, only accessibility varies: it is "granted" or "ask" depending on whether the
  // input devices can be read. The camera and microphone say "granted" even before the page has
  // asked for them, so they don't prove access. Keep this order, which isn't by key.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::screen>("screen", rec::required, "Always \"granted\"."),
      rec::field<&R::camera>("camera", rec::required,
                             "Always \"granted\": the page asks for it itself."),
      rec::field<&R::microphone>("microphone", rec::required,
                                 "Always \"granted\": the page asks for it itself."),
      rec::field<&R::accessibility>(
          "accessibility", rec::required,
          "\"granted\" when the input devices can be read, else \"ask\"."),
  };
  static constexpr rec::RecordDesc desc{"RecordingPermissions", fields, "What a recording may use.",
                                        "qm_desktop::records::RecordingPermissions"};
  return desc;
}

const rec::RecordDesc& describe(const SelfCheck*) {
  using R = SelfCheck;
  // Passed and total are counts, so the checks that didn't pass are total less passed: 18 of 20
  // leaves 2. Text stands between them because the order goes by key.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::passed>("passed", rec::required, "Checks that passed."),
      rec::field<&R::text>("text", rec::required, "The report."),
      rec::field<&R::total>("total", rec::required, "Checks run."),
  };
  static constexpr rec::RecordDesc desc{"SelfCheck", fields, "The self-check's outcome.",
                                        "qm_desktop::records::SelfCheck"};
  return desc;
}

}  // namespace qm_desktop::records
