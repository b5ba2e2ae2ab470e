/*
 * Runs JSON texts through the `rec` reader and compares the values, or the exact error message
 * with its line and column. The types at the top each pair a C++ record, enumeration or variant
 * with a `describe` overload, whose static tables tell `rec::from_text` which keys, names and
 * alternatives to accept. `outcome` reduces a read to "ok" or its error text, and
 * `expect_outcomes` runs tables of such cases. Other tests call `from_text` directly to inspect
 * values, or `parse_json` and `parse_content` for untyped trees. The tests share no mutable state,
 * so their order does not matter.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qm/core/rec/api.hpp"

namespace rec_text_reader_test {

namespace rec = qm_core::rec;
using json = nlohmann::json;

// ---- test records ----

struct Point {
  // The order here is matched by the descriptor below, and the array form depends on the
  // descriptor's order: `[1, 2, "l", ["t"]]` fills x, y, label and tags in turn.
  float x = 0;
  float y = 0;
  std::optional<std::string> label;
  std::vector<std::string> tags;
};
// The pointer parameter is unnamed and serves just to select the overload by type, so no Point
// object is needed to ask for its description.
const rec::RecordDesc& describe(const Point*) {
  // The three field kinds behave differently on absent and null keys. Required: absent is "missing
  // field". Defaulted: absent is accepted, but null is still a type error, as `"tags":null` shows.
  // Optional: both absent and null give none.
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Point::x>("x", rec::required),
      rec::field<&Point::y>("y", rec::defaulted),
      rec::field<&Point::label>("label", rec::optional),
      rec::field<&Point::tags>("tags", rec::defaulted),
  };
  // The descriptor must be static because the function returns a reference to it; a plain local
  // would be gone by the time the caller reads it.
  static constexpr rec::RecordDesc d{"Point", f};
  return d;
}

// A defaulted field ahead of a required one.
struct Pair2 {
  // The order matters to the array form: with `[]` the reader passes over `a` and reports length
  // 1, the position of `b`, not 0.
  std::int32_t a = 4;
  std::int32_t b = 0;
};
const rec::RecordDesc& describe(const Pair2*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Pair2::a>("a", rec::defaulted),
                                         rec::field<&Pair2::b>("b", rec::required)};
  static constexpr rec::RecordDesc d{"Pair2", f};
  return d;
}

// The initialiser of `nick` is deliberately not empty, so a test can tell "set to none by the
// reader" from "left untouched".
struct Named {
  std::string name;
  std::optional<std::string> nick = "n";
};
const rec::RecordDesc& describe(const Named*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Named::name>("name", rec::required),
                                         rec::field<&Named::nick>("nick", rec::optional)};
  static constexpr rec::RecordDesc d{"Named", f};
  return d;
}

// Both fields are defaulted, so `{}` lacks nothing and the failures in the tests come from unknown
// keys alone.
struct Strict {
  std::int32_t a = 0;
  std::int32_t b = 0;
};
const rec::RecordDesc& describe(const Strict*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Strict::a>("a", rec::defaulted),
                                         rec::field<&Strict::b>("b", rec::defaulted)};
  // `record_strict` turns an unknown key into an error that lists the known ones; a record without
  // the flag, such as Point, skips it. The two empty braces fill parameters this test does not
  // use.
  static constexpr rec::RecordDesc d{"Strict", f, {}, {}, rec::record_strict};
  return d;
}

// Each initialiser differs from the type's own zero or empty value, so a field the text omitted
// can be seen to hold the record's default.
struct WholeDefault {
  std::int32_t a = 5;
  std::optional<std::int32_t> b = 3;
  std::string c = "c";
};
const rec::RecordDesc& describe(const WholeDefault*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&WholeDefault::a>("a", rec::required),
                                         rec::field<&WholeDefault::b>("b", rec::optional),
                                         rec::field<&WholeDefault::c>("c", rec::required)};
  // `record_whole_default` lets absent keys keep the initialisers, even for fields marked
  // required. With it `{}` reads as a=5, b=3, c="c", while a record without it would report a
  // missing field.
  static constexpr rec::RecordDesc d{"WholeDefault", f, {}, {}, rec::record_whole_default};
  return d;
}

// The value 9 in `hidden` is a marker: a test that still finds 9 knows the reader did not write
// the field.
struct Skipper {
  std::int32_t a = 0;
  std::int32_t hidden = 9;
  std::int32_t b = 2;
};
const rec::RecordDesc& describe(const Skipper*) {
  // The skipped field sits between the two others on purpose. In the array form `[1,5]` the 5 must
  // land in `b`, and error texts speak of 2 elements although three fields are listed.
  static constexpr rec::FieldDesc f[] = {rec::field<&Skipper::a>("a", rec::required),
                                         rec::field<&Skipper::hidden>("hidden", rec::skipped),
                                         rec::field<&Skipper::b>("b", rec::defaulted)};
  static constexpr rec::RecordDesc d{"Skipper", f};
  return d;
}

// Has one field per kind of value the reader converts. No field is required, so a case can name a
// single key, such as `{"u16":65536}`, and get the error of that kind alone.
struct Kinds {
  bool b = false;
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  float f32 = 0;
  double f64 = 0;
  std::string s;
  rec::Uuid id;
  rec::JsonValue j;
  std::monostate unit;
  std::array<float, 2> arr{};
  // The pair is read from a JSON array of exactly two elements, for example `[3,"t"]`; an object
  // is refused.
  std::pair<std::uint32_t, std::string> tup;
  std::map<std::string, std::int32_t> m;
  std::optional<std::int32_t> opt;
  // Starts with two elements so that a test can tell replacing from appending: reading `[1]` must
  // leave one element, not three.
  std::vector<std::int32_t> list{7, 8};
  // The boxed record keeps its own rules. The key `boxed` may be absent, but `{"boxed":{}}` fails
  // because Point's `x` is required.
  rec::Box<Point> boxed;
};
// Field names equal the member names, and `opt` is the one entry marked optional; the others
// accept an absent key but refuse null, unless null is itself a value of the type, as for `j` and
// `unit`.
const rec::RecordDesc& describe(const Kinds*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Kinds::b>("b", rec::defaulted),
      rec::field<&Kinds::u8>("u8", rec::defaulted),
      rec::field<&Kinds::u16>("u16", rec::defaulted),
      rec::field<&Kinds::u32>("u32", rec::defaulted),
      rec::field<&Kinds::u64>("u64", rec::defaulted),
      rec::field<&Kinds::i32>("i32", rec::defaulted),
      rec::field<&Kinds::i64>("i64", rec::defaulted),
      rec::field<&Kinds::f32>("f32", rec::defaulted),
      rec::field<&Kinds::f64>("f64", rec::defaulted),
      rec::field<&Kinds::s>("s", rec::defaulted),
      rec::field<&Kinds::id>("id", rec::defaulted),
      rec::field<&Kinds::j>("j", rec::defaulted),
      rec::field<&Kinds::unit>("unit", rec::defaulted),
      rec::field<&Kinds::arr>("arr", rec::defaulted),
      rec::field<&Kinds::tup>("tup", rec::defaulted),
      rec::field<&Kinds::m>("m", rec::defaulted),
      rec::field<&Kinds::opt>("opt", rec::optional),
      rec::field<&Kinds::list>("list", rec::defaulted),
      rec::field<&Kinds::boxed>("boxed", rec::defaulted),
  };
  static constexpr rec::RecordDesc d{"Kinds", f};
  return d;
}

// The enumerators must stay in the same order as the names below, since the table pairs them by
// position and nothing else links `hide` to "hide".
enum class Backface { show, hide };
const rec::EnumDesc& describe(const Backface*) {
  static constexpr rec::EnumValue v[] = {{"show"}, {"hide"}};
  static constexpr rec::EnumDesc d = rec::enum_desc<Backface>("Backface", v);
  return d;
}

// The JSON names, such as "16:9", cannot be C++ identifiers, so only position ties them to the
// enumerators. Inserting a value in one list and not the other would shift the later ones; the
// read of "1.91:1" as `w1_91` guards this.
enum class PlateSize { automatic, w16_9, w1_91, w3_2, w4_3, w1_1, w4_5, w9_16 };
const rec::EnumDesc& describe(const PlateSize*) {
  static constexpr rec::EnumValue v[] = {{"auto"}, {"16:9"}, {"1.91:1"}, {"3:2"},
                                         {"4:3"},  {"1:1"},  {"4:5"},    {"9:16"}};
  static constexpr rec::EnumDesc d = rec::enum_desc<PlateSize>("PlateSize", v);
  return d;
}

// One field makes this the singular case of the error text: "with 1 element", where CubicBezier
// gives "with 4 elements".
struct SpringBounce {
  float bounce = 0;
};
const rec::RecordDesc& describe(const SpringBounce*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&SpringBounce::bounce>("bounce", rec::required)};
  // `record_variant` changes how errors name the record: "struct variant Easing::SpringBounce"
  // instead of "struct ...". The qualified name is printed as written here, so changing it changes
  // the expected messages.
  static constexpr rec::RecordDesc d{"Easing::SpringBounce", f, {}, {}, rec::record_variant};
  return d;
}

// Four fields of the same type make an order mistake visible: `[0.2,0,0,1]` must give x1=0.2 and
// y2=1.
struct CubicBezier {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
const rec::RecordDesc& describe(const CubicBezier*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&CubicBezier::x1>("x1", rec::required),
                                         rec::field<&CubicBezier::y1>("y1", rec::required),
                                         rec::field<&CubicBezier::x2>("x2", rec::required),
                                         rec::field<&CubicBezier::y2>("y2", rec::required)};
  static constexpr rec::RecordDesc d{"Easing::CubicBezier", f, {}, {}, rec::record_variant};
  return d;
}

// Deriving from std::variant gives a distinct type, which `describe` can be overloaded on. Three
// alternatives are the same type `rec::Unit`, so std::get by type would not compile for them, and
// the index is what tells "linear" (0) from "ease_in_out" (1) and "hold" (2).
struct Easing : std::variant<rec::Unit, rec::Unit, rec::Unit, SpringBounce, CubicBezier> {};
const rec::VariantDesc& describe(const Easing*) {
  // Entries follow the order of the variant's alternatives. The tests rely on it when they expect
  // index 3 for "spring_bounce" and 4 for "cubic_bezier".
  static constexpr rec::AltDesc a[] = {
      rec::unit_alt<rec::Unit>("linear"),
      rec::unit_alt<rec::Unit>("ease_in_out"),
      rec::unit_alt<rec::Unit>("hold"),
      rec::record_alt<SpringBounce>("spring_bounce"),
      rec::record_alt<CubicBezier>("cubic_bezier"),
  };
  // In the external form the name wraps the content, as in `{"cubic_bezier":[0.2,0,0,1]}`. A unit
  // alternative may also be its bare name, "linear", or `{"linear":null}`.
  static constexpr rec::VariantDesc d = rec::external<Easing>("Easing", a);
  return d;
}

// Only `face` is required, so the enumeration tests can give just that key, while the Easing tests
// prefix a fixed `"face":"show"` to stay valid.
struct Holder {
  Backface face = Backface::show;
  PlateSize plate = PlateSize::automatic;
  Easing ease;
};
const rec::RecordDesc& describe(const Holder*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Holder::face>("face", rec::required),
                                         rec::field<&Holder::plate>("plate", rec::defaulted),
                                         rec::field<&Holder::ease>("ease", rec::defaulted)};
  static constexpr rec::RecordDesc d{"Holder", f};
  return d;
}

// The single required field makes `{"type":"circle"}` the shortest text whose tag is good and
// whose content is not.
struct Circle {
  float r = 0;
};
const rec::RecordDesc& describe(const Circle*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Circle::r>("r", rec::required)};
  static constexpr rec::RecordDesc d{"Shape::Circle", f, {}, {}, rec::record_variant};
  return d;
}

struct Rect {
  float w = 0, h = 0;
};
const rec::RecordDesc& describe(const Rect*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Rect::w>("w", rec::required),
                                         rec::field<&Rect::h>("h", rec::required)};
  static constexpr rec::RecordDesc d{"Shape::Rect", f, {}, {}, rec::record_variant};
  return d;
}

// The third alternative carries no data, so the tests can check a tag that needs nothing else.
struct Shape : std::variant<Circle, Rect, rec::Unit> {};
const rec::VariantDesc& describe(const Shape*) {
  static constexpr rec::AltDesc a[] = {rec::record_alt<Circle>("circle"),
                                       rec::record_alt<Rect>("rect"),
                                       rec::unit_alt<rec::Unit>("none")};
  // In the internal form the tag is a key among the alternative's own fields:
  // `{"type":"rect","w":1,"h":2}`. The array form puts the tag first, `["rect",1,2]`.
  static constexpr rec::VariantDesc d = rec::internal<Shape>("Shape", "type", a);
  return d;
}

// Places a Shape inside another object with a field after it, so tests can see where an error in
// the Shape is placed and whether reading resumes correctly at `z`.
struct ShapeBox {
  Shape s;
  std::int32_t z = 0;
};
const rec::RecordDesc& describe(const ShapeBox*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&ShapeBox::s>("s", rec::required),
                                         rec::field<&ShapeBox::z>("z", rec::defaulted)};
  static constexpr rec::RecordDesc d{"ShapeBox", f};
  return d;
}

// `kind` has no key of its own. The tag and the fields of the Shape stand beside `name` and
// `hidden`, as in `{"name":"a","type":"rect","w":1,"h":2}`.
struct Layer {
  std::string name;
  bool hidden = false;
  Shape kind;
};
const rec::RecordDesc& describe(const Layer*) {
  // The flattened entry takes no name, since it receives the keys that the named fields do not
  // claim. It also removes the array form: a Layer given as `[...]` is a type error.
  static constexpr rec::FieldDesc f[] = {rec::field<&Layer::name>("name", rec::required),
                                         rec::field<&Layer::hidden>("hidden", rec::defaulted),
                                         rec::flatten<&Layer::kind>()};
  static constexpr rec::RecordDesc d{"Layer", f};
  return d;
}

struct Move {
  std::int32_t dx = 0;
};
const rec::RecordDesc& describe(const Move*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Move::dx>("dx", rec::required)};
  static constexpr rec::RecordDesc d{"Cmd::Move", f, {}, {}, rec::record_variant};
  return d;
}

// Covers the three kinds of content: a record, a bare string and none at all.
struct Cmd : std::variant<Move, std::string, rec::Unit> {};
const rec::VariantDesc& describe(const Cmd*) {
  static constexpr rec::AltDesc a[] = {rec::record_alt<Move>("move"),
                                       rec::newtype_alt<std::string>("rename"),
                                       rec::unit_alt<rec::Unit>("stop")};
  // In the adjacent form the tag and the content have separate keys:
  // `{"command":"move","args":{"dx":3}}`. The array form is the pair `["move",{"dx":3}]`.
  static constexpr rec::VariantDesc d = rec::adjacent<Cmd>("Cmd", "command", "args", a);
  return d;
}

// The order is part of the meaning, because the first alternative that reads wins and the text
// carries no tag. The names "count", "text" and "point" do not appear in the input.
struct Num : std::variant<std::uint32_t, std::string, Point> {};
const rec::VariantDesc& describe(const Num*) {
  static constexpr rec::AltDesc a[] = {rec::newtype_alt<std::uint32_t>("count"),
                                       rec::newtype_alt<std::string>("text"),
                                       rec::newtype_alt<Point>("point")};
  static constexpr rec::VariantDesc d = rec::untagged<Num>("Num", a);
  return d;
}

// Nests records and lists to any depth, to count the nesting budget.
struct Level {
  // A vector of the still incomplete Level is allowed for std::vector since C++17, which is what
  // lets the record contain itself.
  std::vector<Level> down;
  std::optional<Backface> face;
  std::optional<Easing> ease;
};
// No field is required, so `{"down":[...]}` is a complete record at any depth and a failure can
// only come from nesting.
const rec::RecordDesc& describe(const Level*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Level::down>("down", rec::defaulted),
                                         rec::field<&Level::face>("face", rec::optional),
                                         rec::field<&Level::ease>("ease", rec::optional)};
  static constexpr rec::RecordDesc d{"Level", f};
  return d;
}

// ---- helpers ----

// "ok" or the whole error text.
template <class T>
std::string outcome(std::string_view text) {
  // The result is tested as a boolean before `error()` is used. The message already ends in "at
  // line L column C", so comparing strings checks the position too.
  auto r = rec::from_text<T>(text);
  return r ? std::string("ok") : r.error().message;
}

// Reserves the full size first, as one caller asks for a million copies and the string would
// otherwise be moved repeatedly while growing.
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct Case {
  std::string text;
  std::string want;  // "ok" or the whole message
};

// T has to be named by the caller, since it cannot be deduced from the cases. EXPECT rather than
// ASSERT keeps going after a mismatch, so one run shows all the failing texts.
template <class T>
void expect_outcomes(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(outcome<T>(c.text), c.want) << "text: " << c.text;
}

// ---- syntax ----

TEST(TextReaderSyntax, MessagesAndPositions) {
  const std::vector<Case> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"[1]x", "trailing characters at line 1 column 4"},
      {"[1] ]", "trailing characters at line 1 column 5"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"@", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"1" + std::string(400, '0'), "number out of range at line 1 column 401"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {R"("a\qb")", "invalid escape at line 1 column 4"},
      {R"("a\)", "EOF while parsing a string at line 1 column 3"},
      {R"("\u12x4")", "invalid escape at line 1 column 7"},
      {R"("\u12)", "EOF while parsing a string at line 1 column 5"},
      {R"("\uD800")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\uD800\n")", "unexpected end of hex escape at line 1 column 9"},
      {R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"a\x01z\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nz\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
      {"[1,\n", "EOF while parsing a value at line 2 column 0"},
      {"\r\n\t[1]\r\n\t", "ok"},
  };
  // `parse_json` builds a tree without any record type, so these cases test the grammar alone.
  for (const auto& c : cases) {
    auto r = rec::parse_json(c.text);
    EXPECT_EQ(r ? std::string("ok") : r.error().message, c.want) << "text: " << c.text;
  }
  // The same texts fail the same way where a record is read and where content is buffered.
  auto r = rec::from_text<Kinds>(R"({"zz": [1 2]})");
  // ASSERT is needed here because the next line calls `error()`, which a successful result does
  // not have.
  ASSERT_FALSE(r);
  // Compares the whole ReadError, so the separate line and column members must agree with the
  // numbers inside the message. In `{"zz": [1 2]}` the 2 is the 11th byte.
  EXPECT_EQ(r.error(), (rec::ReadError{"expected `,` or `]` at line 1 column 11", 1, 11}));
  EXPECT_EQ(rec::parse_content(R"({"a":1,})").error().message, "trailing comma at line 1 column 8");
}

// Unknown keys are passed over by a separate routine whose messages differ in places: a trailing
// comma in a skipped list is "expected value", where a list that is read says "trailing comma".
// Each case has `"x":1` first, so a missing field cannot hide the result.
TEST(TextReaderSyntax, SkippedValuesMustBeWellFormed) {
  expect_outcomes<Point>({
      {R"({"x":1,"zz":{"a":[1,{"b":null}],"c":"\u00e9\"","d":-1.5e3}})", "ok"},
      {R"({"x":1,"zz":[1,]})", "expected value at line 1 column 16"},
      {R"({"x":1,"zz":{"a":1,}})", "key must be a string at line 1 column 20"},
      {R"({"x":1,"zz":[1 2]})", "expected `,` or `]` at line 1 column 16"},
      {R"({"x":1,"zz":{"a" 1}})", "expected `:` at line 1 column 18"},
      {R"({"x":1,"zz":[}]})", "expected value at line 1 column 14"},
      {R"({"x":1,"zz":nul})", "expected ident at line 1 column 16"},
      {R"({"x":1,"zz":01})", "invalid number at line 1 column 14"},
      {R"({"x":1,"zz":"\q"})", "invalid escape at line 1 column 15"},
      {R"({"x":1,"zz":[)", "EOF while parsing a list at line 1 column 13"},
      // Skipping neither converts numbers nor checks the contents of strings.
      {R"({"x":1,"zz":1e999})", "ok"},
      {"{\"x\":1,\"zz\":\"\xff\\uDC00\"}", "ok"},
  });
}

// ---- nesting budget ----

TEST(TextReaderNesting, BudgetOf128) {
  // The limit allows 127 open arrays or objects and fails on the bracket that would open the
  // 128th, so the error column equals 128 when the text is only brackets.
  EXPECT_TRUE(rec::parse_json(repeat("[", 127) + repeat("]", 127)));
  EXPECT_TRUE(rec::parse_json(repeat(R"({"a":)", 127) + "1" + repeat("}", 127)));
  // The closing brackets make the text well formed, so depth is the one thing that can fail.
  EXPECT_EQ(rec::parse_json(repeat("[", 128) + repeat("]", 128)).error().message,
            "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(rec::parse_content(repeat("[", 128) + repeat("]", 128)).error().message,
            "recursion limit exceeded at line 1 column 128");

  // Inside a record the record's own object counts: the Json value may open 126 more.
  EXPECT_EQ(outcome<Kinds>(R"({"j":)" + repeat("[", 126) + repeat("]", 126) + "}"), "ok");
  // `{"j":` is 5 bytes and its object is level 1, so the 127th bracket opens level 128: column 5 +
  // 127 = 132.
  EXPECT_EQ(outcome<Kinds>(R"({"j":)" + repeat("[", 200) + repeat("]", 200) + "}"),
            "recursion limit exceeded at line 1 column 132");

  // Skipping keeps its own count.
  EXPECT_EQ(outcome<Point>(R"({"zz":)" + repeat("[", 200) + repeat("]", 200) + R"(,"x":1})"), "ok");
  EXPECT_EQ(
      outcome<Point>(R"({"zz":)" + repeat(R"({"k":)", 200) + "0" + repeat("}", 200) + R"(,"x":1})"),
      "ok");
  // One closing bracket short: 6 bytes of `{"zz":`, 200 opening and 199 closing brackets make 405,
  // so the final `}` is found at column 406 where the list still wants `,` or `]`. This shows the
  // skipper matches brackets at a depth beyond the reading limit.
  EXPECT_EQ(outcome<Point>(R"({"zz":)" + repeat("[", 200) + repeat("]", 199) + "}"),
            "expected `,` or `]` at line 1 column 406");
  // Buffered keys of a flattened record count again.
  EXPECT_EQ(outcome<Layer>(R"({"name":"a","type":"none","zz":)" + repeat("[", 200) +
                           repeat("]", 200) + "}")
                .substr(0, 24),
            "recursion limit exceeded");
}

// An enumeration's one-key object takes one level, a data-carrying Easing value two.
TEST(TextReaderNesting, EnumerationObjectsCount) {
  // k levels of {"down":[ ... ]} around `inner`: 2k levels.
  auto nest = [](std::size_t k, std::string_view inner) {
    // Each repeated piece opens one object and one list and closes them in reverse order, so the
    // result is balanced for any k, and k = 0 gives `inner` alone.
    return repeat(R"({"down":[)", k) + std::string(inner) + repeat("]}", k);
  };
  // 2*62 + record + enum object = 126; with k = 63 the enum object is the 128th level.
  EXPECT_EQ(outcome<Level>(nest(62, R"({"face":{"hide":null}})")), "ok");
  // The plain string opens no object, so this stops at 2*63 + 1 = 127 levels and still fits. The
  // next case differs only in writing the same value as an object.
  EXPECT_EQ(outcome<Level>(nest(63, R"({"face":"hide"})")), "ok");
  // The first 24 characters are exactly "recursion limit exceeded"; cutting there leaves the
  // column out of the comparison.
  EXPECT_EQ(outcome<Level>(nest(63, R"({"face":{"hide":null}})")).substr(0, 24),
            "recursion limit exceeded");
  // A root list adds one: 1 + 2*61 + record + variant object + array = 126; k = 62 makes 128.
  const std::string ease = R"({"ease":{"cubic_bezier":[0,0,1,1]}})";
  // The array form is used for the content because it, too, takes a level; together with the
  // record and the variant's object, `ease` adds three.
  EXPECT_EQ(outcome<std::vector<Level>>("[" + nest(61, ease) + "]"), "ok");
  EXPECT_EQ(outcome<std::vector<Level>>("[" + nest(62, ease) + "]").substr(0, 24),
            "recursion limit exceeded");
}

// A reader that recursed once per bracket would need a million stack frames here and crash the
// process instead of returning an error, so a failure may show up as a crash of the whole test
// program.
TEST(TextReaderNesting, MillionNestedArraysDoNotOverflowTheStack) {
  const std::size_t n = 1'000'000;
  const std::string open = repeat("[", n);
  const std::string closed = open + repeat("]", n);
  // The brackets are not closed, yet the error is the depth and not the end of input, which shows
  // that reading stops at the 128th bracket.
  EXPECT_EQ(rec::parse_json(open).error().message, "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(outcome<std::vector<rec::JsonValue>>(closed),
            "recursion limit exceeded at line 1 column 128");
  // Skipping has no such limit, so it must get through the full million levels and then still find
  // the closing `}`.
  EXPECT_EQ(outcome<Point>(R"({"x":1,"zz":)" + closed + "}"), "ok");
  // `{"x":1,"zz":` is 12 bytes, and the input ends after n more, so the column is 12 + n.
  EXPECT_EQ(outcome<Point>(R"({"x":1,"zz":)" + open),
            "EOF while parsing a list at line 1 column " + std::to_string(12 + n));
}

// ---- records ----

TEST(TextReaderRecord, ObjectForm) {
  // The keys are out of declaration order with blanks around each token, to show that fields are
  // found by name and not by position.
  auto p = rec::from_text<Point>(R"( { "tags" : ["a","b"] , "y":2, "x" : 1 } )");
  // Stops the test on failure, because the lines below dereference `p`, which holds no value then.
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->x, 1);
  EXPECT_EQ(p->y, 2);
  EXPECT_FALSE(p->label);
  EXPECT_EQ(p->tags, (std::vector<std::string>{"a", "b"}));

  // A key written with an escape matches the plain key.
  p = rec::from_text<Point>(R"({"\u0078":5,"l\u0061bel":"q"})");
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->x, 5);
  EXPECT_EQ(p->label, "q");

  // Keys differing in case or by a space are unknown, and skipped.
  p = rec::from_text<Point>(R"({"X":9,"x ":9,"x":3,"zz":{"a":[1,{"b":null}]}})");
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->x, 3);

  // The null has to overwrite the initialiser "n"; a reader that merely left the member alone on
  // null would leave it set.
  auto n = rec::from_text<Named>(R"({"name":"a","nick":null})");
  ASSERT_TRUE(n);
  EXPECT_FALSE(n->nick);
  // An absent optional key is none whatever the initialiser says.
  n = rec::from_text<Named>(R"({"name":"a"})");
  ASSERT_TRUE(n);
  EXPECT_FALSE(n->nick);
}

TEST(TextReaderRecord, ObjectFormErrors) {
  // A missing field is reported at the closing `}`, once the whole object has been seen. A
  // duplicate is reported at the second key before its value is read, with the blanks after the
  // key already taken: `{"x":1,"x":1}` gives column 10, the closing quote, while `{"x": 1, "x" :
  // 2}` gives 13, one past it.
  expect_outcomes<Point>({
      {R"({"x":1,"x":1})", "duplicate field `x` at line 1 column 10"},
      {R"({"x": 1, "x" : 2})", "duplicate field `x` at line 1 column 13"},
      {R"({"y":1})", "missing field `x` at line 1 column 7"},
      {R"({"y":1 } )", "missing field `x` at line 1 column 8"},
      {R"({})", "missing field `x` at line 1 column 2"},
      {R"({"x":null})", "invalid type: null, expected f32 at line 1 column 9"},
      {R"({"x":1,"tags":null})", "invalid type: null, expected a sequence at line 1 column 18"},
      {R"({"x":1,"tags":["a",]})", "trailing comma at line 1 column 20"},
      {R"({"x":1,"tags":[1]})", "invalid type: integer `1`, expected a string at line 1 column 16"},
      {R"({"x":"1"})", "invalid type: string \"1\", expected f32 at line 1 column 8"},
      {"5", "invalid type: integer `5`, expected struct Point at line 1 column 1"},
      {R"("p")", "invalid type: string \"p\", expected struct Point at line 1 column 3"},
      {"null", "invalid type: null, expected struct Point at line 1 column 4"},
      {R"({"x":1} x)", "trailing characters at line 1 column 9"},
      {R"({"x":1,})", "trailing comma at line 1 column 8"},
      // The first error ends the read, before any missing field is looked for.
      {R"({"y":"a"})", "invalid type: string \"a\", expected f32 at line 1 column 8"},
  });
  // `name` has no default and is not optional, so null is a type error at the value, whereas
  // leaving the key out is reported at the end of the object.
  expect_outcomes<Named>({
      {R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
      {R"({"nick":"a"})", "missing field `name` at line 1 column 12"},
  });
}

TEST(TextReaderRecord, ArrayForm) {
  // Values are matched by the descriptor's order. The list covers all four fields, including the
  // optional and the defaulted ones.
  auto p = rec::from_text<Point>(R"([1, 2, "l", ["t"]])");
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->x, 1);
  EXPECT_EQ(p->y, 2);
  EXPECT_EQ(p->label, "l");
  EXPECT_EQ(p->tags, (std::vector<std::string>{"t"}));

  // For `[1]` the length is 2 and not 1: `x` is filled, `y` is defaulted and passed over, and
  // `label` at position 2 is the first one that must be given. `[1,2,null]` passes, as null fills
  // `label` and `tags` may be absent. A fifth element is called trailing characters, because the
  // reader expects the closing bracket there.
  expect_outcomes<Point>({
      {"[1,2,null]", "ok"},
      // `label` is optional without a default: its position must be filled.
      {"[1]", "invalid length 2, expected struct Point with 4 elements at line 1 column 3"},
      {"[ ]", "invalid length 0, expected struct Point with 4 elements at line 1 column 3"},
      {R"([1,2,"l",["t"],5])", "trailing characters at line 1 column 16"},
      {R"([1,2,"l",["t"],])", "trailing comma at line 1 column 16"},
      {R"([1,2,"l",["t"] 5])", "trailing characters at line 1 column 16"},
      {R"([1,2,"l",["t"])", "EOF while parsing a list at line 1 column 14"},
  });
  // Defaulted fields are passed over: the position is that of the first field without one.
  expect_outcomes<Pair2>({
      {"[]", "invalid length 1, expected struct Pair2 with 2 elements at line 1 column 2"},
      {"[1,2]", "ok"},
  });
  // Skipped fields are neither read nor counted.
  expect_outcomes<Skipper>({
      {"[1]", "ok"},
      {"[]", "invalid length 0, expected struct Skipper with 2 elements at line 1 column 2"},
      {"[1,2,3]", "trailing characters at line 1 column 6"},
  });
  // The 5 must go to `b`. If the skipped field took a position, `hidden` would become 5 instead.
  auto s = rec::from_text<Skipper>("[1,5]");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->a, 1);
  EXPECT_EQ(s->hidden, 9);
  EXPECT_EQ(s->b, 5);
}

TEST(TextReaderRecord, Flags) {
  // The unknown key is refused before its value is read. In `{"c" :2}` the blank after the key is
  // already taken, so the column is 5 and not 4.
  expect_outcomes<Strict>({
      {R"({"a":1,"b":2})", "ok"},
      {R"({"a":1,"c":2})", "unknown field `c`, expected `a` or `b` at line 1 column 10"},
      {R"({"c" :2})", "unknown field `c`, expected `a` or `b` at line 1 column 5"},
  });

  // `a` and `c` are required in the descriptor, so this succeeds only through the record's
  // whole-default flag.
  auto w = rec::from_text<WholeDefault>("{}");
  ASSERT_TRUE(w) << w.error().message;
  EXPECT_EQ(w->a, 5);
  EXPECT_EQ(w->b, 3);
  EXPECT_EQ(w->c, "c");
  // The same rule in the array form: one element is given, and the positions after it keep the
  // initialisers instead of raising "invalid length".
  w = rec::from_text<WholeDefault>("[1]");
  ASSERT_TRUE(w) << w.error().message;
  EXPECT_EQ(w->a, 1);
  // Here an absent optional field keeps its initialiser 3. Without the flag it would become none,
  // as the Named test shows.
  EXPECT_EQ(w->b, 3);
  // An explicit null still wins over the whole default: absent keeps 3, null gives none.
  w = rec::from_text<WholeDefault>(R"({"b":null})");
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->b);

  // A skipped field's key is an unknown key.
  auto s = rec::from_text<Skipper>(R"({"a":1,"hidden":4,"hidden":5})");
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->hidden, 9);
}

// ---- scalars and containers ----

TEST(TextReaderScalars, Numbers) {
  expect_outcomes<Kinds>({
      {R"({"u16":65535})", "ok"},
      {R"({"u16":65536})", "invalid value: integer `65536`, expected u16 at line 1 column 12"},
      {R"({"u16":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 9"},
      {R"({"u16":2.0})", "invalid type: floating point `2.0`, expected u16 at line 1 column 10"},
      {R"({"u16":-0})", "invalid type: floating point `-0.0`, expected u16 at line 1 column 9"},
      {R"({"u16":1e3})", "invalid type: floating point `1000.0`, expected u16 at line 1 column 10"},
      {R"({"u16":1.5})", "invalid type: floating point `1.5`, expected u16 at line 1 column 10"},
      {R"({"u16":"1"})", "invalid type: string \"1\", expected u16 at line 1 column 10"},
      {R"({"u16":true})", "invalid type: boolean `true`, expected u16 at line 1 column 11"},
      {R"({"u16":[1]})", "invalid type: sequence, expected u16 at line 1 column 7"},
      {R"({"u8":256})", "invalid value: integer `256`, expected u8 at line 1 column 9"},
      {R"({"u32":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 17"},
      {R"({"i32":-2147483648})", "ok"},
      {R"({"i32":-2147483649})",
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 18"},
      {R"({"i32":2147483648})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 17"},
      {R"({"i64":-9223372036854775808})", "ok"},
      {R"({"i64":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 26"},
      {R"({"u64":18446744073709551615})", "ok"},
      // Integers beyond 64 bits are floats.
      {R"({"u64":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 27"},
      {R"({"i64":-9223372036854775809})",
       "invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column 27"},
      {R"({"f64":1e400})", "number out of range at line 1 column 12"},
      {R"({"f32":"1"})", "invalid type: string \"1\", expected f32 at line 1 column 10"},
      {R"({"f64":null})", "invalid type: null, expected f64 at line 1 column 11"},
  });

  auto k =
      rec::from_text<Kinds>(R"({"f32":3.4028235e38,"f64":-0,"u64":18446744073709551615,"i64":-5})");
  ASSERT_TRUE(k) << k.error().message;
  // The decimal 3.4028235e38 is slightly off the exact maximum and must round to it rather than be
  // refused as out of range.
  EXPECT_EQ(k->f32, std::numeric_limits<float>::max());
  // Minus zero equals zero, so the comparison alone would not notice a lost sign; signbit does.
  EXPECT_TRUE(k->f64 == 0 && std::signbit(k->f64));
  EXPECT_EQ(k->u64, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(k->i64, -5);

  // One text with the value expected in each width. The two are listed separately because rounding
  // to float can give a different number from the double.
  struct FloatCase {
    const char* text;
    float f32;
    double f64;
  };
  // 16777217 is 2^24 + 1, which a float cannot hold, so it becomes 16777216 while the double keeps
  // it. `1e-400` shows that a number too small becomes zero without an error, unlike `1e400`,
  // which is out of range.
  const FloatCase floats[] = {
      {"16777217", 16777216.0f, 16777217.0},
      {"-3", -3.0f, -3.0},
      {"0.1", 0.1f, 0.1},
      {"-3.4028235e38", -std::numeric_limits<float>::max(), -3.4028235e38},
      {"1e-400", 0.0f, 0.0},
      {"123456789012345678901234567890", 1.2345679e29f, 1.2345678901234568e29},
      {"2.5E-3", 0.0025f, 0.0025},
  };
  for (const auto& c : floats) {
    // Puts the same number into both fields, so one read tests both conversions on identical
    // digits.
    const std::string text = std::string(R"({"f32":)") + c.text + R"(,"f64":)" + c.text + "}";
    auto r = rec::from_text<Kinds>(text);
    ASSERT_TRUE(r) << text << ": " << r.error().message;
    EXPECT_EQ(r->f32, c.f32) << c.text;
    EXPECT_EQ(r->f64, c.f64) << c.text;
  }
}

// Short decimals are converted without the full conversion; every decimal, short or not, must
// come out bit for bit as the C library's correctly rounded strtod gives it.
TEST(TextReaderScalars, DecimalsReadAsTheCLibraryReadsThem) {
  // Many entries sit at limits of exact double arithmetic. 1e22 is the largest power of ten a
  // double holds exactly, and 1e23 is just past it. 9007199254740993 is 2^53 + 1, midway between
  // two doubles, where the tie rule decides. The entries near 1e-308, 1e-324 and 1e308 are the
  // ends of the double range.
  const char* texts[] = {
      "0.1",
      "0.5",
      "-0.25",
      "123.456",
      "0.000123",
      "-0.0",
      "0.0",
      "0e5",
      "1e22",
      "1e23",
      "1.5e-22",
      "1.5e-23",
      "12345e-27",
      "9007199254740992.0",
      "9007199254740993.0",
      "9007199254740992e-22",
      "900719925474099.3",
      "0.30000000000000004",
      "3.141592653589793238",
      "1.00000000000000000000001",
      "2.2250738585072014e-308",
      "4.9e-324",
      "1.7976931348623157e308",
      "123456789.987654321",
      "5e-1",
      "1E+2",
      "0.0000000000000000000000001",
      "100000000000000000.5",
      "0.12345",
      "0.98765",
      "-15.123",
  };
  for (const char* t : texts) {
    // The whole text is a single number, which shows that `from_text` also reads a type that has
    // no descriptor in this test.
    auto r = rec::from_text<double>(t);
    ASSERT_TRUE(r) << t << ": " << r.error().message;
    // strtod takes its decimal point from the current C locale, so this comparison needs one that
    // uses ".", as the default "C" locale does.
    const double want = std::strtod(t, nullptr);
    // Compares the bytes instead of the values, since `==` would treat "-0.0" and "0.0" as equal.
    EXPECT_EQ(std::memcmp(&*r, &want, sizeof want), 0) << t << ": " << *r << " against " << want;
  }
}

TEST(TextReaderScalars, OtherKinds) {
  // The inner reason is taken from `Uuid::parse` itself, so this test fixes only the prefix and
  // the position the reader adds, not the wording of the UUID code.
  const std::string bad_uuid = "UUID parsing failed: " + rec::Uuid::parse("not-a-uuid").error();
  // For fixed-size kinds, too few elements is "invalid length" at the closing bracket, while too
  // many is "trailing characters" at the first extra one: `[1,2,3]` for an array of 2 fails on the
  // 3. A word that starts like a literal, such as `tru}`, is a syntax error and not a type error.
  expect_outcomes<Kinds>({
      {R"({"b":1})", "invalid type: integer `1`, expected a boolean at line 1 column 6"},
      {R"({"b":tru})", "expected ident at line 1 column 9"},
      {R"({"b":"true"})", "invalid type: string \"true\", expected a boolean at line 1 column 11"},
      {R"({"s":5})", "invalid type: integer `5`, expected a string at line 1 column 6"},
      {R"({"id":"not-a-uuid"})", bad_uuid + " at line 1 column 18"},
      {R"({"id":5})",
       "invalid type: integer `5`, expected a formatted UUID string at line 1 column 7"},
      {R"({"unit":{}})", "invalid type: map, expected unit at line 1 column 8"},
      {R"({"unit":nulL})", "expected ident at line 1 column 12"},
      {R"({"arr":[1]})", "invalid length 1, expected an array of length 2 at line 1 column 10"},
      {R"({"arr":[1,2,3]})", "trailing characters at line 1 column 13"},
      {R"({"arr":[1,2,]})", "trailing comma at line 1 column 13"},
      {R"({"arr":5})",
       "invalid type: integer `5`, expected an array of length 2 at line 1 column 8"},
      {R"({"tup":[1]})", "invalid length 1, expected a tuple of size 2 at line 1 column 10"},
      {R"({"tup":[1,"a",2]})", "trailing characters at line 1 column 15"},
      {R"({"tup":{}})", "invalid type: map, expected a tuple of size 2 at line 1 column 7"},
      {R"({"m":[]})", "invalid type: sequence, expected a map at line 1 column 5"},
      {R"({"m":{"a":"x"}})", "invalid type: string \"x\", expected i32 at line 1 column 13"},
      {R"({"opt":nul})", "expected ident at line 1 column 11"},
      {R"({"opt":1.5})", "invalid type: floating point `1.5`, expected i32 at line 1 column 10"},
      {R"({"boxed":{}})", "missing field `x` at line 1 column 11"},
  });

  // Reads most kinds in one object, so each value must also leave the text at the right place for
  // the next key. The map repeats "a" on purpose, and the UUID has braces and capital letters.
  auto k = rec::from_text<Kinds>(
      R"({"b":true,"s":"h\u00e9","id":"{00112233-4455-6677-8899-AABBCCDDEEFF}","unit":null,)"
      R"("j":{"k":[1,-2,0.5],"k2":null},"arr":[1,2.5],"tup":[3,"t"],"m":{"a":1,"b":2,"a":3},)"
      R"("opt":4,"list":[1],"boxed":{"x":6}})");
  ASSERT_TRUE(k) << k.error().message;
  EXPECT_TRUE(k->b);
  EXPECT_EQ(k->s, "h\xc3\xa9");
  // Braces and capitals are accepted on input, but the value is written back in the plain
  // lower-case form.
  EXPECT_EQ(k->id.to_string(), "00112233-4455-6677-8899-aabbccddeeff");
  EXPECT_EQ(k->j, rec::JsonValue(json::parse(R"({"k":[1,-2,0.5],"k2":null})")));
  EXPECT_EQ(k->arr, (std::array<float, 2>{1, 2.5f}));
  EXPECT_EQ(k->tup, (std::pair<std::uint32_t, std::string>{3, "t"}));
  // In a map the later value of a repeated key wins, so "a" is 3. A repeated field of a record is
  // an error instead.
  EXPECT_EQ(k->m, (std::map<std::string, std::int32_t>{{"a", 3}, {"b", 2}}));
  EXPECT_EQ(k->opt, 4);
  // A list read replaces the initial elements.
  EXPECT_EQ(k->list, (std::vector<std::int32_t>{1}));
  EXPECT_EQ(k->boxed->x, 6);

  // Null means different things by type: for `j` it is a value, a JSON null, while for `opt` it is
  // none. An empty list is read as such and clears the initial 7 and 8.
  k = rec::from_text<Kinds>(R"({"j":null,"opt":null,"list":[]})");
  ASSERT_TRUE(k);
  EXPECT_TRUE(k->j.is_null());
  EXPECT_FALSE(k->opt);
  EXPECT_TRUE(k->list.empty());
}

TEST(TextReaderScalars, Strings) {
  auto s = rec::from_text<std::string>(R"("a\"\\\/\b\f\n\r\t\u00e9\u20AC\ud83d\ude00z")");
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(*s, "a\"\\/\b\f\n\r\t\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z");
  // The same characters as raw bytes, which must come through unchanged, followed by a longer run
  // of plain text.
  s = rec::from_text<std::string>(
      "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 plain ascii run > 8 bytes\"");
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 plain ascii run > 8 bytes");

  // Ill-formed UTF-8 is reported once the string is complete.
  const char* bad[] = {
      "\xc3\x28",          // missing continuation
      "\xc0\x80",          // overlong
      "\xed\xa0\x80",      // encoded surrogate
      "\xf4\x90\x80\x80",  // beyond U+10FFFF
      "\xe2\x82",          // cut short
      "\x80",              // lone continuation
      "abcdefgh\xff",
  };
  for (const char* b : bad) {
    const std::string text = std::string(R"({"s":")") + b + R"("})";
    // The text ends in a quote and a brace, so size - 1 is the column of the closing quote: the
    // error is placed at the end of the string and not at the bad byte.
    EXPECT_EQ(outcome<Kinds>(text),
              "invalid unicode code point at line 1 column " + std::to_string(text.size() - 1))
        << text;
  }
  // An error inside the string comes first.
  EXPECT_EQ(outcome<Kinds>("{\"s\":\"\xff\\x\"}"), "invalid escape at line 1 column 9");
}

// Exercises length handling at a scale where copying per character or recursion would show. `text`
// and `k` stay alive while the later inputs are built, so the test needs at least 300 million
// bytes of memory at once.
TEST(TextReaderScalars, HundredMegabyteString) {
  const std::size_t n = 100'000'000;
  std::string text = R"({"s":")";
  text.append(n, 'a');
  text += R"(","u8":1})";
  auto k = rec::from_text<Kinds>(text);
  ASSERT_TRUE(k) << k.error().message;
  EXPECT_EQ(k->s.size(), n);
  // The small field after the long string proves that reading resumes at the right byte.
  EXPECT_EQ(k->u8, 1);
  // Skipped, and cut short.
  EXPECT_EQ(outcome<Point>(R"({"x":1,"zz":")" + std::string(n, 'b') + R"("})"), "ok");
  // The prefix up to and including the opening quote is 13 bytes, so the input ends at column 13 +
  // n.
  EXPECT_EQ(outcome<Point>(R"({"x":1,"zz":")" + std::string(n, 'b')),
            "EOF while parsing a string at line 1 column " + std::to_string(13 + n));
}

// ---- enumerations ----

TEST(TextReaderEnum, PlainNames) {
  struct Want {
    const char* text;
    Backface face;
  };
  const Want good[] = {
      {R"({"face":"hide"})", Backface::hide},
      {R"({"face":{"hide":null}})", Backface::hide},
      {" {\n \"face\" : { \"hide\" :\tnull } } ", Backface::hide},
      {R"({"face":"h\u0069de"})", Backface::hide},
      {R"({"face":{"\u0073how":null}})", Backface::show},
  };
  for (const auto& g : good) {
    auto h = rec::from_text<Holder>(g.text);
    ASSERT_TRUE(h) << g.text << ": " << h.error().message;
    EXPECT_EQ(h->face, g.face) << g.text;
  }
  auto h = rec::from_text<Holder>(R"({"plate":"1.91:1","face":"show"})");
  // Checks a name from the middle of the table, which would come out as another enumerator if
  // names and enumerators were out of step.
  ASSERT_TRUE(h);
  EXPECT_EQ(h->plate, PlateSize::w1_91);

  // The object form holds exactly one key. With a second one, the error is at column 20, the last
  // byte of the first null, since the reader wants the closing brace next. An empty object fails
  // at its `}`. The list of names in the message reads "`a` or `b`" for two values and "one of
  // ..." for more.
  expect_outcomes<Holder>({
      {R"({"face":"Hide"})",
       "unknown variant `Hide`, expected `show` or `hide` at line 1 column 14"},
      {R"({"face":" hide"})",
       "unknown variant ` hide`, expected `show` or `hide` at line 1 column 15"},
      {R"({"face":"show","plate":"1.91"})",
       "unknown variant `1.91`, expected one of `auto`, `16:9`, `1.91:1`, `3:2`, `4:3`, `1:1`, "
       "`4:5`, `9:16` at line 1 column 29"},
      {R"({"face":{"hide":{}}})", "invalid type: map, expected unit at line 1 column 16"},
      {R"({"face":{"hide":1}})", "invalid type: integer `1`, expected unit at line 1 column 17"},
      {R"({"face":{"hide":nul}})", "expected ident at line 1 column 20"},
      {R"({"face":{"hide":null,"show":null}})", "expected value at line 1 column 20"},
      {R"({"face":{"hide":null)", "EOF while parsing an object at line 1 column 20"},
      {R"({"face":{}})", "expected value at line 1 column 10"},
      {R"({"face":{5:null}})", "key must be a string at line 1 column 10"},
      {R"({"face":{)", "EOF while parsing an object at line 1 column 9"},
      {R"({"face":{"hide" null}})", "expected `:` at line 1 column 17"},
      {R"({"face":{"hide")", "EOF while parsing an object at line 1 column 15"},
      // The key is identified before anything after it is looked at.
      {R"({"face":{"Hide":null}})",
       "unknown variant `Hide`, expected `show` or `hide` at line 1 column 15"},
      {R"({"face":{"Hide" ]})",
       "unknown variant `Hide`, expected `show` or `hide` at line 1 column 15"},
      // Neither a number, a literal nor an array names a value.
      {R"({"face":0})", "expected value at line 1 column 9"},
      {R"({"face":1})", "expected value at line 1 column 9"},
      {R"({"face":true})", "expected value at line 1 column 9"},
      {R"({"face":[]})", "expected value at line 1 column 9"},
      {R"({"face":null})", "expected value at line 1 column 9"},
      {R"({"face":)", "EOF while parsing a value at line 1 column 8"},
  });
  // An optional enumeration takes null as none before the enumeration is asked.
  auto l = rec::from_text<Level>(R"({"face":null})");
  ASSERT_TRUE(l);
  EXPECT_FALSE(l->face);
}

TEST(TextReaderEnum, DataCarryingVariants) {
  // Builds a complete Holder around the given value, so `face` is satisfied and a failure comes
  // from the Easing. The closing brace is added here, which matters for the one error that is
  // placed on it.
  auto ease = [](std::string_view text) {
    return rec::from_text<Holder>(R"({"face":"show","ease":)" + std::string(text) + "}");
  };
  auto h = ease(R"({"spring_bounce":[0.4]})");
  ASSERT_TRUE(h) << h.error().message;
  // The index is asserted before std::get, which would throw for a different alternative.
  ASSERT_EQ(h->ease.index(), 3u);
  EXPECT_EQ(std::get<3>(h->ease).bounce, 0.4f);
  h = ease(R"({"spring_bounce":{"bounce":0.4}})");
  ASSERT_TRUE(h);
  EXPECT_EQ(std::get<3>(h->ease).bounce, 0.4f);

  // The same curve in both content forms. The object form has its keys out of order and an unknown
  // `note` holding nested data, which must be skipped inside a variant as it is in a plain record.
  for (const char* text :
       {R"({"cubic_bezier":[0.2,0,0,1]})",
        R"({"cubic_bezier":{"y2":1,"x1":0.2,"note":[{"a":1}],"y1":0,"x2":0}})"}) {
    h = ease(text);
    ASSERT_TRUE(h) << text << ": " << h.error().message;
    ASSERT_EQ(h->ease.index(), 4u);
    const CubicBezier& c = std::get<4>(h->ease);
    EXPECT_EQ(c.x1, 0.2f);
    EXPECT_EQ(c.y1, 0);
    EXPECT_EQ(c.x2, 0);
    EXPECT_EQ(c.y2, 1);
  }
  // The two spellings of a unit alternative must give the same index.
  for (const char* text : {R"("ease_in_out")", R"({"ease_in_out":null})"}) {
    h = ease(text);
    ASSERT_TRUE(h) << h.error().message;
    EXPECT_EQ(h->ease.index(), 1u);
  }

  // Errors, measured from the start of the value (`{"face":"show","ease":` is 22 bytes).
  struct Bad {
    const char* value;
    std::string message;
    std::size_t column;
  };
  // A worked column: in `{"spring_bounce":[]}` the brace, the 15-byte name and the colon take 17
  // bytes, so the closing bracket is byte 19 and the full message says 22 + 19 = 41. Array content
  // has no defaults to fall back on here, so three of four numbers is "invalid length 3".
  const Bad bad[] = {
      // The name alone lacks the content; the record places the error after its `}`.
      {R"("spring_bounce")", "invalid type: unit variant, expected struct variant", 15 + 1},
      {R"({"spring_bounce":[]})",
       "invalid length 0, expected struct variant Easing::SpringBounce with 1 element", 19},
      {R"({"cubic_bezier":[0.2,0,0]})",
       "invalid length 3, expected struct variant Easing::CubicBezier with 4 elements", 25},
      {R"({"cubic_bezier":[0.2,0,0,1,1]})", "trailing characters", 28},
      {R"({"cubic_bezier":[0.2,0,0,1,]})", "trailing comma", 28},
      {R"({"cubic_bezier":{"x1":0.2,"y1":0,"x2":0}})", "missing field `y2`", 40},
      {R"({"cubic_bezier":{"x1":0.2,"x1":0}})", "duplicate field `x1`", 30},
      {R"({"cubic_bezier":"0.2 0 0 1"})",
       "invalid type: string \"0.2 0 0 1\", expected struct variant Easing::CubicBezier", 27},
      {R"({"cubic_bezier":[0.2,"0",0,1]})", "invalid type: string \"0\", expected f32", 24},
      {R"({"bounce":0.4})",
       "unknown variant `bounce`, expected one of `linear`, `ease_in_out`, `hold`, "
       "`spring_bounce`, `cubic_bezier`",
       9},
      {R"({"linear":null,"hold":null})", "expected value", 14},
      {"5", "expected value", 1},
  };
  for (const auto& b : bad) {
    h = ease(b.value);
    ASSERT_FALSE(h) << b.value;
    EXPECT_EQ(h.error().message, b.message + " at line 1 column " + std::to_string(22 + b.column))
        << b.value;
  }
}

// ---- internally tagged ----

TEST(TextReaderInternal, TagAnywhere) {
  // The reader cannot know which record it is reading until it meets the tag, so the cases put the
  // tag first, last and in the middle, and one adds an unknown key after it. All four must give
  // the same Rect.
  for (const char* text : {R"({"type":"rect","w":1,"h":2})", R"({"w":1,"h":2,"type":"rect"})",
                           R"({"w":1,"type":"rect","h":2,"zz":{"a":[]}})", R"(["rect",1,2])"}) {
    auto s = rec::from_text<Shape>(text);
    ASSERT_TRUE(s) << text << ": " << s.error().message;
    ASSERT_EQ(s->index(), 1u) << text;
    EXPECT_EQ(std::get<1>(*s).w, 1);
    EXPECT_EQ(std::get<1>(*s).h, 2);
  }
  // A unit alternative ignores other keys of the object, such as `"r":5`.
  for (const char* text : {R"({"type":"none"})", R"({"type":"none","r":5})", R"(["none"])"}) {
    auto s = rec::from_text<Shape>(text);
    ASSERT_TRUE(s) << text << ": " << s.error().message;
    EXPECT_EQ(s->index(), 2u);
  }
}

TEST(TextReaderInternal, Errors) {
  // A tag that is absent is noticed at the closing brace. In the array form the tag is not
  // counted: `["none",1]` has length 1 for an alternative that takes 0 elements, although extra
  // keys in the object form are ignored.
  expect_outcomes<Shape>({
      {R"({"r":2})", "missing field `type` at line 1 column 7"},
      {R"({"type":"circle","type":"circle","r":1})", "duplicate field `type` at line 1 column 23"},
      {R"({"type":5})",
       "invalid type: integer `5`, expected variant identifier at line 1 column 9"},
      {R"({"type":"oval"})",
       "unknown variant `oval`, expected one of `circle`, `rect`, `none` at line 1 column 14"},
      {"[]", "missing field `type` at line 1 column 2"},
      {R"("circle")",
       "invalid type: string \"circle\", expected internally tagged enum Shape at line 1 column 8"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      // The rest is read once the object is complete.
      {R"({"type":"circle"})", "missing field `r` at line 1 column 17"},
      {R"({"type":"circle","r":"a"})",
       "invalid type: string \"a\", expected f32 at line 1 column 25"},
      {R"(["none",1])", "invalid length 1, expected 0 elements in sequence at line 1 column 10"},
  });
  // Errors of the buffered rest take the position where the enclosing reader stops.
  expect_outcomes<ShapeBox>({
      {R"({"s":{"type":"circle"} , "z":1})", "missing field `r` at line 1 column 23"},
      {R"({"s":{"type":"circle"} })", "missing field `r` at line 1 column 24"},
      {R"({"z":1,"s":{"type":"rect","w":1,"h":2},"z":2})",
       "duplicate field `z` at line 1 column 42"},
  });
  // In a list the comma and the blank after it are taken too: the Shape closes at column 18, and
  // the error is placed at 20.
  expect_outcomes<std::vector<Shape>>({
      {R"([{"type":"circle"}, {"type":"none"}])", "missing field `r` at line 1 column 20"},
  });
}

// An object whose tag comes first is read straight from the text; it must refuse what the
// buffered road refuses: the tag again after other members, and an unknown member the tree
// parser would refuse.
TEST(TextReaderInternal, TagFirstRefusesAsTheBufferedRoad) {
  // Differs from a plain record, which skips an unknown value without checking its encoding or
  // limiting its depth to 128. Here both are refused. For the deep case, 28 bytes come before the
  // brackets and the object is level 1, so the 127th bracket fails at column 28 + 127 = 155.
  expect_outcomes<Shape>({
      {R"({"type":"circle","r":1,"type":"rect"})", "duplicate field `type` at line 1 column 29"},
      {"{\"type\":\"circle\",\"r\":1,\"zz\":\"\xff\"}",
       "invalid unicode code point at line 1 column 31"},
      {R"({"type":"circle","r":1,"zz":)" + repeat("[", 200) + repeat("]", 200) + "}",
       "recursion limit exceeded at line 1 column 155"},
      {R"({"type":"circle","r":1,"zz":{"a":[1,{"b":null}]}})", "ok"},
  });
  // Two Shapes inside records inside a list: the unknown key "q" and the fields after each Shape
  // check that the reader leaves the text exactly behind the Shape's closing brace.
  auto nested = rec::from_text<std::vector<ShapeBox>>(
      R"([{"s":{"type":"rect","w":3,"h":4,"q":"x"},"z":7},{"z":8,"s":{"type":"none"}}])");
  ASSERT_TRUE(nested) << nested.error().message;
  ASSERT_EQ(nested->size(), 2u);
  ASSERT_EQ((*nested)[0].s.index(), 1u);
  EXPECT_EQ(std::get<1>((*nested)[0].s).w, 3);
  EXPECT_EQ(std::get<1>((*nested)[0].s).h, 4);
  EXPECT_EQ((*nested)[0].z, 7);
  EXPECT_EQ((*nested)[1].s.index(), 2u);
  EXPECT_EQ((*nested)[1].z, 8);
}

// ---- flattened ----

TEST(TextReaderFlatten, OwnKeysAndTheRest) {
  // The Layer's own keys are mixed with those of the Shape, so the reader has to collect the
  // latter until the tag is known. "zz" belongs to neither and is ignored.
  auto l = rec::from_text<Layer>(R"({"w":1,"name":"a","type":"rect","hidden":true,"h":2,"zz":0})");
  ASSERT_TRUE(l) << l.error().message;
  EXPECT_EQ(l->name, "a");
  EXPECT_TRUE(l->hidden);
  ASSERT_EQ(l->kind.index(), 1u);
  EXPECT_EQ(std::get<1>(l->kind).h, 2);

  // With both `name` and the rest incomplete, the record's own field is the one reported. The
  // array is refused at column 0, before any byte is taken. The trailing comma in "zz" is named as
  // such, unlike in a skipped value, because unclaimed keys are buffered in full for the Shape.
  expect_outcomes<Layer>({
      // The record's own keys are settled first.
      {R"({"type":"rect","w":1,"h":2})", "missing field `name` at line 1 column 27"},
      {R"({"name":"a","w":1})", "missing field `type` at line 1 column 18"},
      {R"({"name":"a","type":"circle"})", "missing field `r` at line 1 column 28"},
      {R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 18"},
      {R"({"name":5,"type":"none"})",
       "invalid type: integer `5`, expected a string at line 1 column 9"},
      {R"(["a",false,"none"])", "invalid type: sequence, expected struct Layer at line 1 column 0"},
      {R"({"name":"a","type":"none","zz":[1,]})", "trailing comma at line 1 column 35"},
  });
}

// ---- adjacently tagged and untagged ----

TEST(TextReaderAdjacent, TagAndContentInEitherOrder) {
  // In the second and third texts the content comes before the tag that gives its type. The third
  // also has unknown keys around it and uses the array form of Move, where `[3]` is dx=3.
  for (const char* text :
       {R"({"command":"move","args":{"dx":3}})", R"({"args":{"dx":3},"command":"move"})",
        R"({"x":[1],"args":[3],"y":null,"command":"move"})", R"(["move",{"dx":3}])"}) {
    auto c = rec::from_text<Cmd>(text);
    ASSERT_TRUE(c) << text << ": " << c.error().message;
    ASSERT_EQ(c->index(), 0u);
    EXPECT_EQ(std::get<0>(*c).dx, 3);
  }
  auto c = rec::from_text<Cmd>(R"({"args":"n","command":"rename"})");
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(std::get<1>(*c), "n");
  // A unit alternative may leave the content out, or give it as null on either side of the tag.
  for (const char* text : {R"({"command":"stop"})", R"({"command":"stop","args":null})",
                           R"({"args":null,"command":"stop"})"}) {
    c = rec::from_text<Cmd>(text);
    ASSERT_TRUE(c) << text << ": " << c.error().message;
    EXPECT_EQ(c->index(), 2u);
  }

  // Where the tag is known first, a content error has its exact place, column 34. Where the
  // content had to be buffered, the same error is placed at the object's closing brace, column 36.
  // Both keys are needed for "move", and each may appear once.
  expect_outcomes<Cmd>({
      {R"({"command":"move"})", "missing field `args` at line 1 column 18"},
      {R"({"args":{"dx":1}})", "missing field `command` at line 1 column 17"},
      {R"({"command":"stop","command":"stop"})", "duplicate field `command` at line 1 column 27"},
      {R"({"args":1,"args":1})", "duplicate field `args` at line 1 column 16"},
      {R"({"command":"jump"})",
       "unknown variant `jump`, expected one of `move`, `rename`, `stop` at line 1 column 17"},
      {R"({"command":"move","args":{"dx":"a"}})",
       "invalid type: string \"a\", expected i32 at line 1 column 34"},
      // Content met before the tag is read from the buffer once the tag is known.
      {R"({"args":{"dx":"a"},"command":"move"} )",
       "invalid type: string \"a\", expected i32 at line 1 column 36"},
      {R"(["move"])", "invalid length 1, expected adjacently tagged enum Cmd at line 1 column 8"},
      {"[]", "invalid length 0, expected adjacently tagged enum Cmd at line 1 column 2"},
      {"5", "invalid type: integer `5`, expected adjacently tagged enum Cmd at line 1 column 1"},
      // A unit alternative's content, when given, is null.
      {R"({"command":"stop","args":{}})",
       "invalid type: map, expected unit variant Cmd::stop at line 1 column 25"},
      {R"({"args":1,"command":"stop"})",
       "invalid type: integer `1`, expected unit variant Cmd::stop at line 1 column 27"},
  });
}

TEST(TextReaderUntagged, FirstAlternativeThatReads) {
  // 5 also could not be a string or a Point, so the first alternative is the only one that fits.
  auto n = rec::from_text<Num>("5");
  ASSERT_TRUE(n) << n.error().message;
  EXPECT_EQ(std::get<0>(*n), 5u);
  n = rec::from_text<Num>(R"("x")");
  ASSERT_TRUE(n);
  EXPECT_EQ(std::get<1>(*n), "x");
  n = rec::from_text<Num>(R"({"x":1.5})");
  ASSERT_TRUE(n);
  EXPECT_EQ(std::get<2>(*n).x, 1.5f);
  // -1 fails all three: it is negative for the unsigned integer, and it is neither a string nor a
  // record. The message is a general one, as no single alternative's error would be the right one
  // to show. A syntax error is different: `[1,2` is reported as itself.
  expect_outcomes<Num>({
      {"true", "data did not match any variant of untagged enum Num at line 1 column 4"},
      {"-1", "data did not match any variant of untagged enum Num at line 1 column 2"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
  });
}

// ---- whole texts ----

TEST(TextReaderTruncated, EveryPrefixFailsCleanly) {
  const std::string sample =
      R"({"face":"hide","plate":{"16:9":null},"ease":{"cubic_bezier":{"x1":0.25,"y1":-1e2,"x2":1,"y2":0}},)"
      "\n"
      R"( "zz":[true,false,null,"s\"\u00e9",-12,{"k":[]}]})";
  // Confirms the full text is valid first; otherwise the failing prefixes below would prove
  // nothing.
  ASSERT_TRUE(rec::from_text<Holder>(sample));
  const std::string kinds =
      R"({"b":true,"u16":65535,"i64":-42,"f64":1.5e-3,"s":"a\nb\ud83d\ude00","id":"00112233445566778899aabbccddeeff",)"
      R"("j":{"a":[1,{"b":null}]},"arr":[1,2],"tup":[1,"x"],"m":{"k":1},"opt":null,"list":[1,2],"boxed":{"x":1}})";
  ASSERT_TRUE(rec::from_text<Kinds>(kinds)) << rec::from_text<Kinds>(kinds).error().message;
  // The Shapes differ in where the tag stands, so cuts fall both before and after the reader knows
  // the alternative.
  const std::string shapes = R"([{"w":1,"type":"rect","h":2},["circle",3],{"type":"none"}])";
  ASSERT_TRUE(rec::from_text<std::vector<Shape>>(shapes));

  // `read` is generic because the results have different types. An ASSERT inside the lambda ends
  // just that call, so the other samples are still checked.
  auto check = [](const std::string& text, auto read) {
    // Starts at the empty text and stops one byte short of the full one, which is the only length
    // that succeeds.
    for (std::size_t n = 0; n < text.size(); ++n) {
      const std::string prefix = text.substr(0, n);
      auto r = read(prefix);
      ASSERT_FALSE(r) << prefix;
      // A skipped number cut after its sign is "invalid number"; every other cut is an EOF.
      const std::string& m = r.error().message;
      EXPECT_TRUE(m.starts_with("EOF while parsing") || m.starts_with("invalid number"))
          << prefix << ": " << m;
      EXPECT_GE(r.error().line, 1u);
    }
  };
  // The sample also goes through the two untyped parsers below, so the same cuts test the typed
  // reader, the tree parser and the content parser.
  check(sample, [](std::string_view t) { return rec::from_text<Holder>(t); });
  check(kinds, [](std::string_view t) { return rec::from_text<Kinds>(t); });
  check(shapes, [](std::string_view t) { return rec::from_text<std::vector<Shape>>(t); });
  check(sample, [](std::string_view t) { return rec::parse_json(t); });
  check(sample, [](std::string_view t) { return rec::parse_content(t); });
}

TEST(TextReaderParse, TreeKeepsLastKeyAndNumberKinds) {
  // Uses one number per kind: unsigned, negative, float, minus zero, one too large for 64 bits,
  // and the smallest 64-bit integer. The repeated "b" changes type, so keeping the first value
  // would be noticed.
  auto j = rec::parse_json(
      R"({"b":1,"a":[1,-1,1.0,-0,18446744073709551616,-9223372036854775808],"b":{"c":"x"}})");
  ASSERT_TRUE(j) << j.error().message;
  EXPECT_EQ((*j)["b"], json::parse(R"({"c":"x"})"));
  // The const reference makes `[]` a plain lookup; on a non-const json it could add elements.
  const json& a = (*j)["a"];
  EXPECT_TRUE(a[0].is_number_unsigned());
  // nlohmann's `is_number_integer` is true for unsigned values as well, so the second test is
  // needed to show that -1 is stored as signed.
  EXPECT_TRUE(a[1].is_number_integer() && !a[1].is_number_unsigned());
  EXPECT_TRUE(a[2].is_number_float());
  EXPECT_TRUE(a[3].is_number_float() && std::signbit(a[3].get<double>()));
  // 18446744073709551616 is 2^64, one more than the largest unsigned 64-bit value, so it becomes a
  // float rather than an error.
  EXPECT_TRUE(a[4].is_number_float());
  EXPECT_EQ(a[5].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(rec::parse_json("{} x").error(),
            (rec::ReadError{"trailing characters at line 1 column 4", 1, 4}));
  EXPECT_EQ(*rec::parse_json(R"("\u00e9")"), json("\xc3\xa9"));
}

// Unlike the JSON tree, buffered content must lose nothing: a repeated key has to survive so that
// a record read from the buffer later can still report the duplicate.
TEST(TextReaderParse, ContentKeepsOrderAndRepeats) {
  auto c = rec::parse_content(R"({"b":1,"a":[true,null,-2,0.5,-0],"b":"x"})");
  ASSERT_TRUE(c) << c.error().message;
  rec::Content want;
  // Written as a list of pairs in text order, with "b" at both ends. The empty `Content{}` stands
  // for null, and the number types are spelled out because 1 is held as unsigned, -2 as signed and
  // -0 as a double.
  want.v = rec::ContentMap{
      {"b", rec::Content{std::uint64_t{1}}},
      {"a", rec::Content{rec::ContentSeq{rec::Content{true}, rec::Content{},
                                         rec::Content{std::int64_t{-2}}, rec::Content{0.5},
                                         rec::Content{-0.0}}}},
      {"b", rec::Content{std::string("x")}},
  };
  EXPECT_EQ(*c, want);
  EXPECT_EQ(rec::parse_content("[1] 2").error().message, "trailing characters at line 1 column 5");
}

}  // namespace rec_text_reader_test
