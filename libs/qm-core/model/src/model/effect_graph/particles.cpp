/*
 * Describes the settings of a particles layer, and the choice of birth area among them, as
 * constant tables of names, defaults handling and help text. Each describe overload is picked by
 * the pointer's type alone: the argument has no name and is never read. The tables are static, so
 * the returned references stay good for the whole run and no call order is needed.
 */
#include "qm/core/model/effect_graph/particles.hpp"

namespace qm_core::model::particles {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const ParticleArea*) {
  // The rows hold a name and a text but no enumerator, so keep their order in step with
  // ParticleArea's. Particles::at has a branch for rect, for ellipse and for ring; a point falls
  // through them with no offset, and so would a new area until it gets a branch.
  static constexpr rec::EnumValue values[] = {
      {"point", "At one point."},
      {"rect", "Anywhere in a rectangle `width × height`."},
      {"ellipse", "Anywhere in an ellipse `width × height`."},
      {"ring", "On the edge of an ellipse `width × height` (round a head, a body)."},
  };
  static constexpr auto desc = rec::enum_desc<ParticleArea>(
      "ParticleArea", values, "Where particles are born, round the layer's position.",
      "qm_core::model::particles::ParticleArea");
  return desc;
}

const rec::RecordDesc& describe(const Particles*) {
  using P = Particles;
  // The ranges are only words in the help text: a row passes a member, a name, a mode and a text,
  // with no limits. Particles::at doesn't read size or tip; it takes the birth size as an
  // argument, so a keyed size has to be worked out before the call. color2 is the one optional
  // here, and at() mixes colours only when it holds a readable one.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&P::rate>("rate", rec::defaulted, "Particles born a second (0–400)."),
      rec::field<&P::life>("life", rec::defaulted, "Seconds each lives (0.1–10)."),
      rec::field<&P::area>("area", rec::defaulted, "Where they're born."),
      rec::field<&P::width>("width", rec::defaulted,
                            "The area's width, share of the canvas width."),
      rec::field<&P::height>("height", rec::defaulted,
                             "The area's height, share of the canvas height."),
      rec::field<&P::direction>("direction", rec::defaulted,
                                "Which way they go, degrees (−90 = up)."),
      rec::field<&P::spread>("spread", rec::defaulted,
                             "How far either side of `direction` they may go, degrees (0–180)."),
      rec::field<&P::speed>("speed", rec::defaulted, "Speed, canvas heights a second."),
      rec::field<&P::gravity>("gravity", rec::defaulted,
                              "Pull down (+) or up (−), canvas heights a second²."),
      rec::field<&P::turbulence>("turbulence", rec::defaulted, "Wander, canvas heights."),
      rec::field<&P::size>("size", rec::defaulted,
                           "Size at birth, px at 1080 (keyable: a Strength control can drive it)."),
      rec::field<&P::size_end>("size_end", rec::defaulted,
                               "Size at death, times the size at birth."),
      rec::field<&P::fade_in>("fade_in", rec::defaulted,
                              "How much of a life it takes to appear, 0–1."),
      rec::field<&P::fade_out>("fade_out", rec::defaulted,
                               "How much of a life it takes to fade out, 0–1."),
      rec::field<&P::color>("color", rec::defaulted, "Colour `#RRGGBB`."),
      rec::field<&P::color2>(
          "color2", rec::optional_defaulted,
          "A second colour each one leans towards by chance (none: all `color`).", rec::skip_none),
      rec::field<&P::tip>("tip", rec::defaulted, "The sprite."),
      rec::field<&P::spin>("spin", rec::defaulted,
                           "Turn, degrees a second (each one turns its own way)."),
      rec::field<&P::twinkle>("twinkle", rec::defaulted, "Flicker, 0–1."),
      rec::field<&P::seed>("seed", rec::defaulted, "Picks a different set."),
  };
  static constexpr rec::RecordDesc desc{"Particles", fields, "A particles layer's settings.",
                                        "qm_core::model::particles::Particles"};
  return desc;
}

}  // namespace qm_core::model::particles
