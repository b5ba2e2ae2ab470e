// Arguments of `recipe_add`, and the closed list of built-in recipes it names.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::recipe::catalog {

// The built-in recipes; the order is fixed (ordinals 0 to 142).
enum class Recipe : std::uint16_t {
  blur_rise,
  flip_letters,
  drop_bounce,
  typewriter,
  word_cycle,
  shine,
  karaoke_fill,
  marker_underline,
  highlight,
  decode,
  counter,
  glitch_title,
  title_to_label,
  lead_zoom,
  slam_in,
  kicker_headline,
  editorial,
  line_reveal,
  glow_title,
  kinetic_stack,
  quote,
  lower_third,
  chrome,
  gold_foil,
  gradient_headline,
  retro_extrude,
  sticker,
  double_outline,
  picture_in_type,
  glass_title,
  magazine_cover,
  poster_block,
  swiss_grid,
  cinematic_wide,
  chapter_numeral,
  terminal,
  block_reveal,
  glass_lower_third,
  split_lower_third,
  scribble_circle,
  pill_badge,
  big_stat,
  word_behind,
  head_orbit,
  reel_pile,
  lights_down,
  face_lock,
  versus,
  product_title,
  presenter_card,
  moment_title,
  checklist,
  callout,
  feature_display,
  end_cta,
  saas_scene,
  gallery_wall,
  clip_compare,
  comment_reply,
  audio_card,
  small_element,
  chip_set,
  reel_carousel,
  phone_fan,
  tile_arc,
  led_sign,
  key_rain,
  tunnel_behind,
  headline_wall,
  reel_wall,
  grid_inset,
  marker_doodles,
  cover_star,
  melt_push,
  punch_in,
  corner_push,
  pause_point,
  reel_card,
  headline_split,
  task_card,
  glass_widgets,
  glass_graph,
  flip_countdown,
  switch_list,
  message_stack,
  comment_bar,
  follow_tap,
  receipt,
  tier_list,
  red_collage,
  pastel_room,
  pinned_pills,
  film_timeline,
  split_sticker,
  page_match_cut,
  dot_reveal,
  before_after,
  glitch_bar,
  headline_box,
  stamp,
  card_stack,
  carousel,
  card_flip,
  list_reveal,
  echo_slide,
  tilt_up,
  scan_reveal,
  waterfall_wall,
  scroll_brake,
  crash_zoom,
  orbit,
  dolly_push,
  crane_rise,
  parallax,
  fly_through,
  bar_chart,
  line_chart,
  donut_stat,
  tap,
  select_cursor,
  flash_cut,
  wipe,
  iris,
  blinds,
  doors,
  push_up,
  glitch_cut,
  whip_pan,
  blinds_slice,
  letterform_zoom,
  light_leak,
  spotlight,
  sheen,
  aurora,
  frame_draw,
  grain,
  scanline,
  theme_sweep,
  word_punch,
  countdown,
  logo_reveal,
  outro_cta,
  brand_frame,
};

const rec::EnumDesc& describe(const Recipe*);

}  // namespace qm_core::commands::recipe::catalog

namespace qm_core::commands::recipe {

using catalog::Recipe;
using clip::clip_add_content::CanvasRect;

struct RecipeAdd {
  Recipe recipe = Recipe::blur_rise;
  Time start{};
  std::optional<Time> duration{};  // none: the recipe's own length
  std::optional<std::string> text{};
  std::optional<std::string> subtitle{};
  std::vector<std::string> words{};
  std::vector<float> values{};
  std::optional<std::string> color{};
  std::optional<std::string> accent{};
  std::optional<CanvasRect> rect{};  // none: the whole canvas
  std::optional<ClipId> target{};
  std::optional<std::string> font{};
  std::vector<std::string> media{};  // media ids or files already in the project
  std::map<std::string, rec::JsonValue> options{};
  bool operator==(const RecipeAdd&) const = default;
};

const rec::RecordDesc& describe(const RecipeAdd*);

// The body (commands/recipe_add_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const RecipeAdd& args);

// The inputs given in `args` that the recipe leaves out, by name ("text", "subtitle", "words",
// "options.title"): a text or list whose layers come out the same without it, an option the
// build never looks up. Empty when the recipe refuses (its refusal says why).
std::vector<std::string> unshown_inputs(const Project& project, const RecipeAdd& args);

}  // namespace qm_core::commands::recipe
