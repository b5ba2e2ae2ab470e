/*
 * Describes the stored pass and the still drawn of it as JSON records. PassInfo contains a
 * PassLookInfo and PassRender contains a PassGeometry, so a key changed in an inner record changes
 * the outer answer too. The overloads use their pointer argument only for its type and return
 * static descriptions, which stay valid after the call.
 */
#include "records/pass_info.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const PassLookInfo*) {
  using R = PassLookInfo;
  // `angle` and `phase` are doubles holding widened 32-bit values, so a stored 0.1 comes out as
  // about 0.10000000149 and shouldn't be compared with the double 0.1.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::angle>("angle", rec::required, "Angle of the pattern in degrees."),
      rec::field<&R::palette>("palette", rec::required, "The palette by name."),
      rec::field<&R::phase>("phase", rec::required, "Phase of the pattern, 0 to 1."),
      rec::field<&R::seed>("seed", rec::required, "Seed of the pattern's composition."),
  };
  static constexpr rec::RecordDesc desc{"PassLookInfo", fields, "How the pass card looks.",
                                        "qm_desktop::records::PassLookInfo"};
  return desc;
}

const rec::RecordDesc& describe(const PassInfo*) {
  using R = PassInfo;
  // The range of `edition` is stated in its text alone; the struct starts it at 0, which lies
  // outside that range, so it has to be filled in before answering.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::discovery_seen>("discovery_seen", rec::required,
                                     "The person has seen the card's introduction."),
      rec::field<&R::edition>("edition", rec::required, "Edition number, 1 to 99999."),
      rec::field<&R::issued_at>("issued_at", rec::required,
                                "When the pass was issued, Unix seconds."),
      rec::field<&R::look>("look", rec::required, "The card's look."),
      rec::field<&R::name>("name", rec::optional, "The name on the card, when there is one."),
      rec::field<&R::palettes>("palettes", rec::required, "Every palette's name."),
  };
  static constexpr rec::RecordDesc desc{"PassInfo", fields, "The stored pass card.",
                                        "qm_desktop::records::PassInfo"};
  return desc;
}

const rec::RecordDesc& describe(const PassGeometry*) {
  using R = PassGeometry;
  // Both pairs are in the still's pixels. An unturned card with center 960, 540 and size 400, 250
  // covers x from 760 to 1160 and y from 415 to 665.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::center>("center", rec::required, "The card's centre, x and y."),
      rec::field<&R::rotation_deg>("rotation_deg", rec::required, "The card's turn in degrees."),
      rec::field<&R::size>("size", rec::required, "The card's width and height."),
  };
  static constexpr rec::RecordDesc desc{"PassGeometry", fields, "Where the card sits in a still.",
                                        "qm_desktop::records::PassGeometry"};
  return desc;
}

const rec::RecordDesc& describe(const PassRender*) {
  using R = PassRender;
  // `card_path` is marked `skip_none`, so it goes with two-layer shapes only. Its presence also
  // changes what `path` means: the backdrop alone instead of the whole still.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::card_path>("card_path", rec::optional_defaulted,
                                "The card picture of a two-layer shape.", rec::skip_none),
      rec::field<&R::geometry>("geometry", rec::required, "Where the card sits."),
      rec::field<&R::height>("height", rec::required, "Height of the still in pixels."),
      rec::field<&R::ms>("ms", rec::required,
                         "Milliseconds the drawing took; 0 when it was there."),
      rec::field<&R::path>("path", rec::required, "The still, or a two-layer shape's backdrop."),
      rec::field<&R::width>("width", rec::required, "Width of the still in pixels."),
  };
  static constexpr rec::RecordDesc desc{"PassRender", fields, "A still of the pass card.",
                                        "qm_desktop::records::PassRender"};
  return desc;
}

}  // namespace qm_desktop::records
