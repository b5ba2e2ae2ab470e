/*
 * Turns one catalogue design into animated clips. A copy of its node tree is recoloured and
 * converted to layout nodes, and the conversion fills a path list that points back at the design's
 * nodes. Placing the layout leaves groups of layer ranges whose values index that list, and this
 * is how each clip is matched to its design node afterwards. Borders, shadows, opacity, blur and
 * turns are then applied to the placed clips, and the motion comes last because its keys are
 * measured from their final transforms.
 */
#include "commands/recipe/design_board.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/design_nodes.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "qm/core/catalog/layouts.hpp"
#include "qm/core/model/hex_colour.hpp"

namespace qm_core::commands::recipe {

namespace {

using build::AnimProp;
using model::clip::Clip;
using model::clip::ShapeContent;
using model::flex::LayoutAlign;
using ::qm_core::catalog::layouts::Design;
using namespace model::animation::easing;

// Does nothing when either the colour or the rule is missing, so callers needn't test for them.
void try_rule(std::optional<std::string>& colour, const ColourRule* rule) {
  if (colour && rule) replace_colour_prefix(*colour, *rule);
}

void try_json(nlohmann::json& v, const ColourRule& rule) {
  if (!v.is_string()) return;
  std::string c = v.get<std::string>();
  if (replace_colour_prefix(c, rule)) v = c;
}

// Slots 2 and 3 hold the end colours and slot 4, when it is a list, holds [position, colour]
// pairs. Shorter lists and entries of another shape are left as they are.
void recolour_gradient(std::vector<rec::JsonValue>& grad, const ColourRule& rule) {
  for (std::size_t i : {2u, 3u})
    if (i < grad.size()) try_json(grad[i].get(), rule);
  if (grad.size() > 4 && grad[4].get().is_array())
    for (auto& stop : grad[4].get())
      if (stop.is_array() && stop.size() == 2) try_json(stop[1], rule);
}

// Null when the clip has no content or holds something other than a shape.
ShapeContent* shape_of(Clip& c) {
  return c.content ? std::get_if<ShapeContent>(&*c.content) : nullptr;
}

// The shadow's colour carries its opacity in its alpha digits.
model::clip::Shadow design_shadow(const ::qm_core::catalog::layouts::Shadow& sh,
                                  const std::string& colour, float k) {
  const auto& [x, y, blur, _] = sh;
  model::clip::Shadow out;
  // Splits the colour into its first seven characters and an opacity: "#00000080" becomes
  // "#000000" with 128 / 255 = 0.5. Without two valid hex digits at the end the shadow stays fully
  // opaque.
  out.color = colour.substr(0, 7);
  out.opacity = 1;
  if (colour.size() >= 9) {
    const std::string_view alpha = std::string_view(colour).substr(7, 2);
    if (std::all_of(alpha.begin(), alpha.end(),
                    [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); }))
      out.opacity = static_cast<float>(model::hex_pair(alpha, 0)) / 255.0f;
  }
  out.blur = blur * k;
  out.x = x * k;
  out.y = y * k;
  return out;
}

// Gradients, per-side borders, per-corner radii, shadows and line ends of a drawn box or path.
void shape_extras(const SceneNode& n, Clip& f, float k) {
  ShapeContent* s = shape_of(f);
  if (!s) return;
  // A shadow with no colour of its own is not drawn.
  if (n.sh)
    if (const auto& colour = std::get<3>(*n.sh)) s->shadow = design_shadow(*n.sh, *colour, k);
  if (const auto g = n.gradient(); g && (g->from || g->to)) {
    model::clip::Gradient out;
    out.kind =
        g->kind == "radial" ? model::clip::GradientKind::radial : model::clip::GradientKind::linear;
    out.from = g->from.value_or(*g->to);
    out.to = g->to.value_or(*g->from);
    if (g->stops)
      for (const auto& [at, colour] : *g->stops) out.stops.push_back({at, colour});
    out.center = g->center;
    out.size = g->radius;
    // The two angle scales lie a quarter turn apart: a design angle of 180 becomes 90 here.
    out.angle = g->angle - 90;
    s->gradient = std::move(out);
  }
  // Per-side widths need all four values and a colour; they are scaled to canvas pixels and their
  // colour replaces the shape's stroke colour.
  if (n.side && n.side->size() == 4 && n.sidec) {
    const auto& v = *n.side;
    s->stroke_sides = std::array<float, 4>{v[0] * k, v[1] * k, v[2] * k, v[3] * k};
    s->stroke = *n.sidec;
  }
  if (n.r)
    if (const auto* list = std::get_if<std::vector<float>>(&*n.r); list && list->size() == 4) {
      const auto& v = *list;
      // Separate corners are set only when some radius differs from the first by more than 0.01;
      // four equal ones change nothing here.
      if (std::any_of(v.begin(), v.end(), [&](float r) { return std::abs(r - v[0]) > 0.01f; }))
        s->corners = std::array<float, 4>{v[0], v[1], v[2], v[3]};
    }
  if (n.k == "path") {
    using model::clip::StrokeCap;
    using model::clip::StrokeJoin;
    // Any other cap or join name keeps the shape's default.
    if (n.cap == "round") s->stroke_style.cap = StrokeCap::round;
    if (n.cap == "square") s->stroke_style.cap = StrokeCap::square;
    if (n.join == "round") s->stroke_style.join = StrokeJoin::round;
    if (n.join == "bevel") s->stroke_style.join = StrokeJoin::bevel;
  }
}

// A box draws a layer of its own only when it has a fill or a border.
bool draws_itself(const SceneNode& n) {
  if (n.k == "path") return true;
  if (n.k == "text" || n.k == "icon") return false;
  // A slot counts as drawn too, even with no fill or border.
  return n.f || n.gradient() || n.line || (n.side && n.sidec) || n.slot;
}

struct Point {
  float x = 0, y = 0;
};

// The top left of the layers in [first, end), canvas px.
Point top_left(const RecipeBuilder& b, std::size_t first, std::size_t end) {
  // An empty range leaves the point at infinity, so it must not be used as a pivot; the board
  // builder skips empty groups before it turns anything.
  Point p{INFINITY, INFINITY};
  for (std::size_t i = first; i < end; ++i) {
    p.x = std::min(p.x, b.clips[i].transform.x * b.canvas_w());
    p.y = std::min(p.y, b.clips[i].transform.y * b.canvas_h());
  }
  return p;
}

// Turns a layer by moving its centre around `p` and adding the same angle to its own rotation, so
// a group turned layer by layer keeps its shape. It works in pixels because canvas fractions have
// different scales across and down. With p at (0, 0), a centre at (100, 0) turned by 90 degrees
// lands at (0, 100), straight below.
void turn_about(RecipeBuilder& b, std::size_t layer, Point p, float degrees) {
  auto& t = b.clips[layer].transform;
  const float W = b.canvas_w(), H = b.canvas_h();
  const float r = degrees * static_cast<float>(M_PI) / 180.0f;
  const float dx = (t.x + t.width / 2) * W - p.x, dy = (t.y + t.height / 2) * H - p.y;
  // y grows downwards, so this turns clockwise on screen.
  const float cx = p.x + std::cos(r) * dx - std::sin(r) * dy;
  const float cy = p.y + std::sin(r) * dx + std::cos(r) * dy;
  t.x = cx / W - t.width / 2;
  t.y = cy / H - t.height / 2;
  t.rotation += degrees;
}

// Seconds from the recipe's start to the layer's start. Key times count from the layer, so
// subtracting this from a recipe time gives the layer's own time, which is negative if that moment
// comes before the layer starts.
float layer_t0(const RecipeBuilder& b, std::size_t i) {
  return static_cast<float>(static_cast<double>(b.clips[i].start.us - b.start.us) / 1e6);
}

void drop_keys(Clip& c, std::initializer_list<AnimProp> props) {
  std::erase_if(c.keyframes, [&](const auto& k) {
    return std::find(props.begin(), props.end(), k.property) != props.end();
  });
}

// Replaces the Y, opacity and scale keys of the new layers with the board's own entrance. An
// element pops in as a whole; a scene rises in group by group, 0.08 s apart. It reads each layer's
// current y and opacity as the end values, so it must run after those are final.
void entrance(RecipeBuilder& b, const Design& d, std::size_t first,
              const std::vector<NodeGroupRecord>& ranges) {
  const std::size_t end = b.clips.size();
  for (std::size_t i = first; i < end; ++i)
    drop_keys(b.clips[i], {AnimProp::Y, AnimProp::Opacity, AnimProp::Scale});
  std::vector<NodeGroupRecord> groups;
  if (!ranges.empty()) {
    // The last range is taken as the root, which covers the whole board and so can't serve as a
    // step of the stagger.
    const NodeGroupRecord& root = ranges.back();
    for (std::size_t r = 0; r + 1 < ranges.size(); ++r)
      if (ranges[r].first >= root.first && ranges[r].end <= root.end &&
          ranges[r].first < ranges[r].end)
        groups.push_back(ranges[r]);
    // Among ranges with the same first layer the smaller comes first, so a wrapper without a layer
    // of its own gives way to its children: 0-2, 2-5 and a wrapper 0-5 leave 0-2 and 2-5. A box
    // that draws its own layer starts earlier than its children and is kept whole.
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& c) {
      return a.first != c.first ? a.first < c.first : a.end < c.end;
    });
    std::vector<NodeGroupRecord> taken;
    for (const auto& g : groups)
      if (taken.empty() || g.first >= taken.back().end) taken.push_back(g);
    groups = std::move(taken);
  }
  const bool element = d.kind == "element";
  const float H = b.canvas_h();
  for (std::size_t i = first; i < end; ++i) {
    float delay = 0;
    // Layers outside every group keep a delay of 0. The delay stops growing at the thirteenth
    // group, at 0.96 s, so a crowded board doesn't take too long to appear.
    if (!element)
      for (std::size_t g = 0; g < groups.size(); ++g)
        if (i >= groups[g].first && i < groups[g].end) {
          delay = 0.08f * static_cast<float>(std::min<std::size_t>(g, 12));
          break;
        }
    // A delay of 0.16 s on a layer that starts 0.5 s in gives -0.34, which keeps the layers of a
    // group in step whatever their own starts.
    const float s = delay - layer_t0(b, i);
    const auto& t = b.clips[i].transform;
    if (element)
      build::keys(b, i, AnimProp::Scale,
                  {{s, 0.6f, ExpoOut{}}, {s + 0.25f, 1.06f, EaseOut{}}, {s + 0.4f, 1, Linear{}}});
    else
      build::keys(b, i, AnimProp::Y, {{s, t.y + 18 / H, ExpoOut{}}, {s + 0.6f, t.y, Linear{}}});
    build::keys(b, i, AnimProp::Opacity, {{s, 0, EaseOut{}}, {s + 0.25f, t.opacity, Linear{}}});
    // Only paths with a stroke and no fill are drawn on along their length.
    if (const ShapeContent* sc = shape_of(b.clips[i]); sc && sc->path && sc->stroke && !sc->fill)
      build::keys(b, i, AnimProp::Progress, {{s, 0, EaseInOut{}}, {s + 0.8f, 1, Linear{}}});
  }
}

// The selection box's motion: the frame grows from half size with its handles, the cursor
// drags it open, the tag below pops in.
void resize_motion(RecipeBuilder& b, const SceneNode& root, const DesignPath& path,
                   const std::vector<NodeGroupRecord>& ranges) {
  // Finds a node's layers by its address. This works because the path list points into the same
  // tree that is passed as `root`.
  std::map<const SceneNode*, const NodeGroupRecord*> by_node;
  for (const auto& r : ranges)
    if (r.value >= 0 && static_cast<std::size_t>(r.value) < path.size())
      by_node[path[static_cast<std::size_t>(r.value)]] = &r;
  // The frame is the first direct child with a border that is wider than 40 design units. Without
  // one, or if it placed no layers, the entrance motion stays as it is.
  const SceneNode* frame = nullptr;
  for (const SceneNode& kid : root.kids)
    if (kid.line && kid.w > 40) {
      frame = &kid;
      break;
    }
  if (!frame || !by_node.contains(frame)) return;
  const NodeGroupRecord& fr = *by_node[frame];
  if (fr.first >= fr.end) return;
  const auto& ft = b.clips[fr.first].transform;
  const float fx = ft.x, fy = ft.y, fw = ft.width, fh = ft.height;
  // In design units, like the `at` and sizes of the children it is compared with below, not in
  // canvas fractions.
  const float frame_bottom = (frame->at ? (*frame->at)[1] : 0) + frame->h;
  for (const SceneNode& kid : root.kids) {
    const auto found = by_node.find(&kid);
    if (found == by_node.end()) continue;
    for (std::size_t i = found->second->first; i < found->second->end; ++i) {
      const auto t = b.clips[i].transform;
      // Where the layer's centre lies across the frame, 0 at the left or top edge and 1 at the
      // right or bottom. The frame opens from 0.55 of its size, so a layer on the far edge must
      // start 0.45 of it back and one in the middle half of that: with a width of 0.4, that is
      // 0.18 and 0.09.
      const float rx = fw > 0 ? std::clamp((t.x + t.width / 2 - fx) / fw, 0.0f, 1.0f) : 0;
      const float ry = fh > 0 ? std::clamp((t.y + t.height / 2 - fy) / fh, 0.0f, 1.0f) : 0;
      // The recipe's start in the layer's own time, from which all the times below are counted.
      const float u = -layer_t0(b, i);
      const auto keys = [&](AnimProp p, std::initializer_list<Key> list) {
        build::keys(b, i, p, list);
      };
      // The order of these tests matters, as a child takes the first role that fits. The frame
      // itself opens by width and height, with its scale kept at 1.
      if (&kid == frame) {
        keys(AnimProp::Opacity, {{u, 0, EaseOut{}}, {u + 0.2f, t.opacity, Linear{}}});
        keys(AnimProp::Scale, {{u, 1, Linear{}}});
        keys(AnimProp::Width,
             {{u + 0.55f, 0.55f * t.width, EaseInOut{}}, {u + 1.35f, t.width, Linear{}}});
        keys(AnimProp::Height,
             {{u + 0.55f, 0.55f * t.height, EaseInOut{}}, {u + 1.35f, t.height, Linear{}}});
      } else if (kid.w <= 14 && kid.h <= 14) {
        // Small children, at most 14 units each way, are the handles: they keep their size and
        // follow the edge they sit on.
        keys(AnimProp::Opacity, {{u + 0.05f, 0, EaseOut{}}, {u + 0.25f, t.opacity, Linear{}}});
        keys(AnimProp::Scale, {{u + 0.05f, 1, Linear{}}});
        keys(AnimProp::X,
             {{u + 0.55f, t.x - rx * 0.45f * fw, EaseInOut{}}, {u + 1.35f, t.x, Linear{}}});
        keys(AnimProp::Y,
             {{u + 0.55f, t.y - ry * 0.45f * fh, EaseInOut{}}, {u + 1.35f, t.y, Linear{}}});
      } else if (kid.w <= 64 && kid.k != "text" && design_tree_has_kind("path", kid) &&
                 !design_tree_has_kind("text", kid)) {
        // A child up to 64 units wide with a path but no text is the cursor. It glides in by 0.55
        // s, then moves with the same times and easing as the frame, so it seems to pull the
        // corner.
        keys(AnimProp::X, {{u + 0.2f, t.x - 0.45f * fw + 0.04f, EaseOut{}},
                           {u + 0.55f, t.x - 0.45f * fw, EaseInOut{}},
                           {u + 1.35f, t.x, Linear{}}});
        keys(AnimProp::Y, {{u + 0.2f, t.y - 0.45f * fh + 0.05f, EaseOut{}},
                           {u + 0.55f, t.y - 0.45f * fh, EaseInOut{}},
                           {u + 1.35f, t.y, Linear{}}});
        keys(AnimProp::Opacity, {{u + 0.2f, 0, EaseOut{}}, {u + 0.45f, t.opacity, Linear{}}});
        keys(AnimProp::Scale, {{u + 0.2f, 1, Linear{}}});
      } else if (kid.f && kid.at && (*kid.at)[1] >= frame_bottom) {
        // A filled child at or below the frame's bottom edge is the tag; it waits until the drag
        // ends at 1.35 s.
        keys(AnimProp::Scale, {{u + 1.35f, 0.6f, BackOut{}}, {u + 1.65f, 1, Linear{}}});
        keys(AnimProp::Opacity, {{u + 1.35f, 0, EaseOut{}}, {u + 1.5f, t.opacity, Linear{}}});
      } else {
        // Everything else scales and moves with the frame as its contents.
        keys(AnimProp::Opacity, {{u, 0, EaseOut{}}, {u + 0.2f, t.opacity, Linear{}}});
        keys(AnimProp::Scale, {{u + 0.55f, 0.55f, EaseInOut{}}, {u + 1.35f, 1, Linear{}}});
        keys(AnimProp::X,
             {{u + 0.55f, t.x - rx * 0.45f * fw, EaseInOut{}}, {u + 1.35f, t.x, Linear{}}});
        keys(AnimProp::Y,
             {{u + 0.55f, t.y - ry * 0.45f * fh, EaseInOut{}}, {u + 1.35f, t.y, Linear{}}});
      }
    }
  }
}

}  // namespace

bool colour_prefix_eq(std::string_view a, std::string_view b) {
  if (a.size() < 7 || b.size() < 7) return false;
  // The casts matter: passing a negative char to tolower is undefined.
  for (std::size_t i = 0; i < 7; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool replace_colour_prefix(std::string& colour, const ColourRule& rule) {
  if (!colour_prefix_eq(colour, rule.from) || rule.to.size() < 7) return false;
  // With "#ff000080" as the old colour, a target of "#00FF00" gives "#00FF0080", while "#00FF00CC"
  // is taken whole.
  colour = rule.to.size() >= 9 ? rule.to.substr(0, 9) : rule.to + colour.substr(7);
  return true;
}

void recolour_design_tree(SceneNode& node, const ColourRule* title, const ColourRule* accent,
                          float title_size) {
  const bool titled = node.k == "text" && title && node.sz >= title_size;
  if (titled) {
    // A title-sized text that doesn't carry the title colour may still carry the accent. One that
    // was swapped is not tried again, so a new title colour equal to the design's accent isn't
    // replaced a second time.
    const bool swapped = node.c && replace_colour_prefix(*node.c, *title);
    if (!swapped) try_rule(node.c, accent);
  } else {
    try_rule(node.c, accent);
  }
  // Fills, strokes, borders, shadows and gradients follow the accent rule alone, even on a
  // title-sized text.
  if (accent) {
    for (auto* c : {&node.f, &node.fill, &node.stroke, &node.sidec}) try_rule(*c, accent);
    if (node.line) try_rule(std::get<1>(*node.line), accent);
    if (node.sh) try_rule(std::get<3>(*node.sh), accent);
    if (node.grad) recolour_gradient(*node.grad, *accent);
  }
  for (SceneNode& kid : node.kids) recolour_design_tree(kid, title, accent, title_size);
}

std::optional<std::string> design_board_refusal(Recipe recipe, const RecipeAdd& args) {
  // Only a saas_scene in the "board" style is checked; any other call passes.
  if (recipe != Recipe::saas_scene || option_text_or(args, "style", "") != "board")
    return std::nullopt;
  const nlohmann::json* given = option_value(args, "design");
  // A missing, non-string or empty name gets the same message; a name that isn't in the catalogue
  // is quoted back.
  if (!given || !given->is_string() || given->get<std::string>().empty())
    return "the board needs a design: give \"design\" the name of one";
  const std::string name = given->get<std::string>();
  if (::qm_core::catalog::layouts::board_designs().contains(name)) return std::nullopt;
  return "no board design \"" + name + "\"";
}

void build_design_board(RecipeBuilder& b, const RecipeAdd& args) {
  const auto& designs = ::qm_core::catalog::layouts::board_designs();
  const auto found = designs.find(option_text_or(args, "design", ""));
  // An unknown design adds nothing and reports nothing; design_board_refusal is what gives the
  // reason.
  if (found == designs.end()) return;
  const Design& d = found->second;
  const bool portrait = b.aspect < 1;
  // A copy, because recolouring edits the nodes and the catalogue is shared. A portrait canvas
  // falls back to the wide tree when the design has no tall one.
  SceneNode root = portrait && d.tall ? *d.tall : d.wide;

  std::optional<ColourRule> title, accent;
  // The design's own colour is the default, so an option that isn't given makes a rule that
  // changes nothing and is dropped below. That test ignores alpha, so an option differing only in
  // alpha is dropped too.
  if (d.title) title = ColourRule{*d.title, option_text_or(args, "title_colour", *d.title)};
  if (d.accent) accent = ColourRule{*d.accent, option_text_or(args, "accent_colour", *d.accent)};
  if (title && colour_prefix_eq(title->to, title->from)) title.reset();
  if (accent && colour_prefix_eq(accent->to, accent->from)) accent.reset();
  // Texts of at least 0.6 of the design's title size count as titles: with a title of 40, those
  // from 24 up.
  if (title || accent)
    recolour_design_tree(root, title ? &*title : nullptr, accent ? &*accent : nullptr,
                         0.6f * d.title_size);

  const float W = b.canvas_w(), H = b.canvas_h();
  const float rw = portrait ? 360 : 592, rh = portrait ? 640 : 333;
  // The largest scale at which the design's frame fits the canvas both ways, times the call's size
  // factor. On 1920 by 1080, 1920 / 592 and 1080 / 333 both give about 3.24.
  const float k = std::min(W / rw, H / rh) * recipe_size_factor(args);

  // Filled with pointers into `root`, so the tree must stay in place and alive until resize_motion
  // is done.
  DesignPath path;
  const RecipeNode tree = design_node_to_layout(root, args, path);
  // Groups left from an earlier build would index the wrong path list, so they go before placing.
  b.node_groups.clear();
  b.nesting = true;
  const std::size_t first = b.clips.size();
  PlaceContext ctx;
  ctx.builder = &b;
  ctx.args = &args;
  ctx.scale = k;
  ctx.slot = static_cast<std::uint32_t>(b.roots.size() + 1) * 1000003u;
  const NodeSize z = recipe_node_size(tree);
  const auto placed =
      place_recipe_node(ctx, tree, 0, (W - z.w * k) / 2, (H - z.h * k) / 2, z.w * k, 0);
  std::array<float, 4> room{0, 0, 1, 1};
  pin_recipe_block(b, placed, LayoutAlign::center, LayoutAlign::center, room, W / 2, H / 2, 0);

  const std::vector<NodeGroupRecord> ranges = b.node_groups;
  // The pivots are all taken before any layer turns: turning a nested group moves its layers and
  // would shift the corner measured for the group around it.
  std::vector<Point> corners;
  corners.reserve(ranges.size());
  for (const auto& r : ranges) corners.push_back(top_left(b, r.first, r.end));
  for (std::size_t ri = 0; ri < ranges.size(); ++ri) {
    const NodeGroupRecord& r = ranges[ri];
    // Skips groups that stand for no design node or placed no layer, so the first layer read below
    // exists.
    if (r.value < 0 || static_cast<std::size_t>(r.value) >= path.size() || r.first >= r.end ||
        r.end > b.clips.size())
      continue;
    const SceneNode& n = *path[static_cast<std::size_t>(r.value)];
    Clip& f = b.clips[r.first];
    if (n.k == "text" && n.nm) f.label = id_to_label(*n.nm);
    // When the node draws nothing itself, the group's first layer belongs to a child, which would
    // wrongly get its parent's looks.
    if ((n.k != "text" && n.k != "icon") && draws_itself(n)) shape_extras(n, f, k);
    // Multiplied, so nested opacities combine: 0.5 inside 0.8 gives 0.4.
    if (n.op)
      for (std::size_t i = r.first; i < r.end; ++i) b.clips[i].transform.opacity *= *n.op;
    if (n.blur)
      for (std::size_t i = r.first; i < r.end; ++i)
        build::keys(b, i, AnimProp::Blur, {{0, *n.blur * k, Linear{}}});
    if (n.rot && *n.rot != 0)
      for (std::size_t i = r.first; i < r.end; ++i) turn_about(b, i, corners[ri], *n.rot);
  }

  // The resize motion comes after the general entrance, since it sets its own keys on many of the
  // same layers.
  entrance(b, d, first, ranges);
  if (d.motion == "resize") resize_motion(b, root, path, ranges);

  // The turns above moved some layers, so the box kept with each layer's flex data is set again
  // from its final transform.
  for (std::size_t i = first; i < b.clips.size(); ++i)
    if (auto& flex = b.clips[i].flex) {
      const auto& t = b.clips[i].transform;
      flex->own = {t.x, t.y, t.width, t.height};
    }
}

}  // namespace qm_core::commands::recipe
