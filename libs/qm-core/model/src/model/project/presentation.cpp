/*
 * Describes the presentation settings, such as cursor, keys, sounds and mix, to the `rec` layer,
 * through which project.cpp writes a project as text. Each `describe` overload returns a reference
 * to a static descriptor that ties key names to members or lists enum values. The record tables
 * also state which fields are required, which have defaults and which are left out when empty. Key
 * names and skip rules here shape the text that a project's fingerprint is hashed from, so
 * changing them can change fingerprints.
 */
#include "qm/core/model/project/presentation.hpp"

namespace qm_core::model::presentation {

namespace rec = qm_core::rec;

// The pointer argument is never read; its type alone selects the overload, so a null pointer of
// the right type is enough.
const rec::EnumDesc& describe(const CursorLook*) {
  // Static storage lets the constexpr descriptor point at this table and keeps the returned
  // reference valid after the call.
  static constexpr rec::EnumValue values[] = {
      {"system", "The cursors macOS showed while recording (arrow, text, hand…)."},
      {"pointer", "A black arrow."},
      {"mac", "The white macOS arrow."},
      {"windows", "The Windows arrow."},
      {"hand", "A pointing hand."},
      {"pixel_hand", "A pixel-art hand."},
      {"hand3d", "A 3D hand."},
      {"drag_dark",
       "A dark grabbing hand. The grab looks are used automatically while dragging\n"
       "(matched to the chosen look); the editor doesn't offer them on their own."},
      {"drag_light", "A light grabbing hand."},
      {"drag_pixel", "A pixel-art grabbing hand."},
      {"drag3d", "A 3D grabbing hand."},
      {"ring", "A ring around the pointer (no arrow)."},
      {"custom", "An image of your own (`CursorStyle::custom`)."},
  };
  // The type is named by a short name and by its full C++ path. Both are plain strings, so
  // renaming the type does not update them.
  static constexpr auto desc = rec::enum_desc<CursorLook>(
      "CursorLook", values, "Which cursor is drawn (Project › Cursor › Look).",
      "qm_core::model::presentation::CursorLook");
  return desc;
}

// The entries run from no smoothing to the most, so `rapid` means the recorded path untouched, not
// a faster cursor.
const rec::EnumDesc& describe(const CursorMotion*) {
  static constexpr rec::EnumValue values[] = {
      {"rapid", "Exactly as recorded."},
      {"quick", "A little smoothing."},
      {"default", "Smooth, natural glide."},
      {"slow", "Slow, floaty glide."},
  };
  static constexpr auto desc = rec::enum_desc<CursorMotion>(
      "CursorMotion", values, "How closely the drawn cursor follows the recorded one.",
      "qm_core::model::presentation::CursorMotion");
  return desc;
}

// `ai` covers both the Assistant and agents, so a stored note can't tell which of them wrote it.
const rec::EnumDesc& describe(const NoteAuthor*) {
  static constexpr rec::EnumValue values[] = {
      {"person", "The person."},
      {"ai", "The AI (the Assistant or an agent)."},
  };
  static constexpr auto desc =
      rec::enum_desc<NoteAuthor>("NoteAuthor", values, "Who wrote a project note.",
                                 "qm_core::model::presentation::NoteAuthor");
  return desc;
}

const rec::RecordDesc& describe(const CursorStyle*) {
  using T = CursorStyle;
  constexpr auto d = rec::defaulted;
  // `custom` is the one optional field here, and `skip_none` leaves its key out when unset; the
  // others carry no skip rule. `look` and `custom` are separate fields, so this table does not
  // stop one from being set without the other.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::show>("show", d, "Draw the cursor."),
      rec::field<&T::look>("look", d, "Which cursor."),
      rec::field<&T::custom>("custom", rec::optional_defaulted,
                             "The image for `CursorLook::Custom` (a PNG path).", rec::skip_none),
      rec::field<&T::size>("size", d,
                           "Size multiplier (1 = a normal cursor at 1080p; it grows with zoom)."),
      rec::field<&T::motion>("motion", d, "Smoothing."),
      rec::field<&T::click_highlight>("click_highlight", d,
                                      "Show a highlight where clicks happen."),
      rec::field<&T::click_ring>("click_ring", d,
                                 "Draw the highlight as a ring instead of a filled circle."),
      rec::field<&T::highlight_color>("highlight_color", d, "Highlight colour `#RRGGBB`."),
      rec::field<&T::highlight_opacity>("highlight_opacity", d, "Highlight opacity 0–1."),
      rec::field<&T::auto_hide>("auto_hide", d, "Fade the cursor out when it stops moving."),
      rec::field<&T::hide_after>("hide_after", d, "Seconds still before it fades."),
      rec::field<&T::loop_position>(
          "loop_position", d,
          "Loop position: over the video's last seconds the cursor glides back to where it\n"
          "was at the start, so a video that loops shows no jump."),
      rec::field<&T::loop_glide>("loop_glide", d, "Seconds the glide back takes."),
  };
  // `record_whole_default` is also set for KeysStyle and SoundsStyle. It does not follow from the
  // fields: MixStyle has no required field either and goes without it, so it has to be decided per
  // record.
  static constexpr rec::RecordDesc desc{"CursorStyle", fields, "Project › Cursor.",
                                        "qm_core::model::presentation::CursorStyle",
                                        rec::record_whole_default};
  return desc;
}

const rec::RecordDesc& describe(const KeysStyle*) {
  using T = KeysStyle;
  constexpr auto d = rec::defaulted;
  // Font size and radius are given at 1080 and the position as canvas fractions, so a style is not
  // tied to one output size.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::show>("show", d, "Show key chips."),
      rec::field<&T::unmodified>("unmodified", d, "Also show keys pressed without ⌘/⌥/⌃ (typing)."),
      rec::field<&T::size>("size", d, "Size multiplier."),
      rec::field<&T::hold>("hold", d, "Seconds a chip stays."),
      rec::field<&T::max_chips>("max_chips", d, "Most chips shown at once."),
      rec::field<&T::text_color>("text_color", d, "Text colour `#RRGGBB`."),
      rec::field<&T::background>("background", d, "Chip colour `#RRGGBB`."),
      rec::field<&T::background_opacity>("background_opacity", d, "Chip opacity 0–1."),
      rec::field<&T::font_size>("font_size", d, "Font size, points at 1080."),
      rec::field<&T::radius>("radius", d, "Corner radius, px at 1080."),
      rec::field<&T::x>("x", d, "Where the row's centre sits, canvas fractions."),
      rec::field<&T::y>("y", d, "Where the row's centre sits, canvas fractions."),
  };
  static constexpr rec::RecordDesc desc{
      "KeysStyle", fields, "Project › Keys: shortcut chips over the video.",
      "qm_core::model::presentation::KeysStyle", rec::record_whole_default};
  return desc;
}

const rec::RecordDesc& describe(const SoundsStyle*) {
  using T = SoundsStyle;
  constexpr auto d = rec::defaulted;
  // The on/off switches are apart from the chosen ids, so turning a sound off need not lose which
  // one was picked. One `volume` serves both clicks and typing.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clicks>("clicks", d, "Play a sound on mouse clicks."),
      rec::field<&T::click_sound>("click_sound", d, "Which click sound (a built-in preset id)."),
      rec::field<&T::typing>("typing", d, "Play a sound on key presses."),
      rec::field<&T::typing_sound>("typing_sound", d, "Which typing sound (a built-in preset id)."),
      rec::field<&T::volume>("volume", d, "Volume 0–1."),
  };
  static constexpr rec::RecordDesc desc{
      "SoundsStyle", fields, "Project › Sounds: clicks and typing, from the input log.",
      "qm_core::model::presentation::SoundsStyle", rec::record_whole_default};
  return desc;
}

const rec::RecordDesc& describe(const MixStyle*) {
  using T = MixStyle;
  // `loudness` is the only optional field in these tables without `skip_none`: having no value is
  // a setting of its own here (leave the mix alone), so its key is not marked for omission. `peak`
  // is the ceiling for both levelling and limiting, so one edit moves both.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::loudness>(
          "loudness", rec::optional_defaulted,
          "Loudness the export is levelled to, LUFS integrated (−14 suits YouTube,\n"
          "Instagram and TikTok); none keeps the mix as it is."),
      rec::field<&T::peak>(
          "peak", rec::defaulted,
          "Highest peak allowed after levelling, dB (−1.5 leaves room for encoders)."),
      rec::field<&T::limit>(
          "limit", rec::defaulted,
          "Limit peaks: the loudest moments are held under `peak` in the preview and the\n"
          "export, so nothing distorts."),
  };
  static constexpr rec::RecordDesc desc{"MixStyle", fields, "The master mix on export.",
                                        "qm_core::model::presentation::MixStyle"};
  return desc;
}

const rec::RecordDesc& describe(const Cover*) {
  using T = Cover;
  // A set `image` wins over `time`, which can keep its value meanwhile, so clearing the picture
  // brings the chosen frame back.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::time>("time", rec::defaulted,
                           "The timeline frame to use (ignored when `image` is set)."),
      rec::field<&T::image>("image", rec::optional_defaulted,
                            "A picture file to use instead of a frame.", rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "Cover", fields, "A video's cover: a frame of the timeline or a picture of its own.",
      "qm_core::model::presentation::Cover"};
  return desc;
}

const rec::RecordDesc& describe(const TemplateUse*) {
  using T = TemplateUse;
  // Rebuilding the same video depends on the template, its version, the seed and the fill, so none
  // of these has a fallback; only `brief` may be absent.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required, "The template's id."),
      rec::field<&T::version>("version", rec::required, "Its version when it built this."),
      rec::field<&T::seed>("seed", rec::required,
                           "Picks shots and music, so rebuilding gives the same video."),
      rec::field<&T::brief>("brief", rec::defaulted, "The brief it was built from."),
      rec::field<&T::fill>("fill", rec::required, "What filled its blanks."),
  };
  static constexpr rec::RecordDesc desc{
      "TemplateUse", fields,
      "Which project template built a project, so a scene can be rebuilt later.",
      "qm_core::model::presentation::TemplateUse"};
  return desc;
}

const rec::RecordDesc& describe(const ProjectNote*) {
  using T = ProjectNote;
  // `by` has a default, so a note may be stored without an author; the id and the words must be
  // there.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required),
      rec::field<&T::text>("text", rec::required),
      rec::field<&T::by>("by", rec::defaulted),
  };
  static constexpr rec::RecordDesc desc{
      "ProjectNote", fields, {}, "qm_core::model::presentation::ProjectNote"};
  return desc;
}

const rec::RecordDesc& describe(const Protection*) {
  using T = Protection;
  // The `{}` holds the place of the help text, because the skip rule is the argument after it.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required),
      rec::field<&T::keep>("keep", rec::required),
      rec::field<&T::note>("note", rec::optional_defaulted, {}, rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "Protection", fields, {}, "qm_core::model::presentation::Protection"};
  return desc;
}

const rec::RecordDesc& describe(const MotionBlur*) {
  using T = MotionBlur;
  // `on` is required although the whole block is optional in Presentation: a missing block and one
  // that is switched off are different states, and the latter can keep its shutter setting.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::on>("on", rec::required),
      rec::field<&T::shutter_deg>("shutter_deg", rec::defaulted),
      rec::field<&T::frame_blend>("frame_blend", rec::defaulted),
  };
  static constexpr rec::RecordDesc desc{
      "MotionBlur", fields, {}, "qm_core::model::presentation::MotionBlur"};
  return desc;
}

const rec::RecordDesc& describe(const Presentation*) {
  using T = Presentation;
  constexpr auto d = rec::defaulted;
  constexpr auto opt = rec::optional_defaulted;
  // The four style records carry no skip rule, single optional parts vanish when unset, and the
  // two lists vanish when empty. `template_use` is stored under the key `template`, a C++ keyword
  // that can't be a member name.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::cursor>("cursor", d),
      rec::field<&T::keys>("keys", d),
      rec::field<&T::sounds>("sounds", d),
      rec::field<&T::mix>("mix", d),
      rec::field<&T::brand>("brand", opt, {}, rec::skip_none),
      rec::field<&T::safe_zone>("safe_zone", opt, {}, rec::skip_none),
      rec::field<&T::cover>("cover", opt, {}, rec::skip_none),
      rec::field<&T::watermark>("watermark", opt, {}, rec::skip_none),
      rec::field<&T::notes>("notes", d, {}, rec::skip_empty),
      rec::field<&T::template_use>("template", opt, {}, rec::skip_none),
      rec::field<&T::protections>("protections", d, {}, rec::skip_empty),
      rec::field<&T::motion_blur>("motion_blur", opt, {}, rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "Presentation", fields, {}, "qm_core::model::presentation::Presentation"};
  return desc;
}

}  // namespace qm_core::model::presentation
