/*
 * Checks the lens and privacy records of a clip: their JSON forms, their validation and the box a
 * find covers at a given time. Reading goes through three sources, text, a JSON tree and buffered
 * content, and the helpers compare what each one gives. Fixture files pin the written bytes, and
 * golden files pin the schemas. Lens changes get tests of their own because a null source means
 * removal while a missing one means no change. Tests that need files find them under the test
 * source directory.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/clip/privacy.hpp"
#include "qm/core/rec/api.hpp"
#include "rec/messages.hpp"
#include "support/rec_test_support.hpp"

namespace {

using namespace qm_test;

namespace rec = qm_core::rec;
namespace clip = qm_core::model::clip;
using json = nlohmann::json;
using qm_core::Time;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Opens in binary mode so that line endings reach the comparison unchanged. One final newline is
// dropped, because the writer's text ends without one. A file that can't be opened records a
// failure and gives an empty string, so the caller goes on and fails too.
std::string test_file(const std::string& folder, const std::string& name) {
  const auto path = std::filesystem::path(QM_TEST_SOURCE_DIR) / folder / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Takes one value through both directions: the fixture must read as the value, and the value must
// write back as the same bytes. The tree form has a second file, since a JSON tree sorts its keys
// while text keeps declaration order.
template <class T>
void check_fixture(const std::string& name, const T& expected) {
  SCOPED_TRACE(name);
  const std::string pretty = test_file("fixtures", name + ".json");
  EXPECT_EQ(read_same<T>(pretty), expected);
  EXPECT_EQ(rec::to_text(expected, rec::Style::pretty), pretty);
  const json tree = rec::to_tree(expected);
  EXPECT_EQ(rec::dump_json(tree, rec::Style::pretty), test_file("fixtures", name + ".tree.json"));
  auto back = rec::from_tree<T>(tree);
  // Fatal, because the next line dereferences the result.
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, expected);
}

// Compares parsed JSON, so the golden file's layout doesn't matter. On failure the full schema is
// printed in pretty form, ready to compare with the file.
void expect_golden(const json& schema, const std::string& name) {
  auto golden = rec::parse_json(test_file("golden", name + ".schema.json"));
  ASSERT_TRUE(golden) << golden.error().message;
  EXPECT_TRUE(rec::json_equal(schema, *golden)) << rec::dump_json(schema, rec::Style::pretty);
}

// Times are in microseconds: 1000000 is one second.
clip::PrivacyKey key(std::int64_t t, float x, float y, float w, float h) {
  return clip::PrivacyKey{Time::from_us(t), x, y, w, h};
}

// Frost, ring, follow_cursor, source, line and tint are all set because a default lens doesn't
// write them; without that the fixture would not cover those keys.
TEST(LensFixture, EveryFieldFromEverySourceAndBack) {
  clip::Lens lens;
  lens.look = clip::LensLook::loupe;
  lens.zoom = 2.4f, lens.edge = 0.14f, lens.refraction = 0.45f, lens.dispersion = 0.2f;
  lens.reflection = 0.3f, lens.highlight = 0.55f, lens.light_angle = -30, lens.shadow = 0.5f;
  lens.frost = 0.25f, lens.ring = clip::LensRing::metal, lens.follow_cursor = true;
  lens.source = std::array<float, 2>{0.25f, 0.75f};
  lens.line = true;
  lens.tint = clip::LensTint{"#8EC5FF", 0.3f};
  check_fixture("lens", lens);
}

// The two finds differ in the parts that could be lost: switched on and off, several keys and one
// key, and labels with multi-byte bullets. The style of 16 with pixelation differs from the
// default of 28 without it.
TEST(ClipPrivacyFixture, EveryFieldFromEverySourceAndBack) {
  clip::PrivacyFind email{*rec::Uuid::parse("3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b"),
                          clip::FindKind::email,
                          "m•••@e••••••.com",
                          true,
                          {key(0, 0.1f, 0.1f, 0.2f, 0.1f), key(1000000, 0.5f, 0.2f, 0.2f, 0.1f)}};
  clip::PrivacyFind api_key{*rec::Uuid::parse("9e8d7c6b-5a49-4382-b1a0-f9e8d7c6b5a4"),
                            clip::FindKind::key,
                            "sk-••••••••",
                            false,
                            {key(2500000, 0, 0.875f, 1, 0.125f)}};
  check_fixture("clip_privacy", clip::ClipPrivacy{{email, api_key}, clip::Privacy{16, true}});
}

// ---- lens ----

TEST(Lens, DefaultsAreLeftOutAndReadBack) {
  const clip::Lens lens;  // the clear look
  const std::string text = rec::to_text(lens);
  // Nine keys are always written, even at their defaults. The other members appear only when they
  // are set.
  EXPECT_EQ(text, R"({"look":"clear","zoom":2.0,"edge":0.22,"refraction":0.55,"dispersion":0.3,)"
                  R"("reflection":0.35,"highlight":0.55,"light_angle":-45.0,"shadow":0.5})");
  EXPECT_EQ(read_same<clip::Lens>(text), lens);

  // Leaves out look and light_angle, the two always-written keys that the reader can fill in
  // itself.
  const auto bare = read_same<clip::Lens>(
      R"({"zoom":3,"edge":0.1,"refraction":0.2,"dispersion":0.3,"reflection":0.4,)"
      R"("highlight":0.5,"shadow":0.6})");
  EXPECT_EQ(bare.look, clip::LensLook::clear);
  EXPECT_EQ(bare.light_angle, -45.0f);
  EXPECT_EQ(bare.ring, clip::LensRing::none);
  EXPECT_FALSE(bare.source || bare.tint);

  // Removes one key at a time from a complete lens, so the error can only concern that key. Look
  // and light_angle are missing from the list because they have reading defaults.
  for (const char* key :
       {"zoom", "edge", "refraction", "dispersion", "reflection", "highlight", "shadow"}) {
    json j = json::parse(text);
    j.erase(key);
    expect_error<clip::Lens>(j.dump(), "missing field `" + std::string(key) + "`");
  }
}

// The test is equality with zero: -0.0 equals 0 and is dropped, while NaN equals nothing and is
// written as null.
TEST(Lens, FrostIsLeftOutAtZeroButNaNIsWritten) {
  clip::Lens lens;
  lens.frost = -0.0f;
  EXPECT_EQ(rec::to_text(lens).find("frost"), std::string::npos);
  lens.frost = kNaN;
  EXPECT_NE(rec::to_text(lens).find(R"("frost":null)"), std::string::npos);
  EXPECT_TRUE(rec::to_tree(lens)["frost"].is_null());
  lens.frost = 0.7f;
  lens.ring = clip::LensRing::metal;
  // The closing brace in the pattern matters: it proves that no unset member follows the ring.
  EXPECT_NE(rec::to_text(lens).find(R"("frost":0.7,"ring":"metal"})"), std::string::npos);
}

// The head stops right after the source key, so each case supplies only the value and the closing
// brace. Null reads as no source, but a list of one number or a bare number is refused.
TEST(Lens, SourceIsExactlyTwoNumbers) {
  const std::string head =
      R"({"zoom":2,"edge":0.2,"refraction":0.5,"dispersion":0.3,"reflection":0.3,)"
      R"("highlight":0.5,"shadow":0.5,"source":)";
  EXPECT_EQ(read_same<clip::Lens>(head + "[0.5,0.25]}").source,
            (std::array<float, 2>{0.5f, 0.25f}));
  EXPECT_EQ(read_same<clip::Lens>(head + "null}").source, std::nullopt);
  expect_error<clip::Lens>(head + "[0.5]}", "invalid length 1, expected an array of length 2");
  expect_error<clip::Lens>(head + "0.5}",
                           "invalid type: floating point `0.5`, expected an array of length 2");
}

// Each case changes a default lens, which passes by itself. Limits are inclusive, and NaN fails
// every range. The order of checks shows where two values are wrong: edge is reported before zoom,
// and the tint amount before the tint colour. The light angle and the source only have to be
// finite, so 720 degrees and a point off the canvas at 2.5, -1 both pass.
TEST(LensValidate, FirstValueOutOfRange) {
  using Set = std::function<void(clip::Lens&)>;
  struct Case {
    Set set;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {[](auto&) {}, std::nullopt},
      {[](auto& l) { l.zoom = 1; }, std::nullopt},
      {[](auto& l) { l.zoom = 4; }, std::nullopt},
      {[](auto& l) { l.zoom = 0.99f; }, "zoom must be 1–4"},
      {[](auto& l) { l.zoom = 4.01f; }, "zoom must be 1–4"},
      {[](auto& l) { l.zoom = kNaN; }, "zoom must be 1–4"},
      {[](auto& l) { l.edge = 1.0f; }, std::nullopt},
      {[](auto& l) { l.edge = 1.0001f; }, "edge must be 0–1"},
      {[](auto& l) { l.edge = 2, l.zoom = 9; }, "edge must be 0–1"},
      {[](auto& l) { l.refraction = -0.1f; }, "refraction must be 0–1"},
      {[](auto& l) { l.dispersion = kInf; }, "dispersion must be 0–1"},
      {[](auto& l) { l.reflection = 1.5f; }, "reflection must be 0–1"},
      {[](auto& l) { l.highlight = -kInf; }, "highlight must be 0–1"},
      {[](auto& l) { l.shadow = kNaN; }, "shadow must be 0–1"},
      {[](auto& l) { l.frost = 1.1f; }, "frost must be 0–1"},
      {[](auto& l) { l.light_angle = kInf; }, "light_angle must be a number of degrees"},
      {[](auto& l) { l.light_angle = 720; }, std::nullopt},
      {[](auto& l) { l.source = std::array<float, 2>{2.5f, -1}; }, std::nullopt},
      {[](auto& l) { l.source = std::array<float, 2>{0.5f, kNaN}; },
       "source must be a point of the canvas"},
      {[](auto& l) { l.tint = clip::LensTint{"blue", 1.5f}; }, "tint_amount must be 0–1"},
      {[](auto& l) { l.tint = clip::LensTint{"#8ec5ff", 0.3f}; }, std::nullopt},
      {[](auto& l) { l.tint = clip::LensTint{"#8EC5FFAA", 0.3f}; },
       "tint must be a colour \"#RRGGBB\""},
      {[](auto& l) { l.tint = clip::LensTint{"#8EC5FF", kNaN}; }, "tint_amount must be 0–1"},
  };
  for (const Case& c : cases) {
    // A fresh lens for each case keeps an earlier change from leaking into the next.
    clip::Lens lens;
    c.set(lens);
    EXPECT_EQ(lens.validate(), c.message) << (c.message ? *c.message : "passes");
  }
}

// Each pair of digits is divided by 255, so FF8000 gives 1, 128/255 and 0. The length is counted
// in bytes: the case ending in \xC3\xA9 has seven bytes and fails on the digits, not on the
// length. A plus sign is refused too, although many number parsers would take it.
TEST(ParseHexRgb, SevenBytesHashAndSixHexDigits) {
  using Rgb = std::optional<std::array<float, 3>>;
  struct Case {
    std::string_view text;
    Rgb rgb;
  };
  const Rgb orange = std::array<float, 3>{1, 128 / 255.0f, 0};
  const Case cases[] = {
      {"#FF8000", orange},
      {"#ff8000", orange},
      {"#000000", std::array<float, 3>{0, 0, 0}},
      {"FF8000", std::nullopt},
      {"#FF800", std::nullopt},
      {"#FF8000 ", std::nullopt},
      {"#F80", std::nullopt},
      {"#FF8000AA", std::nullopt},
      {"#+F8000", std::nullopt},
      {"#FF80G0", std::nullopt},
      {"#FF80\xC3\xA9", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(clip::parse_hex_rgb(c.text), c.rgb) << c.text;
}

// A change to a lens field's name, default or description shows up as a difference from the file.
TEST(LensSchema, MatchesTheGoldenFile) { expect_golden(rec::root_schema<clip::Lens>(), "lens"); }

// ---- lens change ----

TEST(LensChange, SourceKeepsThreeStatesAndOtherNullsAreAbsent) {
  // A null ring is treated as if the key were missing, so it vanishes when the change is written
  // again.
  const auto absent = read_same<clip::LensChange>(R"({"zoom":2.5,"ring":null})");
  EXPECT_EQ(absent.zoom, 2.5f);
  EXPECT_EQ(absent.ring, std::nullopt);
  EXPECT_EQ(absent.source, std::nullopt);
  EXPECT_EQ(rec::to_text(absent), R"({"zoom":2.5})");

  const auto set = read_same<clip::LensChange>(R"({"source":[0.2,0.3],"tint":"#8ec5ff"})");
  // The source is an optional inside an optional. The outer one says whether the key was present,
  // the inner one whether it held a point, so both must be tested before the double dereference.
  ASSERT_TRUE(set.source && *set.source);
  EXPECT_EQ(**set.source, (std::array<float, 2>{0.2f, 0.3f}));
  EXPECT_EQ(rec::to_text(set), R"({"source":[0.2,0.3],"tint":"#8ec5ff"})");
}

// Needs the engine to keep a present null apart from an absent key (three-way field).
TEST(LensChange, NullSourceRemovesTheSpot) {
  const auto removed = read_same<clip::LensChange>(R"({"source":null})");
  ASSERT_TRUE(removed.source.has_value());
  // Present on the outside and empty inside is the state that means removal. Writing must give the
  // null back, or a saved change would no longer remove anything.
  EXPECT_FALSE(removed.source->has_value());
  EXPECT_EQ(rec::to_text(removed), R"({"source":null})");
}

TEST(LensChange, RepeatedKeyAndWrongKinds) {
  // A tree holds each key once (the last), so only text and content see the repeat.
  Reads<clip::LensChange> twice = read_all<clip::LensChange>(R"({"zoom":2,"zoom":3})");
  // Column 16 is the closing quote of the second key: the reader stops there, before it looks at
  // the value 3. Buffered content has no position to report.
  ASSERT_FALSE(twice.text || twice.content);
  EXPECT_EQ(twice.text.error().message, "duplicate field `zoom` at line 1 column 16");
  EXPECT_EQ(twice.content.error().message, "duplicate field `zoom`");
  EXPECT_EQ(twice.tree->zoom, 3.0f);
  // The null pointer is there only for its type, which picks the description of the right
  // enumeration. The expected message is built from that description, so a new ring value doesn't
  // break this test.
  expect_error<clip::LensChange>(
      R"({"ring":"gold"})",
      rec::msg::unknown_enum_value("gold",
                                   clip::describe(static_cast<const clip::LensRing*>(nullptr))));
  expect_error<clip::LensChange>(R"({"tint":5})", "invalid type: integer `5`, expected a string");
  const json schema = rec::root_schema<clip::LensChange>();
  EXPECT_FALSE(schema.contains("required"));
  // An inline type lists null beside its own type name, while a referenced enumeration needs anyOf
  // to allow null.
  EXPECT_EQ(schema["properties"]["source"]["type"], json::parse(R"(["array","null"])"));
  EXPECT_EQ(schema["properties"]["ring"]["anyOf"][0]["$ref"], "#/$defs/LensRing");
}

// ---- privacy ----

TEST(PrivacyFind, AFindWithoutIdGetsAFreshOne) {
  // The id is made while reading, so the three sources give three different finds from the same
  // text. That is why this test calls read_all and looks at each result by itself instead of
  // comparing them.
  constexpr std::string_view text = R"({"kind":"email","keys":[]})";
  Reads<clip::PrivacyFind> r = read_all<clip::PrivacyFind>(text);
  ASSERT_TRUE(r.text && r.tree && r.content);
  for (const clip::PrivacyFind* f : {&*r.text, &*r.tree, &*r.content}) {
    EXPECT_FALSE(f->id.is_nil());
    // The upper four bits of byte 6 hold a UUID's version, and 4 means random.
    EXPECT_EQ(f->id.bytes[6] >> 4, 4) << "version 4";
    EXPECT_EQ(f->kind, clip::FindKind::email);
    EXPECT_EQ(f->label, "");
    EXPECT_TRUE(f->on);
    EXPECT_TRUE(f->keys.empty());
  }
  EXPECT_NE(r.text->id, r.tree->id);
  EXPECT_NE(r.tree->id, r.content->id);

  // A given id is kept in any of its forms and written hyphenated in lower case.
  const auto upper = read_same<clip::PrivacyFind>(
      R"({"id":"{3F2A1B4C-5D6E-4F70-8A9B-0C1D2E3F4A5B}","kind":"phone","keys":[]})");
  EXPECT_EQ(rec::to_text(upper),
            R"({"id":"3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b","kind":"phone","label":"","on":true,)"
            R"("keys":[]})");
}

// The names are case-sensitive, so Email is not email. The id may be missing, but a number in its
// place is an error, and a find must name its keys even when the list is empty.
TEST(PrivacyFind, ReaderRefusals) {
  expect_error<clip::PrivacyFind>(R"({"keys":[]})", "missing field `kind`");
  expect_error<clip::PrivacyFind>(R"({"kind":"card"})", "missing field `keys`");
  expect_error<clip::PrivacyFind>(
      R"({"kind":"Email","keys":[]})",
      rec::msg::unknown_enum_value("Email",
                                   clip::describe(static_cast<const clip::FindKind*>(nullptr))));
  expect_error<clip::PrivacyFind>(R"({"id":7,"kind":"card","keys":[]})",
                                  "invalid type: integer `7`, expected a formatted UUID string");
  expect_error<clip::PrivacyKey>(R"({"t":0,"x":0,"y":0,"w":0})", "missing field `h`");
  expect_error<clip::PrivacyKey>(R"({"t":0.5,"x":0,"y":0,"w":0,"h":0})",
                                 "invalid type: floating point `0.5`, expected i64");
  expect_error<clip::ClipPrivacy>("{}", "missing field `finds`");
}

TEST(ClipPrivacy, StyleDefaultsToA28PxBlur) {
  // An absent style becomes a complete one, and it is written out afterwards. Reading and writing
  // an old document therefore adds the style key to it.
  const auto p = read_same<clip::ClipPrivacy>(R"({"finds":[]})");
  EXPECT_TRUE(p.finds.empty());
  EXPECT_EQ(p.style, (clip::Privacy{28, false}));
  EXPECT_EQ(rec::to_text(p), R"({"finds":[],"style":{"amount":28.0,"pixelate":false}})");
  EXPECT_EQ(read_same<clip::Privacy>("{}"), (clip::Privacy{28, false}));
  // Giving one member keeps the default for the other: the amount stays 28.
  EXPECT_EQ(read_same<clip::Privacy>(R"({"pixelate":true})"), (clip::Privacy{28, true}));
  EXPECT_EQ(rec::to_text(clip::Privacy{}), R"({"amount":28.0,"pixelate":false})");
}

TEST(PrivacySchemas, MatchTheGoldenFileWithTheRandomIdMasked) {
  json schema = rec::root_schema<clip::ClipPrivacy>();
  // A reference into the schema, so the assignment below changes the schema itself. Looking up a
  // missing key here would create a null, which the string check then catches.
  json& id_default = schema["$defs"]["PrivacyFind"]["properties"]["id"]["default"];
  ASSERT_TRUE(id_default.is_string()) << schema.dump();
  EXPECT_TRUE(rec::Uuid::parse(id_default.get<std::string>()).has_value());
  // The default id is random, so no file could hold it. It is first checked to be a real UUID and
  // then replaced by the fixed text stored in the golden file.
  id_default = "<fresh random UUID>";
  expect_golden(schema, "clip_privacy");

  // Made afresh with each schema.
  EXPECT_NE(rec::root_schema<clip::PrivacyFind>()["properties"]["id"]["default"],
            rec::root_schema<clip::PrivacyFind>()["properties"]["id"]["default"]);
  const json privacy = rec::root_schema<clip::Privacy>();
  EXPECT_FALSE(privacy.contains("required"));
}

// Between two keys the box is the union of both, not an interpolation, so the moving content stays
// covered at any speed. The first case joins x 0.1–0.3 with 0.5–0.7 and y 0.1–0.2 with 0.2–0.3,
// giving x 0.1, y 0.1, width 0.6 and height 0.2. Exactly on a key only that key's box counts, and
// outside the first and last key there is none.
TEST(PrivacyFindBoxAt, BoxesCoverTheWholeMoveBetweenKeys) {
  using Box = std::optional<std::array<float, 4>>;
  const auto find = [](std::vector<clip::PrivacyKey> keys) {
    clip::PrivacyFind f;
    f.keys = std::move(keys);
    return f;
  };
  const clip::PrivacyFind two =
      find({key(0, 0.1f, 0.1f, 0.2f, 0.1f), key(1000000, 0.5f, 0.2f, 0.2f, 0.1f)});
  const clip::PrivacyFind one = find({key(5, 0.3f, 0.4f, 0.1f, 0.2f)});
  // Keys sharing a time: the last of them counts, before and after.
  const clip::PrivacyFind same = find({key(0, 0, 0, 0.1f, 0.1f), key(10, 0.2f, 0, 0.1f, 0.1f),
                                       key(10, 0.4f, 0, 0.1f, 0.1f), key(20, 0.6f, 0, 0.1f, 0.1f)});
  // The x of the first key is NaN, so the second key alone decides the left edge of 0.5 and the
  // right edge of 0.6.
  const clip::PrivacyFind nan = find({key(0, kNaN, 0, 0.1f, 0.1f), key(10, 0.5f, 0, 0.1f, 0.1f)});
  struct Case {
    const char* name;
    // A reference, so the named finds aren't copied. The temporary in the case without keys lives
    // as long as the array, because brace initialisation of an aggregate extends its life.
    const clip::PrivacyFind& find;
    std::int64_t t;
    Box box;
  };
  const Case cases[] = {
      {"between", two, 500000, std::array<float, 4>{0.1f, 0.1f, 0.6f, 0.2f}},
      {"just after the first", two, 1, std::array<float, 4>{0.1f, 0.1f, 0.6f, 0.2f}},
      {"at the first", two, 0, std::array<float, 4>{0.1f, 0.1f, 0.2f, 0.1f}},
      {"at the last", two, 1000000, std::array<float, 4>{0.5f, 0.2f, 0.2f, 0.1f}},
      {"after the last", two, 1000001, std::nullopt},
      {"before the first", two, -1, std::nullopt},
      {"one key at its time", one, 5, std::array<float, 4>{0.3f, 0.4f, 0.1f, 0.2f}},
      {"one key before", one, 4, std::nullopt},
      {"one key after", one, 6, std::nullopt},
      {"no keys", find({}), 0, std::nullopt},
      {"shared time", same, 10, std::array<float, 4>{0.4f, 0, 0.1f, 0.1f}},
      {"before a shared time", same, 5, std::array<float, 4>{0, 0, 0.3f, 0.1f}},
      {"after a shared time", same, 15, std::array<float, 4>{0.4f, 0, 0.3f, 0.1f}},
      {"NaN takes the other", nan, 5, std::array<float, 4>{0.5f, 0, 0.1f, 0.1f}},
  };
  for (const Case& c : cases) {
    const Box got = c.find.box_at(Time::from_us(c.t));
    // Once both sides agree on having a box, the dereferences below are valid for both.
    ASSERT_EQ(got.has_value(), c.box.has_value()) << c.name;
    if (!got) continue;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR((*got)[i], (*c.box)[i], 1e-6f) << c.name;
  }
}

}  // namespace
