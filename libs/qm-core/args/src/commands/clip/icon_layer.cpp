/*
 * Describes the command that adds a library icon as a stroked path shape, in one static record
 * returned by reference.
 */
#include "qm/core/commands/clip/icon_layer.hpp"

namespace qm_core::commands::clip::icon_layer {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipAddIcon*) {
  using T = ClipAddIcon;
  // The default line width grows with the icon: Lucide draws on a grid of 24 units, so at the
  // default 160 px a width of 2 becomes 2 × 160 / 24, about 13.3 px. A given `stroke_width` is
  // already in px and is not on that grid.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::icon>("icon", rec::required,
                           "The icon's name (such as \"rocket\", \"circle-check\", "
                           "\"sparkles\")."),
      rec::field<&T::start>("start", rec::required, "When it appears."),
      rec::field<&T::duration>("duration", rec::defaulted, "How long it shows (default 3 s)."),
      rec::field<&T::rect>("rect", rec::optional_defaulted,
                           "Where (default: 160 px square in the middle)."),
      rec::field<&T::color>("color", rec::optional_defaulted, "Line colour (default white)."),
      rec::field<&T::stroke_width>(
          "stroke_width", rec::optional_defaulted,
          "Line width in px (default: Lucide's 2 on its grid, scaled to the icon's size)."),
      rec::field<&T::fill>("fill", rec::optional_defaulted,
                           "A fill inside its shapes (default none)."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipAddIcon", fields,
      "Adds an icon from the library as a path shape (a round stroke, no fill).",
      "qm_core::commands::clip::icon_layer::ClipAddIcon"};
  return desc;
}

}  // namespace qm_core::commands::clip::icon_layer
