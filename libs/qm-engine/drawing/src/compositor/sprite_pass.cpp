#include "compositor/sprite_pass.hpp"
#include "compositor/sprite_mirror.hpp"
#include "compositor/text_rows.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "qm/core/text/sip_hash.hpp"
#include "qm/engine/code/code_frame_cache.hpp"
#include "qm/engine/gpu/context.hpp"
#include "qm/engine/picture/animated.hpp"
#include "qm/engine/picture/picture.hpp"
#include "qm/engine/text/rendered_text.hpp"
#include "shaders/shader_library.hpp"

namespace qm_engine::compositor {

using namespace qm_engine::gpu;
using layers::TextLayer;

namespace {

template <class T>
void put(qm_core::text::SipHash13& h, const T& v) {
  h.write(reinterpret_cast<const unsigned char*>(&v), sizeof(v));
}
void put_text(qm_core::text::SipHash13& h, std::string_view s) {
  put(h, s.size());
  h.write(s);
}

draw_list::Vec4 v4(const std::array<float, 4>& a) { return {a[0], a[1], a[2], a[3]}; }

int blend_index(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f || value <= -2147483648.0f) return 0;
  const long m = std::lround(value);
  return m >= 1 && m <= 6 ? int(m) : 0;
}

}  // namespace

std::uint64_t sprite_source_key(const layers::SpriteSource& source) {
  qm_core::text::SipHash13 h;
  put(h, source.index());
  if (const auto* t = std::get_if<layers::TextSource>(&source)) {
    put(h, text::content_hash(t->spec));
    put(h, text::font_generation());
  } else if (const auto* p = std::get_if<layers::PathSource>(&source)) {
    const auto& s = p->path;
    put_text(h, s.path_data);
    put(h, s.stops.size());
    for (const auto& st : s.stops) {
      put(h, st.offset);
      put(h, st.color);
    }
    put_text(h, s.stroke_outline.value_or(""));
    put(h, s.stroke_outline.has_value());
    for (const auto* a : {&s.box_origin, &s.box_size, &s.radial_center, &s.radial_radius})
      put(h, *a);
    put(h, s.dash.has_value());
    put(h, s.dash.value_or(std::array<float, 2>{}));
    put(h, s.width);
    put(h, s.height);
    put(h, s.fill_color);
    put(h, s.fill_color_end);
    put(h, s.gradient_angle);
    put(h, s.stroke_color);
    put(h, s.stroke_width);
    put(h, s.stroke_align);
    put(h, int(s.stroke_join ? int(*s.stroke_join) : -1));
    put(h, int(s.stroke_cap ? int(*s.stroke_cap) : -1));
    put(h, s.radial);
    put(h, s.animated);
  } else if (const auto* i = std::get_if<layers::ImageSource>(&source)) {
    put_text(h, i->path);
    put(h, i->size);
    put(h, i->frame);
    put(h, i->time);
    struct stat st{};
    const bool found = ::stat(i->path.c_str(), &st) == 0;
    put(h, found);
    put(h, found ? std::int64_t(st.st_size) : 0);
    put(h, found ? std::int64_t(st.st_mtim.tv_sec) : 0);
    put(h, found ? std::int64_t(st.st_mtim.tv_nsec) : 0);
  }
  return h.finish();
}

std::vector<float> unit_start_times(const layers::WordAnimation& w, std::size_t n) {
  const float delay = w.timing[1], stagger = w.timing[3];
  std::vector<float> out(n);
  if (!w.unit_starts.empty()) {
    const std::size_t len = w.unit_starts.size();
    for (std::size_t i = 0; i < n; ++i)
      out[i] = i < len ? w.unit_starts[i]
                       : w.unit_starts.back() + float(i - len + 1) * std::max(stagger, 0.05f);
    return out;
  }
  using Order = qm_core::model::clip::StaggerOrder;
  std::vector<std::size_t> rank(n);
  if (w.start.order == Order::random) {
    // A fixed shuffle: the indices sorted by a hash of each.
    std::vector<std::size_t> by_hash(n);
    for (std::size_t i = 0; i < n; ++i) by_hash[i] = i;
    auto hash = [](std::size_t i) {
      return std::rotl(std::uint64_t(i + 1) * 0x9e3779b97f4a7c15ull, 17);
    };
    std::ranges::stable_sort(by_hash,
                             [&](std::size_t a, std::size_t b) { return hash(a) < hash(b); });
    for (std::size_t k = 0; k < n; ++k) rank[by_hash[k]] = k;
  }
  for (std::size_t i = 0; i < n; ++i) {
    float d = float(i);
    if (w.start.order == Order::reverse) d = float(n - 1 - i);
    if (w.start.order == Order::center) d = std::fabs(float(i) - float(n - 1) / 2);
    if (w.start.order == Order::random) d = float(rank[i]);
    out[i] = d * stagger + delay;
  }
  return out;
}

namespace {

// The pixels the instances may touch: each box, turned about its pivot, grown by its soft
// edges (smear, shadow blur) and a margin for the sampler's reach. A tilt, a warp or a number
// that isn't finite gives the whole plane.
std::array<float, 4> reach_of(std::span<const Placed> instances) {
  constexpr std::array<float, 4> everywhere{-3.4e38f, -3.4e38f, 3.4e38f, 3.4e38f};
  std::array<float, 4> out{3.4e38f, 3.4e38f, -3.4e38f, -3.4e38f};
  for (const Placed& q : instances) {
    const draw_list::Vec4& r = q.rect;
    if (q.pivot.z != 0 || q.pivot.w != 0 || q.warp.x != 0 || q.warp.y != 0 || q.warp.z != 0 ||
        q.warp.w != 0)
      return everywhere;
    const float grow = 4 + 3 * (std::fabs(q.params.z) + std::fabs(q.misc.x));
    float x0 = r.x, y0 = r.y, x1 = r.x + r.z, y1 = r.y + r.w;
    if (q.params.y != 0) {
      // Turned: inside the circle about the pivot through the farthest corner.
      const float dx = std::max(std::fabs(x0 - q.pivot.x), std::fabs(x1 - q.pivot.x));
      const float dy = std::max(std::fabs(y0 - q.pivot.y), std::fabs(y1 - q.pivot.y));
      const float radius = std::hypot(dx, dy);
      x0 = q.pivot.x - radius, x1 = q.pivot.x + radius, y0 = q.pivot.y - radius,
      y1 = q.pivot.y + radius;
    }
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
        !std::isfinite(grow))
      return everywhere;
    out = {std::min(out[0], x0 - grow), std::min(out[1], y0 - grow), std::max(out[2], x1 + grow),
           std::max(out[3], y1 + grow)};
  }
  return out;
}

// How far a unit has come in (0..1) or gone (0..1) when it moves from `start` for `duration`.
float progress(const qm_core::model::animation::Easing& easing, float t, float start,
               float duration) {
  if (!(duration > 0)) return t >= start ? 1.0f : 0.0f;
  return easing.apply(std::clamp((t - start) / duration, 0.0f, 1.0f));
}

// Smoothstep of u clamped to 0..1.
float smooth(float u) {
  u = std::clamp(u, 0.0f, 1.0f);
  return (3 - 2 * u) * u * u;
}

// Instances of an animated text's pieces: the boxes behind the active unit, the pieces
// themselves, and the outline and recolour copies on top.
struct PieceInstances {
  std::vector<Placed> boxes, main, extras;
  std::vector<float> along;  // where each main instance lies along the text, 0..1
};

// One instance per piece of an animated text, worked out in steps that share what they find:
// each unit's start, the unit being said and its pop, its neighbours stepping aside, the blur
// and dimming away from it, the rows lined up, then each piece placed with the active unit's
// copies.
struct PiecePlacing {
  using Box = std::array<float, 4>;  // left, top, right, bottom
  static constexpr Box kNoBox{3.4e38f, 3.4e38f, -3.4e38f, -3.4e38f};

  // A text that only sweeps a highlight shows every piece at rest.
  static const layers::WordAnimation& words_of(const TextLayer& l) {
    static const layers::WordAnimation at_rest{};
    return l.words ? *l.words : at_rest;
  }

  PiecePlacing(const TextLayer& layer, const TexturePieces& texture_pieces)
      : l(layer), w(words_of(layer)), pieces(texture_pieces), count(texture_pieces.rects.size()) {
    for (std::size_t i = 0; i < count; ++i)
      groups =
          std::max<std::size_t>(groups, i < pieces.groups.size() ? pieces.groups[i] + 1 : i + 1);
    starts = unit_start_times(w, groups);
    t = w.timing[0];
    duration = w.timing[2];
  }

  std::size_t group_of(std::size_t i) const {
    return i < pieces.groups.size() ? std::size_t(pieces.groups[i]) : i;
  }
  // The box round the pieces `in` takes.
  template <class In>
  Box box_of(In&& in) const {
    Box b = kNoBox;
    for (std::size_t i = 0; i < count; ++i)
      if (in(i)) {
        const auto& r = pieces.rects[i];
        b = {std::min(b[0], r[0]), std::min(b[1], r[1]), std::max(b[2], r[0] + r[2]),
             std::max(b[3], r[1] + r[3])};
      }
    return b;
  }
  std::size_t row_index(std::size_t i) const {
    return row_of[i] ? std::size_t(row_of[i] - w.rows.data()) : w.rows.size();
  }

  // The unit being said pops when it starts.
  void find_active() {
    const auto& au = w.active;
    if (au.mode == 2) return;
    for (std::size_t g = 0; g < groups; ++g)
      if (starts[g] <= t) active = g;
    if (active) {
      const qm_core::model::animation::Easing back{qm_core::model::animation::easing::BackOut{}};
      pop = 1 + (au.scale - 1) * back.apply(std::clamp((t - starts[*active]) / 0.12f, 0.0f, 1.0f));
    }
  }

  // Its neighbours on the line step aside by half of its growth.
  void step_aside() {
    shift.assign(count, 0.0f);
    if (!active || pop == 1) return;
    for (std::size_t j = 0; j < count; ++j) {
      if (group_of(j) != *active) continue;
      const auto& a = pieces.rects[j];
      const float grow = a[2] * (pop - 1), acx = a[0] + a[2] / 2;
      for (std::size_t i = 0; i < count; ++i) {
        const auto& r = pieces.rects[i];
        if (group_of(i) == *active || std::fabs(r[1] - a[1]) >= 0.5f) continue;
        shift[i] += acx <= r[0] + r[2] / 2 ? grow / 2 : -grow / 2;
      }
    }
  }

  // Away from the active unit, pieces blur at their edges and dim.
  void rest_away() {
    edge_blur.assign(count, {0.0f, 0.0f});
    dim.assign(count, 1.0f);
    const auto& au = w.active;
    if (au.mode == 2 || !(au.rest_blur > 0 || au.rest_opacity < 1) || groups == 0) return;
    const std::size_t g = active.value_or(0);
    Box focus = box_of([&](std::size_t i) { return group_of(i) == g; });
    if (active) {
      const Box from =
          *active > 0 ? box_of([&](std::size_t i) { return group_of(i) == *active - 1; }) : focus;
      const qm_core::model::animation::Easing glide{qm_core::model::animation::easing::EaseOut{}};
      const float k = glide.apply(std::clamp((t - starts[*active]) / 0.18f, 0.0f, 1.0f));
      if (from[0] <= from[2])
        for (std::size_t c = 0; c < 4; ++c) focus[c] = from[c] + (focus[c] - from[c]) * k;
    }
    if (!(focus[0] <= focus[2])) return;
    const float bx = (focus[0] + focus[2]) / 2, by = (focus[1] + focus[3]) / 2;
    const float hw = (focus[2] - focus[0]) / 2, hh = (focus[3] - focus[1]) / 2;
    const float reach = std::max(au.rest_reach, 1.0f);
    for (std::size_t i = 0; i < count; ++i) {
      const auto& r = pieces.rects[i];
      const float dy = std::max(std::fabs(r[1] + r[3] / 2 - by) - hh, 0.0f);
      auto away = [&](float x) { return std::hypot(std::max(std::fabs(x - bx) - hw, 0.0f), dy); };
      edge_blur[i] = {au.rest_blur * smooth(away(r[0]) / reach),
                      au.rest_blur * smooth(away(r[0] + r[2]) / reach)};
      dim[i] = 1 + (au.rest_opacity - 1) * smooth(away(r[0] + r[2] / 2) / reach);
    }
  }

  // Rows: ranges of words moved, turned, faded and blurred together. Letters and lines join
  // the row of the word they start in.
  void find_rows() {
    auto word_of = [&](std::size_t i) {
      return std::int64_t(i < pieces.words.size() ? std::size_t(pieces.words[i]) : group_of(i));
    };
    units.resize(count);
    quads.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      units[i] = word_of(i);
      const auto& r = pieces.rects[i];
      quads[i] = {r[0], r[1], r[2], r[3]};
    }
    for (const auto& row : w.rows) ranges.push_back({row.first_word, row.end_word});
    row_of.assign(count, nullptr);
    for (std::size_t i = 0; i < count; ++i)
      if (const auto k = text_pass::row_of_glyph(i, units, ranges)) row_of[i] = &w.rows[*k];
  }

  // Each row's box as laid out, then lined up against the biggest row (the tallest, then the
  // widest; the words in no row count as one row): left or right edges together, or just
  // before it. The block as a whole then moves back to where the text was centred.
  void line_up_rows() {
    row_boxes.resize(w.rows.size() + 1);
    const std::vector<text_pass::RowBox> laid =
        text_pass::row_boxes(quads, units, ranges, 0, w.rows.size());
    for (std::size_t k = 0; k < w.rows.size(); ++k)
      row_boxes[k] = laid[k].present ? Box{laid[k].x0, laid[k].y0, laid[k].x1, laid[k].y1} : kNoBox;
    row_boxes[w.rows.size()] = box_of([&](std::size_t i) { return row_index(i) == w.rows.size(); });
    row_shift.assign(w.rows.size() + 1, 0.0f);
    if (w.rows.empty()) return;
    const std::optional<std::size_t> big = biggest_row();
    if (!big) return;
    const Box& m = row_boxes[*big];
    // The biggest row and the words in no row stay; every other row moves by its alignment,
    // whose numbers (center, left, right, before) are the edge anchor's kinds.
    using Align = qm_core::model::clip::RowAlign;
    static_assert(std::uint8_t(Align::left) == 1 && std::uint8_t(Align::right) == 2 &&
                  std::uint8_t(Align::before) == 3);
    std::vector<text_pass::EdgePiece> lining(w.rows.size() + 1);
    for (std::size_t k = 0; k <= w.rows.size(); ++k) {
      const Box& b = row_boxes[k];
      lining[k].box = {b[0] <= b[2], b[0], b[1], b[2], b[3]};
      if (k < w.rows.size() && k != *big) lining[k].anchor.kind = w.rows[k].align;
    }
    const std::vector<text_pass::EdgeShift> lined_up =
        text_pass::edge_shifts({true, m[0], m[1], m[2], m[3]}, lining);
    Box before = m, after = m;
    for (std::size_t k = 0; k <= w.rows.size(); ++k) {
      const Box& b = row_boxes[k];
      if (b[0] > b[2]) continue;
      row_shift[k] = lined_up[k].dx;
      before = {std::min(before[0], b[0]), 0, std::max(before[2], b[2]), 0};
      after = {std::min(after[0], b[0] + row_shift[k]), 0, std::max(after[2], b[2] + row_shift[k]),
               0};
    }
    const float back = (before[0] + before[2]) / 2 - (after[0] + after[2]) / 2;
    for (std::size_t k = 0; k <= w.rows.size(); ++k) {
      row_shift[k] += back;
      row_boxes[k][0] += row_shift[k];
      row_boxes[k][2] += row_shift[k];
    }
  }
  std::optional<std::size_t> biggest_row() const {
    std::optional<std::size_t> big;
    for (std::size_t k = 0; k <= w.rows.size(); ++k) {
      const Box& b = row_boxes[k];
      if (b[0] > b[2]) continue;
      if (!big) {
        big = k;
        continue;
      }
      const Box& m = row_boxes[*big];
      const float h = b[3] - b[1], mh = m[3] - m[1];
      if (h > mh || (h == mh && b[2] - b[0] > m[2] - m[0])) big = k;
    }
    return big;
  }

  // What each piece takes from its row, the rows lined up as above.
  void take_row_values() {
    std::vector<text_pass::RowBox> lined(w.rows.size());
    std::vector<text_pass::RowLook> looks(w.rows.size());
    std::vector<text_pass::RowOffset> offsets(w.rows.size());
    for (std::size_t k = 0; k < w.rows.size(); ++k) {
      const Box& b = row_boxes[k];
      lined[k] = {b[0] <= b[2], b[0], b[1], b[2], b[3]};
      const layers::TextRowItem& row = w.rows[k];
      const auto edge = row.blur_edge == 1   ? text_pass::BlurEdge::left
                        : row.blur_edge == 2 ? text_pass::BlurEdge::right
                                             : text_pass::BlurEdge::all;
      looks[k] = {row.turn, row.blur, row.opacity, edge};
      offsets[k] = {row.x, row.y};
    }
    for (std::size_t i = 0; i < count; ++i) quads[i].x += row_shift[row_index(i)];
    by_row = text_pass::row_glyph_values(quads, 0, units, ranges, lined, looks, offsets, {});
  }

  // Where the layer puts its pieces: its scale, its centre and turn, and for letters on a path,
  // the path's layout about the box centre.
  struct Frame {
    float s = 0, cx = 0, cy = 0, cr = 1, sr = 0, bcx = 0, bcy = 0;
    std::optional<text::TextPathLayout> path;
  };
  Frame frame_of(const Placed& p, float margin_x) const {
    Frame f;
    f.s = std::max(l.scale, 0.0f);
    f.cx = p.rect.x + p.rect.z / 2;
    f.cy = p.rect.y + p.rect.w / 2;
    f.cr = std::cos(l.rotation);
    f.sr = std::sin(l.rotation);
    // Letters on a path sit at their distance along it, about the box centre, turned with it.
    if (l.text_path) f.path = text::text_path_layout(*l.text_path, pieces.rects, margin_x, f.s);
    f.bcx = l.position[0] + l.size[0] / 2;
    f.bcy = l.position[1] + l.size[1] / 2;
    return f;
  }

  // Piece i's instance: its unit's entrance and exit at the layer's clock, its row's move and
  // the blur and dimming away from the active unit, placed from the layer's common instance
  // `p`; none when it isn't seen.
  std::optional<Placed> place(std::size_t i, const Placed& p, const Frame& f, std::uint32_t tw,
                              std::uint32_t th) const {
    const auto& st = w.start;
    const float s = f.s, cx = f.cx, cy = f.cy, cr = f.cr, sr = f.sr;
    const std::size_t g = group_of(i);
    const float e = progress(w.easing, t, starts[g], duration);
    float x = 0;
    if (w.leave) {
      const auto& lv = *w.leave;
      const float leave_at = lv.clip_duration - lv.duration - float(groups - 1 - g) * lv.stagger;
      x = progress(lv.easing, t, leave_at, lv.duration);
    }
    const layers::TextRowItem* row = row_of[i];
    const float opacity =
        (1 - x) * ((1 - st.opacity) * e + st.opacity) * by_row[i].opacity * dim[i];
    if (!(opacity > 0.001f)) return std::nullopt;
    float scale = std::max((1 - st.scale) * e + st.scale, 0.0f);
    if (w.leave) scale *= (w.leave->scale - 1) * x + 1;
    if (active && g == *active) scale *= pop;
    float ox = st.offset[0] * (1 - e), oy = st.offset[1] * (1 - e);
    if (w.leave) {
      ox += w.leave->offset[0] * x;
      oy += w.leave->offset[1] * x;
    }
    const auto& r = pieces.rects[i];
    const auto& src = i < pieces.sources.size() ? pieces.sources[i] : r;
    // The piece's centre in the raster, moved (and turned with its row about the row's centre).
    float rx0 = r[0] + r[2] / 2 + shift[i] + row_shift[row_index(i)], ry0 = r[1] + r[3] / 2;
    float turn = 0;
    std::array<float, 2> edges = edge_blur[i];
    if (row) {
      const text_pass::GlyphRowValues& v = by_row[i];
      rx0 += v.dx;
      ry0 += v.dy;
      const float c = std::cos(v.rotation), sn = std::sin(v.rotation);
      const float dx = rx0 - v.pivot_x, dy = ry0 - v.pivot_y;
      rx0 = v.pivot_x + c * dx - sn * dy;
      ry0 = v.pivot_y + sn * dx + c * dy;
      turn = v.rotation;
      edges = {std::max(edges[0], v.left_blur), std::max(edges[1], v.right_blur)};
    }
    // Scaled with the layer and turned about the layer's centre.
    const float ux = p.rect.x + (rx0 + ox) * s - cx;
    const float uy = p.rect.y + (ry0 + oy) * s - cy;
    float px = cx + cr * ux - sr * uy, py = cy + sr * ux + cr * uy;
    if (f.path) {
      const auto at = text::place_piece(*f.path, r, shift[i]);
      const float ca = std::cos(at.angle), sa = std::sin(at.angle);
      const float lx = at.x + (ca * ox - sa * oy) * s, ly = at.y + (sa * ox + ca * oy) * s;
      px = f.bcx + cr * lx - sr * ly;
      py = f.bcy + sr * lx + cr * ly;
      turn += at.angle;
    }
    const float pw = src[2] * s * scale, ph = src[3] * s * scale;
    Placed q = p;
    q.rect = {px - pw / 2, py - ph / 2, pw, ph};
    q.params.x = opacity * p.params.x;
    q.params.y = l.rotation + turn + st.rotation * (1 - e);
    q.params.z =
        std::max(st.blur * (1 - e), 0.0f) + (w.leave ? w.leave->blur * x : 0.0f) + p.params.z;
    q.uv = {src[0] / float(tw), src[1] / float(th), (src[0] + src[2]) / float(tw),
            (src[1] + src[3]) / float(th)};
    q.warp_box = {r[0] / float(tw), r[1] / float(th), r[2] / float(tw), r[3] / float(th)};
    if (!l.warp && std::max(edges[0], edges[1]) > 0.05f)
      q.warp = {0, edges[0] * s, edges[1] * s, 0};
    const float rx = st.rotate_x * (1 - e), ry = st.rotate_y * (1 - e);
    q.pivot.z += rx;
    q.pivot.w += ry;
    // A unit that tilts in turns about its own centre.
    if (st.rotate_x != 0 || st.rotate_y != 0) {
      q.pivot.x = px;
      q.pivot.y = py;
    }
    return q;
  }

  // The active unit's piece `q`: a box behind it, an outline ring round it, its own colour on
  // top.
  void add_active(const Placed& q, float s, PieceInstances& out) const {
    const auto& au = w.active;
    if (au.box_color) {
      Placed b = q;
      const float h = q.rect.w;
      b.rect = {q.rect.x - 0.18f * h, q.rect.y - 0.04f * h, q.rect.z + 0.36f * h,
                q.rect.w + 0.08f * h};
      b.misc = {0.5f, 0, au.box_radius * s, 1};
      b.corners = {au.box_corners[0] * s, au.box_corners[1] * s, au.box_corners[2] * s,
                   au.box_corners[3] * s};
      b.tint = v4(*au.box_color);
      b.keep = {};
      out.boxes.push_back(b);
    }
    if (au.outline && au.outline_width > 0) {
      const float reach = au.outline_width * s;
      for (const auto& [n, k] : {std::pair{32, 1.0f}, std::pair{16, 0.66f}, std::pair{8, 0.33f}})
        for (int j = 0; j < n; ++j) {
          const float a = float(j) * 6.2831853f / float(n);
          Placed o = q;
          o.rect.x += reach * k * std::cos(a);
          o.rect.y += reach * k * std::sin(a);
          o.tint = v4(*au.outline);
          o.keep = {};
          out.extras.push_back(o);
        }
      if (au.mode == 0) out.extras.push_back(q);
    }
    if (au.mode == 1) {
      Placed c = q;
      c.tint = v4(au.color);
      out.extras.push_back(c);
    }
  }

  const TextLayer& l;
  const layers::WordAnimation& w;
  const TexturePieces& pieces;
  const std::size_t count;
  std::size_t groups = 0;
  std::vector<float> starts;  // each unit's start
  float t = 0, duration = 0;
  std::optional<std::size_t> active;
  float pop = 1;
  std::vector<float> shift;  // across, stepping aside for the active unit
  std::vector<std::array<float, 2>> edge_blur;  // left and right edges, away from it
  std::vector<float> dim;
  std::vector<std::int64_t> units;
  std::vector<text_pass::GlyphQuad> quads;
  std::vector<text_pass::RowRange> ranges;
  std::vector<const layers::TextRowItem*> row_of;
  std::vector<Box> row_boxes;  // then the words in no row
  std::vector<float> row_shift;
  std::vector<text_pass::GlyphRowValues> by_row;
};

// One instance per piece of an animated text, placed from the layer's common instance `p` (its
// whole-raster rectangle), in the steps above.
void place_pieces(const TextLayer& l, const Placed& p, std::uint32_t tw, std::uint32_t th,
                  const TexturePieces& pieces, float margin_x, PieceInstances& out) {
  PiecePlacing placing(l, pieces);
  placing.find_active();
  placing.step_aside();
  placing.rest_away();
  placing.find_rows();
  placing.line_up_rows();
  placing.take_row_values();
  const PiecePlacing::Frame frame = placing.frame_of(p, margin_x);
  for (std::size_t i = 0; i < placing.count; ++i) {
    const std::optional<Placed> q = placing.place(i, p, frame, tw, th);
    if (!q) continue;
    out.main.push_back(*q);
    const auto& r = pieces.rects[i];
    const float along = (r[0] + r[2] / 2) / std::max(float(tw), 1.0f);
    out.along.push_back(pieces.rtl ? 1 - along : along);
    if (placing.active && placing.group_of(i) == *placing.active)
      placing.add_active(*q, frame.s, out);
  }
}

}  // namespace

void place_layer(const TextLayer& l, std::uint32_t tw, std::uint32_t th, float px, float py,
                 std::vector<Placed>& out, const TexturePieces* pieces) {
  const float s = std::max(l.scale, 0.0f);
  const float w = l.size[0], h = l.size[1];
  float dw = w, dh = h;
  draw_list::Vec4 uv{0, 0, 1, 1};
  const bool text = std::holds_alternative<layers::TextSource>(l.source);
  const bool picture = std::holds_alternative<layers::ImageSource>(l.source);
  const bool pieced =
      text && (l.words || l.highlight || l.text_path) && pieces && !pieces->rects.empty();
  // Units drawn apart sit in a texture wider than their own layout; they are placed where that
  // layout puts them, so the text is aligned in its box as it is when drawn whole.
  const float laid_width = float(tw) - (pieced && !pieces->sources.empty()
                                            ? std::clamp(pieces->spread_width, 0.0f, float(tw))
                                            : 0.0f);
  if (text) {
    dw = laid_width;
    dh = float(th);
  } else if (picture) {
    const float cw = l.crop_size[0], ch = l.crop_size[1], ox = l.crop_origin[0],
                oy = l.crop_origin[1];
    const float pa = cw * float(tw) / std::max(ch * float(th), 1.0f), la = w / std::max(h, 1.0f);
    uv = {ox, oy, ox + cw, oy + ch};
    if (l.fit == 1) {
      if (la < pa) {
        dh = w / pa;
      } else {
        dw = h * pa;
      }
    } else if (l.fit == 0) {
      if (la < pa) {
        uv.x = ox + cw * (1 - la / pa) / 2;
        uv.z = ox + cw * (1 + la / pa) / 2;
      } else {
        uv.y = oy + ch * (1 - pa / la) / 2;
        uv.w = oy + ch * (1 + pa / la) / 2;
      }
    }
  }
  const float cr = std::cos(l.rotation), sr = std::sin(l.rotation);
  float cx = l.position[0] + w / 2, cy = l.position[1] + h / 2;
  if (text) {
    const float dy = (h - (float(th) - 2 * py)) * (std::clamp(l.v_align, 0.0f, 1.0f) - 0.5f);
    float dx = 0;
    if (l.align_in_box && l.h_align == 0) dx = (laid_width - 2 * px - w) / 2;
    if (l.align_in_box && l.h_align == 2) dx = (w - (laid_width - 2 * px)) / 2;
    cx += (cr * dx - sr * dy) * s;
    cy += (sr * dx + cr * dy) * s;
  }
  // Motion across the frame in the layer's own axes.
  const float mx = cr * l.motion[0] + sr * l.motion[1], my = -sr * l.motion[0] + cr * l.motion[1];
  float blur = std::max(l.smear, 0.0f), direction = 0;
  if (std::hypot(mx, my) > 0.5f) {
    const float mx2 = mx + 2 * std::max(l.smear, 0.0f);
    blur = std::hypot(mx2, my) / 2;
    direction = std::atan2(my, mx2) + 10;
  }
  const float W = dw * s, H = dh * s;
  const float fx = (l.focus_point[0] - 0.5f) * W, fy = (l.focus_point[1] - 0.5f) * H;
  Placed p{};
  p.rect = {cx - W / 2, cy - H / 2, W, H};
  p.params = {std::min(l.opacity, 1.0f), l.rotation, blur, std::clamp(l.reveal, 0.0f, 1.0f)};
  const auto pivot =
      l.pivot.value_or(std::array<float, 2>{l.position[0] + w / 2, l.position[1] + h / 2});
  p.pivot = {pivot[0], pivot[1], l.tilt[0], l.tilt[1]};
  p.uv = uv;
  if (l.tint) p.tint = v4(*l.tint);
  p.misc = {0, picture ? 1.0f : 0.0f, l.corner_radius * s, 0};
  p.mask_box = v4(l.mask_box);
  p.mask = v4(l.mask);
  p.focus = {cr * fx - sr * fy, sr * fx + cr * fy, l.lens_focus, direction};
  if (l.warp) p.warp = v4(*l.warp);
  p.warp_box = {0, 0, 1, 1};
  p.corners = {l.corners[0] * s, l.corners[1] * s, l.corners[2] * s, l.corners[3] * s};
  for (std::size_t i = 0; i < 4; ++i) (&p.keep.x)[i] = float(l.keep_colors[i]);
  PieceInstances made;
  if (pieced) {
    place_pieces(l, p, tw, th, *pieces, px, made);
  } else {
    made.main.push_back(p);
    made.along.push_back(0.5f);
  }
  if (l.mirror_h || l.mirror_v) {
    const float mx0 = l.position[0] + w / 2, my0 = l.position[1] + h / 2;
    for (auto* list : {&made.boxes, &made.main, &made.extras})
      mirror_instances(*list, mx0, my0, l.rotation, l.mirror_h, l.mirror_v);
  }
  const auto& main = made.main;
  // A highlight sweeping along the text: a tinted copy over each instance it reaches, a band
  // that passes or (kept) a fill that stays behind it.
  std::vector<Placed> highlights;
  if (l.highlight && text) {
    const auto& hl = *l.highlight;
    const float half = std::max(hl.width * 0.5f, 0.01f);
    for (std::size_t i = 0; i < main.size(); ++i) {
      const float g = made.along[i];
      float k = 0;
      if (hl.keep) {
        k = std::clamp((hl.position - g) / half + 0.5f, 0.0f, 1.0f);
      } else {
        const float u = std::min(std::fabs(g - hl.position) / half, 1.0f);
        k = 1 - (3 - 2 * u) * u * u;
      }
      if (!(k > 0.004f)) continue;
      Placed h = main[i];
      h.tint = {hl.color[0], hl.color[1], hl.color[2], k};
      highlights.push_back(h);
    }
  }
  const std::size_t start = out.size();
  if (l.drop_shadow && l.drop_shadow->color[3] > 0)
    for (const Placed& m : main) {
      Placed sh = m;
      const auto& d = *l.drop_shadow;
      sh.rect.x += d.offset[0];
      sh.rect.y += d.offset[1];
      sh.pivot.x += d.offset[0];
      sh.pivot.y += d.offset[1];
      sh.tint = v4(d.color);
      sh.keep = {};
      sh.misc.x = std::max(d.blur, 0.0f);
      sh.misc.w = (picture ? 1.0f : 0.0f) + (m.misc.w >= 1.5f ? m.misc.w : 0.0f);
      out.push_back(sh);
    }
  out.insert(out.end(), made.boxes.begin(), made.boxes.end());
  out.insert(out.end(), main.begin(), main.end());
  out.insert(out.end(), made.extras.begin(), made.extras.end());
  out.insert(out.end(), highlights.begin(), highlights.end());
  if (l.light)
    for (std::size_t i = start; i < out.size(); ++i) {
      out[i].tint = {};
      out[i].keep = {-1, l.light->distance, l.light->span, l.light->material};
    }
}

std::expected<std::unique_ptr<TextPass>, std::string> TextPass::create(Device& dev,
                                                                       TextureFormat format,
                                                                       Buffer globals,
                                                                       Sampler sampler) {
  std::unique_ptr<TextPass> pass(new TextPass());
  pass->device_ = &dev;
  pass->globals_ = globals;
  pass->sampler_ = sampler;
  pass->module_ = {&dev, gpu_shader_module(dev, "text", shaders::module_source("sprite"))};
  const BindGroupLayoutEntry entries[] = {
      {shader_stage::Vertex | shader_stage::Fragment, BindingType::UniformBuffer},
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Sampler},
      {shader_stage::Fragment, BindingType::UniformBuffer},
      {shader_stage::Fragment, BindingType::Texture3D}};
  pass->layout_ = {&dev, gpu_bind_group_layout(dev, entries)};
  // The frame behind a text matte: its size, the copy and its sampler.
  const BindGroupLayoutEntry behind[] = {{shader_stage::Fragment, BindingType::UniformBuffer},
                                         {shader_stage::Fragment, BindingType::Texture2D},
                                         {shader_stage::Fragment, BindingType::Sampler}};
  pass->matte_layout_ = {&dev, gpu_bind_group_layout(dev, behind)};
  // Layers without a colour table read this one texel with a LUT strength of 0.
  pass->identity_lut_ = {
      &dev, dev.create_texture({.label = "lut",
                                .width = 1,
                                .height = 1,
                                .depth = 1,
                                .format = TextureFormat::Rgba16Float,
                                .usage = texture_usage::TextureBinding | texture_usage::CopyDst,
                                .dimension = TextureDimension::D3})};
  const std::uint16_t texel[4] = {0, 0, 0, 0x3c00};
  dev.write_texture(pass->identity_lut_.get(), std::as_bytes(std::span(texel)), 8, 1, 1, 1);
  pass->identity_lut_view_ = {&dev, dev.create_view(pass->identity_lut_.get())};
  pass->neutral_grade_ = {&dev,
                          dev.create_buffer({"neutral sprite grade", sizeof(layers::PictureGrade),
                                             buffer_usage::Uniform | buffer_usage::CopyDst})};
  const std::array<std::byte, sizeof(layers::PictureGrade)> zeros{};
  dev.write_buffer(pass->neutral_grade_.get(), 0, zeros);
  VertexBufferLayout instances{sizeof(Placed), VertexStep::Instance, {}};
  for (std::uint32_t i = 0; i < 13; ++i)
    instances.attributes.push_back({i * 16, i < 9 ? i : i + 3});
  const BindGroupLayout layouts[] = {pass->layout_.get()};
  auto plain = gpu_render_pipeline(dev, pass->module_.get(), "text_vs", "text_fs", layouts, format,
                                   kStraightOver, {&instances, 1});
  if (!plain) return std::unexpected(plain.error());
  pass->plain_ = *plain;
  pass->pipelines_.emplace_back(&dev, *plain);
  auto lean = gpu_render_pipeline(dev, pass->module_.get(), "text_vs", "text_fs_lean", layouts,
                                  format, kStraightOver, {&instances, 1});
  if (!lean) return std::unexpected(lean.error());
  pass->lean_ = *lean;
  pass->pipelines_.emplace_back(&dev, *lean);
  const auto states = blend_mode_states(kBlendModeColors);
  auto blends = text_blend_pipelines(dev, pass->module_.get(), layouts, format, states, instances);
  if (!blends) return std::unexpected(blends.error());
  for (std::size_t i = 0; i < 6; ++i)
    pass->pipelines_.emplace_back(&dev, pass->blend_[i] = (*blends)[i]);
  const BindGroupLayout matte_layouts[] = {pass->layout_.get(), pass->matte_layout_.get()};
  auto matte = gpu_render_pipeline(dev, pass->module_.get(), "text_vs", "text_matte_fs",
                                   matte_layouts, format, kStraightOver, {&instances, 1});
  if (!matte) return std::unexpected(matte.error());
  pass->matte_ = *matte;
  pass->pipelines_.emplace_back(&dev, *matte);
  // Skinned pictures: the instances as above, and each mesh's rest vertices (texture point,
  // bone indices, weights) on locations 9-11; the bone palette in group 1.
  const BindGroupLayoutEntry palette[] = {{shader_stage::Vertex, BindingType::UniformBuffer}};
  pass->skin_layout_ = {&dev, gpu_bind_group_layout(dev, palette)};
  // The skinned points do not grow for soft edges, so the instance's focus row goes unread.
  VertexBufferLayout skin_instances = instances;
  std::erase_if(skin_instances.attributes,
                [](const VertexAttribute& a) { return a.location == 8; });
  const VertexBufferLayout skin_buffers[] = {
      skin_instances, {48, VertexStep::Vertex, {{0, 9}, {16, 10}, {32, 11}}}};
  const BindGroupLayout skin_layouts[] = {pass->layout_.get(), pass->skin_layout_.get()};
  auto skinned = gpu_render_pipeline(dev, pass->module_.get(), "skin_vs", "text_fs", skin_layouts,
                                     format, kStraightOver, skin_buffers);
  if (!skinned) return std::unexpected(skinned.error());
  pass->skinned_ = *skinned;
  pass->pipelines_.emplace_back(&dev, *skinned);
  pass->ensure_capacity(kInitialInstances);
  return pass;
}

std::array<SkinBone, kSkinBones> skin_palette(std::span<const std::array<float, 6>> bones) {
  std::array<SkinBone, kSkinBones> out{};
  for (std::size_t i = 0; i < std::min(bones.size(), kSkinBones); ++i) {
    const auto& b = bones[i];
    out[i] = {{b[0], b[2], b[4], 0}, {b[1], b[3], b[5], 0}};
  }
  return out;
}

bool TextPass::prepare_skin(const layers::SpriteMesh& mesh, std::uint32_t layer_index) {
  // A hash of the rest geometry: it only tells whether the buffers still hold this mesh.
  qm_core::text::SipHash13 h;
  put(h, mesh.vertices.size());
  for (const auto& v : mesh.vertices) {
    put(h, v.uv);
    put(h, v.bones);
    put(h, v.weights);
  }
  put(h, mesh.triangles.size());
  for (const std::uint32_t t : mesh.triangles) put(h, t);
  const std::uint64_t hash = h.finish();
  const std::size_t corners = mesh.triangles.size() / 3 * 3;
  if (corners == 0) return false;
  Skin& skin = skins_[SkinKey{mesh.key[0], mesh.key[1], layer_index}];
  if (!skin.rest || skin.hash != hash) {
    // Indices past the vertices read the first one; the scene's rig check keeps them inside.
    std::vector<float> rest;
    rest.reserve(corners * 12);
    for (std::size_t i = 0; i < corners; ++i) {
      const std::uint32_t at = mesh.triangles[i];
      const auto& v = at < mesh.vertices.size() ? mesh.vertices[at] : mesh.vertices.front();
      rest.insert(rest.end(),
                  {v.uv[0], v.uv[1], 0, 0, float(v.bones[0]), float(v.bones[1]), float(v.bones[2]),
                   float(v.bones[3]), v.weights[0], v.weights[1], v.weights[2], v.weights[3]});
    }
    skin.rest = {device_, device_->create_buffer({"skin rest vertices", rest.size() * sizeof(float),
                                                  buffer_usage::Vertex | buffer_usage::CopyDst})};
    device_->write_buffer(skin.rest.get(), 0, std::as_bytes(std::span(rest)));
    skin.palette = {device_,
                    device_->create_buffer({"skin palette", sizeof(SkinBone) * kSkinBones,
                                            buffer_usage::Uniform | buffer_usage::CopyDst})};
    skin.group = {
        device_,
        device_->create_bind_group(
            {"skin palette", skin_layout_.get(), {{0, BufferBinding{skin.palette.get(), 0, 0}}}})};
    skin.vertices = std::uint32_t(corners);
    skin.hash = hash;
  }
  const auto palette = skin_palette(mesh.bones);
  device_->write_buffer(skin.palette.get(), 0, std::as_bytes(std::span(palette)));
  skin.last_used = frame_;
  return true;
}

TextPass::~TextPass() = default;

void TextPass::ensure_capacity(std::size_t needed) {
  if (needed <= capacity_) return;
  std::uint64_t cap = std::max<std::uint64_t>(capacity_, kInitialInstances);
  while (cap < needed) cap *= 2;
  // The old buffer may still be read by the last submitted frame: keep it a little longer.
  if (instances_) retired_.emplace_back(frame_, std::move(instances_));
  instances_ = {device_, device_->create_buffer({"sprite instances", cap * sizeof(Placed),
                                                 buffer_usage::Vertex | buffer_usage::CopyDst})};
  capacity_ = cap;
}

const TextPass::Entry* TextPass::texture_for(const layers::SpriteSource& source,
                                             std::uint64_t key) {
  if (auto it = textures_.find(key); it != textures_.end()) return &it->second;
  if (failed_.contains(key)) return nullptr;
  std::vector<std::uint8_t> pixels;
  std::uint32_t w = 0, h = 0;
  float mx = 0, my = 0;
  bool changing = false, pooled = false;
  std::shared_ptr<const sprite::Picture> shared;  // a frame held by the shared picture cache
  TexturePieces pieces;
  if (const auto* t = std::get_if<layers::TextSource>(&source)) {
    if (!text_system_) text_system_.emplace(text::new_font_system());
    text::ensure_builtin_fonts(*text_system_, t->spec);
    auto r = text::render_text(*text_system_, t->spec, true);
    pixels = std::move(r.pixels);
    w = r.width;
    h = r.height;
    mx = float(r.margin_x);
    my = float(r.margin_y);
    pieces.rects = std::move(r.unit_rects);
    pieces.groups = std::move(r.unit_ids);
    if (r.unit_words.size() == pieces.rects.size()) pieces.words = std::move(r.unit_words);
    if (r.spread_rects.size() == pieces.rects.size()) {
      pieces.sources = std::move(r.spread_rects);
      pieces.spread_width = float(r.spread_width);
    }
    pieces.rtl = r.rtl;
  } else if (const auto* p = std::get_if<layers::PathSource>(&source)) {
    auto pic = sprite::render_path_sprite(p->path);
    if (!pic) {
      failed_.insert(key);
      return nullptr;
    }
    pixels = std::move(pic->pixels);
    w = pic->width;
    h = pic->height;
    changing = pooled = p->path.animated;
  } else if (const auto* i = std::get_if<layers::ImageSource>(&source)) {
    // An animated picture's frames come from the shared cache of decoded frames and a video's
    // from its open reader; a still is kept once at its own size and reduced here to the size
    // drawn (the pass samples without mip levels). A picture that changes from frame to frame
    // recycles its textures.
    const std::uint32_t size = std::max<std::uint32_t>(i->size, 16);
    picture_cache::prepare(i->path);
    changing = picture_changes_over_time(i->path);
    // A code layer's frames come decoded ahead from their own cache.
    if (changing) shared = code::code_layer_picture(i->path, i->time, size);
    if (changing && !shared)
      shared = animated::probe(i->path) ? picture_cache::frame(i->path, size, i->frame)
                                        : picture_cache::video_frame(i->path, size, i->time);
    if (shared) {
      w = shared->width;
      h = shared->height;
    } else if (auto still = changing ? nullptr : picture_cache::still(i->path)) {
      if (std::max(still->width, still->height) <= size) {
        shared = std::move(still);
        w = shared->width;
        h = shared->height;
      } else {
        sprite::Picture pic = sprite::fit_picture(*still, size);
        pixels = std::move(pic.pixels);
        w = pic.width;
        h = pic.height;
      }
    } else if (auto pic = sprite::load_picture(i->path, size)) {
      pixels = std::move(pic->pixels);
      w = pic->width;
      h = pic->height;
    } else {
      failed_.insert(key);
      return nullptr;
    }
  } else {
    return nullptr;
  }
  const std::vector<std::uint8_t>& data = shared ? shared->pixels : pixels;
  if (w > kMaxTextureDimension2D || h > kMaxTextureDimension2D ||
      data.size() < std::size_t(w) * h * 4) {
    failed_.insert(key);
    return nullptr;
  }
  Entry e;
  e.width = w;
  e.height = h;
  e.margin_x = mx;
  e.margin_y = my;
  e.pieces = std::move(pieces);
  e.host = shared;
  e.texture = texture_of_size(std::max(w, 1u), std::max(h, 1u), changing);
  if (w > 0 && h > 0) {
    device_->write_texture(e.texture.get(), std::as_bytes(std::span(data)), w * 4, w, h);
  } else {
    const std::uint8_t clear[4] = {0, 0, 0, 0};
    device_->write_texture(e.texture.get(), std::as_bytes(std::span(clear)), 4, 1, 1);
  }
  // A changing drawing's pixels go back to the raster pool for its next frame.
  if (pooled) sprite::return_raster_buffer(std::move(pixels));
  e.view = {device_, device_->create_view(e.texture.get())};
  e.bind_group = {device_,
                  device_->create_bind_group({"sprite",
                                              layout_.get(),
                                              {{0, BufferBinding{globals_, 0, 0}},
                                               {1, e.view.get()},
                                               {2, sampler_},
                                               {3, BufferBinding{neutral_grade_.get(), 0, 0}},
                                               {4, identity_lut_view_.get()}}})};
  e.last_used = frame_;
  Entry* made = &textures_.insert_or_assign(key, std::move(e)).first->second;
  if (changing) {
    changing_.push_back(key);
    retire_changing();
  }
  return made;
}

Owned<Texture> TextPass::texture_of_size(std::uint32_t w, std::uint32_t h, bool changing) {
  if (changing) {
    const auto spare = std::ranges::find_if(
        spares_, [&](const Spare& s) { return s.width == w && s.height == h; });
    if (spare != spares_.end()) {
      Owned<Texture> texture = std::move(spare->texture);
      *spare = std::move(spares_.back());
      spares_.pop_back();
      return texture;
    }
  }
  ++textures_made_;
  return {device_, device_->create_texture(
                       {.label = "sprite",
                        .width = w,
                        .height = h,
                        .format = TextureFormat::Rgba8Unorm,
                        .usage = texture_usage::CopyDst | texture_usage::TextureBinding})};
}

// Past the newest few, changing drawings that this frame no longer shows leave the cache and
// their textures become spares.
void TextPass::retire_changing() {
  while (changing_.size() > kChangingKept) {
    const auto it = textures_.find(changing_.front());
    if (it != textures_.end()) {
      if (it->second.last_used >= frame_) break;
      Spare spare{std::move(it->second.texture), std::max(it->second.width, 1u),
                  std::max(it->second.height, 1u)};
      textures_.erase(it);
      spares_.push_back(std::move(spare));
      if (spares_.size() > kSpares) spares_.resize(kSpares);
    }
    changing_.pop_front();
  }
}

void TextPass::trim_textures() {
  if (textures_.size() <= kCacheSize) return;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> uses;
  for (const auto& [key, e] : textures_) uses.emplace_back(e.last_used, key);
  std::ranges::sort(uses);
  std::size_t excess = textures_.size() - kCacheSize;
  // Entries this frame draws stay, even when the frame alone holds more than the cache size.
  for (const auto& [used, key] : uses) {
    if (excess == 0 || used == frame_) break;
    textures_.erase(key);
    --excess;
  }
}

std::vector<SpriteDraw> TextPass::prepare(std::span<const draw_list::Sprite> sprites,
                                          LutTextures* luts) {
  ++frame_;
  std::erase_if(retired_, [this](const auto& r) { return r.first + 2 < frame_; });
  std::erase_if(graded_, [this](const Graded& g) { return g.frame + 2 < frame_; });
  std::vector<Placed> placed;
  std::vector<SpriteDraw> draws;
  draws.reserve(sprites.size());
  for (const draw_list::Sprite& sp : sprites) {
    SpriteDraw d;
    d.blend = sp.blend;
    d.layer_index = std::uint32_t(draws.size());
    const TextLayer* l = sp.layer.get();
    if (!l || layers::source_empty(l->source) || !(l->opacity > 0)) {
      draws.push_back(d);
      continue;
    }
    d.key = sprite_source_key(l->source);
    auto* entry = const_cast<Entry*>(texture_for(l->source, d.key));
    if (!entry) {
      draws.push_back(d);
      continue;
    }
    entry->last_used = frame_;
    d.first = std::uint32_t(placed.size());
    place_layer(*l, entry->width, entry->height, entry->margin_x, entry->margin_y, placed,
                &entry->pieces);
    d.count = std::uint32_t(placed.size()) - d.first;
    // An ungraded picture's looks are all neutral: the lean entry draws it as the full one does.
    const bool looks =
        std::holds_alternative<layers::ImageSource>(l->source) && (l->grade || !lean_pictures);
    d.lean = std::all_of(placed.begin() + d.first, placed.end(), [&](const Placed& q) {
      return !(q.misc.x > 0) && !(looks && q.misc.y > 0.5f) && !(q.misc.w > 0.5f) && q.mask.x <= 0;
    });
    for (std::size_t i = d.first; i < placed.size(); ++i) {
      if (placed[i].misc.x > 0) continue;
      const draw_list::Vec4& r = placed[i].rect;
      d.bounds = {std::min(d.bounds[0], r.x), std::min(d.bounds[1], r.y),
                  std::max(d.bounds[2], r.x + r.z), std::max(d.bounds[3], r.y + r.w)};
    }
    d.reach = reach_of(std::span(placed).subspan(d.first, d.count));
    d.skip = d.count == 0;
    if (l->grade && std::holds_alternative<layers::ImageSource>(l->source) && !d.skip) {
      Graded g;
      g.frame = frame_;
      g.buffer = {device_, device_->create_buffer({"sprite grade", sizeof(layers::PictureGrade),
                                                   buffer_usage::Uniform | buffer_usage::CopyDst})};
      // The grade's colour table when it loads, at its own points per side; else none.
      layers::PictureGrade grade = *l->grade;
      TextureView lut = identity_lut_view_.get();
      if (l->lut && luts && luts->ensure(*l->lut)) {
        lut = luts->view(*l->lut);
        grade.tone[2] = float(luts->points(*l->lut));
      } else {
        grade.tone[1] = 0;
      }
      device_->write_buffer(g.buffer.get(), 0, std::as_bytes(std::span(&grade, 1)));
      g.bind_group = {device_,
                      device_->create_bind_group({"sprite",
                                                  layout_.get(),
                                                  {{0, BufferBinding{globals_, 0, 0}},
                                                   {1, entry->view.get()},
                                                   {2, sampler_},
                                                   {3, BufferBinding{g.buffer.get(), 0, 0}},
                                                   {4, lut}}})};
      d.graded = g.bind_group.get();
      graded_.push_back(std::move(g));
    }
    if (l->mesh && !d.skip && prepare_skin(*l->mesh, d.layer_index)) {
      d.skinned = true;
      d.mesh_key = l->mesh->key;
    }
    if (entry->host && d.count == 1 && !d.skinned && !d.graded && blend_index(d.blend) == 0 &&
        lays_as_texels(placed[d.first], entry->width, entry->height))
      d.texels = {entry->host, std::int32_t(placed[d.first].rect.x),
                  std::int32_t(placed[d.first].rect.y)};
    draws.push_back(d);
  }
  // A mesh not drawn for two frames gives its buffers back.
  std::erase_if(skins_, [this](const auto& s) { return s.second.last_used + 2 < frame_; });
  // A frame with more instances than the buffer holds grows it rather than dropping layers.
  ensure_capacity(placed.size());
  if (!placed.empty()) device_->write_buffer(instances_.get(), 0, std::as_bytes(std::span(placed)));
  trim_textures();
  return draws;
}

void TextPass::bind_behind(Texture copy, Buffer size) {
  if (behind_group_ && behind_texture_ == copy) return;
  behind_group_.reset();
  behind_view_ = {device_, device_->create_view(copy)};
  behind_group_ = {
      device_, device_->create_bind_group(
                   {"text matte",
                    matte_layout_.get(),
                    {{0, BufferBinding{size, 0, 16}}, {1, behind_view_.get()}, {2, sampler_}}})};
  behind_texture_ = copy;
}

void TextPass::draw_layer(CommandList& list, const std::vector<SpriteDraw>& draws,
                          std::size_t index, bool matte) const {
  if (index >= draws.size()) return;
  const SpriteDraw& d = draws[index];
  if (d.skip || d.count == 0) return;
  const auto it = textures_.find(d.key);
  if (it == textures_.end()) return;
  if (matte && !behind_group_) return;
  if (d.skinned && !matte)
    if (const auto skin = skins_.find(SkinKey{d.mesh_key[0], d.mesh_key[1], d.layer_index});
        skin != skins_.end()) {
      list.push(cmd::SetPipeline{skinned_});
      list.push(cmd::SetBindGroup{0, d.graded ? d.graded : it->second.bind_group.get(), {}});
      list.push(cmd::SetBindGroup{1, skin->second.group.get(), {}});
      list.push(cmd::SetVertexBuffer{0, instances_.get(), 0});
      list.push(cmd::SetVertexBuffer{1, skin->second.rest.get(), 0});
      list.push(cmd::Draw{skin->second.vertices, d.count, 0, d.first});
      return;
    }
  const int mode = blend_index(d.blend);
  list.push(cmd::SetPipeline{matte ? matte_ : mode ? blend_[mode - 1] : d.lean ? lean_ : plain_});
  list.push(cmd::SetBindGroup{0, d.graded ? d.graded : it->second.bind_group.get(), {}});
  if (matte) list.push(cmd::SetBindGroup{1, behind_group_.get(), {}});
  list.push(cmd::SetVertexBuffer{0, instances_.get(), 0});
  list.push(cmd::Draw{6, d.count, 0, d.first});
}

}  // namespace qm_engine::compositor
