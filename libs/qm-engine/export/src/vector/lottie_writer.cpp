/*
 * Turns a vector document into Lottie JSON text. write_lottie walks the layers, and the shapes
 * inside them, from last to first because Lottie lists the topmost layer first; a shape becomes a
 * Lottie layer of its own that repeats its parent's motion tracks. Sampled values pass through the
 * track helpers, which write a constant or a thinned set of keyframes. Shapes go through
 * shape_group, while pictures become embedded PNG assets. Clips and wipes end up in one mask list,
 * and dump writes the finished tree.
 */
#include "qm/engine/vector/lottie.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "qm/engine/vector/base64.hpp"
#include "qm/engine/vector/reduce.hpp"

namespace qm_engine::vector {

namespace {

using nlohmann::json;

// A measured value: the float widened, written in its shortest form; not finite as null.
json real(float v) { return std::isfinite(v) ? json(double(v)) : json(nullptr); }
json pair(Vec2 p) { return json::array({real(p.x), real(p.y)}); }
// The Lottie form of a property that does not move; keyframes builds the moving form with "a" set
// to 1.
json still(json v) { return json{{"a", 0}, {"k", std::move(v)}}; }

// A linear segment starts at each keyframe but the last, which only holds the end value:
// players (rlottie among them) stop animating a track whose last keyframe opens a segment.
json keyframe(json s, std::uint64_t t, bool last = false) {
  if (last) return json{{"s", std::move(s)}, {"t", t}};
  // The easing handles sit at the corners (0,0) and (1,1), which makes the segment linear.
  return json{{"i", {{"x", {1}}, {"y", {1}}}},
              {"o", {{"x", {0}}, {"y", {0}}}},
              {"s", std::move(s)},
              {"t", t}};
}

// The kept values are indices into the samples. make receives that index, while the written time
// has the layer's start added: sample 5 of a layer starting at 30 is written at frame 35.
template <class Make>
json keyframes(const std::vector<std::uint64_t>& kept, std::uint64_t start, Make make) {
  json keys = json::array();
  for (std::size_t i = 0; i < kept.size(); ++i)
    keys.push_back(keyframe(make(kept[i]), kept[i] + start, i + 1 == kept.size()));
  return json{{"a", 1}, {"k", std::move(keys)}};
}

// The samples are scaled before they are compared, so the tolerance is in written units. With
// scale 100 and tolerance 0.2, a fraction may stray by 0.002 from the first sample and still count
// as constant.
json scalar_track(const VectorLayer& layer, const std::vector<float>& samples, float scale,
                  float tolerance) {
  if (samples.empty()) return still(0);
  std::vector<float> v;
  v.reserve(samples.size());
  for (float s : samples) v.push_back(s * scale);
  if (std::all_of(v.begin(), v.end(), [&](float x) { return std::fabs(x - v[0]) <= tolerance; }))
    return still(real(v[0]));
  return keyframes(reduce_keys(v, tolerance), layer.start,
                   [&](std::uint64_t k) { return json::array({real(v[k])}); });
}

json point_track(const VectorLayer& layer, const std::vector<Vec2>& v, float tolerance) {
  if (v.empty()) return still(0);
  if (std::all_of(v.begin(), v.end(), [&](Vec2 p) {
        return std::fabs(p.x - v[0].x) <= tolerance && std::fabs(p.y - v[0].y) <= tolerance;
      }))
    return still(pair(v[0]));
  // The two coordinates are thinned together because they share one keyframe list.
  return keyframes(reduce_key_pairs(v, tolerance), layer.start,
                   [&](std::uint64_t k) { return pair(v[k]); });
}

// Lottie stores controls as offsets from their vertex, while BezPath holds them as absolute
// points: vertex (10,10) with control (7,10) is written as (-3,0). Control lists shorter than the
// vertex list are tolerated and give fewer offsets.
json path_value(const BezPath& p) {
  json v = json::array(), in = json::array(), out = json::array();
  for (const Vec2& q : p.vertices) v.push_back(pair(q));
  for (std::size_t k = 0; k < std::min(p.vertices.size(), p.in_controls.size()); ++k)
    in.push_back(json::array(
        {real(p.in_controls[k].x - p.vertices[k].x), real(p.in_controls[k].y - p.vertices[k].y)}));
  for (std::size_t k = 0; k < std::min(p.vertices.size(), p.out_controls.size()); ++k)
    out.push_back(json::array({real(p.out_controls[k].x - p.vertices[k].x),
                               real(p.out_controls[k].y - p.vertices[k].y)}));
  return json{{"c", p.closed}, {"v", std::move(v)}, {"i", std::move(in)}, {"o", std::move(out)}};
}

// Scale and opacity are percentages, so 100 leaves the group unchanged. A group's transform
// belongs at the end of its item list, and callers append it last.
json identity_transform() {
  return json{{"ty", "tr"},    {"p", still({0, 0})}, {"a", still({0, 0})}, {"s", still({100, 100})},
              {"r", still(0)}, {"o", still(100)},    {"sk", still(0)},     {"sa", still(0)}};
}

// Rectangles and ellipses are centred on the origin. Several paths are wrapped in one group so
// that the paint following it covers them as a single shape, which lets inner contours cut holes.
json geometry_item(const ShapeGeometry& g) {
  if (const auto* r = std::get_if<RectGeometry>(&g))
    return json{{"ty", "rc"},
                {"d", 1},
                {"p", still({0, 0})},
                {"s", still(json::array({real(r->width), real(r->height)}))},
                {"r", still(real(r->radius))},
                {"nm", "Rectangle"}};
  if (const auto* e = std::get_if<EllipseGeometry>(&g))
    return json{{"ty", "el"},
                {"d", 1},
                {"p", still({0, 0})},
                {"s", still(json::array({real(e->width), real(e->height)}))},
                {"nm", "Ellipse"}};
  json items = json::array();
  for (const BezPath& p : std::get<PathsGeometry>(g).paths)
    items.push_back(json{{"ty", "sh"}, {"d", 1}, {"ks", still(path_value(p))}, {"nm", "Path"}});
  items.push_back(identity_transform());
  return json{{"ty", "gr"}, {"it", std::move(items)}, {"nm", "Paths"}};
}

// Lottie packs a gradient into one flat list: offset, red, green and blue for the stops first,
// then offset and alpha for the same stops. "p" gives the stop count, which tells the player where
// the alpha part begins; two stops make 8 + 4 = 12 numbers.
json gradient_paint(const VectorGradient& g, float opacity) {
  json k = json::array();
  for (const auto& s : g.stops) {
    k.push_back(real(std::clamp(s.offset, 0.0f, 1.0f)));
    k.push_back(real(s.r));
    k.push_back(real(s.g));
    k.push_back(real(s.b));
  }
  for (const auto& s : g.stops) {
    k.push_back(real(std::clamp(s.offset, 0.0f, 1.0f)));
    k.push_back(real(s.a));
  }
  const bool radial = g.kind == GradientKind::Radial;
  // For a radial gradient, end holds the two radii instead of a point. Lottie wants a point on the
  // circle, so the horizontal radius is laid out to the right of the centre and kept above zero.
  const Vec2 e = radial ? Vec2{g.start.x + std::max(g.end.x, 0.001f), g.start.y} : g.end;
  return json{{"o", still(real(opacity * 100))},
              {"g", {{"p", g.stops.size()}, {"k", still(std::move(k))}}},
              {"s", still(pair(g.start))},
              {"e", still(pair(e))},
              {"t", radial ? 2 : 1},
              {"h", still(0)},
              {"a", still(0)}};
}

// Shoelace sum over the vertices, with the controls left out, so curves count as their chords. The
// sign gives the winding: (0,0), (10,0), (10,10), (0,10) yields 100 and the reverse order -100. An
// empty path yields 0.
double signed_area(const BezPath& p) {
  double a = 0;
  const std::size_t n = p.vertices.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 q = p.vertices[i], r = p.vertices[(i + 1) % n];
    a += double(q.x) * r.y - double(r.x) * q.y;
  }
  return a / 2;
}

json clip_mask(const BezPath& p, const char* mode) {
  return json{{"inv", false},    {"mode", mode},  {"pt", still(path_value(p))},
              {"o", still(100)}, {"x", still(0)}, {"nm", "Clip"}};
}

// Sorts clip paths into outlines and holes by comparing their winding with that of the largest
// one. With areas 100 and -25, the first is added and the second subtracted; an inverted clip
// swaps the two modes.
json clip_masks(const ShapeClip& clip) {
  std::vector<double> areas;
  std::size_t ref = 0;
  // Starting below zero lets a path without area become the reference when nothing larger exists.
  double best = -1;
  for (std::size_t i = 0; i < clip.paths.size(); ++i) {
    areas.push_back(signed_area(clip.paths[i]));
    if (std::fabs(areas[i]) >= best) best = std::fabs(areas[i]), ref = i;
  }
  // The largest clip (the later of equals) sets the winding of outlines; the others are holes.
  const bool ref_negative = !clip.paths.empty() && areas[ref] < 0;
  const auto outline_of = [&](double a) { return ref_negative ? a < 0 : a >= 0; };
  const char* outline = clip.inverted ? "s" : "a";
  const char* hole = clip.inverted ? "a" : "s";
  // Masks combine in list order, so outlines must precede holes: an outline added after a hole
  // would cover it again.
  json out = json::array();
  for (std::size_t i = 0; i < clip.paths.size(); ++i)
    if (outline_of(areas[i])) out.push_back(clip_mask(clip.paths[i], outline));
  for (std::size_t i = 0; i < clip.paths.size(); ++i)
    if (!outline_of(areas[i])) out.push_back(clip_mask(clip.paths[i], hole));
  return out;
}

// Divides the vertical distance from cy by ratio, the inverse of the scale that shape_group puts
// on the group. With cy 50 and ratio 2, y 90 becomes 70, and the group's scale takes it back to
// 90.
BezPath unstretch(const BezPath& p, float cy, float ratio) {
  BezPath q = p;
  for (auto* list : {&q.vertices, &q.in_controls, &q.out_controls})
    for (Vec2& v : *list) v.y = cy + (v.y - cy) / ratio;
  return q;
}

// Builds one group in the order geometry, stroke, fill, trim, transform. A Lottie radial gradient
// is a circle, so an elliptical one is made by stretching the whole group vertically around the
// gradient's centre, after the paths have been squeezed by the same ratio.
json shape_group(const VectorLayer& layer, const VectorPath& s) {
  ShapeGeometry geometry = s.geometry;
  std::optional<float> ratio;
  // Radii of 100 and 50 give ratio 0.5. Nearly equal radii leave ratio empty, and the group then
  // keeps its plain transform.
  if (s.gradient && s.gradient->kind == GradientKind::Radial && s.gradient->end.x > 0.001f) {
    const float r = std::max(s.gradient->end.y, 0.001f) / s.gradient->end.x;
    if (std::fabs(r - 1) > 0.001f) ratio = r;
  }
  if (ratio)
    if (auto* paths = std::get_if<PathsGeometry>(&geometry))
      for (BezPath& p : paths->paths) p = unstretch(p, s.gradient->start.y, *ratio);
  json items = json::array({geometry_item(geometry)});
  // Items higher in a group are drawn on top: the stroke comes before the fill so that it
  // lies over it, as the frame draws it.
  if (s.stroke) {
    // With a gradient, the stroke's own colour gives way to the stops and its alpha becomes the
    // opacity of the whole paint; the fill below works the same way.
    json st = s.gradient ? gradient_paint(*s.gradient, s.stroke->a)
                         : json{{"c", still(json::array({real(s.stroke->r), real(s.stroke->g),
                                                         real(s.stroke->b), 1}))},
                                {"o", still(real(s.stroke->a * 100))}};
    st["ty"] = s.gradient ? "gs" : "st";
    st["w"] = still(real(s.stroke_width));
    // Round caps and round joins; the miter limit has no effect on a round join.
    st["lc"] = 2;
    st["lj"] = 2;
    st["ml"] = 4;
    st["nm"] = "Stroke";
    items.push_back(std::move(st));
  }
  if (s.fill) {
    json f =
        s.gradient
            ? gradient_paint(*s.gradient, s.fill->a)
            : json{
                  {"c", still(json::array({real(s.fill->r), real(s.fill->g), real(s.fill->b), 1}))},
                  {"o", still(real(s.fill->a * 100))}};
    f["ty"] = s.gradient ? "gf" : "fl";
    // Fill rule 1 is nonzero winding, so a contour inside another is a hole when it runs the
    // opposite way.
    f["r"] = 1;
    f["nm"] = "Fill";
    items.push_back(std::move(f));
  }
  // Progress that stays at 0.999 or above counts as fully drawn, and no trim is written on its
  // account.
  const bool drawing =
      s.follow_draw && std::any_of(layer.draw_progress.begin(), layer.draw_progress.end(),
                                   [](float p) { return p < 0.999f; });
  if (drawing || s.trim) {
    const TrimPath t = s.trim.value_or(TrimPath{});
    std::vector<float> ends;
    // The drawing progress moves the end inside the shape's own trim range: start 0.2, end 0.8 and
    // progress 0.5 give 0.5, written as 50 percent. A shape that does not follow the drawing keeps
    // its end fixed.
    for (float p : layer.draw_progress)
      ends.push_back(t.start + (t.end - t.start) * (s.follow_draw ? p : 1.0f));
    items.push_back(json{{"ty", "tm"},
                         {"s", still(real(t.start * 100))},
                         {"e", scalar_track(layer, ends, 100, 0.2f)},
                         {"o", still(real(t.offset * 360))},
                         {"m", t.individual ? 2 : 1},
                         {"nm", "Draw on"}});
  }
  json tr = identity_transform();
  if (ratio) {
    // Position and anchor are the same point, so the scale pivots on the gradient's centre and the
    // shape stays in place.
    tr["p"] = still(pair(s.gradient->start));
    tr["a"] = still(pair(s.gradient->start));
    tr["s"] = still(json::array({100, real(100 * *ratio)}));
  } else {
    tr["p"] = still(json::array({0.0, 0.0}));
    tr["a"] = still(json::array({0.0, 0.0}));
    tr["s"] = still(json::array({100, 100.0}));
  }
  items.push_back(std::move(tr));
  return json{{"ty", "gr"}, {"it", std::move(items)}, {"nm", "Shape"}};
}

std::vector<Vec2> scaled(const std::vector<Vec2>& v, Vec2 k) {
  std::vector<Vec2> out;
  out.reserve(v.size());
  for (const Vec2& p : v) out.push_back({p.x * k.x, p.y * k.y});
  return out;
}

// The part of a W by H rectangle around c that is revealed at progress p. One edge travels from
// the opposite side: right for d 0, down for 1, left for 2, up otherwise. With W 200, d 0 and p
// 0.25, the right edge is at -50 and the strip runs from -100 to -50. The four corners keep their
// order at any progress, so players can interpolate between keyframes point by point.
BezPath reveal_rect(int d, float W, float H, Vec2 c, float p) {
  const float w = W * 0.5f, h = H * 0.5f;
  float l = -w, r = w, t = -h, b = h;
  switch (d) {
    case 0:
      r = p * W - w;
      break;
    case 1:
      b = p * H - h;
      break;
    case 2:
      l = w - p * W;
      break;
    default:
      t = h - p * H;
      break;
  }
  return BezPath::from_polygon(
      {{c.x + l, c.y + t}, {c.x + r, c.y + t}, {c.x + r, c.y + b}, {c.x + l, c.y + b}}, true);
}

json drop_shadow(const LayerGlow& g) {
  const auto param = [](int ty, const char* nm, const char* mn, int ix, json v) {
    return json{{"ty", ty}, {"nm", nm}, {"mn", mn}, {"ix", ix}, {"v", still(std::move(v))}};
  };
  // Degrees clockwise from straight up, with y growing downwards: an offset of (5,0) gives 90 and
  // (0,5) gives 180.
  const float direction = std::atan2(g.dx, -g.dy) * 57.29578f;
  const float distance = std::sqrt(g.dx * g.dx + g.dy * g.dy);
  // The effect takes opacity on a scale of 0 to 255, unlike the percentages used for layers and
  // paints.
  json ef = json::array({
      param(2, "Shadow Color", "ADBE Drop Shadow-0001", 1,
            json::array({real(g.colour.r), real(g.colour.g), real(g.colour.b), 1})),
      param(0, "Opacity", "ADBE Drop Shadow-0002", 2, real(g.colour.a * 255)),
      param(0, "Direction", "ADBE Drop Shadow-0003", 3, real(direction)),
      param(0, "Distance", "ADBE Drop Shadow-0004", 4, real(distance)),
      param(0, "Softness", "ADBE Drop Shadow-0005", 5, real(g.blur * 2)),
      param(7, "Shadow Only", "ADBE Drop Shadow-0006", 6, 0),
  });
  return json{{"ty", 25}, {"nm", "Drop Shadow"}, {"np", 8}, {"mn", "ADBE Drop Shadow"}, {"ix", 1},
              {"en", 1},  {"ef", std::move(ef)}};
}

// Sizes are whole numbers: players (rlottie among them) read "w" and "h" as integers and refuse
// a file that writes them as reals.
std::int64_t rounded(float v) {
  return std::isfinite(v) ? std::int64_t(std::llround(double(v))) : 0;
}

// Compact text, members in key order except "ty", which comes first: players (rlottie among
// them) read an object's type before its other members and skip what stands before it.
void dump(const json& v, std::string& out) {
  if (v.is_object()) {
    out += '{';
    bool first = true;
    const auto member = [&](const std::string& key, const json& value) {
      if (!first) out += ',';
      first = false;
      out += json(key).dump();
      out += ':';
      dump(value, out);
    };
    if (const auto ty = v.find("ty"); ty != v.end()) member("ty", *ty);
    for (const auto& [key, value] : v.items())
      if (key != "ty") member(key, value);
    out += '}';
  } else if (v.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      dump(v[i], out);
    }
    out += ']';
  } else {
    // Invalid UTF-8, which a layer name could carry, is replaced here; the default handling would
    // throw. Keys need no such care because they are literals from this writer.
    out += v.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

// The pixel size a PNG declares in its header; none for anything else.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(
    const std::vector<std::uint8_t>& png) {
  // The first chunk follows the 8-byte signature and its own 4-byte length, so its type is at byte
  // 12, and the big-endian width and height are at 16 and 20.
  if (png.size() < 24 || png[12] != 'I' || png[13] != 'H' || png[14] != 'D' || png[15] != 'R')
    return std::nullopt;
  const auto be = [&](std::size_t i) {
    return std::uint32_t(png[i]) << 24 | std::uint32_t(png[i + 1]) << 16 |
           std::uint32_t(png[i + 2]) << 8 | png[i + 3];
  };
  return std::pair{be(16), be(20)};
}

}  // namespace

std::string write_lottie(const VectorDoc& doc, std::string_view name, bool loop) {
  json assets = json::array(), layers = json::array();
  for (auto li = doc.layers.rbegin(); li != doc.layers.rend(); ++li) {
    const VectorLayer& L = *li;
    // The index is unsigned, so the test comes before the decrement; an empty shape list ends at
    // once.
    for (std::size_t j = L.shapes.size(); j-- > 0;) {
      const std::size_t n = layers.size();
      json body;
      json anchor = json::array({0, 0});
      std::optional<json> masks;
      // A picture drawn at another size than its pixels (text is drawn at twice its size) is
      // an asset of its own pixel size, scaled down with the layer: players draw an image at its
      // asset size.
      std::optional<Vec2> picture_scale;
      if (const auto* pic = std::get_if<VectorPicture>(&L.shapes[j])) {
        // Pictures are what fills the asset list, so its size before the push makes a unique id.
        const std::string id = "image_" + std::to_string(assets.size());
        float aw = pic->width, ah = pic->height;
        if (const auto px = png_size(pic->png);
            px && px->first > 0 && px->second > 0 &&
            (rounded(aw) != std::int64_t(px->first) || rounded(ah) != std::int64_t(px->second))) {
          // A picture drawn 200 by 80 from a 400 by 160 PNG gets scale (0.5, 0.5) and is listed as
          // a 400 by 160 asset.
          picture_scale = Vec2{pic->width / float(px->first), pic->height / float(px->second)};
          aw = float(px->first), ah = float(px->second);
        }
        assets.push_back(json{{"id", id},
                              {"w", rounded(aw)},
                              {"h", rounded(ah)},
                              {"u", ""},
                              {"p", "data:image/png;base64," + base64_encode(pic->png)},
                              {"e", 1}});
        body = json{{"ty", 2}, {"refId", id}};
        const Vec2 k = picture_scale.value_or(Vec2{1, 1});
        // The anchor is in asset pixels, before the layer's scale. With x -100 and scale 0.5 it is
        // 200, the middle of a 400 pixel image.
        anchor = json::array({real(-pic->x / k.x), real(-pic->y / k.y)});
      } else {
        const auto& s = std::get<VectorPath>(L.shapes[j]);
        body = json{{"ty", 4}, {"shapes", json::array({shape_group(L, s)})}};
        if (s.clip) masks = clip_masks(*s.clip);
      }
      body["ind"] = n + 1;
      body["nm"] = j == 0 && L.shapes.size() > 1 ? L.name + " \u00b7 background" : L.name;
      body["ddd"] = 0;
      body["sr"] = 1;
      body["ao"] = 0;
      body["bm"] = 0;
      // Keyframes, "ip" and "op" are in document frames already, so the layer's own clock must not
      // be shifted.
      body["st"] = 0;
      body["ip"] = L.start;
      body["op"] = L.end;
      // The picture's scale is multiplied into the scale samples before thinning, so the tolerance
      // applies to the values that are written.
      body["ks"] = json{{"a", still(anchor)},
                        {"p", point_track(L, L.positions, 0.25f)},
                        {"s", picture_scale ? point_track(L, scaled(L.scales, *picture_scale), 0.1f)
                                            : point_track(L, L.scales, 0.1f)},
                        {"r", scalar_track(L, L.rotations, 1, 0.05f)},
                        {"o", scalar_track(L, L.opacities, 1, 0.25f)}};
      if (masks) {
        body["hasMask"] = true;
        body["masksProperties"] = *masks;
      }
      // The reveal is appended to the clip masks, so a wiped layer with a clip shows what lies
      // inside both.
      if (L.wipe_angle) {
        json list = masks ? *masks : json::array();
        // The wipe is centred on the anchor, the layer point that sits on its position. An anchor
        // that was not finite has become null and counts as 0.
        const Vec2 c{anchor[0].is_number() ? anchor[0].get<float>() : 0.0f,
                     anchor[1].is_number() ? anchor[1].get<float>() : 0.0f};
        const Vec2 k = picture_scale.value_or(Vec2{1, 1});
        // Half as much again as the box leaves room for parts that reach beyond it; dividing by k
        // turns drawn sizes into asset pixels.
        const float W = L.box_width * 1.5f / k.x, H = L.box_height * 1.5f / k.y;
        // fmod keeps the sign, so negative angles are lifted into 0 to 360 before snapping to the
        // nearest quarter turn. -90 becomes 270 and gives 3; 350 gives 4, which wraps to 0.
        float a = std::fmod(*L.wipe_angle, 360.0f);
        if (a < 0) a += 360;
        const int d = int(std::floor((a + 45) / 90)) % 4;
        const auto kept = reduce_keys(L.wipe_progress, 0.002f);
        json pt;
        if (kept.size() > 1) {
          pt = keyframes(kept, L.start, [&](std::uint64_t k) {
            // An animated path value has to be wrapped in an array, unlike the still one below.
            return json::array({path_value(reveal_rect(d, W, H, c, L.wipe_progress[k]))});
          });
        } else {
          pt = still(path_value(
              reveal_rect(d, W, H, c, L.wipe_progress.empty() ? 1.0f : L.wipe_progress[0])));
        }
        // Intersecting needs something before it, so a reveal that stands alone is added instead.
        list.push_back(json{{"inv", false},
                            {"mode", list.empty() ? "a" : "i"},
                            {"pt", std::move(pt)},
                            {"o", still(100)},
                            {"x", still(0)},
                            {"nm", "Reveal"}});
        body["hasMask"] = true;
        body["masksProperties"] = std::move(list);
      }
      if (L.glow) body["ef"] = json::array({drop_shadow(*L.glow)});
      layers.push_back(std::move(body));
    }
  }
  json doc_json{{"v", "5.7.4"},
                {"fr", doc.fps},
                {"ip", 0},
                {"op", doc.frames},
                {"w", rounded(doc.width)},
                {"h", rounded(doc.height)},
                {"nm", std::string(name)},
                {"ddd", 0},
                {"assets", std::move(assets)},
                {"layers", std::move(layers)},
                {"markers", json::array()},
                {"meta", {{"g", "Quillmont"}, {"loop", loop}}}};
  std::string text;
  // The tree goes through dump and not the library's own writer, which would not put "ty" first.
  dump(doc_json, text);
  return text;
}

}  // namespace qm_engine::vector
