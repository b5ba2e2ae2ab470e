/*
 * Describes the kinds of clip content to the record layer, which turns them into data and back.
 * Each describe overload ties members to keys, presence flags, help text and sometimes a skip
 * rule, then returns a reference to a static description. The ClipContent overload gathers the
 * alternatives into one variant told apart by its `type` key, and content_types hands out the
 * operations for the types described here. The tables are compile-time constants, so no setup or
 * order of calls is needed.
 */
#include "qm/core/model/clip/content.hpp"

namespace qm_core::model::clip {

namespace {
// Shared by the eight record descriptions below, so that they are all marked as alternatives of a
// variant in the same way.
constexpr std::uint8_t variant_flags = rec::record_variant;
}  // namespace

// The pointer parameter is unnamed and never read: its type alone picks the overload. Of the three
// fields only `look` must be given.
const rec::RecordDesc& describe(const FilmContent*) {
  // Static storage matters here: `desc` refers to this array and is itself returned by reference,
  // so a table on the stack would leave callers with a dangling reference. The other describe
  // functions follow the same pattern.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&FilmContent::look>("look", rec::required, "Which look."),
      rec::field<&FilmContent::variant>("variant", rec::defaulted, "Which of its variants, 0–3."),
      rec::field<&FilmContent::amount>("amount", rec::defaulted, "How strong, 0–1."),
  };
  // The third slot holds the description text in standalone records such as ControlKey. It stays
  // empty here because an alternative's text stands in its row of the ClipContent table.
  static constexpr rec::RecordDesc desc{
      "ClipContent::Film", fields, {}, "qm_core::model::clip::ClipContent::Film", variant_flags};
  return desc;
}

// Only `effect` must be given, so the smallest valid layer names an effect and nothing else.
// `variant` counts from the effect itself: 0 is the effect as it is, and 2 is its second variant.
const rec::RecordDesc& describe(const LabEffectContent*) {
  // In the tables of this file a skip rule goes only with a field that may be absent on reading.
  // Putting one on a required field would let the writer leave out what the reader insists on.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&LabEffectContent::effect>(
          "effect", rec::required, "The clip effect (in `Project::effects`, `kind: clip`)."),
      rec::field<&LabEffectContent::variant>(
          "variant", rec::defaulted,
          "Which of its versions: 0 the effect as it is, 1… its variants.", rec::skip_zero),
      rec::field<&LabEffectContent::target>("target", rec::defaulted, "What it changes."),
      rec::field<&LabEffectContent::subject>("subject", rec::optional_defaulted,
                                             "What the effect's subject layers read.",
                                             rec::skip_none),
      rec::field<&LabEffectContent::controls>(
          "controls", rec::defaulted, "Its controls set away from their defaults (and their keys).",
          rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{"ClipContent::LabEffect",
                                        fields,
                                        {},
                                        "qm_core::model::clip::ClipContent::LabEffect",
                                        variant_flags};
  return desc;
}

// One flat record serves every shape, so fields such as `sides`, `inner_ratio`, `path` and
// `spokes` matter only to some of them. Several optional fields take the place of a plain one:
// `gradient` of `fill`, `corners` of `corner_radius`, `stroke_sides` of `stroke_width`. The plain
// `corner_radius` and `stroke_width` stay required even when their replacement is given.
const rec::RecordDesc& describe(const ShapeContent*) {
  // `fill` and `stroke` have no default of their own: the array form must give them.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ShapeContent::shape>("shape", rec::required, "Which shape."),
      rec::field<&ShapeContent::fill>("fill", rec::optional, "Fill colour, `#RRGGBB`, or none."),
      rec::field<&ShapeContent::stroke>("stroke", rec::optional,
                                        "Stroke colour, `#RRGGBB`, or none."),
      rec::field<&ShapeContent::stroke_width>("stroke_width", rec::required,
                                              "Stroke width in canvas pixels at 1080p."),
      rec::field<&ShapeContent::stroke_style>("stroke_style", rec::defaulted,
                                              "Where the stroke sits, its corners and its ends.",
                                              rec::skip_if(&stroke_style_is_default)),
      rec::field<&ShapeContent::corner_radius>(
          "corner_radius", rec::required,
          "Corner radius for rectangles, in canvas pixels at 1080p."),
      rec::field<&ShapeContent::corners>(
          "corners", rec::optional_defaulted,
          "Each corner of a rectangle on its own, in place of `corner_radius`: top left, top\n"
          "right, bottom right, bottom left.",
          rec::skip_none),
      rec::field<&ShapeContent::stroke_sides>(
          "stroke_sides", rec::optional_defaulted,
          "Each side's stroke width on a rectangle, in place of `stroke_width`: top, right,\n"
          "bottom, left (0 leaves that side bare).",
          rec::skip_none),
      rec::field<&ShapeContent::sides>(
          "sides", rec::defaulted, "Sides of a polygon, points of a star, spokes of an asterisk."),
      rec::field<&ShapeContent::inner_ratio>("inner_ratio", rec::defaulted,
                                             "Inner radius of a star, 0–1 of the outer radius."),
      rec::field<&ShapeContent::gradient>("gradient", rec::optional_defaulted,
                                          "Gradient fill (replaces `fill`).", rec::skip_none),
      rec::field<&ShapeContent::shadow>("shadow", rec::optional_defaulted,
                                        "Soft shadow or glow behind the shape.", rec::skip_none),
      rec::field<&ShapeContent::path>(
          "path", rec::optional_defaulted,
          "SVG path data for `path` shapes (e.g. \"M10 10 H 90 V 90 Z\").", rec::skip_none),
      rec::field<&ShapeContent::view_box>(
          "view_box", rec::optional_defaulted,
          "The path's coordinate box: [min_x, min_y, width, height] (default 0 0 100 100).",
          rec::skip_none),
      rec::field<&ShapeContent::privacy>(
          "privacy", rec::optional_defaulted,
          "Privacy: blur or pixelate everything under the shape (hide emails, faces,\n"
          "keys). The shape's fill and stroke are not drawn when set.",
          rec::skip_none),
      rec::field<&ShapeContent::background_blur>(
          "background_blur", rec::defaulted,
          "Glass: blurs what's behind the shape inside its outline, px at 1080p (0 = none). The\n"
          "shape's fill, stroke and shadow draw on top; use a see-through fill to show it.",
          rec::skip_zero),
      rec::field<&ShapeContent::dim_outside>(
          "dim_outside", rec::defaulted,
          "Dim outside: darkens everything under the layer outside the shape, 0–1 (0 = off),\n"
          "so a form field or a button stands out. The shape draws as usual on top.",
          rec::skip_zero),
      rec::field<&ShapeContent::perforation>(
          "perforation", rec::optional_defaulted,
          "Rectangles: round bites along every edge, like a postage stamp.", rec::skip_none),
      rec::field<&ShapeContent::spokes>(
          "spokes", rec::optional_defaulted,
          "Asterisks: where the spokes start and how much every other one is shorter.",
          rec::skip_none),
      rec::field<&ShapeContent::trim>(
          "trim", rec::optional_defaulted,
          "Only part of the outline is drawn (trim path): draw-on, write-on.", rec::skip_none),
      rec::field<&ShapeContent::lens>(
          "lens", rec::optional_defaulted,
          "Magnifier: the shape is a glass lens that magnifies what's under it (ellipse:\n"
          "round; rectangle: rounded or, with corners of half its height, a pill). Its fill\n"
          "and stroke are not drawn when set.",
          rec::skip_none),
  };
  // Makes a change in the number of rows deliberate: a row added or lost stops the build until
  // this count is updated. It counts rows only, so a new ShapeContent member that was never listed
  // goes unnoticed here.
  static_assert(std::size(fields) == 21);
  static constexpr rec::RecordDesc desc{
      "ClipContent::Shape", fields, {}, "qm_core::model::clip::ClipContent::Shape", variant_flags};
  return desc;
}

// No field is required, so an image with none of them given is still valid. There is no reference
// to the picture here because that belongs to the clip's media. `corners`, when present, takes the
// place of the single `corner_radius`.
const rec::RecordDesc& describe(const ImageContent*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ImageContent::fit>("fit", rec::defaulted, "Cover, contain or fill."),
      rec::field<&ImageContent::corner_radius>("corner_radius", rec::defaulted,
                                               "Rounded corners, px at 1080p."),
      rec::field<&ImageContent::corners>(
          "corners", rec::optional_defaulted,
          "Each corner on its own, in place of `corner_radius`: top left, top right,\n"
          "bottom right, bottom left, px at 1080p.",
          rec::skip_none),
      rec::field<&ImageContent::shadow>("shadow", rec::optional_defaulted,
                                        "Soft shadow behind the image.", rec::skip_none),
      rec::field<&ImageContent::app_icon>(
          "app_icon", rec::defaulted,
          "Shaped like an app icon: corners in proportion to its size, whatever that is.",
          rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "ClipContent::Image", fields, {}, "qm_core::model::clip::ClipContent::Image", variant_flags};
  return desc;
}

// `html` and `vars` work as a pair: with `vars` holding title = Hello, `{{title}}` in the page
// reads Hello. `preset` and `fields` only describe those values for editing: a page started from a
// preset gets its labels and kinds from the catalog, while a page with its own declarations
// carries them in `fields`.
const rec::RecordDesc& describe(const CodeContent*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&CodeContent::html>("html", rec::required,
                                     "The page. `{{name}}` in it takes the value of `vars[name]`."),
      rec::field<&CodeContent::vars>(
          "vars", rec::defaulted, "Its editable values (titles, numbers, lists, colours), by name.",
          rec::skip_empty),
      rec::field<&CodeContent::preset>(
          "preset", rec::optional_defaulted,
          "The catalog preset it started from (names its values' fields).", rec::skip_none),
      rec::field<&CodeContent::fields>(
          "fields", rec::defaulted,
          "The fields its own page declares for its values (a preset's come from the\n"
          "catalog): a label and a kind for each, so the Code section shows a proper\n"
          "field (a colour well, a picture picker) instead of a raw name.",
          rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{
      "ClipContent::Code", fields, {}, "qm_core::model::clip::ClipContent::Code", variant_flags};
  return desc;
}

// `generator` and `color` are required, and the rest may be left out. Limits such as 0–1 for
// `values` appear only in the help text: the table neither clamps nor rejects a number, so code
// that reads these fields can't take the range from here.
const rec::RecordDesc& describe(const GeneratorContent*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&GeneratorContent::generator>("generator", rec::required, "Which generator."),
      rec::field<&GeneratorContent::color>("color", rec::required, "Main colour, `#RRGGBB`."),
      rec::field<&GeneratorContent::accent>("accent", rec::optional_defaulted,
                                            "Accent colour, `#RRGGBB`.", rec::skip_none),
      rec::field<&GeneratorContent::density>(
          "density", rec::defaulted,
          "How many cells or points (meaning depends on the generator; 1 = default)."),
      rec::field<&GeneratorContent::speed>("speed", rec::defaulted,
                                           "Animation speed (1 = default, 0 = still)."),
      rec::field<&GeneratorContent::seed>("seed", rec::defaulted,
                                          "Random seed (same seed, same pattern)."),
      rec::field<&GeneratorContent::values>("values", rec::defaulted,
                                            "Data for charts (bar, line, donut), each 0–1.",
                                            rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{"ClipContent::Generator",
                                        fields,
                                        {},
                                        "qm_core::model::clip::ClipContent::Generator",
                                        variant_flags};
  return desc;
}

// Holds only how the camera sees. Where it stands and how it moves comes from the clip's own pose,
// so pan, zoom and dolly have no fields here. The two focus fields work together: with
// `focus_depth` 0 and `focus_blur` 8 on a canvas 1080 px high, a layer 270 px away in depth is
// blurred by 8 px.
const rec::RecordDesc& describe(const CameraContent*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&CameraContent::include_video>(
          "include_video", rec::defaulted,
          "The recording moves with the camera too (off: only graphics do)."),
      rec::field<&CameraContent::lens>(
          "lens", rec::optional_defaulted,
          "Lens, a full-frame focal length in mm (24 wide and dramatic, 200 flat); none\n"
          "is the usual 43 mm. Everything is projected through it, with one vanishing\n"
          "point.",
          rec::skip_none),
      rec::field<&CameraContent::sort_by_depth>(
          "sort_by_depth", rec::defaulted,
          "Draw farther layers first, whatever their order on the timeline.", rec::skip_false),
      rec::field<&CameraContent::focus_depth>(
          "focus_depth", rec::defaulted,
          "Depth of field: the depth that stays sharp, px at 1080p (as a layer's `z`).",
          rec::skip_zero),
      rec::field<&CameraContent::focus_blur>(
          "focus_blur", rec::defaulted,
          "Depth of field: blur, px at 1080p, for a layer a quarter canvas height away\n"
          "from `focus_depth` (0 = all sharp).",
          rec::skip_zero),
  };
  static constexpr rec::RecordDesc desc{"ClipContent::Camera",
                                        fields,
                                        {},
                                        "qm_core::model::clip::ClipContent::Camera",
                                        variant_flags};
  return desc;
}

// As with the camera, position, aim and strength come from the clip's pose and opacity, not from
// this record. `cone` and `softness` apply only to a spot, yet stay in the record for a point
// light too. `ambient` is not summed over lights: with 0.2 and 0.5 on together, 0.5 counts.
const rec::RecordDesc& describe(const LightContent*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&LightContent::kind>("kind", rec::defaulted,
                                      "A point light (all round) or a spot (a cone)."),
      rec::field<&LightContent::color>("color", rec::required, "Its colour, `#RRGGBB`."),
      rec::field<&LightContent::range>(
          "range", rec::required,
          "How far it reaches, px at 1080p (the light fades to nothing there)."),
      rec::field<&LightContent::cone>("cone", rec::defaulted, "A spot's full cone angle, degrees."),
      rec::field<&LightContent::softness>("softness", rec::defaulted,
                                          "A spot's edge: 0 hard, 1 fading from the middle."),
      rec::field<&LightContent::ambient>(
          "ambient", rec::defaulted,
          "The light left where no light reaches (0 black, 1 as bright as unlit).\n"
          "With several lights on at once the brightest of these counts."),
      rec::field<&LightContent::shadow>(
          "shadow", rec::defaulted,
          "How dark the shadows it casts are, 0 none to 1 black. Pictures and videos\n"
          "nearer than the light's reach cast soft shadows on the canvas and on pictures\n"
          "and videos behind them; the farther apart, the softer."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipContent::Light", fields, {}, "qm_core::model::clip::ClipContent::Light", variant_flags};
  return desc;
}

// The special members are defaulted here, outside the class, so the variant's code for copying,
// moving and destroying its alternatives is generated in this file and not in each one that
// includes the header.
ClipContent::ClipContent() = default;
ClipContent::ClipContent(const ClipContent&) = default;
// noexcept lets std::vector move elements when it grows; without it, a copyable type is copied
// instead. It is also a promise: an exception escaping an alternative's move would end the
// program.
ClipContent::ClipContent(ClipContent&&) noexcept = default;
ClipContent& ClipContent::operator=(const ClipContent&) = default;
ClipContent& ClipContent::operator=(ClipContent&&) noexcept = default;
ClipContent::~ClipContent() = default;

// The casts to the base are essential. Comparing `a == b` directly would pick this same operator
// again and recurse without end. The variant comparison then needs the same alternative on both
// sides as well as equal values.
bool operator==(const ClipContent& a, const ClipContent& b) {
  return static_cast<const ClipContentBase&>(a) == static_cast<const ClipContentBase&>(b);
}

// Unit alternatives carry no data of their own: a colour layer works through the clip's `grade`
// and a focus layer through its `focus`. The others are records whose fields come from their own
// describe overloads. A new kind of content needs a row here, its type in ClipContentBase and, if
// it has fields, a description.
const rec::VariantDesc& describe(const ClipContent*) {
  // The first string in each row is the name that appears in the data, so renaming one makes
  // existing data with the old name unreadable. The C++ type can be renamed freely.
  static constexpr rec::AltDesc alts[] = {
      rec::unit_alt<ColorLayerContent>(
          "color_layer",
          "Grades everything below it for its time on the timeline: the clip's `grade`,\n"
          "at the strength of its opacity and fades. Draws nothing of its own."),
      rec::unit_alt<FocusLayerContent>(
          "focus_layer",
          "Blurs everything below it as one picture for its time on the timeline, by the\n"
          "clip's `focus` (Band, Spot or Fade over the whole canvas; never Lens), at the\n"
          "strength of its opacity and fades. Layers above stay sharp. Draws nothing of its own."),
      rec::record_alt<FilmContent>(
          "film",
          "A film look over everything below it for its time on the timeline (film burns,\n"
          "scratches, dust, gate weave…), at the strength of its opacity and fades."),
      rec::record_alt<LabEffectContent>(
          "lab_effect",
          "An Effect layer: a Rovuzedira Vir clip effect on one\n"
          "clip's picture or on everything below it, for its time on the timeline. Its\n"
          "opacity is the effect's amount and its fades ease it in and out."),
      rec::record_alt<TextContent>("text", "A title or caption."),
      rec::record_alt<ShapeContent>("shape", "A vector shape."),
      rec::record_alt<ImageContent>("image",
                                    "How an image clip looks (the picture comes from its media)."),
      rec::record_alt<CodeContent>(
          "code",
          "A code layer: an HTML page (its CSS, SVG and scripts inline) animated over the\n"
          "clip's time, drawn as the layer's picture with transparency. The app renders it to "
          "frames\n"
          "(cached) before it shows. CSS animations and\n"
          "transitions play by themselves; a script can set `window.qmSeek = (seconds) => …`\n"
          "to draw each moment itself (canvas, charts, Lottie)."),
      rec::record_alt<GeneratorContent>("generator", "A procedural layer (patterns, particles)."),
      rec::record_alt<CameraContent>(
          "camera",
          "The project camera (on the Effects track): while it's on the timeline every\n"
          "layer is seen through it. Its pose is the camera move: `x`/`y` pan (canvas\n"
          "fractions, 0 = centred), `scale` zoom, `rotation` roll, `rotate_x`/`rotate_y`\n"
          "orbit (degrees) and `z` dolly (px at 1080p; + pushes in). Layers' `z` gives\n"
          "depth, so nearer layers move more (parallax)."),
      rec::record_alt<LightContent>(
          "light",
          "A light in the scene (on the Effects track). While one is on the timeline the\n"
          "scene is dark where no light reaches: pictures, videos and the canvas are lit by\n"
          "where they sit and how they face the lights. Its pose places it: `x`/`y` on the\n"
          "canvas (0–1, 0.5 = the middle), `z` its depth (px at 1080p, as a layer's; negative\n"
          "is nearer the viewer), `opacity` its strength, and for a spot `rotate_x`/\n"
          "`rotate_y` where it points (degrees from straight into the scene). Text and\n"
          "cut-outs take no light of their own."),
  };
  // A type added to ClipContentBase without a row here stops the build. Only the counts are
  // compared, so this line does not notice a type listed twice in place of another.
  static_assert(std::size(alts) == std::variant_size_v<ClipContentBase>);
  // The tag sits among the record's own fields, as in a film with `type` set to `film` next to its
  // `look`. No alternative may therefore have a field called `type`; a light uses `kind` for its
  // own choice.
  static constexpr auto desc = rec::internal<ClipContent>(
      "ClipContent", "type", alts, "Content of a title, caption or shape clip.",
      "qm_core::model::clip::ClipContent");
  return desc;
}

// Lists the variant and the eight records described above. The two unit layers have no record to
// list. Nothing ties this list to the alternatives table, so a record added there must be added
// here by hand.
std::span<const rec::TypeOps* const> content_types() {
  static constexpr const rec::TypeOps* types[] = {
      rec::ops<ClipContent>(),      rec::ops<FilmContent>(),   rec::ops<LabEffectContent>(),
      rec::ops<ShapeContent>(),     rec::ops<ImageContent>(),  rec::ops<CodeContent>(),
      rec::ops<GeneratorContent>(), rec::ops<CameraContent>(), rec::ops<LightContent>(),
  };
  // The span points into the static array, so it stays valid after the return.
  return types;
}

}  // namespace qm_core::model::clip
