/*
 * Sizes text layers by measuring them, first without a width limit to shrink type wider than its
 * box, then at the box width to count lines. The new size is written into the clip, so a returned
 * height belongs to the clip as the call leaves it.
 */
#include "commands/recipe/text_fit.hpp"

#include <algorithm>
#include <string>
#include <variant>

#include "commands/recipe/builder.hpp"

namespace qm_core::commands::recipe {

using model::clip::TextContent;

float fit_text_clip(float w_scale, float h_scale, std::span<model::clip::Clip> clips,
                    std::size_t index) {
  auto& c = clips[index];
  auto* t = c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
  if (!t) return c.transform.height * h_scale;
  const float room = c.transform.width * w_scale;
  auto run = build::text_run(*t);
  const float widest = flex::measure::measure_text(run, false, 0).width;
  if (widest > room && widest > 0) {
    // With 300 px of room, 40 px type measuring 400 px becomes 40 × 0.75 × 0.98 = 29.4 px. The run
    // still holds the old size, so it is updated before the second measuring.
    t->size *= room / widest * 0.98f;
    run.size = t->size;
  }
  const auto m = flex::measure::measure_text(run, true, room);
  return std::max(1.0f, static_cast<float>(m.lines) * t->size * run.line_height * 1.04f + 1);
}

std::vector<float> fitted_text_heights(std::span<const std::size_t> layers, float w_scale,
                                       float h_scale, std::span<model::clip::Clip> clips) {
  std::vector<float> out;
  out.reserve(layers.size());
  for (const std::size_t i : layers) out.push_back(fit_text_clip(w_scale, h_scale, clips, i));
  return out;
}

node::Pinned recipe_counter_label(std::uint32_t i, std::uint32_t n) {
  RecipeText t =
      recipe_text_node(std::to_string(i) + " of " + std::to_string(n), 400, "#7A7F87", 12);
  t.font = "JetBrains Mono";
  // The font is set before measuring because the width decides where the label starts.
  const float width = recipe_node_size(RecipeNode{t}).w;
  return node::Pinned{44 - width, 0, RecipeNode{std::move(t)}};
}

}  // namespace qm_core::commands::recipe
