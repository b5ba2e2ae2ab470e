// Seeded random layouts in the plain flexbox subset, laid out by the card solver and by the
// group auto layout pass, each with the same layout described for an outside flexbox engine.
// The dump tool prints them for the comparison script; the unit tests reuse them as fixtures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "logic/group_layout.hpp"
#include "qm/core/flex/solve.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/box.hpp"

namespace qm_oracle {

using nlohmann::json;
using qm_core::model::clip::LayoutAlign;
namespace flex = qm_core::flex;
namespace mflex = qm_core::model::flex;
namespace mclip = qm_core::model::clip;

// The single generator behind a layout. Each draw moves it on, so adding, dropping or reordering
// draws in a maker changes what every later draw of that seed gives. The standard fixes the
// sequence of mt19937 but not the algorithms of the distributions, so a seed may give another
// layout under another standard library.
class Dice {
 public:
  explicit Dice(std::uint32_t seed) : rng_(seed) {}
  // A value in [a, b] with one decimal.
  float tenths(float a, float b) {
    std::uniform_real_distribution<float> d(a, b);
    // Rounds to the nearest tenth: 12.34 becomes 123.4, then 123, then 12.3.
    return std::round(d(rng_) * 10) / 10;
  }
  int whole(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  // Relies on the enumerators of LayoutAlign having the values 0 to 2.
  LayoutAlign align() { return static_cast<LayoutAlign>(whole(0, 2)); }

 private:
  std::mt19937 rng_;
};

inline const char* align_name(LayoutAlign a) {
  return a == LayoutAlign::center ? "center" : a == LayoutAlign::end ? "end" : "start";
}

// The keys of `boxes` match the ids in `tree`. Flex trees hold ids as numbers and group trees as
// strings, while the keys are strings in both.
struct OracleCase {
  std::string solver;
  std::uint32_t seed = 0;
  json tree;   // for the outside engine
  json boxes;  // id → [x, y, width, height] from our solver
};

// ---- the card solver ----

struct FlexTree {
  mflex::FlexRoot root;
  flex::SolveContext ctx;
  json tree;
};

// Builds a random node tree and its JSON description side by side, drawing from one Dice and
// numbering from one slot counter, so one maker serves one seed.
class FlexMaker {
 public:
  explicit FlexMaker(std::uint32_t seed) : dice_(seed) {}

  FlexTree make() {
    FlexTree t;
    auto [node, desc] = node_at(1, t.ctx);
    t.root.node = std::move(node);
    t.root.room = {0, 0, 1, 1};
    t.tree = std::move(desc);
    return t;
  }

 private:
  // Works bottom-up: the kids are complete before this node is measured, because its set sizes are
  // chosen relative to what the kids need. Whatever changes the node must also reach the
  // description, or the two engines would lay out different trees.
  std::pair<mflex::FlexNode, json> node_at(int depth, flex::SolveContext& ctx) {
    mflex::FlexNode n;
    n.row = dice_.chance(0.5);
    n.gap = dice_.tenths(0, 30);
    for (float& p : n.pad) p = dice_.tenths(0, 25);
    n.cross = dice_.align();
    n.justify = dice_.align();
    // The frame takes its slot before its kids do, so the root is 1 and its first kid is 2.
    n.frame = slot_++;
    ctx.present.insert(*n.frame);
    json kids = json::array();
    const int count = dice_.whole(1, 6);
    bool has_nested = false;
    for (int i = 0; i < count; ++i) {
      // Nodes exist at depths 1 to 3; at depth 3 the first test fails, no chance is drawn and all
      // kids are fixed.
      if (depth < 3 && dice_.chance(0.3)) {
        auto [inner, d] = node_at(depth + 1, ctx);
        n.kids.emplace_back(qm_core::rec::Box<mflex::FlexNode>(std::move(inner)));
        kids.push_back(std::move(d));
        has_nested = true;
      } else {
        mflex::kid::Fixed f{slot_++, dice_.tenths(5, 150), dice_.tenths(5, 100)};
        ctx.present.insert(f.slot);
        kids.push_back(json{{"id", f.slot}, {"width", f.w}, {"height", f.h}});
        n.kids.emplace_back(f);
      }
    }
    // Measured while no size is set, so this is the size the node takes when it hugs its kids.
    const auto natural = flex::measure_node(n, ctx, flex::row_probe_width);
    json desc{{"id", *n.frame},
              {"row", n.row},
              {"gap", n.gap},
              {"pad", {n.pad[0], n.pad[1], n.pad[2], n.pad[3]}}};
    if (natural && dice_.chance(0.45)) {
      n.set_w = natural->w + dice_.tenths(0, 120);
      // A wrapping row gets less room than its kids need, never less than its widest kid.
      if (n.row && count >= 2 && dice_.chance(0.4)) {
        // `total` leaves out the gaps, so it is a low estimate of what one line needs.
        float widest = 0, total = 0;
        for (const auto& item : natural->items) {
          widest = std::max(widest, item.w);
          total += item.w;
        }
        n.wrap = true;
        // Pads 1 and 3 are the horizontal ones. With kids 50 and 100 wide, side pads of 10 and a
        // factor of 0.5, the room is max(100, 75) + 0.1, so set_w is 120.1: the widest kid fits,
        // but both together don't. The extra 0.1 keeps rounding from making the widest kid too
        // wide for its line.
        n.set_w = n.pad[1] + n.pad[3] + std::max(widest, total * dice_.tenths(0.3f, 0.9f)) + 0.1f;
      }
    }
    // Measured again because a set width or wrapping may have changed the height since the first
    // measurement.
    if (dice_.chance(0.35))
      if (const auto sized = flex::measure_node(n, ctx, flex::row_probe_width))
        n.set_h = sized->h + dice_.tenths(0, 120);
    // Spreading kids apart needs spare room along the main axis, which a hugging node doesn't
    // have, hence the test for a set size on that axis.
    const bool main_room = n.row ? n.set_w.has_value() : n.set_h.has_value();
    if (count >= 2 && main_room && !n.wrap && dice_.chance(0.4)) n.between = true;
    // Fill kids only where the node has a set width; a set `w` keeps the ancestors hugging.
    if (n.set_w && !n.wrap && dice_.chance(0.45)) {
      n.w = n.set_w;
      for (std::size_t i = 0; i < n.kids.size(); ++i) {
        auto* f = std::get_if<mflex::kid::Fixed>(&n.kids[i]);
        // Nested nodes are passed over before the chance is drawn, so they use up no random
        // number.
        if (!f || !dice_.chance(0.4)) continue;
        ctx.sizing[f->slot].sizing.width = mclip::LayerSize::fill;
        // The fixed width must leave the description, or the other engine would keep to it. Width
        // is the main axis in a row, so the kid grows; in a column it is the cross axis, so the
        // kid stretches.
        kids[i].erase("width");
        kids[i][n.row ? "grow" : "stretch"] = true;
      }
    }
    // In a hugging row a kid may take the row's height.
    if (n.row && !n.set_h && !n.wrap && !has_nested && dice_.chance(0.3)) {
      auto* f = std::get_if<mflex::kid::Fixed>(
          &n.kids[static_cast<std::size_t>(dice_.whole(0, count - 1))]);
      if (f) {
        ctx.sizing[f->slot].sizing.height = mclip::LayerSize::fill;
        // With no height of its own the kid can't hold the row open: if kids are 40 and 60 tall
        // and the 60 is picked, the row hugs the 40.
        f->h = 0;
        for (auto& k : kids)
          if (k["id"] == f->slot) {
            k.erase("height");
            k["stretch_cross"] = true;
          }
      }
    }
    // These fields are written last because the steps above may still change them. A missing width
    // or height means the node hugs on that axis.
    desc["wrap"] = n.wrap;
    // `between` replaces the drawn justify value, which stays in the node.
    desc["justify"] = n.between ? "between" : align_name(n.justify);
    desc["align"] = align_name(n.cross);
    if (n.set_w) desc["width"] = *n.set_w;
    if (n.set_h) desc["height"] = *n.set_h;
    desc["children"] = std::move(kids);
    return {std::move(n), std::move(desc)};
  }

  Dice dice_;
  // Counts through the whole tree, frames and kids alike, so no slot is used twice.
  std::uint32_t slot_ = 1;
};

inline OracleCase flex_case(std::uint32_t seed) {
  FlexTree t = FlexMaker(seed).make();
  flex::RootSolution out;
  // Far larger than a tree can get: three levels of up to six kids give 216 leaves of at most 150,
  // or 32400 before pads, gaps and slack.
  constexpr float canvas = 100000;
  flex::solve_root(t.root, t.ctx, out, canvas, canvas);
  OracleCase c{"flex", seed, std::move(t.tree), json::object()};
  for (const auto& [slot, r] : out.rects) c.boxes[std::to_string(slot)] = {r[0], r[1], r[2], r[3]};
  return c;
}

// ---- the group auto layout pass ----

struct Layer;

// One level: a group or sub-group with a frame rectangle among its members.
struct Level {
  // Random, so it differs between runs of the same seed; the boxes are keyed by clip index and
  // don't depend on it.
  qm_core::GroupId id;
  mclip::GroupLayout layout;
  std::vector<Layer> layers;
  float w = 0, h = 0;          // its frame as the layout makes it
  float init_w = 0, init_h = 0;  // the rectangle's box before the layout runs
};

// Level holds a vector of Layer, which may be declared before Layer is complete, while the
// optional here needs Level complete; the two structs must stay in this order.
struct Layer {
  float w = 0, h = 0;  // plain layers
  bool fill_main = false, fill_cross = false;
  std::optional<Level> sub;
  // The out sizes are those expected after the layout and the in sizes those the clips start with.
  // They differ only for a sub-group.
  float out_w() const { return sub ? sub->w : w; }
  float out_h() const { return sub ? sub->h : h; }
  float in_w() const { return sub ? sub->init_w : w; }
  float in_h() const { return sub ? sub->init_h : h; }
};

class GroupMaker {
 public:
  explicit GroupMaker(std::uint32_t seed) : dice_(seed) {}

  // Sub-levels are built first, so their final sizes are known when this level adds up its layers.
  // Sums are kept as main and cross and turned back into width and height at the end, which lets
  // one path serve rows and columns.
  Level level_at(int depth) {
    Level v;
    v.id = qm_core::GroupId::random();
    auto& l = v.layout;
    l.direction = dice_.chance(0.5) ? mclip::LayoutDirection::row : mclip::LayoutDirection::column;
    l.gap = dice_.whole(0, 40);
    // Picks the padding form: 0 is one value for all sides, 1 adds a separate value for top and
    // bottom, 2 sets the four sides one by one.
    const int padding = dice_.whole(0, 2);
    l.padding = dice_.whole(0, 40);
    if (padding == 1) l.padding_y = dice_.whole(0, 40);
    if (padding == 2)
      l.padding_sides = std::array<std::int32_t, 4>{dice_.whole(0, 40), dice_.whole(0, 40),
                                                    dice_.whole(0, 40), dice_.whole(0, 40)};
    l.justify = dice_.align();
    l.align = dice_.align();
    const int count = dice_.whole(1, 6);
    for (int i = 0; i < count; ++i) {
      Layer layer;
      if (depth < 3 && dice_.chance(0.3))
        layer.sub = level_at(depth + 1);
      else {
        layer.w = static_cast<float>(dice_.whole(5, 150));
        layer.h = static_cast<float>(dice_.whole(5, 100));
      }
      v.layers.push_back(std::move(layer));
    }
    const bool row = l.direction == mclip::LayoutDirection::row;
    const auto [pt, pr, pb, pl] = pads(l);
    float main = 0, cross = 0, widest = 0;
    for (const Layer& x : v.layers) {
      const float m = row ? x.out_w() : x.out_h();
      main += m;
      widest = std::max(widest, m);
      cross = std::max(cross, row ? x.out_h() : x.out_w());
    }
    main += static_cast<float>(l.gap) * static_cast<float>(count - 1);
    const float main_pad = row ? pl + pr : pt + pb, cross_pad = row ? pt + pb : pl + pr;
    std::optional<float> main_set, cross_set;
    if (dice_.chance(0.45)) {
      // The layout stores whole numbers, so rounding up before adding slack keeps the set size
      // from falling below what the layers need.
      main_set = std::ceil(main + main_pad) + static_cast<float>(dice_.whole(0, 120));
      if (dice_.chance(0.35) && count > 1) {
        l.wrap = true;
        // Here `main` already includes the gaps. Layers of 50 and 100 with a gap of 10 and no
        // padding make 160; a factor of 0.5 gives 80, so the widest layer decides and the size
        // becomes 101.
        main_set = std::ceil(main_pad + std::max(widest, main * dice_.tenths(0.3f, 0.9f))) + 1;
      }
    }
    float lines_cross = cross;
    // Must come before the cross size is drawn, since wrapped lines stack up and need more room
    // than the largest single layer.
    if (l.wrap) lines_cross = wrapped_cross(v, *main_set - main_pad, row);
    if (dice_.chance(0.4))
      cross_set = std::ceil(lines_cross + cross_pad) + static_cast<float>(dice_.whole(0, 120));
    if (count >= 2 && main_set && !l.wrap && dice_.chance(0.4)) l.between = true;
    // A fill layer needs room: the level's size is set on both axes.
    if (!l.wrap && main_set && cross_set && dice_.chance(0.45))
      for (Layer& x : v.layers) {
        if (x.sub || !dice_.chance(0.4)) continue;
        x.fill_main = dice_.chance(0.6);
        // A chosen layer that doesn't fill the main axis fills the cross axis, so it fills at
        // least one.
        x.fill_cross = !x.fill_main || dice_.chance(0.3);
      }
    if (main_set) (row ? l.width : l.height) = static_cast<std::int32_t>(*main_set);
    if (cross_set) (row ? l.height : l.width) = static_cast<std::int32_t>(*cross_set);
    const float fw = row ? (main_set ? *main_set : main + main_pad)
                         : (cross_set ? *cross_set : lines_cross + cross_pad);
    const float fh = row ? (cross_set ? *cross_set : lines_cross + cross_pad)
                         : (main_set ? *main_set : main + main_pad);
    v.w = fw;
    v.h = fh;
    // The rectangle starts large enough to hold every layer as first placed, whatever size
    // the layout then gives it.
    float in_main = 40, in_cross = 0;
    // Mirrors how the scene places layers: 20 before the first, 10 after each. Layers of 50x30 and
    // 100x20 in a hugging row without padding or gap give 40 + 60 + 110 = 210 along and 30 + 40 =
    // 70 across, then 300 more on each.
    for (const Layer& x : v.layers) {
      in_main += (row ? x.in_w() : x.in_h()) + 10;
      in_cross = std::max(in_cross, row ? x.in_h() : x.in_w());
    }
    in_main = std::max(in_main, row ? fw : fh) + 300;
    in_cross = std::max(in_cross + 40, row ? fh : fw) + 300;
    v.init_w = row ? in_main : in_cross;
    v.init_h = row ? in_cross : in_main;
    return v;
  }

  // Order is top, right, bottom, left. Four separate sides win over the other two forms, and
  // padding_y replaces only top and bottom. The scene builder uses it too, so the description gets
  // the same pads as the sums here.
  static std::array<float, 4> pads(const mclip::GroupLayout& l) {
    if (l.padding_sides) {
      const auto& s = *l.padding_sides;
      return {float(s[0]), float(s[1]), float(s[2]), float(s[3])};
    }
    const float p = float(l.padding), py = float(l.padding_y.value_or(l.padding));
    return {py, p, py, p};
  }

 private:
  // Fills lines greedily in layer order. With room 100, gap 10, main sizes 50, 40, 30 and cross
  // sizes 20, 30, 10, the first two fill exactly 100 and share a line, and the third starts
  // another: 30 + 10 + one gap of 10 is 50.
  static float wrapped_cross(const Level& v, float room, bool row) {
    float total = 0, line = 0, line_cross = 0;
    bool empty = true;
    const float gap = static_cast<float>(v.layout.gap);
    int lines = 0;
    for (const Layer& x : v.layers) {
      const float m = row ? x.out_w() : x.out_h(), c = row ? x.out_h() : x.out_w();
      // A layer on an empty line is accepted even when too long, so no empty line is counted.
      if (!empty && line + gap + m > room) {
        total += line_cross;
        ++lines;
        line = 0;
        line_cross = 0;
        empty = true;
      }
      line = empty ? m : line + gap + m;
      line_cross = std::max(line_cross, c);
      empty = false;
    }
    total += line_cross;
    // `lines` counts breaks, not lines, which is the number of gaps between lines.
    return total + gap * static_cast<float>(lines);
  }

  Dice dice_;
};

// Clip positions are fractions of this canvas; building the scene and reading the boxes back must
// use the same size.
inline constexpr float canvas_w = 1920, canvas_h = 1080;

struct GroupScene {
  qm_core::model::project::Project project;
  std::vector<qm_core::logic::LevelEntry> levels;
  float x0 = 0, y0 = 0;  // the top frame's corner
  json tree;
};

// Turns levels into clips and their description in one walk. The finished scene is moved out, so a
// builder is good for one build.
class SceneBuilder {
 public:
  GroupScene build(const Level& top) {
    scene_.x0 = 100;
    scene_.y0 = 100;
    scene_.tree = place(top, {}, scene_.x0, scene_.y0);
    return std::move(scene_);
  }

 private:
  // `path` runs from the outermost level to the one holding the clip. The first becomes the clip's
  // group and the rest its parts, so it must hold at least one level.
  mclip::Clip shape(mclip::ShapeKind kind, float x, float y, float w, float h,
                    const std::vector<const Level*>& path) {
    mclip::Clip c = mclip::Clip::make(mclip::ClipKind::Shape, mclip::TrackKind::Shapes,
                                      qm_core::Time{}, qm_core::Time::from_secs(1));
    mclip::ShapeContent s;
    s.shape = kind;
    c.content = mclip::ClipContent(std::move(s));
    // The clips all cover the same second, so each gets a lane of its own.
    c.lane_index = lane_++;
    c.transform.x = x / canvas_w;
    c.transform.y = y / canvas_h;
    c.transform.width = w / canvas_w;
    c.transform.height = h / canvas_h;
    mclip::ClipGroup g;
    g.id = path.front()->id;
    g.name = "Oracle";
    g.layout = path.front()->layout;
    for (std::size_t i = 1; i < path.size(); ++i)
      g.parts.push_back(mclip::GroupPart{path[i]->id, "Part", path[i]->layout, false});
    c.group = std::move(g);
    return c;
  }

  // The id is the clip's index in the timeline. Boxes are later read back by index, so the clips
  // must not be reordered in between.
  std::string add(mclip::Clip c) {
    scene_.project.timeline.clips.push_back(std::move(c));
    return std::to_string(scene_.project.timeline.clips.size() - 1);
  }

  // `path` is taken by value, so siblings don't see each other's levels. It holds pointers into
  // the caller's tree, which has to outlive the walk.
  json place(const Level& v, std::vector<const Level*> path, float x, float y) {
    path.push_back(&v);
    scene_.levels.push_back({v.id, v.layout});
    const bool row = v.layout.direction == mclip::LayoutDirection::row;
    // The frame goes in ahead of its members as the level's own rectangle; plain layers are
    // ellipses, so they can't be mistaken for it. It starts at the initial size, not the expected
    // one.
    json node{{"id", add(shape(mclip::ShapeKind::rectangle, x, y, v.init_w, v.init_h, path))},
              {"row", row},
              {"wrap", v.layout.wrap},
              {"gap", v.layout.gap},
              {"justify", v.layout.between ? "between" : align_name(v.layout.justify)},
              {"align", align_name(v.layout.align)}};
    const auto p = GroupMaker::pads(v.layout);
    node["pad"] = {p[0], p[1], p[2], p[3]};
    if (v.layout.width) node["width"] = *v.layout.width;
    if (v.layout.height) node["height"] = *v.layout.height;
    json kids = json::array();
    // First placed along the line in order and on one band, so the reading order is the order
    // made here.
    float along = (row ? x : y) + 20;
    const float across = (row ? y : x) + 20;
    for (const Layer& layer : v.layers) {
      const float lx = row ? along : across, ly = row ? across : along;
      if (layer.sub) {
        kids.push_back(place(*layer.sub, path, lx, ly));
      } else {
        mclip::Clip c = shape(mclip::ShapeKind::ellipse, lx, ly, layer.w, layer.h, path);
        json leaf{{"width", layer.w}, {"height", layer.h}};
        if (layer.fill_main || layer.fill_cross) {
          mclip::LayerSizing s;
          const auto main_fill = layer.fill_main ? mclip::LayerSize::fill : mclip::LayerSize::fixed;
          const auto cross_fill =
              layer.fill_cross ? mclip::LayerSize::fill : mclip::LayerSize::fixed;
          // Fill is chosen by axis but stored by side: in a column, filling the main axis sets the
          // height.
          s.width = row ? main_fill : cross_fill;
          s.height = row ? cross_fill : main_fill;
          c.sizing = s;
          if (layer.fill_main) {
            // A filled side gives up its fixed size in the description, though the clip keeps its
            // starting size.
            leaf.erase(row ? "width" : "height");
            leaf["grow"] = true;
          }
          if (layer.fill_cross) {
            leaf.erase(row ? "height" : "width");
            leaf["stretch"] = true;
          }
        }
        leaf["id"] = add(std::move(c));
        kids.push_back(std::move(leaf));
      }
      // Steps by the starting size, because a sub-group's rectangle is still at its larger initial
      // box; the extra 10 keeps neighbours from touching.
      along += (row ? layer.in_w() : layer.in_h()) + 10;
    }
    node["children"] = std::move(kids);
    return node;
  }

  GroupScene scene_;
  std::uint16_t lane_ = 0;
};

inline GroupScene group_scene(std::uint32_t seed) {
  // Kept in a local because the builder points into it until build returns.
  const Level top = GroupMaker(seed).level_at(1);
  return SceneBuilder().build(top);
}

// The project with the pass's changes written.
inline qm_core::model::project::Project laid_out(const GroupScene& s) {
  qm_core::model::project::Project p = s.project;
  const auto changes =
      qm_core::logic::layout_groups(p, s.levels, qm_core::logic::LayoutFollowUp{}, nullptr);
  // If the pass fails, the project comes back as first placed, so the boxes show the starting
  // rectangles.
  if (!changes) return p;
  for (const auto& ch : *changes)
    if (const auto* c = std::get_if<qm_core::edit::change::ClipChanged>(&ch))
      for (auto& clip : p.timeline.clips)
        if (clip.id == c->after.id) clip = c->after;
  // Changes are written in list order, so the last one for a clip wins; other kinds of change are
  // skipped.
  return p;
}

inline OracleCase group_case(std::uint32_t seed) {
  GroupScene s = group_scene(seed);
  const auto p = laid_out(s);
  OracleCase c{"group", seed, s.tree, json::object()};
  for (std::size_t i = 0; i < p.timeline.clips.size(); ++i) {
    const auto& t = p.timeline.clips[i].transform;
    // Turns fractions back into pixels and measures from the top frame's starting corner: a clip
    // at pixel 140 gets x = 40.
    c.boxes[std::to_string(i)] = {t.x * canvas_w - s.x0, t.y * canvas_h - s.y0, t.width * canvas_w,
                                  t.height * canvas_h};
  }
  return c;
}

}  // namespace qm_oracle
