/*
 * Builds small interface pieces as node trees: the shorthands for text, column and row make the
 * parts, and the mock functions set padding, fill, tracking or delay on them before handing the
 * tree back by value. The wording helpers choose between the call's options and a recipe's
 * fallback copy. The float at the end works differently, writing Y keys straight to a builder
 * layer given by index. Nothing here keeps state between calls.
 */
#include "commands/recipe/ui_mock.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>
#include <utility>

#include "commands/recipe/end_card.hpp"
#include "commands/recipe/node_makers.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

namespace {

using namespace model::animation::easing;

RecipeText T(std::string text, std::uint16_t weight, std::string color, float size) {
  return recipe_text_node(std::move(text), weight, std::move(color), size);
}

RecipeStack column(std::vector<RecipeNode> kids, float gap, std::uint8_t cross) {
  RecipeStack s = recipe_stack(std::move(kids), gap, false);
  s.cross = cross;
  return s;
}

RecipeStack row(std::vector<RecipeNode> kids, float gap) {
  return recipe_stack(std::move(kids), gap, true);
}

// A float never keys more than this many bobs, however long the layer.
constexpr std::size_t max_bobs = 8192;

}  // namespace

RecipeNode mock_icon_label(std::string_view icon, std::string icon_color, std::string label,
                           float size) {
  return row({recipe_icon_node(icon, std::move(icon_color), 0, 14, 0),
              T(std::move(label), 500, "#F2F3F5", size)},
             10);
}

RecipeNode mock_car_label(std::string label, float label_size, float tracking, float icon_size) {
  RecipeText t = T(std::move(label), 800, "#FFFFFF", label_size);
  t.tracking = tracking;
  return row({recipe_icon_node("car", "#FFFFFF", 0, icon_size, 0), std::move(t)}, 8);
}

// Row i waits `first_delay` + `step` × i: with 0.5 and 0.25 the third row comes in at 1.0 s. The
// header gets no delay here, and an empty item list leaves it alone in the column.
RecipeNode mock_check_list(std::string header, const std::string& header_color,
                           const std::string& glyph_path, const std::vector<std::string>& items,
                           float first_delay, float step) {
  RecipeText head = T(std::move(header), 800, header_color, 13);
  head.tracking = 2;
  std::vector<RecipeNode> kids{std::move(head)};
  for (std::size_t i = 0; i < items.size(); ++i) {
    RecipeStack r =
        row({node::Glyph{header_color, glyph_path, 17, 0.1f}, T(items[i], 600, "#FFFFFF", 16)}, 8);
    r.delay = first_delay + step * static_cast<float>(i);
    kids.push_back(std::move(r));
  }
  return column(std::move(kids), 10, 0);
}

RecipeNode mock_stars(bool show, float size) { return recipe_stars_node(show ? 5 : 0, size); }

RecipeNode mock_screen(float w, float h, float outer_radius, float inner_radius) {
  // The slot gives up 10 on each axis and the padding of 5 a side puts it back, so the whole bezel
  // measures `w` by `h`; both must be over 10 for the slot to have a size.
  RecipeStack s = column({node::Slot{"screen", w - 10, h - 10, inner_radius}}, 0, 0);
  s.pad = {5, 5, 5, 5};
  s.fill = "#0B0B0D";
  s.radius = outer_radius;
  return s;
}

RecipeNode mock_play_button(std::string label, bool wide, float label_size, float icon_size,
                            float pad_y, float pad_x, float radius) {
  if (label.empty()) return T("", 700, "#FFFFFF", label_size);
  RecipeStack button = column({row({recipe_icon_node("play", "#FFFFFF", 0, icon_size, 0),
                                    T(std::move(label), 700, "#FFFFFF", label_size)},
                                   8)},
                              0, 1);
  button.pad = {pad_y, pad_x, pad_y, pad_x};
  if (wide) button.w = 246;
  button.fill = "#FFFFFF1F";
  button.border = std::pair{std::string("#FFFFFF"), 1.5f};
  button.radius = radius;
  return button;
}

RecipeNode mock_highlight_label(std::string text, std::string background, bool portrait) {
  // The ink is worked out from `background` here, before the string is moved into the fill below;
  // the other way round it would read a moved-from string.
  RecipeText t =
      T(std::move(text), 800, std::string(on_accent_text_color(background)), portrait ? 37 : 29);
  t.tracking = -0.5f;
  RecipeStack s = column({std::move(t)}, 0, 0);
  const float side = portrait ? 9 : 8;
  s.pad = {2, side, 2, side};
  s.fill = std::move(background);
  return s;
}

std::string question_or_default(const RecipeAdd& args) {
  return args.text ? *args.text : "Would you switch in one click?";
}

std::string option_heading(const RecipeAdd& args, std::string_view fallback) {
  return option_text_or(args, "heading", fallback);
}

std::string option_button(const RecipeAdd& args, std::string_view fallback) {
  return option_text_or(args, "button", fallback);
}

std::string subheading_or_default(const RecipeAdd& args, std::string_view text,
                                  std::string_view fallback) {
  return std::string(option_value(args, "subheading") ? text : fallback);
}

RecipeAdd with_sample_words(const RecipeAdd& args) {
  RecipeAdd out = args;
  // The kind is tested before the text is read, because reading a non-string JSON value as a
  // string throws. The call's own text, subtitle and words are left as they are.
  std::erase_if(out.options, [](const auto& kv) {
    const nlohmann::json& v = kv.second.get();
    return kv.first != "style" &&
           (!v.is_string() || text::utf8::trim_white_space(v.get<std::string>()).empty());
  });
  return out;
}

// Example: wanted 0.25, 6 rows, first at 0.5 s, duration 2 s. The room is (1.2 − 0.5) ÷ 5 = 0.14,
// so the last row starts at 1.2 s. Fewer than two rows divide by 1, and a `first` past the 60%
// mark gives a step of 0.
float row_step(float wanted, std::size_t rows, float first, float duration) {
  const float room = std::max(0.6f * duration - first, 0.0f) /
                     static_cast<float>(std::max<std::size_t>(rows, 2) - 1);
  return std::isnan(room) ? wanted : std::min(wanted, room);
}

std::optional<std::string> accent_or(const std::optional<std::string>& option,
                                     std::string_view fallback) {
  if (!option) return std::nullopt;
  // The match is exact, letter case included, so "#2f6bff" passes through as the caller's own
  // choice.
  if (*option == "#2F6BFF") return std::string(fallback);
  return option;
}

void float_keys(RecipeBuilder& b, std::size_t layer, const FloatMotion& m) {
  float a = 5 * m.u / m.v;
  // A zero `v` gives infinity or NaN; the bob is then flattened to rest at `y1`.
  if (!std::isfinite(a)) a = 0;
  if (m.flip) a = -a;
  std::vector<Key> list{{m.t0, m.y0, ExpoOut{}}, {m.t1, m.y1, EaseInOut{}}};
  float sign = 1;
  // With t1 = 1, y1 = 0.5, a = 0.05 and end = 5, the keys fall at 2.6 s (0.55) and 4.2 s (0.45).
  // The list already holds the two entry keys, hence the + 2. The cap also ends the loop for a
  // huge `t`, where adding 1.6 no longer changes a float.
  for (float t = m.t1 + 1.6f; t < m.end && list.size() < max_bobs + 2; t += 1.6f) {
    list.push_back({t, m.y1 + sign * a, EaseInOut{}});
    sign = -sign;
  }
  build::keys(b, layer, build::AnimProp::Y, list);
}

}  // namespace qm_core::commands::recipe
