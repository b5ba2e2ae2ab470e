/*
 * Turns SVG-style path text into RGBA pixels with straight alpha. `render_path_sprite` sets up
 * scale and padding with `path_drawing`, which also normalises the path, then has cairo draw a
 * coverage mask for the fill and one for the stroke, and blends them with plain or gradient
 * colours. Path text is read in two passes: `normalize_path` reduces the full command set to six
 * absolute commands, and `replay_path` feeds those to cairo. Both read numbers through
 * `parse_path_numbers`, which moves a shared cursor. Masks are borrowed from the thread's buffer
 * pool and may go back to it afterwards.
 */
#include "qm/engine/sprite/path_sprite.hpp"

#include <cairo.h>

#include "sprite/cairo_path.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace qm_engine::sprite {

namespace {

bool separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ',';
}
bool digit(char c) { return c >= '0' && c <= '9'; }

// Adding 0.0f turns negative zero into plain zero, so "-0" doesn't reach the normalised text.
std::string shortest(float v) { return fmt::format("{}", v + 0.0f); }

// Converts an arc given by its end points, as SVG writes it, to the centre and angles cairo needs.
// Equal end points draw nothing, and a zero radius draws a straight line.
void arc_to(cairo_t* cr, double x0, double y0, double rx, double ry, double phi_deg, bool large,
            bool sweep, double x, double y) {
  if (x0 == x && y0 == y) return;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx == 0 || ry == 0) {
    cairo_line_to(cr, x, y);
    return;
  }
  const double phi = phi_deg * M_PI / 180, c = std::cos(phi), s = std::sin(phi);
  const double dx = (x0 - x) / 2, dy = (y0 - y) / 2;
  const double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
  const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  // The radii are too small to span the end points, so both grow by the same factor. From (0,0) to
  // (10,0) with radii of 2, lambda is 25/4 = 6.25, and the radii become 2 * 2.5 = 5.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // After scaling up, `num` should be zero but rounding can make it slightly negative; the clamp
  // keeps the root from giving NaN.
  double coef = std::sqrt(std::max(num / den, 0.0));
  // Two ellipses pass through both end points; the sign picks the centre that matches the two
  // flags.
  if (large == sweep) coef = -coef;
  const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
  const double cx = c * cx1 - s * cy1 + (x0 + x) / 2, cy = s * cx1 + c * cy1 + (y0 + y) / 2;
  const double t1 = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
  double dt = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx) - t1;
  // The difference of two angles can point the wrong way round; a full turn is added or taken off
  // so that `dt` has the sign of the sweep.
  if (sweep && dt < 0) dt += 2 * M_PI;
  if (!sweep && dt > 0) dt -= 2 * M_PI;
  // A unit circle drawn under this transform becomes the rotated ellipse. Cairo transforms points
  // as they are added, so restoring afterwards leaves the arc in place and keeps the scale away
  // from later points and the stroke pen.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, phi);
  cairo_scale(cr, rx, ry);
  if (sweep) {
    cairo_arc(cr, 0, 0, 1, t1, t1 + dt);
  } else {
    cairo_arc_negative(cr, 0, 0, 1, t1, t1 + dt);
  }
  cairo_restore(cr);
}

}  // namespace

void replay_path(cairo_t* cr, std::string_view d) {
  PathCursor cur{d, 0};
  // `sx`, `sy` hold the start of the current subpath, where the pen returns on Z.
  double x = 0, y = 0, sx = 0, sy = 0;
  while (cur.pos < d.size()) {
    while (cur.pos < d.size() && separator(d[cur.pos])) ++cur.pos;
    if (cur.pos >= d.size()) break;
    const char cmd = d[cur.pos++];
    const std::size_t arc_flags[] = {3, 4};
    auto take = [&](std::size_t n, std::span<const std::size_t> flags = {}) {
      // A failed read becomes an empty vector, so the size checks below catch it and end the
      // replay, keeping what was already added.
      return parse_path_numbers(cur, n, flags).value_or(std::vector<float>{});
    };
    if (cmd == 'M' || cmd == 'L') {
      auto v = take(2);
      if (v.size() != 2) return;
      x = v[0];
      y = v[1];
      if (cmd == 'M') {
        cairo_move_to(cr, x, y);
        sx = x;
        sy = y;
      } else {
        cairo_line_to(cr, x, y);
      }
    } else if (cmd == 'C') {
      auto v = take(6);
      if (v.size() != 6) return;
      cairo_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]);
      x = v[4];
      y = v[5];
    } else if (cmd == 'Q') {
      auto v = take(4);
      if (v.size() != 4) return;
      // Cairo has no quadratic curve, so it is raised to an exact cubic with controls two thirds
      // of the way from each end to the quadratic's control. For x values 0, 3, 6 the cubic's
      // controls are 2 and 4.
      cairo_curve_to(cr, x + 2.0 / 3 * (v[0] - x), y + 2.0 / 3 * (v[1] - y),
                     v[2] + 2.0 / 3 * (v[0] - v[2]), v[3] + 2.0 / 3 * (v[1] - v[3]), v[2], v[3]);
      x = v[2];
      y = v[3];
    } else if (cmd == 'A') {
      auto v = take(7, arc_flags);
      if (v.size() != 7) return;
      arc_to(cr, x, y, v[0], v[1], v[2], v[3] != 0, v[4] != 0, v[5], v[6]);
      x = v[5];
      y = v[6];
    } else if (cmd == 'Z') {
      cairo_close_path(cr);
      x = sx;
      y = sy;
    } else {
      return;
    }
  }
}

namespace {

// Needs at least one stop, in ascending offsets. Times outside the range take the end colours.
// With two stops at 0.5, t = 0.5 gives the first one's colour and anything just above blends from
// the second, which makes a hard edge.
std::array<std::uint8_t, 4> gradient_color_at(const std::vector<GradientStop>& stops, float t) {
  if (t <= stops.front().offset) return stops.front().color;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].offset) {
      const auto& a = stops[i - 1];
      const auto& b = stops[i];
      const float f = (t - a.offset) / std::max(b.offset - a.offset, 1e-6f);
      std::array<std::uint8_t, 4> c;
      for (int k = 0; k < 4; ++k)
        c[k] = std::uint8_t(
            std::clamp(std::lround(a.color[k] + (b.color[k] - a.color[k]) * f), 0L, 255L));
      return c;
    }
  }
  return stops.back().color;
}

}  // namespace

// All or nothing: on failure the cursor goes back to where it started, so the caller sees no
// half-read group. Success leaves it just after the last number.
std::optional<std::vector<float>> parse_path_numbers(PathCursor& cur, std::size_t count,
                                                     std::span<const std::size_t> flags) {
  const std::size_t start = cur.pos;
  const std::string_view t = cur.text;
  std::vector<float> out;
  for (std::size_t i = 0; i < count; ++i) {
    while (cur.pos < t.size() && separator(t[cur.pos])) ++cur.pos;
    // Arc flags are a single character and may touch what follows: "0110" reads as flag 0, flag 1,
    // then the number 10.
    if (std::ranges::find(flags, i) != flags.end()) {
      if (cur.pos < t.size() && (t[cur.pos] == '0' || t[cur.pos] == '1')) {
        out.push_back(t[cur.pos++] == '1' ? 1.0f : 0.0f);
        continue;
      }
      cur.pos = start;
      return std::nullopt;
    }
    std::size_t p = cur.pos;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
    std::size_t digits = 0;
    bool dot = false;
    // A second dot ends the number, so "1.5.5" reads as 1.5 and then .5; a sign ends it too, as in
    // "10-5".
    while (p < t.size() && (digit(t[p]) || (t[p] == '.' && !dot))) {
      if (t[p] == '.') {
        dot = true;
      } else {
        ++digits;
      }
      ++p;
    }
    // A lone sign or dot is not a number.
    if (digits == 0) {
      cur.pos = start;
      return std::nullopt;
    }
    // The exponent is taken only when digits follow the "e"; otherwise the number stops before it.
    if (p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
      std::size_t q = p + 1;
      if (q < t.size() && (t[q] == '+' || t[q] == '-')) ++q;
      if (q < t.size() && digit(t[q])) {
        while (q < t.size() && digit(t[q])) ++q;
        p = q;
      }
    }
    // `from_chars` doesn't accept a leading plus, so it is stepped over.
    std::size_t from = cur.pos + (t[cur.pos] == '+' ? 1 : 0);
    float v = 0;
    const auto r = std::from_chars(t.data() + from, t.data() + p, v);
    // A value out of float range, such as 1e99, also refuses the whole group.
    if (r.ec != std::errc()) {
      cur.pos = start;
      return std::nullopt;
    }
    out.push_back(v);
    cur.pos = p;
  }
  return out;
}

PathDrawing path_drawing(const PathSprite& s) {
  PathDrawing dr;
  // The drawing points at the sprite rather than copying it, so the sprite must outlive it.
  dr.sprite = &s;
  dr.width = std::clamp<std::uint32_t>(s.width, 1, 4096);
  dr.height = std::clamp<std::uint32_t>(s.height, 1, 4096);
  const float sw = std::max(s.stroke_width, 0.0f);
  // Room on each side for the part of the stroke that falls outside the box: none, half or all of
  // its width.
  dr.pad = s.stroke_align == StrokeAlign::Inside   ? 0
           : s.stroke_align == StrokeAlign::Center ? sw / 2
                                                   : sw;
  // Pixels per path unit once padding is removed. A width of 100 with an outside stroke of 4 and a
  // box 46 wide gives (100 - 8) / 46 = 2.
  dr.kx = (float(dr.width) - 2 * dr.pad) / std::max(s.box_size[0], 0.001f);
  dr.ky = (float(dr.height) - 2 * dr.pad) / std::max(s.box_size[1], 0.001f);
  dr.path = normalize_path(s.path_data);
  return dr;
}

std::vector<std::uint8_t> rasterize_path_mask(const PathDrawing& dr, bool stroke) {
  const PathSprite& s = *dr.sprite;
  const std::uint32_t w = dr.width, h = dr.height;
  // Cairo draws into rows padded to its stride; the rows are closed up in place afterwards.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, int(w));
  std::vector<std::uint8_t> buf = mask_pool::take(std::size_t(stride) * h);
  // The pooled buffer may hold an earlier mask, and cairo draws over what is there.
  std::fill(buf.begin(), buf.end(), std::uint8_t{0});
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(buf.data(), CAIRO_FORMAT_A8, int(w), int(h), stride);
  cairo_t* cr = cairo_create(surface);
  // Points go through these in reverse order: box origin taken off, scaled, then padded. With
  // origin 10, scale 2 and pad 4, x = 20 lands on pixel 24.
  cairo_translate(cr, dr.pad, dr.pad);
  cairo_scale(cr, dr.kx, dr.ky);
  cairo_translate(cr, -s.box_origin[0], -s.box_origin[1]);
  // A sprite may bring its stroke as a ready-made outline, which is filled by the even-odd rule
  // instead of being stroked.
  const bool outline = stroke && s.stroke_outline;
  replay_path(cr, outline ? std::string_view(*s.stroke_outline) : std::string_view(dr.path));
  if (!stroke || outline) {
    cairo_set_fill_rule(cr, outline ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  } else {
    // The pen is scaled along with the path, so pixel lengths are divided by the mean scale `k`. A
    // stroke of 3 at scale 2 is set as 1.5 units and comes out 3 pixels wide.
    const double k = std::max((dr.kx + dr.ky) / 2, 0.001f);
    // Inside and outside strokes are drawn at double width, centred on the path;
    // `render_path_sprite` then cuts away the unwanted half using the fill mask.
    const double wide = s.stroke_align == StrokeAlign::Center ? s.stroke_width : 2 * s.stroke_width;
    // Hairlines are held to at least half a pixel so that they stay visible.
    cairo_set_line_width(cr, std::max(wide / k, 0.5 / k));
    cairo_set_miter_limit(cr, 4.0);
    const auto join = s.stroke_join.value_or(StrokeJoin::Miter);
    cairo_set_line_join(cr, join == StrokeJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                            : join == StrokeJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
    const auto cap = s.stroke_cap.value_or(StrokeCap::Butt);
    cairo_set_line_cap(cr, cap == StrokeCap::Round    ? CAIRO_LINE_CAP_ROUND
                           : cap == StrokeCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
    if (s.dash) {
      // The minimum gap keeps the pattern from being all zeros, which cairo treats as an error.
      const double dashes[2] = {std::max((*s.dash)[0], 0.0f) / k, std::max((*s.dash)[1], 0.5f) / k};
      cairo_set_dash(cr, dashes, 2, 0);
    }
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  // Drawing must be flushed before the bytes are read. The surface borrows `buf`, so it is also
  // released before the buffer is resized.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  // Rows move towards the front in ascending order, so none is overwritten before it is copied.
  // With width 5 and stride 8, row 1 moves from byte 8 to byte 5.
  if (std::size_t(stride) != w)
    for (std::uint32_t row = 1; row < h; ++row)
      std::copy_n(buf.data() + std::size_t(row) * std::size_t(stride), w,
                  buf.data() + std::size_t(row) * w);
  buf.resize(std::size_t(w) * h);
  return buf;
}

// The buffer joins the calling thread's pool, which need not be that of the thread that drew it.
void return_raster_buffer(std::vector<std::uint8_t>&& pixels) {
  mask_pool::give(std::move(pixels));
}

// Rewrites shorthand and relative commands as absolute ones. Reading stops at the first thing it
// can't parse, and the commands before that are kept.
std::string normalize_path(std::string_view d) {
  std::string out;
  PathCursor cur{d, 0};
  float x = 0, y = 0, sx = 0, sy = 0, cx = 0, cy = 0;  // cx, cy: the last control point
  char prev = 0, cmd = 0;
  auto emit = [&out](char c, std::initializer_list<float> vs) {
    out += c;
    out += ' ';
    for (float v : vs) out += shortest(v) + " ";
  };
  while (true) {
    while (cur.pos < d.size() && separator(d[cur.pos])) ++cur.pos;
    if (cur.pos >= d.size()) break;
    const char c = d[cur.pos];
    // With no letter here, the previous command repeats, so "L 1 1 2 2" is two lines.
    if (std::string_view("MmLlHhVvCcSsQqTtAaZz").find(c) != std::string_view::npos) {
      cmd = c;
      ++cur.pos;
    } else if ((std::isalpha(static_cast<unsigned char>(c)) && c != 'e' && c != 'E') || cmd == 0 ||
               cmd == 'Z' || cmd == 'z') {
      break;  // not a command, text before any command, or numbers after a close
    }
    const bool rel = std::islower(static_cast<unsigned char>(cmd)) != 0;
    // Relative coordinates are offset by the pen position as it was before the command, including
    // for a curve's control points.
    const float ox = rel ? x : 0, oy = rel ? y : 0;
    const char up = char(std::toupper(static_cast<unsigned char>(cmd)));
    static constexpr std::size_t arc_flags[] = {3, 4};
    // `letters` and `counts` run in parallel: A stands at index 8 and takes 7 numbers.
    static constexpr std::string_view letters = "MLHVCSQTA";
    static constexpr std::size_t counts[] = {2, 2, 1, 1, 6, 4, 4, 2, 7};
    if (up == 'Z') {
      emit('Z', {});
      // Closing returns the pen to the subpath start, from which a following relative command is
      // measured.
      x = sx;
      y = sy;
      prev = 'Z';
      continue;
    }
    auto v = parse_path_numbers(
        cur, counts[letters.find(up)],
        up == 'A' ? std::span<const std::size_t>(arc_flags) : std::span<const std::size_t>());
    if (!v) break;
    const auto& n = *v;
    switch (up) {
      case 'M':
        x = n[0] + ox;
        y = n[1] + oy;
        sx = x;
        sy = y;
        emit('M', {x, y});
        cmd = rel ? 'l' : 'L';  // bare pairs after a move are lines
        break;
      case 'L':
        x = n[0] + ox;
        y = n[1] + oy;
        emit('L', {x, y});
        break;
      case 'H':
        x = n[0] + ox;
        emit('L', {x, y});
        break;
      case 'V':
        y = n[0] + oy;
        emit('L', {x, y});
        break;
      case 'C':
        emit('C', {n[0] + ox, n[1] + oy, n[2] + ox, n[3] + oy, n[4] + ox, n[5] + oy});
        cx = n[2] + ox;
        cy = n[3] + oy;
        x = n[4] + ox;
        y = n[5] + oy;
        break;
      case 'S': {
        // The first control mirrors the previous cubic's second one about the pen: pen (10,0) and
        // control (8,3) give (12,-3). After any other command it is the pen position itself.
        const bool smooth = prev == 'C' || prev == 'S';
        const float x1 = smooth ? 2 * x - cx : x, y1 = smooth ? 2 * y - cy : y;
        emit('C', {x1, y1, n[0] + ox, n[1] + oy, n[2] + ox, n[3] + oy});
        cx = n[0] + ox;
        cy = n[1] + oy;
        x = n[2] + ox;
        y = n[3] + oy;
        break;
      }
      case 'Q':
        emit('Q', {n[0] + ox, n[1] + oy, n[2] + ox, n[3] + oy});
        cx = n[0] + ox;
        cy = n[1] + oy;
        x = n[2] + ox;
        y = n[3] + oy;
        break;
      case 'T': {
        const bool smooth = prev == 'Q' || prev == 'T';
        // The implied control is stored, so a chain of T commands keeps reflecting. After "Q 5 5
        // 10 0", a T uses control (15,-5).
        cx = smooth ? 2 * x - cx : x;
        cy = smooth ? 2 * y - cy : y;
        x = n[0] + ox;
        y = n[1] + oy;
        emit('Q', {cx, cy, x, y});
        break;
      }
      case 'A':
        x = n[5] + ox;
        y = n[6] + oy;
        // Radii, rotation and flags aren't positions, so a relative arc offsets only its end
        // point.
        emit('A', {n[0], n[1], n[2], n[3], n[4], x, y});
        break;
      default:
        break;
    }
    prev = up;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::optional<Picture> render_path_sprite(const PathSprite& s) {
  const PathDrawing dr = path_drawing(s);
  const float sw = std::max(s.stroke_width, 0.0f);
  // Two or more stops make a gradient, and so does an end colour that isn't fully transparent.
  const bool gradient = s.stops.size() >= 2 || s.fill_color_end[3] != 0;
  const bool want_fill = gradient || s.fill_color[3] != 0;
  const bool want_stroke = sw > 0 && s.stroke_color[3] != 0;
  if (!want_fill && !want_stroke) return std::nullopt;
  std::vector<std::uint8_t> fill, stroke;
  if (want_fill) fill = rasterize_path_mask(dr, false);
  if (want_stroke) {
    stroke = rasterize_path_mask(dr, true);
    if (s.stroke_align != StrokeAlign::Center) {
      std::vector<std::uint8_t> drawn_now;
      // Trimming the stroke needs the shape's coverage even when no fill is shown, so a temporary
      // mask is drawn.
      if (!want_fill) drawn_now = rasterize_path_mask(dr, false);
      const auto& f = want_fill ? fill : drawn_now;
      const std::size_t n = std::min(f.size(), stroke.size());
      const bool inside = s.stroke_align == StrokeAlign::Inside;
      // Keeps the stroke where the shape is, or where it isn't. For an outside stroke at 255 over
      // fill coverage 100, 155 remains.
      for (std::size_t i = 0; i < n; ++i)
        stroke[i] = std::uint8_t(unsigned(stroke[i]) * (inside ? f[i] : 255u - f[i]) / 255u);
      if (!drawn_now.empty()) mask_pool::give(std::move(drawn_now));
    }
  }
  // Hands the masks back on both returns below. It is declared after them, so it runs while they
  // still exist.
  struct GiveBack {
    const PathSprite& s;
    std::vector<std::uint8_t>& fill;
    std::vector<std::uint8_t>& stroke;
    ~GiveBack() {
      if (!s.return_buffers) return;
      mask_pool::give(std::move(fill));
      mask_pool::give(std::move(stroke));
    }
  } give_back{s, fill, stroke};
  Picture pic;
  pic.width = dr.width;
  pic.height = dr.height;
  const std::size_t bytes = std::size_t(dr.width) * dr.height * 4;
  // One mask in one colour needs no blending, so this shorter integer route handles it.
  if (!gradient && (fill.empty() || stroke.empty())) {
    const auto& mask = fill.empty() ? stroke : fill;
    const auto& col = fill.empty() ? s.stroke_color : s.fill_color;
    pic.pixels = mask_pool::take(bytes);
    std::uint8_t* out = pic.pixels.data();
    const unsigned A = col[3];
    for (std::size_t i = 0; i < mask.size(); ++i, out += 4) {
      const unsigned m = mask[i] * A;
      // 128 is the smallest product that rounds to an alpha of 1: (128 + 127) / 255 = 1. Below it
      // all four bytes are written as zero, since the pooled buffer may hold old pixels.
      const bool shown = m >= 128;
      out[0] = shown ? col[0] : 0;
      out[1] = shown ? col[1] : 0;
      out[2] = shown ? col[2] : 0;
      out[3] = shown ? std::uint8_t((m + 127) / 255) : 0;
    }
    return pic;
  }
  // Zeroed here because the loop skips uncovered pixels.
  pic.pixels.assign(bytes, 0);
  const float W = float(dr.width), H = float(dr.height), a = s.gradient_angle;
  for (std::uint32_t yy = 0; yy < dr.height; ++yy)
    for (std::uint32_t xx = 0; xx < dr.width; ++xx) {
      const std::size_t i = std::size_t(yy) * dr.width + xx;
      const float cf = fill.empty() ? 0 : fill[i] / 255.0f,
                  cs = stroke.empty() ? 0 : stroke[i] / 255.0f;
      if (cf == 0 && cs == 0) continue;
      std::array<std::uint8_t, 4> fc = s.fill_color;
      if (gradient) {
        const float x = float(xx), y = float(yy);
        float t;
        if (s.radial && s.stops.size() >= 2) {
          t = std::hypot((x / W - s.radial_center[0]) / std::max(s.radial_radius[0], 0.001f),
                         (y / H - s.radial_center[1]) / std::max(s.radial_radius[1], 0.001f));
        } else if (s.radial) {
          // Without stops, the radial gradient reaches 1 on the ellipse that fits the picture.
          t = std::hypot((x - W / 2) / (W / 2), (y - H / 2) / (H / 2));
        } else {
          // Projects the pixel on the gradient direction and divides by the picture's half extent
          // that way, so opposite corners get about 0 and 1. At angle 0 and width 100, x = 75
          // gives 25 / 50 * 0.5 + 0.5 = 0.75.
          t = ((x - W / 2) * std::cos(a) + (y - H / 2) * std::sin(a)) /
                  std::max(std::fabs(std::cos(a)) * W / 2 + std::fabs(std::sin(a)) * H / 2, 1.0f) *
                  0.5f +
              0.5f;
        }
        t = std::clamp(t, 0.0f, 1.0f);
        if (s.stops.size() >= 2) {
          fc = gradient_color_at(s.stops, t);
        } else {
          for (int k = 0; k < 4; ++k)
            fc[k] = std::uint8_t(std::clamp(
                std::lround(s.fill_color[k] + (s.fill_color_end[k] - s.fill_color[k]) * t), 0L,
                255L));
        }
      }
      // The stroke is laid over the fill. An opaque fill under a half-covering opaque stroke gives
      // alpha 1 and an even mix; dividing by `al` below returns the colour to straight alpha.
      const float af = fc[3] / 255.0f * cf, as = s.stroke_color[3] / 255.0f * cs;
      const float al = as + af * (1 - as);
      if (al <= 0) continue;
      std::uint8_t* p = &pic.pixels[i * 4];
      for (int k = 0; k < 3; ++k)
        p[k] = std::uint8_t(std::clamp(
            std::lround((fc[k] * af * (1 - as) + s.stroke_color[k] * as) / al), 0L, 255L));
      p[3] = std::uint8_t(std::clamp(std::lround(al * 255), 0L, 255L));
    }
  return pic;
}

}  // namespace qm_engine::sprite
