/*
 * Small operations from which the scenes are put together: counts and words read from the call,
 * fallbacks for copy and style, conversion between area and canvas, text sizing and ready-made
 * layers. Layer helpers append to the builder and return the new layer's index, which the setters
 * take to adjust it. The text setters leave a layer without text content unchanged, so they can be
 * called on it without a check.
 */
#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

#include "commands/recipe/cards.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/presenter_scenes.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

using model::clip::ShapeKind;
using model::clip::TextContent;

std::size_t item_count(const RecipeAdd& args, float fallback, std::size_t maximum) {
  // A maximum of 0 is raised to 1, so the result is at least 1 and callers can divide by it.
  maximum = std::max<std::size_t>(maximum, 1);
  // Media given in the call decides the number and the count option is not read.
  if (!args.media.empty()) return std::min(args.media.size(), maximum);
  const float n = option_number(args, "count", fallback);
  // Negative, not-a-number and tiny counts all give one item.
  if (!(n >= 1)) return 1;
  // Large values are caught before the cast, because converting a float that does not fit the
  // integer type is undefined. Fractions are cut off: 2.9 gives 2.
  if (n >= static_cast<float>(maximum)) return maximum;
  return static_cast<std::size_t>(n);
}

std::vector<std::string> words_or(const RecipeAdd& args, std::span<const char* const> fallback) {
  if (!args.words.empty()) return args.words;
  return {fallback.begin(), fallback.end()};
}

std::vector<std::string> words_or(const RecipeAdd& args,
                                  std::initializer_list<const char*> fallback) {
  // The span only borrows the list's storage, which lives until the call ends; the result holds
  // its own copies of the strings.
  return words_or(args, std::span<const char* const>(fallback.begin(), fallback.size()));
}

namespace presenter {

namespace {

TextContent* text_content(RecipeBuilder& b, std::size_t layer) { return build::text_of(b, layer); }

// Shared by glass_panel and paper_panel. A null outline selects the plain shape, otherwise a
// stroke of width 1 is drawn; the shadow is added in both cases.
std::size_t panel(RecipeBuilder& b, const CanvasRect& rect, float start, float length, float radius,
                  const char* fill, const char* outline) {
  const std::size_t i =
      outline ? build::stroked_shape(b, ShapeKind::rectangle, rect, fill, std::string(outline),
                                     start, length, 1, radius)
              : build::shape(b, ShapeKind::rectangle, rect, fill, start, length, radius);
  recipe_card_shadow(b, i);
  return i;
}

}  // namespace

std::string Scene::text_or(std::string_view fallback) const {
  return text.empty() ? std::string(fallback) : text;
}

std::string Scene::subtitle_or(std::string_view fallback) const {
  return subtitle.empty() ? std::string(fallback) : subtitle;
}

std::string Scene::colour_or(const RecipeBuilder& b, std::string_view fallback) const {
  // A colour of only white space counts as not given. When one is given, the builder's colour is
  // returned rather than the raw argument.
  const bool given = args.color && !text::utf8::trim_white_space(*args.color).empty();
  return given ? b.color : std::string(fallback);
}

std::string Scene::font_or(std::string_view fallback) const {
  // Unlike the colour, the font is only checked for being empty, so a name of spaces is passed on
  // as it is.
  return args.font && !args.font->empty() ? *args.font : std::string(fallback);
}

CanvasRect in_area(const RecipeBuilder& b, const CanvasRect& r) {
  // Position is offset and scaled, size only scaled. In an area starting at 0.1 and 0.5 wide, x =
  // 0.2 becomes 0.2 and a width of 0.4 becomes 0.2.
  return {b.rect.x + r.x * b.rect.width, b.rect.y + r.y * b.rect.height, r.width * b.rect.width,
          r.height * b.rect.height};
}

float area_aspect(const RecipeBuilder& b) {
  const float h = b.rect.height * b.canvas_h();
  const float a = b.rect.width * b.canvas_w() / h;
  // An area without height or width gives a zero, infinite or undefined ratio; the builder's
  // aspect then stands in, so callers can divide by the result.
  return std::isfinite(a) && a > 0 ? a : b.aspect;
}

std::size_t media_card(RecipeBuilder& b, const Scene& s, std::size_t index, const CanvasRect& rect,
                       float start, float length, float corner) {
  const auto& stills = s.subject.stills;
  // Stills are used only when the call gives no media. The index wraps round, so index 4 with
  // three stills takes the second one, and if no layer can be made from it the swatch fallback
  // below is used.
  if (s.args.media.empty() && !stills.empty())
    if (const auto i =
            media_layer(b, stills[index % stills.size()].to_string(), rect, start, length, corner))
      return *i;
  return recipe_media_or_swatch(b, s.args.media, index, rect, start, length, corner);
}

std::size_t pill(RecipeBuilder& b, const CanvasRect& rect, std::string fill, float start,
                 float length) {
  return build::shape(b, ShapeKind::rectangle, rect, std::move(fill), start, length, 200);
}

std::size_t stroke_path(RecipeBuilder& b, const CanvasRect& rect, std::string_view path,
                        std::string colour, float width, float start, float length) {
  const std::size_t i = build::stroked_shape(b, ShapeKind::path, rect, std::nullopt,
                                             std::move(colour), start, length, width, 0);
  // The shape is created without path data, so the path and its view box are filled in afterwards,
  // once the layer is known to hold shape content.
  if (auto* c = b.clips[i].content ? std::get_if<model::clip::ShapeContent>(&*b.clips[i].content)
                                   : nullptr) {
    c->path = std::string(path);
    c->view_box = std::array<float, 4>{0, 0, 100, 100};
  }
  return i;
}

std::size_t glass_panel(RecipeBuilder& b, const CanvasRect& rect, float start, float length,
                        float radius) {
  return panel(b, rect, start, length, radius, "#121318F2", "#FFFFFF26");
}

std::size_t paper_panel(RecipeBuilder& b, const CanvasRect& rect, float start, float length,
                        float radius) {
  return panel(b, rect, start, length, radius, "#F6F3EC", nullptr);
}

std::size_t scrim(RecipeBuilder& b, float length, float y, float height, float angle) {
  const std::size_t i =
      build::shape(b, ShapeKind::rectangle, {0, y, 1, height}, std::nullopt, 0, length, 0);
  // Goes from fully transparent to black at about 78% opacity, so the footage stays faintly
  // visible at the dark end.
  build::set_shape_gradient(b, i, "#00000000", "#000000C7", angle);
  build::fade(b, i, 0.2f, 0.2f);
  return i;
}

model::clip::ColorGrade look_grade(std::string_view look) {
  model::clip::ColorGrade g;
  g.look = std::string(look);
  return g;
}

std::size_t char_count(std::string_view text) { return text::utf8::char_count(text); }

std::pair<float, float> giant_word_size(std::string_view word, float aspect) {
  const float n = static_cast<float>(std::max<std::size_t>(char_count(word), 1));
  const bool wide = aspect >= 1;
  // Sizes assume a canvas whose shorter side is 1080. The cap is 0.42 × 0.86 of its height:
  // 390.096 in landscape, about 693.5 at an aspect of 0.5625.
  const float cap = wide ? 390.096f : (1080 / aspect) * 0.42f * 0.86f;
  const float width = wide ? 1080 * aspect : 1080;
  // Each character counts as 0.92 em across 96% of the width. SHIP at 16:9 would fit at about 501
  // and is held to 390; at 9:16 it gets about 282.
  return {std::min(width * 0.96f / (0.92f * n), cap), cap};
}

float fit_size(const RecipeBuilder& b, std::string_view text, float width, float height,
               float factor) {
  const float n = static_cast<float>(std::max<std::size_t>(char_count(text), 1));
  const float by_height = height * b.canvas_h() * 0.86f;
  const float by_width = width * b.canvas_w() / (factor * n);
  // Checked first because std::min returns its first argument when the comparison with
  // not-a-number fails, which would pass the bad height on.
  if (std::isnan(by_height)) return by_width;
  return std::min(by_height, by_width);
}

std::size_t title_left(RecipeBuilder& b, std::string_view text, const CanvasRect& frame,
                       std::uint16_t weight, std::string_view color, float start, float length,
                       float size) {
  const std::size_t i = build::title(b, text, frame, weight, color, start, length, size);
  set_line_height(b, i, 1.1f);
  set_align_left(b, i);
  return i;
}

void set_font(RecipeBuilder& b, std::size_t layer, std::string_view family, bool italic) {
  if (TextContent* t = text_content(b, layer)) {
    t->font = std::string(family);
    // Always written, so a call that leaves italic at its default also clears an earlier italic
    // setting.
    t->italic = italic;
  }
}

void set_line_height(RecipeBuilder& b, std::size_t layer, float height) {
  if (TextContent* t = text_content(b, layer)) t->line_height = height;
}

void set_text_shadow(RecipeBuilder& b, std::size_t layer, std::string_view color, float opacity,
                     float blur, float x, float y) {
  if (TextContent* t = text_content(b, layer))
    t->shadow = model::clip::Shadow{std::string(color), opacity, blur, x, y};
}

void set_align_left(RecipeBuilder& b, std::size_t layer) {
  if (TextContent* t = text_content(b, layer)) t->align = model::clip::TextAlign::left;
}

void keys_all(RecipeBuilder& b, std::initializer_list<std::size_t> layers, build::AnimProp prop,
              std::initializer_list<Key> list) {
  for (const std::size_t i : layers) build::keys(b, i, prop, list);
}

std::string numbered(std::string_view name, std::size_t i) {
  return std::string(name) + std::to_string(i + 1);
}

void set_rotation(RecipeBuilder& b, std::size_t layer, float degrees) {
  // Access through at() throws for an index outside the list instead of touching other memory.
  b.clips.at(layer).transform.rotation = degrees;
}

}  // namespace presenter

}  // namespace qm_core::commands::recipe
