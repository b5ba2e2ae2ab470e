// The shot a recipe family builds into: the builder, the call, the title frame and the length,
// with the rect's measures the recipes place by.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "commands/recipe/build_recipe.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

struct Shot {
  RecipeBuilder& b;
  const RecipeAdd& args;
  const TitleFrame& f;
  float D;

  const CanvasRect& r() const { return f.r; }
  float x() const { return f.r.x; }
  float y() const { return f.r.y; }
  float w() const { return f.r.width; }
  float h() const { return f.r.height; }
  // The rect's own width over its height, in canvas px (1 for a rect without one).
  float e() const {
    const float v = (w() * f.wpx) / (h() * f.hpx);
    return std::isfinite(v) && v > 0 ? v : 1;
  }
  // A box given in shares of the rect.
  CanvasRect at(float fx, float fy, float fw, float fh) const {
    return {x() + fx * w(), y() + fy * h(), fw * w(), fh * h()};
  }
  // The call's words, else the main text's; a text without words still gives one (empty) entry.
  std::vector<std::string> words() const {
    std::vector<std::string> out = args.words;
    if (out.empty())
      for (const auto w : text::utf8::split_white_space(f.text)) out.emplace_back(w);
    if (out.empty()) out.push_back(f.text);
    return out;
  }
  // The rect grown by 10% on every side.
  CanvasRect grown() const { return at(-0.1f, -0.1f, 1.2f, 1.2f); }
};

}  // namespace qm_core::commands::recipe
