/*
 * Turns a vector document into one self-contained SVG string, with motion written as SVG animation
 * elements. Each layer is sampled at every frame, the samples are thinned to the keys that
 * straight lines between them can reproduce, and those keys become value and key time lists.
 * Shared definitions (filters, gradients, clip paths) and drawn markup grow in two separate
 * strings that are joined at the end. The two refer to each other only through ids built from
 * layer and shape indices, so both sides must number them alike.
 */
#include "qm/engine/vector/svg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qm/engine/vector/base64.hpp"
#include "qm/engine/vector/reduce.hpp"

namespace qm_engine::vector {

// Non-finite values get fixed spellings, because those of snprintf differ between platforms.
// Sixty-four bytes hold the largest float at the decimals used in this file; a longer result is
// printed again into a string of the measured length, plus one byte for the terminator that the
// resize then drops.
std::string fixed(float value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, double(value));
  if (n > 0 && std::size_t(n) < sizeof buf) return std::string(buf, std::size_t(n));
  std::string big(std::size_t(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), "%.*f", decimals, double(value));
  big.resize(std::size_t(n));
  return big;
}

namespace {

int channel_byte(float c) {
  const float product = c * 255.0f;
  // This must come before the clamp: a NaN passes through std::clamp unchanged, and converting it
  // to int is undefined. Infinities are fine, as they clamp to 0 or 255.
  if (std::isnan(product)) return 0;
  const float r = std::round(product);
  return int(std::clamp(r, 0.0f, 255.0f));
}

}  // namespace

std::string hex_colour(float r, float g, float b) {
  // Exactly a hash, six digits and the terminator. It fits because channel_byte stays within 0 to
  // 255, so each channel takes two digits; 0.5 gives 127.5, rounded to 128, written 80.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", channel_byte(r), channel_byte(g),
                channel_byte(b));
  return buf;
}

// Writes each pair of neighbouring vertices as one cubic curve, using the out control of the first
// and the in control of the second. Controls are absolute positions, and a missing one falls back
// to its own vertex, so a segment with neither is a straight line.
std::string svg_path_data(const BezPath& p) {
  std::string d;
  if (p.vertices.empty()) return d;
  d += "M" + fixed(p.vertices[0].x, 2) + " " + fixed(p.vertices[0].y, 2);
  for (std::size_t k = 0; k + 1 < p.vertices.size(); ++k) {
    const Vec2 o = k < p.out_controls.size() ? p.out_controls[k] : p.vertices[k];
    const Vec2 i = k + 1 < p.in_controls.size() ? p.in_controls[k + 1] : p.vertices[k + 1];
    const Vec2 e = p.vertices[k + 1];
    d += "C" + fixed(o.x, 2) + " " + fixed(o.y, 2) + " " + fixed(i.x, 2) + " " + fixed(i.y, 2) +
         " " + fixed(e.x, 2) + " " + fixed(e.y, 2);
  }
  // Z closes with a straight line; a curved last segment needs the first vertex repeated at the
  // end of the list.
  if (p.closed) d += "Z";
  return d;
}

namespace svg {

// Appends to the output without clearing it. No separator is needed, since each non-empty path
// starts with its own M.
void path_data_all(std::span<const BezPath> paths, std::string& out) {
  for (const BezPath& p : paths) out += svg_path_data(p);
}

void gradient_stop_elements(std::span<const VectorGradientStop> stops, std::string& out) {
  for (const auto& s : stops) {
    float off = s.offset;
    if (off < 0) off = 0;
    if (off > 1) off = 1;
    out += "<stop offset=\"" + fixed(off, 4) + "\" stop-color=\"" + hex_colour(s.r, s.g, s.b) +
           "\" stop-opacity=\"" + fixed(s.a, 3) + "\"/>";
  }
}

// Samples the scale for frames first to last, both included, turning percent into factors (150
// becomes 1.5). Frames before the layer's start take the first entry and frames past the track
// take the last: with start 10 and 5 entries, frame 12 reads entry 2 and frame 30 reads entry 4.
// An empty track gives a scale of 1.
std::vector<Vec2> scale_per_frame(const VectorLayer& layer, std::uint64_t first, std::uint64_t last,
                                  std::uint64_t n) {
  std::vector<Vec2> out;
  // Also keeps the unsigned subtraction in the reserve below from wrapping round.
  if (last < first) return out;
  out.reserve(last - first + 1);
  n = std::min<std::uint64_t>(n, layer.scales.size());
  for (std::uint64_t i = first; i <= last; ++i) {
    if (n == 0) {
      out.push_back({1, 1});
      continue;
    }
    const std::uint64_t k = i < layer.start ? 0 : std::min(i - layer.start, n - 1);
    out.push_back({layer.scales[k].x / 100, layer.scales[k].y / 100});
  }
  return out;
}

}  // namespace svg

namespace {

// The value is inserted as it stands, without escaping, so callers must pass text free of quotes
// and markup characters.
std::string attr(std::string_view name, std::string_view value) {
  std::string s = " ";
  s += name;
  s += "=\"";
  s += value;
  s += "\"";
  return s;
}

struct Writer {
  const VectorDoc& doc;
  // Index of the last sampled frame: tracks hold F + 1 samples, from 0 to F.
  std::uint64_t F;
  // Shared by all animations, so they run in step; it and end_attr must be set before layer is
  // called.
  std::string dur;
  std::string end_attr;

  std::string key_times(const std::vector<std::uint64_t>& kept) const {
    std::string s;
    // Dividing by F puts the last frame at exactly 1, as SVG requires of linear key times; with F
    // = 120, frame 30 becomes 0.25000. The lower bound of 1 avoids dividing by zero in a document
    // of no frames.
    const float div = float(std::max<std::uint64_t>(F, 1));
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i) s += ";";
      s += fixed(float(kept[i]) / div, 5);
    }
    return s;
  }

  // The animation of a scalar track, or nothing when it stays within the tolerance.
  template <class Text>
  std::string animate(std::string_view attribute, const std::vector<float>& v, float tolerance,
                      Text text) const {
    // Samples are compared with the first one, not with their neighbours, so a slow drift still
    // counts as movement. The empty result lets the element's static attribute stand alone.
    if (std::all_of(v.begin(), v.end(), [&](float x) { return std::fabs(x - v[0]) <= tolerance; }))
      return "";
    // The same kept list yields both values and key times, because SVG ignores an animation whose
    // two lists differ in length. Linear mode matches the straight lines that reduce_keys tested
    // against.
    const auto kept = reduce_keys(v, tolerance);
    std::string values;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i) values += ";";
      values += text(v[kept[i]]);
    }
    return "<animate" + attr("attributeName", attribute) + attr("values", values) +
           attr("keyTimes", key_times(kept)) + attr("dur", dur) + attr("calcMode", "linear") +
           end_attr + "/>";
  }

  // An animateTransform replaces its parent's whole transform by default, which is why layer gives
  // translation, rotation and scale a group each.
  std::string transform_anim(std::string_view type, const std::string& values,
                             const std::vector<std::uint64_t>& kept) const {
    return "<animateTransform" + attr("attributeName", "transform") + attr("type", type) +
           attr("values", values) + attr("keyTimes", key_times(kept)) + attr("dur", dur) +
           attr("calcMode", "linear") + end_attr + "/>";
  }

  std::string pair_anim(std::string_view type, const std::vector<Vec2>& v, float tolerance,
                        int decimals) const {
    if (std::all_of(v.begin(), v.end(), [&](Vec2 p) {
          return std::fabs(p.x - v[0].x) <= tolerance && std::fabs(p.y - v[0].y) <= tolerance;
        }))
      return "";
    // Both components share one key list, since each SVG value holds the pair; a frame is kept
    // when either component strays from the line.
    const auto kept = reduce_key_pairs(v, tolerance);
    std::string values;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i) values += ";";
      values += fixed(v[kept[i]].x, decimals) + " " + fixed(v[kept[i]].y, decimals);
    }
    return transform_anim(type, values, kept);
  }

  std::string rotate_anim(const std::vector<float>& v) const {
    if (std::all_of(v.begin(), v.end(), [&](float x) { return std::fabs(x - v[0]) <= 0.05f; }))
      return "";
    const auto kept = reduce_keys(v, 0.05f);
    std::string values;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i) values += ";";
      values += fixed(v[kept[i]], 2);
    }
    return transform_anim("rotate", values, kept);
  }

  // Expands a track to one sample per frame, with frame F included so that the last key lands at
  // time 1.
  template <class T>
  std::vector<T> per_frame(const std::vector<T>& track, std::uint64_t start) const {
    std::vector<T> out;
    out.reserve(F + 1);
    for (std::uint64_t i = 0; i <= F; ++i) out.push_back(track_at(track, start, i));
    return out;
  }

  std::string paint(std::string_view name, const ShapePaint& p, bool gradient,
                    const std::string& grad_id) const {
    // A gradient only replaces the colour of a paint that exists: without the paint nothing is
    // drawn, and with it the paint's alpha still applies on top of the stops.
    if (!p) return attr(name, "none");
    const std::string opacity = std::string(name) + "-opacity";
    if (gradient) return attr(name, "url(#" + grad_id + ")") + attr(opacity, fixed(p->a, 3));
    return attr(name, hex_colour(p->r, p->g, p->b)) + attr(opacity, fixed(p->a, 3));
  }

  std::string shape_markup(const VectorLayer& layer, const VectorPath& s, std::size_t i,
                           std::size_t j) const {
    // Must be built exactly as in layer, which defines the grad and clip ids used here.
    const std::string ids = std::to_string(i) + "_" + std::to_string(j);
    std::string a = paint("fill", s.fill, s.gradient.has_value(), "grad" + ids) +
                    paint("stroke", s.stroke, s.gradient.has_value(), "grad" + ids);
    if (s.stroke)
      a += attr("stroke-width", fixed(s.stroke_width, 2)) + attr("stroke-linecap", "round") +
           attr("stroke-linejoin", "round");
    std::string n;
    const auto draws = per_frame(layer.draw_progress, layer.start);
    // A path length of 1 makes dash numbers fractions of the outline. The visible part is one
    // dash, and the gap of 2 is longer than the path, so no second dash appears. Start 0.2, end
    // 0.6 and offset 0.9 give a dash of 0.4 beginning at 0.1.
    if (s.trim) {
      std::vector<float> dash;
      dash.reserve(draws.size());
      for (float p : draws)
        dash.push_back(std::fabs(s.trim->end - s.trim->start) * (s.follow_draw ? p : 1.0f));
      float o = std::fmod(std::min(s.trim->start, s.trim->end) + s.trim->offset, 1.0f);
      // fmod keeps the sign of its input, so -0.25 has to be moved up to 0.75.
      if (o < 0) o += 1;
      a += attr("pathLength", "1") + attr("stroke-dasharray", fixed(dash[0], 4) + " 2") +
           attr("stroke-dashoffset", fixed(-o, 4));
      n = animate("stroke-dasharray", dash, 0.002f, [](float v) { return fixed(v, 4) + " 2"; });
    } else if (s.follow_draw &&
               std::any_of(draws.begin(), draws.end(), [](float p) { return p < 0.999f; })) {
      std::vector<float> off;
      off.reserve(draws.size());
      // With a dash and a gap of one full length each, offset 1 hides the outline and 0 shows it
      // whole; progress 0.25 gives 0.75, which shows the first quarter.
      for (float p : draws) off.push_back(1 - p);
      a += attr("pathLength", "1") + attr("stroke-dasharray", "1 1") +
           attr("stroke-dashoffset", fixed(off[0], 4));
      n = animate("stroke-dashoffset", off, 0.002f, [](float v) { return fixed(v, 4); });
    }
    std::string geom;
    if (const auto* r = std::get_if<RectGeometry>(&s.geometry)) {
      // Geometry is centred on the layer's origin, so rotation and scale turn and grow it about
      // its middle.
      geom = "<rect" + attr("x", fixed(-r->width / 2, 2)) + attr("y", fixed(-r->height / 2, 2)) +
             attr("width", fixed(r->width, 2)) + attr("height", fixed(r->height, 2)) +
             attr("rx", fixed(r->radius, 2)) + a;
      geom += n.empty() ? "/>" : ">" + n + "</rect>";
    } else if (const auto* e = std::get_if<EllipseGeometry>(&s.geometry)) {
      geom =
          "<ellipse" + attr("rx", fixed(e->width / 2, 2)) + attr("ry", fixed(e->height / 2, 2)) + a;
      geom += n.empty() ? "/>" : ">" + n + "</ellipse>";
    } else {
      const auto& paths = std::get<PathsGeometry>(s.geometry).paths;
      std::string d;
      svg::path_data_all(paths, d);
      geom = "<path" + attr("d", d) + a;
      geom += n.empty() ? "/>" : ">" + n + "</path>";
    }
    if (s.clip) return "<g" + attr("clip-path", "url(#clip" + ids + ")") + ">" + geom + "</g>";
    return geom;
  }

  // Works in two passes over the shapes: the first writes their definitions, the second their
  // markup. Both use the shape's index in the full list, pictures included, so the ids agree.
  void layer(const VectorLayer& L, std::size_t i, std::string& defs, std::string& body) const {
    const std::string idx = std::to_string(i);
    if (L.glow) {
      defs +=
          "<filter" + attr("id", "glow" + idx) + attr("x", "-50%") + attr("y", "-50%") +
          attr("width", "200%") + attr("height", "200%") + "><feDropShadow" +
          attr("dx", fixed(L.glow->dx, 2)) + attr("dy", fixed(L.glow->dy, 2)) +
          attr("stdDeviation", fixed(L.glow->blur, 2)) +
          attr("flood-color", hex_colour(L.glow->colour.r, L.glow->colour.g, L.glow->colour.b)) +
          attr("flood-opacity", fixed(L.glow->colour.a, 3)) + "/></filter>";
    }
    if (L.wipe_angle) {
      float a = std::fmod(*L.wipe_angle, 360.0f);
      if (a < 0) a += 360;
      // Picks the nearest of four directions; adding 45 centres each quarter on its axis. 50 gives
      // 95 / 90, so 1, while 350 gives 395 / 90, so 4, which the remainder brings back to 0.
      const int q = int(std::floor((a + 45) / 90)) % 4;
      const float W = L.box_width * 1.5f, H = L.box_height * 1.5f;
      std::vector<float> xs, ys, ws, hs;
      for (float p : per_frame(L.wipe_progress, L.start)) {
        switch (q) {
          case 0:
            xs.push_back(-W / 2), ys.push_back(-H / 2), ws.push_back(p * W), hs.push_back(H);
            break;
          case 1:
            xs.push_back(-W / 2), ys.push_back(-H / 2), ws.push_back(W), hs.push_back(p * H);
            break;
          case 2:
            // Here the right edge stays put, so x and width both change: with W = 300 and progress
            // 0.25, x is 75 and width 75, ending at 150. The default case does the same with the
            // bottom edge.
            xs.push_back(W / 2 - p * W), ys.push_back(-H / 2), ws.push_back(p * W), hs.push_back(H);
            break;
          default:
            xs.push_back(-W / 2), ys.push_back(H / 2 - p * H), ws.push_back(W), hs.push_back(p * H);
            break;
        }
      }
      const auto two = [](float v) { return fixed(v, 2); };
      defs += "<clipPath" + attr("id", "reveal" + idx) + "><rect" + attr("x", two(xs[0])) +
              attr("y", two(ys[0])) + attr("width", two(ws[0])) + attr("height", two(hs[0])) + ">" +
              animate("x", xs, 0.25f, two) + animate("y", ys, 0.25f, two) +
              animate("width", ws, 0.25f, two) + animate("height", hs, 0.25f, two) +
              "</rect></clipPath>";
    }
    for (std::size_t j = 0; j < L.shapes.size(); ++j) {
      const auto* s = std::get_if<VectorPath>(&L.shapes[j]);
      if (!s) continue;
      const std::string ids = idx + "_" + std::to_string(j);
      if (s->gradient) {
        const auto& g = *s->gradient;
        std::string stops;
        svg::gradient_stop_elements(g.stops, stops);
        if (g.kind == GradientKind::Linear) {
          defs += "<linearGradient" + attr("id", "grad" + ids) +
                  attr("gradientUnits", "userSpaceOnUse") + attr("x1", fixed(g.start.x, 2)) +
                  attr("y1", fixed(g.start.y, 2)) + attr("x2", fixed(g.end.x, 2)) +
                  attr("y2", fixed(g.end.y, 2)) + ">" + stops + "</linearGradient>";
        } else {
          // For a radial gradient the end point holds the two radii, not a position. The lower
          // bound keeps the division below from meeting zero.
          const float rx = std::max(g.end.x, 0.001f), ry = std::max(g.end.y, 0.001f);
          // SVG's radial gradient is a circle, so it is drawn with the horizontal radius and
          // stretched vertically about its centre; radii 50 and 25 give a factor of 0.5.
          const float sy = ry / rx;
          const std::string cx = fixed(g.start.x, 2), cy = fixed(g.start.y, 2);
          defs += "<radialGradient" + attr("id", "grad" + ids) +
                  attr("gradientUnits", "userSpaceOnUse") + attr("cx", cx) + attr("cy", cy) +
                  attr("r", fixed(rx, 2)) +
                  attr("gradientTransform",
                       "translate(" + cx + " " + cy + ") scale(1 " + fixed(sy, 4) + ") translate(" +
                           fixed(-g.start.x, 2) + " " + fixed(-g.start.y, 2) + ")") +
                  ">" + stops + "</radialGradient>";
        }
      }
      if (s->clip) {
        std::string d;
        svg::path_data_all(s->clip->paths, d);
        // A huge square around the clip path, combined with the even-odd rule, keeps what lies
        // outside the shape and cuts out its inside.
        if (s->clip->inverted) d = "M-100000 -100000H100000V100000H-100000Z" + d;
        defs += "<clipPath" + attr("id", "clip" + ids) + "><path" + attr("d", d) +
                attr("clip-rule", s->clip->inverted ? "evenodd" : "nonzero") + "/></clipPath>";
      }
    }

    std::vector<float> op;
    op.reserve(F + 1);
    for (std::uint64_t f = 0; f <= F; ++f) op.push_back(opacity_at(L, f));
    const auto pos = per_frame(L.positions, L.start);
    const auto rot = per_frame(L.rotations, L.start);
    auto sc = svg::scale_per_frame(L, 0, F, L.scales.size());

    // The nesting order matters: content is scaled first, then rotated, then moved, and faded as a
    // whole. Static attributes hold frame 0, and each animation is a direct child of the group it
    // drives.
    body += "<g" + attr("opacity", fixed(op[0], 3)) + ">" +
            animate("opacity", op, 0.002f, [](float v) { return fixed(v, 3); });
    body += "<g" +
            attr("transform", "translate(" + fixed(pos[0].x, 2) + " " + fixed(pos[0].y, 2) + ")") +
            ">" + pair_anim("translate", pos, 0.25f, 2);
    body += "<g" + attr("transform", "rotate(" + fixed(rot[0], 2) + ")") + ">" + rotate_anim(rot);
    body += "<g" + attr("transform", "scale(" + fixed(sc[0].x, 4) + " " + fixed(sc[0].y, 4) + ")") +
            ">" + pair_anim("scale", sc, 0.001f, 4);
    std::string content;
    for (std::size_t j = 0; j < L.shapes.size(); ++j) {
      if (const auto* pic = std::get_if<VectorPicture>(&L.shapes[j])) {
        content += "<image" + attr("x", fixed(pic->x, 2)) + attr("y", fixed(pic->y, 2)) +
                   attr("width", fixed(pic->width, 2)) + attr("height", fixed(pic->height, 2)) +
                   attr("href", "data:image/png;base64," + base64_encode(pic->png)) + "/>";
      } else {
        content += shape_markup(L, std::get<VectorPath>(L.shapes[j]), i, j);
      }
    }
    // The glow is applied inside the reveal group, so the wipe uncovers the shadow together with
    // the shapes.
    if (L.glow) content = "<g" + attr("filter", "url(#glow" + idx + ")") + ">" + content + "</g>";
    if (L.wipe_angle)
      content = "<g" + attr("clip-path", "url(#reveal" + idx + ")") + ">" + content + "</g>";
    // Closes the opacity, translate, rotate and scale groups opened above.
    body += content + "</g></g></g></g>";
  }
};

}  // namespace

std::string write_svg(const VectorDoc& doc, bool looped) {
  Writer w{doc, doc.frames, "", ""};
  // 90 frames at 30 per second give 3.000s; a rate of 0 counts as 1.
  const float dur = float(doc.frames) / float(std::max<std::uint32_t>(doc.fps, 1));
  w.dur = fixed(dur, 3) + "s";
  // Without looping, freeze holds the final values; otherwise the picture would jump back to its
  // frame 0 attributes.
  w.end_attr = looped ? attr("repeatCount", "indefinite") : attr("fill", "freeze");
  std::string defs, body;
  // Layers are appended in document order, so later ones are painted over earlier ones.
  for (std::size_t i = 0; i < doc.layers.size(); ++i) w.layer(doc.layers[i], i, defs, body);
  const std::string W = fixed(doc.width, 0), H = fixed(doc.height, 0);
  return "<svg" + attr("xmlns", "http://www.w3.org/2000/svg") +
         attr("viewBox", "0 0 " + W + " " + H) + attr("width", W) + attr("height", H) + "><defs>" +
         defs + "</defs>" + body + "</svg>";
}

}  // namespace qm_engine::vector
