/*
 * Checks an effect's layer graph: its size, ids, number ranges, references between layers, and the
 * cost of its strokes and shaders. check_stack gathers the asset ids, flattens the tree, refuses
 * repeated layer ids, checks each layer by itself while adding up stroke cost, and then walks the
 * tree again for nesting and loops. The order matters, because the later steps count on unique ids
 * and on strokes that already passed. check_clip_effect_stack holds the further rules for an
 * effect on a single clip and doesn't repeat those of check_stack. The first problem found is the
 * one returned.
 */
#include "logic/effect_graph_check.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "logic/effect_check.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::logic::effect_graph_check {

namespace {

using edit::CoreError;
using model::transition_effect::EffectClip;
using model::transition_effect::Value;
namespace kind = graph::layer_kind;
namespace filter = graph::filter;

// The layer limit counts layers inside groups too, while the filter limit is for one layer.
constexpr std::size_t kMaxAssets = 8, kMaxLayers = 128, kMaxFilters = 8, kMaxDepth = 4;
// Stroke points and stamps are summed over the paint layers of the whole effect; the outline limit
// is for one shape, its path and extra contours together.
constexpr std::size_t kMaxStrokePoints = 100000, kMaxStamps = 200000, kMaxOutline = 8192;
// The byte limit is on the shader's code as written, comments included. The inlined limit below is
// four times as large and is measured without comments.
constexpr std::size_t kMaxPictures = 4, kMaxShaderBytes = 32768, kMaxShaderParams = 16;
// The most code a shader's `effect` may come to with every call inlined: the engine's shader
// translation holds the whole shader to the same budget when it draws.
constexpr std::uint64_t kMaxShaderInlinedBytes = 128 * 1024;

Check fail(CoreError e) { return std::unexpected(std::move(e)); }
Check invalid(std::string why) { return fail(CoreError::invalid(std::move(why))); }

// An empty string is blank too. The text is read by code point, with `next` moving `at` forward,
// so a space outside ASCII isn't mistaken for separate bytes.
bool blank(std::string_view s) {
  for (std::size_t at = 0; at < s.size();)
    if (!text::utf8::is_white_space(text::utf8::next(s, at))) return false;
  return true;
}

// The length is tested first, so reading c[0] is valid for an empty string. The cast is needed
// because isxdigit is undefined for negative char values.
bool rgb_text(std::string_view c) {
  return c.size() == 7 && c[0] == '#' && std::all_of(c.begin() + 1, c.end(), [](char ch) {
           return std::isxdigit(static_cast<unsigned char>(ch));
         });
}

// A keyed colour needs a valid resting value as well as valid keys. It has a check of its own
// because check_value_range handles numbers; the limit of 64 keys and the rule for key times are
// the same.
Check colour(const graph::ColorValue& value, const std::string& path) {
  const std::string bad = path + ": colours are #RRGGBB";
  if (const auto* plain = value.plain()) return rgb_text(*plain) ? Check{} : invalid(bad);
  const auto& keyed = *value.keyed();
  if (!rgb_text(keyed.value)) return invalid(bad);
  if (keyed.keys.size() > 64) return invalid(path + ": too many keys");
  // Starting below 0 lets the first key sit at exactly 0. Later keys must be strictly greater, so
  // 0, 0.5, 0.5 is refused at the third key.
  float previous = -1;
  for (const auto& key : keyed.keys) {
    if (!rgb_text(key.value)) return invalid(bad);
    if (!std::isfinite(key.at) || !(key.at > previous) || key.at < 0 || key.at > 1)
      return invalid(path + ": keys sit at 0–1, each after the one before");
    previous = key.at;
  }
  return {};
}

// One row of a range table. It points at the value instead of copying it, so a row is meant to
// live no longer than the ranges call it is written in.
struct Range {
  const Value* value;
  const char* path;
  float min, max;
};

// Rows are tested in the order written, and the first one out of range gives the message, which
// begins with the row's path.
Check ranges(std::initializer_list<Range> rows) {
  for (const Range& r : rows)
    if (auto ok = check_value_range(*r.value, r.path, r.min, r.max); !ok) return ok;
  return {};
}

// Picks the branch at compile time from the filter's type. The cast to the base is there so that
// std::visit works on the variant itself. Limits apply to the resting value and the keys alike,
// through check_value_range; colours go through colour().
Check check_filter(const graph::Filter& f) {
  return std::visit(
      [](const auto& x) -> Check {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, filter::Blur>) {
          return ranges({{&x.radius, "blur.radius", 0, 400}});
        } else if constexpr (std::is_same_v<T, filter::DirectionalBlur>) {
          return ranges({{&x.angle, "directional_blur.angle", -3600, 3600},
                         {&x.length, "directional_blur.length", 0, 1000}});
        } else if constexpr (std::is_same_v<T, filter::RadialBlur>) {
          return ranges({{&x.x, "radial_blur.x", -2, 3},
                         {&x.y, "radial_blur.y", -2, 3},
                         {&x.amount, "radial_blur.amount", 0, 1}});
        } else if constexpr (std::is_same_v<T, filter::Glow>) {
          if (auto ok = ranges({{&x.threshold, "glow.threshold", 0, 1},
                                {&x.radius, "glow.radius", 0, 400},
                                {&x.intensity, "glow.intensity", 0, 4}});
              !ok)
            return ok;
          return colour(x.color, "glow.color");
        } else if constexpr (std::is_same_v<T, filter::EdgeGlow>) {
          if (auto ok = ranges({{&x.width, "edge_glow.width", 0, 200},
                                {&x.intensity, "edge_glow.intensity", 0, 4}});
              !ok)
            return ok;
          return colour(x.color, "edge_glow.color");
        } else if constexpr (std::is_same_v<T, filter::Choke>) {
          return ranges(
              {{&x.amount, "choke.amount", -200, 200}, {&x.softness, "choke.softness", 0, 200}});
        } else if constexpr (std::is_same_v<T, filter::Displace>) {
          // Just the empty name is refused here. Whether the map names a real layer depends on the
          // layers beside this one, so check_level tests that.
          if (x.map.empty()) return invalid("displace.map: `noise` or a layer id");
          return ranges({{&x.amount, "displace.amount", -1000, 1000},
                         {&x.scale, "displace.scale", 1, 4000},
                         {&x.evolution, "displace.evolution", -1000, 1000}});
        } else if constexpr (std::is_same_v<T, filter::Warp>) {
          return ranges({{&x.amount, "warp.amount", -10, 10},
                         {&x.x, "warp.x", -2, 3},
                         {&x.y, "warp.y", -2, 3},
                         {&x.radius, "warp.radius", 0, 4},
                         {&x.frequency, "warp.frequency", 0, 100},
                         {&x.phase, "warp.phase", -1000, 1000}});
        } else if constexpr (std::is_same_v<T, filter::Levels>) {
          return ranges({{&x.black, "levels.black", 0, 1},
                         {&x.white, "levels.white", 0, 1},
                         {&x.gamma, "levels.gamma", 0.1f, 10}});
        } else if constexpr (std::is_same_v<T, filter::Color>) {
          if (auto ok = ranges({{&x.brightness, "color.brightness", -1, 1},
                                {&x.contrast, "color.contrast", 0, 4},
                                {&x.saturation, "color.saturation", 0, 4},
                                {&x.hue, "color.hue", -3600, 3600}});
              !ok)
            return ok;
          if (auto ok = colour(x.tint, "color.tint"); !ok) return ok;
          return ranges({{&x.tint_amount, "color.tint_amount", 0, 1}});
        } else if constexpr (std::is_same_v<T, filter::Chroma>) {
          return ranges(
              {{&x.amount, "chroma.amount", 0, 200}, {&x.angle, "chroma.angle", -3600, 3600}});
        } else if constexpr (std::is_same_v<T, filter::Sharpen>) {
          return ranges(
              {{&x.amount, "sharpen.amount", 0, 3}, {&x.radius, "sharpen.radius", 0.2f, 20}});
        } else if constexpr (std::is_same_v<T, filter::Pixelate>) {
          return ranges({{&x.size, "pixelate.size", 1, 400}, {&x.mix, "pixelate.mix", 0, 1}});
        } else {
          // Grain is the branch left over. A new filter type with no branch of its own would land
          // here, and would be held to grain's limits if it had `amount` and `size`.
          return ranges({{&x.amount, "grain.amount", 0, 1}, {&x.size, "grain.size", 0.2f, 40}});
        }
      },
      static_cast<const graph::FilterBase&>(f));
}

// Brush settings are plain numbers without keys, so they are compared directly instead of through
// ranges. The lower limits of size and spacing keep the stamp step above zero for stamps_of.
Check check_brush(const graph::Brush& b) {
  const struct {
    float value;
    const char* field;
    float min, max;
  } rows[] = {{b.size, "size", 0.5f, 2000},
              {b.hardness, "hardness", 0, 1},
              {b.spacing, "spacing", 0.01f, 10},
              {b.flow, "flow", 0, 1},
              {b.opacity, "opacity", 0, 1},
              {b.angle, "angle", -3600, 3600},
              {b.roundness, "roundness", 0.05f, 1},
              {b.scatter, "scatter", 0, 4},
              {b.size_jitter, "size_jitter", 0, 1},
              {b.angle_jitter, "angle_jitter", 0, 1},
              {b.opacity_jitter, "opacity_jitter", 0, 1},
              {b.taper_start, "taper_start", 0, 1},
              {b.taper_end, "taper_end", 0, 1},
              {b.wet, "wet", 0, 1}};
  auto out = [](const char* field, float min, float max) {
    return invalid(std::string("brush.") + field + ": values go from " + edit::number_text(min) +
                   " to " + edit::number_text(max));
  };
  // The finite test can't be dropped: NaN is neither below the minimum nor above the maximum and
  // would pass the other two.
  for (const auto& r : rows)
    if (!std::isfinite(r.value) || r.value < r.min || r.value > r.max)
      return out(r.field, r.min, r.max);
  if (b.count < 1 || b.count > 16)
    return fail(CoreError::out_of_range("brush.count", 1, 16, int(b.count)));
  if (b.grain) {
    const auto& g = *b.grain;
    if (!std::isfinite(g.scale) || g.scale < 0.05f || g.scale > 20)
      return out("grain.scale", 0.05f, 20);
    if (!std::isfinite(g.amount) || g.amount < 0 || g.amount > 1) return out("grain.amount", 0, 1);
  }
  return {};
}

// The stroke's length in pixels of a canvas whose short side is 1080 (aspect = width / height).
double path_length(const graph::Stroke& s, double aspect) {
  // Keeps the division by the aspect below away from zero.
  aspect = std::max(aspect, 0.01);
  // The short side is 1080 and the long side follows from the aspect: 16:9 gives about 1920 ×
  // 1080, and 0.5 gives 1080 × 2160.
  const double w = aspect >= 1 ? 1080 * aspect : 1080, h = aspect >= 1 ? 1080 : 1080 / aspect;
  const std::size_t n = s.points.size() / 5;
  double length = 0;
  // Points are stored as five numbers in a row, x and y first, so point i starts at i * 5. A
  // stroke of one point has length 0.
  for (std::size_t i = 1; i < n; ++i)
    length += std::hypot((s.points[i * 5] - s.points[(i - 1) * 5]) * w,
                         (s.points[i * 5 + 1] - s.points[(i - 1) * 5 + 1]) * h);
  return length;
}

std::uint64_t stamps_of(const graph::Stroke& s) {
  const double step = std::max(double(s.brush.size) * double(s.brush.spacing), 0.5);
  const double length = path_length(s, 1920.0 / 1080.0);
  // A length that isn't finite becomes a huge number, so the stroke is counted as too expensive
  // and not as free.
  const double along = std::isfinite(length) ? std::floor(length / step) : 1e18;
  // Converting a double too large for the integer type is undefined, so it is capped first. Even
  // 1e15 times the largest brush count, 16, fits in 64 bits.
  return (std::uint64_t(std::min(along, 1e15)) + 1) * std::max<std::uint64_t>(s.brush.count, 1);
}

// Checks the brush, the tip's asset, the colour and then the points. `assets` must already hold
// the ids of the whole effect.
Check check_stroke(const graph::Stroke& s, const std::unordered_set<std::string>& assets) {
  if (auto ok = check_brush(s.brush); !ok) return ok;
  if (s.brush.tip_asset && !assets.contains(*s.brush.tip_asset))
    return invalid("no asset called " + *s.brush.tip_asset);
  if (!rgb_text(s.color)) return invalid("stroke colours are #RRGGBB");
  // Emptiness needs its own test because 0 is a multiple of 5 as well.
  if (s.points.empty() || s.points.size() % 5 != 0)
    return invalid("stroke points are five numbers each: x, y, pressure, tilt, t");
  if (!std::isfinite(s.pause) || s.pause < 0 || s.pause > 60)
    return invalid("stroke pause goes from 0 to 60 s");
  // Starting at 0 also refuses a negative time at the first point. Later times may be equal but
  // may not go back.
  float previous = 0;
  for (std::size_t i = 0; i + 4 < s.points.size(); i += 5) {
    const float x = s.points[i], y = s.points[i + 1], pressure = s.points[i + 2],
                tilt = s.points[i + 3], t = s.points[i + 4];
    // The conditions say what is allowed, so a NaN pressure or tilt makes `ok` false without a
    // finite test of its own.
    const bool ok = std::isfinite(x) && std::isfinite(y) && std::abs(x) <= 10 &&
                    std::abs(y) <= 10 && pressure >= 0 && pressure <= 1 && tilt >= 0 && tilt <= 1 &&
                    std::isfinite(t) && t <= 600 && t >= previous;
    if (!ok)
      return invalid("stroke points: x, y on the canvas, pressure and tilt 0–1, time rising");
    previous = t;
  }
  return {};
}

bool finite_point(const graph::EffectPathPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.in_x) &&
         std::isfinite(p.in_y) && std::isfinite(p.out_x) && std::isfinite(p.out_y);
}

// Compares against ASCII ranges directly, so the result doesn't depend on the locale. The first
// character can't be a digit: `glow_2` passes and `2glow` doesn't.
bool shader_param_name_ok(std::string_view name) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (name.empty() || name.size() > 32 || !letter(name[0])) return false;
  return std::all_of(name.begin(), name.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// Checks the part of a layer that depends on its kind, one kind after another, until one matches.
// A group's own settings are checked here but its children are not: check_stack reaches those
// through the flat list. A kind that matches no branch passes, so a new kind needs a branch here
// to be checked.
Check check_kind(const graph::EffectGraphLayer& layer,
                 const std::unordered_set<std::string>& assets) {
  const auto& k = static_cast<const graph::LayerKindBase&>(layer.kind);
  if (const auto* c = std::get_if<kind::Clip>(&k)) return c->time.check(layer.id);
  if (const auto* s = std::get_if<kind::Subject>(&k)) return s->time.check(layer.id);
  if (const auto* m = std::get_if<kind::Media>(&k)) {
    if (!assets.contains(m->asset)) return invalid(layer.id + ": no asset called " + m->asset);
    // A negative speed is allowed; the limit is on its size.
    if (!std::isfinite(m->speed) || std::abs(m->speed) > 8)
      return invalid("media.speed goes from -8 to 8");
    if (!std::isfinite(m->offset) || m->offset < 0) return invalid("media.offset is 0 or more");
    return {};
  }
  if (const auto* s = std::get_if<kind::Solid>(&k)) return colour(s->color, "solid.color");
  if (const auto* g = std::get_if<kind::Gradient>(&k)) {
    if (auto ok = ranges({{&g->x0, "x0", -4, 5},
                          {&g->y0, "y0", -4, 5},
                          {&g->x1, "x1", -4, 5},
                          {&g->y1, "y1", -4, 5},
                          {&g->offset, "gradient.offset", -100, 100}});
        !ok)
      return ok;
    if (g->stops.size() < 2 || g->stops.size() > 8)
      return fail(CoreError::out_of_range("gradient.stops", std::size_t{2}, std::size_t{8},
                                          g->stops.size()));
    // Stops may share a position, unlike colour keys, which must rise. Positions 0, 0.5, 0.5, 1
    // pass, while 0.5 followed by 0.4 is refused.
    float previous = 0;
    for (const auto& stop : g->stops) {
      if (!rgb_text(stop.color) || !(stop.alpha >= 0 && stop.alpha <= 1) ||
          !(stop.at >= 0 && stop.at <= 1) || stop.at < previous)
        return invalid("gradient stops: #RRGGBB, alpha and at 0–1, in order");
      previous = stop.at;
    }
    return {};
  }
  if (const auto* n = std::get_if<kind::Noise>(&k)) {
    if (n->detail < 1 || n->detail > 8)
      return fail(CoreError::out_of_range("noise.detail", 1, 8, int(n->detail)));
    return ranges({{&n->scale, "noise.scale", 1, 8000},
                   {&n->evolution, "noise.evolution", -10000, 10000},
                   {&n->offset_x, "noise.offset_x", -100000, 100000},
                   {&n->offset_y, "noise.offset_y", -100000, 100000},
                   {&n->contrast, "noise.contrast", 0, 20},
                   {&n->brightness, "noise.brightness", -1, 1}});
  }
  if (const auto* s = std::get_if<kind::Shape>(&k)) {
    if (auto ok = ranges({{&s->width, "shape.width", 0, 20000},
                          {&s->height, "shape.height", 0, 20000},
                          {&s->roundness, "shape.roundness", 0, 10000},
                          {&s->inner, "shape.inner", 0, 1},
                          {&s->trim, "shape.trim", 0, 1}});
        !ok)
      return ok;
    if (auto ok = colour(s->fill, "shape.fill"); !ok) return ok;
    if (auto ok = ranges({{&s->fill_opacity, "shape.fill_opacity", 0, 1},
                          {&s->stroke_width, "shape.stroke_width", 0, 1000}});
        !ok)
      return ok;
    if (auto ok = colour(s->stroke, "shape.stroke"); !ok) return ok;
    if (auto ok = ranges({{&s->feather, "shape.feather", 0, 400}}); !ok) return ok;
    if (s->sides < 3 || s->sides > 64)
      return fail(CoreError::out_of_range("shape.sides", 3, 64, int(s->sides)));
    // The path's length matters just when the shape is a path. The outline total below counts path
    // and contours for other shapes too.
    if (s->shape == graph::EffectShapeKind::path && (s->path.size() < 2 || s->path.size() > 512))
      return fail(
          CoreError::out_of_range("shape.path", std::size_t{2}, std::size_t{512}, s->path.size()));
    // The path and the contours share one budget: a path of 512 points leaves 7680 of the 8192 for
    // the contours.
    std::size_t outline = s->path.size();
    for (const auto& c : s->contours) outline += c.size();
    if (outline > kMaxOutline)
      return fail(
          CoreError::out_of_range("shape outline points", std::size_t{0}, kMaxOutline, outline));
    for (const auto& c : s->contours)
      if (c.size() < 3) return invalid("a shape's extra outlines have 3 points or more");
    bool finite = std::all_of(s->path.begin(), s->path.end(), finite_point);
    for (const auto& c : s->contours)
      finite = finite && std::all_of(c.begin(), c.end(), finite_point);
    if (!finite) return invalid("shape.path: points are finite numbers");
    return {};
  }
  if (const auto* p = std::get_if<kind::Paint>(&k)) {
    if (auto ok = ranges({{&p->reveal, "paint.reveal", 0, 1}, {&p->size, "paint.size", 0, 20}});
        !ok)
      return ok;
    for (const auto& stroke : p->strokes)
      if (auto ok = check_stroke(stroke, assets); !ok) return ok;
    return {};
  }
  if (const auto* e = std::get_if<kind::Edge>(&k))
    return ranges({{&e->amount, "edge.amount", 0, 1},
                   {&e->angle, "edge.angle", -3600, 3600},
                   {&e->feather, "edge.feather", 0, 200}});
  if (const auto* f = std::get_if<kind::Film>(&k)) {
    if (f->variant > 3) return fail(CoreError::out_of_range("film.variant", 0, 3, int(f->variant)));
    return ranges({{&f->progress, "film.progress", 0, 1}, {&f->amount, "film.amount", 0, 1}});
  }
  if (const auto* s = std::get_if<kind::Shader>(&k)) {
    if (s->code.size() > kMaxShaderBytes)
      return fail(CoreError::out_of_range("shader code bytes", std::size_t{0}, kMaxShaderBytes,
                                          s->code.size()));
    if (s->params.size() > kMaxShaderParams)
      return fail(CoreError::out_of_range("shader params", std::size_t{0}, kMaxShaderParams,
                                          s->params.size()));
    std::set<std::string> names;
    for (const auto& param : s->params) {
      // insert reports false for a name already in the set, so one condition covers both a badly
      // formed name and a repeated one.
      if (!shader_param_name_ok(param.name) || !names.insert(param.name).second)
        return invalid("shader param `" + param.name + "`: a unique name of letters, digits and _");
      if (auto ok = check_value_range(param.value, param.name, -1000000, 1000000); !ok) return ok;
    }
    return check_shader_source(s->code);
  }
  if (const auto* g = std::get_if<kind::Group>(&k)) {
    // A 3D group is refused if it has filters, an aspect or a matte. These can go on a group
    // around it, as the message says.
    if (g->space == graph::GroupSpace::three_d &&
        (!layer.filters.empty() || g->aspect || layer.matte))
      return invalid(layer.id +
                     ": a 3D group can't have filters, a matte or an aspect (put it inside a group "
                     "that has them)");
    if (g->aspect && (!std::isfinite(*g->aspect) || *g->aspect < 0.2f || *g->aspect > 5))
      return invalid("a group's aspect goes from 0.2 to 5");
  }
  if (const auto* p = std::get_if<graph::LayerKind::Particles>(&k))
    return check_particles(**p, layer.id);
  return {};  // adjust
}

// Checks what layers of all kinds share: id, name, time span, transform, opacity and filters. What
// belongs to the kind is left to check_kind. Nothing here looks at other layers, so the order in
// which layers are checked affects just which message comes first.
Check check_layer(const graph::EffectGraphLayer& layer,
                  const std::unordered_set<std::string>& assets) {
  // Lengths are in characters and not bytes, so 64 accented letters are still a valid id.
  if (blank(layer.id) || text::utf8::char_count(layer.id) > 64)
    return invalid("a layer id is 1–64 characters");
  if (text::utf8::char_count(layer.name) > 80)
    return invalid("a layer name is at most 80 characters");
  // `from` may equal `to`. The two finite tests and the chained limits must all hold, so a NaN on
  // either side is refused.
  if (!(std::isfinite(layer.from) && std::isfinite(layer.to) && 0 <= layer.from &&
        layer.from <= layer.to && layer.to <= 1))
    return invalid(layer.id + ": from and to sit at 0–1, from first");
  const auto& t = layer.transform;
  if (auto ok = ranges({{&t.x, "transform.x", -8, 8},
                        {&t.y, "transform.y", -8, 8},
                        {&t.scale, "transform.scale", -20, 20},
                        {&t.scale_x, "transform.scale_x", -20, 20},
                        {&t.scale_y, "transform.scale_y", -20, 20},
                        {&t.rotation, "transform.rotation", -36000, 36000},
                        {&t.skew, "transform.skew", -85, 85},
                        {&t.anchor_x, "transform.anchor_x", -4, 5},
                        {&t.anchor_y, "transform.anchor_y", -4, 5},
                        {&t.rotate_x, "transform.rotate_x", -36000, 36000},
                        {&t.rotate_y, "transform.rotate_y", -36000, 36000},
                        {&t.z, "transform.z", -8, 40},
                        {&t.anchor_z, "transform.anchor_z", -8, 8},
                        {&layer.opacity, "opacity", 0, 1}});
      !ok)
    return ok;
  if (layer.filters.size() > kMaxFilters)
    return fail(
        CoreError::out_of_range("filters", std::size_t{0}, kMaxFilters, layer.filters.size()));
  for (const auto& f : layer.filters)
    if (auto ok = check_filter(f.filter); !ok) return ok;
  return check_kind(layer, assets);
}

// Checks one list of sibling layers and then, by calling itself, the list inside each group. The
// top level is depth 1, so a group standing at depth 4 is refused once its own layers are reached
// at depth 5. Mattes and displacement maps may name siblings alone, so each level can be tested
// for loops by itself.
Check check_level(const std::vector<graph::EffectGraphLayer>& siblings, std::size_t depth) {
  if (depth > kMaxDepth)
    return invalid("groups nest at most " + std::to_string(kMaxDepth) + " deep");
  std::unordered_map<std::string, std::size_t> index;
  // emplace would keep the first of two equal ids and hide the second; check_stack has refused
  // repeated ids before this runs.
  for (std::size_t i = 0; i < siblings.size(); ++i) index.emplace(siblings[i].id, i);
  std::vector<std::vector<std::size_t>> edges(siblings.size());
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    const auto& layer = siblings[i];
    std::vector<std::string> refs;
    // Gathers the ids this layer depends on. The map name `noise` is built in and is no reference.
    if (layer.matte) refs.push_back(layer.matte->layer);
    for (const auto& f : layer.filters)
      if (const auto* d =
              std::get_if<filter::Displace>(&static_cast<const graph::FilterBase&>(f.filter)))
        if (d->map != "noise") refs.push_back(d->map);
    for (const auto& ref : refs) {
      const auto it = index.find(ref);
      if (it == index.end())
        return invalid(layer.id + ": " + ref + " isn't a layer in the same group");
      // A layer that uses itself is caught here to give it a clearer message than the loop test
      // would.
      if (it->second == i)
        return invalid(layer.id + ": a layer can't use itself as its matte or map");
      edges[i].push_back(it->second);
    }
    if (const auto* g =
            std::get_if<kind::Group>(&static_cast<const graph::LayerKindBase&>(layer.kind))) {
      if (g->layers.empty()) return invalid(layer.id + ": an empty group");
      if (auto ok = check_level(g->layers, depth + 1); !ok) return ok;
    }
  }
  // The marks are shared by all starting layers, so a layer already cleared from one start isn't
  // walked again from another.
  std::vector<std::uint8_t> marks(siblings.size(), 0);
  for (std::size_t i = 0; i < siblings.size(); ++i)
    if (!references_acyclic_from(i, edges, marks))
      return invalid("mattes and maps go round in a loop");
  return {};
}

// A copy with comments blanked to one space each.
std::string without_comments(std::string_view code) {
  std::string out;
  for (std::size_t i = 0; i < code.size();) {
    if (code.substr(i, 2) == "//") {
      const std::size_t end = code.find('\n', i);
      i = end == std::string_view::npos ? code.size() : end;
      out += ' ';
    } else if (code.substr(i, 2) == "/*") {
      const std::size_t end = code.find("*/", i + 2);
      i = end == std::string_view::npos ? code.size() : end + 2;
      out += ' ';
    } else {
      out += code[i++];
    }
  }
  return out;
}

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The size `effect` comes to once every call among the code's own functions is inlined, in
// bytes of their text (without comments): the GPU compiler copies each called function into
// every call site, the shader library's functions counting as nothing here. Zero without
// `fn effect`; a function reached again on its own path (recursion, which the translation
// refuses) counts as nothing.
constexpr std::uint64_t kInlinedCeiling = std::uint64_t{1} << 40;  // where the sums stop

// Works in two passes. The first finds the functions, with the length of each and the names it
// calls; the second walks the calls from `effect` and adds up sizes from the deepest function
// upwards. If `effect` has 100 bytes and calls `a` twice, and `a` has 50 bytes and calls `b` of
// 200, then `a` comes to 250 and `effect` to 600. The names are views into `plain`, so it must
// stay alive for the whole call.
std::uint64_t inlined_effect_bytes(std::string_view plain) {
  struct Function {
    std::uint64_t bytes = 0;
    std::vector<std::string_view> calls;
  };
  std::map<std::string_view, Function> functions;
  // A name, from `at`, when one starts there; `at` moves past it.
  const auto name_at = [&](std::size_t& at) {
    const std::size_t start = at;
    while (at < plain.size() && word_char(plain[at])) ++at;
    return plain.substr(start, at - start);
  };
  const auto skip_space = [&](std::size_t at) {
    while (at < plain.size() && std::isspace(static_cast<unsigned char>(plain[at]))) ++at;
    return at;
  };
  for (std::size_t at = 0; at < plain.size();) {
    if (!word_char(plain[at])) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    // name_at has already moved `at` past the word, so the loop goes on behind it whether or not
    // it was `fn`.
    if (name_at(at) != "fn") continue;
    std::size_t after = skip_space(at);
    const std::string_view name = name_at(after);
    const std::size_t open = plain.find('{', after);
    if (name.empty() || open == std::string_view::npos) continue;
    Function f;
    int depth = 0;
    // The body starts on its opening brace, which takes depth to 1 at once. The closing brace that
    // brings it back to 0 ends the function.
    std::size_t end = open;
    for (; end < plain.size(); ++end) {
      if (plain[end] == '{')
        ++depth;
      else if (plain[end] == '}' && --depth == 0)
        break;
      else if (word_char(plain[end]) && !word_char(plain[end - 1])) {
        std::size_t word_end = end;
        const std::string_view called = name_at(word_end);
        // A word followed by `(` is noted as a call, even a keyword such as `if` or `for`. Those
        // have no entry in `functions`, so they add nothing later.
        if (skip_space(word_end) < plain.size() && plain[skip_space(word_end)] == '(')
          f.calls.push_back(called);
        // Stops on the word's last character, since the loop's own step then moves just past it.
        end = word_end - 1;
      }
    }
    // Counts the closing brace; when it is missing, the function runs to the end of the code and
    // the length is kept inside it.
    end = std::min(end + 1, plain.size());
    f.bytes = end - start;
    functions.emplace(name, std::move(f));
    at = end;
  }
  std::map<std::string_view, std::uint64_t> sizes;
  const auto effect = functions.find("effect");
  if (effect == functions.end()) return 0;
  // The walk keeps its own stack: each entry is a function and the index of its next call to look
  // at. A function gets its size once its calls have been gone through.
  std::vector<std::pair<std::string_view, std::size_t>> path{{effect->first, 0}};
  std::set<std::string_view> on_path{effect->first};
  while (!path.empty()) {
    auto& [name, next] = path.back();
    const Function& f = functions.at(name);
    if (next < f.calls.size()) {
      const std::string_view callee = f.calls[next++];
      // Goes down just into functions of this code that have no size yet and aren't being walked.
      // Without the on_path test, a function that calls itself would keep the walk going for ever.
      if (functions.contains(callee) && !sizes.contains(callee) && !on_path.contains(callee)) {
        on_path.insert(callee);
        // Growing the vector can invalidate `name` and `next`, so neither may be used between here
        // and the next turn of the loop.
        path.emplace_back(callee, 0);
      }
      continue;
    }
    std::uint64_t size = f.bytes;
    // Repeated calls are in the list once per call, so each adds the callee's full size again. The
    // ceiling matters because sizes can double at each step: a chain of functions that each call
    // the next one twice would otherwise overflow the sum.
    for (const auto callee : f.calls)
      if (const auto it = sizes.find(callee); it != sizes.end())
        size = std::min(size + it->second, kInlinedCeiling);
    // The size is stored and the name taken off the path before pop_back, which destroys the entry
    // `name` refers to.
    sizes[name] = size;
    on_path.erase(name);
    path.pop_back();
  }
  return sizes.at(effect->first);
}

// Looks for an object with a `control` member that is itself an object with a string `id`, and
// tests that id against the known controls. The walk goes through nested objects and arrays.
// `found` is set once, so the first unknown id is kept although the walk carries on.
void first_undeclared(const nlohmann::json& j,
                      std::span<const model::clip_effect::EffectControl> known,
                      std::optional<std::string>& found) {
  if (j.is_object()) {
    if (const auto c = j.find("control"); !found && c != j.end() && c->is_object())
      if (const auto id = c->find("id"); id != c->end() && id->is_string()) {
        const auto& text = id->get_ref<const std::string&>();
        if (std::none_of(known.begin(), known.end(), [&](const auto& k) { return k.id == text; }))
          found = text;
      }
    for (const auto& [key, value] : j.items()) first_undeclared(value, known, found);
  } else if (j.is_array()) {
    for (const auto& value : j) first_undeclared(value, known, found);
  }
}

}  // namespace

// Puts a group before its own layers and appends to whatever `out` already holds. The pointers
// refer into `layers`, so they are good until that tree is changed or destroyed.
void push_layers_flat(const std::vector<graph::EffectGraphLayer>& layers,
                      std::vector<const graph::EffectGraphLayer*>& out) {
  for (const auto& layer : layers) {
    out.push_back(&layer);
    if (const auto* g =
            std::get_if<kind::Group>(&static_cast<const graph::LayerKindBase&>(layer.kind)))
      push_layers_flat(g->layers, out);
  }
}

std::optional<std::string> undeclared_control_use(
    const nlohmann::json& value, std::span<const model::clip_effect::EffectControl> known) {
  std::optional<std::string> found;
  first_undeclared(value, known, found);
  return found;
}

std::vector<const graph::EffectGraphLayer*> layers_flat(
    const std::vector<graph::EffectGraphLayer>& layers) {
  std::vector<const graph::EffectGraphLayer*> out;
  push_layers_flat(layers, out);
  return out;
}

// Depth-first search with three marks: 0 not seen, 1 on the current path, 2 finished. Meeting a 1
// means the path has come back to itself: with 0 using 1 and 1 using 0, the second visit to 0
// finds the mark and returns false. `marks` must be as long as `nodes` and start at zero. After a
// false some marks stay at 1, so it can't be used for further searches.
bool references_acyclic_from(std::size_t i, const std::vector<std::vector<std::size_t>>& nodes,
                             std::vector<std::uint8_t>& marks) {
  if (marks[i] == 1) return false;
  if (marks[i] == 2) return true;
  marks[i] = 1;
  for (const std::size_t j : nodes[i])
    if (!references_acyclic_from(j, nodes, marks)) return false;
  // Set after everything below it was found free of loops. Two layers sharing one matte therefore
  // pass, because the second visit finds 2 and not 1.
  marks[i] = 2;
  return true;
}

// Tests the shader as text: that `effect` is there, that no refused word or declaration is used,
// and how large `effect` grows with its calls inlined. The last two work on a copy without
// comments, so a comment that mentions `while` is no reason to refuse.
Check check_shader_source(std::string_view code) {
  if (code.find("fn effect(") == std::string_view::npos)
    return invalid("a shader needs `fn effect(uv: vec2<f32>, p: f32) -> vec4<f32>`");
  const std::string plain = without_comments(code);
  std::set<std::string> words;
  std::string word;
  // The added space ends the last word, which would otherwise be lost when the code stops on a
  // letter.
  for (const char c : plain + ' ') {
    if (word_char(c)) {
      word += c;
    } else if (!word.empty()) {
      words.insert(std::move(word));
      word.clear();
    }
  }
  // Whole words are compared, so a variable called `loop_count` is allowed.
  for (const char* w : {"loop", "while"})
    if (words.contains(w))
      return invalid(std::string("shaders can't use `") + w + "` (use `for` with a fixed count)");
  // These are searched as plain text, because `@` isn't part of a word and the word set above
  // would hold `group` without it.
  for (const char* w : {"@group", "@binding", "@fragment", "@vertex", "@compute", "enable "})
    if (plain.find(w) != std::string::npos) {
      std::string shown = w;
      if (shown.back() == ' ') shown.pop_back();
      return invalid("shaders can't declare `" + shown + "`: the Lab provides the inputs");
    }
  // At the ceiling the true size is unknown, so the message says "more than". At exactly 128 KB
  // the shader still passes.
  if (const std::uint64_t size = inlined_effect_bytes(plain); size > kMaxShaderInlinedBytes)
    return invalid(std::string("`effect` is too large once its calls are inlined: ") +
                   (size >= kInlinedCeiling ? "more than " : "") + std::to_string(size / 1024) +
                   " KB of code, over the limit of " +
                   std::to_string(kMaxShaderInlinedBytes / 1024) +
                   " KB (each call copies the function it calls: make fewer calls, or call from a "
                   "`for` loop)");
  return {};
}

// `layers` is the top level of the tree and `assets` are the files its layers may name. Asset ids
// are gathered first, because media layers and brush tips are checked against them.
Check check_stack(const std::vector<graph::EffectGraphLayer>& layers,
                  const std::vector<graph::EffectAsset>& assets) {
  if (assets.size() > kMaxAssets)
    return fail(CoreError::out_of_range("assets", std::size_t{0}, kMaxAssets, assets.size()));
  std::unordered_set<std::string> asset_ids;
  for (const auto& a : assets)
    if (blank(a.id) || blank(a.file) || !asset_ids.insert(a.id).second)
      return invalid("assets need unique ids and a file");
  const auto flat = layers_flat(layers);
  if (flat.empty() || flat.size() > kMaxLayers)
    return fail(CoreError::out_of_range("layers", std::size_t{1}, kMaxLayers, flat.size()));
  // Ids are unique over the whole tree and not just within a group, although mattes and maps name
  // siblings alone.
  std::unordered_set<std::string> ids;
  for (const auto* layer : flat)
    if (!ids.insert(layer->id).second)
      return invalid("two layers are called " + layer->id + ": ids are unique");
  std::size_t points = 0;
  std::uint64_t stamps = 0;
  // Strokes are counted after their layer has passed, so stamps_of sees whole points and brush
  // values within their limits.
  for (const auto* layer : flat) {
    if (auto ok = check_layer(*layer, asset_ids); !ok) return ok;
    if (const auto* p =
            std::get_if<kind::Paint>(&static_cast<const graph::LayerKindBase&>(layer->kind)))
      for (const auto& s : p->strokes) {
        points += s.points.size() / 5;
        stamps += stamps_of(s);
      }
  }
  // Both totals are for the effect as a whole, so many paint layers that are each small enough can
  // still be refused together.
  if (points > kMaxStrokePoints)
    return fail(CoreError::out_of_range("stroke points", std::size_t{0}, kMaxStrokePoints, points));
  if (stamps > kMaxStamps)
    return invalid("the brush strokes make " + std::to_string(stamps) +
                   " stamps; an effect has at most " + std::to_string(kMaxStamps) +
                   " (wider spacing or fewer strokes)");
  return check_level(layers, 1);
}

// `label` starts the messages on rate, fades and colours; the one on size starts with the word
// "size". Emission is limited by the number alive at once, rate × life: 400 a second for 5 s gives
// 2000 and passes, while 400 for 6 s gives 2400 and is refused although both numbers are in range.
Check check_particles(const model::particles::Particles& p, std::string_view label) {
  constexpr int kMaxAlive = 2000;
  const std::string id(label);
  auto unit = [](float x) { return x >= 0 && x <= 1; };
  // These fields have no limits of their own here, so being finite is their whole test.
  const bool finite =
      std::isfinite(p.width) && std::isfinite(p.height) && std::isfinite(p.direction) &&
      std::isfinite(p.spread) && std::isfinite(p.speed) && std::isfinite(p.gravity) &&
      std::isfinite(p.turbulence) && std::isfinite(p.size_end) && std::isfinite(p.spin);
  // NaN fails every comparison, so the ranges below also refuse numbers that aren't finite.
  const bool crowd = p.rate >= 0 && p.rate <= 400 && p.life >= 0.1f && p.life <= 10 &&
                     p.rate * p.life <= float(kMaxAlive);
  if (!crowd || !finite || !unit(p.fade_in) || !unit(p.fade_out) || !unit(p.twinkle))
    return invalid(id + ": particles need rate 0–400, life 0.1–10 s, at most " +
                   std::to_string(kMaxAlive) + " alive (rate × life), fades and twinkle 0–1");
  if (!rgb_text(p.color) || (p.color2 && !rgb_text(*p.color2)))
    return invalid(id + ": colours are #RRGGBB");
  // Size is the one keyed number here, so it goes through the shared check for values and keys.
  return check_value_range(p.size, "size", 0, 2000);
}

// The rules for an effect that plays on one clip: no second clip, a limited number of further
// pictures, and no control used that the effect doesn't declare.
Check check_clip_effect_stack(const std::vector<graph::EffectGraphLayer>& layers,
                              const model::clip_effect::ClipEffectSettings& settings) {
  // A set, so layers that need the same picture count once. The first number keeps clip pictures
  // (0) apart from subjects (1), and the bool tells a hold at 0 from no hold, which value_or(0)
  // alone would mix up.
  std::set<std::tuple<int, std::int64_t, bool, float>> pictures;
  for (const auto* layer : layers_flat(layers)) {
    const auto& k = static_cast<const graph::LayerKindBase&>(layer->kind);
    if (const auto* c = std::get_if<kind::Clip>(&k)) {
      if (c->clip != EffectClip::self)
        return invalid(layer->id + ": a clip effect has one picture, \"clip\": \"this\"");
      // The clip at its current moment isn't counted. Two clip layers with the same offset and no
      // hold add one picture between them.
      if (c->time.offset != 0 || c->time.hold)
        pictures.insert({0, c->time.offset, bool(c->time.hold), c->time.hold.value_or(0)});
    } else if (const auto* s = std::get_if<kind::Subject>(&k)) {
      // A subject counts even without an offset or a hold.
      pictures.insert({1, s->time.offset, bool(s->time.hold), s->time.hold.value_or(0)});
    } else if (const auto* sh = std::get_if<kind::Shader>(&k)) {
      if (sh->code.find("sample_b(") != std::string::npos)
        return invalid(
            layer->id +
            ": a clip effect's shader reads the clip with sample_clip (there is no Clip B)");
    }
  }
  if (pictures.size() > kMaxPictures)
    return fail(CoreError::out_of_range("pictures at other moments and subjects", std::size_t{0},
                                        kMaxPictures, pictures.size()));
  // Each layer is turned into a JSON tree, so control uses are found by their form, without a list
  // of the fields that may hold one.
  for (const auto& layer : layers)
    if (const auto id = undeclared_control_use(rec::to_tree(layer), settings.controls))
      return invalid("a value uses control \"" + *id +
                     "\", which the effect doesn't name in clip.controls");
  return {};
}

}  // namespace qm_core::logic::effect_graph_check
