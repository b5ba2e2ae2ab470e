// The SVG writer: its number, colour and stop texts, the shape of the document it writes, and
// what rsvg-convert draws of it against cairo drawing the same shapes.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>

#include "compositor/references.hpp"
#include "qm/engine/picture/picture.hpp"
#include "qm/engine/vector/picture_ops.hpp"
#include "qm/engine/vector/svg.hpp"

namespace qm_engine::vector {
namespace svg_writer_test {

namespace refs = qm_engine::compositor::testing;

TEST(SvgText, NumbersColoursAndStops) {
  const float nan = std::numeric_limits<float>::quiet_NaN(),
              inf = std::numeric_limits<float>::infinity();
  // The short decimals here are exact in binary, so they are true ties and go to the even digit:
  // 0.03125 gives 0.0312 but 0.09375 gives 0.0938. The sign survives a result of zero, and 1e20
  // prints the exact value of the nearest float.
  struct Num {
    float v;
    int decimals;
    const char* text;
  } nums[] = {{0.5f, 4, "0.5000"},     {-0.0f, 4, "-0.0000"}, {0.03125f, 4, "0.0312"},
              {0.09375f, 4, "0.0938"}, {0.0625f, 3, "0.062"}, {0.1875f, 3, "0.188"},
              {-0.001f, 2, "-0.00"},   {1080, 0, "1080"},     {nan, 3, "NaN"},
              {inf, 3, "inf"},         {-inf, 2, "-inf"},     {1e20f, 0, "100000002004087734272"}};
  for (const auto& n : nums) EXPECT_EQ(fixed(n.v, n.decimals), n.text) << n.v;

  // Channels are scaled by 255, rounded and clamped: 0.5 gives 127.5 and so 80 in hex, 0.002 gives
  // 0.51 and so 01, while -1 and 2 end at 00 and FF.
  EXPECT_EQ(hex_colour(1, 0.5f, 0), "#FF8000");
  EXPECT_EQ(hex_colour(0.002f, -1, 2), "#0100FF");
  // A channel that is not a number becomes 00. A half goes up here, 128.5 to 129 or 81 in hex,
  // unlike in fixed, where it would go to the even 128.
  EXPECT_EQ(hex_colour(nan, 128.5f / 255.0f, 0), "#008100");

  std::string none = "kept";
  svg::gradient_stop_elements(std::vector<VectorGradientStop>{}, none);
  EXPECT_EQ(none, "kept");
  std::string stops = "<g>";  // appended to what the output holds
  // Stops keep their order even when the offsets don't rise. Offsets are clamped to 0 and 1,
  // opacities are not: 1.5 is written as it is.
  svg::gradient_stop_elements(std::vector<VectorGradientStop>{{0.5f, 1, 0.5f, 0, 1},
                                                              {1.2f, 1, 0.5f, 0, 0.25f},
                                                              {-0.5f, 0, 0, 0, 1.5f},
                                                              {nan, 0, 0, 0, nan}},
                              stops);
  EXPECT_EQ(stops,
            "<g>"
            "<stop offset=\"0.5000\" stop-color=\"#FF8000\" stop-opacity=\"1.000\"/>"
            "<stop offset=\"1.0000\" stop-color=\"#FF8000\" stop-opacity=\"0.250\"/>"
            "<stop offset=\"0.0000\" stop-color=\"#000000\" stop-opacity=\"1.500\"/>"
            "<stop offset=\"NaN\" stop-color=\"#000000\" stop-opacity=\"NaN\"/>");

  // A polygon's controls sit on its vertices, so each straight side is a cubic with doubled
  // points. The closing side is left to Z.
  BezPath tri = BezPath::from_polygon({{0, 0}, {10, 0}, {10, 10}}, true);
  EXPECT_EQ(svg_path_data(tri),
            "M0.00 0.00C0.00 0.00 10.00 0.00 10.00 0.00C10.00 0.00 10.00 10.00 10.00 10.00Z");
  // A path without vertices writes nothing, not even the Z its closed flag would ask for.
  EXPECT_EQ(svg_path_data(BezPath{{}, {}, {}, true}), "");

  // Two paths' data: the second "M" right after the first path's last command.
  std::string both;
  const std::vector<BezPath> two{BezPath::from_polygon({{0, 0}, {1, 0}}, false),
                                 BezPath::from_polygon({{2, 2}, {3, 2}}, true)};
  svg::path_data_all(two, both);
  EXPECT_EQ(both,
            "M0.00 0.00C0.00 0.00 1.00 0.00 1.00 0.00"
            "M2.00 2.00C2.00 2.00 3.00 2.00 3.00 2.00Z");

  // Scales per document frame: before the layer starts its first sample, then one a frame,
  // then its last; percent becomes a factor.
  VectorLayer layer;
  layer.start = 2;
  layer.scales = {{50, 200}, {100, 100}, {150, 75}};
  // Frames 0 to 5 with both ends included give six values. The layer starts at frame 2, so frames
  // 3 and 4 take samples 1 and 2, and frame 5 holds the last.
  EXPECT_EQ(
      svg::scale_per_frame(layer, 0, 5, 3),
      (std::vector<Vec2>{{0.5f, 2}, {0.5f, 2}, {0.5f, 2}, {1, 1}, {1.5f, 0.75f}, {1.5f, 0.75f}}));
  // The last argument limits how many samples count: with 1, frame 3 holds the first sample
  // instead of reading the second. A layer with no samples gives a factor of 1, and a range whose
  // end lies before its start gives nothing.
  EXPECT_EQ(svg::scale_per_frame(layer, 3, 3, 1), (std::vector<Vec2>{{0.5f, 2}}));
  EXPECT_EQ(svg::scale_per_frame(VectorLayer{}, 0, 1, 1), (std::vector<Vec2>{{1, 1}, {1, 1}}));
  EXPECT_TRUE(svg::scale_per_frame(layer, 4, 3, 3).empty());
}

// Constant tracks at full scale and opacity, one sample per frame. The start is left at its
// default, so end equals the frame count; tests change single samples afterwards.
VectorLayer layer_of(std::vector<VectorShape> shapes, std::uint64_t frames, Vec2 at) {
  VectorLayer l;
  l.name = "layer";
  l.shapes = std::move(shapes);
  l.positions.assign(frames, at);
  l.scales.assign(frames, Vec2{100, 100});
  l.rotations.assign(frames, 0);
  l.opacities.assign(frames, 100);
  l.draw_progress.assign(frames, 1);
  l.wipe_progress.assign(frames, 1);
  l.end = frames;
  return l;
}

TEST(SvgWriter, StillLayersWriteNoAnimationAndMovesWriteTwoKeys) {
  VectorDoc doc{{}, 30, 200, 100, 30};
  VectorPath rect;
  rect.geometry = RectGeometry{40, 20, 4};
  rect.fill = Colour{1, 0, 0, 1};
  doc.layers.push_back(layer_of({rect}, 30, {100, 50}));
  // Only the opacity moves: to 0 at frame F, one past the layer's last frame.
  std::string still = write_svg(doc, false);
  EXPECT_EQ(still.find("<animateTransform"), std::string::npos) << still;
  // The transforms nest as translate, rotate, scale, and the shape is drawn around the layer's
  // origin, which is why a 40 × 20 rectangle starts at (-20, -10).
  EXPECT_NE(
      still.find(
          "fill=\"freeze\"/><g transform=\"translate(100.00 50.00)\"><g transform=\"rotate(0.00)\">"
          "<g transform=\"scale(1.0000 1.0000)\"><rect x=\"-20.00\" y=\"-10.00\" width=\"40.00\" "
          "height=\"20.00\" rx=\"4.00\" fill=\"#FF0000\" fill-opacity=\"1.000\" stroke=\"none\"/>"
          "</g></g></g></g>"),
      std::string::npos)
      << still;

  // A steady move over the layer's life, held at frame 30 (one past its end, where it hides).
  auto& l = doc.layers[0];
  // The last sample is 58 at frame 29, and 29 / 30 is the key time 0.96667. The samples between
  // lie on the line and need no keys; the third key repeats 58 at frame 30.
  for (std::size_t i = 0; i < 30; ++i) l.positions[i] = {float(i) * 2, 50};
  const std::string moving = write_svg(doc, true);
  EXPECT_NE(moving.find("<animateTransform attributeName=\"transform\" type=\"translate\" "
                        "values=\"0.00 50.00;58.00 50.00;58.00 50.00\" "
                        "keyTimes=\"0.00000;0.96667;1.00000\" dur=\"1.000s\" "
                        "calcMode=\"linear\" repeatCount=\"indefinite\"/>"),
            std::string::npos)
      << moving;
  // The opacity stays at 1 up to the last frame of the layer and only then falls to 0, so the
  // final frame isn't faded.
  EXPECT_NE(moving.find("values=\"1.000;1.000;0.000\" keyTimes=\"0.00000;0.96667;1.00000\""),
            std::string::npos)
      << moving;
}

TEST(SvgWriter, WipesClipsGlowsAndDrawOn) {
  VectorDoc doc{{}, 10, 100, 100, 10};
  VectorPath line;
  line.geometry = PathsGeometry{{BezPath::from_polygon({{-40, 0}, {40, 0}}, false)}};
  line.stroke = Colour{0, 0, 1, 1};
  line.stroke_width = 4;
  line.follow_draw = true;
  // The true flag inverts the clip: a huge rectangle is put in front of the outline and filled
  // even-odd, which keeps everything outside the triangle.
  line.clip = ShapeClip{{BezPath::from_polygon({{-10, -10}, {10, -10}, {10, 10}}, true)}, true};
  auto l = layer_of({line}, 10, {50, 50});
  // With the path length set to 1 the dash offset is 1 - progress, so the line starts fully hidden
  // at 1 and is whole at 0. The steady rise needs only those two values.
  for (std::size_t i = 0; i < 10; ++i) l.draw_progress[i] = float(i) / 9;
  // The reveal rectangle is the 80 × 10 box grown by half, 120 × 15, and centred on the origin.
  l.wipe_angle = -45;
  l.box_width = 80;
  l.box_height = 10;
  l.glow = LayerGlow{{0, 0, 0, 0.5f}, 3, 2, 4};
  doc.layers.push_back(l);
  const std::string svg = write_svg(doc, false);
  // The order of the nested groups matters: the shape is clipped first, its shadow is made from
  // the clipped result, and the reveal outside both cuts shape and shadow together.
  for (const char* part :
       {"<filter id=\"glow0\" x=\"-50%\" y=\"-50%\" width=\"200%\" height=\"200%\"><feDropShadow "
        "dx=\"2.00\" "
        "dy=\"4.00\" stdDeviation=\"3.00\" flood-color=\"#000000\" "
        "flood-opacity=\"0.500\"/></filter>",
        "<clipPath id=\"reveal0\"><rect x=\"-60.00\" y=\"-7.50\" width=\"120.00\" "
        "height=\"15.00\">",
        "<clipPath id=\"clip0_0\"><path d=\"M-100000 -100000H100000V100000H-100000ZM-10.00 -10.00C",
        "clip-rule=\"evenodd\"/></clipPath>",
        "<g clip-path=\"url(#reveal0)\"><g filter=\"url(#glow0)\"><g "
        "clip-path=\"url(#clip0_0)\"><path",
        "pathLength=\"1\" stroke-dasharray=\"1 1\" stroke-dashoffset=\"1.0000\"><animate "
        "attributeName=\"stroke-dashoffset\" values=\"1.0000;0.0000",
        "fill=\"freeze\""}) {
    EXPECT_NE(svg.find(part), std::string::npos) << part << "\n" << svg;
  }
}

// --- Drawn by rsvg-convert against cairo -------------------------------------------------------

constexpr int W = 320, H = 180;

// Drops the alpha, so the picture must be opaque to compare fairly. A file that doesn't decode
// gives an empty list, which the caller's size check catches.
std::vector<std::uint8_t> rgb_of_png(const std::filesystem::path& file) {
  const auto bytes = refs::read_file(file);
  const auto pic = sprite::decode_png(bytes);
  if (!pic) return {};
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < pic->pixels.size(); i += 4)
    for (int c = 0; c < 3; ++c) rgb.push_back(pic->pixels[i + std::size_t(c)]);
  return rgb;
}

// Expects a W × H surface. The flush makes cairo finish pending drawing before the memory is read,
// and rows are stepped by the stride, which may be wider than the pixels.
std::vector<std::uint8_t> rgb_of_cairo(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const unsigned char* d = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Cairo stores an RGB24 pixel as one native 32-bit word with red in bits 16 to 23, so
      // shifting the word works in either byte order.
      const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(d + y * stride + x * 4);
      rgb.push_back(std::uint8_t(p >> 16));
      rgb.push_back(std::uint8_t(p >> 8));
      rgb.push_back(std::uint8_t(p));
    }
  return rgb;
}

// Takes the top left corner and the size, and cairo joins the four arcs with straight sides. The
// new sub-path keeps the first arc from being joined to a point left over from earlier drawing.
void cairo_round_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(cr);
}

TEST(SvgWriter, RsvgDrawsEachShapeKindAsCairoDoes) {
  const auto dir = refs::work_dir();
  VectorDoc doc{{}, 1, W, H, 30};
  VectorPath back;
  // An opaque white ground over the whole picture: the comparison ignores alpha, so nothing may
  // stay transparent.
  back.geometry = RectGeometry{W, H, 0};
  back.fill = Colour{1, 1, 1, 1};
  doc.layers.push_back(layer_of({back}, 1, {W / 2, H / 2}));

  VectorPath rounded;  // a rounded rectangle, filled and stroked
  rounded.geometry = RectGeometry{80, 50, 10};
  rounded.fill = Colour{0.9f, 0.2f, 0.1f, 1};
  rounded.stroke = Colour{0.1f, 0.1f, 0.5f, 1};
  rounded.stroke_width = 4;
  doc.layers.push_back(layer_of({rounded}, 1, {60, 45}));

  VectorPath oval;  // an ellipse at half opacity, turned and scaled by the layer
  oval.geometry = EllipseGeometry{60, 40};
  oval.fill = Colour{0.1f, 0.6f, 0.2f, 0.5f};
  auto oval_layer = layer_of({oval}, 1, {160, 45});
  oval_layer.rotations[0] = 30;
  oval_layer.scales[0] = {150, 100};
  doc.layers.push_back(oval_layer);

  VectorPath star;  // a path of straight and curved segments
  // The lists are vertices, incoming controls, outgoing controls. Only the first side bends,
  // leaving by (20, -30) and arriving by (30, 0); the other controls sit on their vertices.
  star.geometry = PathsGeometry{{BezPath{{{0, -30}, {30, 20}, {-30, 20}},
                                         {{0, -30}, {30, 0}, {-30, 20}},
                                         {{20, -30}, {30, 20}, {-30, 20}},
                                         true}}};
  star.fill = Colour{0.2f, 0.2f, 0.9f, 1};
  doc.layers.push_back(layer_of({star}, 1, {260, 50}));

  VectorPath linear;  // a linear gradient of three stops
  linear.geometry = RectGeometry{120, 40, 0};
  // The ends are in the layer's own coordinates: with the layer at x = 80, -60 and 60 land on the
  // 20 and 140 of the cairo pattern.
  linear.gradient = VectorGradient{{{0, 1, 0, 0, 1}, {0.5f, 1, 1, 0, 1}, {1, 0, 0, 1, 1}},
                                   GradientKind::Linear,
                                   {-60, 0},
                                   {60, 0}};
  linear.fill = Colour{1, 1, 1, 1};
  doc.layers.push_back(layer_of({linear}, 1, {80, 135}));

  VectorPath radial;  // an elliptical radial gradient
  radial.geometry = RectGeometry{100, 60, 0};
  radial.gradient = VectorGradient{
      {{0, 1, 1, 1, 1}, {1, 0.5f, 0, 0.5f, 1}}, GradientKind::Radial, {0, 0}, {50, 30}};
  radial.fill = Colour{1, 1, 1, 1};
  doc.layers.push_back(layer_of({radial}, 1, {240, 135}));

  const auto svg_file = dir / "shapes.svg", png_file = dir / "shapes.png";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // rsvg-convert opens it.
  std::ofstream(svg_file) << write_svg(doc, false);
  ASSERT_TRUE(refs::run({"rsvg-convert", "-o", png_file.string(), svg_file.string()}));
  const auto ours = rgb_of_png(png_file);
  // Both pictures must have the same number of bytes before they can be compared; this also stops
  // the test if the PNG couldn't be read.
  ASSERT_EQ(ours.size(), std::size_t(W) * H * 3);

  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // Layers are placed by their centre, cairo by the corner: (60, 45) less half of 80 × 50 is (20,
  // 20).
  cairo_round_rect(cr, 20, 20, 80, 50, 10);
  cairo_set_source_rgb(cr, 0.9, 0.2, 0.1);
  // Keeps the path, so the stroke below follows the same outline and is drawn over the fill.
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.5);
  cairo_set_line_width(cr, 4);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_translate(cr, 160, 45);
  cairo_rotate(cr, 30 * std::numbers::pi / 180);
  cairo_scale(cr, 1.5, 1);
  // The unit circle is stretched to the radii of the 60 × 40 ellipse, inside the layer's own scale
  // of 1.5, turn and shift.
  cairo_scale(cr, 30, 20);
  cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
  // The path keeps the points already transformed, so restoring the matrix before the fill leaves
  // the oval in place and later shapes unscaled.
  cairo_restore(cr);
  cairo_set_source_rgba(cr, 0.1, 0.6, 0.2, 0.5);
  cairo_fill(cr);
  cairo_move_to(cr, 260, 20);
  // The star's controls moved by its layer's (260, 50): (20, -30) becomes (280, 20) and (30, 0)
  // becomes (290, 50).
  cairo_curve_to(cr, 280, 20, 290, 50, 290, 70);
  cairo_line_to(cr, 230, 70);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.9);
  cairo_fill(cr);
  cairo_pattern_t* lin = cairo_pattern_create_linear(20, 0, 140, 0);
  cairo_pattern_add_color_stop_rgb(lin, 0, 1, 0, 0);
  cairo_pattern_add_color_stop_rgb(lin, 0.5, 1, 1, 0);
  cairo_pattern_add_color_stop_rgb(lin, 1, 0, 0, 1);
  cairo_rectangle(cr, 20, 115, 120, 40);
  cairo_set_source(cr, lin);
  cairo_fill(cr);
  cairo_pattern_destroy(lin);
  cairo_pattern_t* rad = cairo_pattern_create_radial(0, 0, 0, 0, 0, 50);
  cairo_pattern_add_color_stop_rgb(rad, 0, 1, 1, 1);
  cairo_pattern_add_color_stop_rgb(rad, 1, 0.5, 0, 0.5);
  cairo_matrix_t m;
  cairo_matrix_init_identity(&m);
  cairo_matrix_translate(&m, 240, 135);
  // Squeezes the circle of radius 50 to a height of 50 * 0.6 = 30, the gradient's second radius.
  cairo_matrix_scale(&m, 1, 0.6);
  // Cairo's pattern matrix leads from user space to the pattern, so the placement built above has
  // to be inverted.
  cairo_matrix_invert(&m);
  cairo_pattern_set_matrix(rad, &m);
  cairo_rectangle(cr, 190, 105, 100, 60);
  cairo_set_source(cr, rad);
  cairo_fill(cr);
  cairo_pattern_destroy(rad);
  cairo_destroy(cr);
  // The pixels are read before the surface is destroyed, as their memory belongs to it.
  const auto ref = rgb_of_cairo(s);
  cairo_surface_destroy(s);

  const double db = refs::psnr(ours, ref);
  // Two renderers smooth edges differently, so the pictures need only be close, not equal; a
  // misplaced or missing shape costs far more.
  EXPECT_GE(db, 35.0);
  RecordProperty("psnr_db", std::to_string(db));
}

TEST(SvgWriter, RsvgShowsEmbeddedPicturesWhereTheyArePlaced) {
  const auto dir = refs::work_dir();
  std::vector<std::uint8_t> px(std::size_t(40) * 20 * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = 255, px[i + 3] = 255;  // opaque red
  auto png = encode_png_rgba(40, 20, px);
  ASSERT_TRUE(png);
  VectorDoc doc{{}, 1, 100, 60, 30};
  VectorPath back;
  back.geometry = RectGeometry{100, 60, 0};
  back.fill = Colour{0, 0, 0, 1};
  doc.layers.push_back(layer_of({back}, 1, {50, 30}));
  // Drawn from the layer's (30, 20) with an offset of (-20, -10), the 40 × 20 picture covers x
  // from 10 to 50 and y from 10 to 30.
  doc.layers.push_back(layer_of({VectorPicture{*png, 40, 20, -20, -10}}, 1, {30, 20}));
  const auto svg_file = dir / "picture.svg", png_file = dir / "picture.png";
  std::ofstream(svg_file) << write_svg(doc, false);
  ASSERT_TRUE(refs::run({"rsvg-convert", "-o", png_file.string(), svg_file.string()}));
  const auto pic = sprite::decode_png(refs::read_file(png_file));
  ASSERT_TRUE(pic);
  // Reads the red channel alone, which is enough to tell the red picture from the black ground.
  const auto at = [&](int x, int y) {
    return pic->pixels[(std::size_t(y) * pic->width + std::size_t(x)) * 4];
  };
  EXPECT_EQ(at(30, 20), 255);  // inside the picture: the layer's origin is its centre
  // One pixel inside the top left corner at (10, 10), so a picture shifted by a few pixels fails
  // here.
  EXPECT_EQ(at(11, 11), 255);
  EXPECT_EQ(at(8, 20), 0);     // left of it
  EXPECT_EQ(at(30, 32), 0);    // below it
}

}  // namespace svg_writer_test
}  // namespace qm_engine::vector
