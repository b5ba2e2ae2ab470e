#include "commands/recipe/presenter_scenes.hpp"

#include <algorithm>

#include "commands/recipe/build_recipe.hpp"

namespace qm_core::commands::recipe {

namespace {

using R = Recipe;

constexpr R card_scenes[] = {R::versus,   R::reel_carousel, R::phone_fan,
                             R::tile_arc, R::reel_wall,     R::grid_inset};
constexpr R backdrop_scenes[] = {R::led_sign,      R::key_rain,       R::tunnel_behind,
                                 R::headline_wall, R::page_match_cut, R::receipt};
constexpr R on_scenes[] = {R::marker_doodles, R::cover_star,  R::melt_push,
                           R::punch_in,       R::corner_push, R::pause_point};
constexpr R reframe_scenes[] = {R::reel_card, R::headline_split, R::split_sticker,
                                R::film_timeline, R::before_after};
constexpr R beside_scenes[] = {R::task_card,    R::glass_widgets, R::glass_graph,
                               R::flip_countdown, R::switch_list, R::comment_bar,
                               R::follow_tap,   R::message_stack};
constexpr R full_scenes[] = {R::red_collage, R::pastel_room, R::pinned_pills};
constexpr R overlay_scenes[] = {R::dot_reveal, R::glitch_bar, R::headline_box, R::stamp};
constexpr R subject_recipes[] = {R::word_behind, R::head_orbit, R::reel_pile, R::lights_down,
                                 R::face_lock};

bool in(std::span<const R> list, R r) { return std::find(list.begin(), list.end(), r) != list.end(); }

}  // namespace

bool is_presenter_scene(Recipe r) {
  return in(card_scenes, r) || in(backdrop_scenes, r) || in(on_scenes, r) ||
         in(reframe_scenes, r) || in(beside_scenes, r) || in(full_scenes, r) ||
         in(overlay_scenes, r);
}

bool is_subject_recipe(Recipe r) { return in(subject_recipes, r); }

namespace presenter {

void build_scene(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args) {
  const bool overlay = in(overlay_scenes, recipe);
  std::optional<RecipeSubject> subject;
  if (!overlay) {
    if (!b.project) return;
    subject = recipe_subject(*b.project, args, b.start);
    if (!subject) return;
  }
  Scene s{args, subject ? std::move(*subject) : RecipeSubject{}, {}, {}, {}, {}};
  if (!overlay) {
    s.face0 = face_point(s.subject, b.start);
    s.faceM = face_point(s.subject, Time{b.start.us + seconds_to_time(b.duration / 2).us});
  }
  s.text = args.text.value_or("");
  s.subtitle = args.subtitle.value_or("");
  s.base = headline_size(b);
  s.length = b.duration;
  s.aspect = b.aspect;

  const std::size_t first = b.clips.size();
  if (in(card_scenes, recipe))
    card_scene(recipe, b, s);
  else if (in(backdrop_scenes, recipe))
    backdrop_scene(recipe, b, s);
  else if (in(on_scenes, recipe))
    on_scene(recipe, b, s);
  else if (in(reframe_scenes, recipe))
    reframe_scene(recipe, b, s);
  else if (in(beside_scenes, recipe))
    beside_scene(recipe, b, s);
  else if (in(full_scenes, recipe))
    full_scene(recipe, b, s);
  else
    overlay_scene(recipe, b, s);
  // Built-in delays can outrun a short recipe: keys stop at their layer's end.
  for (std::size_t i = first; i < b.clips.size(); ++i) build::fit_keys(b.clips[i]);
  build::fade_out_recipe_tail(b);
}

}  // namespace presenter

}  // namespace qm_core::commands::recipe
