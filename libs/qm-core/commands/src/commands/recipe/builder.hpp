// The build context of one recipe and the operations every recipe adds its layers through.
// Times are seconds from the shot's start (a key's time from its layer's start), boxes are
// shares of the canvas, sizes are px on a canvas whose short side is 1080.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/commands/recipe.hpp"
#include "qm/core/flex/measure.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/flex/flex.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::recipe {

using model::project::Project;

// The clips placed for one group node of a layout tree: [first, end) of the build's layers.
struct NodeGroupRecord {
  std::size_t first = 0;
  std::size_t end = 0;
  std::int32_t value = 0;
  float x = 0;  // the area's top left, canvas px
  float y = 0;
  bool operator==(const NodeGroupRecord&) const = default;
};

struct RecipeBuilder {
  std::vector<model::clip::Clip> clips;             // in the order added
  std::vector<model::clip::GroupPart> frames;       // open group frames, outermost first
  std::string color = "#FFFFFF";                    // main colour
  std::string accent = "#E7226C";
  const Project* project = nullptr;                 // read only
  Time start{};                                     // the shot's start on the timeline
  CanvasRect rect{0, 0, 1, 1};
  float duration = 3;                               // seconds
  float aspect = 16.0f / 9;                         // canvas width / height
  bool nesting = false;                             // nested layout groups (board scenes)
  std::vector<model::flex::FlexRoot> roots;         // layout roots of node-built scenes
  std::vector<NodeGroupRecord> node_groups;         // appended as group nodes are placed

  // The canvas in px: 1080 on the short side.
  float canvas_w() const;
  float canvas_h() const;
};

// One key as recipes write it: seconds from the layer's start.
struct Key {
  float time = 0;
  float value = 0;
  model::animation::Easing easing{model::animation::easing::Linear{}};
};

namespace build {

using model::animation::AnimProp;
using model::clip::ClipKind;
using model::clip::ShapeKind;
using model::clip::TrackKind;

// A new layer in the frame, from `start` for `length` seconds (at least 0.05), on the lowest
// lane of its track above the project's clips there and above the build's layers that overlap
// it; it joins the open group frames. Gives its index.
std::size_t add_layer(RecipeBuilder& b, ClipKind kind, TrackKind track, const CanvasRect& frame,
                      float start, float length);

// A title layer: centred, filled letters, the brand kit's heading font for weights of 600 and
// more (else its body font), labelled with the text's first 40 characters.
std::size_t title(RecipeBuilder& b, std::string_view text, const CanvasRect& frame,
                  std::uint16_t weight, std::string_view color, float start, float length,
                  float size);

// A shape layer labelled with its kind's name; `radius` is the corner radius in px.
std::size_t shape(RecipeBuilder& b, ShapeKind kind, const CanvasRect& frame,
                  std::optional<std::string> fill, float start, float length, float radius);

// A line shape with that stroke.
std::size_t line(RecipeBuilder& b, const CanvasRect& frame, std::string_view stroke, float start,
                 float length, float stroke_width);

// Sets the stroke of a shape layer; other layers stay as they are.
void set_shape_stroke(RecipeBuilder& b, std::size_t layer, std::string_view color, float width);

// Replaces the layer's keys of one property (times below 0 count as 0); all its keys stay in
// time order.
void keys(RecipeBuilder& b, std::size_t layer, AnimProp prop, std::span<const Key> list);
void keys(RecipeBuilder& b, std::size_t layer, AnimProp prop, std::initializer_list<Key> list);

// Opacity keys fading in over `in` and out over the last `out` seconds of the layer.
void fade(RecipeBuilder& b, std::size_t layer, float in, float out);

// The layer's reveal (feather 4) with its `reveal` keys.
void reveal(RecipeBuilder& b, std::size_t layer, model::clip::RevealKind kind, bool invert,
            std::initializer_list<Key> list, float angle);

// Text settings, applied only to text layers.
void text_animator(RecipeBuilder& b, std::size_t layer, model::clip::TextAnimator animator);
void text_effect(RecipeBuilder& b, std::size_t layer, model::clip::TextEffect effect);
model::clip::TextContent* text_of(RecipeBuilder& b, std::size_t layer);

// Layers added until the matching `close_group` become parts of a group of that name.
void open_group(RecipeBuilder& b, std::string name);
void close_group(RecipeBuilder& b);

// Stacks the layers top to bottom around a vertical centre (share of the canvas height), a gap
// in px after each but the last; text layers shrink (at most 8 times) while the column is
// taller than 92% of the canvas, and take their measured height.
void stack_column(RecipeBuilder& b, std::span<const std::size_t> layers,
                  std::span<const float> gaps, float centre);

// Stacks the layers round a vertical centre with `height` giving each one's px, shrinking texts
// as `stack_column` does; `every_gap` counts every gap given in the column's height, the last
// one too.
void stack_layers(RecipeBuilder& b, std::span<const std::size_t> layers,
                  std::span<const float> gaps, float centre, bool every_gap,
                  const std::function<float(std::size_t)>& height);

// A text layer's words and type as the text measurer takes them.
flex::measure::TextRun text_run(const model::clip::TextContent& t);

// The layer's length in seconds.
float layer_seconds(const RecipeBuilder& b, std::size_t layer);

// An entrance from `rise` (share of the canvas height) below and transparent, from `t0`
// seconds into the layer: y over 0.6 s (expo out), opacity over 0.3 s.
void rise_in(RecipeBuilder& b, std::size_t layer, float t0, float rise);

// A shape layer with an optional stroke of that width (px).
std::size_t stroked_shape(RecipeBuilder& b, ShapeKind kind, const CanvasRect& frame,
                          std::optional<std::string> fill, std::optional<std::string> stroke,
                          float start, float length, float stroke_width, float radius);

// A shape of kind path drawing the SVG path data in that view box (x, y, width, height).
std::size_t path_shape(RecipeBuilder& b, const CanvasRect& frame, std::string_view path,
                       std::array<float, 4> view_box, std::optional<std::string> fill,
                       std::optional<std::string> stroke, float stroke_width);

// A frosted panel: a blur of what lies behind and a dark see-through rounded panel over it.
// A rise of 0 fades both in and out; any other rise gives both that entrance.
std::pair<std::size_t, std::size_t> glass_panel(RecipeBuilder& b, const CanvasRect& frame,
                                                float start, float length, float radius,
                                                float rise);

// Shape (and, for the drop shadow, picture) restyling; other layers stay as they are.
void set_shape_shadow(RecipeBuilder& b, std::size_t layer, std::string_view color, float opacity,
                      float blur, float x, float y);
void set_shape_gradient(RecipeBuilder& b, std::size_t layer, std::string_view from,
                        std::string_view to, float angle);
void drop_shadow(RecipeBuilder& b, std::size_t layer);

// A generator layer on the effects track in the build's colours.
std::size_t generator(RecipeBuilder& b, model::clip::GeneratorKind kind, const CanvasRect& frame,
                      std::vector<float> values, float start, float length);

// A generator in one colour (its main and accent colour both).
std::size_t tinted_generator(RecipeBuilder& b, model::clip::GeneratorKind kind,
                             const CanvasRect& frame, std::string_view color,
                             std::vector<float> values, float start, float length);

// A rectangle over the whole canvas from 0 s.
std::size_t backdrop(RecipeBuilder& b, std::string_view fill, float length);

// Scale from 0.3 (back out) over 0.35 s and a fade in over 0.1 s.
void pop_in(RecipeBuilder& b, std::size_t layer);

// A camera layer over the whole canvas.
std::size_t camera(RecipeBuilder& b, float start, float length);

// Fonts of title layers.
void font_inter(RecipeBuilder& b, std::size_t layer);
void font_mono(RecipeBuilder& b, std::size_t layer);
void set_anton_font(RecipeBuilder& b, std::size_t layer);

// Keys past the layer's end are cut there, keeping the value the layer has at its end.
void fit_keys(model::clip::Clip& c);

// Layers that run to the build's end fade out over its last 0.2 s (cameras and project videos
// aside).
void fade_out_recipe_tail(RecipeBuilder& b);

}  // namespace build

// Seconds as whole microseconds, saturating.
Time seconds_to_time(double seconds);

}  // namespace qm_core::commands::recipe
