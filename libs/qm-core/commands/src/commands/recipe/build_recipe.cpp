/*
 * Picks the builder for a recipe and turns the layers it adds into one named group. `recipe_built`
 * tells beforehand which ids have a builder, and `build_recipe` runs the matching one. The title
 * frame, with headline size, canvas and rect, is worked out once and passed to the families that
 * take it. After the builder returns, group levels are settled first, and then the clips get their
 * shared id, name and missing labels.
 */
#include "commands/recipe/build_recipe.hpp"

#include <algorithm>
#include <cmath>

#include "commands/recipe/before_after.hpp"
#include "qm/core/model/clip/group_levels.hpp"
#include "commands/recipe/camera_recipes.hpp"
#include "commands/recipe/card_recipes.hpp"
#include "commands/recipe/callout.hpp"
#include "commands/recipe/checklist.hpp"
#include "commands/recipe/chips.hpp"
#include "commands/recipe/comments.hpp"
#include "commands/recipe/end_card.hpp"
#include "commands/recipe/feature_display.hpp"
#include "commands/recipe/gallery_wall.hpp"
#include "commands/recipe/moment_title.hpp"
#include "commands/recipe/presenter_card.hpp"
#include "commands/recipe/presenter_scenes.hpp"
#include "commands/recipe/product_title.hpp"
#include "commands/recipe/saas_scene.hpp"
#include "commands/recipe/tier_list.hpp"
#include "commands/recipe/title_styles.hpp"
#include "commands/recipe/transition_recipes.hpp"
#include "qm/core/catalog/recipe_catalog.hpp"

namespace qm_core::commands::recipe {

namespace {

// Relies on the order of the enum: anything up to `slam_in` counts as kinetic. A new value placed
// in that range joins the family, as it does for the range below.
bool kinetic(Recipe r) { return r <= Recipe::slam_in; }
bool composed(Recipe r) { return r >= Recipe::kicker_headline && r <= Recipe::lower_third; }

}  // namespace

// Must list the same recipes as the chain in `build_recipe`. An id accepted here but absent there
// would run without adding a layer, and one absent here would be refused despite having a builder.
bool recipe_built(Recipe recipe) {
  return kinetic(recipe) || composed(recipe) || is_title_style(recipe) || is_card_recipe(recipe) ||
         is_camera_recipe(recipe) || is_transition_recipe(recipe) ||
         recipe == Recipe::gallery_wall || recipe == Recipe::end_cta ||
         recipe == Recipe::checklist || recipe == Recipe::callout ||
         recipe == Recipe::product_title || recipe == Recipe::moment_title ||
         recipe == Recipe::presenter_card || recipe == Recipe::tier_list ||
         recipe == Recipe::saas_scene || recipe == Recipe::feature_display ||
         recipe == Recipe::chip_set || recipe == Recipe::clip_compare ||
         recipe == Recipe::comment_reply || recipe == Recipe::audio_card ||
         recipe == Recipe::small_element || is_presenter_scene(recipe) || is_subject_recipe(recipe);
}

float headline_size(const RecipeBuilder& b) {
  const float width = 0.13f * b.rect.width * b.canvas_w();
  const float height = 0.12f * b.rect.height * b.canvas_h();
  // Takes the smaller of the two, and the other one if either isn't a number. A full rect on 1920
  // × 1080 gives 249.6 by width and 129.6 by height, so 129.6.
  float s = std::isnan(width) || width > height ? height : width;
  if (std::isnan(s)) s = 24;
  // The smallest headline is 24 px, or what a shorter rect holds: a title band is 1.5 × S tall,
  // and a headline taller than the box it was given would spill out of it.
  const float held = b.rect.height * b.canvas_h() / 1.5f;
  // A rect 20 px tall holds 13.3 px, so its 2.4 px from the 12% rule is raised to 13.3 and not to
  // 24. A height that is zero or not finite falls back to 24.
  const float least = std::isfinite(held) && held > 0 ? std::clamp(held, 1.0f, 24.0f) : 24.0f;
  return std::clamp(s, least, 220.0f);
}

TitleFrame title_frame(const RecipeBuilder& b, const RecipeAdd& args) {
  TitleFrame f;
  // The default applies when no text is given; an empty text is kept as it is.
  f.text = args.text ? *args.text : "Make it move";
  f.size = headline_size(b);
  f.wpx = b.canvas_w();
  f.hpx = b.canvas_h();
  f.r = b.rect;
  f.duration = b.duration;
  return f;
}

CanvasRect title_band_rect(const TitleFrame& f, float centre, float size) {
  // Size 100 on a 1080 px canvas gives 150 / 1080 = 0.139. Centred at 0.5 in a full rect, the band
  // starts at 0.5 - 0.069 = 0.431.
  const float h = std::min(1.5f * size / f.hpx, f.r.height);
  return {f.r.x + 0.04f * f.r.width, f.r.y + centre * f.r.height - h / 2, 0.92f * f.r.width, h};
}

std::size_t main_title(RecipeBuilder& b, const TitleFrame& f) {
  return build::title(b, f.text, title_band_rect(f, 0.5f, f.size), 800, b.color, 0, f.duration,
                      f.size);
}

// Both times are in seconds; one that isn't a number becomes zero.
model::clip::TextAnimator title_animator(model::clip::TextUnit unit, float duration, float stagger,
                                         model::animation::Easing easing) {
  model::clip::TextAnimator a;
  a.unit = unit;
  a.duration = seconds_to_time(duration);
  a.stagger = seconds_to_time(stagger);
  a.easing = std::move(easing);
  a.opacity = 0;
  return a;
}

// The first matching branch wins. An id without a branch adds nothing and still passes through the
// grouping below.
void build_recipe(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args) {
  const TitleFrame f = title_frame(b, args);
  if (kinetic(recipe))
    build_kinetic_title(recipe, b, args, f);
  else if (composed(recipe))
    build_composed_title(recipe, b, args, f);
  else if (is_title_style(recipe))
    title_style(recipe, b, args);
  else if (is_card_recipe(recipe))
    build_card_recipe(recipe, b, args, f);
  else if (is_camera_recipe(recipe))
    build_camera_recipe(recipe, b, args, f);
  else if (is_transition_recipe(recipe))
    build_transition_recipe(recipe, b, args, f);
  else if (recipe == Recipe::gallery_wall)
    build_gallery_wall(b, args);
  else if (recipe == Recipe::end_cta)
    build_end_cta(b, args);
  else if (recipe == Recipe::checklist)
    build_checklist(b, args);
  else if (recipe == Recipe::callout)
    build_callout(b, args);
  else if (recipe == Recipe::product_title)
    build_product_title(b, args);
  else if (recipe == Recipe::moment_title)
    build_moment_title(b, args);
  else if (recipe == Recipe::presenter_card)
    build_presenter_card(b, args);
  else if (recipe == Recipe::tier_list)
    tier_list::build(b, args);
  else if (recipe == Recipe::saas_scene)
    saas::build(b, args);
  else if (recipe == Recipe::feature_display)
    build_feature_display(b, args);
  else if (is_presenter_scene(recipe))
    presenter::build_scene(recipe, b, args);
  else if (is_subject_recipe(recipe))
    presenter::subject_recipe(recipe, b, args);
  else if (recipe == Recipe::chip_set)
    recipe_chip_set(b, args);
  else if (recipe == Recipe::clip_compare)
    build_clip_compare(b, args);
  else if (recipe == Recipe::comment_reply || recipe == Recipe::audio_card ||
           recipe == Recipe::small_element)
    recipe_comments(recipe, b, args);

  // The group levels are settled while the clips still carry just the parts their builder gave
  // them; the loop below then moves those parts into the final group.
  model::clip::strip_shared_group_levels(b.clips);
  model::clip::group_levels_from_layout(b.clips);
  const std::string name = catalog::recipe_display_name(recipe);
  // Drawn once, outside the loop, because the shared id is what makes the clips one group.
  const GroupId id = GroupId::random();
  for (auto& c : b.clips) {
    // Labels set by the builders, such as a title's text, are kept.
    if (!c.label) c.label = name;
    model::clip::ClipGroup group;
    group.id = id;
    group.name = name;
    // The parts have to be moved out before `c.group` is overwritten, or the inner groups would be
    // lost.
    if (c.group) group.parts = std::move(c.group->parts);
    c.group = std::move(group);
  }
}

}  // namespace qm_core::commands::recipe
