/*
 * Converts layers from one canvas shape to another by turning their fractions into old pixels,
 * mapping those, and dividing by the new canvas size. In the keeping mode, keep_placements unites
 * the boxes of the clips that share a unit key, place_by_thirds finds one placement for the whole
 * box, and refit applies it to each clip, so a group moves and shrinks together. reformat_changes
 * works on copies and returns changes, while reflow_for_aspect edits a project that already has
 * its new aspect. changes_between can then express such an edit as changes to clips and stack.
 */
#include "logic/reformat.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::logic::reformat {

namespace {

using commands::project::project_reformat::ReformatFit;
using model::animation::AnimProp;
using model::clip::Clip;
using model::clip::ClipContent;
using model::clip::TrackKind;
using model::project::Aspect;
using model::project::Project;

constexpr float kShortSide = 1080;
// The text width is an estimate from the character count, with no font measured: 10 characters at
// size 100 without tracking make 560 px on a canvas with a short side of 1080.
constexpr float kAdvancePerSize = 0.56f;

// The characters (Unicode scalar values) of the longest line.
std::size_t longest_line(std::string_view text) {
  std::size_t best = 0;
  std::size_t line = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const char32_t c = text::utf8::next(text, at);
    if (c == U'\n') {
      line = 0;
      continue;
    }
    best = std::max(best, ++line);
  }
  return best;
}

const ClipContent::Text* text_of(const Clip& clip) {
  return clip.content ? std::get_if<ClipContent::Text>(&*clip.content) : nullptr;
}

// Layers larger than the frame count too. They are left out of refits because, kept as fractions,
// they still cover the canvas in its new shape.
bool covers_canvas(const model::clip::Transform& t) {
  return t.x <= 0.001f && t.y <= 0.001f && t.width >= 0.999f && t.height >= 0.999f;
}

bool eligible(const Clip& clip) {
  return (model::timeline::is_visual_track(clip.track) || text_of(clip) != nullptr) &&
         !covers_canvas(clip.transform);
}

float map_x(const Placement& p, float px) { return p.new_left + (px - p.old_left) * p.scale; }
float map_y(const Placement& p, float px) { return p.new_top + (px - p.old_top) * p.scale; }

// Text keeps its words in view: the box hugs the mapped text by its alignment, never narrower
// than the text and never past the nearer canvas edge it grows towards.
void refit_text_box(model::clip::Transform& t, const ClipContent::Text& text, const Box& est,
                    const Placement& p, float w1, float scaled_width) {
  const float e1 = map_x(p, est.left);
  const float e2 = map_x(p, est.right);
  const float ew = e2 - e1;
  const float wide = std::max(scaled_width, ew);
  float left = 0;
  float width = 0;
  switch (text.align) {
    case model::clip::TextAlign::left:
      left = e1;
      // Grows to the right, up to the canvas edge. With e1 at 200, text 300 wide, a scaled box of
      // 900 and a canvas of 1080, the width is 880.
      width = std::max(std::min(wide, w1 - e1), ew);
      break;
    case model::clip::TextAlign::right:
      width = std::max(std::min(wide, e2), ew);
      left = e2 - width;
      break;
    case model::clip::TextAlign::center: {
      const float mid = (e1 + e2) / 2;
      // The nearer edge limits both halves, so that the middle stays put. With the middle at 300,
      // a wanted width of 800 and a canvas of 1080, half is 300 and the box runs from 0 to 600.
      const float half = std::max(std::min(wide / 2, std::min(mid, w1 - mid)), ew / 2);
      left = mid - half;
      width = 2 * half;
      break;
    }
  }
  // A unit shrunk into the title-safe area keeps its text boxes inside it too.
  if (p.inset > 0) {
    float lo = std::max(left, p.inset);
    float hi = std::min(left + width, w1 - p.inset);
    if (text.align == model::clip::TextAlign::center) {
      // Narrowed evenly, so that the words stay centred where they were.
      const float cut = std::max(lo - left, left + width - hi);
      // The larger overhang is taken off both sides: a box from 0 to 600 with an inset of 54
      // becomes 54 to 546.
      lo = left + cut;
      hi = left + width - cut;
    }
    // The words come before the margin: a box that would become narrower than its text is left as
    // it was.
    if (hi - lo >= ew) {
      left = lo;
      width = hi - lo;
    }
  }
  t.x = left / w1;
  t.width = width / w1;
}

void refit(Clip& c, const Placement& p, float w0, float h0, float w1, float h1, bool keep) {
  auto& t = c.transform;
  // Both are read before the transform changes. A layer that spans one axis, such as a side bar,
  // is made to span it again on the new canvas.
  const bool full_height = t.y <= 0.001f && t.height >= 0.999f;
  const bool full_width = t.x <= 0.001f && t.width >= 0.999f;
  const float s = p.scale;
  // The text refit works from the old box.
  const auto* text = keep ? text_of(c) : nullptr;
  const Box est = text ? clip_box(c, w0, h0) : Box{};
  const float scaled_width = t.width * w0 * s;

  t.x = map_x(p, t.x * w0) / w1;
  t.y = map_y(p, t.y * h0) / h1;
  t.width = t.width * w0 * s / w1;
  t.height = t.height * h0 * s / h1;
  if (full_height) {
    t.y = 0;
    t.height = 1;
  }
  if (full_width) {
    t.x = 0;
    t.width = 1;
  }
  // Has to follow the lines above, because it sets x and width anew, also for a box that spanned
  // the whole width.
  if (text) refit_text_box(t, *text, est, p, w1, scaled_width);

  for (auto& k : c.keyframes) {
    switch (k.property) {
      case AnimProp::X:
        k.value = map_x(p, k.value * w0) / w1;
        break;
      case AnimProp::Y:
        k.value = map_y(p, k.value * h0) / h1;
        break;
      case AnimProp::Width:
        k.value = k.value * w0 * s / w1;
        break;
      case AnimProp::Height:
        k.value = k.value * h0 * s / h1;
        break;
      // Scaled directly, with no canvas side in the sum, like the text size and stroke widths
      // below.
      case AnimProp::Blur:
      case AnimProp::Z:
      case AnimProp::Shake:
      case AnimProp::BlurRampAmount:
        k.value *= s;
        break;
      default:
        break;
    }
  }

  if (!c.content) return;
  if (auto* words = std::get_if<ClipContent::Text>(&*c.content)) {
    words->size *= s;
    words->stroke_width *= s;
  } else if (auto* shape = std::get_if<ClipContent::Shape>(&*c.content)) {
    shape->stroke_width *= s;
    shape->corner_radius *= s;
    if (shape->corners)
      for (float& r : *shape->corners) r *= s;
    if (shape->stroke_sides)
      for (float& w : *shape->stroke_sides) w *= s;
  }
}

}  // namespace

std::pair<float, float> canvas_of(const Aspect& aspect) {
  Project shape;
  shape.aspect = aspect;
  return shape.canvas_size();
}

Box clip_box(const Clip& clip, float width, float height) {
  const auto& t = clip.transform;
  Box box{t.x * width, t.y * height, 0, 0};
  box.right = box.left + t.width * width;
  box.bottom = box.top + t.height * height;
  const auto* text = text_of(clip);
  if (!text) return box;

  const float s = std::fmin(width, height) / kShortSide;
  const auto n = static_cast<float>(longest_line(text->text));
  const float box_width = box.right - box.left;
  // Capped at the box and kept to at least 1 px, so an empty text still has a width. An estimate
  // of 560 px centred in a box 1000 px wide that starts at 40 gives 260 to 820.
  float e = s * (text->size * kAdvancePerSize + text->tracking) * n;
  e = std::fmin(e, box_width);
  e = std::fmax(e, 1.0f);
  switch (text->align) {
    case model::clip::TextAlign::left:
      return {box.left, box.top, box.left + e, box.bottom};
    case model::clip::TextAlign::center:
      return {box.left + (box_width - e) / 2, box.top, box.left + (box_width + e) / 2, box.bottom};
    case model::clip::TextAlign::right:
      return {box.right - e, box.top, box.right, box.bottom};
  }
  return box;
}

std::string unit_key(const Clip& clip) {
  return clip.group ? clip.group->id.to_string() : clip.id.to_string();
}

float title_safe_inset(float width) { return 0.05f * width; }

Placement place_by_thirds(const Box& box, float a, float b, float c, float d, float inset) {
  const float w = box.right - box.left;
  const float h = box.bottom - box.top;
  // A unit that already hung out of the old frame by more than a pixel is neither shrunk nor
  // pulled in; it keeps only its place.
  const bool inside = box.left >= -1 && box.top >= -1 && box.right <= a + 1 && box.bottom <= b + 1;
  float t = 1;
  if (inside) t = std::fmin(std::fmin(c / std::fmax(w, 1.0f), d / std::fmax(h, 1.0f)), 1.0f);
  // A unit too large for the new canvas inside the margin shrinks into the margin, so that its
  // words don't run to the frame's edges.
  const float ix = std::clamp(inset, 0.0f, c / 4);
  const float iy = c > 0 ? ix * d / c : 0.0f;
  const bool over = w > c - 2 * ix + 0.5f || h > d - 2 * iy + 0.5f;
  // The margin applies only to a unit that must shrink for it; one that fits keeps its place, even
  // close to an edge. A unit 1400 px wide on a canvas of 1080 with an inset of 54 gets the scale
  // 972 / 1400, about 0.69, if its height allows.
  const float mx = inside && ix > 0 && over ? ix : 0.0f;
  const float my = mx > 0 ? iy : 0.0f;
  if (mx > 0)
    t = std::fmin(std::fmin((c - 2 * mx) / std::fmax(w, 1.0f), (d - 2 * my) / std::fmax(h, 1.0f)),
                  1.0f);

  // The middle of the box chooses the rule. On a side going from 1920 to 1080, a box from 1500 to
  // 1800 has its middle in the last third, so its margin of 120 is kept and it starts at 1080 -
  // 120 - 300 = 660.
  const auto along = [](float lo, float hi, float old_side, float new_side, float size) {
    const float mid = (lo + hi) / 2;
    if (mid < old_side / 3) return lo;
    if (mid > 2 * old_side / 3) return new_side - (old_side - hi) - size;
    return mid - old_side / 2 + new_side / 2 - size / 2;
  };
  const float u = w * t;
  const float v = h * t;
  float left = along(box.left, box.right, a, c, u);
  float top = along(box.top, box.bottom, b, d, v);
  if (inside) {
    // The inner max keeps the upper bound from falling below the lower one through rounding, which
    // std::clamp does not allow.
    left = std::clamp(left, mx, std::max(c - mx - u, mx));
    top = std::clamp(top, my, std::max(d - my - v, my));
  }
  return {box.left, box.top, left, top, t, mx};
}

namespace {

// Per unit of the clips `picks` takes, the placement that keeps its pixels and its place by the
// nearer edge or the centre, shrinking it only when it no longer fits.
template <class Pick>
std::map<std::string, Placement> keep_placements(const std::vector<Clip>& clips, Pick picks,
                                                 float w0, float h0, float w1, float h1) {
  std::map<std::string, Box> unions;
  std::set<std::string> worded;
  for (const Clip& c : clips) {
    if (!picks(c)) continue;
    // One text clip is enough to give its whole unit the title-safe margin.
    if (text_of(c)) worded.insert(unit_key(c));
    const Box box = clip_box(c, w0, h0);
    auto [it, fresh] = unions.try_emplace(unit_key(c), box);
    if (fresh) continue;
    Box& u = it->second;
    u.left = std::min(u.left, box.left);
    u.top = std::min(u.top, box.top);
    u.right = std::max(u.right, box.right);
    u.bottom = std::max(u.bottom, box.bottom);
  }
  std::map<std::string, Placement> units;
  // Units with words keep them inside the title-safe area when they must shrink.
  for (const auto& [key, box] : unions)
    units.emplace(key, place_by_thirds(box, w0, h0, w1, h1,
                                       worded.contains(key) ? title_safe_inset(w1) : 0.0f));
  return units;
}

}  // namespace

edit::ChangeList reformat_changes(const Project& project, const Aspect& aspect, ReformatFit fit) {
  edit::ChangeList out;
  if (aspect == project.aspect) return out;
  const auto [w0, h0] = project.canvas_size();
  const auto [w1, h1] = canvas_of(aspect);
  const bool keep = fit == ReformatFit::keep;

  // Maps centre to centre for the whole canvas. From 1920x1080 to 1080x1920, fit scales by 0.5625
  // and fill by about 1.78; in the keeping mode this placement is only the fallback.
  Placement common{w0 / 2, h0 / 2, w1 / 2, h1 / 2, 1};
  if (fit == ReformatFit::fit) common.scale = std::min(w1 / w0, h1 / h0);
  if (fit == ReformatFit::fill) common.scale = std::max(w1 / w0, h1 / h0);

  std::map<std::string, Placement> units;
  if (keep) units = keep_placements(project.timeline.clips, eligible, w0, h0, w1, h1);

  for (const Clip& c : project.timeline.clips) {
    if (!eligible(c)) continue;
    Placement p = common;
    if (keep)
      if (auto it = units.find(unit_key(c)); it != units.end()) p = it->second;
    Clip after = c;
    refit(after, p, w0, h0, w1, h1, keep);
    if (!(after == c)) edit::push_clip_changed(out, c, std::move(after));
  }
  out.push_back(edit::change::AspectChanged{project.aspect, aspect});
  return out;
}

namespace {

bool takes_part(const Clip& c, const std::optional<std::set<ClipId>>& filter) {
  return !filter || filter->contains(c.id);
}

}  // namespace

void reflow_for_aspect(Project& project, const Aspect& old_aspect,
                       const std::optional<std::set<ClipId>>& filter) {
  using model::clip::PinX;
  using model::clip::PinY;
  // The project must already carry its new aspect, since the new size is read from it; the old
  // size can only come from the argument.
  const auto [wo, ho] = canvas_of(old_aspect);
  const auto [wn, hn] = project.canvas_size();
  const float s = std::fmin(wn / wo, hn / ho);

  // Pinned layers keep their pixel size and the margin to what they are pinned to.
  std::map<ClipId, std::pair<float, float>> moves;
  for (Clip& c : project.timeline.clips) {
    if (!c.pin || !takes_part(c, filter)) continue;
    auto& t = c.transform;
    const float old_x = t.x;
    const float old_y = t.y;
    // `frac` and `size` are taken by value because the results are written back into the same
    // fields. A layer starting at 1500 of 1920 and pinned to the far side starts at 1080 - 420 =
    // 660, so its far margin stays too.
    const auto along = [](float frac, float size, float old_side, float new_side, bool lo_pin,
                          bool mid_pin, float& out_frac, float& out_size) {
      const float lo = frac * old_side;
      const float px = size * old_side;
      const float edge = lo_pin    ? lo
                         : mid_pin ? lo - old_side / 2 + new_side / 2
                                   : new_side - (old_side - lo);
      out_frac = edge / new_side;
      out_size = px / new_side;
    };
    if (c.pin->x != PinX::stretch)
      along(t.x, t.width, wo, wn, c.pin->x == PinX::left, c.pin->x == PinX::center, t.x, t.width);
    if (c.pin->y != PinY::stretch)
      along(t.y, t.height, ho, hn, c.pin->y == PinY::top, c.pin->y == PinY::center, t.y, t.height);
    const float dx = t.x - old_x;
    const float dy = t.y - old_y;
    // Animated positions get the same shift as the resting one, or the layer would leave its pin
    // while it moves.
    for (auto& k : c.keyframes) {
      if (k.property == AnimProp::X) k.value += dx;
      if (k.property == AnimProp::Y) k.value += dy;
    }
    moves[c.id] = {dx, dy};
  }

  // Motion paths keep their shape in pixels about their middle, shrunk by the uniform scale.
  for (Clip& c : project.timeline.clips) {
    if (!c.motion_path || !takes_part(c, filter)) continue;
    auto& path = *c.motion_path;
    if (!path.points.empty()) {
      float lo_x = path.points.front().x, hi_x = lo_x;
      float lo_y = path.points.front().y, hi_y = lo_y;
      for (const auto& pt : path.points) {
        lo_x = std::min(lo_x, pt.x);
        hi_x = std::max(hi_x, pt.x);
        lo_y = std::min(lo_y, pt.y);
        hi_y = std::max(hi_y, pt.y);
      }
      const float cx = (lo_x + hi_x) / 2;
      const float cy = (lo_y + hi_y) / 2;
      std::pair<float, float> m{0, 0};
      // A pinned clip's path moves with its box; without a recorded move the middle of the path
      // stays where it was.
      if (auto it = moves.find(c.id); it != moves.end()) m = it->second;
      // Turns a fraction into old pixels, scales it and divides by the new side. From 1920x1080 to
      // 1080x1920, s is 0.5625, so fx is 1 and fy about 0.32: the path keeps its share of the
      // width and gets flatter.
      const float fx = wo / wn * s;
      const float fy = ho / hn * s;
      for (auto& pt : path.points) {
        pt.x = cx + m.first + (pt.x - cx) * fx;
        pt.y = cy + m.second + (pt.y - cy) * fy;
        if (pt.out) {
          (*pt.out)[0] = cx + m.first + ((*pt.out)[0] - cx) * fx;
          (*pt.out)[1] = cy + m.second + ((*pt.out)[1] - cy) * fy;
        }
      }
    }
    path.aspect = wn / std::max(hn, 1.0f);
  }

  // Text on a path keeps its proportions about the middle of its box.
  const auto on_path = [](const Clip& c) {
    const auto* text = text_of(c);
    return text && text->path;
  };
  for (Clip& c : project.timeline.clips) {
    if (c.pin || !takes_part(c, filter) || !on_path(c)) continue;
    auto& t = c.transform;
    // The size changes first in locals, because the shift of x and y below needs the old and new
    // sizes together.
    const float width = t.width * wo * s / wn;
    const float height = t.height * ho * s / hn;
    t.x += (t.width - width) / 2;
    t.y += (t.height - height) / 2;
    t.width = width;
    t.height = height;
  }

  // Every other layer keeps its look: kept as fractions of a canvas of another shape, a round
  // picture would turn oval and a layer near an edge would leave the frame. Its pixels and its
  // place by the nearer edge or the centre are kept, a unit that no longer fits shrinking as one.
  const auto plain = [&](const Clip& c) {
    // Leaves out the clips that the passes above dealt with, so no box is refitted twice, and a
    // pinned member doesn't widen the box of its group.
    return takes_part(c, filter) && !c.pin && !c.motion_path && !on_path(c) && eligible(c);
  };
  const auto units = keep_placements(project.timeline.clips, plain, wo, ho, wn, hn);
  // `units.at` finds its key because `plain` is asked before the clip itself is refitted, and
  // refitting other clips doesn't change the answer.
  for (Clip& c : project.timeline.clips)
    if (plain(c)) refit(c, units.at(unit_key(c)), wo, ho, wn, hn, true);
}

edit::ChangeList changes_between(const Project& before, const Project& after) {
  edit::ChangeList out;
  // Holds pointers into `before`, which outlives the map, so no clip is copied for the comparison.
  std::map<ClipId, const Clip*> old_clips;
  for (const Clip& c : before.timeline.clips) old_clips.emplace(c.id, &c);
  std::set<ClipId> kept;
  for (const Clip& c : after.timeline.clips) {
    kept.insert(c.id);
    auto it = old_clips.find(c.id);
    if (it == old_clips.end())
      edit::push_clip_added(out, c);
    else if (!(*it->second == c))
      edit::push_clip_changed(out, *it->second, c);
  }
  for (const Clip& c : before.timeline.clips)
    if (!kept.contains(c.id)) edit::push_clip_removed(out, c);
  // Only clips and the stack are compared; an aspect that differs between the two projects gives
  // no entry here.
  if (before.timeline.stack != after.timeline.stack)
    out.push_back(edit::change::StackChanged{before.timeline.stack, after.timeline.stack});
  return out;
}

}  // namespace qm_core::logic::reformat
