/*
 * Walks a design tree depth first and builds the matching layout tree, choosing text, icon, path
 * or box handling by each node's kind. Every step shares one path: design_node_to_layout appends
 * its node there before building anything below it, and boxes recurse through child_nodes or
 * child_nodes_placed with the same path. A box ends up as a picture slot, a panel with pinned kids
 * or a flex stack, depending on its slot, its flex data and its kids.
 */
#include "commands/recipe/design_nodes.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <variant>

#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "qm/core/catalog/icons.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

namespace {

constexpr std::string_view kept_fonts[] = {
    "Anton", "Caveat", "Archivo Black", "JetBrains Mono", "Playfair Display", "Instrument Serif"};

// The match is exact, case included; a missing or unlisted font becomes Inter.
std::string font_of(const std::optional<std::string>& font) {
  if (font &&
      std::find(std::begin(kept_fonts), std::end(kept_fonts), *font) != std::end(kept_fonts))
    return *font;
  return "Inter";
}

RecipeText text_node(const SceneNode& n, const RecipeAdd& args) {
  std::string words = n.tx;
  // A node tied to a field shows the call's option of that name when there is one; otherwise the
  // design's own words stay.
  if (n.field)
    if (auto given = option_text(args, *n.field)) words = std::move(*given);
  RecipeText t = recipe_text_node(std::move(words), n.wt, n.c.value_or("#FFFFFF"), n.sz);
  t.tracking = n.ls;
  t.font = font_of(n.font);
  if (n.lh) t.line_height = *n.lh;
  t.italic = n.it == 1;
  // Only wrapping texts get a width limit. The extra half unit leaves room for a line that
  // measures slightly wider than the design's box.
  if (n.wrap == 1) t.max_w = n.w + 0.5f;
  if (n.al == "right")
    t.align = 2;
  else if (n.al == "center")
    t.align = 1;
  return t;
}

node::Vector path_node(const SceneNode& n) {
  node::Vector v;
  v.path = n.d;
  // Without its own view box the path is read in the node's own size, so one path unit equals one
  // layout unit.
  v.view_box = n.vb.value_or(std::array<float, 4>{0, 0, n.w, n.h});
  v.fill = n.fill;
  v.stroke = n.stroke;
  v.stroke_width = n.sw;
  v.w = n.w;
  v.h = n.h;
  return v;
}

// The box's border: its line, else its side colour at the widest side's width.
std::optional<std::pair<std::string, float>> border_of(const SceneNode& n) {
  if (n.line) {
    // A line without a colour means no border at all; the side colours are not tried after it.
    const auto& [width, colour] = *n.line;
    if (colour) return std::pair{*colour, width};
    return std::nullopt;
  }
  if (n.side && n.sidec && !n.side->empty()) {
    // The empty check above matters, as max_element on an empty list has nothing to point at. Side
    // widths 0, 0, 2, 0 give a border of width 2.
    const float widest = *std::max_element(n.side->begin(), n.side->end());
    if (widest > 0) return std::pair{*n.sidec, widest};
  }
  return std::nullopt;
}

std::optional<std::string> fill_of(const SceneNode& n) {
  if (n.f) return n.f;
  // A gradient is reduced to its start colour.
  if (const auto g = n.gradient(); g && g->from) return g->from;
  return std::nullopt;
}

std::uint8_t flex_align(const std::string& v) {
  return v == "flex-end" ? 2 : v == "center" ? 1 : 0;
}

RecipeNode box_node(const SceneNode& n, const RecipeAdd& args, DesignPath& path) {
  const float radius = design_first_radius(n);
  if (n.slot) {
    const auto given = option_text(args, *n.slot);
    const bool named = given && !text::utf8::trim_white_space(*given).empty();
    // A blank option on a box with kids falls through, so the design's own kids are drawn. Without
    // kids the slot is still made, with no media set.
    if (named || n.kids.empty()) {
      node::Avatar slot;
      if (named) slot.media = std::string(text::utf8::trim_white_space(*given));
      slot.color_a = "#3A4150";
      slot.color_b = "#232833";
      slot.w = n.w;
      slot.h = n.h;
      slot.radius = radius;
      if (!n.line) return slot;
      RecipeStack framed = recipe_stack({RecipeNode{slot}}, 0, false);
      const auto& [width, colour] = *n.line;
      if (colour) framed.border = std::pair{*colour, width};
      framed.w = n.w;
      framed.h = n.h;
      framed.radius = radius;
      return framed;
    }
  }
  const auto border = border_of(n);
  // One absolutely placed kid is enough to turn the whole box into a panel; every kid is then
  // pinned at its own position and the flex gap, padding and alignment go unused.
  const bool layered = !n.flex || std::any_of(n.kids.begin(), n.kids.end(),
                                              [](const SceneNode& k) { return k.abs == 1; });
  if (layered) {
    node::Panel p;
    p.kids = child_nodes_placed(n.kids, args, path);
    p.fill = fill_of(n);
    if (border) {
      p.border = border->first;
      p.border_width = border->second;
    }
    p.w = n.w;
    p.h = n.h;
    p.radius = radius;
    return p;
  }
  const auto& flex = *n.flex;
  RecipeStack s = recipe_stack(child_nodes(n.kids, args, path), flex.gap, flex.row);
  s.pad = flex.pad;
  s.radius = radius;
  s.cross = flex_align(flex.align);
  if (flex.justify == "space-between")
    s.between = true;
  else
    s.justify = flex_align(flex.justify);
  // A hugging axis is left unset, so the design's size is not forced on it.
  if (n.wm != "hug") s.w = n.w;
  if (n.hm != "hug") s.h = n.h;
  s.fill = fill_of(n);
  s.border = border;
  return s;
}

}  // namespace

float design_first_radius(const SceneNode& node) {
  if (!node.r) return 0;
  if (const auto* one = std::get_if<float>(&*node.r)) return *one;
  const auto& list = std::get<std::vector<float>>(*node.r);
  return list.empty() ? 0 : list.front();
}

RecipeNode design_node_to_layout(const SceneNode& node, const RecipeAdd& args, DesignPath& path) {
  // The index must be taken before the push, and the push must come before the kids are built. A
  // root gets 0, its first kid 1, that kid's own kid 2 and the root's second kid 3. The path
  // stores plain pointers, so the design tree has to outlive it and stay in place.
  const auto index = static_cast<std::int32_t>(path.size());
  path.push_back(&node);
  // Any kind other than text, icon or path is built as a box.
  RecipeNode inner;
  if (node.k == "text")
    inner = text_node(node, args);
  else if (node.k == "icon")
    inner =
        recipe_icon_node(node.icon.value_or("circle"), node.c.value_or("#FFFFFF"), 0, node.w, 0);
  else if (node.k == "path")
    inner = path_node(node);
  else
    inner = box_node(node, args, path);
  node::Group g;
  g.inner = rec::Box<RecipeNode>{std::move(inner)};
  g.value = index;
  return g;
}

bool design_tree_has_kind(std::string_view kind, const SceneNode& node) {
  if (node.k == kind) return true;
  return std::any_of(node.kids.begin(), node.kids.end(),
                     [&](const SceneNode& k) { return design_tree_has_kind(kind, k); });
}

std::optional<node::Icon> icon_node_exact(std::string_view name, std::string color, float size) {
  const ::qm_core::catalog::Icon* icon = ::qm_core::catalog::icon_by_name(name);
  if (!icon) return std::nullopt;
  node::Icon out;
  out.path = icon->d;
  out.color = std::move(color);
  out.size = size;
  return out;
}

std::vector<RecipeNode> child_nodes(std::span<const SceneNode> kids, const RecipeAdd& args,
                                    DesignPath& path) {
  std::vector<RecipeNode> out;
  out.reserve(kids.size());
  for (const SceneNode& kid : kids) out.push_back(design_node_to_layout(kid, args, path));
  return out;
}

std::vector<node::Pinned> child_nodes_placed(std::span<const SceneNode> kids, const RecipeAdd& args,
                                             DesignPath& path) {
  std::vector<node::Pinned> out;
  out.reserve(kids.size());
  for (const SceneNode& kid : kids) {
    const std::array<float, 2> at = kid.at.value_or(std::array<float, 2>{0, 0});
    out.push_back({at[0], at[1], design_node_to_layout(kid, args, path)});
  }
  return out;
}

}  // namespace qm_core::commands::recipe
