/*
 * Describes the commands that put made content on the timeline: text, shapes, generators, the
 * camera and lights, plus the canvas box that places some of them. Each command has a required
 * start and a defaulted duration, and keeps the rest of its keys optional or defaulted, so a short
 * call gives a usable clip. Positions are fractions of the canvas, while sizes and depths are
 * pixels at 1080p, so a value moved from one key to another may need converting. The lookups share
 * no state and return static tables.
 */
#include "qm/core/commands/clip/clip_add_content.hpp"

namespace qm_core::commands::clip::clip_add_content {

namespace rec = qm_core::rec;
using rec::defaulted;
using rec::optional_defaulted;
using rec::required;

const rec::RecordDesc& describe(const CanvasRect*) {
  using T = CanvasRect;
  // The edges are fractions, not pixels, and width and height must be above 0. On a 1920 by 1080
  // canvas, x 0.1 with width 0.8 runs from 192 to 1728 px, and height 0.25 is 270 px.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::x>("x", required, "Left edge."),
      rec::field<&T::y>("y", required, "Top edge."),
      rec::field<&T::width>("width", required, "Width (> 0)."),
      rec::field<&T::height>("height", required, "Height (> 0)."),
  };
  static constexpr rec::RecordDesc desc{"CanvasRect", fields,
                                        "A box on the canvas, 0–1 of its width and height.",
                                        "qm_core::commands::clip::clip_add_content::CanvasRect"};
  return desc;
}

// One record serves titles and captions, and the caption switch changes what the missing keys
// mean, such as size, weight and place.
const rec::RecordDesc& describe(const ClipAddText*) {
  using T = ClipAddText;
  // size and weight are optional because their defaults hang on caption: 96 and 700 for a title,
  // 40 and 600 for a caption. Two keys are relative to the size: at 96 px, a line_height of 1.2
  // gives 115.2 px and a tracking of 0.05 em gives 4.8 px. spans style the words but don't replace
  // text, so the two should spell the same string. Hollow letters need both fill false and a
  // stroke, as turning off the fill alone leaves nothing to draw them with.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::text>("text", required, "The text."),
      rec::field<&T::start>("start", required, "Where it starts."),
      rec::field<&T::duration>("duration", defaulted, "How long it shows (default 3 s)."),
      rec::field<&T::caption>("caption", defaulted, "A caption instead of a title."),
      rec::field<&T::rect>("rect", optional_defaulted,
                           "Where it sits on the canvas (default: centred title / caption band)."),
      rec::field<&T::size>(
          "size", optional_defaulted,
          "Font size in canvas pixels at 1080p (default 96 for titles, 40 for captions)."),
      rec::field<&T::weight>("weight", optional_defaulted,
                             "Weight 100–900 (default 700 titles, 600 captions)."),
      rec::field<&T::color>("color", optional_defaulted, "Colour `#RRGGBB` (default white)."),
      rec::field<&T::font>(
          "font", optional_defaulted,
          "Font family: one inside the app (\"Inter\", \"Anton\", \"Playfair Display\", "
          "\"JetBrains\n"
          "Mono\" …) or a system font. Default: the project's default font (Inter in a new\n"
          "project; the computer's sans serif in one made before 2026-11-13)."),
      rec::field<&T::italic>("italic", defaulted, "Italic."),
      rec::field<&T::tracking>("tracking", defaulted, "Letter spacing in em."),
      rec::field<&T::align>("align", optional_defaulted, "Alignment (default centre)."),
      rec::field<&T::spans>(
          "spans", defaulted,
          "Styled runs (\"Steal what \" + italic red \"already\"); `text` stays the plain string."),
      rec::field<&T::animator>("animator", optional_defaulted,
                               "Word-by-word / letter-by-letter entrance."),
      rec::field<&T::effect>("effect", optional_defaulted, "Typewriter, counter or scramble."),
      rec::field<&T::line_height>("line_height", optional_defaulted,
                                  "Line height as a multiple of the size (default 1.2)."),
      rec::field<&T::shadow>("shadow", optional_defaulted, "Soft shadow or glow."),
      rec::field<&T::box_color>(
          "box_color", optional_defaulted,
          "A box behind the text `#RRGGBB` or `#RRGGBBAA` (lower thirds, caption bars)."),
      rec::field<&T::stroke>("stroke", optional_defaulted,
                             "Outline round the letters, `#RRGGBB` or `#RRGGBBAA`."),
      rec::field<&T::stroke_width>("stroke_width", optional_defaulted,
                                   "Outline width, canvas px at 1080p."),
      rec::field<&T::fill>("fill", optional_defaulted,
                           "Fill the letters (false with a stroke = hollow, outlined type)."),
  };
  static constexpr rec::RecordDesc desc{"ClipAddText", fields,
                                        "Adds a title (or caption) at a time.",
                                        "qm_core::commands::clip::clip_add_content::ClipAddText"};
  return desc;
}

// One record covers all kinds of shape, so many keys matter for just some of them; the help says
// which.
const rec::RecordDesc& describe(const ClipAddShape*) {
  using T = ClipAddShape;
  // For fill and stroke, missing and empty differ: missing takes the shape's default, an empty
  // string means none. Some keys take the place of others: corners of corner_radius, stroke_sides
  // of stroke_width, gradient of fill. The two lists start at different points and both run
  // clockwise, corners from the top left and sides from the top. inner_ratio is a share of the
  // outer radius, so 0.45 on a star of radius 200 puts the inner points at 90.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::shape>("shape", required, "Which shape."),
      rec::field<&T::start>("start", required, "Where it starts."),
      rec::field<&T::duration>("duration", defaulted, "How long it shows (default 3 s)."),
      rec::field<&T::rect>("rect", optional_defaulted,
                           "Where it sits on the canvas (default: centred)."),
      rec::field<&T::corner_radius>("corner_radius", optional_defaulted,
                                    "Rounded corners in px at 1080p (rectangles; default 16)."),
      rec::field<&T::corners>("corners", optional_defaulted,
                              "Each corner on its own, in place of `corner_radius`: top left, top "
                              "right, bottom right,\n"
                              "bottom left (rectangles)."),
      rec::field<&T::fill>(
          "fill", optional_defaulted,
          "Fill `#RRGGBB` or `#RRGGBBAA` (default brand pink; lines, arrows and open paths have\n"
          "none). Empty string = no fill."),
      rec::field<&T::stroke>("stroke", optional_defaulted,
                             "Stroke `#RRGGBB` or `#RRGGBBAA` (default white for lines, arrows and "
                             "open paths). Empty\n"
                             "string = no stroke."),
      rec::field<&T::stroke_width>("stroke_width", optional_defaulted,
                                   "Stroke width in px at 1080p."),
      rec::field<&T::stroke_sides>("stroke_sides", optional_defaulted,
                                   "Each side's stroke width, in place of `stroke_width`: top, "
                                   "right, bottom, left; 0 leaves\n"
                                   "that side bare (rectangles)."),
      rec::field<&T::stroke_style>(
          "stroke_style", optional_defaulted,
          "Where the stroke sits (inside, center, outside), its corners and its ends."),
      rec::field<&T::sides>("sides", optional_defaulted,
                            "Polygon sides / star points / asterisk spokes (default 5)."),
      rec::field<&T::inner_ratio>("inner_ratio", optional_defaulted,
                                  "Star inner radius, 0–1 (default 0.45)."),
      rec::field<&T::gradient>("gradient", optional_defaulted, "Gradient fill (replaces `fill`)."),
      rec::field<&T::shadow>("shadow", optional_defaulted, "Soft shadow or glow."),
      rec::field<&T::path>("path", optional_defaulted,
                           "SVG path data, for `path` shapes (logos, icons)."),
      rec::field<&T::view_box>(
          "view_box", optional_defaulted,
          "The path's coordinate box [min_x, min_y, width, height] (default 0 0 100 100)."),
      rec::field<&T::privacy>("privacy", optional_defaulted,
                              "Privacy blur/pixelate under the shape (rectangle or ellipse)."),
  };
  // The path string at the end is written by hand and isn't checked by the compiler, so renaming
  // or moving the type means changing it here too.
  static constexpr rec::RecordDesc desc{"ClipAddShape", fields, "Adds a shape at a time.",
                                        "qm_core::commands::clip::clip_add_content::ClipAddShape"};
  return desc;
}

// A generator without a rect fills the whole canvas, unlike a shape, which is centred.
const rec::RecordDesc& describe(const ClipAddGenerator*) {
  using T = ClipAddGenerator;
  // density and speed are multipliers around 1, not counts or rates: speed 2 runs twice as fast as
  // the default. values must be scaled to 0–1 by the caller, so 30 out of 120 is given as 0.25;
  // the key concerns the three chart generators and means nothing for a pattern.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::generator>("generator", required, "Which generator."),
      rec::field<&T::start>("start", required, "Where it starts."),
      rec::field<&T::duration>("duration", defaulted, "How long it shows (default 3 s)."),
      rec::field<&T::rect>("rect", optional_defaulted,
                           "Where it sits (default: the whole canvas)."),
      rec::field<&T::color>("color", optional_defaulted, "Main colour `#RRGGBB` (default white)."),
      rec::field<&T::accent>("accent", optional_defaulted, "Accent colour `#RRGGBB`."),
      rec::field<&T::density>("density", optional_defaulted, "Cells or points (1 = default)."),
      rec::field<&T::speed>("speed", optional_defaulted, "Animation speed (1 = default)."),
      rec::field<&T::seed>("seed", defaulted, "Random seed."),
      rec::field<&T::values>("values", defaulted,
                             "Chart data (bar_chart, line_chart, donut), each 0–1."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipAddGenerator", fields, "Adds a procedural layer (pattern or particles) at a time.",
      "qm_core::commands::clip::clip_add_content::ClipAddGenerator"};
  return desc;
}

// Keys for the pose are left out on purpose of this table's scope: a call sets when the camera is
// on and how it sees, and the movement comes from keyframes on the clip afterwards.
const rec::RecordDesc& describe(const ClipAddCamera*) {
  using T = ClipAddCamera;
  // A larger lens number means a flatter, narrower view, so 24 mm shows more than the default 43
  // mm. include_video defaults to true, so a caller who wants the recording to stay still under
  // moving layers must turn it off. sort_by_depth puts z above the timeline order, so a layer
  // higher up can end up behind one below it.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::start>("start", required, "Where it starts."),
      rec::field<&T::duration>("duration", defaulted, "How long it's on (default 3 s)."),
      rec::field<&T::include_video>("include_video", defaulted,
                                    "The recording moves with the camera too (default true)."),
      rec::field<&T::lens>("lens", optional_defaulted,
                           "Lens, full-frame mm (24 wide, 200 flat; default the usual 43 mm)."),
      rec::field<&T::sort_by_depth>(
          "sort_by_depth", defaulted,
          "Draw farther layers first, whatever their order on the timeline."),
  };
  // The units differ between keys: x and y are canvas fractions and z is pixels at 1080p, so an x
  // of 100 would be a hundred canvas widths, not 100 px.
  static constexpr rec::RecordDesc desc{
      "ClipAddCamera", fields,
      "Adds the project camera on the Effects track: while it's on the timeline every\n"
      "layer is seen through it. Animate its pose with keyframes: `x`/`y` pan (canvas\n"
      "fractions), `scale` zoom, `rotation` roll, `rotate_x`/`rotate_y` orbit, `z` dolly\n"
      "(px at 1080p, + pushes in). Give layers `z` (clip_modify) for depth and parallax.",
      "qm_core::commands::clip::clip_add_content::ClipAddCamera"};
  return desc;
}

// A point light and a spot share this record; cone and softness describe a spot and have no
// bearing on a point light.
const rec::RecordDesc& describe(const ClipAddLight*) {
  using T = ClipAddLight;
  // Position mixes units: the defaults 0.5 and 0.35 put the light at 960, 378 on a 1920 by 1080
  // canvas, while z is −500 px, in front of the picture. cone is the full angle, so 50 reaches 25
  // degrees to either side of the aim. ambient and shadow run in opposite directions: a higher
  // ambient brightens the dark parts, up to 1 where they look unlit, and a higher shadow darkens
  // what the light casts.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::start>("start", required, "Where it starts."),
      rec::field<&T::duration>("duration", defaulted, "How long it's on (default 3 s)."),
      rec::field<&T::kind>("kind", defaulted, "A point light (default) or a spot."),
      rec::field<&T::x>("x", optional_defaulted,
                        "Where it is across the canvas, 0–1 (default 0.5, the middle)."),
      rec::field<&T::y>("y", optional_defaulted,
                        "Where it is down the canvas, 0–1 (default 0.35)."),
      rec::field<&T::z>("z", optional_defaulted,
                        "Its depth, px at 1080p; negative is nearer the viewer (default −500)."),
      rec::field<&T::color>("color", optional_defaulted,
                            "Colour `#RRGGBB` (default a warm white)."),
      rec::field<&T::strength>("strength", optional_defaulted, "Strength 0–1 (default 1)."),
      rec::field<&T::range>("range", optional_defaulted,
                            "How far it reaches, px at 1080p (default 1600)."),
      rec::field<&T::cone>("cone", optional_defaulted,
                           "A spot's full cone angle, degrees (default 50)."),
      rec::field<&T::softness>("softness", optional_defaulted,
                               "A spot's edge, 0 hard to 1 soft (default 0.4)."),
      rec::field<&T::ambient>(
          "ambient", optional_defaulted,
          "The light left where no light reaches, 0 black to 1 unlit (default 0.25)."),
      rec::field<&T::shadow>("shadow", optional_defaulted,
                             "How dark the shadows it casts are, 0 none to 1 black (default 0.5)."),
  };
  // Adding a light changes more than the spot it shines on: the rest of the picture falls to the
  // ambient level, a quarter by default, for as long as the clip lasts. strength has no key of its
  // own later on; the clip's opacity carries it, so fading the opacity dims the light.
  static constexpr rec::RecordDesc desc{
      "ClipAddLight", fields,
      "Adds a light to the scene. While a light is on the timeline, pictures, videos and the\n"
      "canvas are dark where no light reaches. Move it with `clip_modify` (`x`, `y`, `z`),\n"
      "set its strength with `opacity`, aim a spot with `rotate_x`/`rotate_y`; all of these\n"
      "take keyframes.",
      "qm_core::commands::clip::clip_add_content::ClipAddLight"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_add_content
