/*
 * Describes the filters a layer can carry and the wrapper used in its list. The parameters of each
 * kind are a record in namespace filter; describe(const Filter*) joins those records into one
 * choice told apart by a `type` key, and LayerFilter puts an `off` switch beside the chosen
 * filter's own keys. A new filter needs a record table and an entry among the alternatives, and
 * its keys must avoid `type` and `off`, which share the same level. These functions hand out
 * descriptions and do no drawing.
 */
#include "qm/core/model/effect_graph/filter.hpp"

namespace qm_core::model::effect_graph {

namespace rec = qm_core::rec;

namespace filter {

namespace {
// Passed as the last argument by each record table in this namespace, to mark it as the body of a
// variant alternative. LayerFilter is a record in its own right and leaves the flag out.
constexpr std::uint8_t variant_flags = rec::record_variant;
}  // namespace

// This overload sits in namespace filter, beside the type it describes, because argument-dependent
// lookup searches the namespace of the type a pointer points to. Moved outside, it would no longer
// be found by an unqualified call made from other code.
const rec::RecordDesc& describe(const Blur*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Blur::radius>("radius", rec::defaulted, "Radius, px at 1080."),
  };
  // The empty braces are the description: a filter's help text stands with its entry in
  // describe(const Filter*), so it is kept in one place. The two names spell the type as an
  // alternative of Filter (`Filter::Blur`), although the C++ type is filter::Blur; they are
  // handwritten strings, so the compiler won't notice when a renamed type leaves them behind.
  static constexpr rec::RecordDesc desc{
      "Filter::Blur", fields, {}, "qm_core::model::effect_graph::Filter::Blur", variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const DirectionalBlur*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&DirectionalBlur::angle>("angle", rec::defaulted, "Direction, degrees."),
      rec::field<&DirectionalBlur::length>("length", rec::defaulted, "Length, px at 1080."),
  };
  static constexpr rec::RecordDesc desc{"Filter::DirectionalBlur",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::Filter::DirectionalBlur",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const RadialBlur*) {
  // `spin` decides what `amount` measures, a zoom or a turn about (x, y). The centre is a share of
  // the canvas, so 0.5 and 0.5 is the middle at any size.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&RadialBlur::x>("x", rec::defaulted, "Centre x (share of the canvas)."),
      rec::field<&RadialBlur::y>("y", rec::defaulted, "Centre y."),
      rec::field<&RadialBlur::amount>("amount", rec::defaulted, "Strength, 0–1."),
      rec::field<&RadialBlur::spin>("spin", rec::defaulted, "Spins instead of zooming.",
                                    rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{"Filter::RadialBlur",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::Filter::RadialBlur",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Glow*) {
  // With a `threshold` of 0.8, a pixel of brightness 0.7 adds no glow and one of 0.9 does. White
  // is the neutral `color`, as it leaves the glow in the colours of the picture.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Glow::threshold>("threshold", rec::defaulted,
                                   "Brightness above which it glows, 0–1."),
      rec::field<&Glow::radius>("radius", rec::defaulted, "Radius, px at 1080."),
      rec::field<&Glow::intensity>("intensity", rec::defaulted, "Strength, 0–4."),
      rec::field<&Glow::color>("color", rec::defaulted,
                               "Tints the glow (white keeps its own colours)."),
  };
  static constexpr rec::RecordDesc desc{
      "Filter::Glow", fields, {}, "qm_core::model::effect_graph::Filter::Glow", variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const EdgeGlow*) {
  // The rim follows the layer's alpha and not its brightness. As a layer's filters run in list
  // order, a choke placed before this one moves the rim, while one placed after it works on the
  // result.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&EdgeGlow::width>("width", rec::defaulted, "Width, px at 1080."),
      rec::field<&EdgeGlow::intensity>("intensity", rec::defaulted, "Strength, 0–4."),
      rec::field<&EdgeGlow::color>("color", rec::defaulted, "Its colour."),
      rec::field<&EdgeGlow::inside>("inside", rec::defaulted,
                                    "Glows inside the edge instead of outside.", rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{"Filter::EdgeGlow",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::Filter::EdgeGlow",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Choke*) {
  // The sign chooses the direction: 20 grows the alpha outwards and −20 eats into it, so 0 leaves
  // its extent alone.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Choke::amount>("amount", rec::defaulted, "px at 1080, −200–200."),
      rec::field<&Choke::softness>("softness", rec::defaulted, "Edge softness, px at 1080."),
  };
  static constexpr rec::RecordDesc desc{
      "Filter::Choke", fields, {}, "qm_core::model::effect_graph::Filter::Choke", variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Displace*) {
  // `map` holds either the word `noise` or the id of a layer, so it has to be kept in step when
  // that layer's id changes. `scale` speaks of the noise and has no meaning for a map taken from a
  // layer's brightness, whereas `amount` sets the push for both.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Displace::map>("map", rec::defaulted,
                                 "`noise`, or a layer id in the same group."),
      rec::field<&Displace::amount>("amount", rec::defaulted, "px at 1080."),
      rec::field<&Displace::scale>("scale", rec::defaulted,
                                   "The noise's feature size, px at 1080."),
      rec::field<&Displace::evolution>("evolution", rec::defaulted, "Moves through the noise."),
  };
  static constexpr rec::RecordDesc desc{"Filter::Displace",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::Filter::Displace",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Warp*) {
  // The meaning of `amount` hangs on `warp`: for ripple and wave it stands for a length, for the
  // others mostly a strength from −1 to 1, so a number kept while the kind is switched can bend
  // the picture by a very different degree. `frequency` and `phase` speak of ripples and waves.
  // `phase` counts turns, so going from 0 to 1 brings the pattern back to where it began.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Warp::warp>("warp", rec::defaulted, "How."),
      rec::field<&Warp::amount>("amount", rec::defaulted,
                                "Strength (−1–1 for most; ripple and wave in px at 1080 / 100)."),
      rec::field<&Warp::x>("x", rec::defaulted, "Centre x (share of the canvas)."),
      rec::field<&Warp::y>("y", rec::defaulted, "Centre y."),
      rec::field<&Warp::radius>("radius", rec::defaulted, "Reach, share of the canvas height."),
      rec::field<&Warp::frequency>("frequency", rec::defaulted,
                                   "Ripples or waves across the reach."),
      rec::field<&Warp::phase>("phase", rec::defaulted, "Moves ripples and waves along (turns)."),
  };
  static constexpr rec::RecordDesc desc{
      "Filter::Warp", fields, {}, "qm_core::model::effect_graph::Filter::Warp", variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Levels*) {
  // The closer `black` and `white` are, the steeper the step between them. With both at 0.5 and
  // `alpha` set, the layer is cut hard at half coverage, which turns a soft noise matte into a
  // crisp edge. `alpha` moves the whole filter from the colour to the alpha; it doesn't add to the
  // colour correction.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Levels::black>("black", rec::defaulted, "Input black, 0–1."),
      rec::field<&Levels::white>("white", rec::defaulted, "Input white, 0–1."),
      rec::field<&Levels::gamma>("gamma", rec::defaulted, "Gamma, 0.1–10."),
      rec::field<&Levels::alpha>("alpha", rec::defaulted, "On the alpha instead of the colour.",
                                 rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "Filter::Levels", fields, {}, "qm_core::model::effect_graph::Filter::Levels", variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Color*) {
  // The neutral values differ: contrast and saturation leave the picture alone at 1, and a
  // saturation of 0 makes it grey, while `hue` and `tint_amount` are neutral at 0. The tint colour
  // therefore has no effect until `tint_amount` rises.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Color::brightness>("brightness", rec::defaulted, "−1–1."),
      rec::field<&Color::contrast>("contrast", rec::defaulted, "0–4 (1 = as is)."),
      rec::field<&Color::saturation>("saturation", rec::defaulted, "0–4 (1 = as is)."),
      rec::field<&Color::hue>("hue", rec::defaulted, "Hue turn, degrees."),
      rec::field<&Color::tint>("tint", rec::defaulted, "Tint colour."),
      rec::field<&Color::tint_amount>("tint_amount", rec::defaulted, "Tint strength, 0–1."),
      rec::field<&Color::invert>("invert", rec::defaulted, "Inverts the colours.", rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "Filter::Color", fields, {}, "qm_core::model::effect_graph::Filter::Color", variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Chroma*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Chroma::amount>("amount", rec::defaulted, "px at 1080."),
      rec::field<&Chroma::angle>("angle", rec::defaulted, "Direction, degrees."),
  };
  static constexpr rec::RecordDesc desc{
      "Filter::Chroma", fields, {}, "qm_core::model::effect_graph::Filter::Chroma", variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Sharpen*) {
  // The difference between the picture and its blurred copy is what gets added: a pixel of 0.6
  // whose blurred value is 0.5 becomes 0.7 at strength 1 and 0.8 at strength 2. Flat areas have no
  // difference and stay as they are. `radius` is that of the blur, so a larger one brings out
  // broader edges.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Sharpen::amount>("amount", rec::defaulted,
                                   "Strength, 0–3 (1 is a normal sharpen)."),
      rec::field<&Sharpen::radius>("radius", rec::defaulted,
                                   "How wide the edges it finds are, px at 1080."),
  };
  static constexpr rec::RecordDesc desc{"Filter::Sharpen",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::Filter::Sharpen",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Pixelate*) {
  // `mix` blends the blocks over the untouched picture: below 1 the original detail still shows
  // through, so hiding something takes the full 1.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Pixelate::size>("size", rec::defaulted, "Block size, px at 1080."),
      rec::field<&Pixelate::mix>("mix", rec::defaulted,
                                 "How much of it shows over the picture, 0–1."),
  };
  static constexpr rec::RecordDesc desc{"Filter::Pixelate",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::Filter::Pixelate",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Grain*) {
  // This is film grain laid on a layer's picture; the paper grain a brush catches is a separate
  // record, BrushGrain.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Grain::amount>("amount", rec::defaulted, "0–1."),
      rec::field<&Grain::size>("size", rec::defaulted, "Grain size, px at 1080."),
  };
  static constexpr rec::RecordDesc desc{
      "Filter::Grain", fields, {}, "qm_core::model::effect_graph::Filter::Grain", variant_flags};
  return desc;
}

}  // namespace filter

const rec::EnumDesc& describe(const EffectWarpKind*) {
  // Five names matched to EffectWarpKind by position; Warp's `warp` field says which one applies.
  static constexpr rec::EnumValue values[] = {
      {"ripple"}, {"twirl"}, {"bulge"}, {"wave"}, {"polar"},
  };
  static constexpr auto desc =
      rec::enum_desc<EffectWarpKind>("EffectWarpKind", values, "Ways to bend a picture.",
                                     "qm_core::model::effect_graph::EffectWarpKind");
  return desc;
}

const rec::VariantDesc& describe(const Filter*) {
  // Each entry ties its stored tag to a C++ type through the template argument, and the fields
  // come from that type's own describe. The tag is what files contain, so `directional_blur` has
  // to stay even if the struct is renamed. The order of filters on a layer comes from the layer's
  // list and not from this table.
  static constexpr rec::AltDesc alts[] = {
      rec::record_alt<filter::Blur>("blur", "Gaussian blur."),
      rec::record_alt<filter::DirectionalBlur>("directional_blur", "Motion blur in one direction."),
      rec::record_alt<filter::RadialBlur>("radial_blur", "Zoom or spin blur about a point."),
      rec::record_alt<filter::Glow>("glow", "Bright parts bloom."),
      rec::record_alt<filter::EdgeGlow>("edge_glow",
                                        "A burning rim along the edge of the layer's alpha."),
      rec::record_alt<filter::Choke>("choke", "Grows (positive) or shrinks (negative) the alpha."),
      rec::record_alt<filter::Displace>(
          "displace", "Pushes pixels by a map: built-in noise, or another layer's brightness."),
      rec::record_alt<filter::Warp>("warp", "Bends the picture."),
      rec::record_alt<filter::Levels>(
          "levels",
          "Black, white and gamma points (on colour, or on alpha: a threshold when black and\n"
          "white meet)."),
      rec::record_alt<filter::Color>("color", "Colour correction."),
      rec::record_alt<filter::Chroma>("chroma", "RGB split."),
      rec::record_alt<filter::Sharpen>(
          "sharpen", "Crisper edges: the picture minus a blurred copy of itself, added back."),
      rec::record_alt<filter::Pixelate>(
          "pixelate",
          "Big square blocks: hides a face, a name or a card number, and the look itself."),
      rec::record_alt<filter::Grain>("grain", "Film grain."),
  };
  // Internal tagging puts `type` among the filter's own keys instead of wrapping them in another
  // level: a blur is a record with `type` set to `blur` and a `radius`. No filter record may
  // therefore have a field called `type`; Warp calls its kind `warp`.
  static constexpr auto desc =
      rec::internal<Filter>("Filter", "type", alts, "A filter on a layer's content.",
                            "qm_core::model::effect_graph::Filter");
  return desc;
}

const rec::RecordDesc& describe(const LayerFilter*) {
  // Flattening lifts the filter's keys up to the level of `off`, so a switched-off blur has
  // `type`, `radius` and `off` side by side. An active filter skips `off` and looks just like a
  // bare Filter, which means `off` has to default to false, or a filter that is on would come back
  // switched off.
  static constexpr rec::FieldDesc fields[] = {
      rec::flatten<&LayerFilter::filter>(),
      rec::field<&LayerFilter::off>("off", rec::defaulted,
                                    "Switched off: kept in the file, not drawn.", rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "LayerFilter", fields,
      "A filter in a layer's list, which can be switched off without losing its settings.",
      "qm_core::model::effect_graph::LayerFilter"};
  return desc;
}

}  // namespace qm_core::model::effect_graph
