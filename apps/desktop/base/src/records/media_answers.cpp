/*
 * Describes the media panel's answers field by field, so that they can be turned into JSON without
 * code of their own. Each `describe` overload is chosen by pointer type, doesn't look at the
 * pointer, and returns a static description that lives until the program ends. The descriptions
 * don't refer to one another, so one answer can change without touching the rest.
 */
#include "records/media_answers.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const UnusedMedia*) {
  using R = UnusedMedia;
  // The keys run in alphabetical order, which is the order the answer is written in; a new field
  // goes in at its place by key, not at the end.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::bytes>("bytes", rec::required, "Its size (0 when it can't be read)."),
      rec::field<&R::id>("id", rec::required, "The media."),
      rec::field<&R::path>("path", rec::required, "Its file."),
  };
  static constexpr rec::RecordDesc desc{"UnusedMedia", fields, "A media file no clip uses.",
                                        "qm_desktop::records::UnusedMedia"};
  return desc;
}

const rec::RecordDesc& describe(const MovedMedia*) {
  using R = MovedMedia;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::media_id>("media_id", rec::required, "The media."),
      rec::field<&R::path>("path", rec::required, "Where it is now."),
  };
  static constexpr rec::RecordDesc desc{"MovedMedia", fields,
                                        "A missing media file found again in the asset library.",
                                        "qm_desktop::records::MovedMedia"};
  return desc;
}

const rec::RecordDesc& describe(const SpeechCut*) {
  using R = SpeechCut;
  // Key order puts `end` before `start`. Both are in microseconds: a cut with start 1500000 and
  // end 2250000 takes out 0.75 s. `text` and `word` are the two fields that pair `defaulted` with
  // `skip_empty`, so an empty one can be left out and a reader falls back to the empty string.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::end>("end", rec::required, "Where it ends (µs)."),
      rec::field<&R::kind>(
          "kind", rec::required,
          "What it cuts (\"dead_air\", \"retake\", \"filler\", \"repeat\" or \"maybe_filler\")."),
      rec::field<&R::start>("start", rec::required, "Where it starts (µs)."),
      rec::field<&R::suggested>("suggested", rec::required, "Ticked when offered."),
      rec::field<&R::text>("text", rec::defaulted, "The words it cuts.", rec::skip_empty),
      rec::field<&R::word>("word", rec::defaulted, "The filler word it cuts.", rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{"SpeechCut", fields, "A cut the speech clean-up proposes.",
                                        "qm_desktop::records::SpeechCut"};
  return desc;
}

const rec::RecordDesc& describe(const SlowMotionStatus*) {
  using R = SlowMotionStatus;
  // `progress` is held as a JSON value and not as a double, so the type itself doesn't keep it
  // between 0 and 1; the code that fills it has to.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::progress>("progress", rec::required, "From 0 to 1, as the frames are made."),
      rec::field<&R::state>("state", rec::required,
                            "\"running\", \"ready\", \"failed\" or \"not_needed\"."),
  };
  static constexpr rec::RecordDesc desc{"SlowMotionStatus", fields,
                                        "How far a clip's smooth slow motion has got.",
                                        "qm_desktop::records::SlowMotionStatus"};
  return desc;
}

const rec::RecordDesc& describe(const MediaPicture*) {
  using R = MediaPicture;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::media_id>("media_id", rec::required, "The media."),
      rec::field<&R::path>("path", rec::required, "The picture."),
  };
  static constexpr rec::RecordDesc desc{"MediaPicture", fields,
                                        "A media file's poster in the thumbnail cache.",
                                        "qm_desktop::records::MediaPicture"};
  return desc;
}

const rec::RecordDesc& describe(const MediaWaveform*) {
  using R = MediaWaveform;
  // At 100 levels a second, the index gives the time: `peaks[250]` is 2.5 s in, and a ten-minute
  // file has about 60000 entries. The elements are 32-bit, so the limit of 255 is a rule for
  // whoever fills the list.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::media_id>("media_id", rec::required, "The media."),
      rec::field<&R::peaks>("peaks", rec::required, "Sound levels (0-255), 100 a second."),
  };
  static constexpr rec::RecordDesc desc{"MediaWaveform", fields, "A media file's sound picture.",
                                        "qm_desktop::records::MediaWaveform"};
  return desc;
}

}  // namespace qm_desktop::records
