/*
 * Makes small nodes and settles text and colour details for the recipes. Bad input leads to a
 * fallback and not to an error: another icon, a channel of 0 or an empty label.
 */
#include "commands/recipe/place.hpp"

#include <algorithm>
#include <utility>

#include "qm/core/catalog/icons.hpp"
#include "qm/core/model/clip/text.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/model/hex_colour.hpp"

namespace qm_core::commands::recipe {

RecipeNode recipe_icon_node(std::string_view name, std::string color, std::int32_t motion,
                            float size, float motion_at) {
  const auto& set = qm_core::catalog::icon_set();
  const qm_core::catalog::Icon* icon = set.find(text::utf8::trim_white_space(name));
  // An unknown name draws a circle; if the set lacks that too, the path stays empty.
  if (!icon) icon = set.find("circle");
  node::Icon out;
  if (icon) out.path = icon->d;
  out.color = std::move(color);
  out.motion = motion;
  // A still icon drops its start time, so two that differ only there compare equal.
  out.motion_at = motion == 0 ? 0 : motion_at;
  out.size = size;
  return out;
}

// With both least sizes set the box counts as visible though it has no kids.
RecipeStack recipe_box_node(std::string fill, float w, float h, float radius) {
  RecipeStack s = recipe_stack({}, 0, false);
  s.fill = std::move(fill);
  s.w = w;
  s.h = h;
  s.radius = radius;
  s.cross = 0;
  return s;
}

RecipeText recipe_text_upper(RecipeText text) {
  text.text = model::clip::apply_case(text.text, model::clip::TextCase::upper);
  return text;
}

namespace {

// Two hex digits at `at`, a leading "+" standing for the one digit after it; 0 when they
// don't read or run past the text.
int channel(std::string_view color, std::size_t at) {
  if (at + 2 > color.size()) return 0;
  const auto digit = model::hex_digit_value;
  const char a = color[at], b = color[at + 1];
  if (a == '+') return digit(b) < 0 ? 0 : digit(b);
  if (digit(a) < 0 || digit(b) < 0) return 0;
  return digit(a) * 16 + digit(b);
}

}  // namespace

// Reads the pairs after the "#". "#2F6BFF" gives about 0.41 and so white text, "#FFC83D" about
// 0.79 and so dark text. Unreadable channels count as 0, which leans towards white.
std::string_view contrast_text_color(std::string_view color) {
  const double luma = 0.3 * channel(color, 1) / 255 + 0.59 * channel(color, 3) / 255 +
                      0.11 * channel(color, 5) / 255;
  return luma > 0.62 ? "#10120C" : "#FFFFFF";
}

std::string id_to_label(std::string_view id) {
  std::string out(id);
  for (char& c : out)
    if (c == '_') c = ' ';
  if (out.empty()) return out;
  // Takes the whole first character, so a multi-byte letter isn't split: "big_stat" becomes "Big
  // stat".
  const std::size_t n = std::max<std::size_t>(text::utf8::sequence_length(out, 0), 1);
  return model::clip::apply_case(std::string_view(out).substr(0, n), model::clip::TextCase::upper) +
         out.substr(n);
}

}  // namespace qm_core::commands::recipe
