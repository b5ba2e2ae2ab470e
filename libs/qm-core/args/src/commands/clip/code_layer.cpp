/*
 * Describes the two commands for layers drawn from an HTML page: one that adds such a layer and
 * one that edits it. Both overloads return static records, so a caller may keep the reference. The
 * two records share field names but not their meaning: on adding, `vars` go on top of a preset's
 * defaults, while on editing they are merged into the values the layer already has.
 */
#include "qm/core/commands/clip/code_layer.hpp"

namespace qm_core::commands::clip::code_layer {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipAddCode*) {
  using T = ClipAddCode;
  // `start` is the only field marked required, so neither `html` nor `preset` is demanded by the
  // flags. The defaults named in the texts are words for the reader and no value is passed with
  // them, so a changed default needs its text changed too.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::html>("html", rec::optional_defaulted, "The page (default: the preset's)."),
      rec::field<&T::preset>("preset", rec::optional_defaulted, "A catalog preset to start from."),
      rec::field<&T::vars>("vars", rec::defaulted, "Its values (on top of the preset's defaults)."),
      rec::field<&T::fields>(
          "fields", rec::defaulted,
          "For your own `html`: a field for each value the person should be able to "
          "change\n(every text, colour, picture, logo and number on screen), with a label and "
          "a\nkind. Placeholders without one get a field guessed from their value."),
      rec::field<&T::start>("start", rec::required, "Where it starts."),
      rec::field<&T::duration>("duration", rec::optional_defaulted,
                               "How long it shows (default: the preset's, else 3 s)."),
      rec::field<&T::rect>("rect", rec::optional_defaulted,
                           "Where it sits (default: the preset's, else the whole canvas)."),
      rec::field<&T::name>("name", rec::optional_defaulted,
                           "Its name on the timeline (default: the preset's)."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipAddCode", fields,
      "Adds a code layer: an HTML page (CSS, SVG and scripts inline) animated over "
      "the\nclip's time and drawn with transparency, for anything the other layers can't "
      "make\n(charts, diagrams, custom kinetic type, generative art, Lottie). Start from "
      "a\ncatalog `preset` (code_presets lists them) with your `vars`, or write `html`.\nCSS "
      "animations play by themselves; for script-driven drawing set\n`window.qmSeek = "
      "(seconds) => { … }` and draw that moment. The page is the layer's\nbox in px at 1080p "
      "(`100vw × 100vh`); leave its background transparent. `{{name}}`\nin the page and "
      "`V.name` in its script take `vars[name]`.",
      "qm_core::commands::clip::code_layer::ClipAddCode"};
  return desc;
}

const rec::RecordDesc& describe(const CodeEdit*) {
  using T = CodeEdit;
  // `vars` and `fields` behave differently: the first merges, the second replaces the whole list.
  // With values a = 1 and b = 2, sending b empty and c = 3 leaves a = 1 and c = 3, whereas sending
  // one field drops the others.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "The code layer."),
      rec::field<&T::html>("html", rec::optional_defaulted, "Its new page."),
      rec::field<&T::vars>("vars", rec::defaulted, "Values to change."),
      rec::field<&T::fields>(
          "fields", rec::optional_defaulted,
          "Its fields, replaced (a page of your own: a label and kind per value)."),
  };
  static constexpr rec::RecordDesc desc{
      "CodeEdit", fields,
      "Changes a code layer's page and/or values (it renders again). `vars` are merged\ninto "
      "its values; an empty value removes one.",
      "qm_core::commands::clip::code_layer::CodeEdit"};
  return desc;
}

}  // namespace qm_core::commands::clip::code_layer
