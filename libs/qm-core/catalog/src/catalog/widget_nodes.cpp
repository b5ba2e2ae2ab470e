/*
 * Describes the widget layout types for the record reader, from a widget's two orientations down
 * to single nodes. Shapes holds a WidgetStyle for each orientation, a style holds placed Root
 * trees and flat WallItems, and each root holds a WidgetNode. A node is one of seven kinds, of
 * which Layered and Box contain further nodes, so the descriptions are recursive. Kinds can also
 * be written as arrays, which makes the order of rows in their field tables part of the data
 * format.
 */
#include "qm/core/catalog/widget_nodes.hpp"

#include "catalog/record_fields.hpp"

namespace qm_core::catalog::layouts {

// Kind fields left off the end of an array take their defaults, except where a field must be
// given in the array form though an object may leave it out (`optional`).
using detail::def;
using detail::opt;
using detail::req;

namespace widget {

const rec::RecordDesc& describe(const Text*) {
  // In the array form the first five fields must be present: four are required, and the colour is
  // rec::optional, which only an object may leave out. The nine after it can be dropped from the
  // end. Insert a new field anywhere but last and existing arrays would be read into the wrong
  // members.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Text::tx>("tx", req, "The sample text."),
      rec::field<&Text::sz>("sz", req, "Font size."),
      rec::field<&Text::wt>("wt", req, "Font weight."),
      rec::field<&Text::fn>("fn", req, "Font family."),
      rec::field<&Text::c>("c", rec::optional, "Text colour."),
      rec::field<&Text::lh>("lh", opt, "Line height."),
      rec::field<&Text::ls>("ls", def, "Letter spacing."),
      rec::field<&Text::it>("it", def, "1: italic."),
      rec::field<&Text::mw>("mw", opt, "Width at which the text wraps."),
      rec::field<&Text::field>("field", opt, "The text slot the node shows."),
      rec::field<&Text::lines>("lines", opt, "Line limit of that slot."),
      rec::field<&Text::time>("time", opt, "A playback time: cur, total or pair."),
      rec::field<&Text::tw>("tw", def, "Width of the sample text as laid out."),
      rec::field<&Text::th>("th", def, "Height of the sample text as laid out."),
  };
  // The description is left empty because the text for each kind stands in the alternatives table
  // of WidgetNode. The rec::record_variant argument marks the record as one kind of a variant; the
  // records outside the variant, such as Placed and Root, don't pass it.
  static constexpr rec::RecordDesc desc{
      "Node::Text", fields, {}, "qm_core::catalog::layouts::WidgetNode::Text", rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const Ic*) {
  // All three fields are required, so an array for this kind can't be shortened.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Ic::name>("name", req, "Icon name."),
      rec::field<&Ic::size>("size", req, "Icon size."),
      rec::field<&Ic::c>("c", req, "Colour."),
  };
  static constexpr rec::RecordDesc desc{
      "Node::Ic", fields, {}, "qm_core::catalog::layouts::WidgetNode::Ic", rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const Bars*) {
  // No field has a default here, so even a generator that makes no use of the accent colour must
  // be given one.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Bars::gen>("gen", req, "Generator kind."),
      rec::field<&Bars::w>("w", req, "Width."),
      rec::field<&Bars::h>("h", req, "Height."),
      rec::field<&Bars::n>("n", req, "The generator's number."),
      rec::field<&Bars::c>("c", req, "Colour."),
      rec::field<&Bars::a>("a", req, "Accent colour."),
  };
  static constexpr rec::RecordDesc desc{
      "Node::Bars", fields, {}, "qm_core::catalog::layouts::WidgetNode::Bars", rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const Placed*) {
  // This is a wrapper and not a node kind: it has no tag of its own and isn't in the alternatives
  // table. It gives a Layered child its offsets, which a child of a Box doesn't carry because Box
  // lays its kids out itself.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Placed::x>("x", req, "Offset across."),
      rec::field<&Placed::y>("y", req, "Offset down."),
      rec::field<&Placed::n>("n", req, "The child."),
  };
  static constexpr rec::RecordDesc desc{"Placed", fields, "A child of a layered node.",
                                        "qm_core::catalog::layouts::WidgetNode::Placed"};
  return desc;
}

const rec::RecordDesc& describe(const Layered*) {
  // The required children come last, so an array must fill all seven positions even though radius
  // and border width have defaults. Only an object can really leave those out. The order of the
  // children is the drawing order, so sorting them would change what covers what.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Layered::w>("w", req, "Width."),
      rec::field<&Layered::h>("h", req, "Height."),
      rec::field<&Layered::f>("f", rec::optional, "Fill colour."),
      rec::field<&Layered::r>("r", def, "Corner radius."),
      rec::field<&Layered::bw>("bw", def, "Border width."),
      rec::field<&Layered::bc>("bc", rec::optional, "Border colour."),
      rec::field<&Layered::kids>("kids", req, "The children, back-most first."),
  };
  static constexpr rec::RecordDesc desc{"Node::Layered",
                                        fields,
                                        {},
                                        "qm_core::catalog::layouts::WidgetNode::Layered",
                                        rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const Avatar*) {
  // Every field is required, the corner radius too, while Layered, Box and WallItem let theirs
  // default.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Avatar::w>("w", req, "Width."),
      rec::field<&Avatar::h>("h", req, "Height."),
      rec::field<&Avatar::r>("r", req, "Corner radius."),
      rec::field<&Avatar::n>("n", req, "Which sample picture."),
  };
  static constexpr rec::RecordDesc desc{"Node::Avatar",
                                        fields,
                                        {},
                                        "qm_core::catalog::layouts::WidgetNode::Avatar",
                                        rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const Art*) {
  // The view box and the drawn size are separate, so a path can be drawn at another scale: a view
  // box 24 wide drawn at width 48 is doubled. Fill and stroke are both optional, and the last four
  // fields can be dropped from an array.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Art::w>("w", req, "Drawn width."),
      rec::field<&Art::h>("h", req, "Drawn height."),
      rec::field<&Art::d>("d", req, "SVG path data."),
      rec::field<&Art::vb>("vb", req, "View box: x, y, width, height."),
      rec::field<&Art::fill>("fill", opt, "Fill colour."),
      rec::field<&Art::stroke>("stroke", opt, "Stroke colour."),
      rec::field<&Art::sw>("sw", def, "Stroke width."),
      rec::field<&Art::logo>("logo", def, "1: the logo mark."),
  };
  static constexpr rec::RecordDesc desc{
      "Node::Art", fields, {}, "qm_core::catalog::layouts::WidgetNode::Art", rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const Box*) {
  // Only the first four fields are required. The children come last and default to none, so a
  // plain bar needs no list, but an array that does give children must also fill the thirteen
  // positions between cross and kids. A new field placed before kids would shift them in existing
  // arrays.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Box::row>("row", req, "Kids side by side, else one under another."),
      rec::field<&Box::gap>("gap", req, "Space between kids."),
      rec::field<&Box::pad>("pad", req, "Inner padding: top, right, bottom, left."),
      rec::field<&Box::cross>("cross", req, "Alignment across the line: s, c or e."),
      rec::field<&Box::w>("w", opt, "Fixed width."),
      rec::field<&Box::h>("h", opt, "Fixed height."),
      rec::field<&Box::f>("f", opt, "Fill colour."),
      rec::field<&Box::bw>("bw", def, "Border width."),
      rec::field<&Box::bc>("bc", opt, "Border colour."),
      rec::field<&Box::r>("r", def, "Corner radius."),
      rec::field<&Box::sh>("sh", def, "1: casts a shadow."),
      rec::field<&Box::side>("side", opt, "The one edge a band sits against."),
      rec::field<&Box::between>("between", def, "1: free space between the kids."),
      rec::field<&Box::live>("live", def, "1: a live badge."),
      rec::field<&Box::grow>("grow", opt, "How the bar grows: time or pop."),
      rec::field<&Box::pct>("pct", opt, "The text slot holding the bar's share."),
      rec::field<&Box::of>("of", def, "The bar's full length."),
      rec::field<&Box::kids>("kids", def, "The children in order."),
  };
  static constexpr rec::RecordDesc desc{
      "Node::Box", fields, {}, "qm_core::catalog::layouts::WidgetNode::Box", rec::record_variant};
  return desc;
}

}  // namespace widget

const rec::VariantDesc& describe(const WidgetNode*) {
  // The tag stands under "k" inside the node's own object, so no kind may have a field with that
  // key. Each row ties a tag to its type explicitly: an object with "k" set to "g" is read as
  // Bars. Take care with "i" and "ic", which are a picture and an icon.
  static constexpr rec::AltDesc alts[] = {
      rec::record_alt<widget::Text>("t", "A run of text."),
      rec::record_alt<widget::Ic>("ic", "An icon."),
      rec::record_alt<widget::Bars>("g", "A drawing made by a generator."),
      rec::record_alt<widget::Layered>("l", "Children stacked at offsets."),
      rec::record_alt<widget::Avatar>("i", "A sample picture of a person."),
      rec::record_alt<widget::Art>("p", "A vector path."),
      rec::record_alt<widget::Box>("b", "Kids laid out in a row or a column."),
  };
  static constexpr auto desc = rec::internal<WidgetNode>("Node", "k", alts, "A widget layout node.",
                                                         "qm_core::catalog::layouts::WidgetNode");
  return desc;
}

const rec::RecordDesc& describe(const Root*) {
  // Position is given by the centre, unlike the offsets in Placed, and "down" switches the
  // vertical anchor to the top edge. Size is required here although the tree has sizes of its own.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Root::node>("node", req, "The tree."),
      rec::field<&Root::x>("x", req, "Centre, across."),
      rec::field<&Root::y>("y", req, "Centre, down."),
      rec::field<&Root::w>("w", req, "Width."),
      rec::field<&Root::h>("h", req, "Height."),
      rec::field<&Root::rot>("rot", req, "Rotation, degrees."),
      rec::field<&Root::down>("down", def, "1: anchored by its top edge."),
  };
  static constexpr rec::RecordDesc desc{"Root", fields, "A placed widget tree.",
                                        "qm_core::catalog::layouts::Root"};
  return desc;
}

const rec::RecordDesc& describe(const WallItem*) {
  using W = WallItem;
  // Here "k" is an ordinary required field, not a variant tag, so all items share one flat set of
  // fields. Those that only some items need, such as the text and its font, are defaulted or
  // optional. An unknown value isn't refused but counts as text.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&W::k>("k", req, "b box, i picture, anything else text."),
      rec::field<&W::x>("x", req, "Centre, across."),
      rec::field<&W::y>("y", req, "Centre, down."),
      rec::field<&W::w>("w", req, "Width."),
      rec::field<&W::h>("h", req, "Height."),
      rec::field<&W::rot>("rot", req, "Rotation, degrees."),
      rec::field<&W::r>("r", def, "Corner radius."),
      rec::field<&W::f>("f", opt, "Fill colour."),
      rec::field<&W::bc>("bc", opt, "Border colour."),
      rec::field<&W::bw>("bw", def, "Border width."),
      rec::field<&W::tx>("tx", def, "The text."),
      rec::field<&W::sz>("sz", def, "Font size."),
      rec::field<&W::wt>("wt", def, "Font weight."),
      rec::field<&W::c>("c", opt, "Text colour."),
  };
  static constexpr rec::RecordDesc desc{"WallItem", fields, "A flat item of a scene's wall.",
                                        "qm_core::catalog::layouts::WallItem"};
  return desc;
}

const rec::RecordDesc& describe(const WidgetStyle*) {
  using S = WidgetStyle;
  // Both lists are required, so a scene without a wall still has to give an empty one.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&S::kind>("kind", def, "The scene's animation."),
      rec::field<&S::roots>("roots", req, "The placed widget trees."),
      rec::field<&S::wall>("wall", req, "The wall's flat items."),
      rec::field<&S::bg>("bg", opt, "Background colour."),
      rec::field<&S::backdrop>("backdrop", def, "Backdrop of the scene."),
  };
  // The short name is "Style", not the C++ type name, just as WidgetNode is described as "Node".
  static constexpr rec::RecordDesc desc{"Style", fields, "One widget scene.",
                                        "qm_core::catalog::layouts::WidgetStyle"};
  return desc;
}

const rec::RecordDesc& describe(const Shapes*) {
  // Either scene may be missing, so code that picks one by orientation must check that it is
  // there. In this record "h" and "v" are orientations, not sizes.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Shapes::h>("h", opt, "The landscape scene."),
      rec::field<&Shapes::v>("v", opt, "The portrait scene."),
  };
  static constexpr rec::RecordDesc desc{"Shapes", fields, "A widget's scenes by orientation.",
                                        "qm_core::catalog::layouts::Shapes"};
  return desc;
}

}  // namespace qm_core::catalog::layouts
