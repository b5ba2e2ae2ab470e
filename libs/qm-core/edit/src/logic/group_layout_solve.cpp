// The solver of one auto layout level.
#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <set>
#include <variant>

#include "logic/group_layout.hpp"
#include "logic/group_lists.hpp"
#include "qm/core/flex/measure.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::logic {

using model::timeline::clip_end;
using model::timeline::is_sound_track;

namespace {

using model::animation::AnimProp;
using model::clip::Clip;
using model::clip::FrameSize;
using model::clip::GroupLayout;
using model::clip::LayerSize;
using model::clip::LayoutAlign;
using model::clip::TextContent;

// Marks an edge not known yet. fmin and fmax return the other operand when one is NaN, so a union
// or a running maximum started from it takes the first real value without a special case.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The share of the free room that goes before the content: 0 for start, 0.5 for center, 1 for end.
float factor(LayoutAlign a) {
  return a == LayoutAlign::center ? 0.5f : a == LayoutAlign::end ? 1.0f : 0.0f;
}

// A total order over floats, NaN included. A plain `<` would make a NaN edge tie with every number
// and break the strict ordering std::sort requires.
bool before(float a, float b) { return std::strong_order(a, b) < 0; }

// Not a number (or infinite) counts as 0, so a broken clip never spreads NaN through a level.
float real(float v) { return std::isfinite(v) ? v : 0.0f; }

// Null when the clip has no content or content of another kind. The pointer reaches into the clip,
// so it lives no longer than the clip does.
const TextContent* text_of(const Clip& c) {
  return c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
}

bool is_rectangle(const Clip& c) {
  if (!c.content) return false;
  const auto* s = std::get_if<model::clip::ShapeContent>(&*c.content);
  return s && s->shape == model::clip::ShapeKind::rectangle;
}

LayoutBox unite(const LayoutBox& a, const LayoutBox& b) { return unite_boxes(a, b); }

constexpr LayoutBox no_box{nan, nan, nan, nan};

// One unit of the line-up: everything in it moves together. The member pointers borrow from the
// clip list given to the solver. `box` stays as measured before the layout, while w, h, x and y
// are worked out by the later steps; the difference between x, y and the box is how far the
// members move.
struct Layer {
  std::string key;
  std::vector<const Clip*> members;
  std::size_t first = 0;  // list index of its first member
  LayoutBox box = no_box;
  // Size along x and y; a single-clip layer with a size of its own gets a placement of it.
  float w = 0;
  float h = 0;
  // Decides how the result is written: true gives the single member a whole new box, false shifts
  // the members and keeps their sizes.
  bool own_size = false;
  bool text = false;
  // Asks for the length the other layers leave along the line; it takes effect when the level has
  // a known room there.
  bool main_fill = false;
  // Where it ends up: top left.
  float x = 0;
  float y = 0;
};

struct Padding {
  float top = 0, right = 0, bottom = 0, left = 0;
};

// Four explicit sides win, in the order top, right, bottom, left. Otherwise `padding` serves left
// and right, and `padding_y` serves top and bottom, falling back to `padding`. With padding 20,
// padding_y 10 and scale 1 the result is 10, 20, 10, 20.
Padding padding_of(const GroupLayout& l, float scale) {
  if (l.padding_sides) {
    const auto& s = *l.padding_sides;
    return {static_cast<float>(s[0]) * scale, static_cast<float>(s[1]) * scale,
            static_cast<float>(s[2]) * scale, static_cast<float>(s[3]) * scale};
  }
  const float p = static_cast<float>(l.padding) * scale;
  const float py = static_cast<float>(l.padding_y.value_or(l.padding)) * scale;
  return {py, p, py, p};
}

// The fixed region of a canvas-bound frame: left, top, width, height.
std::optional<std::array<float, 4>> fixed_region(const GroupLayout& l, float cw, float ch) {
  if (l.frame == FrameSize::fill_canvas) return std::array<float, 4>{0, 0, cw, ch};
  if (l.frame == FrameSize::safe_area) {
    // The margin is 7% of the short side, the same on all four sides. On a 1920 by 1080 canvas it
    // is 75.6 px, which leaves a region of 1768.8 by 928.8.
    const float m = 0.07f * std::fmin(cw, ch);
    return std::array<float, 4>{m, m, cw - 2 * m, ch - 2 * m};
  }
  return std::nullopt;
}

// True when the frame's size can come from the layout itself and not from the content; such a
// frame may have had spare room around the content, which `frame_corner` must take into account.
bool sets_size(const GroupLayout& l) {
  return l.width || l.height || l.frame == FrameSize::fill_canvas ||
         l.frame == FrameSize::safe_area;
}

// The part id right below `level` on the member's path, when it sits in a sub-group.
std::optional<GroupId> sub_level_below(const Clip& c, const GroupId& level) {
  // The parts run from the outermost to the innermost. With parts A, B the group's own id gives A,
  // A gives B, and B gives none because the member sits directly in it. The clip must have a
  // group, which the callers check first.
  const auto& parts = c.group->parts;
  if (c.group->id == level) {
    if (!parts.empty()) return parts.front().id;
    return std::nullopt;
  }
  for (std::size_t i = 0; i + 1 < parts.size(); ++i)
    if (parts[i].id == level) return parts[i + 1].id;
  return std::nullopt;
}

bool same_lane(const Clip& a, const Clip& b) {
  return a.track == b.track && a.lane_index == b.lane_index;
}

bool overlap_in_time(const Clip& a, const Clip& b) {
  // Both comparisons are strict, so a clip that starts exactly where another ends does not overlap
  // it and the two can stay in one lane layer.
  return b.start < clip_end(a) && a.start < clip_end(b);
}

float line_height_of(const TextContent& t) {
  const float l = t.line_height.value_or(1.2f);
  return std::isfinite(l) ? l : 1.2f;
}

flex::measure::TextRun run_of(const TextContent& t, float scale) {
  flex::measure::TextRun run;
  run.text = t.shown_text();
  run.font = t.font;
  run.tracking = real(t.tracking);
  run.word_spacing = real(t.word_spacing);
  run.size = real(t.size) * scale;
  run.weight = t.weight;
  run.italic = t.italic;
  run.line_height = line_height_of(t);
  return run;
}

// A text layer's height at `width` (step 10's rule).
float text_height(const TextContent& t, float scale, float width, float start_h, bool hug_h) {
  const flex::measure::TextRun run = run_of(t, scale);
  // The height of one line in canvas px, the unit both branches below count in.
  const float line_h = real(t.size) * scale * line_height_of(t);
  float h = 0;
  if (t.sizing == model::clip::TextSizing::fit) {
    // A fitting text stays on one line and shrinks with its width: words 400 px wide at a line
    // height of 60, put in 200 px, give 30. It is not enlarged when there is room to spare, and
    // `one > 0` keeps an empty text from dividing by zero.
    const float one = flex::measure::measure_text(run, false, 0).width;
    h = line_h;
    if (width < one && one > 0) h *= width / one;
  } else {
    // Any other text wraps at the width and is as high as its lines, with at least one line so
    // that an empty text keeps a height.
    const auto lines = flex::measure::measure_text(run, true, width).lines;
    h = static_cast<float>(std::max<std::uint32_t>(lines, 1)) * line_h;
  }
  // A hugging height may drop below the starting one. In the remaining cases the starting height
  // is a floor, so the layer grows for more lines but does not shrink.
  if (hug_h && t.sizing != model::clip::TextSizing::fit) return h;
  return std::fmax(start_h, h);
}

// The stacking key of a layer in one list: the frontmost position among its members' lanes.
std::optional<std::size_t> stack_key(const Layer& l,
                                     const std::vector<model::timeline::LaneKey>& list) {
  // The list runs from back to front, so the largest index is the frontmost lane. None means no
  // member's lane is in the list.
  std::optional<std::size_t> best;
  for (const Clip* c : l.members)
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].track == c->track && list[i].lane_index == c->lane_index)
        best = best ? std::max(*best, i) : i;
  return best;
}

std::vector<std::size_t> by_stack(const std::vector<Layer>& layers,
                                  const std::vector<model::timeline::LaneKey>& list) {
  std::vector<std::size_t> order(layers.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<std::optional<std::size_t>> keys;
  for (const Layer& l : layers) keys.push_back(stack_key(l, list));
  // Frontmost first, layers without a lane in the list last. The sort is stable, so layers with
  // equal keys or none keep the reading order they came in.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (!keys[a]) return false;
    if (!keys[b]) return true;
    return *keys[a] > *keys[b];
  });
  return order;
}

// Sorts by one edge of the box and settles ties by the place in the clip list, so that layers with
// the same edge come out in the same order on each run.
auto edge_then_index(std::size_t edge) {
  return [edge](const Layer& a, const Layer& b) {
    if (before(a.box[edge], b.box[edge])) return true;
    if (before(b.box[edge], a.box[edge])) return false;
    return a.first < b.first;
  };
}

// Whether every pair of layers overlaps down (`down`), or across.
bool one_axis_band(const std::vector<Layer>& layers, bool down) {
  const std::size_t lo = down ? 1 : 0, hi = down ? 3 : 2;
  // Touching edges are not an overlap, since the shared stretch must be longer than zero. A single
  // layer has no pair to fail and counts as a band.
  for (std::size_t i = 0; i < layers.size(); ++i)
    for (std::size_t j = i + 1; j < layers.size(); ++j)
      if (!(std::fmin(layers[i].box[hi], layers[j].box[hi]) >
            std::fmax(layers[i].box[lo], layers[j].box[lo])))
        return false;
  return true;
}

// Visual lines first (rows for a row, columns for a column), then along each line.
void read_line_by_line(std::vector<Layer>& layers, bool row) {
  const std::size_t across = row ? 1 : 0, along = row ? 0 : 1;
  // Sorting across the lines first lets one pass cut them, because each layer then starts no
  // earlier than the one before it.
  std::sort(layers.begin(), layers.end(), edge_then_index(across));
  std::vector<std::size_t> line(layers.size());
  std::size_t current = 0;
  float end = nan;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    // A layer opens a new line when its centre lies past the furthest end of the current one. In a
    // row, tops and bottoms 0 to 100, 40 to 120 and 130 to 200 give centres 50, 80 and 165: 80 is
    // within 100, so the second joins and moves the end to 120; 165 is past 120 and starts line
    // two.
    const float centre = (layers[i].box[across] + layers[i].box[across + 2]) / 2;
    if (i > 0 && centre > end) {
      ++current;
      // Forgets the old line's end, so the fmax below starts afresh from this layer.
      end = nan;
    }
    line[i] = current;
    end = std::fmax(end, layers[i].box[across + 2]);
  }
  std::vector<std::size_t> order(layers.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (line[a] != line[b]) return line[a] < line[b];
    if (before(layers[a].box[along], layers[b].box[along])) return true;
    if (before(layers[b].box[along], layers[a].box[along])) return false;
    return layers[a].first < layers[b].first;
  });
  std::vector<Layer> sorted;
  // Moving out is fine here because `order` names each index exactly once.
  for (std::size_t i : order) sorted.push_back(std::move(layers[i]));
  layers = std::move(sorted);
}

// The sizing a member is measured by: its own, or hugging its words when the level sets a
// size and the member has none.
model::clip::LayerSizing member_sizing(const Clip& c, bool texts_hug) {
  // A sizing of the clip's own is taken whole, even where it leaves a side at its default; the
  // hugging fallback is for clips with no sizing at all.
  model::clip::LayerSizing sizing = c.sizing.value_or(model::clip::LayerSizing{});
  if (!c.sizing && texts_hug) sizing.width = sizing.height = LayerSize::hug;
  return sizing;
}

}  // namespace

std::optional<std::array<float, 2>> group_member_size(const Clip& c, const LayoutBox& frame,
                                                      const MemberMeasure& m) {
  const TextContent* text = text_of(c);
  if (!c.sizing && !text) return std::nullopt;
  const model::clip::LayerSizing sizing = member_sizing(c, m.texts_hug);
  const LayerSize cross_mode = m.row ? sizing.height : sizing.width;
  float w = frame[2] - frame[0], h = frame[3] - frame[1];
  if (text) {
    // A text starts from its transform and not from `frame`, because `frame` may be the smaller
    // estimate of the words that `clip_box_estimate` makes for hugging frames.
    w = real(c.transform.width) * m.canvas_w;
    h = real(c.transform.height) * m.canvas_h;
    if (sizing.width == LayerSize::hug) {
      w = flex::measure::measure_text(run_of(*text, m.scale), false, 0).width + 2;
      // In a column the width is across the line, so a hugging text is held to the room there and
      // wraps. In a row the width runs along the line and `narrow_texts` deals with an overflow.
      if (!m.row && m.cross_room && *m.cross_room > 0) w = std::fmin(w, *m.cross_room);
    }
  }
  if (cross_mode == LayerSize::fill && m.cross_room) (m.row ? h : w) = *m.cross_room;
  // Must follow the width steps above: the line count, and so the height, depends on the width the
  // text has been given.
  if (text)
    h = text_height(*text, m.scale, w, c.transform.height * m.canvas_h,
                    sizing.height == LayerSize::hug);
  // The minimum is applied after the maximum, so it wins when the two contradict: at scale 1 a
  // maximum of 100 and a minimum of 150 give 150. The limits are in layout units and need the
  // scale; w and h are already px.
  if (sizing.max_width) w = std::fmin(w, static_cast<float>(*sizing.max_width) * m.scale);
  if (sizing.min_width) w = std::fmax(w, static_cast<float>(*sizing.min_width) * m.scale);
  if (sizing.max_height) h = std::fmin(h, static_cast<float>(*sizing.max_height) * m.scale);
  if (sizing.min_height) h = std::fmax(h, static_cast<float>(*sizing.min_height) * m.scale);
  return std::array<float, 2>{w, h};
}

std::vector<std::optional<std::array<float, 2>>> member_sizes(std::span<const GroupMember> members,
                                                              const MemberMeasure& measure) {
  // Gives one entry per member, empty ones included, so that callers can match results to members
  // by index. Each member's clip pointer must be set, as it is dereferenced here.
  std::vector<std::optional<std::array<float, 2>>> out;
  out.reserve(members.size());
  for (const GroupMember& g : members) out.push_back(group_member_size(*g.clip, g.frame, measure));
  return out;
}

LayoutBox unite_boxes(const LayoutBox& a, const LayoutBox& b) {
  return {std::fmin(a[0], b[0]), std::fmin(a[1], b[1]), std::fmax(a[2], b[2]),
          std::fmax(a[3], b[3])};
}

std::vector<float> group_line_offsets(std::size_t line_count,
                                      std::span<const std::size_t> member_lines,
                                      std::span<const float> member_sizes, float gap,
                                      std::optional<float> length, LayoutAlign align) {
  std::vector<float> out(line_count, 0.0f);
  if (!length) return out;
  const std::size_t members = std::min(member_lines.size(), member_sizes.size());
  for (std::size_t line = 0; line < line_count; ++line) {
    float sizes = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < members; ++i)
      if (member_lines[i] == line) {
        sizes += member_sizes[i];
        ++n;
      }
    // n members have n - 1 gaps; the test for 0 keeps the unsigned subtraction from wrapping
    // around on a line without members.
    const float used = sizes + gap * static_cast<float>(n > 0 ? n - 1 : 0);
    // With a length of 500, two members of 100 and a gap of 20, 220 is used and 280 left; center
    // gives an offset of 140, end 280. A line longer than the length would give a negative offset,
    // so it is held at 0 and overflows at its far end.
    out[line] = std::fmax((*length - used) * factor(align), 0.0f);
  }
  return out;
}

bool group_box_covers_others(std::span<const LayoutBox> boxes, std::size_t index) {
  if (index >= boxes.size() || boxes.size() < 2) return false;
  const std::vector<GroupItem> items(boxes.begin(), boxes.end());
  const LayoutBox others = group_items_box_except(items, index, {}, {}, no_box);
  const LayoutBox& b = boxes[index];
  return b[0] <= others[0] + 1 && b[1] <= others[1] + 1 && b[2] >= others[2] - 1 &&
         b[3] >= others[3] - 1;
}

std::vector<const Clip*> group_visual_members(std::span<const Clip> clips, const GroupId& level) {
  std::vector<const Clip*> out;
  for (const Clip& c : clips)
    if (c.group && c.group->contains(level) && !is_sound_track(c.track)) out.push_back(&c);
  return out;
}

float mid_clip_position(const Clip& clip, bool y) {
  const AnimProp prop = y ? AnimProp::Y : AnimProp::X;
  const Time mid{clip.duration.us / 2};
  // `at` is the last key not later than mid-clip, and of several at one time the last in the list.
  // When all keys come later, the earliest stands in. Nothing is interpolated: in a 4 s clip with
  // keys at 1 s and 3 s, the middle is 2 s and the key at 1 s counts.
  const model::animation::Keyframe* at = nullptr;
  const model::animation::Keyframe* earliest = nullptr;
  for (const auto& k : clip.keyframes) {
    if (k.property != prop) continue;
    if (k.time <= mid && (!at || k.time >= at->time)) at = &k;
    if (!earliest || k.time < earliest->time) earliest = &k;
  }
  if (!at) at = earliest;
  // A key whose value is not finite is passed over in favour of the transform.
  if (at && std::isfinite(at->value)) return at->value;
  return real(y ? clip.transform.y : clip.transform.x);
}

LayoutBox clip_box_estimate(const Clip& clip, const GroupLayout& layout, float cw, float ch) {
  model::clip::Transform t = clip.transform;
  for (float* v : {&t.x, &t.y, &t.width, &t.height}) *v = real(*v);
  LayoutBox box{t.x * cw, t.y * ch, (t.x + t.width) * cw, (t.y + t.height) * ch};
  const TextContent* text = text_of(clip);
  // In these frames the content decides the size, so the loose box around a text would push the
  // frame out; the estimate of the words is used in its place. A clip with sizing, or a layout
  // with a width or height, keeps the transform box.
  const bool hugging = layout.frame == FrameSize::hug || layout.frame == FrameSize::as_built ||
                       layout.frame == FrameSize::fill;
  if (text && !clip.sizing && hugging && !layout.width && !layout.height) {
    const float bw = std::fmax(t.width * cw, 1.0f), bh = std::fmax(t.height * ch, 1.0f);
    const float scale = std::fmin(cw, ch) / 1080;
    std::size_t lines = 1, longest = 0, current = 0;
    // Finds the longest line in code points: UTF-8 continuation bytes are skipped, so an accented
    // letter of two bytes counts once. Each newline adds a line, also one at the very end.
    for (std::size_t i = 0; i < text->text.size(); ++i) {
      const auto b = static_cast<unsigned char>(text->text[i]);
      if (b == '\n') {
        ++lines;
        current = 0;
        continue;
      }
      if (!qm_core::text::utf8::is_continuation(static_cast<char>(b)))
        longest = std::max(longest, ++current);
    }
    // Takes 0.56 of the font size, plus tracking, as the width of a character. Ten characters at
    // size 40 without tracking give 224 px at scale 1. The result is at least 1 px and at most the
    // width of the clip's own box.
    const float w =
        std::fmin(std::fmax(static_cast<float>(longest) *
                                (0.56f * real(text->size) + real(text->tracking)) * scale,
                            1.0f),
                  bw);
    // Two lines at size 40 and the default line height give 96 px at scale 1, held between 1 px
    // and the box height.
    const float h = std::fmin(std::fmax(scale * real(text->size) * static_cast<float>(lines) *
                                            text->line_height.value_or(1.2f),
                                        1.0f),
                              bh);
    // Puts the smaller box where the words are drawn inside the clip's box, following the text's
    // alignment on each axis. Left and top alignment need no shift.
    float left = t.x * cw, top = t.y * ch;
    if (text->align == model::clip::TextAlign::center)
      left += (bw - w) / 2;
    else if (text->align == model::clip::TextAlign::right)
      left += bw - w;
    if (text->valign == model::clip::TextVAlign::middle)
      top += (bh - h) / 2;
    else if (text->valign == model::clip::TextVAlign::bottom)
      top += bh - h;
    box = {left, top, left + w, top + h};
  }
  // Moves the box by how far the mid-clip position is from the transform. A clip without position
  // keys gets 0 on both axes.
  const float dx = (mid_clip_position(clip, false) - t.x) * cw;
  const float dy = (mid_clip_position(clip, true) - t.y) * ch;
  return {box[0] + dx, box[1] + dy, box[2] + dx, box[3] + dy};
}

namespace {

// 1–2. The level's members that take part in the line-up, gathered into layers: a sub-group,
// a lane, or a clip that shares its lane with another at the same time.
std::vector<Layer> collect_layers(std::span<const Clip> clips, const GroupId& level, float cw,
                                  float ch, const GroupLayout& layout,
                                  std::span<const Clip> overrides) {
  // Layers are appended when their first member is met, so `first` is the lowest list index among
  // a layer's members and serves as a reliable tie-breaker in the sorts.
  std::vector<Layer> layers;
  std::vector<const Clip*> members;
  for (const Clip* c : group_visual_members(clips, level))
    if (!(c->sizing && c->sizing->absolute)) members.push_back(c);
  // The member pointers point into `clips` itself, which is what makes this subtraction give a
  // list index.
  const auto index_of = [&](const Clip* c) { return static_cast<std::size_t>(c - clips.data()); };
  for (const Clip* c : members) {
    std::string key;
    if (const auto sub = sub_level_below(*c, level)) {
      key = "part:" + sub->to_string();
    } else {
      // Clips that follow one another on a lane form a single layer and move as one. Once two of
      // them are visible together they need places of their own, so each clip that overlaps
      // another is keyed by its id. A third clip on that lane that overlaps neither keeps the lane
      // key.
      const bool crowded = std::any_of(members.begin(), members.end(), [&](const Clip* o) {
        return o->id != c->id && same_lane(*o, *c) && overlap_in_time(*o, *c);
      });
      key = crowded ? "clip:" + c->id.to_string()
                    : "lane:" + std::to_string(static_cast<int>(c->track)) + ":" +
                          std::to_string(c->lane_index);
    }
    auto it =
        std::find_if(layers.begin(), layers.end(), [&](const Layer& l) { return l.key == key; });
    if (it == layers.end()) {
      layers.push_back(Layer{key, {}, index_of(c)});
      it = layers.end() - 1;
    }
    it->members.push_back(c);
  }
  const CanvasSettings canvas{layout, cw, ch};
  // Boxes are measured after the grouping, since each one covers all the members of its layer.
  for (Layer& l : layers) {
    std::set<ClipId> ids;
    for (const Clip* c : l.members) ids.insert(c->id);
    l.box = member_clips_box(clips, ids, overrides, canvas, no_box);
  }
  return layers;
}

// 3. A rectangle that holds all the others is the frame: taken out of the line-up.
std::optional<Layer> take_frame_rect(std::vector<Layer>& layers) {
  std::optional<std::size_t> best;
  float best_area = 0;
  std::vector<LayoutBox> boxes;
  for (const Layer& l : layers) boxes.push_back(l.box);
  // With a single layer there is nothing to frame, so it stays in the line-up. This also means the
  // line-up still has at least one layer after this step.
  for (std::size_t i = 0; i < layers.size() && layers.size() > 1; ++i) {
    const Layer& l = layers[i];
    if (l.members.size() != 1 || !is_rectangle(*l.members.front())) continue;
    if (!group_box_covers_others(boxes, i)) continue;
    const float area = (l.box[2] - l.box[0]) * (l.box[3] - l.box[1]);
    // The largest candidate wins, and of equal areas the later one in the list.
    if (!best || area >= best_area) {
      best = i;
      best_area = area;
    }
  }
  if (!best) return std::nullopt;
  // Copied out before the erase, which shifts the layers behind it.
  std::optional<Layer> frame_rect = layers[*best];
  layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(*best));
  return frame_rect;
}

// 4. Reading order.
void sort_reading_order(std::vector<Layer>& layers, const GroupLayout& layout, bool row,
                        bool no_overrides) {
  // A row that does not wrap counts as one band without a look at the boxes when there are
  // overrides, so a layer moved far up or down still takes its place by its left edge. Otherwise
  // the layers must really overlap down the canvas.
  const bool one_band = !(no_overrides || layout.wrap) || one_axis_band(layers, true);
  // A column that wraps lies in columns side by side: read like a wrapped row, with the axes
  // turned, so that running the layout again keeps its order.
  const bool by_columns = !row && layout.wrap && !one_axis_band(layers, false);
  if (row && one_band) {
    std::sort(layers.begin(), layers.end(), edge_then_index(0));
  } else if (!row && !by_columns) {
    std::sort(layers.begin(), layers.end(), edge_then_index(1));
  } else {
    read_line_by_line(layers, row);
  }
}

// 5. A stacking edit reorders the line-up to match.
void follow_stacking(std::vector<Layer>& layers, const StackLists& stacking) {
  // Both orders are built from the same line-up, so they differ only through the two lane lists.
  // If they agree, the reading order stays as it is; if not, the line-up becomes the new stack,
  // frontmost layer first.
  const auto was = by_stack(layers, stacking.first);
  const auto now = by_stack(layers, stacking.second);
  std::vector<Layer> a, b;
  for (std::size_t i : was) a.push_back(layers[i]);
  for (std::size_t i : now) b.push_back(layers[i]);
  const bool differs = !std::equal(a.begin(), a.end(), b.begin(), b.end(),
                                   [](const Layer& x, const Layer& y) { return x.key == y.key; });
  if (differs) layers = std::move(b);
}

// Where the frame's top left is, where it stood under the earlier layout, where the content
// starts inside the padding, and the slack the earlier layout's alignment left on each axis.
struct Corner {
  float x = 0, y = 0;
  float was_x = 0, was_y = 0;
  float start_x = 0, start_y = 0;
  float slack_x = 0, slack_y = 0;
};

// The room the earlier layout's frame left along one axis, and the share of it its alignment
// put before the content.
float earlier_slack(const GroupLayout& earlier, const Padding& old_pad, const LayoutBox& content,
                    float scale, float cw, float ch, bool x_axis) {
  // Undoes what the earlier layout did before the content, so that the frame's corner can be found
  // again from where the content stands now. An earlier width of 600 without padding at scale 1,
  // content 400 wide and center give 100.
  const auto old_region = fixed_region(earlier, cw, ch);
  const bool old_row = earlier.direction == model::clip::LayoutDirection::row;
  std::optional<float> room;
  if (old_region) {
    room = x_axis ? (*old_region)[2] - old_pad.left - old_pad.right
                  : (*old_region)[3] - old_pad.top - old_pad.bottom;
  } else if (x_axis && earlier.width) {
    room = static_cast<float>(*earlier.width) * scale - old_pad.left - old_pad.right;
  } else if (!x_axis && earlier.height) {
    room = static_cast<float>(*earlier.height) * scale - old_pad.top - old_pad.bottom;
  }
  // Without a fixed room on this axis the frame hugged the content and there was no slack.
  if (!room) return 0;
  const bool main = x_axis == old_row;
  // Members spread over the room started at its leading edge, so nothing lay before them.
  if (main && earlier.between) return 0;
  const float extent = x_axis ? content[2] - content[0] : content[3] - content[1];
  // Held at 0 like the offsets in `group_line_offsets`: content longer than the room started at
  // the edge too.
  const float left_over = std::fmax(*room - extent, 0.0f);
  return left_over * factor(main ? earlier.justify : earlier.align);
}

// 8. Where the frame is: the fixed region, the frame rectangle, or around the content where
// the earlier layout had it.
Corner frame_corner(const std::vector<Layer>& layers, const std::optional<Layer>& frame_rect,
                    const std::optional<std::array<float, 4>>& region, const Padding& pad,
                    const std::optional<GroupLayout>& earlier, float scale, float cw, float ch) {
  // Uses the boxes from before the layout, as the content's old place is what anchors the new
  // frame.
  LayoutBox content = no_box;
  for (const Layer& l : layers) content = unite(content, l.box);
  Corner k;
  if (region) {
    k.x = k.was_x = (*region)[0];
    k.y = k.was_y = (*region)[1];
  } else if (frame_rect) {
    k.x = k.was_x = frame_rect->box[0];
    k.y = k.was_y = frame_rect->box[1];
  } else {
    Padding old_pad = pad;
    if (earlier) {
      old_pad = padding_of(*earlier, scale);
      if (sets_size(*earlier)) {
        k.slack_x = earlier_slack(*earlier, old_pad, content, scale, cw, ch, true);
        k.slack_y = earlier_slack(*earlier, old_pad, content, scale, cw, ch, false);
      }
    }
    // The two corners differ by the padding alone. Content at 100 with an old padding of 20 and a
    // new one of 30 gives an old corner at 80 and a new one at 70. The content then starts at 100
    // again, so a change of padding grows the frame outwards and leaves the layers in place.
    k.x = content[0] - k.slack_x - pad.left;
    k.y = content[1] - k.slack_y - pad.top;
    k.was_x = content[0] - k.slack_x - old_pad.left;
    k.was_y = content[1] - k.slack_y - old_pad.top;
  }
  k.start_x = k.x + pad.left;
  k.start_y = k.y + pad.top;
  return k;
}

// 9. Room on each axis: x, then y.
std::array<std::optional<float>, 2> level_room(const std::vector<Layer>& layers,
                                               const std::optional<Layer>& frame_rect,
                                               const std::optional<std::array<float, 4>>& region,
                                               const Padding& pad, const GroupLayout& layout,
                                               float scale) {
  bool any_fill = false;
  for (const Layer& l : layers)
    if (l.members.size() == 1 && l.members.front()->sizing) {
      const auto& s = *l.members.front()->sizing;
      any_fill = any_fill || s.width == LayerSize::fill || s.height == LayerSize::fill;
    }
  std::optional<float> room_x, room_y;
  if (region) {
    room_x = (*region)[2] - pad.left - pad.right;
    room_y = (*region)[3] - pad.top - pad.bottom;
  } else {
    if (layout.width)
      room_x = std::fmax(static_cast<float>(*layout.width) * scale - pad.left - pad.right, 0.0f);
    if (layout.height)
      room_y = std::fmax(static_cast<float>(*layout.height) * scale - pad.top - pad.bottom, 0.0f);
    // The frame rectangle's size is used as room just when a layer wants to fill, and then for the
    // sides the layout does not set. Without a filling layer the rectangle is refitted to the
    // content.
    if (frame_rect && any_fill) {
      if (!room_x) room_x = frame_rect->box[2] - frame_rect->box[0] - pad.left - pad.right;
      if (!room_y) room_y = frame_rect->box[3] - frame_rect->box[1] - pad.top - pad.bottom;
    }
  }
  return {room_x, room_y};
}

// 10. Sizes: a layer's box, or the size a single member with a sizing (or a text) measures.
void measure_layers(std::vector<Layer>& layers, const MemberMeasure& measure) {
  std::vector<GroupMember> singles;
  // Pointers into `layers`, valid because the vector is not resized here. They run parallel to
  // `singles`, so sizes[i] belongs to measured[i].
  std::vector<Layer*> measured;
  for (Layer& l : layers) {
    l.w = l.box[2] - l.box[0];
    l.h = l.box[3] - l.box[1];
    if (l.members.size() != 1) continue;
    const Clip& c = *l.members.front();
    const TextContent* text = text_of(c);
    // Layers of several clips, and single clips with neither sizing nor text, keep their box size
    // and are only moved.
    if (!c.sizing && !text) continue;
    l.own_size = true;
    l.text = text != nullptr;
    const model::clip::LayerSizing sizing = member_sizing(c, measure.texts_hug);
    l.main_fill = (measure.row ? sizing.width : sizing.height) == LayerSize::fill;
    singles.push_back({&c, l.box});
    measured.push_back(&l);
  }
  const auto sizes = member_sizes(singles, measure);
  for (std::size_t i = 0; i < measured.size(); ++i)
    if (sizes[i]) {
      measured[i]->w = (*sizes[i])[0];
      measured[i]->h = (*sizes[i])[1];
    }
}

float& main_of(Layer& l, bool row) { return row ? l.w : l.h; }
float main_of(const Layer& l, bool row) { return row ? l.w : l.h; }
float cross_of(const Layer& l, bool row) { return row ? l.h : l.w; }

// 11. Fill along the main axis: the fill layers share what the others leave.
void share_main_room(std::vector<Layer>& layers, bool row, float main_room, std::size_t fills,
                     float all_gaps) {
  float others = 0;
  for (const Layer& l : layers)
    if (!l.main_fill) others += main_of(l, row);
  // `fills` must be above 0, which the caller checks. With a room of 1000, one other layer of 300,
  // two filling layers and gaps of 40 in all, each gets (1000 - 300 - 40) / 2 = 330. When the
  // others already use up the room the share is 0.
  const float share = std::fmax((main_room - others - all_gaps) / static_cast<float>(fills), 0.0f);
  for (Layer& l : layers)
    if (l.main_fill) main_of(l, row) = share;
}

// 12. Texts in a row give way before the row overflows.
void narrow_texts(std::vector<Layer>& layers, float main_room, float all_gaps,
                  const MemberMeasure& measure) {
  float total = 0, texts = 0;
  for (const Layer& l : layers) {
    total += l.w;
    if (l.own_size && l.text) texts += l.w;
  }
  // Texts keep their measured width as long as the row fits.
  if (!(total + all_gaps > main_room)) return;
  const float rest = std::fmax(main_room - all_gaps - (total - texts), 0.0f);
  // Also covers a row without texts: 0 is not above 0, so the division by `texts` below is not
  // reached.
  if (!(texts > rest)) return;
  for (Layer& l : layers) {
    if (!(l.own_size && l.text)) continue;
    const Clip& c = *l.members.front();
    const bool hug_h = c.sizing ? c.sizing->height == LayerSize::hug : measure.texts_hug;
    // Each text loses the same proportion. With a room of 500, gaps of 40, an icon of 100 and
    // texts of 300 and 200, 360 is left for 500 px of text, so they become 216 and 144.
    l.w = l.w * rest / texts;
    // A narrower text may wrap into more lines, so its height is worked out again at the new
    // width.
    l.h =
        text_height(*text_of(c), measure.scale, l.w, c.transform.height * measure.canvas_h, hug_h);
  }
}

using Lines = std::vector<std::vector<std::size_t>>;

// 13. The layers broken into lines where a wrapping level runs past `limit`; one line otherwise.
Lines break_lines(const std::vector<Layer>& layers, bool row, bool wrap, float limit,
                  float spacing) {
  Lines lines;
  const std::size_t n = layers.size();
  if (!wrap) {
    lines.emplace_back();
    for (std::size_t i = 0; i < n; ++i) lines.back().push_back(i);
    return lines;
  }
  float run = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float size = main_of(layers[i], row);
    // The test needs a layer on the line already, so one that is longer than the limit by itself
    // still gets a line and no line is empty. With a limit of 500, spacing 20 and three sizes of
    // 200, the run goes 200, 420, then 640 would pass the limit and the third starts line two.
    if (!lines.empty() && !lines.back().empty() && run + spacing + size > limit) {
      lines.emplace_back();
      run = 0;
    }
    if (lines.empty()) lines.emplace_back();
    run = lines.back().empty() ? size : run + spacing + size;
    lines.back().push_back(i);
  }
  return lines;
}

// How far the placed lines reach: the longest along, all of them across.
struct Reach {
  float longest = 0;
  float cross_extent = 0;
};

// 14. Placing each line's layers: along from the justified start, across by the alignment.
Reach place_lines(std::vector<Layer>& layers, const Lines& lines, const GroupLayout& layout,
                  bool row, const Corner& corner, float spacing, float gap,
                  std::optional<float> main_room, std::optional<float> cross_room,
                  std::size_t fills) {
  const std::size_t n = layers.size();
  const float main_start = row ? corner.start_x : corner.start_y;
  const float cross_start = row ? corner.start_y : corner.start_x;
  float line_offset = 0, longest = 0;
  std::vector<std::size_t> member_lines(n, 0);
  std::vector<float> member_sizes(n, 0.0f);
  for (std::size_t li = 0; li < lines.size(); ++li)
    for (std::size_t i : lines[li]) {
      member_lines[i] = li;
      member_sizes[i] = main_of(layers[i], row);
    }
  // The lines are shifted only when there is room that nothing else has claimed: filling layers
  // and `between` both use it up, so they pass no length and get 0 everywhere.
  const std::vector<float> shifts = group_line_offsets(
      lines.size(), member_lines, member_sizes, spacing,
      main_room && !layout.between && fills == 0 ? main_room : std::nullopt, layout.justify);
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const auto& line = lines[li];
    float line_cross = 0, line_main = 0;
    for (std::size_t i : line) {
      line_cross = std::fmax(line_cross, cross_of(layers[i], row));
      line_main += main_of(layers[i], row);
    }
    line_main += spacing * static_cast<float>(line.size() - 1);
    longest = std::fmax(longest, line_main);
    const float shift = shifts[li];
    // A single line aligns within the whole room across; several lines align each within their own
    // largest layer. A layer 100 high in a single row with a room of 300 and center starts 100
    // down.
    const float align_room = lines.size() == 1 && cross_room ? *cross_room : line_cross;
    float along = main_start + shift;
    for (std::size_t i : line) {
      Layer& l = layers[i];
      const float across = std::fmax((align_room - cross_of(l, row)) * factor(layout.align), 0.0f);
      const float m = along, c = cross_start + line_offset + across;
      l.x = row ? m : c;
      l.y = row ? c : m;
      along += main_of(l, row) + spacing;
    }
    // Lines are `gap` apart, not `spacing`, which may have been widened along the line. None is
    // added after the last, so the final offset is exactly the extent of the lines across.
    line_offset += line_cross + (li + 1 < lines.size() ? gap : 0.0f);
  }
  return {longest, line_offset};
}

// The placed layers' members into `out`: a sized layer gets its placement, the others move by
// how far their layer moved.
void write_placements(const std::vector<Layer>& layers, std::span<const Clip> overrides, float cw,
                      float ch, Placements& out) {
  for (const Layer& l : layers) {
    if (l.own_size) {
      // Placements are fractions of the canvas, hence the divisions.
      out[l.members.front()->id] = {l.x / cw, l.y / ch, l.w / cw, l.h / ch};
      continue;
    }
    const float dx = l.x - l.box[0], dy = l.y - l.box[1];
    for (const Clip* c : l.members) {
      // A layer the edit only moved was measured where it stood before; it moves from there.
      const Clip* from = c;
      for (const Clip& o : overrides)
        if (o.id == c->id) from = &o;
      // The shift is added to the position in force at mid-clip, so a clip with position keys
      // moves from where it is seen and not from its transform. Width and height are written back
      // unchanged.
      out[c->id] = {mid_clip_position(*from, false) + dx / cw,
                    mid_clip_position(*from, true) + dy / ch, real(c->transform.width),
                    real(c->transform.height)};
    }
  }
}

// 16. Layers out of the line-up move with the frame.
void move_absolute_layers(std::span<const Clip> timeline, const GroupId& level, float moved_x,
                          float moved_y, float cw, float ch, Placements& out) {
  for (const Clip& c : timeline) {
    if (!(c.sizing && c.sizing->absolute) || !c.group || !c.group->contains(level)) continue;
    // A member of a sub-group belongs to the level below and is left alone here. A clip that
    // already has a placement keeps it.
    if (sub_level_below(c, level) || out.contains(c.id)) continue;
    out[c.id] = {real(c.transform.x) + moved_x / cw, real(c.transform.y) + moved_y / ch,
                 real(c.transform.width), real(c.transform.height)};
  }
}

}  // namespace

// Boxes go in, placements come out: layers are gathered, the frame rectangle is set aside, the
// rest is ordered, measured, broken into lines and placed, and the frame is drawn around the
// result. Each step works on the layer list the one before it left, so the order matters. `out` is
// added to and not cleared, which lets a caller collect several levels in it.
std::optional<LayoutBox> layout_group(std::span<const Clip> clips, std::span<const Clip> timeline,
                                      const GroupId& level, float cw, float ch,
                                      const GroupLayout& layout,
                                      const std::optional<GroupLayout>& earlier,
                                      const StackLists* stacking, Placements& out,
                                      std::span<const Clip> overrides) {
  const float scale = std::fmin(cw, ch) / 1080;
  const bool row = layout.direction == model::clip::LayoutDirection::row;

  std::vector<Layer> layers = collect_layers(clips, level, cw, ch, layout, overrides);
  if (layers.empty()) return std::nullopt;
  // Comes before the sort, since the frame rectangle would otherwise take a place in the line and
  // count towards gaps and content.
  const std::optional<Layer> frame_rect = take_frame_rect(layers);
  sort_reading_order(layers, layout, row, overrides.empty());
  // After the reading order, so that an edit of the stack has the last word while layers level in
  // the stack stay in reading order.
  if (stacking) follow_stacking(layers, *stacking);

  // 6–7. Padding, gap, fixed region.
  const Padding pad = padding_of(layout, scale);
  const float gap = static_cast<float>(layout.gap) * scale;
  const auto region = fixed_region(layout, cw, ch);

  Corner corner = frame_corner(layers, frame_rect, region, pad, earlier, scale, cw, ch);
  const auto [room_x, room_y] = level_room(layers, frame_rect, region, pad, layout, scale);
  const std::optional<float> main_room = row ? room_x : room_y;
  const std::optional<float> cross_room = row ? room_y : room_x;

  const MemberMeasure measure{
      cw, ch, scale, row, static_cast<bool>(layout.width || layout.height || region), cross_room};
  measure_layers(layers, measure);
  const std::size_t n = layers.size();
  // n is at least 1 here: an empty level has returned above, and the frame rectangle is taken out
  // only when other layers remain.
  const float all_gaps = gap * static_cast<float>(n - 1);

  std::size_t fills = 0;
  for (const Layer& l : layers) fills += l.main_fill ? 1 : 0;
  if (main_room && fills > 0) share_main_room(layers, row, *main_room, fills, all_gaps);
  // Filling layers already absorb the difference in the step above, and a wrapping row breaks into
  // lines, so texts are narrowed only when neither applies.
  if (row && main_room && !layout.wrap && fills == 0)
    narrow_texts(layers, *main_room, all_gaps, measure);

  // 13. Lines and spacing.
  float spacing = gap;
  if (layout.between && main_room && fills == 0 && n > 1) {
    float sizes = 0;
    for (const Layer& l : layers) sizes += main_of(l, row);
    // Replaces the gap by an equal part of what is left: a room of 500 and three layers of 100
    // give 100 between neighbours. If the layers are longer than the room it is 0, and they touch.
    spacing = std::fmax((*main_room - sizes) / static_cast<float>(n - 1), 0.0f);
  }
  // Without a room of its own the level may run from the content's start to the canvas edge before
  // it wraps.
  const float limit = main_room ? *main_room : (row ? cw - corner.start_x : ch - corner.start_y);
  const Lines lines = break_lines(layers, row, layout.wrap, limit, spacing);
  // The widened spacing was worked out for all layers on one line; once they are split, the plain
  // gap applies.
  if (layout.wrap && lines.size() > 1) spacing = gap;

  // Wrapped lines start at the content's edge across, whatever room is left there, so the
  // earlier layout left no slack across to take out: taking it out would move the frame on
  // every run.
  if (lines.size() > 1 && earlier && earlier->wrap) {
    // Corner, content start and old corner shift by the same amount, so the distance by which the
    // absolute layers follow the frame is not affected.
    float& slack = row ? corner.slack_y : corner.slack_x;
    (row ? corner.y : corner.x) += slack;
    (row ? corner.start_y : corner.start_x) += slack;
    (row ? corner.was_y : corner.was_x) += slack;
    slack = 0;
  }

  const Reach reach =
      place_lines(layers, lines, layout, row, corner, spacing, gap, main_room, cross_room, fills);
  write_placements(layers, overrides, cw, ch, out);

  // 15. The frame.
  LayoutBox frame{};
  if (region) {
    frame = {(*region)[0], (*region)[1], (*region)[0] + (*region)[2], (*region)[1] + (*region)[3]};
  } else {
    // A known room outranks the content, so layers that overflow do not stretch the frame. The
    // padding taken off for the room is added back below: a width of 600 with 20 on each side
    // gives a room of 560 and a frame of 600 again.
    const float main_extent = main_room ? *main_room : reach.longest;
    const float cross_ext = cross_room ? *cross_room : reach.cross_extent;
    const float fw = (row ? main_extent : cross_ext) + pad.left + pad.right;
    const float fh = (row ? cross_ext : main_extent) + pad.top + pad.bottom;
    frame = {corner.x, corner.y, corner.x + fw, corner.y + fh};
  }
  if (frame_rect) {
    const Clip& r = *frame_rect->members.front();
    // The rectangle was left out of the line-up, so it gets its placement here: the whole frame,
    // padding included.
    out[r.id] = {frame[0] / cw, frame[1] / ch, (frame[2] - frame[0]) / cw,
                 (frame[3] - frame[1]) / ch};
  }

  const float moved_x = frame[0] - corner.was_x, moved_y = frame[1] - corner.was_y;
  // Shifts of up to 0.01 px are taken as rounding, so they cause no placements. The call comes
  // last because it skips the clips that already have an entry in `out`.
  if (std::fabs(moved_x) > 0.01f || std::fabs(moved_y) > 0.01f)
    move_absolute_layers(timeline, level, moved_x, moved_y, cw, ch, out);
  return frame;
}

}  // namespace qm_core::logic
