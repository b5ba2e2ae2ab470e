/*
 * Describes the media types to the rec layer: files, their transcripts, beats, faces and cut-outs.
 * Each describe overload is picked by its pointer's type and returns a reference to a static
 * table, so calls are cheap and the result stays valid. The tables decide which fields must be
 * present, which may be missing and which are left out when they hold nothing. media_types gathers
 * the descriptions into one list for callers that need them together.
 */
#include "qm/core/model/media/media.hpp"

namespace qm_core::model::media {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const MediaKind*) {
  // The entries carry no enumerator, so they must stay in the order of MediaKind; a swap would
  // give files the wrong kind.
  static constexpr rec::EnumValue values[] = {
      {"video", "Video, possibly with audio."},
      {"audio", "Audio only."},
      {"image", "Still image."},
  };
  static constexpr auto desc = rec::enum_desc<MediaKind>(
      "MediaKind", values, "The kind of a media file.", "qm_core::model::media::MediaKind");
  return desc;
}

const rec::RecordDesc& describe(const FaceSample*) {
  using T = FaceSample;
  // Every field is required, so a sample is complete or not accepted. x and y are the centre, not
  // a corner: a face with x 0.5 and w 0.2 spans 0.4 to 0.6. The time is in seconds here, while
  // Word counts microseconds.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::t>("t", rec::required, "Seconds into the file."),
      rec::field<&T::x>("x", rec::required, "Centre across, 0–1."),
      rec::field<&T::y>("y", rec::required, "Centre down, 0–1."),
      rec::field<&T::w>("w", rec::required, "Width, 0–1."),
      rec::field<&T::h>("h", rec::required, "Height, 0–1."),
  };
  static constexpr rec::RecordDesc desc{
      "FaceSample", fields,
      "Where a face is at one moment: seconds into the file; centre and size as fractions of\n"
      "the upright frame.",
      "qm_core::model::media::FaceSample"};
  return desc;
}

const rec::RecordDesc& describe(const BeatGrid*) {
  using T = BeatGrid;
  // bar_offset counts beats from first, starting at 0. At 120 bpm beats are 0.5 s apart, so an
  // offset of 2 puts the first bar start 1 s after first.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::bpm>("bpm", rec::required, "Beats per minute."),
      rec::field<&T::first>("first", rec::required, "Time of the first beat in the file."),
      rec::field<&T::bar_offset>("bar_offset", rec::defaulted,
                                 "Which of the first four beats starts a bar."),
  };
  static constexpr rec::RecordDesc desc{
      "BeatGrid", fields,
      "A steady beat: `bpm` beats a minute from `first`, bars of four starting at beat\n"
      "`bar_offset` (0–3).",
      "qm_core::model::media::BeatGrid"};
  return desc;
}

const rec::RecordDesc& describe(const Word*) {
  using T = Word;
  // start and end are measured from the start of the file, not of a clip, so anything that trims
  // or moves a clip has to convert them. filler is written only when true, and a missing one takes
  // the default.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::text>("text", rec::required, "The word as written (with its punctuation)."),
      rec::field<&T::start>("start", rec::required,
                            "Start, in microseconds from the start of the file."),
      rec::field<&T::end>("end", rec::required, "End, in microseconds from the start of the file."),
      rec::field<&T::filler>("filler", rec::defaulted,
                             "A filler (\"um\", \"uh\", \"ano\", \"parang\"…) that can be cut.",
                             rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{"Word", fields, "One spoken word.",
                                        "qm_core::model::media::Word"};
  return desc;
}

const rec::RecordDesc& describe(const Transcript*) {
  using T = Transcript;
  // Only words must be present. language and engine are left out when unknown, so readers have to
  // accept a transcript without them.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::language>("language", rec::optional_defaulted,
                               "Language code, when known (e.g. \"en\", \"tl\").", rec::skip_none),
      rec::field<&T::engine>("engine", rec::optional_defaulted,
                             "Which engine made it (on_device, elevenlabs, groq).", rec::skip_none),
      rec::field<&T::words>("words", rec::required, "Words in order."),
  };
  static constexpr rec::RecordDesc desc{
      "Transcript", fields, "The words spoken in a media file, with their times in the file.",
      "qm_core::model::media::Transcript"};
  return desc;
}

const rec::RecordDesc& describe(const NamedMatte*) {
  using T = NamedMatte;
  // Effect layers refer to a matte by id, so changing an id breaks that link, while label is only
  // text to show.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required,
                         "Unique in the media; an Effect layer names it (`EffectSubject::Matte`)."),
      rec::field<&T::label>("label", rec::required, "What it shows (\"Subject 2\", \"The cup\")."),
      rec::field<&T::file>("file", rec::required,
                           "The matte video (white = keep) or cut-out picture."),
  };
  static constexpr rec::RecordDesc desc{
      "NamedMatte", fields, "A cut-out of chosen subjects in a media file (`MediaRef::mattes`).",
      "qm_core::model::media::NamedMatte"};
  return desc;
}

// Holds what is known about one file. The fields up to has_audio have no skip rule and are written
// each time; those after it have one, so a plain file stays short.
const rec::RecordDesc& describe(const MediaRef*) {
  using T = MediaRef;
  // Short name for the flag of fields that may be missing or null. Each field using it below also
  // has skip_none, so no value means no entry.
  constexpr auto opt = rec::optional_defaulted;
  // Entry order matters because the array form goes by place, so moving an entry would shift the
  // values after it. window_corner uses skip_none rather than a zero skip because 0 means the host
  // looked and found none, which must not turn into not looked at. With rotation, width and height
  // are already turned: a video stored 1920 by 1080 with rotation 90 has width 1080 and height
  // 1920.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required, "Stable id."),
      rec::field<&T::path>(
          "path", rec::required,
          "Path inside the project package, or an absolute path for external media."),
      rec::field<&T::kind>("kind", rec::required, "What kind of file it is."),
      // Nullable but always written, and their places in the array form must be filled.
      rec::field<&T::duration>("duration", rec::optional, "Length, for time-based media."),
      rec::field<&T::width>("width", rec::optional, "Pixel width, for visual media."),
      rec::field<&T::height>("height", rec::optional, "Pixel height, for visual media."),
      rec::field<&T::has_audio>("has_audio", rec::required,
                                "True when the file has an audio stream."),
      rec::field<&T::transcript>("transcript", opt, "What's said in it, once transcribed.",
                                 rec::skip_none),
      rec::field<&T::input>(
          "input", opt,
          "The pointer and keyboard log recorded with it (`InputLog` JSON), for recordings.",
          rec::skip_none),
      rec::field<&T::rotation>(
          "rotation", rec::defaulted,
          "Clockwise turn to show a video upright (phone videos): 0, 90, 180 or 270.\n"
          "`width` and `height` are as shown.",
          rec::skip_zero),
      rec::field<&T::matte>(
          "matte", opt,
          "Remove background, made once on the device: for video, a matte video (white =\n"
          "keep) the same length; for a picture, a cutout PNG with transparency.",
          rec::skip_none),
      rec::field<&T::mattes>(
          "mattes", rec::defaulted,
          "More cut-outs of chosen subjects (a person among several, an object), made once\n"
          "on the device and named, for clip effects that target one of them. `matte` stays\n"
          "Remove background's own.",
          rec::skip_empty),
      rec::field<&T::faces>(
          "faces", rec::defaulted,
          "Where the main face is through the video, for effects that follow a person\n"
          "(made once on the device, a few samples a second).",
          rec::skip_empty),
      rec::field<&T::stills>(
          "stills", rec::defaulted,
          "Stills from this video (media ids), so cards can show it without decoding it.",
          rec::skip_empty),
      rec::field<&T::beats>("beats", opt,
                            "The beat of music (found when an audio file is imported).",
                            rec::skip_none),
      rec::field<&T::folder>(
          "folder", opt,
          "The Media panel folder it's filed in (\"Recordings/Takes\"); none = the top.",
          rec::skip_none),
      rec::field<&T::transparent>(
          "transparent", rec::defaulted,
          "The video carries transparency (ProRes 4444, WebM with alpha, animated PNG/GIF):\n"
          "it shows what's under it where it's clear, so it's a layer, never a cut.",
          rec::skip_false),
      rec::field<&T::window_corner>(
          "window_corner", opt,
          "A recorded window's own rounded corners, which the file holds as black wedges:\n"
          "their radius as a share of the picture's width. The renderer fills them from the\n"
          "picture beside them, so the frame's corners are the only rounding. 0 = looked,\n"
          "none; missing = not looked at yet (the host looks when it imports or opens).",
          rec::skip_none),
      rec::field<&T::footage>(
          "footage", opt,
          "What the file says about how it was recorded, when it isn't a standard picture\n"
          "(HDR video says so; most log footage doesn't). Read on import. The Color panel\n"
          "offers it as the clip's Footage type; nothing is converted by itself.",
          rec::skip_none),
      rec::field<&T::bytes>(
          "bytes", opt,
          "The file's size in bytes, read on import. With its name, it tells a copy of a file\n"
          "the project already has (another folder, the same file) from a new one.",
          rec::skip_none),
  };
  // The last string repeats the type's full C++ name by hand, so it has to follow when the type is
  // renamed or moved.
  static constexpr rec::RecordDesc desc{"MediaRef", fields, "A media file used by the project.",
                                        "qm_core::model::media::MediaRef"};
  return desc;
}

std::span<const rec::TypeOps* const> media_types() {
  // Static because the returned span only points at this array; a plain local would be gone once
  // the function returns. A new type described above must be added here too, or callers of
  // media_types won't see it.
  static constexpr const rec::TypeOps* types[] = {
      rec::ops<MediaKind>(),  rec::ops<FaceSample>(), rec::ops<BeatGrid>(), rec::ops<Word>(),
      rec::ops<Transcript>(), rec::ops<NamedMatte>(), rec::ops<MediaRef>(),
  };
  return types;
}

}  // namespace qm_core::model::media
