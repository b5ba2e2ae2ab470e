/*
 * Describes the tree of nodes that makes up a board design, and decodes the one field that is
 * written by position, the gradient. The describe overloads give the record layer the field names
 * and presence rules for Design, SceneNode, Flex and Radius. A node keeps its gradient as raw JSON
 * values, and SceneNode::gradient() turns them into named fields when asked. The small helpers
 * read one position each and answer with nothing when the value is absent or of another shape, so
 * a malformed gradient loses parts but raises no error.
 */
#include "qm/core/catalog/design_nodes.hpp"

#include <nlohmann/json.hpp>

namespace qm_core::catalog::layouts {

namespace {

// The bounds check comes first, so a short list is treated like one holding a wrong type at that
// position. A JSON null isn't a string and also gives nothing, which lets a list skip a position
// by writing null.
std::optional<std::string> text_at(std::span<const rec::JsonValue> v, std::size_t i) {
  if (i >= v.size() || !v[i].get().is_string()) return std::nullopt;
  return v[i].get().get<std::string>();
}

std::optional<std::array<float, 2>> pair_at(std::span<const rec::JsonValue> v, std::size_t i) {
  if (i >= v.size()) return std::nullopt;
  const nlohmann::json& j = v[i].get();
  // Exactly two numbers are accepted: [0.5, 1] gives {0.5, 1.0}, since is_number takes integers
  // too, while [0.5] and [0.5, "1"] give nothing. The type checks must come before get<float>(),
  // which throws on a string.
  if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return std::nullopt;
  return std::array<float, 2>{j[0].get<float>(), j[1].get<float>()};
}

std::optional<std::vector<std::pair<float, std::string>>> stops_at(
    std::span<const rec::JsonValue> v, std::size_t i) {
  if (i >= v.size() || !v[i].get().is_array()) return std::nullopt;
  std::vector<std::pair<float, std::string>> stops;
  // One bad stop discards the whole list: [[0, "red"], [1]] gives nothing, not a single stop. An
  // empty array is still a list and gives an empty vector, which differs from no value. Stops keep
  // their written order, with no sorting and no range check.
  for (const nlohmann::json& s : v[i].get()) {
    if (!s.is_array() || s.size() != 2 || !s[0].is_number() || !s[1].is_string())
      return std::nullopt;
    stops.emplace_back(s[0].get<float>(), s[1].get<std::string>());
  }
  return stops;
}

}  // namespace

// The positions are 0 kind, 1 angle, 2 from, 3 to, 4 stops, 5 center and 6 radius. Each is read on
// its own, so a bad value at one doesn't disturb the others. For example ["linear", 90, "red",
// "blue"] fills kind, angle, from and to and leaves stops, center and radius unset. Values after
// position 6 are ignored.
SceneGradient SceneGradient::from_values(std::span<const rec::JsonValue> v) {
  SceneGradient g;
  g.kind = text_at(v, 0);
  // A missing or non-numeric angle leaves the member as SceneGradient initialises it.
  if (v.size() > 1 && v[1].get().is_number()) g.angle = v[1].get().get<float>();
  g.from = text_at(v, 2);
  g.to = text_at(v, 3);
  g.stops = stops_at(v, 4);
  g.center = pair_at(v, 5);
  g.radius = pair_at(v, 6);
  return g;
}

// Nothing comes back only when the node has no grad field. A grad that is present but empty or
// malformed still gives a SceneGradient, with the unreadable parts unset, so callers must check
// its members. The values are decoded again on each call.
std::optional<SceneGradient> SceneNode::gradient() const {
  if (!grad) return std::nullopt;
  return SceneGradient::from_values(*grad);
}

// Nothing in the text names the alternative; the shape of the value decides. 8 is read as the
// single radius and [8, 8, 0, 0] as the list.
const rec::VariantDesc& describe(const Radius*) {
  static constexpr rec::AltDesc alts[] = {
      rec::newtype_alt<float>("single", "One radius for every corner."),
      rec::newtype_alt<std::vector<float>>("list", "Radii in the order written."),
  };
  static constexpr auto desc = rec::untagged<Radius>("Radius", alts, "A node's corner rounding.",
                                                     "qm_core::catalog::layouts::Radius");
  return desc;
}

const rec::RecordDesc& describe(const Flex*) {
  // All five are required, so a node may leave out flex altogether but can't give only part of it.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Flex::row>("row", rec::required, "Children in a row, else in a column."),
      rec::field<&Flex::gap>("gap", rec::required, "Space between neighbouring children."),
      rec::field<&Flex::pad>("pad", rec::required, "Padding: top, right, bottom, left."),
      rec::field<&Flex::align>("align", rec::required, "Alignment across the direction."),
      rec::field<&Flex::justify>("justify", rec::required, "Alignment along the direction."),
  };
  static constexpr rec::RecordDesc desc{"Flex", fields, "How a box arranges its children.",
                                        "qm_core::catalog::layouts::Flex"};
  return desc;
}

const rec::RecordDesc& describe(const SceneNode*) {
  using N = SceneNode;
  // Short names that keep the table below readable: o for a field that may be absent, d for one
  // that falls back to a default.
  constexpr auto o = rec::optional_defaulted;
  constexpr auto d = rec::defaulted;
  // Boxes, texts, icons and paths share this one record, so only k, w and h are required and a
  // field that suits one kind has to stay optional for the others. The kids field makes the record
  // recursive: a whole design is one root node with its descendants inside it.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&N::k>("k", rec::required, "The node kind: box, text, icon or path."),
      rec::field<&N::w>("w", rec::required, "Width."),
      rec::field<&N::h>("h", rec::required, "Height."),
      rec::field<&N::at>("at", o, "Top-left position inside the parent."),
      rec::field<&N::abs>("abs", d, "1: placed at `at`, outside the parent's flow."),
      rec::field<&N::rot>("rot", o, "Rotation, degrees."),
      rec::field<&N::op>("op", o, "Opacity."),
      rec::field<&N::blur>("blur", o, "Blur radius."),
      rec::field<&N::bb>("bb", o, "Background blur."),
      rec::field<&N::sh>("sh", o, "Shadow: offset x, offset y, blur, colour."),
      rec::field<&N::wm>("wm", d, "How the width is set: fixed, fill or hug."),
      rec::field<&N::hm>("hm", d, "How the height is set."),
      rec::field<&N::tx>("tx", d, "The words shown."),
      rec::field<&N::sz>("sz", d, "Font size."),
      rec::field<&N::wt>("wt", d, "Font weight."),
      rec::field<&N::c>("c", o, "Text or icon colour."),
      rec::field<&N::ls>("ls", d, "Letter spacing."),
      rec::field<&N::lh>("lh", o, "Line height."),
      rec::field<&N::al>("al", d, "Alignment of the text."),
      rec::field<&N::it>("it", d, "1: italic."),
      rec::field<&N::wrap>("wrap", d, "1: the text may wrap."),
      rec::field<&N::font>("font", o, "Font family; absent: the design's default."),
      rec::field<&N::field>("field", o, "The editable text it shows."),
      rec::field<&N::nm>("nm", o, "The node's name."),
      rec::field<&N::icon>("icon", o, "Icon name."),
      rec::field<&N::d>("d", d, "SVG path data."),
      rec::field<&N::vb>("vb", o, "View box of the path."),
      rec::field<&N::fill>("fill", o, "Fill colour of the path."),
      rec::field<&N::stroke>("stroke", o, "Stroke colour of the path."),
      rec::field<&N::sw>("sw", d, "Stroke width."),
      rec::field<&N::cap>("cap", o, "Stroke ends."),
      rec::field<&N::join>("join", o, "Stroke corners."),
      rec::field<&N::f>("f", o, "Fill colour of the box."),
      rec::field<&N::grad>("grad", o, "Gradient, by position."),
      rec::field<&N::r>("r", o, "Corner radius."),
      rec::field<&N::line>("line", o, "Border: width and colour."),
      rec::field<&N::side>("side", o, "Border widths of single sides."),
      rec::field<&N::sidec>("sidec", o, "Colour of the side borders."),
      rec::field<&N::flex>("flex", o, "How the children are arranged."),
      rec::field<&N::slot>("slot", o, "Name of a media slot."),
      rec::field<&N::kids>("kids", d, "The child nodes, in order."),
  };
  static constexpr rec::RecordDesc desc{"Node", fields, "One node of a design tree.",
                                        "qm_core::catalog::layouts::SceneNode"};
  return desc;
}

const rec::RecordDesc& describe(const Design*) {
  using D = Design;
  // Only the landscape design is required. tall may be absent, so code that draws a portrait
  // canvas has to handle a design without one.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&D::kind>("kind", rec::required, "scene or element."),
      rec::field<&D::wide>("wide", rec::required, "The design for landscape canvases."),
      rec::field<&D::tall>("tall", rec::optional_defaulted, "The design for portrait canvases."),
      rec::field<&D::title>("title", rec::optional_defaulted, "Colour of the title text."),
      rec::field<&D::title_size>("title_size", rec::defaulted, "Size of the title."),
      rec::field<&D::accent>("accent", rec::optional_defaulted, "Accent colour."),
      rec::field<&D::motion>("motion", rec::optional_defaulted, "How the element moves."),
  };
  static constexpr rec::RecordDesc desc{"Design", fields, "One board design.",
                                        "qm_core::catalog::layouts::Design"};
  return desc;
}

}  // namespace qm_core::catalog::layouts
