/*
 * Checks how C++ values with descriptors become JSON, either as text in compact or pretty style or
 * as an nlohmann::json tree. The test types come first, each paired with a describe overload that
 * returns a static descriptor of its keys, skip rules or alternatives. The tests then hand default
 * or slightly altered instances to the writers and compare the result with literal text or node
 * kinds. The expected strings therefore depend on the member defaults and on the order of the
 * descriptor entries, so changing either one means changing the expectations too. The last tests
 * cover skip rules on single values, strict JSON equality and the dumping of raw JSON.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/time.hpp"
#include "rec/engine.hpp"

namespace rec_writer_test {

namespace rec = qm_core::rec;
using json = nlohmann::json;

// JSON has no number form for NaN or the infinities, so wherever these are written the tests
// expect null.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Byte i is i * 0x11, giving 00, 11, 22 up to ff; the last product is 15 * 17 = 255, which still
// fits a byte. Since all sixteen bytes differ, a swapped byte or a misplaced dash would show in
// the expected text 00112233-4455-6677-8899-aabbccddeeff.
rec::Uuid seq_uuid() {
  rec::Uuid u;
  for (std::size_t i = 0; i < 16; ++i) u.bytes[i] = static_cast<std::uint8_t>(i * 0x11);
  return u;
}

// ---- test records ----

enum class Blend { normal, multiply, screen };
// The pointer parameter only selects the overload by type and is never read. The names stand in
// the order of the enumerators, so Blend::screen, value 2, is written as "screen"; reordering one
// list without the other would change the output.
const rec::EnumDesc& describe(const Blend*) {
  static constexpr rec::EnumValue v[] = {{"normal"}, {"multiply"}, {"screen"}};
  // Has to be static, because the function returns a reference to it; the other describe overloads
  // follow the same pattern.
  static constexpr rec::EnumDesc d = rec::enum_desc<Blend>("Blend", v);
  return d;
}

struct Empty {};
// With no fields at all, the record must still be written as an object, "{}".
const rec::RecordDesc& describe(const Empty*) {
  static constexpr rec::RecordDesc d{"Empty", {}};
  return d;
}

struct Point {
  float x = 0;
  float y = 0;
};
const rec::RecordDesc& describe(const Point*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Point::x>("x", rec::defaulted),
                                         rec::field<&Point::y>("y", rec::defaulted)};
  static constexpr rec::RecordDesc d{"Point", f};
  return d;
}

// One member per scalar kind, mostly at the limits of its range, so that a writer which narrows a
// value or mixes up signed and unsigned gives visibly wrong digits.
struct Scalars {
  bool b = true;
  std::uint8_t u8 = 255;
  std::uint16_t u16 = 65535;
  std::uint32_t u32 = 4294967295u;
  std::uint64_t u64 = std::numeric_limits<std::uint64_t>::max();
  std::int32_t i32 = std::numeric_limits<std::int32_t>::min();
  std::int64_t i64 = std::numeric_limits<std::int64_t>::min();
  float f32 = 0.1f;
  double f64 = 0.1;
  // A float with no fractional part must keep its ".0" in the text, or a reader could take it for
  // an integer.
  float whole = 3.0f;
  float nan = kNaN;
  double inf = -std::numeric_limits<double>::infinity();
  std::string s = "x";
  rec::Uuid id = seq_uuid();
  qm_core::ClipId clip{seq_uuid()};
  // Written as the bare integer -5, without a unit or a wrapping object.
  qm_core::Time t{-5};
  std::optional<std::int32_t> none;
  // Holds a value, unlike none above, yet both come out as null because NaN has no number form.
  std::optional<float> opt_nan = kNaN;
  std::optional<std::uint16_t> opt = 7;
  std::monostate unit;
  Blend mode = Blend::screen;
};
// Lists 21 fields in member order. The text writer keeps this order, while
// WriterTree.KeysSortedAndNumberKinds counts all 21 keys, so a field added here has to be added
// there as well.
const rec::RecordDesc& describe(const Scalars*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Scalars::b>("b", rec::defaulted),
      rec::field<&Scalars::u8>("u8", rec::defaulted),
      rec::field<&Scalars::u16>("u16", rec::defaulted),
      rec::field<&Scalars::u32>("u32", rec::defaulted),
      rec::field<&Scalars::u64>("u64", rec::defaulted),
      rec::field<&Scalars::i32>("i32", rec::defaulted),
      rec::field<&Scalars::i64>("i64", rec::defaulted),
      rec::field<&Scalars::f32>("f32", rec::defaulted),
      rec::field<&Scalars::f64>("f64", rec::defaulted),
      rec::field<&Scalars::whole>("whole", rec::defaulted),
      rec::field<&Scalars::nan>("nan", rec::defaulted),
      rec::field<&Scalars::inf>("inf", rec::defaulted),
      rec::field<&Scalars::s>("s", rec::defaulted),
      rec::field<&Scalars::id>("id", rec::defaulted),
      rec::field<&Scalars::clip>("clip", rec::defaulted),
      rec::field<&Scalars::t>("t", rec::defaulted),
      rec::field<&Scalars::none>("none", rec::optional),
      rec::field<&Scalars::opt_nan>("opt_nan", rec::optional),
      rec::field<&Scalars::opt>("opt", rec::optional),
      rec::field<&Scalars::unit>("unit", rec::defaulted),
      rec::field<&Scalars::mode>("mode", rec::defaulted),
  };
  static constexpr rec::RecordDesc d{"Scalars", f};
  return d;
}

struct Containers {
  std::vector<std::int32_t> list{1, 2};
  std::vector<std::int32_t> empty_list;
  // Given out of order on purpose: the written order is B, a, aa, b.
  std::map<std::string, std::int32_t> map{{"b", 1}, {"B", 2}, {"a", 3}, {"aa", 4}};
  std::map<std::string, std::string> empty_map;
  std::array<float, 2> pair{1.5f, -2.0f};
  // Pairs and fixed arrays are written as JSON arrays, so this one becomes [7,"t"] with mixed
  // element kinds.
  std::pair<std::uint32_t, std::string> tup{7, "t"};
  std::optional<Point> pt;
  // The box leaves no trace in the output; its Point is written as if it were a direct member.
  rec::Box<Point> boxed{Point{1, 2}};
  std::vector<Point> pts{Point{}, Point{0.5f, 0.25f}};
};
const rec::RecordDesc& describe(const Containers*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Containers::list>("list", rec::defaulted),
      rec::field<&Containers::empty_list>("empty_list", rec::defaulted),
      rec::field<&Containers::map>("map", rec::defaulted),
      rec::field<&Containers::empty_map>("empty_map", rec::defaulted),
      rec::field<&Containers::pair>("pair", rec::defaulted),
      rec::field<&Containers::tup>("tup", rec::defaulted),
      rec::field<&Containers::pt>("pt", rec::optional),
      rec::field<&Containers::boxed>("boxed", rec::defaulted),
      rec::field<&Containers::pts>("pts", rec::defaulted),
  };
  static constexpr rec::RecordDesc d{"Containers", f};
  return d;
}

// Puts a nested record, a map, a filled list and an empty list side by side, which makes the
// pretty layout show its indentation and its one-line empty form in a single text.
struct Outer {
  std::string name = "n";
  Point at;
  std::map<std::string, std::int32_t> tags{{"k", 1}};
  std::vector<std::int32_t> list{1, 2};
  std::vector<std::int32_t> empty;
};
const rec::RecordDesc& describe(const Outer*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Outer::name>("name", rec::defaulted),
      rec::field<&Outer::at>("at", rec::defaulted),
      rec::field<&Outer::tags>("tags", rec::defaulted),
      rec::field<&Outer::list>("list", rec::defaulted),
      rec::field<&Outer::empty>("empty", rec::defaulted),
  };
  static constexpr rec::RecordDesc d{"Outer", f};
  return d;
}

// Carries ready-made JSON inside a described record, once as a direct field and once as map
// values.
struct WithRaw {
  rec::JsonValue raw;
  std::map<std::string, rec::JsonValue> values;
};
const rec::RecordDesc& describe(const WithRaw*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&WithRaw::raw>("raw", rec::defaulted),
      rec::field<&WithRaw::values>("values", rec::defaulted),
  };
  static constexpr rec::RecordDesc d{"WithRaw", f};
  return d;
}

// Internally tagged: a record alternative, a newtype holding a record, a unit alternative.
struct Circle {
  float r = 1;
};
const rec::RecordDesc& describe(const Circle*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Circle::r>("r", rec::defaulted)};
  static constexpr rec::RecordDesc d{"Shape::Circle", f, {}, {}, rec::record_variant};
  return d;
}
struct Label {
  std::int32_t a = 0;
  std::string b;
};
const rec::RecordDesc& describe(const Label*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Label::a>("a", rec::defaulted),
                                         rec::field<&Label::b>("b", rec::defaulted)};
  static constexpr rec::RecordDesc d{"Label", f};
  return d;
}
// Circle is the first alternative, so a default Shape is a circle with r 1. The inherited
// constructors let a plain Label or Unit be assigned: it is first converted to a temporary Shape.
struct Shape : std::variant<Circle, Label, rec::Unit> {
  using variant::variant;
};
const rec::VariantDesc& describe(const Shape*) {
  // Entries follow the order of the variant's template arguments, which ties each name to its
  // alternative; the two lists must be changed together.
  static constexpr rec::AltDesc a[] = {rec::record_alt<Circle>("circle"),
                                       rec::newtype_alt<Label>("label"),
                                       rec::unit_alt<rec::Unit>("none")};
  // The tag sits under "type" in the same object as the alternative's own fields, so Label{4, "q"}
  // becomes {"type":"label","a":4,"b":"q"}. A unit alternative leaves the tag alone.
  static constexpr rec::VariantDesc d = rec::internal<Shape>("Shape", "type", a);
  return d;
}

struct Bezier {
  float x1 = 0.25f;
  float y1 = 0.1f;
  float x2 = 0.25f;
  float y2 = 1;
};
const rec::RecordDesc& describe(const Bezier*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Bezier::x1>("x1", rec::required), rec::field<&Bezier::y1>("y1", rec::required),
      rec::field<&Bezier::x2>("x2", rec::required), rec::field<&Bezier::y2>("y2", rec::required)};
  static constexpr rec::RecordDesc d{"Pick::CubicBezier", f, {}, {}, rec::record_variant};
  return d;
}
struct Pick : std::variant<rec::Unit, rec::Uuid, Bezier> {
  using variant::variant;
};
const rec::VariantDesc& describe(const Pick*) {
  static constexpr rec::AltDesc a[] = {rec::unit_alt<rec::Unit>("default"),
                                       rec::newtype_alt<rec::Uuid>("media"),
                                       rec::record_alt<Bezier>("cubic_bezier")};
  // With external tagging the name itself is the key: a Bezier becomes {"cubic_bezier":{...}}. The
  // unit alternative has nothing to hold and shrinks to the bare string "default".
  static constexpr rec::VariantDesc d = rec::external<Pick>("Pick", a);
  return d;
}

struct Command : std::variant<rec::Unit, std::int64_t, Point> {
  using variant::variant;
};
const rec::VariantDesc& describe(const Command*) {
  static constexpr rec::AltDesc a[] = {rec::unit_alt<rec::Unit>("undo"),
                                       rec::newtype_alt<std::int64_t>("seek"),
                                       rec::record_alt<Point>("move")};
  // Name and payload go under two fixed keys, as in {"command":"seek","args":-3}. For the unit
  // alternative the "args" key is left out altogether rather than written as null.
  static constexpr rec::VariantDesc d = rec::adjacent<Command>("Command", "command", "args", a);
  return d;
}

struct Loose : std::variant<std::int64_t, std::string, rec::Unit, Point> {
  using variant::variant;
};
const rec::VariantDesc& describe(const Loose*) {
  static constexpr rec::AltDesc a[] = {rec::newtype_alt<std::int64_t>("n"),
                                       rec::newtype_alt<std::string>("s"),
                                       rec::unit_alt<rec::Unit>("u"), rec::record_alt<Point>("p")};
  // The alternative names never reach the output; the value is written bare. A default Loose holds
  // the integer 0 and gives 0, a unit gives null, and a Point gives its plain object.
  static constexpr rec::VariantDesc d = rec::untagged<Loose>("Loose", a);
  return d;
}

// Flattened parts stand at their position among the record's own keys.
struct Layer {
  std::string name = "l";
  Shape shape;
  Point extra;
  std::int32_t z = 1;
};
// The flattened entries take no key of their own. Their members land directly in the layer's
// object, between "name" and "z", and for the shape this includes its "type" tag.
const rec::RecordDesc& describe(const Layer*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Layer::name>("name", rec::defaulted),
      rec::flatten<&Layer::shape>(),
      rec::flatten<&Layer::extra>(rec::defaulted),
      rec::field<&Layer::z>("z", rec::defaulted),
  };
  static constexpr rec::RecordDesc d{"Layer", f};
  return d;
}

// A flattened part and an own field under one key: the tree keeps the later one.
struct Clash {
  Point p{1, 2};
  float x = 9;
};
// Both entries produce the key "x", first 1 from the Point and then 9 from the own field, so their
// order decides which one the tree keeps.
const rec::RecordDesc& describe(const Clash*) {
  static constexpr rec::FieldDesc f[] = {rec::flatten<&Clash::p>(),
                                         rec::field<&Clash::x>("x", rec::defaulted)};
  static constexpr rec::RecordDesc d{"Clash", f};
  return d;
}

// Receives the field's address without its type, so it may only be attached to std::int32_t
// fields. Comparing with 0 instead of 1 also covers negative numbers, since -3 % 2 is -1 in C++.
bool is_odd(const void* p) { return *static_cast<const std::int32_t*>(p) % 2 != 0; }

// The defaults are chosen so that each skip rule below applies. A default instance therefore
// writes just "always" and "nullable", the two fields that have neither a skip rule nor the
// skipped mark.
struct Sparse {
  std::optional<std::int32_t> o;
  std::string s;
  bool flag = false;
  float zero = 0;
  float near = 1.0f;
  Blend mode = Blend::normal;
  std::string hidden = "h";
  std::vector<std::int32_t> list;
  std::int32_t odd = 1;
  std::int32_t always = 0;
  std::optional<std::int32_t> nullable;
};
// Pairs each kind of skip rule with a field of a fitting type. The mode rule compares the
// enumerator's index, so 0 stands for Blend::normal. The hidden field is marked skipped and stays
// out of the output whatever it holds, while nullable has no rule and writes null when empty.
const rec::RecordDesc& describe(const Sparse*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Sparse::o>("o", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&Sparse::s>("s", rec::defaulted, {}, rec::skip_empty),
      rec::field<&Sparse::flag>("flag", rec::defaulted, {}, rec::skip_false),
      rec::field<&Sparse::zero>("zero", rec::defaulted, {}, rec::skip_zero),
      rec::field<&Sparse::near>("near", rec::defaulted, {}, rec::skip_near(1, 0.01)),
      rec::field<&Sparse::mode>("mode", rec::defaulted, {}, rec::skip_eq(0)),
      rec::field<&Sparse::hidden>("hidden", rec::skipped),
      rec::field<&Sparse::list>("list", rec::defaulted, {}, rec::skip_empty),
      rec::field<&Sparse::odd>("odd", rec::defaulted, {}, rec::skip_if(&is_odd)),
      rec::field<&Sparse::always>("always", rec::defaulted),
      rec::field<&Sparse::nullable>("nullable", rec::optional),
  };
  static constexpr rec::RecordDesc d{"Sparse", f};
  return d;
}

// Sizes declared out of key order, for the tree's sorting.
struct Dims {
  std::uint32_t width = 640;
  std::uint32_t height = 480;
  rec::Uuid id = seq_uuid();
};
// Width is declared before height, so output that follows the declaration can be told apart from
// output sorted by key.
const rec::RecordDesc& describe(const Dims*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Dims::width>("width", rec::required),
                                         rec::field<&Dims::height>("height", rec::required),
                                         rec::field<&Dims::id>("id", rec::required)};
  static constexpr rec::RecordDesc d{"Dims", f};
  return d;
}

// Holds one variant of each tagging style, so a single written record shows internal, external,
// adjacent and untagged forms together.
struct Carrier {
  Shape shape;
  Pick pick;
  Command cmd;
  Loose loose;
};
const rec::RecordDesc& describe(const Carrier*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Carrier::shape>("shape", rec::defaulted),
      rec::field<&Carrier::pick>("pick", rec::defaulted),
      rec::field<&Carrier::cmd>("cmd", rec::defaulted),
      rec::field<&Carrier::loose>("loose", rec::defaulted),
  };
  static constexpr rec::RecordDesc d{"Carrier", f};
  return d;
}

template <class T>
std::string compact(const T& v) {
  return rec::to_text(v, rec::Style::compact);
}
template <class T>
std::string pretty(const T& v) {
  return rec::to_text(v, rec::Style::pretty);
}

// Drops the line breaks, indentation and the space after each colon of the pretty form.
std::string squeeze(std::string_view p) {
  std::string out;
  // Tracks whether the scan is inside a string literal, where spaces and colons are content and
  // must survive.
  bool in_string = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (in_string) {
      out += c;
      // A backslash takes the following character along with it, so the quote in \" does not end
      // the string early.
      if (c == '\\')
        out += p[++i];
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    // The writer escapes line feeds inside strings, so a raw one here is always layout and is
    // dropped together with the indentation after it.
    if (c == '\n') {
      while (i + 1 < p.size() && p[i + 1] == ' ') ++i;
      continue;
    }
    out += c;
    // Drops one space after a colon and no more. Any other stray space in the pretty form stays in
    // the result and makes the comparison with the compact form fail.
    if (c == ':' && i + 1 < p.size() && p[i + 1] == ' ') ++i;
  }
  return out;
}

// Case 0 keeps the defaults, which are the first alternatives. Cases 1 and 2 move all four members
// to their second and third alternatives, and anything else changes only loose, to the fourth
// alternative that no other member has.
Carrier all_variants(int which) {
  Carrier c;
  switch (which) {
    case 0:
      break;
    case 1:
      c.shape = Label{4, "q"};
      c.pick = seq_uuid();
      c.cmd = std::int64_t{-3};
      c.loose = std::string("s");
      break;
    case 2:
      c.shape = rec::Unit{};
      c.pick = Bezier{};
      c.cmd = Point{1, 2};
      c.loose = rec::Unit{};
      break;
    default:
      c.loose = Point{0.5f, 0};
      break;
  }
  return c;
}

// ---- text writer ----

TEST(WriterText, EmptyShapesHaveNoLineBreak) {
  Sparse sparse;
  // 3 is odd just like the default 1, so the custom rule still drops the field and the expected
  // text does not mention it.
  sparse.odd = 3;
  std::vector<std::int32_t> list;
  std::map<std::string, std::int32_t> map;
  for (auto style : {rec::Style::compact, rec::Style::pretty}) {
    EXPECT_EQ(rec::to_text(Empty{}, style), "{}");
    EXPECT_EQ(rec::to_text(list, style), "[]");
    EXPECT_EQ(rec::to_text(map, style), "{}");
    // Every member left out by a skip rule: still "{}", nothing between the braces.
    EXPECT_EQ(rec::to_text(sparse, style), style == rec::Style::compact
                                               ? R"({"always":0,"nullable":null})"
                                               : "{\n  \"always\": 0,\n  \"nullable\": null\n}");
  }
}

// Each nesting level adds two spaces, a closing bracket returns to the indentation of the line
// that opened it, and an empty list stays on its key's line as []. The compact check on the same
// value shows that only whitespace differs.
TEST(WriterText, PrettyLayout) {
  EXPECT_EQ(pretty(Point{1, 2}), "{\n  \"x\": 1.0,\n  \"y\": 2.0\n}");
  EXPECT_EQ(pretty(Outer{}),
            "{\n"
            "  \"name\": \"n\",\n"
            "  \"at\": {\n"
            "    \"x\": 0.0,\n"
            "    \"y\": 0.0\n"
            "  },\n"
            "  \"tags\": {\n"
            "    \"k\": 1\n"
            "  },\n"
            "  \"list\": [\n"
            "    1,\n"
            "    2\n"
            "  ],\n"
            "  \"empty\": []\n"
            "}");
  EXPECT_EQ(compact(Outer{}),
            R"({"name":"n","at":{"x":0.0,"y":0.0},"tags":{"k":1},"list":[1,2],"empty":[]})");
}

TEST(WriterText, ScalarForms) {
  // Keys appear in descriptor order rather than sorted. The 64-bit limits must come out digit for
  // digit, which would fail if integers passed through a double on the way.
  EXPECT_EQ(compact(Scalars{}),
            R"({"b":true,"u8":255,"u16":65535,"u32":4294967295,"u64":18446744073709551615,)"
            R"("i32":-2147483648,"i64":-9223372036854775808,"f32":0.1,"f64":0.1,"whole":3.0,)"
            R"("nan":null,"inf":null,"s":"x","id":"00112233-4455-6677-8899-aabbccddeeff",)"
            R"("clip":"00112233-4455-6677-8899-aabbccddeeff","t":-5,"none":null,"opt_nan":null,)"
            R"("opt":7,"unit":null,"mode":"screen"})");
}

TEST(WriterText, FloatForms) {
  struct F32 {
    float v;
    const char* text;
  };
  // Floats use the fewest digits that read back as the same 32-bit value, hence 3.4028235e38 for
  // the largest one. The sign of -0.0 is kept, and 2^24 is written out as 16777216.0.
  for (const F32& c : {F32{0.1f, "0.1"}, F32{3.0f, "3.0"}, F32{-0.0f, "-0.0"}, F32{0.0f, "0.0"},
                       F32{16777216.0f, "16777216.0"}, F32{kInf, "null"}, F32{-kInf, "null"},
                       F32{kNaN, "null"}, F32{std::numeric_limits<float>::max(), "3.4028235e38"}}) {
    EXPECT_EQ(compact(c.v), c.text) << c.text;
    // A 32-bit value is not printed from its 64-bit widening.
    std::optional<float> o = c.v;
    EXPECT_EQ(compact(o), c.text) << c.text;
  }
  struct F64 {
    double v;
    const char* text;
  };
  // The switch to exponent form lies between 1e15, still written in full, and 1e16. The widened
  // 0.1f shows the digits that a float would get if it were converted to double before printing.
  for (const F64& c :
       {F64{0.1, "0.1"}, F64{1e300, "1e300"}, F64{1e16, "1e16"}, F64{1e15, "1000000000000000.0"},
        F64{-2.5, "-2.5"}, F64{static_cast<double>(0.1f), "0.10000000149011612"},
        F64{std::numeric_limits<double>::quiet_NaN(), "null"}}) {
    EXPECT_EQ(compact(c.v), c.text) << c.text;
  }
}

TEST(WriterText, Containers) {
  EXPECT_EQ(compact(Containers{}),
            R"({"list":[1,2],"empty_list":[],"map":{"B":2,"a":3,"aa":4,"b":1},"empty_map":{},)"
            R"("pair":[1.5,-2.0],"tup":[7,"t"],"pt":null,"boxed":{"x":1.0,"y":2.0},)"
            R"("pts":[{"x":0.0,"y":0.0},{"x":0.5,"y":0.25}]})");
  Containers c;
  c.pt = Point{3, 4};
  // An optional that holds a value is written as that value alone, also when it is the outermost
  // thing being written.
  EXPECT_EQ(pretty(c.pt), "{\n  \"x\": 3.0,\n  \"y\": 4.0\n}");
}

TEST(WriterText, MapKeysInByteOrder) {
  // Insertion order must not matter; "B" (0x42) sorts before "a" (0x61), a prefix first.
  std::map<std::string, std::string> m;
  // Byte values decide the order after the shared "a": '1' is 0x31, '_' is 0x5f and 'a' is 0x61,
  // giving a1, a_b, aa. The two-byte UTF-8 key begins with 0xc3 and must sort last, which holds
  // only if bytes are compared as unsigned.
  for (const char* k : {"b", "B", "a", "aa", "", "a_b", "a1", "\xc3\xa9"}) m[k] = k;
  EXPECT_EQ(compact(m),
            "{\"\":\"\",\"B\":\"B\",\"a\":\"a\",\"a1\":\"a1\",\"a_b\":\"a_b\",\"aa\":\"aa\","
            "\"b\":\"b\",\"\xc3\xa9\":\"\xc3\xa9\"}");
}

TEST(WriterText, StringEscapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"line\nfeed", R"("line\nfeed")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"\b\f\r\t", R"("\b\f\r\t")"},
      {std::string("nul\0byte", 8), R"("nul\u0000byte")"},
      {"\x01\x1f", R"("\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},  // DEL is not a control character here
      {"caf\xc3\xa9 \xf0\x9f\x8e\xac", "\"caf\xc3\xa9 \xf0\x9f\x8e\xac\""},  // UTF-8 as itself
      {"a/b", R"("a/b")"},
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compact(c.in), c.out) << c.out;
    // Keys follow the same rules.
    std::map<std::string, std::int32_t> m{{c.in, 1}};
    EXPECT_EQ(compact(m), "{" + c.out + ":1}");
  }
}

// Runs the four sets from all_variants through the compact form. Set 3 is checked through loose
// alone, since its other members are the same as in set 0.
TEST(WriterText, VariantForms) {
  EXPECT_EQ(
      compact(all_variants(0)),
      R"({"shape":{"type":"circle","r":1.0},"pick":"default","cmd":{"command":"undo"},"loose":0})");
  EXPECT_EQ(compact(all_variants(1)), R"({"shape":{"type":"label","a":4,"b":"q"},)"
                                      R"("pick":{"media":"00112233-4455-6677-8899-aabbccddeeff"},)"
                                      R"("cmd":{"command":"seek","args":-3},"loose":"s"})");
  EXPECT_EQ(compact(all_variants(2)),
            R"({"shape":{"type":"none"},)"
            R"("pick":{"cubic_bezier":{"x1":0.25,"y1":0.1,"x2":0.25,"y2":1.0}},)"
            R"("cmd":{"command":"move","args":{"x":1.0,"y":2.0}},"loose":null})");
  EXPECT_EQ(compact(all_variants(3).loose), R"({"x":0.5,"y":0.0})");
  // The tag comes first in the pretty form too.
  EXPECT_EQ(pretty(Shape{Label{4, "q"}}),
            "{\n  \"type\": \"label\",\n  \"a\": 4,\n  \"b\": \"q\"\n}");
  EXPECT_EQ(pretty(Shape{rec::Unit{}}), "{\n  \"type\": \"none\"\n}");
  EXPECT_EQ(pretty(Pick{}), "\"default\"");
  EXPECT_EQ(pretty(Pick{Bezier{}}),
            "{\n  \"cubic_bezier\": {\n    \"x1\": 0.25,\n    \"y1\": 0.1,\n    \"x2\": 0.25,\n"
            "    \"y2\": 1.0\n  }\n}");
}

// Swaps the flattened shape between its alternatives and checks that the keys around it stay in
// place. With a unit shape only "type" is left between "name" and "x".
TEST(WriterText, FlattenedPartsInline) {
  Layer l;
  EXPECT_EQ(compact(l), R"({"name":"l","type":"circle","r":1.0,"x":0.0,"y":0.0,"z":1})");
  l.shape = Label{9, "x"};
  EXPECT_EQ(compact(l), R"({"name":"l","type":"label","a":9,"b":"x","x":0.0,"y":0.0,"z":1})");
  l.shape = rec::Unit{};
  EXPECT_EQ(pretty(l),
            "{\n  \"name\": \"l\",\n  \"type\": \"none\",\n  \"x\": 0.0,\n  \"y\": 0.0,\n"
            "  \"z\": 1\n}");
}

TEST(WriterText, SkipRulesAndSkippedFields) {
  Sparse s;
  EXPECT_EQ(compact(s), R"({"always":0,"nullable":null})");
  // An optional holding 0 is not empty, so skip_none must let it through. The lines below likewise
  // move each field off its skipped value: near is 0.5 away from 1 where the tolerance is 0.01,
  // and odd becomes even.
  s.o = 0;
  s.s = "t";
  s.flag = true;
  s.zero = -1;
  s.near = 1.5f;
  s.mode = Blend::multiply;
  s.list = {0};
  s.odd = 2;
  s.nullable = 3;
  EXPECT_EQ(compact(s),
            R"({"o":0,"s":"t","flag":true,"zero":-1.0,"near":1.5,"mode":"multiply","list":[0],)"
            R"("odd":2,"always":0,"nullable":3})");
}

TEST(WriterText, JsonValuesAsTheyAre) {
  WithRaw w;
  // nlohmann::json keeps object keys sorted, so "z" comes out last although it is parsed first.
  // The array mixes 1 and 1.0 to check that the integer and the float stay distinct in the text.
  w.raw = json::parse(R"({"z":[1,1.0,-2,{}],"a":{"k":null,"e":[]},"s":"q\n"})");
  w.values["b"] = json(1e300);
  w.values["a"] = json(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(
      compact(w),
      R"({"raw":{"a":{"e":[],"k":null},"s":"q\n","z":[1,1.0,-2,{}]},"values":{"a":null,"b":1e300}})");
  EXPECT_EQ(pretty(w),
            "{\n"
            "  \"raw\": {\n"
            "    \"a\": {\n"
            "      \"e\": [],\n"
            "      \"k\": null\n"
            "    },\n"
            "    \"s\": \"q\\n\",\n"
            "    \"z\": [\n"
            "      1,\n"
            "      1.0,\n"
            "      -2,\n"
            "      {}\n"
            "    ]\n"
            "  },\n"
            "  \"values\": {\n"
            "    \"a\": null,\n"
            "    \"b\": 1e300\n"
            "  }\n"
            "}");
  EXPECT_EQ(compact(WithRaw{}), R"({"raw":null,"values":{}})");
}

TEST(WriterText, PrettyWithoutWhitespaceIsCompact) {
  WithRaw w;
  // The string "a: b" contains the very colon and space that squeeze removes elsewhere, so it
  // checks the helper as well as the writer.
  w.raw = json::parse(R"({"k":[{"x":"a: b"},[],{}],"n":-0.0})");
  Sparse s;
  s.list = {1, 2, 3};
  std::vector<std::pair<std::string, std::string>> texts = {
      {pretty(Scalars{}), compact(Scalars{})},
      {pretty(Containers{}), compact(Containers{})},
      {pretty(Outer{}), compact(Outer{})},
      {pretty(Layer{}), compact(Layer{})},
      {pretty(w), compact(w)},
      {pretty(s), compact(s)},
  };
  // Runs up to 3 so that the default branch, with a Point in loose, is covered too.
  for (int i = 0; i < 4; ++i) texts.emplace_back(pretty(all_variants(i)), compact(all_variants(i)));
  for (const auto& [p, c] : texts) {
    // Makes sure the pretty form really contains layout; otherwise a writer that ignored the style
    // would pass the squeeze check.
    EXPECT_NE(p, c);
    EXPECT_EQ(squeeze(p), c);
  }
}

TEST(WriterText, AppendsToTheBuffer) {
  std::string out = "x=";
  const Point p;
  // Calls the writer directly with the operations for Point and the address of one. The text
  // already in the buffer must stay in front of the output.
  rec::write_text(*rec::ops<Point>(), &p, rec::Style::compact, out);
  EXPECT_EQ(out, R"(x={"x":0.0,"y":0.0})");
}

// ---- tree writer ----

TEST(WriterTree, KeysSortedAndNumberKinds) {
  const json t = rec::to_tree(Dims{});
  EXPECT_EQ(rec::dump_json(t),
            R"({"height":480,"id":"00112233-4455-6677-8899-aabbccddeeff","width":640})");

  Scalars s;
  s.f32 = 0.1f;
  s.whole = 2.0f;
  // A signed field with a value of zero or more is expected as an unsigned node, and only negative
  // values as a signed one. nlohmann's parser makes the same choice, so written and parsed trees
  // agree in their integer kinds.
  s.i32 = 3;
  s.i64 = -3;
  s.t = qm_core::Time{0};
  const json v = rec::to_tree(s);
  // Stops the test here on failure, because the lookups by key below throw if the value is not an
  // object.
  ASSERT_TRUE(v.is_object());
  EXPECT_TRUE(v["f32"].is_number_float());
  // The tree stores the float widened exactly to double, so the value is not the double 0.1. The
  // text writer, which prints the 32-bit value itself, gives 0.1 for the same field.
  EXPECT_EQ(v["f32"].get<double>(), 0.100000001490116119384765625);
  EXPECT_TRUE(v["whole"].is_number_float());
  EXPECT_EQ(v["whole"].get<double>(), 2.0);
  EXPECT_TRUE(v["nan"].is_null());
  EXPECT_TRUE(v["inf"].is_null());
  EXPECT_TRUE(v["opt_nan"].is_null());
  EXPECT_TRUE(v["none"].is_null());
  EXPECT_EQ(v["id"], "00112233-4455-6677-8899-aabbccddeeff");
  EXPECT_EQ(v["clip"], "00112233-4455-6677-8899-aabbccddeeff");
  EXPECT_EQ(v["mode"], "screen");
  EXPECT_TRUE(v["unit"].is_null());
  EXPECT_EQ(v["i32"].type(), json::value_t::number_unsigned);
  EXPECT_EQ(v["t"].type(), json::value_t::number_unsigned);
  EXPECT_EQ(v["i64"].type(), json::value_t::number_integer);
  EXPECT_EQ(v["i64"].get<std::int64_t>(), -3);
  EXPECT_EQ(v["u64"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(v["u8"].type(), json::value_t::number_unsigned);
  // Fields that are null are still present as keys; nothing is dropped unless a skip rule says so.
  EXPECT_EQ(v.size(), 21u);
}

TEST(WriterTree, ContainersAndRaw) {
  // Object keys are sorted at each level, while the elements of lists, pairs and arrays keep their
  // order.
  EXPECT_EQ(rec::dump_json(rec::to_tree(Containers{})),
            R"({"boxed":{"x":1.0,"y":2.0},"empty_list":[],"empty_map":{},"list":[1,2],)"
            R"("map":{"B":2,"a":3,"aa":4,"b":1},"pair":[1.5,-2.0],"pt":null,)"
            R"("pts":[{"x":0.0,"y":0.0},{"x":0.5,"y":0.25}],"tup":[7,"t"]})");
  WithRaw w;
  w.raw = json::parse(R"({"z":[1,1.0],"a":-0.0})");
  const json t = rec::to_tree(w);
  // Uses the strict comparison, so raw JSON that changed a number from integer to float on its way
  // into the tree would be caught.
  EXPECT_TRUE(rec::json_equal(t["raw"], w.raw.get()));
  EXPECT_EQ(t["raw"]["z"][1].type(), json::value_t::number_float);
}

TEST(WriterTree, VariantForms) {
  // Sorting moves the tags away from the front, so "r" now precedes "type" and "args" precedes
  // "command". The y1 value shows the long digits of a widened 0.1f, where the text writer gives
  // 0.1.
  const char* expected[] = {
      R"({"cmd":{"command":"undo"},"loose":0,"pick":"default","shape":{"r":1.0,"type":"circle"}})",
      R"({"cmd":{"args":-3,"command":"seek"},"loose":"s",)"
      R"("pick":{"media":"00112233-4455-6677-8899-aabbccddeeff"},"shape":{"a":4,"b":"q","type":"label"}})",
      R"({"cmd":{"args":{"x":1.0,"y":2.0},"command":"move"},"loose":null,)"
      R"("pick":{"cubic_bezier":{"x1":0.25,"x2":0.25,"y1":0.10000000149011612,"y2":1.0}},)"
      R"("shape":{"type":"none"}})",
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rec::dump_json(rec::to_tree(all_variants(i))), expected[i]);
  EXPECT_EQ(rec::dump_json(rec::to_tree(Layer{})),
            R"({"name":"l","r":1.0,"type":"circle","x":0.0,"y":0.0,"z":1})");
  EXPECT_EQ(rec::dump_json(rec::to_tree(Sparse{})), R"({"always":0,"nullable":null})");
}

TEST(WriterTree, LaterMemberReplacesEarlier) {
  // The Point first sets x to 1 and y to 2, then the own field overwrites x with 9; y has no rival
  // and stays.
  EXPECT_EQ(rec::dump_json(rec::to_tree(Clash{})), R"({"x":9.0,"y":2.0})");
}

// Null for non-finite numbers must also hold for a record nested inside an external variant, and
// it must not disturb the finite fields beside it.
TEST(WriterTree, NonFiniteBezierIsNull) {
  Bezier b;
  b.x2 = kNaN;
  b.y2 = -kInf;
  const json t = rec::to_tree(Pick{b});
  EXPECT_TRUE(t["cubic_bezier"]["x2"].is_null());
  EXPECT_TRUE(t["cubic_bezier"]["y2"].is_null());
  EXPECT_EQ(t["cubic_bezier"]["y1"].get<double>(), static_cast<double>(0.1f));
}

TEST(WriterTree, ReplacesWhateverTheTargetHeld) {
  // Unlike write_text, which appends, write_tree must discard the old content: a leftover "stale"
  // key would show up in the dump.
  json out = json::parse(R"({"stale":1})");
  Point p;
  rec::write_tree(*rec::ops<Point>(), &p, out);
  EXPECT_EQ(rec::dump_json(out), R"({"x":0.0,"y":0.0})");
}

// ---- skip rules ----

template <class T>
bool skips(rec::SkipRule r, const T& v) {
  // Builds a field descriptor around the operations of T and the rule under test. The value's own
  // address goes straight to should_skip, so a rule can be tried on a bare value without defining
  // a record for it.
  const rec::FieldDesc f{"k", rec::ops<T>(), nullptr, rec::defaulted, r};
  return rec::detail::should_skip(f, &v);
}

// Calls the skip decision directly, with no output involved, so a failing entry points at the rule
// itself; its label is printed with the failure.
TEST(WriterSkip, Rules) {
  struct Case {
    const char* what;
    bool got;
    bool want;
  };
  // Converted to double, this value rounds up to 2^64, so comparing as doubles would wrongly match
  // it with the 2^64 rule. The case of 2^53 + 1 against 2^53 is the same trap, as that sum has no
  // exact double.
  const std::uint64_t u64max = std::numeric_limits<std::uint64_t>::max();
  // A float is compared at its own precision, so 0.1f matches a rule of 0.1, while the double made
  // from 0.1f does not. Unsigned fields must not wrap the rule's number: 4294967295 is not -1. The
  // near rule needs a distance strictly below the tolerance, so 1.5 against 1 with 0.5 is still
  // written, and it never applies to integers. NaN matches neither zero nor near, whatever the
  // tolerance.
  const Case cases[] = {
      {"never", skips(rec::skip_never, std::optional<int>{}), false},
      {"none: empty", skips(rec::skip_none, std::optional<std::int32_t>{}), true},
      {"none: holds 0", skips(rec::skip_none, std::optional<std::int32_t>{0}), false},
      {"empty: text", skips(rec::skip_empty, std::string{}), true},
      {"empty: text x", skips(rec::skip_empty, std::string{"x"}), false},
      {"empty: list", skips(rec::skip_empty, std::vector<float>{}), true},
      {"empty: list of one", skips(rec::skip_empty, std::vector<float>{0}), false},
      {"empty: map", skips(rec::skip_empty, std::map<std::string, std::int32_t>{}), true},
      {"empty: map of one", skips(rec::skip_empty, std::map<std::string, std::int32_t>{{"", 0}}),
       false},
      {"false: false", skips(rec::skip_false, false), true},
      {"false: true", skips(rec::skip_false, true), false},
      {"zero: u8", skips(rec::skip_zero, std::uint8_t{0}), true},
      {"zero: i64 1", skips(rec::skip_zero, std::int64_t{1}), false},
      {"zero: Time", skips(rec::skip_zero, qm_core::Time{}), true},
      {"zero: f32 -0", skips(rec::skip_zero, -0.0f), true},
      {"zero: f64 tiny", skips(rec::skip_zero, 1e-300), false},
      {"zero: NaN", skips(rec::skip_zero, kNaN), false},
      {"eq: i32 5", skips(rec::skip_eq(5), std::int32_t{5}), true},
      {"eq: i32 -5", skips(rec::skip_eq(-5), std::int32_t{-5}), true},
      {"eq: i32 vs 5.5", skips(rec::skip_eq(5.5), std::int32_t{5}), false},
      {"eq: u8 vs 5.5", skips(rec::skip_eq(5.5), std::uint8_t{5}), false},
      {"eq: u32 vs -1", skips(rec::skip_eq(-1), std::uint32_t{4294967295u}), false},
      {"eq: u64 max vs 2^64", skips(rec::skip_eq(18446744073709551616.0), u64max), false},
      {"eq: u64 2^53+1 vs 2^53",
       skips(rec::skip_eq(9007199254740992.0), std::uint64_t{9007199254740993}), false},
      {"eq: f32 0.1", skips(rec::skip_eq(0.1), 0.1f), true},
      {"eq: f32 1", skips(rec::skip_eq(1), 1.0f), true},
      {"eq: f64 0.1", skips(rec::skip_eq(0.1), 0.1), true},
      {"eq: f64 0.1 vs f32 0.1", skips(rec::skip_eq(0.1), static_cast<double>(0.1f)), false},
      {"eq: bool true", skips(rec::skip_eq(1), true), true},
      {"eq: bool false vs 1", skips(rec::skip_eq(1), false), false},
      {"eq: enum index", skips(rec::skip_eq(2), Blend::screen), true},
      {"eq: enum other", skips(rec::skip_eq(2), Blend::multiply), false},
      {"eq: enum name", skips(rec::skip_eq_text("multiply"), Blend::multiply), true},
      {"eq: enum other name", skips(rec::skip_eq_text("normal"), Blend::multiply), false},
      {"eq: text", skips(rec::skip_eq_text("left"), std::string("left")), true},
      {"eq: text case", skips(rec::skip_eq_text("left"), std::string("Left")), false},
      {"eq: empty text", skips(rec::skip_eq_text(""), std::string()), true},
      {"eq: text vs number 0", skips(rec::skip_eq(0), std::string()), false},
      {"near: inside", skips(rec::skip_near(1, 0.001), 1.0005f), true},
      {"near: the edge itself is written", skips(rec::skip_near(1, 0.5), 1.5), false},
      {"near: outside", skips(rec::skip_near(1, 0.001), 1.01f), false},
      {"near: NaN", skips(rec::skip_near(0, 1e9), kNaN), false},
      {"near: not a float", skips(rec::skip_near(0, 1), std::int32_t{0}), false},
      {"custom: odd", skips(rec::skip_if(&is_odd), std::int32_t{3}), true},
      {"custom: even", skips(rec::skip_if(&is_odd), std::int32_t{4}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// ---- raw JSON values ----

TEST(WriterJson, StrictEquality) {
  struct Case {
    json a;
    json b;
    bool equal;
  };
  // Has the same 64 bits as a signed -1, so the two cases that pair them fail if equality merely
  // casts one integer kind to the other.
  const std::uint64_t u64max = std::numeric_limits<std::uint64_t>::max();
  // Integers compare by value across the signed and unsigned kinds, but an integer never equals a
  // float, at any depth. This is stricter than nlohmann's own ==, for which 1 and 1.0 are equal.
  // The order of keys in the source text does not matter, while extra keys or elements do.
  const Case cases[] = {
      {json(1u), json(1), true},  // unsigned and signed kinds of one value
      {json(1), json(1u), true},
      {json(1u), json(1.0), false},
      {json(1), json(1.0), false},
      {json(-1), json(u64max), false},
      {json(u64max), json(-1), false},
      {json(0.0), json(-0.0), true},
      {json(std::nan("")), json(std::nan("")), false},
      {json(1.5), json(1.5), true},
      {json(nullptr), json(nullptr), true},
      {json(nullptr), json(false), false},
      {json(true), json(true), true},
      {json("a"), json("a"), true},
      {json("a"), json("b"), false},
      {json::array(), json::object(), false},
      {json::parse("[1,2]"), json::parse("[1,2]"), true},
      {json::parse("[1,2]"), json::parse("[1,2.0]"), false},
      {json::parse("[1]"), json::parse("[1,1]"), false},
      {json::parse(R"({"a":1,"b":[1,{"c":"d"}]})"), json::parse(R"({"b":[1,{"c":"d"}],"a":1})"),
       true},
      {json::parse(R"({"a":1})"), json{{"a", 1}}, true},
      {json::parse(R"({"a":{"x":1}})"), json::parse(R"({"a":{"x":1.0}})"), false},
      {json::parse(R"({"a":1})"), json::parse(R"({"b":1})"), false},
      {json::parse(R"({"a":1})"), json::parse(R"({"a":1,"b":1})"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rec::json_equal(c.a, c.b), c.equal) << c.a.dump() << " vs " << c.b.dump();
}

TEST(WriterJson, ValueSemantics) {
  // A value built without arguments is JSON null, and equals one made from an explicit null.
  rec::JsonValue n;
  EXPECT_TRUE(n.is_null());
  EXPECT_TRUE(std::as_const(n).get().is_null());
  EXPECT_EQ(n, rec::JsonValue(json(nullptr)));

  rec::JsonValue a(json::parse(R"({"k":[1]})"));
  rec::JsonValue b = a;
  // Changing the copy must leave the original at one element, which shows that the two do not
  // share storage.
  b.get()["k"].push_back(2);
  EXPECT_EQ(a.get().dump(), R"({"k":[1]})");
  EXPECT_FALSE(a == b);
  b = a;
  EXPECT_EQ(a, b);

  // The copy b is given up here and not read again. Its source a must be untouched, since b held
  // content of its own.
  rec::JsonValue moved = std::move(b);
  EXPECT_EQ(moved, a);
  EXPECT_FALSE(a.is_null());

  // Equality on the wrapper follows the strict rules: 1 differs from 1.0, but signed and unsigned
  // 1 are the same.
  EXPECT_FALSE(rec::JsonValue(json(1)) == rec::JsonValue(json(1.0)));
  EXPECT_EQ(rec::JsonValue(json(1)), rec::JsonValue(json(1u)));

  // get() on a non-const value gives access to the stored JSON itself, so this assignment replaces
  // the null inside n.
  n.get() = 3;
  EXPECT_FALSE(n.is_null());
  EXPECT_EQ(n, rec::JsonValue(json(3u)));
}

TEST(WriterJson, DumpNumbers) {
  struct Case {
    json v;
    const char* text;
  };
  // Numbers held in raw JSON follow the same text forms as described fields, including null for
  // non-finite values and the step to exponents at 1e16. In the last entry the control character
  // is escaped while the accented letter stays as it is.
  const Case cases[] = {
      {json(1e300), "1e300"},
      {json(1e16), "1e16"},
      {json(1e15), "1000000000000000.0"},
      {json(2.0), "2.0"},
      {json(-0.0), "-0.0"},
      {json(0.1), "0.1"},
      {json(1.5e-7), "1.5e-7"},
      {json(std::numeric_limits<double>::infinity()), "null"},
      {json(std::nan("")), "null"},
      {json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {json(5), "5"},
      {json(true), "true"},
      {json(nullptr), "null"},
      {json("t\u00e9\x1b"), "\"t\u00e9\\u001b\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rec::dump_json(c.v), c.text);
    // A scalar has no members to lay out, so both styles must give the same text, with no trailing
    // line break.
    EXPECT_EQ(rec::dump_json(c.v, rec::Style::pretty), c.text);
  }
}

TEST(WriterJson, DumpLayout) {
  // The object sits inside an array inside an object, so its indentation reaches six spaces, and
  // the empty containers beside it must not open a line of their own.
  const json v = json::parse(R"({"c":[1,{"d":null}],"b":{},"a":[]})");
  EXPECT_EQ(rec::dump_json(v), R"({"a":[],"b":{},"c":[1,{"d":null}]})");
  EXPECT_EQ(rec::dump_json(v, rec::Style::pretty),
            "{\n"
            "  \"a\": [],\n"
            "  \"b\": {},\n"
            "  \"c\": [\n"
            "    1,\n"
            "    {\n"
            "      \"d\": null\n"
            "    }\n"
            "  ]\n"
            "}");
  // An empty container stays on one line at the root too, where there is no key before it.
  EXPECT_EQ(rec::dump_json(json::array(), rec::Style::pretty), "[]");
  EXPECT_EQ(rec::dump_json(json::object(), rec::Style::pretty), "{}");
}

}  // namespace rec_writer_test
