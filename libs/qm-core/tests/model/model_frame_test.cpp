/*
 * Pins how a clip's frame settings are stored as JSON: the exact text written, the values read
 * back, the reader's error messages and the generated schemas. Fixture tests push one filled-in
 * value through check_fixture, which compares it with two files on disk. Other tests read a short
 * literal, compare the struct and then the text written from it, so a changed default, key order
 * or omission rule shows up as a changed string. The schema tests check that defaults and required
 * keys agree with what the writer does. Tests share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "qm/core/model/clip/frame.hpp"
#include "qm/core/rec/api.hpp"
#include "rec/messages.hpp"
#include "support/rec_test_support.hpp"

namespace model_frame_test {

using namespace qm_test;

namespace rec = qm_core::rec;
namespace clip = qm_core::model::clip;
using json = nlohmann::json;
using qm_core::MediaId;

// NaN compares unequal to everything, itself included, so a field holding it matches no default
// and can't be checked by comparing structs.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Reads in binary so that line endings reach the comparison unchanged. A path that can't be opened
// is a non-fatal failure: the path is printed and the text comes back empty.
std::string test_file(const std::string& folder, const std::string& name) {
  const auto path = std::filesystem::path(QM_TEST_SOURCE_DIR) / folder / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  // One final newline goes, so a file may end in one or none and still match text compared byte
  // for byte; a second one stays and fails the comparison.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Goes both ways over two files, one for the text form and one for the form built through a json
// tree. They are kept apart because floats can print differently: 0.08f is 0.08 as text but
// 0.07999999821186066 in a tree. A change to a field, its order or its omission rule can need both
// files updated.
template <class T>
void check_fixture(const std::string& name, const T& expected) {
  SCOPED_TRACE(name);
  const std::string pretty = test_file("fixtures", name + ".json");
  EXPECT_EQ(read_same<T>(pretty), expected);
  EXPECT_EQ(rec::to_text(expected, rec::Style::pretty), pretty);
  const json tree = rec::to_tree(expected);
  EXPECT_EQ(rec::dump_json(tree, rec::Style::pretty), test_file("fixtures", name + ".tree.json"));
  auto back = rec::from_tree<T>(tree);
  // ASSERT returns from this function, not from the calling test. It has to come before *back,
  // which is undefined when the result holds an error.
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, expected);
}

clip::DeviceFrame device(clip::DeviceKind kind) {
  clip::DeviceFrame d;
  d.kind = kind;
  return d;
}

// Uses values away from the defaults, such as padding 0.05 against 0.08 and a lid at 90 against
// 105, because a field at its default may be left out of the text and would then go untested.
TEST(FrameStyleFixture, EveryFieldFromEverySourceAndBack) {
  clip::FrameStyle f;
  f.padding = 0.05f;
  f.padding_sides = std::array<float, 4>{0.1f, 0, 0.1f, 0};
  f.corner_radius = 24;
  f.corners = std::array<float, 4>{12, 12, 0, 0};
  f.feather = 4;
  f.shadow = clip::Shadow{"#000000", 0.6f, 30, 0, 12};
  f.mask = clip::FrameMask::circle;
  f.fill = "#101010CC";
  f.dim = 0.25f;
  f.outline = clip::FrameOutline{"#FFFFFF80", 8};
  clip::DeviceFrame d = device(clip::DeviceKind::laptop);
  d.fit = clip::DeviceFit::fit, d.finish = clip::DeviceFinish::silver, d.open = 90;
  // Dereferences the parse result without a check, so the literal has to stay a well-formed UUID.
  d.logo = *MediaId::parse("c0ffee00-1234-4abc-9def-0123456789ab");
  d.shadow = true;
  f.device = d;
  check_fixture("frame_style", f);
}

TEST(ContentFitFixture, EveryFieldFromEverySourceAndBack) {
  check_fixture("content_fit", clip::ContentFit{clip::ImageFit::cover, -0.5f, 1});
}

TEST(FrameStyle, EmptyObjectIsTheDefaultWrittenWithThreeKeys) {
  const auto f = read_same<clip::FrameStyle>("{}");
  EXPECT_EQ(f, clip::FrameStyle{});
  EXPECT_EQ(f.padding, 0.08f);
  EXPECT_EQ(f.mask, clip::FrameMask::rounded);
  EXPECT_EQ(rec::to_text(f), R"({"padding":0.08,"corner_radius":0.0,"feather":0.0})");
  // A tree holds doubles, and 0.08f widened to double gives these digits, while the text above is
  // written from the float itself.
  EXPECT_EQ(rec::to_tree(f)["padding"].dump(), "0.07999999821186066");
  // Nothing is range-checked on reading.
  EXPECT_EQ(read_same<clip::FrameStyle>(R"({"padding":0.9,"corner_radius":-5,"fill":"nope"})"),
            ([] {
              clip::FrameStyle s;
              s.padding = 0.9f, s.corner_radius = -5, s.fill = "nope";
              return s;
            }()));
}

TEST(FrameStyle, KeysLeftOutAtTheirDefaults) {
  struct Case {
    std::function<void(clip::FrameStyle&)> set;
    std::string_view tail;  // after padding, corner_radius and feather
  };
  // An optional that is set is written even if all inside it is default, as with outline, since
  // its presence is the setting. dim is dropped when it equals 0, which -0.0 does; NaN doesn't, so
  // it is written, as null.
  const Case cases[] = {
      {[](auto& f) { f.mask = clip::FrameMask::rectangle; }, R"(,"mask":"rectangle")"},
      {[](auto& f) { f.mask = clip::FrameMask::rounded; }, ""},
      {[](auto& f) { f.mask = clip::FrameMask::cutout_top; }, R"(,"mask":"cutout_top")"},
      {[](auto& f) { f.dim = -0.0f; }, ""},
      {[](auto& f) { f.dim = 0.25f; }, R"(,"dim":0.25)"},
      {[](auto& f) { f.dim = kNaN; }, R"(,"dim":null)"},
      {[](auto& f) { f.fill = ""; }, R"(,"fill":"")"},
      {[](auto& f) { f.outline = clip::FrameOutline{}; },
       R"(,"outline":{"color":"#FFFFFF","width":12.0})"},
      {[](auto& f) { f.device = device(clip::DeviceKind::phone); },
       R"(,"device":{"kind":"phone","fit":"fill","finish":"dark"})"},
  };
  // Left without its closing brace so that a case's tail can be appended.
  const std::string head = R"({"padding":0.08,"corner_radius":0.0,"feather":0.0)";
  for (const Case& c : cases) {
    clip::FrameStyle f;
    c.set(f);
    const std::string text = rec::to_text(f);
    EXPECT_EQ(text, head + std::string(c.tail) + "}");
    // Null doesn't read back into a float, and NaN would not equal itself anyway, so such a text
    // is checked in one direction.
    if (c.tail.find("null") == std::string_view::npos) {
      EXPECT_EQ(read_same<clip::FrameStyle>(text), f);
    }
  }
  // These two keys land between the fixed ones, so they can't be given as a tail and need the full
  // string.
  clip::FrameStyle sides;
  sides.padding_sides = std::array<float, 4>{0.1f, 0, 0.1f, 0};
  sides.corners = std::array<float, 4>{1, 2, 3, 4};
  EXPECT_EQ(rec::to_text(sides),
            R"({"padding":0.08,"padding_sides":[0.1,0.0,0.1,0.0],"corner_radius":0.0,)"
            R"("corners":[1.0,2.0,3.0,4.0],"feather":0.0})");
  // The length is fixed at four; a short array is refused, not padded with zeros.
  expect_error<clip::FrameStyle>(R"({"padding_sides":[0.1,0,0.1]})",
                                 "invalid length 3, expected an array of length 4");
}

TEST(DeviceFrame, KindAloneTakesTheDefaults) {
  const auto d = read_same<clip::DeviceFrame>(R"({"kind":"laptop"})");
  EXPECT_EQ(d, device(clip::DeviceKind::laptop));
  EXPECT_EQ(d.fit, clip::DeviceFit::fill);
  EXPECT_EQ(d.finish, clip::DeviceFinish::dark);
  EXPECT_EQ(d.open, 105.0f);
  EXPECT_FALSE(d.logo || d.shadow);
  EXPECT_EQ(rec::to_text(d), R"({"kind":"laptop","fit":"fill","finish":"dark"})");
}

// A difference of 0.0005 either way counts as the default and is dropped, while 0.01 is kept, so
// the writer compares with a tolerance somewhere between. NaN is near nothing and is written.
TEST(DeviceFrame, LidAngleIsLeftOutNearItsDefault) {
  struct Case {
    float open;
    std::string_view text;
  };
  const Case cases[] = {
      {105, R"({"kind":"laptop","fit":"fill","finish":"dark"})"},
      {105.0005f, R"({"kind":"laptop","fit":"fill","finish":"dark"})"},
      {104.9995f, R"({"kind":"laptop","fit":"fill","finish":"dark"})"},
      {105.01f, R"({"kind":"laptop","fit":"fill","finish":"dark","open":105.01})"},
      {90, R"({"kind":"laptop","fit":"fill","finish":"dark","open":90.0})"},
      {kNaN, R"({"kind":"laptop","fit":"fill","finish":"dark","open":null})"},
  };
  for (const Case& c : cases) {
    clip::DeviceFrame d = device(clip::DeviceKind::laptop);
    d.open = c.open;
    EXPECT_EQ(rec::to_text(d), c.text) << c.open;
  }
  // Omission loses the small difference: 105.0005 reads back as exactly 105.
  EXPECT_EQ(read_same<clip::DeviceFrame>(cases[1].text).open, 105.0f);
}

// The cast null pointers carry a type and no object; the type alone picks the describe overload.
TEST(DeviceFrame, ReaderRefusals) {
  expect_error<clip::DeviceFrame>(R"({"fit":"fill"})", "missing field `kind`");
  expect_error<clip::DeviceFrame>(
      R"({"kind":"monitor"})",
      rec::msg::unknown_enum_value("monitor",
                                   clip::describe(static_cast<const clip::DeviceKind*>(nullptr))));
  // Spelled out in full because the check above builds its expected message with this same
  // function and would not notice a change in wording or in the order of names.
  EXPECT_EQ(rec::msg::unknown_enum_value(
                "monitor", clip::describe(static_cast<const clip::DeviceKind*>(nullptr))),
            "unknown variant `monitor`, expected one of `phone`, `laptop`, `tablet`, `desktop`, "
            "`browser`");
  expect_error<clip::DeviceFrame>(
      R"({"kind":"phone","finish":"black"})",
      rec::msg::unknown_enum_value(
          "black", clip::describe(static_cast<const clip::DeviceFinish*>(nullptr))));
  expect_error<clip::DeviceFrame>(R"({"kind":"phone","logo":"not-an-id"})",
                                  rec::msg::uuid_failed(rec::Uuid::parse("not-an-id").error()));
  expect_error<clip::ContentFit>(R"({"x":0.5})", "missing field `mode`");
}

TEST(FrameOutline, EmptyObjectIsWhiteTwelvePixels) {
  const auto o = read_same<clip::FrameOutline>("{}");
  EXPECT_EQ(o, (clip::FrameOutline{"#FFFFFF", 12}));
  EXPECT_EQ(rec::to_text(o), R"({"color":"#FFFFFF","width":12.0})");
  EXPECT_EQ(clip::default_outline_color(), "#FFFFFF");
  // Stored as written, alpha and all.
  EXPECT_EQ(read_same<clip::FrameOutline>(R"({"color":"#ff000080"})").color, "#ff000080");
}

TEST(ContentFit, ModeAloneIsCentred) {
  const auto fit = read_same<clip::ContentFit>(R"({"mode":"cover"})");
  EXPECT_EQ(fit, (clip::ContentFit{clip::ImageFit::cover, 0, 0}));
  EXPECT_EQ(rec::to_text(fit), R"({"mode":"cover","x":0.0,"y":0.0})");
}

// ---- schemas ----

TEST(FrameSchemas, FrameOutlineMatchesTheGoldenFile) {
  auto golden = rec::parse_json(test_file("golden", "frame_outline.schema.json"));
  ASSERT_TRUE(golden) << golden.error().message;
  // Describes what may be read. Since {} is a valid outline, neither key is required in this form.
  const json reading = rec::root_schema<clip::FrameOutline>();
  EXPECT_TRUE(rec::json_equal(reading, *golden)) << rec::dump_json(reading, rec::Style::pretty);
  // The writing form also lists the two keys that are always written.
  json writing = *golden;
  // Patching a copy of the golden schema also proves that the two forms differ in this list and
  // nowhere else.
  writing["required"] = json::parse(R"(["color","width"])");
  EXPECT_TRUE(
      rec::json_equal(rec::root_schema<clip::FrameOutline>({.writing_form = true}), writing));
}

// A key that may be omitted gets no schema default, even where the struct has one: mask starts as
// rounded and open as 105, yet neither carries a default here.
TEST(FrameSchemas, DefaultsOnlyOnFieldsAlwaysWritten) {
  // On a const json, operator[] needs the key to exist and doesn't insert a null for a missing
  // one.
  const json style = rec::root_schema<clip::FrameStyle>();
  EXPECT_FALSE(style.contains("required"));
  std::set<std::string> with_default;
  for (const auto& [key, prop] : style["properties"].items())
    if (prop.contains("default")) with_default.insert(key);
  EXPECT_EQ(with_default, (std::set<std::string>{"padding", "corner_radius", "feather"}));
  // Compared with the widened float, since the double 0.08 would differ by about 2e-9.
  EXPECT_TRUE(
      rec::json_equal(style["properties"]["padding"]["default"], json(static_cast<double>(0.08f))));
  EXPECT_EQ(
      style["properties"]["padding_sides"],
      json::parse(R"({"type":["array","null"],"items":{"type":"number","format":"float"},)"
                  R"("minItems":4,"maxItems":4,"description":"Each side on its own, in place )"
                  R"(of `padding`: top, right, bottom, left, 0–0.4 of the\nclip's box each. )"
                  R"(The box is inset by them and the video fitted inside it."})"));
  EXPECT_EQ(style["properties"]["mask"]["$ref"], "#/$defs/FrameMask");
  EXPECT_EQ(style["properties"]["shadow"]["anyOf"][0]["$ref"], "#/$defs/Shadow");

  const json dev = rec::root_schema<clip::DeviceFrame>();
  EXPECT_EQ(dev["required"], json::parse(R"(["kind"])"));
  EXPECT_EQ(dev["properties"]["fit"]["default"], "fill");
  EXPECT_EQ(dev["properties"]["finish"]["default"], "dark");
  EXPECT_FALSE(dev["properties"]["open"].contains("default"));
  EXPECT_EQ(dev["properties"]["logo"]["anyOf"][0]["$ref"], "#/$defs/MediaId");

  const json fit = rec::root_schema<clip::ContentFit>();
  EXPECT_EQ(fit["required"], json::parse(R"(["mode"])"));
  EXPECT_TRUE(rec::json_equal(fit["properties"]["x"]["default"], json(0.0)));
}

// The screenshot editor's enumeration of the same name is another type.
enum class OtherDeviceKind : std::uint8_t { iphone };
// Returns a function-local static, so the reference stays valid after the call. The registered
// name repeats DeviceKind to force a clash, while the last argument gives a different full name.
const rec::EnumDesc& describe(const OtherDeviceKind*) {
  static constexpr rec::EnumValue values[] = {{"iphone", "An iPhone."}};
  static constexpr auto desc = rec::enum_desc<OtherDeviceKind>(
      "DeviceKind", values, "A screenshot's device.", "qm_core::shot::DeviceKind");
  return desc;
}
struct BothKinds {
  clip::DeviceKind clip_kind = clip::DeviceKind::phone;
  OtherDeviceKind shot_kind = OtherDeviceKind::iphone;
};
const rec::RecordDesc& describe(const BothKinds*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&BothKinds::clip_kind>("clip_kind", rec::defaulted),
      rec::field<&BothKinds::shot_kind>("shot_kind", rec::defaulted),
  };
  static constexpr rec::RecordDesc desc{"BothKinds", fields};
  return desc;
}

TEST(FrameSchemas, ClipDeviceKindKeepsItsNameBesideAnotherOfTheSameName) {
  const json s = rec::root_schema<BothKinds>();
  EXPECT_EQ(s["properties"]["clip_kind"]["$ref"], "#/$defs/DeviceKind");
  EXPECT_EQ(s["properties"]["shot_kind"]["$ref"], "#/$defs/DeviceKind2");
  // Five entries prove that the plain name went to the clip's enum; the other has a single value.
  EXPECT_EQ(s["$defs"]["DeviceKind"]["oneOf"].size(), 5u);
  EXPECT_EQ(s["$defs"]["DeviceKind"]["description"], "Which device a video plays on.");
}

TEST(FinishTypes, ListsEveryDescribedTypeOnce) {
  std::set<std::string_view> names;
  for (const rec::TypeOps* o : clip::finish_types()) {
    // The name sits in a different descriptor for each kind, and the last branch below takes
    // whatever is left as a variant, so the kind has to be checked first.
    ASSERT_TRUE(o->kind == rec::Kind::Record || o->kind == rec::Kind::Enum ||
                o->kind == rec::Kind::Variant);
    const std::string_view name = o->kind == rec::Kind::Record ? o->record().name
                                  : o->kind == rec::Kind::Enum ? o->enumeration().name
                                                               : o->variant().name;
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  // An exact count, so adding a type to the list or removing one means changing this number too.
  EXPECT_EQ(names.size(), 38u);
  for (std::string_view n : {"ColorGrade", "ClipTransition", "TransitionSound", "LensChange",
                             "FrameStyle", "ContentFit", "BackdropKey", "TransitionSoundInfo"})
    EXPECT_TRUE(names.contains(n)) << n;
}

}  // namespace model_frame_test
