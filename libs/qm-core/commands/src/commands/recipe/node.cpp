/*
 * Builds, compares and measures layout nodes. Size and blankness are both worked out recursively,
 * looking through groups first. A stack is measured from its non-blank kids only, so a blank kid
 * costs neither space nor a gap. The two inflow functions share that blank test, which keeps their
 * results in step with each other.
 */
#include "commands/recipe/node.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/flex/measure.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

// Defaulted here because the header declares this struct, and Panel, before the type of their kids
// is complete.
bool RecipeStack::operator==(const RecipeStack&) const = default;
bool node::Panel::operator==(const Panel&) const = default;
// Compares the nodes held, not the boxes holding them.
bool node::Group::operator==(const Group& o) const {
  return *inner == *o.inner && value == o.value;
}

namespace {

// Follows nested groups down to the first other node. The reference points into the argument, so
// it must not outlive it.
const RecipeNode& unwrapped(const RecipeNode& n) {
  const RecipeNode* at = &n;
  while (const auto* g = std::get_if<node::Group>(at)) at = &*g->inner;
  return *at;
}

// A NaN on one side loses to the number on the other, where std::max would keep a NaN in first
// place.
float larger(float a, float b) { return std::isnan(b) || b <= a ? a : b; }

}  // namespace

RecipeText recipe_text_node(std::string text, std::uint16_t weight, std::string color, float size) {
  RecipeText t;
  t.text = std::move(text);
  t.weight = weight;
  t.color = std::move(color);
  t.size = size;
  return t;
}

RecipeStack recipe_stack(std::vector<RecipeNode> kids, float gap, bool row) {
  RecipeStack s;
  s.kids = std::move(kids);
  s.gap = gap;
  s.row = row;
  return s;
}

RecipeStack recipe_node_with_color(RecipeStack stack, std::string color) {
  stack.fill = std::move(color);
  return stack;
}

RecipeStack recipe_node_with_outline(RecipeStack stack, std::string color, float width) {
  stack.border = std::pair{std::move(color), width};
  return stack;
}

bool recipe_node_is_blank(const RecipeNode& n) {
  const RecipeNode& at = unwrapped(n);
  if (const auto* t = std::get_if<RecipeText>(&at))
    return text::utf8::trim_white_space(t->text).empty();
  if (const auto* s = std::get_if<RecipeStack>(&at)) {
    // One kid that shows is enough, whatever the stack's own sizes are.
    if (std::any_of(s->kids.begin(), s->kids.end(),
                    [](const RecipeNode& k) { return !recipe_node_is_blank(k); }))
      return false;
    // Nothing shows from here on, so the least sizes decide. No width means blank, even with a
    // height; width and height together make a visible box, such as a plain bar. With a width
    // alone, a stack of blank kids is blank but one without kids is not.
    if (!s->w) return true;
    if (s->h) return false;
    return !s->kids.empty();
  }
  return false;
}

NodeSize recipe_node_size(const RecipeNode& n) {
  const RecipeNode& at = unwrapped(n);
  return std::visit(
      [](const auto& v) -> NodeSize {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, RecipeText>) {
          const float line = v.line_height.value_or(1.21f * v.size);
          // The measurer gets tracking and line height as multiples of the font size: -4 px at
          // size 104 becomes about -0.038. Sizes under 1 divide by 1, so a size of 0 is no
          // problem.
          const float s = std::max(v.size, 1.0f);
          flex::measure::TextRun run;
          run.text = v.text;
          run.font = v.font;
          run.tracking = v.tracking / s;
          run.line_height = line / s;
          run.size = v.size;
          run.weight = v.weight;
          run.italic = v.italic;
          const auto m = flex::measure::measure_text(run, v.max_w.has_value(), v.max_w.value_or(0));
          // The height is lines × line height in px: two lines at size 30 make 72.6.
          return {m.width, static_cast<float>(m.lines) * line};
        } else if constexpr (std::is_same_v<T, RecipeStack>) {
          float along = 0, across = 0;
          const auto sizes = inflow_node_sizes(v.kids);
          for (const NodeSize& z : sizes) {
            along += v.row ? z.w : z.h;
            across = larger(across, v.row ? z.h : z.w);
          }
          const std::size_t n = sizes.size();
          // Gaps lie only between kids that show: three of height 10 with a gap of 8 make 46. The
          // test also keeps the unsigned n - 1 from wrapping at 0.
          if (n > 1) along += v.gap * static_cast<float>(n - 1);
          const float cw = v.row ? along : across, ch = v.row ? across : along;
          // Least sizes are compared with the content plus its padding. Negative padding can
          // shrink the result, but not below 0.
          return {std::max(v.w.value_or(0), cw + v.pad[1] + v.pad[3]),
                  std::max(v.h.value_or(0), ch + v.pad[0] + v.pad[2])};
        } else if constexpr (std::is_same_v<T, node::Glyph> || std::is_same_v<T, node::Icon> ||
                             std::is_same_v<T, node::Qr>) {
          return {v.size, v.size};
        } else if constexpr (std::is_same_v<T, node::Countdown>) {
          return {1.2f * v.size, 1.21f * v.size};
        } else if constexpr (std::is_same_v<T, node::Group>) {
          return recipe_node_size(*v.inner);
        } else {
          return {v.w, v.h};
        }
      },
      static_cast<const RecipeNodeBase&>(at));
}

// Blank nodes leave no placeholder, so a position here need not match the one in the input.
std::vector<NodeSize> inflow_node_sizes(std::span<const RecipeNode> nodes) {
  std::vector<NodeSize> out;
  for (const RecipeNode& n : nodes)
    if (!recipe_node_is_blank(n)) out.push_back(recipe_node_size(n));
  return out;
}

// Blank nodes still use up an index: text, blank, text from 4 gives 4 and 6. The pointers refer to
// the caller's nodes and last only as long as those stay put.
std::vector<std::pair<std::size_t, const RecipeNode*>> inflow_nodes_indexed(
    std::span<const RecipeNode> nodes, std::size_t first) {
  std::vector<std::pair<std::size_t, const RecipeNode*>> out;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (!recipe_node_is_blank(nodes[i])) out.emplace_back(first + i, &nodes[i]);
  return out;
}

}  // namespace qm_core::commands::recipe
