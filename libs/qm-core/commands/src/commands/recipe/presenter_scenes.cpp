/*
 * Tells which recipes are staged scenes and which play on the footage, and builds the staged ones.
 * Both the test and build_scene search the same family tables, so a row there is what makes an id
 * known. build_scene gathers footage, face points, copy and sizes into a Scene, passes it to the
 * row's function, then finishes the layers that were added.
 */
#include "commands/recipe/presenter_scenes.hpp"

#include <algorithm>

#include "commands/recipe/build_recipe.hpp"

namespace qm_core::commands::recipe {

namespace {

using R = Recipe;

constexpr R subject_recipes[] = {R::word_behind, R::head_orbit, R::reel_pile, R::lights_down,
                                 R::face_lock};

// The pointer leads into the family's own table, not the span, so that table must outlive the
// call.
const presenter::SceneBuilder* in(std::span<const presenter::SceneBuilder> family, R r) {
  const auto at = std::find_if(family.begin(), family.end(),
                               [&](const presenter::SceneBuilder& row) { return row.recipe == r; });
  return at == family.end() ? nullptr : &*at;
}

// The builder of a presenter scene or overlay, or none.
const presenter::SceneBuilder* scene_builder(R r) {
  using namespace presenter;
  for (const auto family : {card_scenes(), backdrop_scenes(), on_scenes(), reframe_scenes(),
                            beside_scenes(), full_scenes(), overlay_scenes()})
    if (const SceneBuilder* row = in(family, r)) return row;
  return nullptr;
}

}  // namespace

bool is_presenter_scene(Recipe r) { return scene_builder(r) != nullptr; }

bool is_subject_recipe(Recipe r) {
  return std::find(std::begin(subject_recipes), std::end(subject_recipes), r) !=
         std::end(subject_recipes);
}

namespace presenter {

void build_scene(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args) {
  const SceneBuilder* builder = scene_builder(recipe);
  if (!builder) return;
  // Overlays skip the footage lookup and keep an empty subject and default face points.
  const bool overlay = in(overlay_scenes(), recipe) != nullptr;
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

  // Layers before this index belong to earlier work and keep their keys.
  const std::size_t first = b.clips.size();
  builder->build(b, s);
  // Built-in delays can outrun a short recipe: keys stop at their layer's end.
  for (std::size_t i = first; i < b.clips.size(); ++i) build::fit_keys(b.clips[i]);
  build::fade_out_recipe_tail(b);
}

}  // namespace presenter

}  // namespace qm_core::commands::recipe
