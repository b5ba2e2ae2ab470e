// Adding shapes, generators, the project camera and lights: defaults by kind, clamped numbers,
// colour checks in their order, and placement on the shapes and effects tracks.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "logic/new_clips.hpp"
#include "qm/core/commands/command_call.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_add_content_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
namespace cac = qm_core::commands::clip::clip_add_content;
using cac::CanvasRect;
using cac::ClipAddCamera;
using cac::ClipAddGenerator;
using cac::ClipAddLight;
using cac::ClipAddShape;
using model::clip::CameraContent;
using model::clip::GeneratorContent;
using model::clip::GeneratorKind;
using model::clip::LightContent;
using model::clip::LightKind;
using model::clip::ShapeContent;
using model::clip::ShapeKind;
using qm_core::commands::CommandCall;
using json = nlohmann::json;

// Takes the new clip out of a result that must hold exactly one change, a ClipAdded. Since it
// returns a value it cannot use the ASSERT macros, so it records the failure and hands back a
// blank clip, letting the caller's checks go on without reading through a null pointer.
Clip added(const Result& r) {
  EXPECT_TRUE(r && r->size() == 1) << refusal(r);
  if (!r || r->size() != 1) return Clip{};
  const auto* e = std::get_if<ch::ClipAdded>(&r->front());
  EXPECT_NE(e, nullptr);
  return e ? e->clip : Clip{};
}

// Copies out the content of the expected type. A clip without content and a clip with another
// content both count as failures, and an empty Content comes back so that the remaining checks can
// still run.
template <class Content>
Content content_of(const Clip& c) {
  const auto* t = c.content ? std::get_if<Content>(&*c.content) : nullptr;
  EXPECT_NE(t, nullptr) << "another content";
  return t ? *t : Content{};
}

std::array<float, 4> box_of(const Clip& c) {
  return {c.transform.x, c.transform.y, c.transform.width, c.transform.height};
}

// The transform `Clip::make` gives, with another box.
model::clip::Transform made_transform(std::array<float, 4> box) {
  // The fields outside the box keep their defaults, so comparing a whole transform with this one
  // also shows that the command changed nothing else, such as depth or opacity.
  model::clip::Transform t;
  t.x = box[0], t.y = box[1], t.width = box[2], t.height = box[3];
  return t;
}

// Sets the kind and the start and nothing more. Whatever a test does not fill in stays as the
// argument type has it, which is how the tests see the command's own defaults.
ClipAddShape shape_args(ShapeKind kind, double start = 0) {
  ClipAddShape a;
  a.shape = kind;
  a.start = secs(start);
  return a;
}

ClipAddGenerator generator_args(GeneratorKind kind, double start = 0) {
  ClipAddGenerator a;
  a.generator = kind;
  a.start = secs(start);
  return a;
}

ClipAddLight light_args(LightKind kind, double start = 0) {
  ClipAddLight a;
  a.kind = kind;
  a.start = secs(start);
  return a;
}

// A camera has no kind to choose, so the start is all it needs.
ClipAddCamera camera_args(double start) {
  ClipAddCamera a;
  a.start = secs(start);
  return a;
}

// Lets a table row be written as one expression: the arguments come in by value, the edit changes
// that copy, and the copy is returned. The callers put a plus before each lambda to turn it into a
// function pointer, because `Args` cannot be deduced from a lambda itself. For the same reason the
// lambdas cannot capture anything.
template <class Args>
Args edited(Args args, void (*edit)(Args&)) {
  edit(args);
  return args;
}

// start INT64_MAX - 10 and 100 long: the end wraps past the 64-bit range.
const std::string overflow_refusal =
    "start (9223372036854775797) + duration (100) is past the last time a clip can end "
    "(9223372036854775807 µs)";

// Leaves 10 µs before the largest time and asks for 100, so the end would lie 90 µs beyond it. It
// is a template because each command has its own argument type with the same two fields.
template <class Args>
void overflow(Args& a) {
  a.start = Time::from_us(INT64_MAX - 10);
  a.duration = Time::from_us(100);
}

// "particle_sphere" -> "ParticleSphere".
std::string camel(std::string_view json_name) {
  // Underscores are dropped and raise the letter after them; `up` starts true so that the first
  // letter is raised too. Thus "matrix_rain" gives "MatrixRain".
  std::string out;
  bool up = true;
  for (char c : json_name) {
    if (c == '_') {
      up = true;
      continue;
    }
    // The cast to unsigned char is required, as `toupper` is undefined for negative values other
    // than EOF.
    out += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    up = false;
  }
  return out;
}

// ---- clip_add_shape ----

TEST(ClipAddShape, RefusalsInTheirOrder) {
  // Several rows carry two mistakes at once, and the expected message shows which check comes
  // first. Together they fix the order as rect, path, stroke, fill, then placement. Moving a check
  // in the command changes which message a caller sees.
  struct Case {
    const char* name;
    ClipAddShape args;
    std::string refused;
  };
  const Case cases[] = {
      {"flat rect before a missing path",
       edited(
           shape_args(ShapeKind::path),
           +[](ClipAddShape& a) { a.rect = CanvasRect{0, 0, 0.2f, 0}; }),
       "rect width and height must be positive"},
      {"negative width",
       edited(
           shape_args(ShapeKind::star),
           +[](ClipAddShape& a) { a.rect = CanvasRect{0.1f, 0.1f, -0.2f, 0.5f}; }),
       "rect width and height must be positive"},
      {"path left out", shape_args(ShapeKind::path), "path shapes need `path` (SVG path data)"},
      {"path of white space",
       edited(
           shape_args(ShapeKind::path),
           +[](ClipAddShape& a) {
             // A path of white space counts as left out. The bad stroke beside it must stay
             // unmentioned, since the path is checked before the colours.
             a.path = " \t\n ";
             a.stroke = "nope";
           }),
       "path shapes need `path` (SVG path data)"},
      {"bad stroke named trimmed, before a bad fill",
       edited(
           shape_args(ShapeKind::rectangle),
           +[](ClipAddShape& a) {
             // The message quotes the stroke without its surrounding spaces, and the fill, equally
             // bad, is not reached.
             a.stroke = "  red ";
             a.fill = "nope";
           }),
       "red isn't a colour like #FF5A36 or #FF5A3680"},
      {"bad fill",
       edited(
           shape_args(ShapeKind::line), +[](ClipAddShape& a) { a.fill = "#FF5A3"; }),
       "#FF5A3 isn't a colour like #FF5A36 or #FF5A3680"},
      {"nine digits",
       edited(
           shape_args(ShapeKind::ellipse), +[](ClipAddShape& a) { a.fill = "#FF5A36800"; }),
       "#FF5A36800 isn't a colour like #FF5A36 or #FF5A3680"},
      {"colour before placement",
       edited(
           shape_args(ShapeKind::star),
           +[](ClipAddShape& a) {
             // The zero length would be refused as well, so this row shows that colours are
             // checked before the clip is placed.
             a.stroke = "#GG0000";
             a.duration = Time{};
           }),
       "#GG0000 isn't a colour like #FF5A36 or #FF5A3680"},
      {"zero length",
       edited(
           shape_args(ShapeKind::star), +[](ClipAddShape& a) { a.duration = Time{}; }),
       "start must be ≥ 0 and duration positive"},
      {"before 0",
       edited(
           shape_args(ShapeKind::star), +[](ClipAddShape& a) { a.start = Time::from_us(-1); }),
       "start must be ≥ 0 and duration positive"},
      {"end past the 64-bit range", edited(shape_args(ShapeKind::star), +overflow<ClipAddShape>),
       overflow_refusal},
  };
  const Project p = project({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole message is compared, so a change of wording in the command has to be made here
    // too.
    EXPECT_EQ(refusal(cac::run(p, c.args)), c.refused);
  }
}

// The kind, or for a path whether it is closed, decides which of the two defaults applies: pink
// fill for areas, a white stroke 6 wide for lines. Arguments then replace each part separately, so
// a line can have a fill and an ellipse a stroke. A blank colour removes the part, whereas one
// left out takes the default.
TEST(ClipAddShape, LineLikeShapesAreStrokedAndTheRestFilled) {
  struct Case {
    const char* name;
    ClipAddShape args;
    std::optional<std::string> fill, stroke;
    float stroke_width;
  };
  const std::optional<std::string> none, pink = "#E7226C", white = "#FFFFFF";
  const Case cases[] = {
      {"rectangle", shape_args(ShapeKind::rectangle), pink, none, 0},
      {"star", shape_args(ShapeKind::star), pink, none, 0},
      {"line", shape_args(ShapeKind::line), none, white, 6},
      {"arrow", shape_args(ShapeKind::arrow), none, white, 6},
      {"asterisk", shape_args(ShapeKind::asterisk), none, white, 6},
      {"ellipse with a stroke",
       edited(
           shape_args(ShapeKind::ellipse), +[](ClipAddShape& a) { a.stroke = "#00ff0080"; }),
       pink, "#00FF0080", 6},
      {"open path",
       edited(
           shape_args(ShapeKind::path), +[](ClipAddShape& a) { a.path = "M0 0 L100 100"; }),
       none, white, 6},
      {"closed path",
       edited(
           shape_args(ShapeKind::path), +[](ClipAddShape& a) { a.path = "M0 0 L100 0 L50 80 Z"; }),
       pink, none, 0},
      {"closed by a lower-case z",
       edited(
           shape_args(ShapeKind::path), +[](ClipAddShape& a) { a.path = "M0 0 L100 0 L50 80z"; }),
       pink, none, 0},
      {"open path with a gradient",
       edited(
           shape_args(ShapeKind::path),
           +[](ClipAddShape& a) {
             // The path is open, yet the gradient makes it count as an area: it gets the fill and
             // no stroke. Without the gradient the same path is a white line, as the "open path"
             // row shows.
             a.path = "M0 0 L100 100";
             a.gradient = model::clip::Gradient{};
           }),
       pink, none, 0},
      {"fill of spaces",
       edited(
           shape_args(ShapeKind::rectangle), +[](ClipAddShape& a) { a.fill = "   "; }),
       none, none, 0},
      {"explicit fill on a line",
       edited(
           shape_args(ShapeKind::line), +[](ClipAddShape& a) { a.fill = "ff5a36"; }),
       "#FF5A36", white, 6},
      {"a line without its stroke keeps the width",
       edited(
           shape_args(ShapeKind::line), +[](ClipAddShape& a) { a.stroke = ""; }),
       none, none, 6},
      {"given width without a stroke",
       edited(
           shape_args(ShapeKind::rectangle), +[](ClipAddShape& a) { a.stroke_width = 2.5f; }),
       pink, none, 2.5f},
      {"negative width",
       edited(
           shape_args(ShapeKind::line), +[](ClipAddShape& a) { a.stroke_width = -1; }),
       none, white, 0},
  };
  const Project p = project({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeContent s = content_of<ShapeContent>(added(cac::run(p, c.args)));
    // The fill and stroke are optional, so an expected `none` demands that the colour be absent
    // and not merely empty.
    EXPECT_EQ(s.fill, c.fill);
    EXPECT_EQ(s.stroke, c.stroke);
    // The width is resolved apart from the stroke colour. A line whose stroke was blanked still
    // says 6, a rectangle given 2.5 keeps it without any stroke, and −1 is raised to 0.
    EXPECT_EQ(s.stroke_width, c.stroke_width);
  }
}

TEST(ClipAddShape, RectangleWithNothingElse) {
  const Clip c = added(cac::run(project({}), shape_args(ShapeKind::rectangle, 2)));
  EXPECT_EQ(c.kind, ClipKind::Shape);
  EXPECT_EQ(c.track, TrackKind::Shapes);
  EXPECT_EQ(c.lane_index, 0);
  EXPECT_EQ(c.start, secs(2));
  EXPECT_EQ(c.duration, secs(3));
  EXPECT_EQ(c.label, "Rectangle");
  // The default box is centred: 0.4 + 0.2 / 2 and 0.35 + 0.3 / 2 both give 0.5.
  EXPECT_EQ(c.transform, made_transform({0.4f, 0.35f, 0.2f, 0.3f}));

  // The comparison covers the whole content, so fields not set here must have their default
  // values. The sides and inner ratio are stored on a rectangle too, although their rows elsewhere
  // are mostly for stars and polygons.
  ShapeContent want;
  want.shape = ShapeKind::rectangle;
  want.fill = "#E7226C";
  want.corner_radius = 16;
  want.sides = 5;
  want.inner_ratio = 0.45f;
  EXPECT_EQ(content_of<ShapeContent>(c), want);
}

// Out-of-range numbers are pulled to the nearest limit instead of being refused: 3 to 64 sides, an
// inner ratio of 0.05 to 1, and no negative radius. The corner values depend on the kind as well,
// since a radius, separate corners and stroke sides survive on rectangles only among the kinds
// tried.
TEST(ClipAddShape, NumbersAreClampedAndCornersKeptOnlyOnRectangles) {
  const Project p = project({});
  struct Case {
    const char* name;
    ClipAddShape args;
    float corner_radius;
    std::optional<std::array<float, 4>> corners, stroke_sides;
    std::uint8_t sides;
    float inner_ratio;
  };
  const std::optional<std::array<float, 4>> none;
  const Case cases[] = {
      {"two sides",
       edited(
           shape_args(ShapeKind::polygon), +[](ClipAddShape& a) { a.sides = 2; }),
       0, none, none, 3, 0.45f},
      {"200 sides",
       edited(
           shape_args(ShapeKind::star), +[](ClipAddShape& a) { a.sides = 200; }),
       0, none, none, 64, 0.45f},
      {"inner ratio 0 and sides on a rectangle",
       edited(
           shape_args(ShapeKind::rectangle),
           +[](ClipAddShape& a) {
             // Sides are kept on a rectangle, unlike the corner fields on other kinds, and the
             // ratio of 0 rises to 0.05. The radius of 16 is the rectangle's default.
             a.inner_ratio = 0;
             a.sides = 7;
           }),
       16, none, none, 7, 0.05f},
      {"inner ratio above 1",
       edited(
           shape_args(ShapeKind::star), +[](ClipAddShape& a) { a.inner_ratio = 3; }),
       0, none, none, 5, 1},
      {"negative corner radius",
       edited(
           shape_args(ShapeKind::rectangle), +[](ClipAddShape& a) { a.corner_radius = -5; }),
       0, none, none, 5, 0.45f},
      {"corner radius on an ellipse",
       edited(
           shape_args(ShapeKind::ellipse), +[](ClipAddShape& a) { a.corner_radius = 30; }),
       0, none, none, 5, 0.45f},
      {"corners and sides on a rectangle",
       edited(
           shape_args(ShapeKind::rectangle),
           +[](ClipAddShape& a) {
             // Each of the four values is clamped by itself, so −1 and −4 become 0 while 2 and 3
             // next to them are kept.
             a.corner_radius = 8;
             a.corners = std::array{-1.0f, 2.0f, 3.0f, -4.0f};
             a.stroke_sides = std::array{0.0f, -2.0f, 5.0f, 1.0f};
           }),
       8, std::array{0.0f, 2.0f, 3.0f, 0.0f}, std::array{0.0f, 0.0f, 5.0f, 1.0f}, 5, 0.45f},
      {"corners and sides on a star are dropped",
       edited(
           shape_args(ShapeKind::star),
           +[](ClipAddShape& a) {
             // These values are all valid, so their absence from the result comes from the kind
             // and not from clamping.
             a.corners = std::array{1.0f, 2.0f, 3.0f, 4.0f};
             a.stroke_sides = std::array{1.0f, 2.0f, 3.0f, 4.0f};
           }),
       0, none, none, 5, 0.45f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeContent s = content_of<ShapeContent>(added(cac::run(p, c.args)));
    EXPECT_EQ(s.corner_radius, c.corner_radius);
    EXPECT_EQ(s.corners, c.corners);
    EXPECT_EQ(s.stroke_sides, c.stroke_sides);
    EXPECT_EQ(s.sides, c.sides);
    EXPECT_EQ(s.inner_ratio, c.inner_ratio);
  }
}

TEST(ClipAddShape, CopiesWhatItDoesNotLookInto) {
  ClipAddShape a = shape_args(ShapeKind::path);
  // The spaces matter here: the blank check accepts this path, and the text must be stored exactly
  // as given.
  a.path = "  M0 0 L10 10 Z ";
  a.view_box = std::array{-5.0f, 0.0f, 20.0f, 20.0f};
  a.gradient = model::clip::Gradient{};
  a.gradient->from = "#000000";
  a.shadow = model::clip::Shadow{};
  a.shadow->color = "#112233";
  a.privacy = model::clip::Privacy{};
  a.privacy->pixelate = true;
  a.stroke_style = model::clip::StrokeStyle{};
  a.stroke_style->align = model::clip::StrokeAlign::outside;
  // Only the width and height are checked, so a box that starts left of the canvas or below it is
  // accepted as it is.
  a.rect = CanvasRect{-0.5f, 1.2f, 0.1f, 0.2f};
  const Clip c = added(cac::run(project({}), a));
  EXPECT_EQ(c.label, "Path");
  EXPECT_EQ(box_of(c), (std::array{-0.5f, 1.2f, 0.1f, 0.2f})) << "a rect is used unclamped";
  const ShapeContent s = content_of<ShapeContent>(c);
  EXPECT_EQ(s.path, a.path) << "not trimmed";
  EXPECT_EQ(s.view_box, a.view_box);
  EXPECT_EQ(s.gradient, a.gradient);
  EXPECT_EQ(s.shadow, a.shadow);
  EXPECT_EQ(s.privacy, a.privacy) << "kept on any kind";
  EXPECT_EQ(s.stroke_style, *a.stroke_style);
  EXPECT_FALSE(s.perforation || s.spokes || s.trim);
}

TEST(ClipAddShape, LabelsAreTheKindsDisplayNames) {
  // The null pointer carries nothing but its type, which selects the description of this enum. The
  // names in it are the JSON spellings.
  const auto& names = describe(static_cast<const ShapeKind*>(nullptr)).values;
  // The count is fixed on purpose to the listed kinds: a new shape fails here until the number is
  // raised, and its label is then covered by the loop.
  ASSERT_EQ(names.size(), 9u);
  const Project p = project({});
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].name);
    // The cast relies on the enum counting from 0 in the same order as the listed names.
    ClipAddShape a = shape_args(static_cast<ShapeKind>(i));
    // One kind, the path, is refused without this text; the others accept it, so every kind can
    // share the same arguments.
    a.path = "M0 0 L1 1";
    EXPECT_EQ(added(cac::run(p, a)).label, camel(names[i].name));
  }
}

// The new shape runs from 2 s to 5 s. Lanes 0 and 2 hold overlapping shapes, so it goes to lane 3,
// above the highest of them, and the free lane 1 is not used. Lane 7 does not count because its
// shape ends just as the new one starts, nor does the clip on the effects track. Locking lane 3
// moves the result on to lane 4.
TEST(ClipAddShape, GoesAboveOverlappingShapesPastLockedLanes) {
  Project p = project({clip(1, TrackKind::Shapes, 0, 5, ClipKind::Shape, 0),
                       clip(2, TrackKind::Shapes, 1, 5, ClipKind::Shape, 2),
                       clip(3, TrackKind::Shapes, 0, 2, ClipKind::Shape, 7),  // ends at the start
                       clip(4, TrackKind::Effects, 0, 9, ClipKind::Effect, 5)});
  EXPECT_EQ(added(cac::run(p, shape_args(ShapeKind::star, 2))).lane_index, 3);
  lock(p, TrackKind::Shapes, 3);
  EXPECT_EQ(added(cac::run(p, shape_args(ShapeKind::star, 2))).lane_index, 4);
}

// ---- clip_add_generator ----

TEST(ClipAddGenerator, RefusalsInTheirOrder) {
  // The order fixed here is rect, colour, accent, then placement, shown by the rows that contain
  // two mistakes. Colours have six digits only: the eight-digit form that shapes accept is
  // refused, and the message names just the shorter example.
  struct Case {
    const char* name;
    ClipAddGenerator args;
    std::string refused;
  };
  const Case cases[] = {
      {"flat rect before a bad colour",
       edited(
           generator_args(GeneratorKind::grain),
           +[](ClipAddGenerator& a) {
             // Width 0 is as bad as a negative one, and it is reported ahead of the colour.
             a.rect = CanvasRect{0, 0, 0, 1};
             a.color = "nope";
           }),
       "rect width and height must be positive"},
      {"eight digits",
       edited(
           generator_args(GeneratorKind::grain),
           +[](ClipAddGenerator& a) { a.color = " #FF000080 "; }),
       "#FF000080 isn't a colour like #FF5A36"},
      {"colour before accent",
       edited(
           generator_args(GeneratorKind::grain),
           +[](ClipAddGenerator& a) {
             a.color = "white";
             a.accent = "zz";
           }),
       "white isn't a colour like #FF5A36"},
      {"accent",
       edited(
           generator_args(GeneratorKind::grain), +[](ClipAddGenerator& a) { a.accent = " zz"; }),
       "zz isn't a colour like #FF5A36"},
      {"accent before placement",
       edited(
           generator_args(GeneratorKind::grain),
           +[](ClipAddGenerator& a) {
             // Both values are wrong, and the accent is the one reported, so the time is looked at
             // last.
             a.accent = "#12ABEF00";
             a.start = Time::from_us(-1);
           }),
       "#12ABEF00 isn't a colour like #FF5A36"},
      {"before 0",
       edited(
           generator_args(GeneratorKind::grain),
           +[](ClipAddGenerator& a) { a.start = Time::from_us(-1); }),
       "start must be ≥ 0 and duration positive"},
      {"end past the 64-bit range",
       edited(generator_args(GeneratorKind::grain), +overflow<ClipAddGenerator>), overflow_refusal},
  };
  const Project p = project({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(cac::run(p, c.args)), c.refused);
  }
}

TEST(ClipAddGenerator, DonutWithItsValuesOnTheWholeCanvas) {
  ClipAddGenerator a = generator_args(GeneratorKind::donut, 1);
  // Values are held between 0 and 1 one by one, giving 0, 0.3 and 1 in the same order.
  a.values = {-0.5f, 0.3f, 2.0f};
  // This is the largest 32-bit unsigned number; it must come through whole, which a detour through
  // a signed or float type could spoil.
  a.seed = 4294967295u;
  const Clip c = added(cac::run(project({}), a));
  EXPECT_EQ(c.kind, ClipKind::Effect);
  EXPECT_EQ(c.track, TrackKind::Effects);
  EXPECT_EQ(c.label, "Donut");
  EXPECT_EQ(c.start, secs(1));
  EXPECT_EQ(c.duration, secs(3));
  // Without a rect the generator keeps the default transform and so covers the whole canvas,
  // unlike a shape, which gets a smaller centred box.
  EXPECT_EQ(c.transform, model::clip::Transform{});

  GeneratorContent want;
  want.generator = GeneratorKind::donut;
  want.color = "#FFFFFF";
  want.values = {0.0f, 0.3f, 1.0f};
  want.seed = 4294967295u;
  EXPECT_EQ(content_of<GeneratorContent>(c), want);
}

// Density is held between 0.1 and 8 and speed between 0 and 8, with 1 for either when it is left
// out. A colour of spaces is stored as an empty string, which differs from leaving it out, where
// white is used.
TEST(ClipAddGenerator, ColourDensitySpeedAndBox) {
  struct Case {
    const char* name;
    ClipAddGenerator args;
    std::string color;
    float density, speed;
  };
  const Case cases[] = {
      {"lower-case colour",
       edited(
           generator_args(GeneratorKind::bokeh), +[](ClipAddGenerator& a) { a.color = "ff5a36"; }),
       "#FF5A36", 1, 1},
      {"colour of spaces",
       edited(
           generator_args(GeneratorKind::bokeh), +[](ClipAddGenerator& a) { a.color = "   "; }),
       "", 1, 1},
      {"too little",
       edited(
           generator_args(GeneratorKind::bokeh),
           +[](ClipAddGenerator& a) {
             // The two lower limits differ: density 0 rises to 0.1, while speed −1 rises only to
             // 0.
             a.density = 0;
             a.speed = -1;
           }),
       "#FFFFFF", 0.1f, 0},
      {"too much",
       edited(
           generator_args(GeneratorKind::bokeh),
           +[](ClipAddGenerator& a) {
             a.density = 20;
             a.speed = 9;
           }),
       "#FFFFFF", 8, 8},
      {"a still pattern",
       edited(
           generator_args(GeneratorKind::bokeh),
           +[](ClipAddGenerator& a) {
             // Speed 0 is a valid choice, so it must not be mistaken for a missing value and
             // replaced by 1.
             a.density = 2.5f;
             a.speed = 0;
           }),
       "#FFFFFF", 2.5f, 0},
  };
  const Project p = project({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GeneratorContent g = content_of<GeneratorContent>(added(cac::run(p, c.args)));
    EXPECT_EQ(g.color, c.color);
    EXPECT_EQ(g.density, c.density);
    EXPECT_EQ(g.speed, c.speed);
  }

  // A given rect replaces the full-canvas box, and the rest of the transform stays at its
  // defaults.
  ClipAddGenerator boxed = generator_args(GeneratorKind::bar_chart);
  boxed.rect = CanvasRect{0.1f, 0.2f, 0.3f, 0.4f};
  EXPECT_EQ(added(cac::run(p, boxed)).transform, made_transform({0.1f, 0.2f, 0.3f, 0.4f}));
}

// The accent is settled in steps: a non-blank argument wins, otherwise the brand kit's accent is
// taken, otherwise there is none. The argument is trimmed, given its # and put in capitals, so "
// 00ff00 " gives "#00FF00". The brand's value is copied without those steps or checks, which is
// why "#12abef80" passes although it would be refused as an argument.
TEST(ClipAddGenerator, AccentFromTheArgumentsElseTheBrandKit) {
  struct Case {
    const char* name;
    std::optional<std::string> brand_accent;  // none: no brand kit
    std::optional<std::string> accent;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"the brand's", "#12ABEF", std::nullopt, "#12ABEF"},
      {"the brand's, unchanged", "#12abef80", std::nullopt, "#12abef80"},
      {"blank takes the brand's", "#12ABEF", " \t", "#12ABEF"},
      {"no brand kit", std::nullopt, std::nullopt, std::nullopt},
      {"blank without a brand kit", std::nullopt, "  ", std::nullopt},
      {"given wins", "#12ABEF", " 00ff00 ", "#00FF00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = project({});
    // The kit is created only for rows that name a brand accent, so the others test a project with
    // no kit at all.
    if (c.brand_accent) {
      p.presentation.brand.emplace();
      p.presentation.brand->accent = *c.brand_accent;
    }
    ClipAddGenerator a = generator_args(GeneratorKind::confetti);
    a.accent = c.accent;
    EXPECT_EQ(content_of<GeneratorContent>(added(cac::run(p, a))).accent, c.want);
  }
}

TEST(ClipAddGenerator, LabelsAreTheKindsDisplayNames) {
  const auto& names = describe(static_cast<const GeneratorKind*>(nullptr)).values;
  // Guards the loop against a generator being added without notice; the number has to be raised
  // along with the enum.
  ASSERT_EQ(names.size(), 31u);
  const Project p = project({});
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].name);
    const auto kind = static_cast<GeneratorKind>(i);
    EXPECT_EQ(added(cac::run(p, generator_args(kind))).label, camel(names[i].name));
    // Checks the naming function directly too, so that a label and the name used elsewhere cannot
    // drift apart.
    EXPECT_EQ(qm_core::logic::display_name(kind), camel(names[i].name));
  }
}

// ---- clip_add_camera ----

TEST(ClipAddCamera, DefaultsAndLensLimits) {
  const Project p = project({});
  const Clip c = added(cac::run(p, camera_args(4)));
  EXPECT_EQ(c.kind, ClipKind::Effect);
  EXPECT_EQ(c.track, TrackKind::Effects);
  EXPECT_EQ(c.label, "Camera");
  EXPECT_EQ(c.start, secs(4));
  EXPECT_EQ(c.duration, secs(3));
  EXPECT_EQ(c.transform, model::clip::Transform{});
  EXPECT_EQ(content_of<CameraContent>(c), CameraContent{}) << "video moves, no lens, no sorting";

  struct Case {
    std::optional<float> lens, want;
  };
  // The lens is held between 12 and 300. The values 8 and 500 lie outside, and the limits
  // themselves are tried to show that they pass unchanged.
  const Case lenses[] = {{8, 12}, {500, 300}, {24, 24}, {12, 12}, {300, 300}};
  for (const Case& l : lenses) {
    SCOPED_TRACE(*l.lens);
    ClipAddCamera a = camera_args(0);
    a.lens = l.lens;
    // Both switches are set against their defaults, so a command that ignored them would fail
    // here.
    a.include_video = false;
    a.sort_by_depth = true;
    const CameraContent cam = content_of<CameraContent>(added(cac::run(p, a)));
    EXPECT_EQ(cam.lens, l.want);
    EXPECT_FALSE(cam.include_video);
    EXPECT_TRUE(cam.sort_by_depth);
  }
}

TEST(ClipAddCamera, OverlappingCamerasStackAndPlacementRefusals) {
  Project p = project({});
  const Clip first = added(cac::run(p, camera_args(0)));
  EXPECT_EQ(first.lane_index, 0);
  // Running the command returns changes and leaves the project as it was. They have to be applied
  // before the next run can meet the first camera.
  p = applied(p, *cac::run(p, camera_args(0)));
  // The first camera lasts from 0 to 3 s. A start at 1 s overlaps it and needs the next lane,
  // while a start at exactly 3 s can share lane 0.
  EXPECT_EQ(added(cac::run(p, camera_args(1))).lane_index, 1) << "a second camera may overlap";
  EXPECT_EQ(added(cac::run(p, camera_args(3))).lane_index, 0) << "touching is not overlapping";

  EXPECT_EQ(refusal(cac::run(
                p, edited(
                       camera_args(0), +[](ClipAddCamera& a) { a.duration = Time::from_us(-5); }))),
            "start must be ≥ 0 and duration positive");
  EXPECT_EQ(refusal(cac::run(p, edited(camera_args(0), +overflow<ClipAddCamera>))),
            overflow_refusal);
}

// ---- clip_add_light ----

TEST(ClipAddLight, SpotWithNothingElse) {
  const Clip c = added(cac::run(project({}), light_args(LightKind::spot, 1)));
  EXPECT_EQ(c.kind, ClipKind::Effect);
  EXPECT_EQ(c.track, TrackKind::Effects);
  EXPECT_EQ(c.label, "Spot light");
  EXPECT_EQ(c.duration, secs(3));
  // A light has its own default place rather than the centred box of a shape: x 0.5, y 0.35, and a
  // full-size box, set 500 towards the negative side in depth.
  model::clip::Transform t = made_transform({0.5f, 0.35f, 1, 1});
  t.z = -500;
  EXPECT_EQ(c.transform, t);

  // The whole content is compared, so these numbers are the complete set of defaults, and the
  // fields not named must be at their type's own.
  LightContent want;
  want.kind = LightKind::spot;
  want.color = "#FFE9C7";
  want.range = 1600;
  want.cone = 50;
  want.softness = 0.4f;
  want.ambient = 0.25f;
  want.shadow = 0.5f;
  EXPECT_EQ(content_of<LightContent>(c), want);

  // Light labels are not formed from the enum's name as those of shapes and generators are: a
  // point light is plainly "Light", and the spot has a space in its label.
  EXPECT_EQ(added(cac::run(project({}), light_args(LightKind::point))).label, "Light");
}

// Limits are checked from both sides: x and y from −2 to 3, z from −20000 to 20000, range from 50
// to 20000, cone from 5 to 170, and the rest from 0 to 1. The strength has no field among the
// light's numbers; it is stored as the opacity of the clip's transform.
TEST(ClipAddLight, EveryNumberIsHeldInsideItsRange) {
  struct Case {
    const char* name;
    ClipAddLight args;
    std::array<float, 4> x_y_z_opacity;
    std::array<float, 5> range_cone_softness_ambient_shadow;
  };
  const Case cases[] = {
      {"above",
       edited(
           light_args(LightKind::spot),
           +[](ClipAddLight& a) {
             a.x = 5, a.y = 4, a.z = 30000, a.strength = 2;
             a.range = 1e6f, a.cone = 180, a.softness = 2, a.ambient = 1.5f, a.shadow = 3;
           }),
       {3, 3, 20000, 1},
       {20000, 170, 1, 1, 1}},
      {"below",
       edited(
           light_args(LightKind::spot),
           +[](ClipAddLight& a) {
             a.x = -5, a.y = -3, a.z = -30000, a.strength = -1;
             a.range = 10, a.cone = 1, a.softness = -1, a.ambient = -0.5f, a.shadow = -2;
           }),
       {-2, -2, -20000, 0},
       {50, 5, 0, 0, 0}},
      {"inside",
       edited(
           light_args(LightKind::point),
           +[](ClipAddLight& a) {
             // Ambient 0 and shadow 1 are valid ends of their range and must stay, as must the
             // ordinary values around them.
             a.x = 0.1f, a.y = 0.9f, a.z = 200, a.strength = 0.6f;
             a.range = 900, a.cone = 30, a.softness = 0.2f, a.ambient = 0, a.shadow = 1;
           }),
       {0.1f, 0.9f, 200, 0.6f},
       {900, 30, 0.2f, 0, 1}},
  };
  const Project p = project({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clip clip = added(cac::run(p, c.args));
    // The extra brackets keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(
        (std::array{clip.transform.x, clip.transform.y, clip.transform.z, clip.transform.opacity}),
        c.x_y_z_opacity);
    // The position arguments move the light without resizing its box.
    EXPECT_EQ(clip.transform.width, 1);
    EXPECT_EQ(clip.transform.height, 1);
    const LightContent l = content_of<LightContent>(clip);
    EXPECT_EQ((std::array{l.range, l.cone, l.softness, l.ambient, l.shadow}),
              c.range_cone_softness_ambient_shadow);
  }
}

TEST(ClipAddLight, ColourAndRefusals) {
  const Project p = project({});
  // One `want` column serves for both outcomes, and `refused` tells which one it holds. A blank
  // colour takes the default warm white here, whereas a generator stores a blank as empty.
  struct Case {
    const char* name;
    std::optional<std::string> color;
    std::string want;  // the colour, or the refusal when `refused`
    bool refused = false;
  };
  const Case cases[] = {
      {"left out", std::nullopt, "#FFE9C7"},
      {"blank", "   ", "#FFE9C7"},
      {"lower case", " ffaa00 ", "#FFAA00"},
      {"eight digits", "#FFAA0080", "#FFAA0080 isn't a colour like #FF5A36", true},
      {"a name", "warm", "warm isn't a colour like #FF5A36", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipAddLight a = light_args(LightKind::point);
    a.color = c.color;
    a.start = Time::from_us(-1);  // the colour is checked first
    // Each row runs twice, first with a start below 0 and then with 0. A bad colour must give the
    // same message both times, whereas a good one lets the first run go on to the refusal for the
    // start.
    const Result refused = cac::run(p, a);
    a.start = Time{};
    const Result r = cac::run(p, a);
    if (c.refused) {
      EXPECT_EQ(refusal(r), c.want);
      EXPECT_EQ(refusal(refused), c.want);
    } else {
      EXPECT_EQ(content_of<LightContent>(added(r)).color, c.want);
      EXPECT_EQ(refusal(refused), "start must be ≥ 0 and duration positive");
    }
  }
  EXPECT_EQ(refusal(cac::run(p, edited(light_args(LightKind::point), +overflow<ClipAddLight>))),
            overflow_refusal);
}

// ---- as JSON through the command envelope ----

TEST(ClipAddContentCalls, JsonCallsReachTheirBodies) {
  // The calls also cover how arguments may be written. The unknown key "colour" does not stop the
  // arrow, the lens of 8 does not stop the camera, and the light passes its arguments as a list by
  // position: start, duration, kind.
  struct Case {
    const char* json;
    ClipKind kind;
    TrackKind track;
    const char* label;
  };
  const Case cases[] = {
      {R"({"command": "clip_add_shape", "args": {"shape": "arrow", "start": 0, "colour": "x"}})",
       ClipKind::Shape, TrackKind::Shapes, "Arrow"},
      {R"({"command": "clip_add_generator", "args": {"generator": "matrix_rain", "start": 0}})",
       ClipKind::Effect, TrackKind::Effects, "MatrixRain"},
      {R"({"command": "clip_add_camera", "args": {"start": 0, "lens": 8}})", ClipKind::Effect,
       TrackKind::Effects, "Camera"},
      {R"({"command": "clip_add_light", "args": [0, 1000000, "spot"]})", ClipKind::Effect,
       TrackKind::Effects, "Spot light"},
  };
  const Project p = project({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto call = CommandCall::from_value(json::parse(c.json));
    // Stops before `call` is used, as a call that could not be read has an error in place of a
    // value.
    ASSERT_TRUE(call) << call.error().message;
    const Clip clip = added(call->apply(p));
    EXPECT_EQ(clip.kind, c.kind);
    EXPECT_EQ(clip.track, c.track);
    EXPECT_EQ(clip.label, c.label);
  }

  // The blank path is well-formed JSON with the right types, so reading the call succeeds and the
  // refusal appears only when it is applied to a project.
  auto bad = CommandCall::from_value(json::parse(
      R"({"command": "clip_add_shape", "args": {"shape": "path", "start": 0, "path": "  "}})"));
  ASSERT_TRUE(bad) << bad.error().message;
  EXPECT_EQ(refusal(bad->apply(p)), "path shapes need `path` (SVG path data)");
}

// ---- apply, undo, redo ----

Project with_brand_and_clips() {
  // Each track already has a clip in lane 0 from the start, and the rows add theirs at 1 s, so
  // placement has to deal with an overlap. The brand accent gives the generator something to take
  // over.
  Project p = project({clip(1, TrackKind::Effects, 0, 4, ClipKind::Effect, 0),
                       clip(2, TrackKind::Shapes, 0, 4, ClipKind::Shape, 0)});
  p.presentation.brand.emplace();
  p.presentation.brand->accent = "#12ABEF";
  return p;
}

// The table is a local static, so it is built on the first call and the returned reference stays
// valid. The rows hold functions instead of finished projects and commands, so each can be made
// fresh when needed.
const std::vector<qm_test::round_trip::Row>& rows() {
  using qm_test::round_trip::command;
  static const std::vector<qm_test::round_trip::Row> r = {
      {"clip_add_shape", with_brand_and_clips,
       [] {
         ClipAddShape a = shape_args(ShapeKind::rectangle, 1);
         // The rectangle matters, since separate corners are dropped on a star and would then not
         // be part of the round trip.
         a.corners = std::array{1.0f, 2.0f, 3.0f, 4.0f};
         return std::vector{command(a)};
       }},
      {"clip_add_generator", with_brand_and_clips,
       [] {
         ClipAddGenerator a = generator_args(GeneratorKind::bar_chart, 1);
         a.values = {0.2f, 0.8f};
         return std::vector{command(a)};
       }},
      {"clip_add_camera", with_brand_and_clips,
       [] { return std::vector{command(camera_args(1))}; }},
      {"clip_add_light", with_brand_and_clips,
       [] { return std::vector{command(light_args(LightKind::spot, 1))}; }},
      {"two_lights_in_one_step", with_brand_and_clips,
       [] {
         // With the default length of 3 s the lights cover 1 to 4 s and 2 to 5 s, so the second
         // must be placed with the first already there.
         return std::vector{command(light_args(LightKind::point, 1)),
                            command(light_args(LightKind::point, 2))};
       }},
  };
  return r;
}

// Registers the table under the AddContent name; a further command that adds content is covered by
// giving it a row above.
QM_ROUND_TRIP_ROWS(AddContent, rows);

}  // namespace commands_add_content_test
