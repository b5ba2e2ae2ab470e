// One recipe built straight into a builder over a small project (a picture, media 7), with the
// lookups the card tests read the layers back by: a text, the shapes of one fill.
#pragma once

#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/builder.hpp"
#include "qm/core/flex/apply.hpp"
#include "support/clip_fixtures.hpp"

namespace qm_test::recipes {

using namespace qm_test::clips;

using qm_core::commands::recipe::RecipeAdd;
using qm_core::commands::recipe::RecipeBuilder;

template <class Self>
struct RecipeBuild {
  Project project =
      qm_test::clips::project({}, {qm_test::clips::media(7, MediaKind::image, std::nullopt)});
  RecipeAdd args;
  RecipeBuilder b;
  RecipeBuild(qm_core::commands::recipe::Recipe recipe, float aspect, float duration) {
    b.project = &project;
    b.aspect = aspect;
    b.duration = duration;
    args.recipe = recipe;
  }
  RecipeBuild(const RecipeBuild&) = delete;
  Self& option(const char* key, nlohmann::json v) {
    args.options[key] = std::move(v);
    return static_cast<Self&>(*this);
  }
  const Clip* text(std::string_view s) const {
    for (const Clip& c : b.clips)
      if (const auto* t =
              c.content ? std::get_if<qm_core::model::clip::TextContent>(&*c.content) : nullptr;
          t && t->text == s)
        return &c;
    return nullptr;
  }
  std::vector<const Clip*> shapes(std::string_view fill) const {
    std::vector<const Clip*> out;
    for (const Clip& c : b.clips)
      if (const auto* s =
              c.content ? std::get_if<qm_core::model::clip::ShapeContent>(&*c.content) : nullptr;
          s && s->fill == fill)
        out.push_back(&c);
    return out;
  }
};

// Every layer is where solving the build's layout again would put it.
inline void expect_layout_fixed_point(RecipeBuilder& b) {
  const auto before = b.clips;
  qm_core::model::flex::FlexLayout layout{b.roots};
  qm_core::flex::apply_clip_layouts(b.clips, layout, {}, b.canvas_w(), b.canvas_h());
  for (std::size_t i = 0; i < b.clips.size(); ++i) {
    const auto& x = before[i].transform;
    const auto& y = b.clips[i].transform;
    EXPECT_NEAR(x.x, y.x, 1e-4) << i;
    EXPECT_NEAR(x.y, y.y, 1e-4) << i;
    EXPECT_NEAR(x.width, y.width, 1e-4) << i;
    EXPECT_NEAR(x.height, y.height, 1e-4) << i;
  }
}

}  // namespace qm_test::recipes
