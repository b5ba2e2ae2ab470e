/*
 * Adds the compound layers recipes are made of and finishes the keys of a build. Layers are named
 * by their index in `b.clips`: the adding functions return it, and the styling and entrance
 * functions take it. Styling that doesn't suit a layer's content is skipped silently, while an
 * index out of range throws from `at`. Key times count from the layer's own start, and setting
 * keys replaces those the layer had for that property. The tail fade belongs after the layers and
 * their entrances.
 */
#include "commands/recipe/builder.hpp"

#include <algorithm>
#include <map>
#include <utility>
#include <variant>

#include "qm/core/text/names.hpp"

namespace qm_core::commands::recipe::build {

using model::animation::Keyframe;
using model::clip::Clip;
using model::clip::ClipContent;
using model::clip::ShapeContent;
using model::clip::TextContent;
using namespace model::animation::easing;

namespace {

// Null for a layer without content or with content other than a shape; callers treat that as
// nothing to do.
ShapeContent* shape_of(RecipeBuilder& b, std::size_t layer) {
  Clip& c = b.clips.at(layer);
  return c.content ? std::get_if<ShapeContent>(&*c.content) : nullptr;
}

bool is_title(const Clip& c) {
  return c.kind == ClipKind::Title && c.content && std::holds_alternative<TextContent>(*c.content);
}

}  // namespace

// Ends on the y the layer has now, so place the layer first. Opacity is full after 0.3 s, halfway
// through the 0.6 s move.
void rise_in(RecipeBuilder& b, std::size_t layer, float t0, float rise) {
  const float y = b.clips.at(layer).transform.y;
  keys(b, layer, AnimProp::Y, {{t0, y + rise, ExpoOut{}}, {t0 + 0.6f, y, Linear{}}});
  keys(b, layer, AnimProp::Opacity, {{t0, 0, EaseOut{}}, {t0 + 0.3f, 1, Linear{}}});
}

std::size_t stroked_shape(RecipeBuilder& b, ShapeKind kind, const CanvasRect& frame,
                          std::optional<std::string> fill, std::optional<std::string> stroke,
                          float start, float length, float stroke_width, float radius) {
  const std::size_t i = shape(b, kind, frame, std::move(fill), start, length, radius);
  if (ShapeContent* s = shape_of(b, i)) {
    s->stroke = std::move(stroke);
    s->stroke_width = stroke_width;
  }
  return i;
}

// Lasts the whole build, from 0 to `b.duration`.
std::size_t path_shape(RecipeBuilder& b, const CanvasRect& frame, std::string_view path,
                       std::array<float, 4> view_box, std::optional<std::string> fill,
                       std::optional<std::string> stroke, float stroke_width) {
  const std::size_t i = stroked_shape(b, ShapeKind::path, frame, std::move(fill), std::move(stroke),
                                      0, b.duration, stroke_width, 0);
  if (ShapeContent* s = shape_of(b, i)) {
    s->path = std::string(path);
    s->view_box = view_box;
  }
  return i;
}

// Two layers on one frame: a privacy blur, then a translucent panel with a thin border. The panel
// is added second, so `add_layer` puts it on a higher lane. Both get the same keys and move as
// one; with no rise they fade in and out over 0.2 s, otherwise they rise in and have no fade out
// yet.
std::pair<std::size_t, std::size_t> glass_panel(RecipeBuilder& b, const CanvasRect& frame,
                                                float start, float length, float radius,
                                                float rise) {
  const std::size_t blur =
      shape(b, ShapeKind::rectangle, frame, std::nullopt, start, length, radius);
  if (ShapeContent* s = shape_of(b, blur)) s->privacy = model::clip::Privacy{24, false};
  const std::size_t panel = stroked_shape(b, ShapeKind::rectangle, frame, "#0E0F14B8", "#FFFFFF26",
                                          start, length, 1, radius);
  for (const std::size_t i : {blur, panel}) {
    if (rise == 0)
      fade(b, i, 0.2f, 0.2f);
    else
      rise_in(b, i, 0, rise);
  }
  return {blur, panel};
}

void set_shape_shadow(RecipeBuilder& b, std::size_t layer, std::string_view color, float opacity,
                      float blur, float x, float y) {
  if (ShapeContent* s = shape_of(b, layer))
    s->shadow = model::clip::Shadow{std::string(color), opacity, blur, x, y};
}

void set_shape_gradient(RecipeBuilder& b, std::size_t layer, std::string_view from,
                        std::string_view to, float angle) {
  if (ShapeContent* s = shape_of(b, layer)) {
    model::clip::Gradient g;
    g.from = std::string(from);
    g.to = std::string(to);
    g.angle = angle;
    s->gradient = std::move(g);
  }
}

// Shapes and images take the shadow; other kinds are left as they are.
void drop_shadow(RecipeBuilder& b, std::size_t layer) {
  const model::clip::Shadow shadow{"#000000", 0.45f, 36, 0, 12};
  Clip& c = b.clips.at(layer);
  if (ShapeContent* s = shape_of(b, layer)) {
    s->shadow = shadow;
  } else if (c.kind == ClipKind::Image) {
    // An image clip may have no content yet, so an empty one is made to hold the shadow.
    if (!c.content) c.content = ClipContent{model::clip::ImageContent{}};
    if (auto* img = std::get_if<model::clip::ImageContent>(&*c.content)) img->shadow = shadow;
  }
}

std::size_t generator(RecipeBuilder& b, model::clip::GeneratorKind kind, const CanvasRect& frame,
                      std::vector<float> values, float start, float length) {
  const std::size_t i = add_layer(b, ClipKind::Effect, TrackKind::Effects, frame, start, length);
  model::clip::GeneratorContent g;
  g.generator = kind;
  g.color = b.color;
  g.accent = b.accent;
  g.density = 1;
  g.speed = 1;
  // A fixed seed, so that repeated builds start from the same one.
  g.seed = 7;
  g.values = std::move(values);
  Clip& c = b.clips.at(i);
  // The null pointer is never read; its type picks the `describe` overload. The enum value serves
  // as index into the names, so both must keep the same order. A value past the table leaves the
  // label unset.
  const auto names =
      model::clip::describe(static_cast<const model::clip::GeneratorKind*>(nullptr)).values;
  const auto k = static_cast<std::size_t>(kind);
  if (k < names.size()) c.label = text::upper_camel(names[k].name);
  c.content = ClipContent{std::move(g)};
  return i;
}

std::size_t tinted_generator(RecipeBuilder& b, model::clip::GeneratorKind kind,
                             const CanvasRect& frame, std::string_view color,
                             std::vector<float> values, float start, float length) {
  const std::size_t i = generator(b, kind, frame, std::move(values), start, length);
  auto& content = b.clips[i].content;
  if (auto* g = content ? std::get_if<model::clip::GeneratorContent>(&*content) : nullptr) {
    // Overwrites the builder's two colours, so the whole effect has one tint.
    g->color = std::string(color);
    g->accent = std::string(color);
  }
  return i;
}

std::size_t backdrop(RecipeBuilder& b, std::string_view fill, float length) {
  return shape(b, ShapeKind::rectangle, CanvasRect{0, 0, 1, 1}, std::string(fill), 0, length, 0);
}

// Grows from 0.3 to full size in 0.35 s, passing it slightly on the way because of `BackOut`; the
// short fade hides the first frames.
void pop_in(RecipeBuilder& b, std::size_t layer) {
  keys(b, layer, AnimProp::Scale, {{0, 0.3f, BackOut{}}, {0.35f, 1, Linear{}}});
  keys(b, layer, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.1f, 1, Linear{}}});
}

std::size_t camera(RecipeBuilder& b, float start, float length) {
  const std::size_t i =
      add_layer(b, ClipKind::Effect, TrackKind::Effects, CanvasRect{0, 0, 1, 1}, start, length);
  Clip& c = b.clips.at(i);
  // `fade_out_recipe_tail` knows the camera by this label on the effects track. With another label
  // it would get opacity keys like an ordinary layer.
  c.label = "Camera";
  c.content = ClipContent{model::clip::CameraContent{}};
  return i;
}

namespace {

// Does nothing for layers that aren't titles. Without `align_start` the alignment stays as it was.
void set_font(RecipeBuilder& b, std::size_t layer, const char* family, bool align_start) {
  Clip& c = b.clips.at(layer);
  if (!is_title(c)) return;
  auto& t = std::get<TextContent>(*c.content);
  t.font = family;
  if (align_start) t.align = model::clip::TextAlign::left;
}

}  // namespace

void font_inter(RecipeBuilder& b, std::size_t layer) { set_font(b, layer, "Inter", true); }
void font_mono(RecipeBuilder& b, std::size_t layer) { set_font(b, layer, "JetBrains Mono", false); }
void set_anton_font(RecipeBuilder& b, std::size_t layer) { set_font(b, layer, "Anton", false); }

// Keys past a layer's end are cut there: the value at the end is kept (linearly between the
// keys on either side), or the first value when every key lies beyond.
void fit_keys(Clip& c) {
  const std::int64_t end = c.duration.us;
  // Keys are split by property, because a value at the cut has to be worked out between two keys
  // of the same property. Each list must already be in time order.
  std::map<AnimProp, std::vector<Keyframe>> by;
  for (const Keyframe& k : c.keyframes) by[k.property].push_back(k);
  std::vector<Keyframe> out;
  for (auto& [prop, list] : by) {
    std::vector<Keyframe> kept;
    for (Keyframe k : list) {
      if (k.time.us <= end) {
        kept.push_back(std::move(k));
        continue;
      }
      // The first key already lies past the end: its value moves to time 0 and holds for the whole
      // layer.
      if (kept.empty()) {
        k.time = Time{0};
        kept.push_back(std::move(k));
      } else if (kept.back().time.us < end) {
        const Keyframe& a = kept.back();
        // Share of the way from the last kept key to the one past the end. With an end of 1 s and
        // keys of 0 at 0.8 s and 1 at 1.2 s, f is 0.5, so a key of 0.5 lands at 1 s. The divisor
        // can't be zero, as one key is before the end and the other after it.
        const double f =
            static_cast<double>(end - a.time.us) / static_cast<double>(k.time.us - a.time.us);
        k.value = a.value + static_cast<float>(f) * (k.value - a.value);
        k.time = Time{end};
        kept.push_back(std::move(k));
      }
      // One key past the end is enough to find the value there; later ones are dropped.
      break;
    }
    out.insert(out.end(), kept.begin(), kept.end());
  }
  // Joining the lists left the keys grouped by property; this puts them back in time order.
  std::stable_sort(out.begin(), out.end(),
                   [](const Keyframe& a, const Keyframe& z) { return a.time < z.time; });
  c.keyframes = std::move(out);
}

// Fades the layers that last until the end of the build over their final 0.2 s. Short layers,
// videos, the camera and layers that already handle their own ending are left alone.
void fade_out_recipe_tail(RecipeBuilder& b) {
  const Time build_end{b.start.us + seconds_to_time(b.duration).us};
  if (b.clips.empty()) return;
  // Without a project or a matching media entry the clip counts as not being a video.
  const auto shows_video = [&](const Clip& c) {
    if (!c.media_id || !b.project) return false;
    for (const auto& m : b.project->media)
      if (m.id == *c.media_id) return m.kind == model::media::MediaKind::video;
    return false;
  };
  for (std::size_t i = 0; i < b.clips.size(); ++i) {
    Clip& c = b.clips[i];
    const float length = layer_seconds(b, i);
    const Time end{c.start.us + c.duration.us};
    // A layer ending up to 50 ms (50000 µs) before the build still counts as reaching its end.
    if (length < 0.5f || end.us < build_end.us - 50000) continue;
    if (c.track == TrackKind::Effects && c.label == "Camera") continue;
    if (shows_video(c)) continue;
    std::vector<Key> list;
    // Without opacity keys the fade starts from the layer's own opacity, not from 1.
    float last = c.transform.opacity;
    for (const auto& k : c.keyframes)
      if (k.property == AnimProp::Opacity) {
        const float t = static_cast<float>(static_cast<double>(k.time.us) / 1e6);
        list.push_back({t, k.value, k.easing});
      }
    if (!list.empty()) {
      // Skips a layer that already ends invisible or has a key in its last 0.25 s, which could
      // collide with the new ones. On a 4 s layer the new keys sit at 3.8 and 4, so the last old
      // key must be before 3.75.
      if (list.back().value < 0.01f || list.back().time >= length - 0.25f) continue;
      last = list.back().value;
    }
    list.push_back({length - 0.2f, last, EaseIn{}});
    list.push_back({length, 0, Linear{}});
    // `keys` drops the old opacity keys, which is why `list` carries them along.
    keys(b, i, AnimProp::Opacity, list);
  }
}

}  // namespace qm_core::commands::recipe::build
