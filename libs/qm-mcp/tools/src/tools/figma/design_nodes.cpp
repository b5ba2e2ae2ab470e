/*
 * Turns the children of a Figma node into a flat, paint-ordered list of layer commands, plus a
 * list of nodes that have to be fetched as pictures. `translate_design_children` walks the tree
 * and chooses for each node a text command, a shape command or a raster placeholder. The builders
 * share `design_rect` for geometry and `design_color` for paint, so a `DesignFit` places a whole
 * frame consistently. Nothing is run here: results are appended to the caller's vectors. JSON is
 * read tolerantly, a missing member or one of the wrong type giving a default instead of an
 * exception.
 */
#include "tools/figma/design_nodes.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

namespace qm_mcp::figma {

using nlohmann::json;
using qm_core::commands::CommandCall;
namespace cmd = qm_core::commands;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Answers null both for a missing key and for a value that is no object, so callers need no type
// check first. The pointer leads into `value` and lives only as long as it does.
const json* member(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

std::string text_of(const json& value, std::string_view key) {
  const json* m = member(value, key);
  return m && m->is_string() ? m->get<std::string>() : std::string{};
}

bool type_is(const json& value, std::string_view type) {
  const json* m = member(value, "type");
  return m && m->is_string() && m->get_ref<const std::string&>() == type;
}

bool type_among(const json& value, std::initializer_list<std::string_view> types) {
  const json* m = member(value, "type");
  if (!m || !m->is_string()) return false;
  const std::string& t = m->get_ref<const std::string&>();
  return std::find(types.begin(), types.end(), t) != types.end();
}

// One static null, so that `member_or_null` can hand out a reference that stays valid after the
// call.
const json& null_json() {
  static const json none;
  return none;
}

// Lets lookups be chained: a missing "style" or "color" reads as null, and each further lookup in
// it falls back to its default.
const json& member_or_null(const json& value, std::string_view key) {
  const json* m = member(value, key);
  return m ? *m : null_json();
}

// Maps a 0 to 1 channel to 0 to 255 by rounding, so 0.5 gives 127.5 and then 128. Values out of
// range are clamped first, which keeps the hex text at two digits per channel.
int channel(const json& color, const char* key) {
  const double v = std::clamp(number_or(color, key, 0), 0.0, 1.0) * 255;
  return static_cast<int>(std::clamp(std::round(v), 0.0, 255.0));
}

// Looks through the whole fill list, not just the first visible fill, so an image stacked with a
// solid colour still sends the node to the raster path.
bool has_image_fill(const json& node) {
  const json* fills = member(node, "fills");
  if (!fills || !fills->is_array()) return false;
  return std::any_of(fills->begin(), fills->end(),
                     [](const json& f) { return type_is(f, "IMAGE"); });
}

// No fill counts as simple: such a shape can still be drawn with its stroke and shadow.
bool simple_fills(const json* fill) {
  return !fill || type_among(*fill, {"SOLID", "GRADIENT_LINEAR", "GRADIENT_RADIAL"});
}

// True for a group that is really one drawing, such as an icon made of paths, which is better
// fetched as one picture. The check for an empty list matters, as `all_of` is true for no elements
// and an empty frame would otherwise become a raster.
bool vector_only_children(const json& node) {
  const json* children = member(node, "children");
  if (!children || !children->is_array() || children->empty()) return false;
  return std::all_of(children->begin(), children->end(), [](const json& c) {
    return type_among(
        c, {"STAR", "LINE", "VECTOR", "POLYGON", "REGULAR_POLYGON", "BOOLEAN_OPERATION"});
  });
}

// The box of a raster placeholder: the rendered bounds (shadows and strokes included) when given.
const json* raster_box(const json& node) {
  const json* render = member(node, "absoluteRenderBounds");
  // The member can be present but null, and then the plain bounding box is used.
  if (render && !render->is_null()) return render;
  return member(node, "absoluteBoundingBox");
}

void add_raster(const json& node, const DesignFit& fit, std::int64_t start, std::int64_t duration,
                double opacity, std::vector<DesignItem>& items,
                std::vector<RasterRequest>& rasters) {
  // The limit counts what the vector already holds, including requests from earlier calls. Past it
  // the node gets neither a placeholder nor a request, so the two lists never disagree.
  if (rasters.size() >= kMaxRasterRequests) return;
  const std::string id = text_of(node, "id");
  json command = json::object();
  // A placeholder carries "raster" with the node id in place of "command" and "args". The same id
  // goes into the request, which ties the fetched picture to its place in the paint order.
  command["raster"] = id;
  command["start"] = start;
  command["duration"] = duration;
  command["rect"] = design_rect(fit, raster_box(node));
  items.push_back({text_of(node, "name"), std::move(command), opacity});
  rasters.push_back({id, opacity});
}

// `opacity` is both input and output: the fill's alpha is multiplied into it because the hex
// colour has no alpha, so the caller must read it after this returns.
json text_command(const json& node, const DesignFit& fit, std::int64_t start, std::int64_t duration,
                  double& opacity) {
  const json& style = member_or_null(node, "style");
  const double fs = number_or(style, "fontSize", 24);
  // Divisor for the values given per em below; at least 1, so a font size of zero cannot divide by
  // zero.
  const double per_em = std::max(fs, 1.0);
  DesignColor color{"#FFFFFF", 1};
  if (const json* fill = first_visible_fill(node))
    color = design_color(member_or_null(*fill, "color"), number_or(*fill, "opacity", 1));
  opacity *= color.alpha;

  json args = json::object();
  args["text"] = text_of(node, "characters");
  args["start"] = start;
  args["duration"] = duration;
  args["rect"] = design_rect(fit, member(node, "absoluteBoundingBox"));
  args["size"] = fs * fit.scale;
  std::uint64_t weight = 400;
  // Only whole, non-negative weights are taken, then clamped to 100 to 900; a fraction or a
  // negative number leaves 400.
  if (const json* w = member(style, "fontWeight");
      w && (w->is_number_unsigned() || (w->is_number_integer() && w->get<std::int64_t>() >= 0)))
    weight = std::clamp<std::uint64_t>(w->get<std::uint64_t>(), 100, 900);
  args["weight"] = weight;
  args["color"] = color.hex;
  const std::string align = text_of(style, "textAlignHorizontal");
  args["align"] = align == "RIGHT" ? "right" : align == "CENTER" ? "center" : "left";
  const json* italic = member(style, "italic");
  args["italic"] = italic && italic->is_boolean() && italic->get<bool>();
  // Pixels become a share of the font size, so they need no `fit.scale`: a spacing of 1.2 at size
  // 24 gives 0.05. Line height below works alike, 36 at size 24 giving 1.5.
  args["tracking"] = number_or(style, "letterSpacing", 0) / per_em;
  if (const json* font = member(style, "fontFamily"); font && font->is_string())
    args["font"] = *font;
  if (const json* lh = member(style, "lineHeightPx"); lh && lh->is_number())
    args["line_height"] = std::clamp(lh->get<double>() / per_em, 0.6, 3.0);
  return json{{"command", CommandCall::name_of<cmd::clip::clip_add_content::ClipAddText>()},
              {"args", std::move(args)}};
}

// Like `text_command`, multiplies a solid fill's alpha into `opacity`. The caller has already
// turned away fills other than solid, linear and radial, which is why the last fill branch can
// assume a gradient.
json shape_command(const json& node, std::string_view shape, const DesignFit& fit,
                   std::int64_t start, std::int64_t duration, double& opacity) {
  json args = json::object();
  args["shape"] = shape;
  args["start"] = start;
  args["duration"] = duration;
  args["rect"] = design_rect(fit, member(node, "absoluteBoundingBox"));
  args["corner_radius"] = number_or(node, "cornerRadius", 0) * fit.scale;
  const json* fill = first_visible_fill(node);
  if (!fill) {
    args["fill"] = "";
  } else if (type_is(*fill, "SOLID")) {
    const DesignColor c =
        design_color(member_or_null(*fill, "color"), number_or(*fill, "opacity", 1));
    args["fill"] = c.hex;
    opacity *= c.alpha;
  } else {
    args["gradient"] = design_gradient(*fill);
  }
  // Only the first stroke is considered, and only a solid one gives an outline.
  if (const json* strokes = member(node, "strokes");
      strokes && strokes->is_array() && !strokes->empty() && type_is(strokes->front(), "SOLID")) {
    args["stroke"] = design_color(member_or_null(strokes->front(), "color"), 1).hex;
    args["stroke_width"] = number_or(node, "strokeWeight", 1) * fit.scale;
  }
  if (const json* effects = member(node, "effects"); effects && effects->is_array()) {
    for (const json& e : *effects) {
      if (!type_is(e, "DROP_SHADOW") || !is_visible(e)) continue;
      const DesignColor c = design_color(member_or_null(e, "color"), 1);
      const json& offset = member_or_null(e, "offset");
      args["shadow"] = json{{"color", c.hex},
                            {"opacity", c.alpha},
                            {"blur", number_or(e, "radius", 8) * fit.scale},
                            {"x", number_or(offset, "x", 0) * fit.scale},
                            {"y", number_or(offset, "y", 0) * fit.scale}};
      // The command holds a single shadow, so the first visible drop shadow wins and later ones
      // are ignored.
      break;
    }
  }
  return json{{"command", CommandCall::name_of<cmd::clip::clip_add_content::ClipAddShape>()},
              {"args", std::move(args)}};
}

}  // namespace

double number_or(const json& value, const char* key, double fallback) {
  const json* m = member(value, key);
  return m && m->is_number() ? m->get<double>() : fallback;
}

// Figma leaves "visible" out when it is true, so only an explicit false hides a node, paint or
// effect.
bool is_visible(const json& value) {
  const json* v = member(value, "visible");
  return !(v && v->is_boolean() && !v->get<bool>());
}

const json* first_visible_fill(const json& node) {
  const json* fills = member(node, "fills");
  if (!fills || !fills->is_array()) return nullptr;
  for (const json& f : *fills)
    if (is_visible(f)) return &f;
  return nullptr;
}

// The paint's opacity and the colour's own alpha multiply: 0.5 and 0.5 give 0.25. The alpha is
// returned beside the hex text and is not clamped here.
DesignColor design_color(const json& color, double opacity) {
  DesignColor out;
  out.hex = fmt::format("#{:02X}{:02X}{:02X}", channel(color, "r"), channel(color, "g"),
                        channel(color, "b"));
  const json* a = member(color, "a");
  out.alpha = a && a->is_number() ? opacity * a->get<double>() : opacity;
  return out;
}

// Converts design units to fractions of the canvas. With origin 0, scale 0.5, offset 10 and a
// canvas width of 1000, an x of 100 becomes (50 + 10) / 1000 = 0.06. Sides are at least one design
// unit, so a flat or missing box still has an area. The canvas sides must not be zero.
json design_rect(const DesignFit& fit, const json* box) {
  const json& b = box ? *box : null_json();
  const double x = number_or(b, "x", 0);
  const double y = number_or(b, "y", 0);
  const double w = std::max(number_or(b, "width", 1), 1.0);
  const double h = std::max(number_or(b, "height", 1), 1.0);
  json rect = json::object();
  rect["x"] = ((x - fit.origin_x) * fit.scale + fit.offset_x) / fit.canvas_width;
  rect["y"] = ((y - fit.origin_y) * fit.scale + fit.offset_y) / fit.canvas_height;
  rect["width"] = w * fit.scale / fit.canvas_width;
  rect["height"] = h * fit.scale / fit.canvas_height;
  return rect;
}

json gradient_stop(const json& stop) {
  const json& color = member_or_null(stop, "color");
  const DesignColor c = design_color(color, 1);
  std::string text = c.hex;
  // Alpha digits are added only to a stop that is not opaque: red at 0.5 becomes "#FF000080",
  // opaque red stays "#FF0000".
  if (c.alpha < 0.999) {
    const int alpha =
        static_cast<int>(std::clamp(std::round(std::max(c.alpha, 0.0) * 255), 0.0, 255.0));
    text += fmt::format("{:02X}", alpha);
  }
  json row = json::object();
  row["at"] = number_or(stop, "position", 0);
  row["color"] = std::move(text);
  return row;
}

std::vector<json> gradient_stop_rows(const json& stops) {
  std::vector<json> out;
  if (!stops.is_array()) return out;
  for (const json& s : stops) out.push_back(gradient_stop(s));
  return out;
}

// An index past the end gives black, which covers a gradient without stops.
json gradient_stop_color_at(const std::vector<json>& stops, std::size_t index) {
  if (index >= stops.size()) return "#000000";
  return member_or_null(stops[index], "color");
}

json design_gradient(const json& paint) {
  const std::vector<json> stops = gradient_stop_rows(member_or_null(paint, "gradientStops"));
  const bool radial = type_is(paint, "GRADIENT_RADIAL");
  json out = json::object();
  out["kind"] = radial ? "radial" : "linear";
  out["from"] = gradient_stop_color_at(stops, 0);
  out["to"] = gradient_stop_color_at(stops, stops.empty() ? 0 : stops.size() - 1);
  std::vector<std::pair<double, double>> handles;
  if (const json* h = member(paint, "gradientHandlePositions"); h && h->is_array())
    for (const json& p : *h) handles.emplace_back(number_or(p, "x", 0), number_or(p, "y", 0));
  // The angle runs from the first handle to the second, with y growing downwards: (0, 0.5) to (1,
  // 0.5) is 0 degrees, (0.5, 0) to (0.5, 1) is 90. It is 0 when fewer than two handles are given.
  out["angle"] = handles.size() < 2 ? 0.0
                                    : std::atan2(handles[1].second - handles[0].second,
                                                 handles[1].first - handles[0].first) *
                                          kDegreesPerRadian;
  // Two stops are fully told by "from" and "to"; the list is needed only when there are colours
  // between them.
  if (stops.size() > 2) out["stops"] = stops;
  // The first handle is the centre and the other two mark the ends of the radii. A centre of (0.5,
  // 0.5) with handles (1, 0.5) and (0.5, 0.75) gives a size of 0.5 by 0.25. Here the stops are
  // written even when there are only two.
  if (radial && handles.size() >= 3) {
    const auto distance = [&](std::size_t i) {
      return std::hypot(handles[i].first - handles[0].first, handles[i].second - handles[0].second);
    };
    out["center"] = json::array({handles[0].first, handles[0].second});
    out["size"] = json::array({distance(1), distance(2)});
    out["stops"] = stops;
  }
  return out;
}

// Appends the items for everything below `node`, but none for `node` itself. Items come out parent
// before child and sibling after sibling, so later ones belong on top.
void translate_design_children(const json& node, const DesignFit& fit, std::int64_t start,
                               std::int64_t duration, std::vector<DesignItem>& items,
                               std::vector<RasterRequest>& rasters) {
  // One node in paint order; answers the children to go through next, if any.
  const auto visit = [&](const json& child) -> const json* {
    double opacity = number_or(child, "opacity", 1);
    const std::string label = text_of(child, "name");
    // Answering null here drops the whole subtree, so the children of a hidden group are never
    // looked at.
    if (!is_visible(child)) return nullptr;
    const bool has_image = has_image_fill(child);
    const json* fill = first_visible_fill(child);

    if (type_is(child, "TEXT")) {
      json command = text_command(child, fit, start, duration, opacity);
      items.push_back({label, std::move(command), opacity});
    } else if (type_among(child, {"RECTANGLE", "ELLIPSE"})) {
      if (!simple_fills(fill) || has_image) {
        add_raster(child, fit, start, duration, opacity, items, rasters);
        return nullptr;
      }
      json command = shape_command(child, type_is(child, "ELLIPSE") ? "ellipse" : "rectangle", fit,
                                   start, duration, opacity);
      items.push_back({label, std::move(command), opacity});
    } else if (type_among(child, {"FRAME", "GROUP", "SECTION"})) {
      // Must be tested before the children are walked: the picture already contains them, and
      // going on would draw them twice.
      if (vector_only_children(child) || has_image) {
        add_raster(child, fit, start, duration, opacity, items, rasters);
        return nullptr;
      }
      // The container's background is pushed before its children are visited, which keeps it
      // beneath them.
      if (fill && type_is(*fill, "SOLID")) {
        const DesignColor c =
            design_color(member_or_null(*fill, "color"), number_or(*fill, "opacity", 1));
        json args = json::object();
        args["shape"] = "rectangle";
        args["start"] = start;
        args["duration"] = duration;
        args["rect"] = design_rect(fit, member(child, "absoluteBoundingBox"));
        args["fill"] = c.hex;
        args["corner_radius"] = number_or(child, "cornerRadius", 0) * fit.scale;
        items.push_back(
            {label,
             json{{"command", CommandCall::name_of<cmd::clip::clip_add_content::ClipAddShape>()},
                  {"args", std::move(args)}},
             opacity * c.alpha});
      }
      const json* children = member(child, "children");
      return children && children->is_array() ? children : nullptr;
    } else if (type_among(child, {"VECTOR", "STAR", "LINE", "POLYGON", "REGULAR_POLYGON",
                                  "BOOLEAN_OPERATION", "COMPONENT", "INSTANCE"})) {
      // Components and instances are taken as one picture too, and their children are not visited.
      add_raster(child, fit, start, duration, opacity, items, rasters);
    }
    return nullptr;
  };
  // Depth first without recursion: a design nested thousands of levels deep takes heap, not
  // stack.
  const json* top = member(node, "children");
  if (!top || !top->is_array()) return;
  // Each entry is a child list and the index of the next child in it. For A with children a1 and
  // a2, followed by B, the visits run A, a1, a2, B.
  std::vector<std::pair<const json*, std::size_t>> open{{top, 0}};
  while (!open.empty()) {
    const json* list = open.back().first;
    const std::size_t at = open.back().second;
    if (at >= list->size()) {
      open.pop_back();
      continue;
    }
    // The index moves on before anything is pushed, as `emplace_back` may move the entries and
    // would leave a reference to this one dangling. It also lets the walk resume at the next
    // sibling once the subtree is done.
    open.back().second = at + 1;
    if (const json* children = visit((*list)[at])) open.emplace_back(children, 0);
  }
}

}  // namespace qm_mcp::figma
