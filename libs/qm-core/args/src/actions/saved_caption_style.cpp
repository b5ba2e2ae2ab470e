/*
 * Gives SavedStyle a constant table of its keys and help, so code that has just the type can look
 * up the record's shape.
 */
#include "qm/core/actions/saved_caption_style.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_core::actions::saved_caption_style {

const rec::RecordDesc& describe(const SavedStyle*) {
  using T = SavedStyle;
  // Flattening puts look's own keys beside name and style, so none of them may reuse those two
  // names.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::name>("name", rec::required, "The style's name, as the person sees it."),
      rec::field<&T::style>("style", rec::required, "The built-in style it starts from."),
      rec::flatten<&T::look>(),
  };
  static constexpr rec::RecordDesc desc{
      "SavedStyle", fields, "A saved caption style: a built-in style with tweaks on top.",
      "qm_core::actions::saved_caption_style::SavedStyle"};
  return desc;
}

}  // namespace qm_core::actions::saved_caption_style
