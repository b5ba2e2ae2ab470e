// The built-in caption looks, as a short's captions name one.
#pragma once

#include <cstdint>

#include "qm/core/rec/forms.hpp"

namespace qm_core::model::project {

// The order fixes each look's index and the order in which looks are tried.
enum class CaptionStyle : std::uint8_t {
  highlight,
  karaoke,
  pop,
  bounce,
  plain,
  pop_word,
  active_box,
  active_color,
  blur_in,
  stacked,
  cinematic,
  neon,
  karaoke_fill,
  minimal,
  typewriter,
  strip_bars,
  tilted_stickers,
  marker_hand,
  mixed_serif,
  speech_bubble,
  gradient_word,
  comic_pop,
  retro_offset,
  chat_dialogue,
  cinema_subtitle,
  keycap_words,
  emoji_reaction,
  bilingual,
  speaker_colours,
  tucked,
  serif_tail,
  scribble,
  focus_pull,
  recede,
  lockup,
};

const rec::EnumDesc& describe(const CaptionStyle*);

}  // namespace qm_core::model::project
