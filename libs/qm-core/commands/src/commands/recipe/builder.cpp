/*
 * Holds the basic steps recipes use to add layers and then style, animate and stack them.
 * `add_layer` does the shared work of timing, lane, frame and open groups; titles, shapes and
 * lines go through it and fill in their content. Layers are then addressed by their index in
 * `b.clips`, and a wrong index throws. Positions are canvas fractions, while type sizes and gaps
 * are px on a canvas whose short side is 1080. Stacking comes after the layers are in place, and
 * it moves their Y keys along with them.
 */
#include "commands/recipe/builder.hpp"

#include <algorithm>
#include <functional>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "qm/core/flex/measure.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::recipe {

using model::clip::Clip;
using model::clip::ClipContent;
using model::clip::ShapeContent;
using model::clip::TextContent;

// The short side is 1080: 16:9 gives 1920 × 1080 and 9:16 gives 1080 × 1920. The aspect must be
// above zero.
float RecipeBuilder::canvas_w() const { return aspect >= 1 ? 1080 * aspect : 1080; }
float RecipeBuilder::canvas_h() const { return aspect >= 1 ? 1080 : 1080 / aspect; }

// Seconds to whole microseconds. Not-a-number becomes 0, and values too large for the type stop at
// its limit.
Time seconds_to_time(double seconds) {
  if (std::isnan(seconds)) return Time{0};
  return Time{time::round_saturating(seconds * 1e6)};
}

namespace build {

namespace {

Clip& at(RecipeBuilder& b, std::size_t layer) { return b.clips.at(layer); }

// Stays on the top lane when there is none above; adding 1 would wrap round to lane 0.
std::uint16_t lane_above(std::uint16_t lane) {
  return lane == std::numeric_limits<std::uint16_t>::max() ? lane
                                                           : static_cast<std::uint16_t>(lane + 1);
}

std::string capitalised(std::string_view name) {
  std::string out(name);
  // `toupper` is undefined for negative values, hence the cast to unsigned first.
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

}  // namespace

float layer_seconds(const RecipeBuilder& b, std::size_t layer) {
  return static_cast<float>(static_cast<double>(b.clips.at(layer).duration.us) / 1e6);
}

// `start` counts in seconds from the start of the build. A negative start becomes 0, and a layer
// lasts at least 0.05 s. The returned index holds as long as layers are only appended.
std::size_t add_layer(RecipeBuilder& b, ClipKind kind, TrackKind track, const CanvasRect& frame,
                      float start, float length) {
  const Time begin = time::saturating_add(b.start, seconds_to_time(std::max(start, 0.0f)));
  const Time span = seconds_to_time(std::max(length, 0.05f));
  const Time end = time::saturating_add(begin, span);

  std::optional<std::uint16_t> lane;
  const auto raise = [&](std::uint16_t over) {
    const std::uint16_t next = lane_above(over);
    if (!lane || next > *lane) lane = next;
  };
  // Timeline clips on this track count whatever their time, so the build sits above all of them.
  if (b.project)
    for (const Clip& c : b.project->timeline.clips)
      if (c.track == track) raise(c.lane_index);
  // Clips of the build count just when they overlap in time, so layers that follow one another can
  // share a lane. With the project on lanes 0 and 1, the first layer gets 2, one overlapping it
  // gets 3, and one after both gets 2 again.
  for (const Clip& c : b.clips)
    if (c.track == track && c.start < end && begin < time::saturating_add(c.start, c.duration))
      raise(c.lane_index);

  Clip c = Clip::make(kind, track, begin, span);
  c.lane_index = lane.value_or(0);
  c.transform.x = frame.x;
  c.transform.y = frame.y;
  c.transform.width = frame.width;
  c.transform.height = frame.height;
  // The layer takes a copy of the groups open now, outermost first, so closing one later doesn't
  // change it.
  if (!b.frames.empty()) {
    model::clip::ClipGroup group;
    group.parts = b.frames;
    c.group = std::move(group);
  }
  b.clips.push_back(std::move(c));
  return b.clips.size() - 1;
}

std::size_t title(RecipeBuilder& b, std::string_view text, const CanvasRect& frame,
                  std::uint16_t weight, std::string_view color, float start, float length,
                  float size) {
  const std::size_t i = add_layer(b, ClipKind::Title, TrackKind::Titles, frame, start, length);
  TextContent t;
  t.text = std::string(text);
  t.size = size;
  t.weight = weight;
  t.color = std::string(color);
  if (b.project)
    if (const auto& brand = b.project->presentation.brand) {
      // Weights from 600 take the brand's heading font, lighter ones its body font. If the wanted
      // one isn't set the other is used, and without either the title has no font of its own.
      const auto& heavy = weight >= 600 ? brand->heading_font : brand->body_font;
      const auto& other = weight >= 600 ? brand->body_font : brand->heading_font;
      t.font = heavy ? heavy : other;
    }
  Clip& c = at(b, i);
  c.label = std::string(text::utf8::first_chars(text, 40));
  c.content = ClipContent{std::move(t)};
  return i;
}

std::size_t shape(RecipeBuilder& b, ShapeKind kind, const CanvasRect& frame,
                  std::optional<std::string> fill, float start, float length, float radius) {
  const std::size_t i = add_layer(b, ClipKind::Shape, TrackKind::Shapes, frame, start, length);
  ShapeContent s;
  s.shape = kind;
  s.fill = std::move(fill);
  s.corner_radius = radius;
  Clip& c = at(b, i);
  // Works on the names listed for the enum; the value of `kind` is the index into them, so the
  // order must match.
  const auto names = model::clip::describe(static_cast<const ShapeKind*>(nullptr)).values;
  const auto k = static_cast<std::size_t>(kind);
  if (k < names.size()) c.label = capitalised(names[k].name);
  c.content = ClipContent{std::move(s)};
  return i;
}

std::size_t line(RecipeBuilder& b, const CanvasRect& frame, std::string_view stroke, float start,
                 float length, float stroke_width) {
  // A line has no fill and is visible through its stroke alone.
  const std::size_t i = shape(b, ShapeKind::line, frame, std::nullopt, start, length, 0);
  set_shape_stroke(b, i, stroke, stroke_width);
  return i;
}

void set_shape_stroke(RecipeBuilder& b, std::size_t layer, std::string_view color, float width) {
  Clip& c = at(b, layer);
  if (!c.content) return;
  if (auto* s = std::get_if<ShapeContent>(&*c.content)) {
    s->stroke = std::string(color);
    s->stroke_width = width;
  }
}

void keys(RecipeBuilder& b, std::size_t layer, AnimProp prop, std::span<const Key> list) {
  Clip& c = at(b, layer);
  // Old keys of this property go first, so a second call replaces the first; other properties keep
  // theirs.
  std::erase_if(c.keyframes, [&](const auto& k) { return k.property == prop; });
  for (const Key& k : list) {
    model::animation::Keyframe f;
    f.property = prop;
    f.time = seconds_to_time(std::max(k.time, 0.0f));
    f.value = k.value;
    f.easing = k.easing;
    c.keyframes.push_back(std::move(f));
  }
  // Keys with equal times stay in the order given, which lets two keys at one moment make a jump.
  std::stable_sort(c.keyframes.begin(), c.keyframes.end(),
                   [](const auto& a, const auto& z) { return a.time < z.time; });
}

void keys(RecipeBuilder& b, std::size_t layer, AnimProp prop, std::initializer_list<Key> list) {
  keys(b, layer, prop, std::span<const Key>(list.begin(), list.size()));
}

void fade(RecipeBuilder& b, std::size_t layer, float in, float out) {
  using namespace model::animation::easing;
  const float d = layer_seconds(b, layer);
  std::vector<Key> list;
  if (in > 0) {
    list.push_back({0, 0, EaseOut{}});
    list.push_back({in, 1, Linear{}});
  } else {
    // Without a fade in, a key of 1 at the start keeps the layer fully visible until the fade out.
    list.push_back({0, 1, Linear{}});
  }
  if (out > 0) {
    // On a 4 s layer with 0.2 s each way the keys sit at 0, 0.2, 3.8 and 4. If the layer is too
    // short for both, the fade out starts no earlier than the end of the fade in.
    list.push_back({std::max(in, d - out), 1, EaseIn{}});
    list.push_back({d, 0, Linear{}});
  }
  keys(b, layer, AnimProp::Opacity, list);
}

void reveal(RecipeBuilder& b, std::size_t layer, model::clip::RevealKind kind, bool invert,
            std::initializer_list<Key> list, float angle) {
  at(b, layer).reveal = model::clip::Reveal{kind, angle, 4, invert};
  keys(b, layer, AnimProp::Reveal, list);
}

// Null when the layer isn't text. The pointer leads into `b.clips`, so don't keep it while adding
// layers.
TextContent* text_of(RecipeBuilder& b, std::size_t layer) {
  Clip& c = at(b, layer);
  return c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
}

void text_animator(RecipeBuilder& b, std::size_t layer, model::clip::TextAnimator animator) {
  if (auto* t = text_of(b, layer)) t->animator = std::move(animator);
}

void text_effect(RecipeBuilder& b, std::size_t layer, model::clip::TextEffect effect) {
  if (auto* t = text_of(b, layer)) t->effect = std::move(effect);
}

// Layers added from now until `close_group` belong to this group; groups opened inside it nest.
void open_group(RecipeBuilder& b, std::string name) {
  model::clip::GroupPart part;
  part.id = GroupId::random();
  part.name = std::move(name);
  part.inner = true;
  b.frames.push_back(std::move(part));
}

void close_group(RecipeBuilder& b) {
  // A close without an open group does nothing.
  if (!b.frames.empty()) b.frames.pop_back();
}

flex::measure::TextRun text_run(const TextContent& t) {
  flex::measure::TextRun run;
  run.text = t.shown_text();
  run.font = t.font;
  run.size = t.size;
  run.weight = t.weight;
  run.italic = t.italic;
  run.tracking = t.tracking;
  // A text without its own line height is measured at 1.2.
  run.line_height = t.line_height.value_or(1.2f);
  return run;
}

// Places the layers one below another with the middle of the stack at `centre` of the canvas
// height. `gaps` are px, the first after the first layer, and missing ones are 0. `height` gives a
// layer's height in px and is called again after each change of type size.
void stack_layers(RecipeBuilder& b, std::span<const std::size_t> layers,
                  std::span<const float> gaps, float centre, bool every_gap,
                  const std::function<float(std::size_t)>& height) {
  const float canvas_h = b.canvas_h();
  const auto gap_after = [&](std::size_t i) { return i < gaps.size() ? gaps[i] : 0.0f; };
  float gap_total = 0;
  // With `every_gap` a gap after the last layer counts towards the total as well, which moves the
  // stack up by half of it.
  for (std::size_t i = 0; i < gaps.size(); ++i)
    if (every_gap || i + 1 < layers.size()) gap_total += gaps[i];
  std::vector<float> heights(layers.size());
  const auto measure = [&] {
    float total = gap_total;
    for (std::size_t i = 0; i < layers.size(); ++i) total += (heights[i] = height(layers[i]));
    return total;
  };
  float total = measure();
  for (int pass = 0; pass < 8 && total > 0.92f * canvas_h; ++pass) {
    // Shrinks the type while the stack is taller than 92% of the canvas. Smaller type also wraps
    // into fewer lines, so the square root avoids shrinking too far: 1400 px against 993.6 gives
    // 0.84, not 0.71. Gaps and other boxes keep their size, so after eight passes the stack can
    // still be too tall.
    const float k = std::clamp(std::sqrt(0.92f * canvas_h / total), 0.5f, 0.98f);
    for (const std::size_t layer : layers)
      if (auto* t = text_of(b, layer)) t->size *= k;
    total = measure();
  }
  float top = centre * canvas_h - total / 2;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    Clip& c = at(b, layers[i]);
    const float y = top / canvas_h;
    // Y keys hold absolute positions. They must move by the same amount, or the animation would
    // take the layer back to its old place.
    const float shift = y - c.transform.y;
    c.transform.y = y;
    for (auto& k : c.keyframes)
      if (k.property == AnimProp::Y) k.value += shift;
    // A text's box takes its measured height; other layers keep theirs.
    if (text_of(b, layers[i])) c.transform.height = heights[i] / canvas_h;
    top += heights[i] + gap_after(i);
  }
}

void stack_column(RecipeBuilder& b, std::span<const std::size_t> layers,
                  std::span<const float> gaps, float centre) {
  // A text's measured lines at its type size; anything else its box.
  const auto height = [&](std::size_t layer) {
    const Clip& c = at(b, layer);
    if (const TextContent* t = text_of(b, layer)) {
      const auto run = text_run(*t);
      // Wraps at the layer's width in px. An empty text still counts as one line, and the size as
      // at least 1 px.
      const auto m = flex::measure::measure_text(run, true, c.transform.width * b.canvas_w());
      return static_cast<float>(std::max<std::uint32_t>(m.lines, 1)) * run.line_height *
             std::max(t->size, 1.0f);
    }
    return c.transform.height * b.canvas_h();
  };
  stack_layers(b, layers, gaps, centre, false, height);
}

}  // namespace build

}  // namespace qm_core::commands::recipe
