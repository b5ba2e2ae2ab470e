/*
 * Describes the records of a sound mix as static field tables and reads a whole design from text.
 * The reader is given the Design type, and each describe overload hands out the descriptor of its
 * own record. A design must have its layers, while a layer must have only its sound.
 */
#include "qm/core/model/media/mix_design.hpp"

namespace qm_core::model::mix {

// The pointer is never read: its type alone picks the overload, so a null pointer will do. The
// descriptor is static, so the returned reference stays valid after the call.
const rec::RecordDesc& describe(const Layer*) {
  using T = Layer;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::sound>("sound", rec::required),
      rec::field<&T::at>("at", rec::defaulted),
      rec::field<&T::gain>("gain", rec::defaulted),
      rec::field<&T::pitch>("pitch", rec::defaulted),
      rec::field<&T::from>("from", rec::defaulted),
      rec::field<&T::to>("to", rec::optional_defaulted),
      rec::field<&T::fade_in>("fade_in", rec::defaulted),
      rec::field<&T::fade_out>("fade_out", rec::defaulted),
      rec::field<&T::lowpass>("lowpass", rec::optional_defaulted),
      rec::field<&T::highpass>("highpass", rec::optional_defaulted),
      rec::field<&T::reverse>("reverse", rec::defaulted),
      rec::field<&T::seed>("seed", rec::defaulted),
  };
  static constexpr rec::RecordDesc desc{"Layer", fields, "One layer of a sound mix design.",
                                        "qm_core::model::mix::Layer"};
  return desc;
}

const rec::RecordDesc& describe(const Design*) {
  using T = Design;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::layers>("layers", rec::required),
  };
  static constexpr rec::RecordDesc desc{"Design", fields, "A sound made of layers of other sounds.",
                                        "qm_core::model::mix::Design"};
  return desc;
}

std::expected<Design, rec::ReadError> read_design(std::string_view text) {
  return rec::from_text<Design>(text);
}

}  // namespace qm_core::model::mix
