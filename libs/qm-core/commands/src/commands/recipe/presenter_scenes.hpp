// The presenter scenes: recipes that stage cards, words, widgets and camera moves around the
// person filmed in the footage under the playhead, the overlays that need no footage, and the
// small operations they share.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/recipe/builder.hpp"
#include "commands/recipe/presenter.hpp"
#include "commands/recipe/subject.hpp"
#include "qm/core/model/clip/grade.hpp"

namespace qm_core::commands::recipe {

// Whether `presenter::build_scene` builds this id.
bool is_presenter_scene(Recipe recipe);

// Whether `presenter::subject_recipe` builds this id (the recipes played on the footage).
bool is_subject_recipe(Recipe recipe);

// Number of items: the media given (at most `maximum`), else the option "count" (the default
// when absent or not a number) as a whole number within 1..maximum.
std::size_t item_count(const RecipeAdd& args, float fallback, std::size_t maximum);

// The call's words when it gives any, else the default list.
std::vector<std::string> words_or(const RecipeAdd& args, std::span<const char* const> fallback);
std::vector<std::string> words_or(const RecipeAdd& args,
                                  std::initializer_list<const char*> fallback);

namespace presenter {

// What every presenter scene reads before its own work.
struct Scene {
  const RecipeAdd& args;
  RecipeSubject subject;
  FacePoint face0;  // the face at the start
  FacePoint faceM;  // the face half way through
  std::string text;
  std::string subtitle;
  float base = 0;  // text size: 13% of the area's width, at most 12% of its height, 24..220
  float length = 0;
  float aspect = 1;
  bool portrait() const { return aspect < 1; }
  // The text, or the default copy when it is empty.
  std::string text_or(std::string_view fallback) const;
  std::string subtitle_or(std::string_view fallback) const;
  // The call's colour (as the builder holds it) when one is given, else the recipe's own.
  std::string colour_or(const RecipeBuilder& b, std::string_view fallback) const;
  // The call's font when one is given, else the recipe's own.
  std::string font_or(std::string_view fallback) const;
};

// Builds one presenter scene or overlay; without footage under the playhead a presenter scene
// adds nothing.
void build_scene(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args);

// Builds one of the recipes that play on the footage of a person.
void subject_recipe(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args);

// A dark see-through tile with a faint outline and the card shadow.
std::size_t glass_panel(RecipeBuilder& b, const CanvasRect& rect, float start, float length,
                        float radius);
// An off-white paper sheet with the card shadow.
std::size_t paper_panel(RecipeBuilder& b, const CanvasRect& rect, float start, float length,
                        float radius);
// A full-width shade band darkening towards `angle`, fading in and out over 0.2 s.
std::size_t scrim(RecipeBuilder& b, float length, float y, float height, float angle);

// A grade of that look with every other value at its default.
model::clip::ColorGrade look_grade(std::string_view look);

// The size of one giant word across the canvas, and the cap it is held to.
std::pair<float, float> giant_word_size(std::string_view word, float aspect);

// Number of characters (Unicode scalar values).
std::size_t char_count(std::string_view text);

// The size at which the text fills a box of that share of the canvas: by its height, or by
// its width at `factor` em per character, whichever is smaller.
float fit_size(const RecipeBuilder& b, std::string_view text, float width, float height,
               float factor);

// A title set left with a line height of 1.1.
std::size_t title_left(RecipeBuilder& b, std::string_view text, const CanvasRect& frame,
                       std::uint16_t weight, std::string_view color, float start, float length,
                       float size);

// Text settings used all over the scenes; other layers stay as they are.
void set_font(RecipeBuilder& b, std::size_t layer, std::string_view family, bool italic = false);
void set_line_height(RecipeBuilder& b, std::size_t layer, float height);
void set_text_shadow(RecipeBuilder& b, std::size_t layer, std::string_view color, float opacity,
                     float blur, float x, float y);
void set_align_left(RecipeBuilder& b, std::size_t layer);

// Sets the property's keys on every layer of the list.
void keys_all(RecipeBuilder& b, std::initializer_list<std::size_t> layers, build::AnimProp prop,
              std::initializer_list<Key> list);
// A fixed rotation in degrees.
void set_rotation(RecipeBuilder& b, std::size_t layer, float degrees);

// A group name and a 1-based item number: "Card " and 0 give "Card 1".
std::string numbered(std::string_view name, std::size_t i);

// A box given in shares of the recipe's area, on the canvas.
CanvasRect in_area(const RecipeBuilder& b, const CanvasRect& r);
// The area's own aspect (width / height in px).
float area_aspect(const RecipeBuilder& b);

// A picture card: entry `index` of the call's media, else one of the footage's stills, else a
// palette swatch.
std::size_t media_card(RecipeBuilder& b, const Scene& s, std::size_t index, const CanvasRect& rect,
                       float start, float length, float corner);

// A fully rounded bar of one colour.
std::size_t pill(RecipeBuilder& b, const CanvasRect& rect, std::string fill, float start,
                 float length);

// An unfilled stroke along SVG path data drawn in a 100 × 100 view box.
std::size_t stroke_path(RecipeBuilder& b, const CanvasRect& rect, std::string_view path,
                        std::string colour, float width, float start, float length);

// The scene families: each id with its builder.
struct SceneBuilder {
  Recipe recipe;
  void (*build)(RecipeBuilder& b, const Scene& s);
};
std::span<const SceneBuilder> card_scenes();
std::span<const SceneBuilder> backdrop_scenes();
std::span<const SceneBuilder> on_scenes();
std::span<const SceneBuilder> reframe_scenes();
std::span<const SceneBuilder> beside_scenes();
std::span<const SceneBuilder> full_scenes();
// The overlays, which need no footage.
std::span<const SceneBuilder> overlay_scenes();

}  // namespace presenter

}  // namespace qm_core::commands::recipe
