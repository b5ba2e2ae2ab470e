/*
 * Describes the gallery wall records to the `rec` layer, which needs to know their keys, their
 * members and which of them must be present. A style holds two boards, a board holds layers and
 * stacks, and a stack points back at layers by index. Each `describe` overload is picked by its
 * pointer type alone; the pointer is never read, so a null one will do. The descriptions are
 * static because the functions return references to them.
 */
#include "qm/core/catalog/gallery_styles.hpp"

#include "catalog/record_fields.hpp"

namespace qm_core::catalog::layouts {

using detail::def;
using detail::opt;
using detail::req;
using detail::usize_field;

// One record serves all four kinds of layer: box, picture, path icon and text. That's why just the
// first five fields, the kind and the box, are `req`; the others matter to some kinds only and are
// `opt` or `def`.
const rec::RecordDesc& describe(const WallLayer*) {
  using L = WallLayer;
  // The member is checked by the compiler, but the key is plain text that has to match the data.
  // Renaming a member without its key is harmless, while changing a key alone changes which data
  // can be read.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&L::k>("k", req, "b box, i picture, p path icon, t text."),
      rec::field<&L::x>("x", req, "Centre, across."),
      rec::field<&L::y>("y", req, "Centre, down."),
      rec::field<&L::w>("w", req, "Width."),
      rec::field<&L::h>("h", req, "Height."),
      rec::field<&L::rot>("rot", def, "Rotation, degrees."),
      rec::field<&L::op>("op", def, "Opacity."),
      rec::field<&L::m>("m", def, "Delay step in the entrance."),
      rec::field<&L::in>("in", opt, "Left out when the gallery has pictures."),
      usize_field<&L::screen>("screen", opt, "Shows the gallery's next picture."),
      usize_field<&L::dev>("dev", opt, "Device group."),
      rec::field<&L::r>("r", def, "Corner radius."),
      rec::field<&L::f>("f", opt, "Fill colour."),
      rec::field<&L::g>("g", opt, "Gradient fill: first colour, second colour, angle."),
      rec::field<&L::bw>("bw", def, "Border width."),
      rec::field<&L::bc>("bc", opt, "Border colour."),
      rec::field<&L::sh>("sh", opt, "Shadow: colour, opacity, blur, offset x, offset y."),
      rec::field<&L::glass>("glass", def, "1: a glass panel."),
      usize_field<&L::slot>("slot", opt, "Chooses the placeholder colours."),
      rec::field<&L::diamond>("diamond", def, "1: cut as a diamond."),
      rec::field<&L::d>("d", opt, "SVG path data."),
      rec::field<&L::vb>("vb", opt, "View box of the path."),
      rec::field<&L::fill>("fill", opt, "Fill colour of the path."),
      rec::field<&L::stroke>("stroke", opt, "Stroke colour of the path."),
      rec::field<&L::sw>("sw", def, "Stroke width of the path."),
      usize_field<&L::icon>("icon", opt, "Shows the gallery's next icon."),
      rec::field<&L::lucide>("lucide", opt, "An icon of the built-in set."),
      rec::field<&L::tx>("tx", def, "The text."),
      rec::field<&L::sz>("sz", def, "Font size."),
      rec::field<&L::wt>("wt", def, "Font weight."),
      rec::field<&L::fn>("fn", def, "Font family."),
      rec::field<&L::c>("c", opt, "Text colour."),
      rec::field<&L::lh>("lh", opt, "Line height."),
      rec::field<&L::ls>("ls", def, "Letter spacing."),
      rec::field<&L::it>("it", def, "1: italic."),
      rec::field<&L::drop>("drop", def, "1: left out of the build."),
      rec::field<&L::h2>("h2", opt, "Kept as read."),
      rec::field<&L::field>("field", opt, "The recipe text that replaces `tx`."),
  };
  // The short name and the full C++ name are separate strings. Neither follows a rename of the
  // type by itself.
  static constexpr rec::RecordDesc desc{"Layer", fields, "One element of a gallery wall.",
                                        "qm_core::catalog::layouts::WallLayer"};
  return desc;
}

// Members are given by their index among the layers, so the order of the layers in the data
// matters. If a layer is put in front of a group made of 2 and 3, that group must be changed to 3
// and 4, and its `frame` index moves in the same way.
const rec::RecordDesc& describe(const WallStack*) {
  using S = WallStack;
  static constexpr rec::FieldDesc fields[] = {
      usize_field<&S::kids>("kids", req, "The layers of the group, by index."),
      rec::field<&S::gap>("gap", req, "Space between members."),
      rec::field<&S::ah>("ah", req, "Horizontal anchor: s, c or e."),
      rec::field<&S::av>("av", req, "Vertical anchor."),
      rec::field<&S::box>("box", req, "The group's box: left, top, right, bottom."),
      rec::field<&S::al>("al", req, "c centres the members across the group."),
      usize_field<&S::frame>("frame", opt, "The layer that dresses the group."),
      rec::field<&S::pad>("pad", opt, "The group's padding."),
  };
  static constexpr rec::RecordDesc desc{"Stack", fields, "Text layers laid out together.",
                                        "qm_core::catalog::layouts::WallStack"};
  return desc;
}

// Layers and stacks are side by side in the board rather than nested, so a layer stays in the one
// build order whether or not a stack also places it.
const rec::RecordDesc& describe(const WallBoard*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&WallBoard::layers>("layers", req, "The board's elements, built in order."),
      rec::field<&WallBoard::stacks>("stacks", req, "Groups of layers placed together."),
      rec::field<&WallBoard::kind>("kind", req, "The board's entrance."),
  };
  static constexpr rec::RecordDesc desc{"Board", fields, "One gallery wall board.",
                                        "qm_core::catalog::layouts::WallBoard"};
  return desc;
}

// Both boards are `req`, so a style has to supply a layout for either shape. By the field texts a
// square frame, say 1080 x 1080, belongs to the first board and 1080 x 1920 to the second, which
// leaves no shape without a board.
const rec::RecordDesc& describe(const WallStyle*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&WallStyle::h>("h", req, "The board for frames at least as wide as high."),
      rec::field<&WallStyle::v>("v", req, "The board for narrower frames."),
  };
  static constexpr rec::RecordDesc desc{"Style", fields, "One gallery wall style.",
                                        "qm_core::catalog::layouts::WallStyle"};
  return desc;
}

}  // namespace qm_core::catalog::layouts
