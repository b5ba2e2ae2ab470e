/*
 * Pins down the JSON form of ClipContent, a variant told apart by its `type` tag: what is read,
 * what is written back, the exact error messages, equality and the schema. Most cases hand one
 * text to read_same or expect_error, so a single row covers the parsed tree, the buffered content
 * and the text reader together. Tests that call rec::from_tree, rec::from_content or
 * rec::from_text directly do so mainly where those sources give different results. The four
 * fixture builders hold the expected values of the JSON files and serve the equality test too, so
 * a change to a builder needs the same change in its file and may affect both tests.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/clip/content.hpp"
#include "qm/core/rec/api.hpp"
#include "rec/messages.hpp"
#include "support/rec_test_support.hpp"

namespace {

using namespace qm_test;

namespace rec = qm_core::rec;
namespace clip = qm_core::model::clip;
namespace animation = qm_core::model::animation;
using json = nlohmann::json;
using clip::ClipContent;
using qm_core::ClipId;
using qm_core::EffectId;
using qm_core::Time;

// Must stay a well-formed UUID: layers_fixture dereferences the parse result without testing it,
// and the lab_effect cases paste the same text into their inputs.
constexpr std::string_view kEffectId = "6a1f0c2e-93d4-4b7a-b5e8-2c9d0e1f3a4b";
constexpr std::string_view kClipId = "0f8e5d3c-1a2b-4c3d-8e9f-a0b1c2d3e4f5";

// The order matters, not just the names. It is the order listed in the unknown-variant message,
// the order of the schema's `oneOf` entries, and the numbering of integer tags: 0 is color_layer,
// 5 is shape, and 11 is one past the end.
const std::vector<std::string_view> kVariantNames = {
    "color_layer", "focus_layer", "film",      "lab_effect", "text", "shape",
    "image",       "code",        "generator", "camera",     "light"};

// Returns the file's text without its final newline. A file that can't be opened gives an empty
// string, which is reported with its path; the check is an EXPECT because gtest's ASSERT macros
// can't be used in a function that returns a value, so the caller carries on with the empty text.
std::string fixture(std::string_view name) {
  const auto path = std::filesystem::path(QM_TEST_SOURCE_DIR) / "fixtures" / name;
  // Binary mode keeps line ends as they are on disk, which matters because the text is later
  // compared byte for byte with the writer's output.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  EXPECT_FALSE(text.empty()) << path;
  // Drops one newline, since the writer's output ends without one. A second blank line at the end
  // of a fixture would stay and make the comparison fail.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The same message from every source (buffered content may name null differently); the text
// reader adds where it stopped.
void expect_error(std::string_view text, const std::string& message,
                  const std::string& content_message = {}) {
  // One input is read through all three sources, and the checks below take them one at a time, so
  // a failure shows which source strayed.
  Reads<ClipContent> r = read_all<ClipContent>(text);
  // The ASSERT guards the error() call after it, which needs a result without a value. It returns
  // from this helper alone, so a caller's loop still goes on to its next case.
  ASSERT_FALSE(r.tree.has_value()) << text;
  EXPECT_EQ(r.tree.error().message, message) << text;
  ASSERT_FALSE(r.content.has_value()) << text;
  // Leaving out content_message means that buffered content must give the same wording as the
  // tree. It is passed where the two name null differently, as for a null tag.
  EXPECT_EQ(r.content.error().message, content_message.empty() ? message : content_message) << text;
  ASSERT_FALSE(r.text.has_value()) << text;
  // The text reader must start with the tree's wording, not that of buffered content. The line and
  // column that follow are left open, so reformatting an input doesn't break its case.
  EXPECT_TRUE(r.text.error().message.starts_with(message + " at line "))
      << text << ": " << r.text.error().message;
}

// Sets the three fields a shape can't be read without and leaves the rest at their struct
// defaults. The result is already wrapped as ClipContent, so callers that want to set more fields
// unwrap it with std::get first.
ClipContent shape(clip::ShapeKind kind, float stroke_width, float corner_radius) {
  clip::ShapeContent s;
  s.shape = kind;
  s.stroke_width = stroke_width;
  s.corner_radius = corner_radius;
  return s;
}

// ---- fixtures: every source reads the same value, and the writer gives the file back ----

std::vector<ClipContent> layers_fixture() {
  // The list is compared as a whole with content_layers.json, so its order must match the file's.
  const EffectId effect = *EffectId::parse(kEffectId);
  clip::LabEffectContent rich;
  rich.effect = effect;
  rich.variant = 2;
  rich.target = clip::EffectTarget::clip(*ClipId::parse(kClipId));
  rich.subject = clip::EffectSubject::matte("hair");
  // Covers both forms of a control: `strength` has a value and an empty last member, while `angle`
  // has two entries there, one with linear and one with cubic Bezier easing.
  rich.controls = {
      {"strength", 0.8f, {}},
      {"angle",
       0,
       {{Time::from_us(0), -45, animation::easing::Linear{}},
        {Time::from_us(1500000), 45, animation::easing::CubicBezier{0.25f, 0.1f, 0.25f, 1.0f}}}},
  };
  // The counterpart to `rich`: variant, target and controls keep their defaults, which checks that
  // the file and the writer agree on the short form too.
  clip::LabEffectContent plain;
  plain.effect = effect;
  plain.subject = clip::EffectSubject::person();  // present, so written
  return {
      clip::ColorLayerContent{},
      clip::FocusLayerContent{},
      clip::FilmContent{clip::FilmLook::projector, 3, 0.5f},
      rich,
      plain,
      clip::CameraContent{false, 24.0f, true, 120, 6.5f},
      clip::LightContent{clip::LightKind::spot, "#FFE0B0", 900, 35, 0.4f, 0.1f, 0.75f},
  };
}

std::vector<ClipContent> shape_fixture() {
  // The reader counts 21 fields in a shape, and the three shapes below set them all between them:
  // 18 here, path and view_box in the second, lens in the third. A new field should be set in one
  // of them, or the round trip won't exercise it.
  clip::ShapeContent rich;
  rich.shape = clip::ShapeKind::rectangle;
  rich.fill = "#1E90FF";
  rich.stroke = "#FFFFFFCC";
  rich.stroke_width = 4;
  rich.stroke_style = {clip::StrokeAlign::inside, clip::StrokeJoin::round, clip::StrokeCap::butt,
                       std::pair<std::uint16_t, std::uint16_t>{12, 6}};
  rich.corner_radius = 24;
  rich.corners = std::array<float, 4>{24, 24, 0, 8.5f};
  rich.stroke_sides = std::array<float, 4>{4, 0, 4, 0};
  rich.sides = 6;
  rich.inner_ratio = 0.3f;
  // The equality test changes the colour of stops[1] in this first shape, so the gradient must
  // stay set and keep at least two stops.
  rich.gradient = clip::Gradient{clip::GradientKind::radial,
                                 "#000000",
                                 "#FFFFFF",
                                 45,
                                 {{0, "#FF0000"}, {1, "#0000FF80"}},
                                 std::array<float, 2>{0.5f, 0.25f},
                                 std::array<float, 2>{0.75f, 0.5f}};
  rich.shadow = clip::Shadow{"#000000", 0.35f, 30, 0, 12};
  rich.privacy = clip::Privacy{12, true};
  rich.background_blur = 18;
  rich.dim_outside = 0.6f;
  rich.perforation = clip::Perforation{10, 4};
  rich.spokes = clip::Spokes{0.2f, 0.5f};
  // Also dereferenced by the equality test, which puts a NaN into its offset, so it must stay set.
  rich.trim = clip::ShapeTrim{0.1f, 0.9f, -0.25f, clip::TrimOrder::one_by_one};

  // std::get throws if the variant holds another type; here the helper has just put a ShapeContent
  // in it.
  clip::ShapeContent path = std::get<clip::ShapeContent>(shape(clip::ShapeKind::path, 0, 0));
  path.path = "M10 10 H 90 V 90 Z";
  path.view_box = std::array<float, 4>{0, 0, 100, 100};

  clip::ShapeContent glass = std::get<clip::ShapeContent>(shape(clip::ShapeKind::ellipse, 2, 0));
  // The helper gives a stroke width but no colour, so the stroke is set here; fill stays unset and
  // is written as null.
  glass.stroke = "#000000";
  clip::Lens lens;
  lens.look = clip::LensLook::loupe;
  lens.zoom = 2.5f;
  lens.edge = 0.3f;
  lens.refraction = 0.5f;
  lens.dispersion = 0.2f;
  lens.reflection = 0.25f;
  lens.highlight = 0.6f;
  lens.light_angle = -45;
  lens.shadow = 0.4f;
  glass.lens = lens;
  return {rich, path, glass};
}

std::vector<ClipContent> text_fixture() {
  clip::TextContent rich;
  // The quotes and the line break make the round trip cover string escaping in both directions.
  rich.text = "Quarterly \"results\"\n2024";
  rich.size = 64;
  rich.weight = 800;
  rich.color = "#FFFFFF";
  rich.align = clip::TextAlign::left;
  rich.font = "Helvetica Neue";
  rich.italic = true;
  rich.tracking = 0.05f;
  rich.word_spacing = 0.2f;
  rich.caps = true;
  // Set together with caps on purpose for the round trip: both values must come back as given,
  // because reading doesn't settle one against the other.
  rich.text_case = clip::TextCase::lower;
  rich.line_height = 1.1f;
  rich.shadow = clip::Shadow{"#000000", 0.6f, 12, 0, 4};
  rich.box_color = "";
  rich.stroke = "#FF000080";
  rich.stroke_width = 3;
  rich.stroke_style.align = clip::StrokeAlign::outside;
  rich.fill = false;
  rich.sizing = clip::TextSizing::fit;
  rich.max_lines = 2;
  rich.valign = clip::TextVAlign::bottom;
  // Sets just the four fields the schema requires for text besides the tag, so the file also holds
  // a text entry in its short form.
  clip::TextContent plain;
  plain.text = "Hi";
  plain.size = 48;
  plain.weight = 700;
  plain.color = "#FFFFFF";
  return {rich, plain};
}

std::vector<ClipContent> media_fixture() {
  // The seed 4294967295 is the largest value a u32 holds; FieldValues checks that 4294967296 is
  // refused. The code entry has one field with an empty list of choices and one with two, so both
  // forms are written.
  return {
      clip::ImageContent{clip::ImageFit::contain, 16, std::array<float, 4>{16, 16, 0, 0},
                         clip::Shadow{"#00000080", 0.5f, 20, 0, 8}, true},
      clip::CodeContent{"<h1>{{title}}</h1><p>{{n}}</p>",
                        {{"title", "Hello"}, {"n", "42"}},
                        "counter_card",
                        {{"title", "Title", "text", "Hello", {}},
                         {"style", "Style", "choice", "bold", {"bold", "light"}}}},
      clip::GeneratorContent{clip::GeneratorKind::bar_chart,
                             "#22C55E",
                             "#FACC15",
                             1.5f,
                             0,
                             4294967295u,
                             {0.25f, 1, 0.5f}},
  };
}

// Three steps per file: the file reads as the expected values, those values written in the pretty
// style give the file back exactly, and the compact form reads back to the same values.
TEST(ClipContentFixtures, EverySourceReadsTheFileAndTheWriterGivesItBack) {
  struct Case {
    std::string_view file;
    std::vector<ClipContent> expected;
  };
  // Pairs each file with its builder. To add an entry, put it at the same position in both.
  const Case cases[] = {
      {"content_layers.json", layers_fixture()},
      {"content_shape.json", shape_fixture()},
      {"content_text.json", text_fixture()},
      {"content_media.json", media_fixture()},
  };
  for (const Case& c : cases) {
    const std::string text = fixture(c.file);
    EXPECT_EQ(read_same<std::vector<ClipContent>>(text), c.expected) << c.file;
    // An exact text comparison, so key order, indentation and number format are all fixed by the
    // fixture files. A deliberate change to the writer means rewriting them.
    EXPECT_EQ(rec::to_text(c.expected, rec::Style::pretty), text) << c.file;
    // Without a style argument the writer gives the compact form, which has no file of its own and
    // is therefore checked by reading it back.
    const std::string compact = rec::to_text(c.expected);
    EXPECT_EQ(read_same<std::vector<ClipContent>>(compact), c.expected) << c.file;
  }
}

// ---- reading and writing back, case by case ----

TEST(ClipContent, ReadsWithDefaultsAndWritesWhatTheFieldsSay) {
  // Spliced into the raw strings below, since a raw string literal can't refer to a constant.
  const std::string effect(kEffectId);
  // `written` is the writer's exact compact output, not a copy of the input: defaults are filled
  // in, unknown keys are gone and keys stand in declaration order.
  struct Case {
    std::string input;
    std::string written;
  };
  // The rows show which fields the writer leaves out. Plain fields with a default are mostly
  // written, such as `variant` 0 of film, but `variant` 0 of lab_effect is dropped, as are empty
  // lists and unset optionals. Fill and stroke of a shape are the exception among optionals:
  // unset, they are written as null. An enum value may also be read from a map with one key, so
  // {"star":{}} gives the same shape as "star", yet it is written back as the plain string.
  const Case cases[] = {
      // Unit variants ignore every other key.
      {R"({"type":"color_layer","look":"grain"})", R"({"type":"color_layer"})"},
      {R"({"look":"grain","type":"focus_layer","deep":[1,{"x":[[null]]}]})",
       R"({"type":"focus_layer"})"},
      {R"({"type":"image"})", R"({"type":"image","fit":"cover","corner_radius":0.0})"},
      {R"({"type":"shape","shape":"rectangle","stroke_width":0,"corner_radius":12})",
       R"({"type":"shape","shape":"rectangle","fill":null,"stroke":null,"stroke_width":0.0,)"
       R"("corner_radius":12.0,"sides":5,"inner_ratio":0.45})"},
      {R"({"type":"shape","shape":{"star":{}},"fill":null,"stroke":null,"stroke_width":2,)"
       R"("stroke_style":{},"corner_radius":0,"corners":null,"gradient":null})",
       R"({"type":"shape","shape":"star","fill":null,"stroke":null,"stroke_width":2.0,)"
       R"("corner_radius":0.0,"sides":5,"inner_ratio":0.45})"},
      // One field away from the default style writes the whole style object.
      {R"({"type":"shape","shape":"line","stroke":"#FFFFFF","stroke_width":2,)"
       R"("corner_radius":0,"stroke_style":{"cap":"round"}})",
       R"({"type":"shape","shape":"line","fill":null,"stroke":"#FFFFFF","stroke_width":2.0,)"
       R"("stroke_style":{"cap":"round"},"corner_radius":0.0,"sides":5,"inner_ratio":0.45})"},
      {R"({"type":"film","look":"grain"})",
       R"({"type":"film","look":"grain","variant":0,"amount":1.0})"},
      {R"({"type":"lab_effect","effect":")" + effect + R"("})",
       R"({"type":"lab_effect","effect":")" + effect + R"(","target":"below"})"},
      {R"({"type":"lab_effect","effect":")" + effect +
           R"(","variant":0,"subject":null,"controls":[]})",
       R"({"type":"lab_effect","effect":")" + effect + R"(","target":"below"})"},
      {R"({"type":"light","color":"#FFFFFF","range":300})",
       R"({"type":"light","kind":"point","color":"#FFFFFF","range":300.0,"cone":50.0,)"
       R"("softness":0.4,"ambient":0.25,"shadow":0.5})"},
      {R"({"type":"camera"})", R"({"type":"camera","include_video":true})"},
      {R"({"type":"camera","lens":null,"include_video":false})",
       R"({"type":"camera","include_video":false})"},
      {R"({"type":"generator","generator":"rings","color":"#FFFFFF","accent":null})",
       R"({"type":"generator","generator":"rings","color":"#FFFFFF","density":1.0,"speed":1.0,)"
       R"("seed":0})"},
      {R"({"type":"code","html":"<p>{{t}}</p>","vars":{"t":"Hi"}})",
       R"({"type":"code","html":"<p>{{t}}</p>","vars":{"t":"Hi"}})"},
      {R"({"type":"code","html":"x","vars":{},"preset":null,"fields":[]})",
       R"({"type":"code","html":"x"})"},
      {R"({"type":"text","text":"Hi","size":48,"weight":700,"color":"#FFFFFF"})",
       R"({"type":"text","text":"Hi","size":48.0,"weight":700,"color":"#FFFFFF","align":"center"})"},
      // The tag may stand anywhere.
      {R"({"shape":"star","stroke_width":2,"corner_radius":0,"sides":7,"type":"shape"})",
       R"({"type":"shape","shape":"star","fill":null,"stroke":null,"stroke_width":2.0,)"
       R"("corner_radius":0.0,"sides":7,"inner_ratio":0.45})"},
      // Keys are matched exactly: these are unknown and skipped.
      {R"({"type":"film","look":"grain","Amount":0.5,"amount ":0.25})",
       R"({"type":"film","look":"grain","variant":0,"amount":1.0})"},
      // Array forms: the tag first, then the fields in declaration order.
      {R"(["color_layer"])", R"({"type":"color_layer"})"},
      {R"(["image"])", R"({"type":"image","fit":"cover","corner_radius":0.0})"},
      {R"(["camera"])", R"({"type":"camera","include_video":true})"},
      {R"(["film","grain",2])", R"({"type":"film","look":"grain","variant":2,"amount":1.0})"},
      {R"(["shape","rectangle",null,null,0,{},12])",
       R"({"type":"shape","shape":"rectangle","fill":null,"stroke":null,"stroke_width":0.0,)"
       R"("corner_radius":12.0,"sides":5,"inner_ratio":0.45})"},
      {R"(["light","spot","#FFFFFF",300])",
       R"({"type":"light","kind":"spot","color":"#FFFFFF","range":300.0,"cone":50.0,)"
       R"("softness":0.4,"ambient":0.25,"shadow":0.5})"},
      {R"(["generator","rings","#FFFFFF"])",
       R"({"type":"generator","generator":"rings","color":"#FFFFFF","density":1.0,"speed":1.0,)"
       R"("seed":0})"},
  };
  for (const Case& c : cases) {
    const ClipContent v = read_same<ClipContent>(c.input);
    EXPECT_EQ(rec::to_text(v), c.written) << c.input;
    // The written form must read back to the same value, which shows that whatever the writer left
    // out is exactly what the reader fills in.
    EXPECT_EQ(read_same<ClipContent>(c.written), v) << c.written;
  }
}

TEST(ClipContent, DefaultsOfTheVariants) {
  const auto image = read_same<ClipContent>(R"({"type":"image"})");
  // Ties the reader's defaults to the struct's own: a default changed in one place but not the
  // other fails here.
  EXPECT_EQ(image, ClipContent(clip::ImageContent{}));
  const auto& i = std::get<clip::ImageContent>(image);
  EXPECT_EQ(i.fit, clip::ImageFit::cover);
  EXPECT_FALSE(i.corners || i.shadow || i.app_icon);

  const auto s = std::get<clip::ShapeContent>(read_same<ClipContent>(
      R"({"type":"shape","shape":"rectangle","stroke_width":0,"corner_radius":12})"));
  EXPECT_EQ(s.sides, 5);
  // The literal needs its f suffix. The field is a float, and 0.45 as a double is a different
  // number, so the comparison would fail without it.
  EXPECT_EQ(s.inner_ratio, 0.45f);
  EXPECT_TRUE(s.stroke_style.is_default());
  EXPECT_FALSE(s.fill || s.stroke || s.corners || s.stroke_sides || s.gradient || s.shadow ||
               s.path || s.view_box || s.privacy || s.perforation || s.spokes || s.trim || s.lens);

  const auto lab = std::get<clip::LabEffectContent>(read_same<ClipContent>(
      R"({"type":"lab_effect","effect":")" + std::string(kEffectId) + R"("})"));
  // An omitted target still yields a value, `below`, whereas an omitted subject stays absent.
  EXPECT_TRUE(lab.target.is_below());
  EXPECT_FALSE(lab.subject.has_value());
  EXPECT_TRUE(lab.controls.empty());

  const auto light = std::get<clip::LightContent>(
      read_same<ClipContent>(R"({"type":"light","range":300,"color":"#FFFFFF"})"));
  // The input gives range and colour in reverse order; kind and the last four numbers are
  // defaults. The extra parentheses keep the commas inside the braces from splitting the macro's
  // arguments.
  EXPECT_EQ(light,
            (clip::LightContent{clip::LightKind::point, "#FFFFFF", 300, 50, 0.4f, 0.25f, 0.5f}));

  // An array holding the tag alone is enough here, since all five camera fields can be left out.
  const auto camera = std::get<clip::CameraContent>(read_same<ClipContent>(R"(["camera"])"));
  EXPECT_EQ(camera, clip::CameraContent{});
  EXPECT_TRUE(camera.include_video);
}

// Reading checks types, not meaning: a negative size, a colour that isn't a hex code and empty
// html all pass. Code that uses a ClipContent can't take a successful read as proof that its
// values make sense. Integer widths are still enforced, as FieldValues shows.
TEST(ClipContent, ReadsValuesAsGivenWithoutChecks) {
  const auto text = std::get<clip::TextContent>(read_same<ClipContent>(
      R"({"type":"text","text":"","size":-3,"weight":1000,"color":"blue"})"));
  EXPECT_EQ(text.weight, 1000);
  EXPECT_EQ(text.color, "blue");
  const auto code =
      std::get<clip::CodeContent>(read_same<ClipContent>(R"({"type":"code","html":""})"));
  EXPECT_TRUE(code.html.empty());
  const auto film = std::get<clip::FilmContent>(
      read_same<ClipContent>(R"({"type":"film","look":"dust","variant":7,"amount":3})"));
  EXPECT_EQ(film, (clip::FilmContent{clip::FilmLook::dust, 7, 3}));
}

// ---- reader errors ----

TEST(ClipContentErrors, TheTag) {
  // The other fields are valid for a shape, but the variant isn't guessed from them; without the
  // tag nothing is read.
  expect_error(R"({"shape":"star","stroke_width":1,"corner_radius":0})", "missing field `type`");
  expect_error("{}", "missing field `type`");
  expect_error("[]", "missing field `type`");
  // Tags are matched with their case, so "Text" is unknown although "text" exists. The array form
  // goes through the same check.
  expect_error(R"({"type":"Text"})", rec::msg::unknown_variant("Text", kVariantNames));
  expect_error(R"(["Shape"])", rec::msg::unknown_variant("Shape", kVariantNames));
  expect_error(R"({"type":true})", "invalid type: boolean `true`, expected variant identifier");
  // The third argument is needed because buffered content calls null a unit value, while the tree
  // and the text reader call it null.
  expect_error(R"({"type":null})", "invalid type: null, expected variant identifier",
               "invalid type: unit value, expected variant identifier");
  // A value that is neither an object nor an array has no place for a tag, so the message names
  // the whole enum rather than the tag.
  expect_error("5", "invalid type: integer `5`, expected internally tagged enum ClipContent");
  expect_error(R"("shape")",
               R"(invalid type: string "shape", expected internally tagged enum ClipContent)");
}

TEST(ClipContentErrors, NullInPlaceOfTheContent) {
  // The inputs are built directly instead of parsed from text.
  auto tree = rec::from_tree<ClipContent>(json(nullptr));
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().message,
            "invalid type: null, expected internally tagged enum ClipContent");
  // A default-constructed Content stands for the unit value, hence the different wording.
  auto content = rec::from_content<ClipContent>(rec::Content{});
  ASSERT_FALSE(content);
  EXPECT_EQ(content.error().message,
            "invalid type: unit value, expected internally tagged enum ClipContent");
}

// Can't use expect_error, because the sources disagree: the text reader and buffered content see
// both keys and refuse them, while the tree reads successfully.
TEST(ClipContentErrors, TwoTypeKeysWhereTheInputStillHoldsBoth) {
  constexpr std::string_view text = R"({"type":"shape","type":"image"})";
  auto from_text = rec::from_text<ClipContent>(text);
  ASSERT_FALSE(from_text);
  EXPECT_TRUE(from_text.error().message.starts_with("duplicate field `type` at line 1 column "))
      << from_text.error().message;
  // The buffered form keeps repeated keys, so the duplicate is still there when the variant is
  // read.
  auto from_content = rec::from_content<ClipContent>(*rec::parse_content(text));
  ASSERT_FALSE(from_content);
  EXPECT_EQ(from_content.error().message, "duplicate field `type`");
  // A parsed tree kept only the last of them.
  EXPECT_EQ(rec::from_tree<ClipContent>(*rec::parse_json(text)), ClipContent(clip::ImageContent{}));

  // The same rule holds for an ordinary field of the variant, not just for the tag.
  constexpr std::string_view field_twice = R"({"type":"film","look":"grain","look":"dust"})";
  auto twice = rec::from_text<ClipContent>(field_twice);
  ASSERT_FALSE(twice);
  EXPECT_TRUE(twice.error().message.starts_with("duplicate field `look`")) << twice.error().message;
  EXPECT_EQ(rec::from_content<ClipContent>(*rec::parse_content(field_twice)).error().message,
            "duplicate field `look`");
  // The later `dust` wins over `grain`; variant and amount are absent from the input and match the
  // struct's defaults.
  EXPECT_EQ(rec::from_tree<ClipContent>(*rec::parse_json(field_twice)),
            ClipContent(clip::FilmContent{clip::FilmLook::dust}));
}

// Buffered content accepts the variant's index in place of its name. The tree and the text reader
// refuse the same input, so the sources are checked one by one.
TEST(ClipContentErrors, IntegerTagOnlyInsideBufferedContent) {
  constexpr std::string_view text =
      R"({"type":5,"shape":"star","stroke_width":1,"corner_radius":0})";
  auto from_content = rec::from_content<ClipContent>(*rec::parse_content(text));
  ASSERT_TRUE(from_content) << from_content.error().message;
  // Index 5 counts from zero in kVariantNames and lands on shape, so the remaining keys are read
  // as a shape's fields. Reordering the variants would change what such a tag means.
  EXPECT_EQ(*from_content, shape(clip::ShapeKind::star, 1, 0));
  auto from_tree = rec::from_tree<ClipContent>(*rec::parse_json(text));
  ASSERT_FALSE(from_tree);
  EXPECT_EQ(from_tree.error().message, "invalid type: integer `5`, expected variant identifier");
  auto from_text = rec::from_text<ClipContent>(text);
  ASSERT_FALSE(from_text);
  EXPECT_TRUE(from_text.error().message.starts_with(
      "invalid type: integer `5`, expected variant identifier at line 1 column "))
      << from_text.error().message;

  // The array form takes an index as well; 0 is the first variant.
  EXPECT_EQ(rec::from_content<ClipContent>(*rec::parse_content(R"([0])")),
            ClipContent(clip::ColorLayerContent{}));
  // With eleven variants the highest index is 10, so 11 is an invalid value, and the message gives
  // the permitted range.
  EXPECT_EQ(rec::from_content<ClipContent>(*rec::parse_content(R"({"type":11})")).error().message,
            "invalid value: integer `11`, expected variant index 0 <= i < 11");
  // A negative number isn't treated as an index out of range but as the wrong type for a tag.
  EXPECT_EQ(rec::from_content<ClipContent>(*rec::parse_content(R"({"type":-1})")).error().message,
            "invalid type: integer `-1`, expected variant identifier");
}

TEST(ClipContentErrors, RequiredFieldsOfEachVariant) {
  const std::string effect(kEffectId);
  struct Case {
    std::string input;
    std::string_view key;
  };
  // When several required fields are missing, the first in declaration order is reported. A bare
  // generator lacks both `generator` and `color` and names the former; once that is given, `color`
  // is named. Optional fields that are present don't make up for a missing one.
  const Case cases[] = {
      {R"({"type":"shape","stroke_width":1})", "shape"},  // before corner_radius
      {R"({"type":"shape","shape":"star","corner_radius":0})", "stroke_width"},
      {R"({"type":"shape","shape":"star","stroke_width":0,"fill":"#FFFFFF"})", "corner_radius"},
      {R"({"type":"film","variant":1})", "look"},
      {R"({"type":"lab_effect","target":"below"})", "effect"},
      {R"({"type":"code","vars":{},"preset":"p","fields":[]})", "html"},
      {R"({"type":"generator"})", "generator"},
      {R"({"type":"generator","generator":"rings"})", "color"},
      {R"({"type":"light","color":"#FFFFFF"})", "range"},
      {R"({"type":"light","range":300})", "color"},
      {R"({"type":"text","text":"x","size":1,"weight":400})", "color"},
  };
  for (const Case& c : cases) expect_error(c.input, "missing field `" + std::string(c.key) + "`");
}

// Two messages, with two meanings of the length. For a short array it is the position, counted
// from zero after the tag, of the first missing field without a default: ["text","Hi",48] has text
// at 0 and size at 1, so weight is missing at 2. For a long array it is the number of elements
// after the tag: ["film","grain",2,0.5,1] has 4, where film takes 3.
TEST(ClipContentErrors, ShortAndLongArrayForms) {
  struct Case {
    std::string_view input;
    std::string message;
  };
  // The element counts in these messages, such as 21 for Shape and 28 for Text, are the variants'
  // field counts. Adding a field changes them, and inserting one before a required field also
  // shifts the reported positions.
  const Case cases[] = {
      {R"(["color_layer",1])", "invalid length 1, expected 0 elements in sequence"},
      {R"(["focus_layer",null,null])", "invalid length 2, expected 0 elements in sequence"},
      // The style takes its default; the corner radius is then missing at position 5.
      {R"(["shape","rectangle",null,null,0])",
       "invalid length 5, expected struct variant ClipContent::Shape with 21 elements"},
      {R"(["shape","rectangle",null,null,0,{}])",
       "invalid length 5, expected struct variant ClipContent::Shape with 21 elements"},
      // Fill and stroke must be given in the array form.
      {R"(["shape","rectangle"])",
       "invalid length 1, expected struct variant ClipContent::Shape with 21 elements"},
      {R"(["shape","rectangle",null])",
       "invalid length 2, expected struct variant ClipContent::Shape with 21 elements"},
      {R"(["film"])",
       "invalid length 0, expected struct variant ClipContent::Film with 3 elements"},
      {R"(["film","grain",2,0.5,1])", "invalid length 4, expected 3 elements in sequence"},
      {R"(["lab_effect"])",
       "invalid length 0, expected struct variant ClipContent::LabEffect with 5 elements"},
      {R"(["code"])",
       "invalid length 0, expected struct variant ClipContent::Code with 4 elements"},
      {R"(["generator","rings"])",
       "invalid length 1, expected struct variant ClipContent::Generator with 7 elements"},
      {R"(["generator","rings","#FFFFFF",null,1,1,0,[],9])",
       "invalid length 8, expected 7 elements in sequence"},
      // The kind has a default, so the first missing field is the colour at position 1.
      {R"(["light"])",
       "invalid length 1, expected struct variant ClipContent::Light with 7 elements"},
      {R"(["light","spot"])",
       "invalid length 1, expected struct variant ClipContent::Light with 7 elements"},
      {R"(["light","spot","#FFFFFF"])",
       "invalid length 2, expected struct variant ClipContent::Light with 7 elements"},
      {R"(["camera",true,null,false,0,0,1])", "invalid length 6, expected 5 elements in sequence"},
      {R"(["image","cover",0,null,null,false,1])",
       "invalid length 6, expected 5 elements in sequence"},
      {R"(["text","Hi",48])",
       "invalid length 2, expected struct variant ClipContent::Text with 28 elements"},
  };
  for (const Case& c : cases) expect_error(c.input, c.message);
}

// The wording separates two faults. "invalid type" means the wrong kind of JSON value, so 1.0 is
// refused for a u8 although it is whole; "invalid value" means the right kind but out of range,
// such as 300 for a u8 or -1 for a u32.
TEST(ClipContentErrors, FieldValues) {
  const std::string effect(kEffectId);
  // An unfinished object that holds the required shape fields and ends in a comma; a case appends
  // one more field and the closing brace.
  const std::string shape_head =
      R"({"type":"shape","shape":"star","stroke_width":1,"corner_radius":0,)";
  // Most messages don't say which field was at fault, so an input should contain a single bad
  // value. Otherwise a case could pass because of the wrong field.
  struct Case {
    std::string input;
    std::string message;
  };
  // Fixed-length arrays have two wordings: three corners fall short of "an array of length 4",
  // while five exceed "4 elements in sequence". For the malformed id the expected text is taken
  // from EffectId::parse itself, so the case follows that parser's wording.
  const Case cases[] = {
      // Null reaches the variant's fields as the unit value of buffered content.
      {R"({"type":"code","html":"x","fields":null})",
       "invalid type: unit value, expected a sequence"},
      {R"({"type":"generator","generator":"rings","color":"#FFFFFF","values":null})",
       "invalid type: unit value, expected a sequence"},
      {R"({"type":"light","color":"#FFFFFF","range":null})",
       "invalid type: unit value, expected f32"},
      {shape_head + R"("stroke_style":null})",
       "invalid type: unit value, expected struct StrokeStyle"},
      {R"({"type":"code","html":"x","vars":{"t":5}})",
       "invalid type: integer `5`, expected a string"},
      {R"({"type":"code","html":"x","vars":[]})", "invalid type: sequence, expected a map"},
      {R"({"type":"film","look":"grain","variant":300})",
       "invalid value: integer `300`, expected u8"},
      {R"({"type":"film","look":"grain","variant":1.0})",
       "invalid type: floating point `1.0`, expected u8"},
      {R"({"type":"film","look":4})", "invalid type: integer `4`, expected string or map"},
      {R"({"type":"film","look":{"dust":null,"grain":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"type":"shape","shape":"Rectangle","stroke_width":1,"corner_radius":0})",
       rec::msg::unknown_variant(
           "Rectangle",
           std::vector<std::string_view>{"rectangle", "ellipse", "line", "arrow", "star", "scallop",
                                         "polygon", "asterisk", "path"})},
      {R"({"type":"shape","shape":"star","stroke_width":"2","corner_radius":0})",
       R"(invalid type: string "2", expected f32)"},
      {shape_head + R"("corners":[1,2,3]})", "invalid length 3, expected an array of length 4"},
      {shape_head + R"("corners":[1,2,3,4,5]})",
       "invalid length 5, expected 4 elements in sequence"},
      {shape_head + R"("view_box":{"w":1}})", "invalid type: map, expected an array of length 4"},
      {shape_head + R"("sides":256})", "invalid value: integer `256`, expected u8"},
      {shape_head + R"("sides":6.0})", "invalid type: floating point `6.0`, expected u8"},
      {shape_head + R"("perforation":{"size":4}})", "missing field `gap`"},
      {shape_head + R"("gradient":{"to":"#FFFFFF"}})", "missing field `from`"},
      {R"({"type":"light","color":"#FFFFFF","range":1,"kind":"Spot"})",
       rec::msg::unknown_variant("Spot", std::vector<std::string_view>{"point", "spot"})},
      {R"({"type":"camera","include_video":"yes"})",
       R"(invalid type: string "yes", expected a boolean)"},
      {R"({"type":"image","app_icon":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"type":"generator","generator":"rings","color":"#FFFFFF","seed":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"type":"generator","generator":"rings","color":"#FFFFFF","seed":3.0})",
       "invalid type: floating point `3.0`, expected u32"},
      {R"({"type":"generator","generator":"rings","color":"#FFFFFF","seed":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"type":"lab_effect","effect":"abc"})",
       "UUID parsing failed: " + EffectId::parse("abc").error()},
      {R"({"type":"lab_effect","effect":7})",
       "invalid type: integer `7`, expected a formatted UUID string"},
      {R"({"type":"lab_effect","effect":")" + effect + R"(","target":"clip"})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"type":"lab_effect","effect":")" + effect + R"(","subject":"matte"})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"type":"lab_effect","effect":")" + effect + R"(","controls":[{"id":"a"}]})",
       "missing field `value`"},
      {R"({"type":"text","text":"x","size":1,"weight":-1,"color":"#FFFFFF"})",
       "invalid value: integer `-1`, expected u16"},
      {R"({"type":"text","text":"x","size":1,"weight":400,"color":"#FFFFFF","max_lines":70000})",
       "invalid value: integer `70000`, expected u16"},
  };
  // No separate wording for buffered content is passed, even for the null cases: inside a
  // variant's fields the tree and the text reader also report a unit value, unlike for a null tag.
  for (const Case& c : cases) expect_error(c.input, c.message);
}

// Keys of a map are data, so a repeat replaces the earlier value in all sources. A repeated field
// of the variant itself is an error for the text reader and buffered content.
TEST(ClipContent, RepeatedVarKeepsTheLastValue) {
  const auto code = std::get<clip::CodeContent>(
      read_same<ClipContent>(R"({"type":"code","html":"x","vars":{"t":"a","t":"b"}})"));
  EXPECT_EQ(code.vars.at("t"), "b");
}

// ---- equality ----

TEST(ClipContentEquality, EveryFieldCounts) {
  const auto fixtures = {layers_fixture(), shape_fixture(), text_fixture(), media_fixture()};
  // A copy must equal its original for all fixture values, which takes the comparison through
  // nested lists and optionals as well.
  for (const auto& list : fixtures)
    for (const ClipContent& c : list) EXPECT_EQ(ClipContent(c), c);

  auto s = shape_fixture()[0];
  auto copy = s;
  // Changes one hex digit, 80 to 81, in a string inside a list inside an optional, to show that
  // the comparison reaches that deep.
  std::get<clip::ShapeContent>(copy).gradient->stops[1].color = "#0000FF81";
  EXPECT_NE(copy, s);
  copy = s;
  // NaN is unequal to itself, so a value containing one is unequal even to itself. This would fail
  // if the comparison took a shortcut for the same object.
  std::get<clip::ShapeContent>(copy).trim->offset = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NE(copy, copy);
  copy = s;
  // Negative and positive zero differ in their bits but compare equal as floats, which rules out a
  // bytewise comparison. Both sides are set here, so `s` no longer matches the fixture after this
  // point.
  std::get<clip::ShapeContent>(copy).dim_outside = -0.0f;
  std::get<clip::ShapeContent>(s).dim_outside = 0.0f;
  EXPECT_EQ(copy, s);

  // The two adjustment layers compare by variant alone, and differ from each other.
  EXPECT_EQ(ClipContent(clip::ColorLayerContent{}), ClipContent(clip::ColorLayerContent{}));
  EXPECT_NE(ClipContent(clip::ColorLayerContent{}), ClipContent(clip::FocusLayerContent{}));
  // An absent subject is not the person subject.
  clip::LabEffectContent a, b;
  // The sole difference between the two values, since the other fields keep their defaults.
  b.subject = clip::EffectSubject::person();
  EXPECT_NE(ClipContent(a), ClipContent(b));
}

// ---- schema ----

TEST(ClipContentSchema, ElevenEntriesWithTheirRequiredFieldsAndDefaults) {
  // Kept const, so operator[] needs the key to exist and won't insert it. That is why absent keys
  // are tested with contains() below.
  const json s = rec::root_schema<ClipContent>();
  EXPECT_EQ(s["description"], "Content of a title, caption or shape clip.");
  const json& arms = s["oneOf"];
  // An ASSERT, because the checks that follow index the entries up to 10 and would run past the
  // end of a shorter list.
  ASSERT_EQ(arms.size(), 11u);
  for (std::size_t i = 0; i < arms.size(); ++i)
    EXPECT_EQ(arms[i]["properties"]["type"]["const"], kVariantNames[i]) << i;

  // JSON arrays compare in order, so these checks fix the sequence of the required names too: the
  // tag first, then declaration order.
  EXPECT_EQ(arms[0]["required"], json::array({"type"}));
  EXPECT_EQ(arms[0]["properties"].size(), 1u);
  EXPECT_EQ(arms[4]["required"], json::array({"type", "text", "size", "weight", "color"}));
  // Fill and stroke aren't listed because the object form may omit them, although the array form
  // must give them.
  EXPECT_EQ(arms[5]["required"], json::array({"type", "shape", "stroke_width", "corner_radius"}));
  EXPECT_EQ(arms[9]["required"], json::array({"type"}));
  EXPECT_EQ(arms[10]["required"], json::array({"type", "color", "range"}));

  const json& film = arms[2]["properties"];
  EXPECT_EQ(film["variant"]["default"], 0);
  EXPECT_EQ(film["amount"]["default"], 1.0);
  const json& lab = arms[3]["properties"];
  EXPECT_EQ(lab["target"]["default"], "below");
  // Lab_effect's `variant` has no stated default, unlike film's: the writer drops it when it is 0,
  // while film's is written even then.
  EXPECT_FALSE(lab["variant"].contains("default"));
  EXPECT_FALSE(lab["subject"].contains("default"));
  const json& shape_props = arms[5]["properties"];
  EXPECT_EQ(shape_props["sides"]["default"], 5);
  // This is the float 0.45 widened to a double, so the schema shows more digits than the 0.45 the
  // writer gives. The softness of light, 0.4, is affected in the same way; its ambient value 0.25
  // is exact in binary and stays short.
  EXPECT_EQ(shape_props["inner_ratio"]["default"], 0.44999998807907104);
  EXPECT_FALSE(shape_props["fill"].contains("default"));
  // The reader does fill in a default stroke style when it is missing, but the schema doesn't
  // state it.
  EXPECT_FALSE(shape_props["stroke_style"].contains("default"));
  EXPECT_EQ(arms[6]["properties"]["fit"]["default"], "cover");
  EXPECT_EQ(arms[9]["properties"]["include_video"]["default"], true);
  EXPECT_FALSE(arms[9]["properties"]["sort_by_depth"].contains("default"));
  const json& light = arms[10]["properties"];
  EXPECT_EQ(light["kind"]["default"], "point");
  EXPECT_EQ(light["softness"]["default"], 0.4000000059604645);
  EXPECT_EQ(light["ambient"]["default"], 0.25);
}

}  // namespace
