/*
 * Describes how captions are built from a transcript: where they sit, the optional tweaks to their
 * look, and the command that makes them. The command's table flattens its look member, so the
 * tweaks are given as plain keys next to the command's own. All three lookups return static data
 * and never read their argument.
 */
#include "qm/core/commands/captions/captions_generate.hpp"

namespace qm_core::commands::captions::captions_generate {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const CaptionPosition*) {
  // An entry holds a name and its help but no enumerator, so a change to CaptionPosition has to be
  // matched here by hand. The name is what callers write, so renaming one breaks stored or
  // scripted input that uses it.
  static constexpr rec::EnumValue values[] = {
      {"bottom", "Above the bottom edge (the default)."},
      {"middle", "Centred on screen (short-form video)."},
      {"top", "Near the top."},
  };
  static constexpr auto desc = rec::enum_desc<CaptionPosition>(
      "CaptionPosition", values, "Where captions sit.",
      "qm_core::commands::captions::captions_generate::CaptionPosition");
  return desc;
}

// Every key is optional, so an empty look is valid and leaves the style as it is. The keys must
// also stay clear of those in a record that flattens this one, such as style or media_id.
const rec::RecordDesc& describe(const CaptionLook*) {
  using T = CaptionLook;
  // Several defaults depend on the style (font, position, size), so a missing key has to stay
  // distinct from a given one: for pop_word, no position means middle, while an explicit bottom
  // means bottom. lines multiplies the words per line: 2 lines with max_words 4 show up to 8 words
  // at once.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::accent>(
          "accent", rec::optional_defaulted,
          "Accent colour `#RRGGBB` (active words, pills, fills; default yellow #FFD60A)."),
      rec::field<&T::color>("color", rec::optional_defaulted,
                            "Text colour `#RRGGBB` (default white)."),
      rec::field<&T::font>("font", rec::optional_defaulted,
                           "Font family (default: each style's own)."),
      rec::field<&T::position>(
          "position", rec::optional_defaulted,
          "Where they sit (default: bottom; pop_word and stacked default to middle)."),
      rec::field<&T::scale>("scale", rec::optional_defaulted,
                            "Size multiplier (1 = the style's size)."),
      rec::field<&T::lines>(
          "lines", rec::optional_defaulted,
          "Lines a caption shows at once, 1–3 (default 1). Each line holds the style's\n"
          "words per line (or `max_words`)."),
      rec::field<&T::overrides>(
          "overrides", rec::optional_defaulted,
          "Content fields on top of the style, as `clip_modify`'s `style` takes them (stroke,\n"
          "shadow, background, box_color, weight, animator, active…): a saved custom look.\n"
          "`animator` merges into the style's own, keeping when each word is said.",
          rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "CaptionLook", fields, "Optional tweaks on top of a style.",
      "qm_core::commands::captions::captions_generate::CaptionLook"};
  return desc;
}

const rec::RecordDesc& describe(const CaptionsGenerate*) {
  using T = CaptionsGenerate;
  // For max_words, 0 and missing differ: missing takes the style's 3–5 words, 0 keeps whole
  // sentences until a long pause or 8 s. With keep_look on, style and the flattened tweaks other
  // than lines give way to the look the captions have now.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::media_id>(
          "media_id", rec::optional_defaulted,
          "Media whose transcript to use (default: the first transcribed speech media)."),
      rec::field<&T::style>("style", rec::defaulted, "Look."),
      rec::flatten<&T::look>(),
      rec::field<&T::max_words>(
          "max_words", rec::optional_defaulted,
          "Most words per line (default: the style's, 3–5); 0 shows each sentence whole, up to\n"
          "a long pause or 8 s."),
      rec::field<&T::skip_fillers>("skip_fillers", rec::defaulted,
                                   "Leave filler words out of the captions (default true)."),
      rec::field<&T::keep_look>(
          "keep_look", rec::defaulted,
          "Make them in the look the captions already have (their style, colours,\n"
          "highlight, background and place), not `style`: for changing words per line or\n"
          "lines without losing how they were styled. Only `lines` and `max_words` apply."),
  };
  // The replacing matters for callers: running the command again over the same stretch doesn't
  // stack captions, but captions edited by hand in that time are lost.
  static constexpr rec::RecordDesc desc{
      "CaptionsGenerate", fields,
      "Builds caption clips from a transcript: lines of a few words, timed to the speech,\n"
      "on the Captions track. Existing captions in that time are replaced.",
      "qm_core::commands::captions::captions_generate::CaptionsGenerate"};
  return desc;
}

}  // namespace qm_core::commands::captions::captions_generate
