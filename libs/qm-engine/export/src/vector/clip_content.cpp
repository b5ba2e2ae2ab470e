// What one clip draws, as static vector content of its layer: shapes as geometry, pictures
// embedded as PNG, text drawn into a picture at twice its size and shown at half.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/engine/picture/picture.hpp"
#include "qm/engine/text/rendered_text.hpp"
#include "qm/engine/text/text_path.hpp"
#include "qm/engine/text/text_system.hpp"
#include "qm/engine/vector/contours.hpp"
#include "qm/engine/vector/export_vector.hpp"
#include "qm/engine/vector/letters_picture.hpp"
#include "qm/engine/vector/outline_lists.hpp"
#include "qm/engine/vector/path_data.hpp"
#include "qm/engine/vector/picture_ops.hpp"

namespace qm_engine::vector {

namespace clip = qm_core::model::clip;
using qm_core::model::project::Project;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// No shadow or an unreadable colour means no glow. The shadow's opacity replaces any alpha in the
// colour text, and blur is halved after scaling: blur 20 with u = 2 gives 20.
std::optional<LayerGlow> glow_of(const std::optional<clip::Shadow>& shadow, float u) {
  if (!shadow) return std::nullopt;
  const auto c = parse_hex_colour(shadow->color);
  if (!c) return std::nullopt;
  return LayerGlow{{c->r, c->g, c->b, std::clamp(shadow->opacity, 0.0f, 1.0f)},
                   std::max(shadow->blur, 0.0f) * u * 0.5f,
                   shadow->x * u,
                   shadow->y * u};
}

// None when the gradient has no stops in use or the first one's colour can't be read; the shape
// then has no fill from it.
std::optional<Colour> first_gradient_colour(const clip::Gradient& g) {
  const auto stops = clip::stops_in_use(g);
  if (stops.empty()) return std::nullopt;
  return parse_hex_colour(stops.front().first);
}

BezPath polygon(const std::vector<Vec2>& pts, bool closed) {
  return BezPath::from_polygon(pts, closed);
}

// The points computed here lie about the origin, from -W/2 to W/2 and from -H/2 to H/2. `stroke_w`
// matters to the arrow alone, whose head grows with the line.
ShapeGeometry shape_geometry(const clip::ShapeContent& s, float W, float H, float u,
                             float stroke_w) {
  // Anything below 4, zero and negatives included, becomes 3, so the divisions by `n` below are
  // never by zero.
  const int n = s.sides < 4 ? 3 : s.sides;
  switch (s.shape) {
    case clip::ShapeKind::rectangle: {
      float r = s.corner_radius;
      if (s.corners) {
        // Corners set one by one collapse to the largest, with negatives counted as 0: 4, 0, 12,
        // -3 gives 12.
        r = 0;
        for (float c : *s.corners) r = std::max(r, std::max(c, 0.0f));
      }
      // The radius can't pass half the shorter side: 30 in a 200 by 40 box becomes 20.
      return RectGeometry{W, H, std::min(r * u, std::min(W, H) / 2)};
    }
    case clip::ShapeKind::ellipse:
      return EllipseGeometry{W, H};
    case clip::ShapeKind::line:
      return PathsGeometry{{polygon({{-W / 2, 0}, {W / 2, 0}}, false)}};
    case clip::ShapeKind::arrow: {
      // Head length. With W = 100, H = 60 and a stroke of 4 it is min(20, 30) + 4 = 24, so the
      // barbs start at x = 26, y = -16.8 and 16.8, and meet at the tip (50, 0).
      const float a = std::min(0.2f * W, 0.5f * H) + stroke_w;
      return PathsGeometry{
          {polygon({{-W / 2, 0}, {W / 2, 0}}, false),
           polygon({{W / 2 - a, -0.7f * a}, {W / 2, 0}, {W / 2 - a, 0.7f * a}}, false)}};
    }
    case clip::ShapeKind::star: {
      std::vector<Vec2> pts;
      // At least 0.05 keeps the inner points from collapsing into the centre; at 1 they lie as far
      // out as the tips.
      const float inner = std::clamp(s.inner_ratio, 0.05f, 1.0f);
      for (int k = 0; k < 2 * n; ++k) {
        // Starts at the top (angle -90 degrees) and alternates outer and inner points: n = 5 gives
        // ten points 36 degrees apart, with the even ones as tips.
        const float t = float(k) * 2 * kPi / float(2 * n) - kPi / 2;
        const float f = k % 2 == 0 ? 1.0f : inner;
        pts.push_back({std::cos(t) * f * W / 2, std::sin(t) * f * H / 2});
      }
      return PathsGeometry{{polygon(pts, true)}};
    }
    case clip::ShapeKind::polygon: {
      std::vector<Vec2> pts;
      for (int k = 0; k < n; ++k) {
        const float t = float(k) * 2 * kPi / float(n) - kPi / 2;
        pts.push_back({std::cos(t) * W / 2, std::sin(t) * H / 2});
      }
      return PathsGeometry{{polygon(pts, true)}};
    }
    case clip::ShapeKind::scallop: {
      // Each lobe is an arc of a circle in a unit-sized figure: its tip is at distance 1 from the
      // centre and its two ends at distance `d`, `h` to either side. `a` is the arc's depth from
      // tip to chord and `b` half the chord.
      const float d = std::clamp(s.inner_ratio, 0.05f, 1.0f), h = kPi / float(n);
      const float a = 1 - d * std::cos(h), b = d * std::sin(h);
      // Radius of the circle through the tip and both ends. For n = 3 and d = 0.5, a = 0.75 and b
      // = 0.433, so R = 0.5. The floor under `a` guards the division when the lobe is almost flat.
      const float R = (a * a + b * b) / (2 * std::max(a, 1e-6f));
      const float phi = std::asin(std::clamp(b / R, -1.0f, 1.0f));
      // asin only answers up to 90 degrees. When R < a the arc is more than a half circle, so the
      // supplement is the real half-angle: in the example above asin gives 60 degrees and the arc
      // runs to 120.
      const float st = R < a ? kPi - phi : phi;
      std::vector<Vec2> pts;
      for (int k = 0; k < n; ++k) {
        const float th = float(k) * 2 * h - kPi / 2;
        // Twelve points from -st to one step short of st. The end is left out because the next
        // lobe starts on that same point, so n lobes give 12n points without duplicates.
        for (int j = 0; j < 12; ++j) {
          const float al = float(j) * 2 * st / 12 - st;
          // The arc point is (R cos al + 1 - R, R sin al) for a lobe pointing right; it is turned
          // by `th` first and stretched to W and H afterwards, so a wide box widens the whole
          // figure.
          pts.push_back(
              {(std::cos(th) * (R * std::cos(al) + 1 - R) - std::sin(th) * R * std::sin(al)) * W /
                   2,
               (R * std::sin(al) * std::cos(th) + (R * std::cos(al) + 1 - R) * std::sin(th)) * H /
                   2});
        }
      }
      return PathsGeometry{{polygon(pts, true)}};
    }
    case clip::ShapeKind::asterisk: {
      std::vector<BezPath> spokes;
      spoke_paths(std::uint64_t(n), std::min(W, H) / 2, 0, std::uint64_t(n), spokes);
      return PathsGeometry{std::move(spokes)};
    }
    case clip::ShapeKind::path: {
      // Without a view box the path's coordinates are taken to span 0 to 100 both ways.
      const auto box = s.view_box.value_or(std::array<float, 4>{0, 0, 100, 100});
      return PathsGeometry{map_paths_into_box(parse_path_data(s.path.value_or("")), box, W, H)};
    }
  }
  // A kind without a case above is drawn as a rectangle with square corners.
  return RectGeometry{W, H, 0};
}

// Adds a note for each feature the vector form can't carry. A privacy shape yields nothing at all;
// the other noted features are dropped or simplified and the shape is still drawn.
std::optional<VectorContent> shape_content(const clip::ShapeContent& s, float W, float H,
                                           std::vector<std::string>& notes, float u) {
  if (s.privacy) {
    notes.push_back("Privacy blurs are left out (they need the picture underneath).");
    return std::nullopt;
  }
  if (s.background_blur > 0)
    notes.push_back("Background blur is left out (it needs the picture behind it).");
  if (s.dim_outside > 0)
    notes.push_back("Dim outside is left out (it needs the picture behind it).");
  if (s.gradient) notes.push_back("Gradient fills are drawn in their first colour.");
  if (s.corners || s.stroke_sides)
    notes.push_back("Corners and stroke sides set one by one are drawn alike.");
  // These kinds are open lines with no inside, so they get a stroke and never a fill.
  const bool outline_kind = s.shape == clip::ShapeKind::line || s.shape == clip::ShapeKind::arrow ||
                            s.shape == clip::ShapeKind::asterisk;
  VectorPath p;
  // An unreadable colour counts as no colour, the same as a missing one.
  const auto fill = s.fill ? parse_hex_colour(*s.fill) : std::nullopt;
  const auto stroke = s.stroke ? parse_hex_colour(*s.stroke) : std::nullopt;
  if (!outline_kind)
    p.fill = fill ? fill : s.gradient ? first_gradient_colour(*s.gradient) : std::nullopt;
  if (stroke && s.stroke_width * u > 0) {
    p.stroke = stroke;
    p.stroke_width = s.stroke_width * u;
  } else if (outline_kind) {
    // A line, arrow or asterisk without a usable stroke is drawn in its fill colour, since it
    // would otherwise be invisible. A width of 0 becomes 2 * u, so 3 for u = 1.5.
    p.stroke = fill;
    p.stroke_width = s.stroke_width * u > 0 ? s.stroke_width * u : 2 * u;
  }
  // Comes after the stroke is settled, because the arrow's head needs the final width; a shape
  // without a stroke passes 0.
  p.geometry = shape_geometry(s, W, H, u, p.stroke ? p.stroke_width : 0);
  p.follow_draw = outline_kind || (!s.gradient && !fill);
  if (s.trim)
    p.trim = TrimPath{s.trim->start, s.trim->end, s.trim->offset,
                      s.trim->order == clip::TrimOrder::one_by_one};
  VectorContent out;
  out.shapes.push_back(std::move(p));
  out.glow = glow_of(s.shadow, u);
  return out;
}

// Embeds the clip's picture, centred on the origin. None when the clip has no media, the media is
// not in the project or isn't an image, or loading or encoding fails. `image` may be null: the
// picture is then cropped to the box and has no glow.
std::optional<VectorContent> picture_content(const clip::Clip& c, const Project& project, float W,
                                             float H, const clip::ImageContent* image, float u) {
  if (!c.media_id) return std::nullopt;
  const auto* media = qm_core::model::project::find_media(project, *c.media_id);
  if (!media || media->kind != qm_core::model::media::MediaKind::image) return std::nullopt;
  auto pic = sprite::load_picture(media->path, 2048);
  if (!pic || pic->width == 0 || pic->height == 0) return std::nullopt;
  // Three ways to fit. Contain shrinks or grows the drawn size and keeps the ratio: 400 by 200 in
  // a 100 by 100 box has k = 0.25 and is drawn 100 by 50. Fill stretches the uncut pixels over W
  // by H. Every other case cuts the pixels to the box's ratio before they are encoded.
  float w = W, h = H;
  if (image && image->fit == clip::ImageFit::contain) {
    const float k = std::min(W / float(pic->width), H / float(pic->height));
    w = float(pic->width) * k;
    h = float(pic->height) * k;
  } else if (!(image && image->fit == clip::ImageFit::fill)) {
    *pic = crop_to_aspect(*pic, W, H, false);
  }
  auto png = encode_png_rgba(pic->width, pic->height, pic->pixels);
  if (!png) return std::nullopt;
  VectorContent out;
  out.shapes.push_back(VectorPicture{std::move(*png), w, h, -w / 2, -h / 2});
  if (image) out.glow = glow_of(image->shadow, u);
  return out;
}

// Rounds to the nearest byte, so 0.5 becomes 128, and clamps first so that values outside 0 to 1
// can't wrap around.
text::Rgba bytes_of(const Colour& c) {
  const auto b = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// A glyph's outline (raster pixels) as paths about `centre`, divided by `k`: a move starts a
// path, a line adds a vertex with its controls on it, a quadratic is raised to a cubic.
std::vector<BezPath> glyph_paths(const std::vector<text::PathSegment>& segments, Vec2 centre,
                                 float k) {
  std::vector<BezPath> out;
  const auto at = [](text::Point p) { return Vec2{p.x, p.y}; };
  // Appends to the newest path and keeps its three lists equally long. The outgoing control starts
  // on the vertex itself, which means a straight line, until a following curve overwrites it.
  const auto add = [&](Vec2 in, Vec2 v) {
    BezPath& b = out.back();
    b.vertices.push_back(v);
    b.in_controls.push_back(in);
    b.out_controls.push_back(v);
  };
  for (const auto& seg : segments) {
    if (const auto* m = std::get_if<text::MoveTo>(&seg)) {
      out.emplace_back();
      add(at(m->p), at(m->p));
      continue;
    }
    // Segments before the first move have no path to join and are skipped, as are those after a
    // close until the next move.
    if (out.empty()) continue;
    BezPath& b = out.back();
    if (b.closed) continue;
    if (const auto* l = std::get_if<text::LineTo>(&seg)) {
      add(at(l->p), at(l->p));
    } else if (const auto* q = std::get_if<text::QuadTo>(&seg)) {
      const Vec2 p0 = b.vertices.back(), c = at(q->c), p = at(q->p);
      // Each cubic control lies two thirds of the way from its end point to the quadratic's
      // control: along one axis, 0, 3, 6 gives controls 2 and 4.
      b.out_controls.back() = {p0.x + 2.0f / 3 * (c.x - p0.x), p0.y + 2.0f / 3 * (c.y - p0.y)};
      add({p.x + 2.0f / 3 * (c.x - p.x), p.y + 2.0f / 3 * (c.y - p.y)}, p);
    } else if (const auto* cu = std::get_if<text::CubicTo>(&seg)) {
      b.out_controls.back() = at(cu->c1);
      add(at(cu->c2), at(cu->p));
    } else {
      b.closed = true;
    }
  }
  // A move with nothing after it leaves a single vertex, which has no outline to draw.
  std::erase_if(out, [](const BezPath& b) { return b.vertices.size() < 2; });
  return paths_to_unit(out, centre, k);
}

Colour colour_of(const text::Rgba& c) {
  return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

// A text on a path: the path's line when it shows, and either its letters as outlines the
// export lays along the path frame by frame, or, where outlines can't serve, the letters placed
// and turned along the path and drawn from the raster into one picture.
std::optional<VectorContent> path_text_content(const clip::Clip& c, const clip::TextContent& t,
                                               const text::RenderedText& r,
                                               const std::vector<text::GlyphOutline>& outlines,
                                               float W, float H, const Colour& colour, float k,
                                               std::vector<std::string>& notes, float u) {
  // The path is laid out at `k` times its size, because the letters' boxes in `r` are in raster
  // pixels at that scale. Whatever is placed outside this layout is divided by `k` again, as the
  // path's line is below.
  const auto geometry =
      text::text_path_geometry(*t.path, W * k, H * k, t.size * u * k, std::nullopt);
  if (!geometry) return std::nullopt;
  const auto layout = text::text_path_layout(*geometry, r.unit_rects, float(r.margin_x), 1);
  if (!layout) return std::nullopt;
  VectorContent out;
  if (t.path->show_path) {
    // The path's own colour replaces red, green and blue only; the alpha stays that of the text.
    Colour line = colour;
    if (t.path->path_color)
      if (auto pc = parse_hex_colour(*t.path->path_color)) line = {pc->r, pc->g, pc->b, colour.a};
    std::vector<Vec2> pts;
    for (const auto& p : geometry->points) pts.push_back({p.x / k, p.y / k});
    VectorPath stroke;
    stroke.geometry = PathsGeometry{{BezPath::from_polygon(pts, geometry->closed)}};
    stroke.stroke = line;
    stroke.stroke_width = t.path->path_width * u;
    out.shapes.push_back(std::move(stroke));
  }
  out.glow = glow_of(t.shadow, u);

  // The outlines of each letter (unit), in the order of the units.
  std::vector<std::vector<const text::GlyphOutline*>> of_unit(r.unit_rects.size());
  // Outlines without a unit, with a unit out of range or with an empty path are passed over. A
  // unit left with no outline, such as a space, keeps an empty list so that indexes still match
  // `unit_rects`.
  for (const auto& o : outlines)
    if (o.unit && *o.unit < of_unit.size() && !o.path.empty()) of_unit[*o.unit].push_back(&o);
  const std::size_t outlined = std::size_t(
      std::count_if(of_unit.begin(), of_unit.end(), [](const auto& v) { return !v.empty(); }));
  // Stays empty when the letters can go out as outlines; otherwise holds the note that says why
  // not. Only units with an outline count towards the limit, so 240 letters plus their spaces
  // still pass and 241 letters don't.
  std::optional<std::string> as_picture;
  if (t.background && t.background->mode == clip::TextBackgroundMode::block)
    as_picture = "A block shadow on text on a path is drawn with the letters as one picture here.";
  else if (outlined == 0)
    as_picture = "This text's letters have no outlines here, so they're one picture.";
  else if (outlined > 240)
    as_picture = fmt::format(
        "Text on a path over 240 letters ({}) is one picture here, to keep the file small.",
        outlined);

  if (!as_picture) {
    // Sizes and boxes in here are in raster pixels, `k` times the shown size. `all_rects` covers
    // every unit, spaces included, while `rects` and `shapes` grow together and hold only outlined
    // letters: entry j of one belongs to entry j of the other.
    PathLetters letters;
    letters.all_rects = r.unit_rects;
    letters.margin = float(r.margin_x);
    letters.k = k;
    letters.path = *t.path;
    letters.box_width = W * k;
    letters.box_height = H * k;
    letters.size = t.size * u * k;
    std::optional<Colour> line;
    if (t.stroke && t.stroke_width > 0) line = parse_hex_colour(*t.stroke);
    for (std::size_t i = 0; i < of_unit.size(); ++i) {
      if (of_unit[i].empty()) continue;
      const auto& box = r.unit_rects[i];
      // A box is left, top, width, height: 10, 20, 30, 40 has its centre at (25, 40). The outlines
      // are moved so that this point becomes their origin.
      const Vec2 centre{box[0] + box[2] / 2, box[1] + box[3] / 2};
      VectorPath letter;
      std::vector<BezPath> paths;
      for (const auto* o : of_unit[i]) {
        auto more = glyph_paths(o->path, centre, k);
        paths.insert(paths.end(), std::make_move_iterator(more.begin()),
                     std::make_move_iterator(more.end()));
      }
      // Overlapping contours (a letter built from parts) become one outline, so a stroke
      // traces only the letter's edge and no seam shows where the parts meet.
      paths = merge_contours(paths, 0.25f / k);
      // The fill is left out only when the text has a stroke and no fill, the same rule as
      // `spec.fill` in text_content. Taking the colour from the letter's own outline keeps the
      // colours of single spans.
      if (t.fill || !t.stroke) letter.fill = colour_of(of_unit[i].front()->color);
      if (line) {
        letter.stroke = line;
        letter.stroke_width = t.stroke_width * u;
      }
      letter.geometry = PathsGeometry{std::move(paths)};
      letters.shapes.push_back(std::move(letter));
      letters.rects.push_back(box);
    }
    out.letters = std::move(letters);
    return out;
  }

  // From here on the letters become one still picture, and the user is told the reason.
  notes.push_back(*as_picture);
  if (std::any_of(c.keyframes.begin(), c.keyframes.end(), [](const auto& key) {
        return key.property == qm_core::model::animation::AnimProp::PathOffset;
      }))
    notes.push_back(
        "Words sliding along their path (a keyed Start) stay where they begin when the letters are "
        "one picture.");
  std::vector<PlacedLetter> letters;
  for (std::size_t i = 0; i < r.unit_rects.size(); ++i) {
    const auto& at = r.unit_rects[i];
    // The pixels are cut from the spread box where the unit has one, but the letter's place on the
    // path comes from its plain box, so the wider cut doesn't shift it.
    const auto& src = i < r.spread_rects.size() ? r.spread_rects[i] : at;
    const auto place = text::place_piece(*layout, at);
    letters.push_back({src[0], src[1], src[2], src[3], place.x, place.y, place.angle});
  }
  auto picture = letters_to_picture(letters, r.pixels, r.width, r.height);
  if (picture)
    out.shapes.push_back(VectorPicture{std::move(picture->png), picture->width, picture->height,
                                       picture->x, picture->y});
  // Happens when the path's line is hidden and no picture could be made; a visible line is
  // returned even without its letters.
  if (out.shapes.empty()) return std::nullopt;
  return out;
}

// Fills a text spec at `k` times the shown size, has it drawn, and places the raster in the box at
// half size. Text on a path hands the same spec's result to path_text_content instead.
std::optional<VectorContent> text_content(const clip::Clip& c, const clip::TextContent& t,
                                          const Project& project, float W, float H,
                                          text::TextSystem& texts, std::vector<std::string>& notes,
                                          float u) {
  if (t.effect || t.animator)
    notes.push_back(
        "Letter-by-letter animation and text effects (typewriter, counter, sweep) show as the "
        "finished text.");
  // A path carries a single line, so line breaks turn into spaces. One character replaces one, and
  // the spans get the same treatment, so they still match the full text.
  const bool on_path = t.path.has_value();
  const auto one_line = [on_path](std::string s) {
    if (on_path) std::ranges::replace(s, '\n', ' ');
    return s;
  };
  std::string shown = one_line(t.shown_text());
  const auto spans = t.shown_spans();
  // Text and spans are tested together, and only ASCII white space counts as blank. Blank text
  // gives no content, not even its background box.
  std::string all = shown;
  for (const auto& s : spans) all += s;
  if (std::all_of(all.begin(), all.end(),
                  [](char ch) { return ch == ' ' || (ch >= 9 && ch <= 13); }))
    return std::nullopt;

  // The box behind the text, as the frame draws it.
  std::optional<Colour> box;
  float pad_x = 0, radius = 0;
  // A background setting decides alone: in block mode no box is drawn, and neither `box_color` nor
  // the caption's default is looked at.
  if (t.background) {
    if (t.background->mode == clip::TextBackgroundMode::box) {
      box = parse_hex_colour(t.background->color);
      pad_x = t.background->pad_x * u;
      radius = t.background->radius * u;
    }
  } else if (t.box_color) {
    box = parse_hex_colour(*t.box_color);
    pad_x = 24 * u, radius = 12 * u;
  } else if (c.kind == clip::ClipKind::Caption) {
    // A caption with no background or box colour of its own gets black at 70 percent.
    box = Colour{0, 0, 0, 0.7f};
    pad_x = 24 * u, radius = 12 * u;
  }

  const float k = 2;  // drawn at twice its size, shown at half
  text::TextSpec spec;
  spec.text = shown;
  // Styles come from `t.spans` and words from `spans` at the same index; the loop stops at the
  // shorter list.
  for (std::size_t i = 0; i < t.spans.size() && i < spans.size(); ++i) {
    text::SpanSpec sp;
    sp.text = one_line(spans[i]);
    if (t.spans[i].color)
      if (auto col = parse_hex_colour(*t.spans[i].color)) sp.color = bytes_of(*col);
    sp.weight = t.spans[i].weight;
    sp.italic = t.spans[i].italic;
    sp.font = t.spans[i].font;
    if (t.spans[i].size) sp.size = *t.spans[i].size * u * k;
    sp.letter_spacing = t.spans[i].tracking;
    spec.spans.push_back(std::move(sp));
  }
  // Size 40 with u = 1.5 is drawn at 120 pixels and shown at 60.
  spec.size = t.size * u * k;
  spec.weight = t.weight ? t.weight : 400;
  // White when the colour can't be read. A gradient paint overrides it with its first stop, if
  // that one is readable.
  Colour colour = parse_hex_colour(t.color).value_or(Colour{1, 1, 1, 1});
  if (t.paint && t.paint->gradient && !t.paint->gradient->stops.empty())
    if (auto g = parse_hex_colour(t.paint->gradient->stops.front().color)) colour = *g;
  spec.color = bytes_of(colour);
  spec.align = on_path ? text::TextAlign::Center : text::TextAlign(std::uint8_t(t.align));
  // The wrapping width loses the padding on both sides: W = 500 with a padding of 24 gives 452,
  // drawn as 904. At least 1 is kept for boxes narrower than their padding.
  spec.width = std::max(1.0f, W - 2 * pad_x) * k;
  spec.font = t.font ? t.font : project.default_font;
  spec.italic = t.italic;
  spec.letter_spacing = t.tracking;
  spec.word_spacing = t.word_spacing;
  spec.line_height = t.line_height.value_or(1.2f);
  if (t.stroke && t.stroke_width > 0)
    if (auto sc = parse_hex_colour(*t.stroke))
      spec.stroke = text::TextStroke{bytes_of(*sc), t.stroke_width * u * k};
  spec.fill = t.fill || !t.stroke;
  spec.max_lines = t.max_lines;
  if (t.sizing == clip::TextSizing::hug || on_path) spec.auto_width = true;
  if (on_path) {
    // path_text_content places the text letter by letter, so it needs one box per character rather
    // than per larger unit.
    spec.unit = text::TextUnit::Character;
    spec.glyph_boxes = true;
  }

  // Follows the finished spec, which it reads, and precedes both render calls, which need the
  // fonts in place.
  text::ensure_builtin_fonts(texts, spec);
  text::sync_fonts(texts);
  if (on_path) {
    const auto [r, outlines] = text::render_text_outlines(texts, spec);
    return path_text_content(c, t, r, outlines, W, H, colour, k, notes, u);
  }
  const text::RenderedText r = text::render_text(texts, spec, true);
  if (r.width == 0 || r.height == 0) return std::nullopt;
  auto png = encode_png_rgba(r.width, r.height, r.pixels);
  if (!png) return std::nullopt;
  const float Rw = float(r.width), Rh = float(r.height), p = float(r.margin_x),
              m = float(r.margin_y);
  // A quarter of the raster's width is half its shown width, so this centres it: 800 pixels are
  // shown 400 wide from x = -200. Auto-width text keeps this whatever its alignment.
  float x = -Rw / 4;
  // The raster has a clear margin, shown at half, that must hang outside the box for the letters
  // to touch its edge. With W = 500 and a margin of 20, the picture starts at -260 and the letters
  // at -250.
  if (!spec.auto_width && t.align == clip::TextAlign::left) x = -W / 2 - p / 2;
  if (!spec.auto_width && t.align == clip::TextAlign::right) x = W / 2 - Rw / 2 + p / 2;
  const float v = t.valign == clip::TextVAlign::top      ? 0.0f
                  : t.valign == clip::TextVAlign::bottom ? 1.0f
                                                         : 0.5f;
  // Rh / 2 - m is the text's shown height without its margins, and `v` shares out the room left
  // over. With H = 200, Rh = 140 and m = 20, the text is 50 high and the picture starts at -110
  // for top, -35 for middle and 40 for bottom.
  const float y = (H - (Rh / 2 - m)) * v - H / 2 - m / 2;
  VectorContent out;
  // Added before the picture, so the letters come after their box in the list.
  if (box) {
    VectorPath b;
    b.geometry = RectGeometry{W, H, std::min(radius, H / 2)};
    b.fill = box;
    out.shapes.push_back(std::move(b));
  }
  out.shapes.push_back(VectorPicture{std::move(*png), Rw / 2, Rh / 2, x, y});
  out.glow = glow_of(t.shadow, u);
  return out;
}

}  // namespace

// Takes 6 or 8 hex digits in either case, after any number of leading "#". Six digits mean alpha
// 1; other lengths, the three-digit short form included, and any other character give none.
std::optional<Colour> parse_hex_colour(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  float v[4] = {0, 0, 0, 1};
  for (std::size_t i = 0; i < text.size() / 2; ++i) {
    int byte = 0;
    for (char ch : text.substr(i * 2, 2)) {
      int d;
      if (ch >= '0' && ch <= '9')
        d = ch - '0';
      else if (ch >= 'a' && ch <= 'f')
        d = ch - 'a' + 10;
      else if (ch >= 'A' && ch <= 'F')
        d = ch - 'A' + 10;
      else
        return std::nullopt;
      // Two digits make one byte: "80" is 8 * 16 + 0 = 128, stored as about 0.502.
      byte = byte * 16 + d;
    }
    v[i] = float(byte) / 255.0f;
  }
  return Colour{v[0], v[1], v[2], v[3]};
}

// Picks the builder by the kind of content. None means that the clip draws nothing here; `notes`
// may have grown all the same, since the builders add to it before they give up.
std::optional<VectorContent> clip_to_vector(const clip::Clip& c, const Project& project, float W,
                                            float H, text::TextSystem& texts,
                                            std::vector<std::string>& notes, float u) {
  if (!c.content) return picture_content(c, project, W, H, nullptr, u);
  const auto& content = *c.content;
  if (std::holds_alternative<clip::GeneratorContent>(content)) {
    notes.push_back("Generated effects (light sweeps, particles, grain) are left out.");
    return std::nullopt;
  }
  if (const auto* s = std::get_if<clip::ShapeContent>(&content))
    return shape_content(*s, W, H, notes, u);
  if (const auto* t = std::get_if<clip::TextContent>(&content))
    return text_content(c, *t, project, W, H, texts, notes, u);
  if (const auto* i = std::get_if<clip::ImageContent>(&content))
    return picture_content(c, project, W, H, i, u);
  // Content of a kind not handled above is treated like a clip without content: its media is drawn
  // if it is an image.
  return picture_content(c, project, W, H, nullptr, u);
}

}  // namespace qm_engine::vector
