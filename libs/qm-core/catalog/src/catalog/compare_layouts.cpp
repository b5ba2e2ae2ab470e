/*
 * Describes the records of the clip compare layouts to the record layer: each field's name in the
 * text, whether it must be there, and a line of help. The records nest, from Layout through Shape
 * and TwinBoard down to TwinLayer. Each describe overload is picked by the type of its pointer
 * argument, which is never read, so a null pointer of the right type will do. The descriptors are
 * static constants, and the references returned stay valid for the whole run.
 */
#include "qm/core/catalog/compare_layouts.hpp"

#include "catalog/record_fields.hpp"

namespace qm_core::catalog::layouts {

using detail::def;
using detail::opt;
using detail::req;

const rec::RecordDesc& describe(const TwinLayer*) {
  using L = TwinLayer;
  // One flat record serves every kind of layer, with k telling them apart. Only k and the box (x,
  // y, w, h) are required, because the rest apply to some kinds and not to others. A required
  // field added here would have to be written on every layer of every board.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&L::k>("k", req, "b box, s clip slot, n node, ic icon, back the backdrop."),
      rec::field<&L::x>("x", req, "Centre, across."),
      rec::field<&L::y>("y", req, "Centre, down."),
      rec::field<&L::w>("w", req, "Width."),
      rec::field<&L::h>("h", req, "Height."),
      rec::field<&L::rot>("rot", def, "Rotation, degrees."),
      rec::field<&L::r>("r", def, "Corner radius."),
      rec::field<&L::f>("f", opt, "Fill colour."),
      rec::field<&L::bw>("bw", def, "Border width."),
      rec::field<&L::bc>("bc", opt, "Border colour."),
      rec::field<&L::sh>("sh", opt, "Shadow: colour, opacity, blur, offset x, offset y."),
      rec::field<&L::slot>("slot", opt, "Which clip fills a slot."),
      rec::field<&L::keep>("keep", opt, "Share of the slot's clip kept."),
      rec::field<&L::part>("part", opt, "Name of the piece."),
      rec::field<&L::name>("name", opt, "Icon name."),
      rec::field<&L::c>("c", opt, "Icon colour."),
      rec::field<&L::node>("node", opt, "The node drawn in the layer's box."),
      rec::field<&L::hold>("hold", opt, "Where the node is anchored in its box."),
  };
  // The short name "Layer" differs from the C++ type's name; the last string carries the qualified
  // C++ name.
  static constexpr rec::RecordDesc desc{"Layer", fields, "One element of a compare board.",
                                        "qm_core::catalog::layouts::TwinLayer"};
  return desc;
}

const rec::RecordDesc& describe(const TwinBoard*) {
  // Layers are drawn in the order listed, so a later one covers an earlier one where they overlap,
  // and reordering the list changes the picture.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&TwinBoard::bg>("bg", opt, "Background colour."),
      rec::field<&TwinBoard::grad>("grad", opt, "Gradient: first colour, second colour, angle."),
      rec::field<&TwinBoard::layers>("layers", req, "The layers, drawn in order."),
  };
  static constexpr rec::RecordDesc desc{"Board", fields, "One compare board.",
                                        "qm_core::catalog::layouts::TwinBoard"};
  return desc;
}

const rec::RecordDesc& describe(const Shape*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Shape::vertical>("vertical", req, "The board for two portrait clips."),
      rec::field<&Shape::horizontal>("horizontal", req, "The board for two landscape clips."),
  };
  static constexpr rec::RecordDesc desc{"Shape", fields, "The boards of one canvas form.",
                                        "qm_core::catalog::layouts::Shape"};
  return desc;
}

const rec::RecordDesc& describe(const Layout*) {
  // The choice is made in two steps: the canvas form picks wide or tall here, then the clips'
  // orientation picks vertical or horizontal in Shape. As both fields are required at both steps,
  // a complete layout carries four boards.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Layout::wide>("wide", req, "For landscape canvases."),
      rec::field<&Layout::tall>("tall", req, "For portrait canvases."),
  };
  static constexpr rec::RecordDesc desc{"Layout", fields, "One clip compare layout.",
                                        "qm_core::catalog::layouts::Layout"};
  return desc;
}

}  // namespace qm_core::catalog::layouts
