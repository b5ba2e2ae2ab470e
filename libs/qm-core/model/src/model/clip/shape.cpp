/*
 * Builds constant descriptions of the shape, paint, image, generator, light and film types of a
 * clip: the name and meaning of their values and fields, and when a field may be left out of
 * written data. Overload resolution picks a describe function from the pointer type alone; the
 * pointer itself is unnamed and not read. The tables are constexpr statics, so the returned
 * references stay valid for the whole run, and the calls share no changing state and need no
 * order. The list at the end collects these types, with a few effect and control types, for code
 * that walks them generically.
 */
#include "qm/core/model/clip/shape.hpp"

#include "qm/core/model/clip/effect_layer.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::clip {

// With a stroke 10 px wide, inside takes 10 px from the fill, center takes 5 px from it and adds 5
// px around it, and outside adds 10 px around an untouched fill.
const rec::EnumDesc& describe(const StrokeAlign*) {
  // A row holds a name and a text but no enumerator, so keep the rows in the enum's own order when
  // adding or moving one. The same goes for the other enum tables.
  static constexpr rec::EnumValue values[] = {
      {"inside", "Inside the outline: the shape keeps its size."},
      {"center", "Half inside, half outside."},
      {"outside", "Outside the outline: the fill keeps all its area."},
  };
  // The short and the qualified type name are plain strings that the compiler does not compare
  // with the type, so renaming a type means changing both by hand, here and in the other
  // descriptions.
  static constexpr auto desc =
      rec::enum_desc<StrokeAlign>("StrokeAlign", values, "Where a stroke sits on the outline.",
                                  "qm_core::model::clip::StrokeAlign");
  return desc;
}

const rec::EnumDesc& describe(const StrokeJoin*) {
  static constexpr rec::EnumValue values[] = {
      {"miter", "Sharp point."},
      {"round", "Rounded."},
      {"bevel", "Cut off flat."},
  };
  static constexpr auto desc = rec::enum_desc<StrokeJoin>(
      "StrokeJoin", values, "How a stroke turns a corner.", "qm_core::model::clip::StrokeJoin");
  return desc;
}

const rec::EnumDesc& describe(const StrokeCap*) {
  static constexpr rec::EnumValue values[] = {
      {"butt", "Flat at the end point."},
      {"round", "Rounded past the end."},
      {"square", "Square past the end."},
  };
  static constexpr auto desc = rec::enum_desc<StrokeCap>(
      "StrokeCap", values, "How a stroke's open ends finish.", "qm_core::model::clip::StrokeCap");
  return desc;
}

// Takes a const void* so that it can serve as a type-erased test, in the same form as the one
// sound.cpp hands to rec::skip_if. The cast is unchecked: the pointer must be non-null and point
// at a real StrokeStyle.
bool stroke_style_is_default(const void* style) {
  return static_cast<const StrokeStyle*>(style)->is_default();
}

const rec::RecordDesc& describe(const StrokeStyle*) {
  // The skip rules decide what is left out when a style is written. A centred align is dropped, so
  // the skip value has to stay equal to the member's default, or a dropped value would come back
  // as something else. For join, cap and dash, unset is a state of its own: an unset join means
  // miter on a path but round on other shapes, so filling it in early would fix one answer for
  // both. Round ends reach past a dash's end points, which is why a dash of 0 still leaves a dot.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&StrokeStyle::align>("align", rec::defaulted,
                                      "Inside, centred on (default) or outside the outline.",
                                      rec::skip_eq(static_cast<int>(StrokeAlign::center))),
      rec::field<&StrokeStyle::join>(
          "join", rec::optional_defaulted,
          "Corner joins (default: miter for paths, round for other shapes).", rec::skip_none),
      rec::field<&StrokeStyle::cap>(
          "cap", rec::optional_defaulted,
          "Open ends: lines, arrows, open paths (default: none for paths, round for lines).",
          rec::skip_none),
      rec::field<&StrokeStyle::dash>(
          "dash", rec::optional_defaulted,
          "Dashes: each dash and the gap after it, px at 1080p (none: a solid line). With round\n"
          "ends, a dash of 0 makes dots.",
          rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "StrokeStyle", fields,
      "How a stroke is drawn: where it sits on the outline, how corners turn and how open\n"
      "ends finish.",
      "qm_core::model::clip::StrokeStyle"};
  return desc;
}

// The meaning of `sides` depends on the kind: corners for a polygon, bumps for a scallop, spokes
// for an asterisk. Switching a shape between these kinds therefore keeps the number but changes
// what it counts.
const rec::EnumDesc& describe(const ShapeKind*) {
  static constexpr rec::EnumValue values[] = {
      {"rectangle", "Rectangle (corner radius in `ClipContent::Shape`)."},
      {"ellipse", "Ellipse or circle."},
      {"line", "Straight line."},
      {"arrow", "Arrow."},
      {"star", "Star."},
      {"scallop",
       "Round bumps around a circle, like a seal or a flower (`sides` bumps; `inner_ratio` is\n"
       "how far in the dips between them reach)."},
      {"polygon", "Regular polygon (`sides`; 3 = triangle)."},
      {"asterisk", "Spokes from the centre (a sunburst / asterisk; `sides` spokes)."},
      {"path", "Any vector path (logos, icons): SVG path data in `path`, drawn in its viewBox."},
  };
  static constexpr auto desc = rec::enum_desc<ShapeKind>("ShapeKind", values, "Kinds of shape.",
                                                         "qm_core::model::clip::ShapeKind");
  return desc;
}

const rec::EnumDesc& describe(const GradientKind*) {
  static constexpr rec::EnumValue values[] = {
      {"linear", "Along a line."},
      {"radial", "From the centre out (vignettes, glows)."},
  };
  static constexpr auto desc = rec::enum_desc<GradientKind>(
      "GradientKind", values, "Gradient shape.", "qm_core::model::clip::GradientKind");
  return desc;
}

// Both fields are required and carry no skip rule, so a stop at position 0 is written out like any
// other and cannot be mistaken for one with no position.
const rec::RecordDesc& describe(const ColorStop*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ColorStop::at>("at", rec::required, "Where along the gradient, 0–1."),
      rec::field<&ColorStop::color>("color", rec::required, "`#RRGGBB` or `#RRGGBBAA`."),
  };
  static constexpr rec::RecordDesc desc{"ColorStop", fields, "One colour of a gradient.",
                                        "qm_core::model::clip::ColorStop"};
  return desc;
}

// There are two ways to give the colours: the from and to pair, or the stops list, which wins when
// it is set. Since from and to are marked required, a gradient built from stops carries them too.
const rec::RecordDesc& describe(const Gradient*) {
  // Angles grow clockwise on screen, as 0 points right and 90 points down; 45 runs towards the
  // bottom right. Center and size are shares of the layer, not pixels, and concern only the radial
  // kind. On a 1920 by 1080 layer the default size of 0.5 each reaches 960 px sideways and 540 px
  // up and down from the middle, so the gradient is an ellipse there and touches all four edges.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Gradient::kind>("kind", rec::defaulted, "Linear or radial."),
      rec::field<&Gradient::from>("from", rec::required, "Start colour `#RRGGBB` or `#RRGGBBAA`."),
      rec::field<&Gradient::to>("to", rec::required, "End colour `#RRGGBB` or `#RRGGBBAA`."),
      rec::field<&Gradient::angle>(
          "angle", rec::defaulted,
          "Direction of a linear gradient, degrees (0 = left → right, 90 = top → bottom)."),
      rec::field<&Gradient::stops>(
          "stops", rec::defaulted,
          "Colour stops in order, at least two; when set they replace `from` and `to`.",
          rec::skip_empty),
      rec::field<&Gradient::center>(
          "center", rec::optional_defaulted,
          "Middle of a radial gradient, 0–1 across and down the layer (default the middle).",
          rec::skip_none),
      rec::field<&Gradient::size>(
          "size", rec::optional_defaulted,
          "Reach of a radial gradient to its last stop, as a share of the layer's width and\n"
          "height (default 0.5 each: out to the edges).",
          rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "Gradient", fields, "A gradient fill: two colours, or any number of colour stops.",
      "qm_core::model::clip::Gradient"};
  return desc;
}

// Size and gap together set the rhythm of the bites: a size of 12 and a gap of 8 start a new bite
// every 20 px at 1080p. Neither has a default to fall back on, as both are required.
const rec::RecordDesc& describe(const Perforation*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Perforation::size>("size", rec::required, "Each bite's width, px at 1080p."),
      rec::field<&Perforation::gap>("gap", rec::required, "Paper between bites, px at 1080p."),
  };
  static constexpr rec::RecordDesc desc{"Perforation", fields,
                                        "Round bites along a rectangle's edges.",
                                        "qm_core::model::clip::Perforation"};
  return desc;
}

const rec::RecordDesc& describe(const Spokes*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Spokes::start>("start", rec::required,
                                 "Where they start, as a share of the radius (0 = the centre)."),
      rec::field<&Spokes::vary>("vary", rec::defaulted,
                                "How much shorter every other spoke is, 0–1."),
  };
  static constexpr rec::RecordDesc desc{"Spokes", fields, "How an asterisk's spokes sit.",
                                        "qm_core::model::clip::Spokes"};
  return desc;
}

// Take two strokes of equal length trimmed to the first half. With together, half of each is
// drawn; with one_by_one the first is drawn whole and the second not at all, because the share is
// measured along the joined length.
const rec::EnumDesc& describe(const TrimOrder*) {
  static constexpr rec::EnumValue values[] = {
      {"together", "Every stroke trimmed by the same share at once."},
      {"one_by_one", "The strokes one after another, as one long line (handwriting)."},
  };
  static constexpr auto desc = rec::enum_desc<TrimOrder>(
      "TrimOrder", values, "How a trim treats a path made of several strokes.",
      "qm_core::model::clip::TrimOrder");
  return desc;
}

const rec::RecordDesc& describe(const ShapeTrim*) {
  // Start, offset and order are left out at their resting values, but end has no skip rule. Giving
  // it skip_zero like its neighbours would drop an end of 0, which stands for nothing drawn yet
  // when the start is 0 too.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ShapeTrim::start>("start", rec::defaulted,
                                    "Where the drawn part starts, 0–1 of the length.",
                                    rec::skip_zero),
      rec::field<&ShapeTrim::end>("end", rec::defaulted, "Where it ends, 0–1 of the length."),
      rec::field<&ShapeTrim::offset>(
          "offset", rec::defaulted,
          "Turns the drawn part round the path, −1–1 (it wraps past the ends).", rec::skip_zero),
      rec::field<&ShapeTrim::order>("order", rec::defaulted,
                                    "Strokes trimmed all at once or in turn.",
                                    rec::skip_eq(static_cast<int>(TrimOrder::together))),
  };
  static constexpr rec::RecordDesc desc{
      "ShapeTrim", fields, "Part of a shape's outline drawn (trim path), as shares of its length.",
      "qm_core::model::clip::ShapeTrim"};
  return desc;
}

// For a 1920 by 1080 image in a 1080 by 1080 box, cover keeps the height and loses 840 px of
// width, contain scales the image to 1080 by 607.5 and leaves bands, and fill squeezes the width
// alone and so distorts it.
const rec::EnumDesc& describe(const ImageFit*) {
  static constexpr rec::EnumValue values[] = {
      {"cover", "Fill the box, cropping the overflow."},
      {"contain", "Show the whole image inside the box."},
      {"fill", "Stretch to the box."},
  };
  static constexpr auto desc = rec::enum_desc<ImageFit>(
      "ImageFit", values, "How an image fills its box.", "qm_core::model::clip::ImageFit");
  return desc;
}

const rec::EnumDesc& describe(const GeneratorKind*) {
  static constexpr rec::EnumValue values[] = {
      {"truchet", "Truchet tiles: quarter-circle arcs on a grid, with an accent wave."},
      {"particle_sphere", "Points on a rotating 3D sphere."},
      {"particle_torus", "Points on a rotating 3D torus."},
      {"dot_grid", "A dot grid that ripples from the centre."},
      {"burst", "Particles bursting out from the centre."},
      {"rings", "Concentric rings that pulse outwards."},
      {"waveform", "Audio waveform bars bouncing (podcasts, voice, music)."},
      {"audio_wave",
       "The waveform of the sound under this layer, its span drawn at once and the part\n"
       "already played picked out."},
      {"audio_meter", "Bars that follow how loud the sound under this layer is right now."},
      {"audio_ring", "A ring of bars round a picture that follow the sound under this layer."},
      {"starfield", "Stars streaking towards the viewer (warp speed)."},
      {"confetti", "Confetti falling and tumbling."},
      {"perspective_grid", "A retro perspective floor grid rolling towards the viewer."},
      {"spiral", "A spinning spiral galaxy of dots."},
      {"orbits", "Planets on orbits around a glowing centre."},
      {"radar", "A radar sweep with blips."},
      {"matrix_rain", "Falling columns of glyph-like dashes."},
      {"bokeh", "Soft out-of-focus circles drifting."},
      {"hexagons", "A hexagon grid pulsing from the centre."},
      {"stripes", "Bars sliding sideways."},
      {"flow_field", "Particles tracing a flowing field."},
      {"bar_chart", "Bars rising one after another (`values`, 0–1 each)."},
      {"line_chart", "A line chart drawing itself (`values`, 0–1 each), with a dot at its head."},
      {"donut", "A ring that fills to `values[0]` (0–1): progress, scores, gauges."},
      {"ripple", "Rings rippling out from the centre, like a click or a tap."},
      {"scanline", "A bright scanline sweeping down the box."},
      {"light_sweep", "A soft diagonal light band sweeping across (a sheen over cards and logos)."},
      {"grain", "Fine animated film grain (put it over everything at low opacity)."},
      {"glow_orbs", "Large blurred glow orbs drifting (aurora backgrounds)."},
      {"light_leak", "Light leaks: warm soft flares drifting across."},
      {"glitch_strips",
       "Glitch strips: horizontal bands that shift and flash (glitch transitions)."},
  };
  // Ties the table to a fixed number of rows, so a kind added or removed here stops the build
  // until this number is changed as well. It checks the count only, not the order or the names.
  static_assert(std::size(values) == 31);
  static constexpr auto desc = rec::enum_desc<GeneratorKind>(
      "GeneratorKind", values, "Procedural layers drawn by the engine from a few parameters.",
      "qm_core::model::clip::GeneratorKind");
  return desc;
}

const rec::RecordDesc& describe(const CodeVar*) {
  // The key in the data is "default", a reserved word in C++, so the member behind it is called
  // default_value. Changing the string would change the key of stored records; changing the member
  // would not. Options matter only to the choice kind and are left out when empty, which keeps the
  // other kinds' records short.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&CodeVar::name>("name", rec::required,
                                 "Its name (`{{name}}` in the page, `V.name` in its script)."),
      rec::field<&CodeVar::label>("label", rec::required, "What the field is called."),
      rec::field<&CodeVar::kind>(
          "kind", rec::required,
          "text, list (comma separated), number, color, lottie (a .json animation's address),\n"
          "rive (a .riv character's address), model (a .glb or .gltf 3D model's address),\n"
          "image (a picture's address) or\n"
          "images (addresses, comma separated: web links, or `file://` pictures the app\n"
          "copied into the code cache), or choice (one of `options`)."),
      rec::field<&CodeVar::default_value>("default", rec::required, "Its value until changed."),
      rec::field<&CodeVar::options>(
          "options", rec::defaulted,
          "For a choice: the values it can take (the app names each `catalog.choice.<value>`).",
          rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{
      "CodeVar", fields,
      "One editable value of a code layer: a catalog preset's, or one its own page declares.",
      "qm_core::model::clip::CodeVar"};
  return desc;
}

const rec::EnumDesc& describe(const LightKind*) {
  static constexpr rec::EnumValue values[] = {
      {"point", "Shines all round from one point."},
      {"spot", "Shines a cone where it points."},
  };
  static constexpr auto desc = rec::enum_desc<LightKind>("LightKind", values, "What a light is.",
                                                         "qm_core::model::clip::LightKind");
  return desc;
}

const rec::EnumDesc& describe(const FilmLook*) {
  // Names need to be unique only within their own enum: light_leak and grain also occur among the
  // generator kinds, where they stand for different values. Anything that looks a name up has to
  // know which enum it is reading.
  static constexpr rec::EnumValue values[] = {
      {"film_burn", "Flares burning in from the edge now and then."},
      {"light_leak", "Soft light leaks drifting across."},
      {"grunge", "The whole distressed film: scratches, dust, flicker, gate weave and grain."},
      {"scratches", "Scratches running down the film."},
      {"dust", "Dust and hair."},
      {"gate_weave", "The picture weaves in the gate."},
      {"flicker", "Exposure flicker."},
      {"grain", "Film grain."},
      {"lens_flare", "A lens flare drifting across."},
      {"projector",
       "An old projector: flicker, weave, a vignette and the frame line now and then."},
  };
  static constexpr auto desc = rec::enum_desc<FilmLook>(
      "FilmLook", values,
      "A film look laid over one clip's time (a Film layer, `film_layer_add`): the same\n"
      "shaders the film transitions use, running on their own.",
      "qm_core::model::clip::FilmLook");
  return desc;
}

// Hands out a view of a static array, so the span may be kept after the call and nobody has to
// free it.
std::span<const rec::TypeOps* const> shape_types() {
  // A type with a describe function above is not found through this list until it is added here
  // too. Enums stand before the records that use them, such as TrimOrder before ShapeTrim. The
  // last four entries are the effect and control types, which are listed along with the shape
  // types although no describe function above covers them.
  static constexpr const rec::TypeOps* types[] = {
      rec::ops<StrokeAlign>(),   rec::ops<StrokeJoin>(),     rec::ops<StrokeCap>(),
      rec::ops<StrokeStyle>(),   rec::ops<ShapeKind>(),      rec::ops<GradientKind>(),
      rec::ops<ColorStop>(),     rec::ops<Gradient>(),       rec::ops<Perforation>(),
      rec::ops<Spokes>(),        rec::ops<TrimOrder>(),      rec::ops<ShapeTrim>(),
      rec::ops<ImageFit>(),      rec::ops<GeneratorKind>(),  rec::ops<CodeVar>(),
      rec::ops<LightKind>(),     rec::ops<FilmLook>(),       rec::ops<EffectTarget>(),
      rec::ops<EffectSubject>(), rec::ops<ControlSetting>(), rec::ops<ControlKey>(),
  };
  return types;
}

}  // namespace qm_core::model::clip
