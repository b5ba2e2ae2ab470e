// `shapes_combine`: filled shapes merged into one path shape by a boolean operation, or all their
// outlines put into one path. Outlines are built in canvas pixels from each shape's kind and box
// as drawn on screen (mirrored, turned, moved), combined with Clipper under the non-zero rule,
// and written back as path data on a copy of the bottom shape.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <clipper.hpp>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/shapes_combine.hpp"
#include "qm/core/model/geometry_lists.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip::shapes_combine {

namespace {

using model::clip::Clip;
using model::clip::ShapeContent;
using model::clip::ShapeKind;

struct P {
  double x = 0, y = 0;
};
using Outline = std::vector<P>;
using Outlines = std::vector<Outline>;

constexpr double kPi = std::numbers::pi;

// ---- path data, read leniently: what cannot be read draws less ----

struct Token {
  char command = 0;  // 0: a number
  double value = 0;
};

// Splits path data into command letters and numbers; any other character just ends a number. The
// letters e and E belong to numbers here. Numbers may touch, as path data allows: "10-5.5.5" gives
// 10, −5.5 and .5.
std::vector<Token> path_tokens(std::string_view data) {
  std::vector<Token> out;
  std::string number;
  auto finish = [&] {
    if (number.empty()) return;
    double v = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    // Text that is not a number through to its last character, such as a lone minus or "5e", is
    // dropped without a token.
    if (ec == std::errc{} && end == number.data() + number.size()) out.push_back({0, v});
    number.clear();
  };
  for (const char ch : data) {
    const bool has_dot = number.find('.') != std::string::npos;
    const bool has_exp = number.find_first_of("eE") != std::string::npos;
    if ((ch >= '0' && ch <= '9') || ch == 'e' || ch == 'E') {
      number += ch;
    } else if (ch == '.') {
      if (has_dot && !has_exp) finish();
      number += ch;
    } else if (ch == '-') {
      // A minus starts a new number unless it follows an exponent letter, so "1e-3" stays whole.
      if (!number.empty() && !(number.back() == 'e' || number.back() == 'E')) finish();
      number += ch;
    } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
      finish();
      out.push_back({ch, 0});
    } else {
      finish();
    }
  }
  finish();
  return out;
}

int numbers_needed(char command) {
  // Setting bit 0x20 turns an ASCII capital into its small letter, so both forms of a command
  // share a case.
  switch (command | 0x20) {
    case 'm':
    case 'l':
    case 't':
      return 2;
    case 'h':
    case 'v':
      return 1;
    case 'c':
      return 6;
    case 's':
    case 'q':
      return 4;
    case 'a':
      return 7;
    case 'z':
      return 0;
    default:
      return -1;  // not a path command: its numbers draw nothing
  }
}

// Twelve straight steps along the curve. The start point is left out because the outline already
// ends there, and the last step lands exactly on p3.
void add_cubic(Outline& out, P p0, P p1, P p2, P p3) {
  for (int i = 1; i <= 12; ++i) {
    const double t = i / 12.0, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back(
        {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
}

// Follows the path commands with a pen position and collects one flattened outline for each
// subpath. Curves become short lines.
Outlines path_outlines(std::string_view data) {
  Outlines done;
  Outline current;
  P cur, start;
  std::optional<P> last_control;  // of the previous command when it drew a curve
  auto store = [&] {
    // Two points or fewer enclose no area, so such an outline is dropped. This also discards the
    // lone start point left behind after a close.
    if (current.size() > 2) done.push_back(std::move(current));
    current.clear();
  };
  auto run_command = [&](char cmd, const double* n) {
    // Small letters come after capitals in ASCII, so this is true for relative commands. Their
    // points count from the pen position, those of capitals from the origin.
    const bool rel = cmd >= 'a';
    const P base = rel ? cur : P{};
    auto at = [&](int i) { return P{base.x + n[i], base.y + n[i + 1]}; };
    std::optional<P> control;
    switch (cmd | 0x20) {
      case 'm':
        store();
        cur = start = at(0);
        current.push_back(cur);
        break;
      case 'l':
        cur = at(0);
        current.push_back(cur);
        break;
      case 'h':
        cur = {(rel ? cur.x : 0) + n[0], cur.y};
        current.push_back(cur);
        break;
      case 'v':
        cur = {cur.x, (rel ? cur.y : 0) + n[0]};
        current.push_back(cur);
        break;
      case 'c': {
        const P c1 = at(0), c2 = at(2), end = at(4);
        add_cubic(current, cur, c1, c2, end);
        control = c2;
        cur = end;
        break;
      }
      case 's': {
        // The first control point mirrors the last one about the pen: with the pen at 10, 0 and
        // the last control at 8, 3 it is 12, −3. Without a curve before, it is the pen position
        // itself.
        const P c1 =
            last_control ? P{2 * cur.x - last_control->x, 2 * cur.y - last_control->y} : cur;
        const P c2 = at(0), end = at(2);
        add_cubic(current, cur, c1, c2, end);
        control = c2;
        cur = end;
        break;
      }
      case 'q':
      case 't': {
        P q = cur;
        if ((cmd | 0x20) == 'q')
          q = at(0);
        else if (last_control)
          q = {2 * cur.x - last_control->x, 2 * cur.y - last_control->y};
        const P end = (cmd | 0x20) == 'q' ? at(2) : at(0);
        // A quadratic curve is drawn as the cubic of the same form, whose controls lie two thirds
        // of the way from each end to q: from 0, 0 with q at 3, 3 the first one is 2, 2.
        add_cubic(current, cur, {cur.x + 2.0 / 3 * (q.x - cur.x), cur.y + 2.0 / 3 * (q.y - cur.y)},
                  {end.x + 2.0 / 3 * (q.x - end.x), end.y + 2.0 / 3 * (q.y - end.y)}, end);
        // The quadratic control is kept, not the cubic ones made from it, since a following t has
        // to mirror q.
        control = q;
        cur = end;
        break;
      }
      case 'a':
        cur = at(5);
        current.push_back(cur);
        break;
      default:
        break;
    }
    // Commands that draw no curve leave this empty, so an s or t after a line has nothing to
    // mirror.
    last_control = control;
  };

  const std::vector<Token> tokens = path_tokens(data);
  char cmd = 'M';
  std::vector<double> numbers;
  for (const Token& t : tokens) {
    if (t.command) {
      // Reading stops here for good, but what was drawn before the short command is still stored
      // below.
      if (!numbers.empty()) break;  // the previous command ran short
      cmd = t.command;
      // After a close the pen is back at the start of the subpath, and that point opens the next
      // outline in case drawing goes on without a move.
      if ((cmd | 0x20) == 'z') {
        store();
        cur = start;
        current.push_back(cur);
        last_control.reset();
      }
      continue;
    }
    const int needed = numbers_needed(cmd);
    // Numbers after a close or an unknown letter are skipped.
    if (needed <= 0) continue;
    numbers.push_back(t.value);
    if (static_cast<int>(numbers.size()) < needed) continue;
    run_command(cmd, numbers.data());
    numbers.clear();
    // Further pairs after a move are lines, so "M 0 0 10 0 10 10" is one move and two lines. Other
    // commands simply repeat with the next set of numbers.
    if (cmd == 'M') cmd = 'L';
    if (cmd == 'm') cmd = 'l';
  }
  store();
  return done;
}

// ---- one shape's outlines in its own box ----

Outlines box_outlines(const ShapeContent& shape, double w, double h, double s) {
  // Fewer than three sides cannot make an outline, so the count is raised to three.
  const auto n_of = [&] { return std::max<int>(shape.sides, 3); };
  const double inner = std::clamp(static_cast<double>(shape.inner_ratio), 0.05, 1.0);
  Outline o;
  switch (shape.shape) {
    case ShapeKind::rectangle: {
      std::array<float, 4> r{shape.corner_radius, shape.corner_radius, shape.corner_radius,
                             shape.corner_radius};
      if (shape.corners) r = *shape.corners;
      // The radius is scaled by s and held to half the shorter side, so that neighbouring corners
      // cannot overlap: 30 in a box of 100 by 40 becomes 20.
      auto rho = [&](float v) { return std::max(0.0, std::min({v * s, w / 2, h / 2})); };
      // top right, bottom right, bottom left, top left
      const double radii[4] = {rho(r[1]), rho(r[2]), rho(r[3]), rho(r[0])};
      // Runs clockwise from the top right corner, each quarter turn starting where the last one
      // ended.
      for (int k = 0; k < 4; ++k) {
        const double q = radii[k];
        const P centre = k == 0   ? P{w - q, q}
                         : k == 1 ? P{w - q, h - q}
                         : k == 2 ? P{q, h - q}
                                  : P{q, q};
        const double a0 = -90.0 + 90.0 * k;
        // A square corner needs one point, not nine equal ones.
        if (q <= 0) {
          o.push_back(centre);
          continue;
        }
        for (int i = 0; i <= 8; ++i) {
          const double a = (a0 + 11.25 * i) * kPi / 180;
          o.push_back({centre.x + q * std::cos(a), centre.y + q * std::sin(a)});
        }
      }
      return {o};
    }
    case ShapeKind::ellipse:
      // The first point is not repeated at the end, because outlines are taken as closed.
      for (int i = 0; i < 64; ++i) {
        const double a = i * 2 * kPi / 64;
        o.push_back({w / 2 + w / 2 * std::cos(a), h / 2 + h / 2 * std::sin(a)});
      }
      return {o};
    case ShapeKind::polygon:
    case ShapeKind::star: {
      const bool star = shape.shape == ShapeKind::star;
      // A star has an outer and an inner vertex for each of its points, so 5 sides give 10
      // vertices.
      const auto count = static_cast<std::size_t>(star ? 2 * n_of() : n_of());
      for (const auto& p :
           model::geometry::polygon_vertices(count, star, shape.inner_ratio, w, h, 0, count))
        o.push_back({p.x, p.y});
      return {o};
    }
    case ShapeKind::scallop: {
      const int n = n_of();
      const double q = inner, beta = kPi / n;
      // In units of the half box, u and v are how far the notch between two lobes lies from the
      // lobe's tip, along its axis and across it.
      const double u = 1 - q * std::cos(beta), v = q * std::sin(beta);
      // Radius of the circle through the tip and the notch, from (R − u)² + v² = R². The floor
      // under u keeps the division finite.
      const double R = (u * u + v * v) / (2 * std::max(u, 0.000001));
      double h0 = std::asin(std::clamp(v / R, -1.0, 1.0));
      if (R < q) h0 = kPi - h0;
      for (int j = 0; j < n; ++j) {
        // The axis of lobe j; the first one points straight up.
        const double theta = j * 2 * beta - kPi / 2;
        for (int m = 0; m < 12; ++m) {
          const double phi = m * 2 * h0 / 12 - h0;
          const double p = R * std::cos(phi) + 1 - R, t = R * std::sin(phi);
          o.push_back({w / 2 + w / 2 * (p * std::cos(theta) - t * std::sin(theta)),
                       h / 2 + h / 2 * (p * std::sin(theta) + t * std::cos(theta))});
        }
      }
      return {o};
    }
    case ShapeKind::path: {
      std::array<float, 4> vb{0, 0, 100, 100};
      if (shape.view_box) vb = *shape.view_box;
      // Path units are scaled to the box, so a view box 200 wide in a box of 400 doubles x. The
      // lower limit avoids dividing by zero.
      const double vw = std::max(static_cast<double>(vb[2]), 0.001);
      const double vh = std::max(static_cast<double>(vb[3]), 0.001);
      Outlines out = path_outlines(shape.path.value_or(""));
      for (Outline& ol : out)
        for (P& p : ol) p = {(p.x - vb[0]) * (w / vw), (p.y - vb[1]) * (h / vh)};
      return out;
    }
    default:
      return {};
  }
}

// Tells which clips can take part: shapes of the six kinds that box_outlines can draw, without the
// privacy setting. run leaves the others out without an error.
bool qualifies(const Clip& clip) {
  if (!clip.content) return false;
  const auto* shape = std::get_if<ShapeContent>(&*clip.content);
  if (!shape || shape->privacy) return false;
  switch (shape->shape) {
    case ShapeKind::rectangle:
    case ShapeKind::ellipse:
    case ShapeKind::star:
    case ShapeKind::polygon:
    case ShapeKind::scallop:
    case ShapeKind::path:
      return true;
    default:
      return false;
  }
}

// Mirrored, then turned about the box centre, then moved to the clip's place on the canvas.
Outlines on_canvas(const Clip& clip, double W, double H) {
  const auto& t = clip.transform;
  // The transform holds fractions of the canvas. Working in pixels keeps a turn from skewing the
  // shape on a canvas that is not square.
  const double w = t.width * W, h = t.height * H;
  const auto& shape = std::get<ShapeContent>(*clip.content);
  Outlines out;
  const double a = t.rotation * kPi / 180, ca = std::cos(a), sa = std::sin(a);
  // Corner radii are in pixels of a canvas 1080 high, so at a height of 2160 a radius of 20
  // becomes 40.
  for (Outline& o : box_outlines(shape, w, h, H / 1080)) {
    if (o.size() <= 2) continue;
    for (P& p : o) {
      if (t.flip_h) p.x = w - p.x;
      if (t.flip_v) p.y = h - p.y;
      const double dx = p.x - w / 2, dy = p.y - h / 2;
      p = {dx * ca - dy * sa + w / 2 + t.x * W, dy * ca + dx * sa + h / 2 + t.y * H};
    }
    // A damaged box (NaN or infinite sizes) draws nothing rather than poison the result.
    if (std::ranges::all_of(o, [](const P& p) { return std::isfinite(p.x) && std::isfinite(p.y); }))
      out.push_back(std::move(o));
  }
  return out;
}

// ---- booleans ----

edit::CoreError too_far() {
  return edit::CoreError::invalid("the shapes lie too far out to combine");
}

constexpr double kScale = 1024;  // Clipper works on integers: 1/1024 px is far below a pixel

// Rounds to the nearest step, so 1.5 px becomes 1536; from_clipper divides by the same scale to
// get pixels back.
ClipperLib::Paths to_clipper(const Outlines& outlines) {
  ClipperLib::Paths paths;
  for (const Outline& o : outlines) {
    ClipperLib::Path path;
    for (const P& p : o)
      path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(p.x * kScale)),
                        static_cast<ClipperLib::cInt>(std::llround(p.y * kScale)));
    paths.push_back(std::move(path));
  }
  return paths;
}

Outlines from_clipper(const ClipperLib::Paths& paths) {
  Outlines out;
  for (const ClipperLib::Path& path : paths) {
    Outline o;
    for (const ClipperLib::IntPoint& p : path)
      o.push_back({static_cast<double>(p.X) / kScale, static_cast<double>(p.Y) / kScale});
    out.push_back(std::move(o));
  }
  return out;
}

// None when Clipper refuses (it throws on coordinates beyond its range).
std::optional<Outlines> boolean(const Outlines& subject, const Outlines& clip,
                                ClipperLib::ClipType type) {
  try {
    ClipperLib::Clipper c;
    c.AddPaths(to_clipper(subject), ClipperLib::ptSubject, true);
    c.AddPaths(to_clipper(clip), ClipperLib::ptClip, true);
    ClipperLib::Paths solution;
    if (!c.Execute(type, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
      return std::nullopt;
    return from_clipper(solution);
  } catch (...) {
    return std::nullopt;
  }
}

// Tenths of a pixel, with a space after it so that the numbers of the path stay apart.
std::string number(double v) { return fmt::format("{:.1f} ", v); }

}  // namespace

Result run(const Project& project, const ShapesCombine& args) {
  const auto [canvas_w, canvas_h] = project.canvas_size();
  const double W = canvas_w, H = canvas_h;
  const std::vector<model::timeline::LaneKey> order = project.timeline.lane_stack();

  struct Shape {
    const Clip* clip;
    Outlines outlines;
    std::size_t lane_rank;
  };
  std::vector<Shape> shapes;
  std::vector<ClipId> seen;
  for (const ClipId& id : args.clip_ids) {
    auto found = project.timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    // A clip named twice is one shape.
    if (std::ranges::find(seen, id) != seen.end()) continue;
    seen.push_back(id);
    const Clip& clip = **found;
    if (!qualifies(clip)) continue;
    const model::timeline::LaneKey key{clip.track, clip.lane_index};
    // Position of the clip's lane in the stack. A lane that is not found gets the highest rank and
    // sorts last.
    const auto rank = static_cast<std::size_t>(std::ranges::find(order, key) - order.begin());
    shapes.push_back({&clip, on_canvas(clip, W, H), rank});
  }
  // Counted after repeats and unsuitable clips are left out, so three ids can still be too few.
  if (shapes.size() < 2)
    return std::unexpected(edit::CoreError::invalid(
        "pick two or more filled shapes (rectangles, ellipses, stars, paths)"));

  // The lowest lane comes first, and within a lane the earlier clip. shapes[0] is therefore the
  // clip that survives, and the one subtract cuts from, whatever the order of the ids.
  std::ranges::stable_sort(shapes, [](const Shape& a, const Shape& b) {
    if (a.lane_rank != b.lane_rank) return a.lane_rank < b.lane_rank;
    return a.clip->start < b.clip->start;
  });

  Outlines result;
  switch (args.op) {
    // Outlines are only put side by side here; where they overlap, nothing is merged.
    case CombineOp::flatten:
      for (const Shape& s : shapes)
        result.insert(result.end(), s.outlines.begin(), s.outlines.end());
      break;
    case CombineOp::subtract: {
      Outlines others;
      for (std::size_t i = 1; i < shapes.size(); ++i)
        others.insert(others.end(), shapes[i].outlines.begin(), shapes[i].outlines.end());
      auto cut = boolean(shapes[0].outlines, others, ClipperLib::ctDifference);
      if (!cut) return std::unexpected(too_far());
      result = std::move(*cut);
      break;
    }
    case CombineOp::union_:
    case CombineOp::intersect:
    case CombineOp::exclude: {
      const ClipperLib::ClipType type = args.op == CombineOp::union_ ? ClipperLib::ctUnion
                                        : args.op == CombineOp::intersect
                                            ? ClipperLib::ctIntersection
                                            : ClipperLib::ctXor;
      // Folds the shapes in one at a time. For exclude this keeps the areas covered by an odd
      // number of shapes, so a spot under all of three stays filled.
      result = shapes[0].outlines;
      for (std::size_t i = 1; i < shapes.size(); ++i) {
        auto next = boolean(result, shapes[i].outlines, type);
        if (!next) return std::unexpected(too_far());
        result = std::move(*next);
      }
      break;
    }
  }

  double mx = INFINITY, my = INFINITY, Mx = -INFINITY, My = -INFINITY;
  for (const Outline& o : result)
    for (const P& p : o) {
      mx = std::min(mx, p.x);
      my = std::min(my, p.y);
      Mx = std::max(Mx, p.x);
      My = std::max(My, p.y);
    }
  // Still infinite when the result has no point at all, as when shapes to intersect do not touch.
  if (!std::isfinite(mx))
    return std::unexpected(
        edit::CoreError::invalid("nothing is left (the shapes don't overlap that way)"));
  // At least one pixel each way, so that a result with no width or height still gets a usable box.
  const double sw = std::max(Mx - mx, 1.0), sh = std::max(My - my, 1.0);

  std::string path;
  for (const Outline& o : result) {
    for (std::size_t i = 0; i < o.size(); ++i) {
      path += i == 0 ? "M" : "L";
      // Coordinates count from the corner of the bounds, which matches a view box that starts at
      // 0, 0.
      path += number(o[i].x - mx);
      path += number(o[i].y - my);
    }
    path += "Z ";
  }

  const Clip& bottom = *shapes[0].clip;
  // In 128 bits: a damaged clip's end may lie past the 64-bit range.
  __int128 first = bottom.start.us, last = first + bottom.duration.us;
  // The result spans from the earliest start to the latest end: clips from 2 to 5 s and from 4 to
  // 9 s give a start of 2 s and a duration of 7 s.
  for (const Shape& s : shapes) {
    first = std::min<__int128>(first, s.clip->start.us);
    last = std::max<__int128>(last, static_cast<__int128>(s.clip->start.us) + s.clip->duration.us);
  }
  // At least a millisecond, and no more than the 64-bit cast below can hold.
  const __int128 span = std::clamp<__int128>(last - first, 1000, INT64_MAX);

  // Starting from a copy keeps the bottom clip's id and whatever is not set below.
  Clip after = bottom;
  after.start = Time{static_cast<std::int64_t>(first)};
  after.duration = Time{static_cast<std::int64_t>(span)};
  after.transform.x = static_cast<float>(mx / W);
  after.transform.y = static_cast<float>(my / H);
  after.transform.width = static_cast<float>(sw / W);
  after.transform.height = static_cast<float>(sh / H);
  // The turn and the mirroring are already in the outline points, so leaving them set would apply
  // them twice.
  after.transform.rotation = 0;
  after.transform.flip_h = false;
  after.transform.flip_v = false;
  // These keyframes belong to the old box and would pull the layer off the new one. Keyframes of
  // other properties stay.
  std::erase_if(after.keyframes, [](const model::animation::Keyframe& k) {
    using model::animation::AnimProp;
    return k.property == AnimProp::X || k.property == AnimProp::Y ||
           k.property == AnimProp::Width || k.property == AnimProp::Height ||
           k.property == AnimProp::Rotation;
  });
  auto& shape = std::get<ShapeContent>(*after.content);
  shape.shape = ShapeKind::path;
  shape.path = std::move(path);
  // The view box has the size of the layer in canvas pixels, so one path unit is one pixel.
  shape.view_box = std::array<float, 4>{0, 0, static_cast<float>(sw), static_cast<float>(sh)};
  shape.corner_radius = 0;
  shape.corners.reset();
  shape.stroke_sides.reset();
  after.label.reset();

  edit::ChangeList out;
  edit::push_clip_changed(out, bottom, std::move(after));
  // The other shapes now live on in the bottom clip's path, so their own clips go.
  for (std::size_t i = 1; i < shapes.size(); ++i) edit::push_clip_removed(out, *shapes[i].clip);
  return out;
}

}  // namespace qm_core::commands::clip::shapes_combine
