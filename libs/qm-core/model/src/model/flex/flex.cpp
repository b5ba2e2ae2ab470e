/*
 * Describes the data of a preset's layout as constant tables; the laying out itself isn't done
 * here. A FlexLayout holds FlexRoots, each placing one tree of FlexNodes on the canvas, and a
 * node's kids are more nodes or leaves that name a slot. A ClipFlex ties a layer back to the tree
 * through that slot and keeps the last result, so that a new layout can tell what was changed by
 * hand. The describe overloads use only the type of their pointer, never its value, and return
 * static tables.
 */
#include "qm/core/model/flex/flex.hpp"

namespace qm_core::model::flex {

namespace rec = qm_core::rec;

namespace kid {

// The description is left empty because the text for this choice is in its row of FlexKid's table.
// The strings say FlexKid::Fixed while the struct is kid::Fixed in the code, so a search for one
// misses the other; Text below is the same.
const rec::RecordDesc& describe(const Fixed*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Fixed::slot>("slot", rec::required, "The slot its layers are in."),
      rec::field<&Fixed::w>("w", rec::required, "Width, px."),
      rec::field<&Fixed::h>("h", rec::required, "Height, px."),
  };
  static constexpr rec::RecordDesc desc{
      "FlexKid::Fixed", fields, {}, "qm_core::model::flex::FlexKid::Fixed", rec::record_variant};
  return desc;
}

const rec::RecordDesc& describe(const Text*) {
  // max_w is the only limit that may be missing. Without it the words can use whatever width is
  // left, while max_lines has to be given each time.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Text::slot>("slot", rec::required, "The slot its layer is in."),
      rec::field<&Text::max_lines>("max_lines", rec::required, "Lines before it shrinks."),
      rec::field<&Text::max_w>("max_w", rec::optional_defaulted, "Never wider than this, px.",
                               rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "FlexKid::Text", fields, {}, "qm_core::model::flex::FlexKid::Text", rec::record_variant};
  return desc;
}

}  // namespace kid

const rec::VariantDesc& describe(const FlexKid*) {
  // A node contains kids and a kid can be a node, so the nested one goes through a Box: a type
  // can't hold itself by value. The other two are leaves, where the tree ends.
  static constexpr rec::AltDesc alts[] = {
      rec::newtype_alt<rec::Box<FlexNode>>("node", "A nested row or column."),
      rec::record_alt<kid::Fixed>("fixed", "Something of a fixed size: an icon, a picture."),
      rec::record_alt<kid::Text>(
          "text", "Words, as wide as they need up to what's left. The slot's layer says which."),
  };
  // The tag is called kind and its values are node, fixed and text. No field of FlexNode, Fixed or
  // Text has that name, and a new one shouldn't take it.
  static constexpr auto desc = rec::internal<FlexKid>(
      "FlexKid", "kind", alts, "A child in the tree.", "qm_core::model::flex::FlexKid");
  return desc;
}

const rec::RecordDesc& describe(const FlexNode*) {
  using N = FlexNode;
  // Two pairs of sizes differ in strength: w and h are a floor that content can push past, set_w
  // and set_h are exact and let content overflow. With w 200 and content 260 wide the node is 260;
  // with set_w 200 it stays 200. Mind the order of pad, which starts at the top, while FlexRoot's
  // room starts at the left, so the two can't be copied across by index.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&N::row>("row", rec::defaulted, "Row (else column)."),
      rec::field<&N::gap>("gap", rec::defaulted, "Space between children."),
      rec::field<&N::pad>("pad", rec::defaulted, "Space inside: top, right, bottom, left."),
      rec::field<&N::cross>("cross", rec::defaulted, "Where children sit across."),
      rec::field<&N::justify>(
          "justify", rec::defaulted,
          "Where the line of children sits along the direction, with room to spare."),
      rec::field<&N::between>("between", rec::defaulted,
                              "Spread children to the ends of a fixed size, rather than by `gap`."),
      rec::field<&N::wrap>("wrap", rec::defaulted,
                           "A row that doesn't fit its room goes onto more lines.",
                           rec::skip_false),
      rec::field<&N::fill>("fill", rec::defaulted,
                           "As wide as the room it's given, whatever its layers need.",
                           rec::skip_false),
      rec::field<&N::w>("w", rec::optional_defaulted, "Width at least this.", rec::skip_none),
      rec::field<&N::h>("h", rec::optional_defaulted, "Height at least this.", rec::skip_none),
      rec::field<&N::set_w>("set_w", rec::optional_defaulted,
                            "Exactly this wide and tall when set (the group's Fixed size), px: "
                            "words wrap to it\nand anything bigger overflows.",
                            rec::skip_none),
      rec::field<&N::set_h>("set_h", rec::optional_defaulted,
                            "Exactly this tall when set (the group's Fixed size), px.",
                            rec::skip_none),
      rec::field<&N::frame>("frame", rec::optional_defaulted, "The layers behind it, which hug it.",
                            rec::skip_none),
      rec::field<&N::kids>("kids", rec::defaulted, "What's in it."),
  };
  // No field above is required, so a node can be given with nothing set. Keep new fields defaulted
  // or optional to hold that. This is the only record here marked record_whole_default.
  static constexpr rec::RecordDesc desc{"FlexNode", fields,
                                        "A row or column, with a rectangle behind it when `frame` "
                                        "is set.",
                                        "qm_core::model::flex::FlexNode",
                                        rec::record_whole_default};
  return desc;
}

const rec::RecordDesc& describe(const FlexRoot*) {
  // Two units meet here: the tree is in px on a 1080 short side, while at and room are fractions
  // of the canvas. On a canvas with a short side of 2160, a gap of 40 covers 80 real pixels, but
  // an at of 0.5 is still the middle. With the left edge held, a block that gets wider moves only
  // its right edge, until the room stops it.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&FlexRoot::node>("node", rec::required,
                                  "The tree (px at 1080 on the canvas's short side)."),
      rec::field<&FlexRoot::anchor_h>("anchor_h", rec::required,
                                      "Which edge of the block is held, across."),
      rec::field<&FlexRoot::anchor_v>("anchor_v", rec::required,
                                      "Which edge of the block is held, down."),
      rec::field<&FlexRoot::at>("at", rec::required,
                                "Where that edge is, as fractions of the canvas: x, y."),
      rec::field<&FlexRoot::room>(
          "room", rec::required,
          "Where the block may go, as fractions of the canvas: left, top, right, bottom."),
      rec::field<&FlexRoot::rot>("rot", rec::defaulted,
                                 "The whole block's angle, degrees, turning round its middle."),
  };
  static constexpr rec::RecordDesc desc{
      "FlexRoot", fields,
      "A block and where it sits: it grows away from its anchor and stays inside its room.",
      "qm_core::model::flex::FlexRoot"};
  return desc;
}

const rec::RecordDesc& describe(const FlexLayout*) {
  // A list even when the preset put down a single block, as each root has its own anchor, room and
  // angle.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&FlexLayout::roots>("roots", rec::required, "The blocks."),
  };
  static constexpr rec::RecordDesc desc{
      "FlexLayout", fields, "A preset's layout: one tree per block it put on the canvas.",
      "qm_core::model::flex::FlexLayout"};
  return desc;
}

const rec::RecordDesc& describe(const LevelRoom*) {
  // These are findings about the present layout, not settings, so they go stale when the card's
  // contents or sizes change. flow is the only one with a default, so the other three must be
  // given.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&LevelRoom::across>(
          "across", rec::required,
          "The alignment spots' columns (left, centre, right) move something."),
      rec::field<&LevelRoom::down>("down", rec::required,
                                   "The rows (top, middle, bottom) move something."),
      rec::field<&LevelRoom::padding>("padding", rec::required,
                                      "Padding shows: there's a card behind, a size bigger than "
                                      "what's in it, or a held edge."),
      rec::field<&LevelRoom::flow>(
          "flow", rec::defaulted,
          "It lines up more than one thing, so its direction and gap move them."),
  };
  static constexpr rec::RecordDesc desc{
      "LevelRoom", fields, "What a card's Group › Layout settings can change as it's laid out now.",
      "qm_core::model::flex::LevelRoom"};
  return desc;
}

const rec::RecordDesc& describe(const ClipFlex*) {
  using C = ClipFlex;
  // Hand changes are found by subtraction: if own has x 0.20 and the layer is now at 0.25, the
  // shift is 0.05, and a new layout that puts it at 0.40 leaves it at 0.45. So own must hold the
  // layout's place without the shift, or the shift is lost at the next pass. size works likewise:
  // fitting starts from the size asked for, so words shrunk from 60 to 48 can grow back. room here
  // is the LevelRoom finding, not the area FlexRoot calls room, and it sits on the layer that has
  // tree.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&C::slot>("slot", rec::required, "Which part of the tree it is."),
      rec::field<&C::rect>("rect", rec::required,
                           "The slot's box as last laid out: x, y, width, height (fractions of "
                           "the canvas)."),
      rec::field<&C::own>("own", rec::required,
                          "This layer's own box as last laid out. Where it is now minus this is "
                          "what was\nchanged by hand, which a new layout keeps."),
      rec::field<&C::size>("size", rec::optional_defaulted,
                           "Words only: the size asked for, before any shrinking to fit.",
                           rec::skip_none),
      rec::field<&C::shrunk>("shrunk", rec::defaulted, "Words only: it was made smaller to fit.",
                             rec::skip_false),
      rec::field<&C::truncated>("truncated", rec::defaulted, "Words only: some of it is cut off.",
                                rec::skip_false),
      rec::field<&C::tree>("tree", rec::optional_defaulted,
                           "The layout itself, on one layer of the group.", rec::skip_none),
      rec::field<&C::with>("with", rec::optional_defaulted,
                           "A layer of a stack: its own place, moving with the stack's (this "
                           "slot), so a rebuild\ncan tell the stack's layers apart while the "
                           "layout moves them as one.",
                           rec::skip_none),
      rec::field<&C::room>("room", rec::optional_defaulted,
                           "On the layer holding the tree: what Group › Layout's settings can "
                           "change as the card\nis laid out now (none: not worked out yet). The "
                           "panel dims what can't.",
                           rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"ClipFlex", fields,
                                        "A layer's place in its preset's layout.",
                                        "qm_core::model::flex::ClipFlex"};
  return desc;
}

}  // namespace qm_core::model::flex
