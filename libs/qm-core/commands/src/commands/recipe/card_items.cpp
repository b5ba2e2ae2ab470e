/*
 * Turns lists of words, pictures and stores into ready-made nodes for recipe layouts. The builders
 * walk their input in order and return one node per entry, so an empty input gives an empty
 * vector, and arranging the nodes is left to the caller. Local helpers make the coloured text, the
 * rounded fill and the overlap, while the store badge variants differ only in the sizes and flags
 * they pass on. Two parsers at the end cut a comma list into pieces and return exactly the number
 * of values asked for.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "commands/recipe/explainer.hpp"
#include "commands/recipe/list_items.hpp"
#include "commands/recipe/node_makers.hpp"
#include "commands/recipe/place.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

namespace {

RecipeText text(std::string words, std::uint16_t weight, std::string_view color, float size) {
  return recipe_text_node(std::move(words), weight, std::string(color), size);
}

RecipeStack filled(RecipeStack s, std::string_view fill, float radius) {
  s = recipe_node_with_color(std::move(s), std::string(fill));
  s.radius = radius;
  return s;
}

// The slot that lets each entry after the first overlap the one before.
RecipeNode overlap_slot(RecipeNode inner, std::size_t i, float a, float b) {
  RecipeStack slot = recipe_box({std::move(inner)}, false);
  // The first entry has nothing to overlap, so it gets no shift. For the others a - b is negative
  // when b is the larger: a 4 and b 14 give -10, which pulls the entry back over its neighbour.
  slot.pad[3] = i == 0 ? 0 : a - b;
  return slot;
}

// The whole piece must read as one number once the white space around it is gone: " 12.5 " gives
// 12.5, while "12px", "+5" and an empty piece give nothing. std::from_chars also reads "nan" and
// "inf", so callers have to cope with those.
std::optional<float> number(std::string_view piece) {
  piece = text::utf8::trim_white_space(piece);
  float v = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
  if (ec != std::errc{} || end != piece.data() + piece.size() || piece.empty()) return std::nullopt;
  return v;
}

// Gives at least one piece and keeps empty ones so that positions hold: "4,,9" gives "4", "" and
// "9". The pieces are views, valid only as long as the text behind them.
std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  for (;;) {
    const auto comma = text.find(',', at);
    out.push_back(
        text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
    if (comma == std::string_view::npos) return out;
    at = comma + 1;
  }
}

}  // namespace

std::vector<RecipeNode> initial_avatars(std::span<const std::string> letters, float size,
                                        float diameter, const std::array<std::string, 4>& palette,
                                        float a, float b) {
  std::vector<RecipeNode> out;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    RecipeStack circle = recipe_node_with_outline(
        filled(recipe_box({text(letters[i], 800, "#FFFFFF", size)}, false), palette[i % 4], 100),
        "#FFFFFF", 2);
    circle.cross = 1;
    circle.w = diameter;
    circle.h = diameter;
    // Centres the letters by padding from the top, counting a line as 1.21 times the text size:
    // diameter 40 and size 16 leave (40 - 19.36) / 2 = 10.32.
    circle.pad[0] = (diameter - 1.21f * size) / 2;
    out.push_back(overlap_slot(circle, i, a, b));
  }
  return out;
}

std::vector<RecipeNode> picture_avatars(std::span<const std::string> media, float diameter, float a,
                                        float b) {
  std::vector<RecipeNode> out;
  for (std::size_t i = 0; i < media.size(); ++i)
    out.push_back(overlap_slot(
        node::Avatar{media[i], "#3A3D45", "#3A3D45", diameter, diameter, diameter / 2}, i, a, b));
  return out;
}

std::vector<RecipeNode> tick_rows(std::span<const std::string> features, bool large) {
  std::vector<RecipeNode> out;
  for (std::size_t i = 0; i < features.size(); ++i) {
    RecipeStack row =
        recipe_box({recipe_icon_node("circle-check", "#FFFFFF", 0, large ? 22.0f : 20.0f, 0),
                    text(features[i], 700, "#FFFFFF", large ? 20.0f : 18.0f)},
                   true);
    row.cross = 1;
    row.gap = large ? 10 : 9;
    // Each row comes in 0.12 s after the one before it, so the fourth waits 0.36 s.
    row.delay = static_cast<float>(i) * 0.12f;
    out.push_back(row);
  }
  return out;
}

namespace {

std::vector<RecipeNode> store_badges(std::span<const StoreEntry> stores, bool large, bool light) {
  std::vector<RecipeNode> out;
  const BadgeSizes sizes = large ? BadgeSizes{30, 11, 22} : BadgeSizes{26, 9, 17};
  for (const StoreEntry& s : stores)
    out.push_back(store_badge(s.top, s.name, s.logo, sizes, large ? 9.0f : 7.0f, 14,
                              large ? 10.0f : 9.0f, large ? 10.0f : 8.0f, 226, light, large));
  return out;
}

}  // namespace

std::vector<RecipeNode> store_badges_light(std::span<const StoreEntry> stores, bool large) {
  return store_badges(stores, large, true);
}

std::vector<RecipeNode> store_badges_dark(std::span<const StoreEntry> stores, bool large) {
  return store_badges(stores, large, false);
}

std::vector<RecipeNode> explainer_steps(std::span<const std::string> steps,
                                        std::span<const std::string> icons, float k,
                                        std::string_view text_color, bool narrow,
                                        std::string_view badge_color) {
  // The "#RRGGBB" part: seven bytes, unless that would cut a character.
  const bool cuts = text_color.size() > 7 && qm_core::text::utf8::is_continuation(text_color[7]);
  // The appended pair "14" is the opacity, 20 of 255 or about 8%. Cutting to seven bytes first
  // drops an opacity the colour already had: "#112233FF" becomes "#11223314".
  const std::string tint = std::string(cuts ? text_color : text_color.substr(0, 7)) + "14";
  std::vector<RecipeNode> out;
  out.reserve(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // A step beyond the end of icons passes no name, and step_icon then has just the step's words
    // and position to go by.
    const std::optional<std::string_view> named =
        i < icons.size() ? std::optional<std::string_view>(icons[i]) : std::nullopt;
    RecipeText words = text(steps[i], 600, text_color, 13 * k);
    words.max_w = narrow ? 120.0f : 150.0f;
    words.max_lines = 3;
    RecipeStack row = recipe_stack({explainer::icon_badge(explainer::step_icon(named, steps[i], i),
                                                          badge_color, 28 * k, 8 * k, 16 * k),
                                    std::move(words)},
                                   8 * k, true);
    row.cross = 1;
    row.pad = {6 * k, 12 * k, 6 * k, 6 * k};
    row.radius = 12;
    row.fill = tint;
    row.delay = 0.1f + static_cast<float>(i) * 0.1f;
    out.push_back(node::Group{rec::Box<RecipeNode>(RecipeNode{std::move(row)}),
                              static_cast<std::int32_t>(i + 1)});
  }
  return out;
}

std::vector<RecipeNode> store_badges_dark_small(std::span<const StoreEntry> stores) {
  return store_badges(stores, false, false);
}

std::vector<RecipeNode> store_badges_mini(std::span<const StoreEntry> stores) {
  std::vector<RecipeNode> out;
  for (const StoreEntry& s : stores)
    out.push_back(
        store_badge(s.top, s.name, s.logo, BadgeSizes{19, 7, 13}, 6, 8, 5, 7, 0, false, false));
  return out;
}

// The first match wins and a word counts anywhere in the name, so the order of the tests matters:
// "Windows tablet" gives "monitor", not "tablet". A name that matches nothing, an empty one
// included, gives "smartphone".
std::string_view platform_icon(std::string_view name) {
  std::string lower(name);
  // std::tolower is undefined for most negative values, so each byte goes in as unsigned char; a
  // UTF-8 name can hold bytes above 127.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto has = [&](std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char* w) { return lower.find(w) != std::string::npos; });
  };
  if (has({"mac", "windows", "desktop", "computer", "linux", "pc"})) return "monitor";
  if (has({"web", "browser"})) return "globe";
  if (has({"tablet", "ipad"})) return "tablet";
  return "smartphone";
}

std::vector<RecipeNode> platform_chips(std::span<const std::string> platforms, bool compact,
                                       bool bright) {
  std::vector<RecipeNode> out;
  for (const std::string& name : platforms) {
    RecipeStack chip = recipe_node_with_outline(
        filled(recipe_box({recipe_icon_node(platform_icon(name), "#FFFFFF", 0, 20, 0),
                           text(name, 700, "#FFFFFF", 15)},
                          true),
               bright ? "#FFFFFF2E" : "#FFFFFF26", 100),
        bright ? "#FFFFFF99" : "#FFFFFF80", 1);
    chip.cross = 1;
    chip.gap = compact ? 7 : 8;
    chip.pad = compact ? std::array<float, 4>{9, 14, 9, 14} : std::array<float, 4>{8, 16, 8, 16};
    out.push_back(chip);
  }
  return out;
}

std::vector<RecipeNode> checkbox_rows(std::span<const std::string> texts,
                                      std::string_view check_color, std::string_view text_color) {
  std::vector<RecipeNode> out;
  for (const std::string& t : texts) {
    const node::Panel mark{{}, std::string(check_color), std::string(check_color), 1.5f, 20, 20, 6};
    // The tick lies centred in the box of 20, (20 - 13) / 2 = 3.5 from each edge, over a coloured
    // mark as large as the box itself.
    const node::Panel box{
        {{0, 0, RecipeNode{mark}}, {3.5f, 3.5f, recipe_icon_node("check", "#FFFFFF", 0, 13, 0)}},
        std::string("#FFFFFF"),
        std::string("#CDD1D8"),
        1.5f,
        20,
        20,
        6};
    RecipeStack row = recipe_box({RecipeNode{box}, text(t, 400, text_color, 14)}, true);
    row.cross = 1;
    row.gap = 10;
    out.push_back(row);
  }
  return out;
}

std::vector<RecipeNode> progress_bars(std::size_t n, float width, std::string_view color) {
  std::vector<RecipeNode> out;
  for (std::size_t i = 0; i < n; ++i) {
    RecipeStack track = filled(recipe_box({}, false), "#FFFFFF59", 3);
    track.w = width;
    track.h = 6;
    RecipeStack fill = filled(recipe_box({}, false), color, 3);
    fill.w = width;
    fill.h = 6;
    out.push_back(node::Panel{{{0, 0, RecipeNode{track}}, {0, 0, RecipeNode{fill}}},
                              std::nullopt,
                              std::nullopt,
                              0,
                              width,
                              6,
                              0});
  }
  return out;
}

// Returns n entries whatever the text holds. A place that is missing, not a number or negative
// stays empty rather than shifting the rest: "3, x, -1" with n 4 gives 3 and three empty entries.
// Pieces past n are dropped.
std::vector<std::optional<float>> parse_value_list(std::string_view text, std::size_t n) {
  const auto parts = pieces(text);
  std::vector<std::optional<float>> out;
  for (std::size_t k = 0; k < n; ++k) {
    std::optional<float> v = k < parts.size() ? number(parts[k]) : std::nullopt;
    // Written as a negated >= so that NaN, for which the comparison is false, is thrown out too.
    if (v && !(*v >= 0)) v.reset();
    out.push_back(v);
  }
  return out;
}

// Returns n values and raises max as it goes; a NaN max means none is known yet and gives way to
// the first value. An unreadable or missing place counts as 0 in front and as fallback elsewhere,
// and these count towards max as well. "4,x,9" with n 4, fallback 2 and a NaN max gives 4, 2, 9, 2
// and max 9.
std::vector<float> parse_chart_points(std::string_view text, std::size_t n, float fallback,
                                      float& max) {
  const auto parts = pieces(text);
  std::vector<float> out;
  for (std::size_t k = 0; k < n; ++k) {
    const std::optional<float> v = k < parts.size() ? number(parts[k]) : std::nullopt;
    const float value = v ? *v : k == 0 ? 0 : fallback;
    if (std::isnan(max) || value > max) max = value;
    out.push_back(value);
  }
  return out;
}

}  // namespace qm_core::commands::recipe
