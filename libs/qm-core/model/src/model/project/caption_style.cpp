/*
 * Gives the caption styles their keys and help texts as one constant table, wrapped in a
 * description that lives for the whole run. The pointer parameter of `describe` is unnamed and
 * unread; its type only selects this overload. Nothing here draws a caption: the texts say what a
 * style looks like and what it needs from the words, so a change to how a style behaves has to be
 * repeated here by hand.
 */
#include "qm/core/model/project/caption_style.hpp"

#include <iterator>

namespace qm_core::model::project {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const CaptionStyle*) {
  // A row holds a key and its text but no enumerator, so compare with the declaration of
  // `CaptionStyle` before adding, moving or removing one. Some texts state what a style needs:
  // `chat_dialogue` and `speaker_colours` need speakers and otherwise fall back to one side or one
  // colour, `bilingual` splits its rows at ` | `, and `emoji_reaction` takes its emoji from
  // `overrides`.
  static constexpr rec::EnumValue values[] = {
      {"highlight", "Words light up as they're said (dim → bright), on a dark bar."},
      {"karaoke", "Words appear one by one as they're said, on a dark bar."},
      {"pop", "Each line pops in, on a dark bar."},
      {"bounce", "Words hop up into place one by one, on a dark bar."},
      {"plain", "Plain lines on a dark bar."},
      {"pop_word",
       "Two or three big words at a time, popping in, the word being said in the accent\n"
       "colour (short-form video)."},
      {"active_box", "Heavy capitals; the word being said sits on an accent pill."},
      {"active_color",
       "Words brighten as they're said and the current one pops in the accent colour."},
      {"blur_in", "Words rise softly out of a blur."},
      {"stacked", "Two rows: the line small on top, its key word huge underneath, in the accent."},
      {"cinematic",
       "Lower-case serif italic, letter-spaced, fading in word by word (documentary)."},
      {"neon", "Glowing words; the current one glows in the accent colour."},
      {"karaoke_fill", "The line sits dim and fills with the accent colour as it's said."},
      {"minimal", "Small, quiet, near the bottom; whole lines fade."},
      {"typewriter", "Monospace, typed out as it's said."},
      {"strip_bars", "Each line on a solid strip, the current word lit."},
      {"tilted_stickers", "A tilted sticker for each line, the current word in the accent colour."},
      {"marker_hand", "Handwriting in marker, words arriving as they're said."},
      {"mixed_serif", "Bold sans with the key word in a serif italic."},
      {"speech_bubble", "A speech bubble."},
      {"gradient_word", "Words in a two-colour gradient."},
      {"comic_pop", "Heavy comic letters with an outline and a hard shadow, popping in."},
      {"retro_offset", "Tall condensed letters with a hard offset shadow."},
      {"chat_dialogue", "A chat message; needs speakers to take turns, else one side."},
      {"cinema_subtitle", "A quiet subtitle on a soft band."},
      {"keycap_words", "The current word on a dark keycap."},
      {"emoji_reaction", "Words with an emoji reaction after them (`overrides`' `emoji`)."},
      {"bilingual",
       "Two rows: the speech, and a smaller second-language line after a ` | ` in the words."},
      {"speaker_colours",
       "Each speaker's words in their own colour; needs speakers, else one colour."},
      {"tucked",
       "Composed: a small lead-in on the big key word's left edge (blurred towards its\n"
       "far end), the key word big in the accent, the rest small under its right end."},
      {"serif_tail",
       "Composed: a small tracked lead-in, the key word big, the rest in a large serif\n"
       "italic tilted into its lower right."},
      {"scribble",
       "Composed: a handwritten lead-in tilted over the corner of a huge condensed key\n"
       "word, the rest handwritten under its right end."},
      {"focus_pull",
       "One line: the word being said is sharp and bigger, the others blur and dim the\n"
       "farther they are from it, so focus travels along the line."},
      {"recede",
       "Composed: rows step right and grow up to the key word; the rows before it are\n"
       "smaller and blurred towards their edge, the rest follows in the accent."},
      {"lockup",
       "Composed: the lead-in as two tiny rows beside the big key word, the rest small\n"
       "and tracked under it."},
  };
  // The array takes its length from the rows, so without this a dropped or extra row would still
  // compile. The count has to change with the table. It can't notice two swapped rows or a
  // misspelt key.
  static_assert(std::size(values) == 35);
  // `values` is static like `desc`, so the description can refer to the rows after the call
  // returns.
  static constexpr auto desc =
      rec::enum_desc<CaptionStyle>("CaptionStyle", values, "How captions look and move.",
                                   "qm_core::model::project::CaptionStyle");
  return desc;
}

}  // namespace qm_core::model::project
