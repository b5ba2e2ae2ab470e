/*
 * Checks how the rec reader turns JSON into C++ records and variants, and the exact error text it
 * gives when it refuses. Small test types come first, each paired with a describe overload that
 * returns its field or alternative table. The same JSON text then takes one of two routes:
 * nlohmann parses it to a tree for rec::from_tree, or ContentBuilder turns it into rec::Content,
 * which keeps key order and repeated keys. Message tests compare outcomes as strings in tables,
 * value tests inspect the object read, and the last tests call the engine's steps and the
 * conversions directly. The tests share no mutable state, so their order does not matter.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/ids.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/time.hpp"
#include "rec/engine.hpp"

namespace rec_value_reader_test {

namespace rec = qm_core::rec;
using json = nlohmann::json;
using rec::detail::ContentMode;

// ---- test records ----

enum class Blend { normal, screen, add, multiply, lighten, darken, subtract };
// The pointer parameter only selects the overload and is not read, so a null pointer of the right
// type is enough to ask for a description. Names pair with enumerators by position: "darken"
// stands sixth, as Blend::darken does, so a new enumerator needs its name at the same place. The
// unknown variant message lists the names in this order too, so kBlendNames must follow.
const rec::EnumDesc& describe(const Blend*) {
  static constexpr rec::EnumValue v[] = {{"normal"},  {"screen"}, {"add"},     {"multiply"},
                                         {"lighten"}, {"darken"}, {"subtract"}};
  static constexpr rec::EnumDesc d = rec::enum_desc<Blend>("Blend", v);
  // The tables are function statics, so the reference stays valid after the call returns. The same
  // pattern holds for the describe overloads below.
  return d;
}

// Target of the boxed field in Scalars. Both members are defaulted, and the array form fills them
// by position, so [1, 2] gives x = 1 and y = 2.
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

// One member for each kind of value under test, so that a case can name a single key and exercise
// a single reader. The member name in the JSON tells which conversion a failing case went through.
struct Scalars {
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
  qm_core::ClipId clip;
  // Reads as a plain signed 64-bit integer: a string here is refused with "expected i64", and -5
  // ends up in its us member.
  qm_core::Time t;
  rec::JsonValue raw;
  std::monostate unit;
  std::optional<std::int32_t> opt;
  // Starts non-empty so that a read which appended would show: [1, 2] must give two elements, not
  // four.
  std::vector<std::uint16_t> list{9, 9};
  // The "old" entry must be gone after a read that supplies a map, which proves that the map is
  // replaced and not merged.
  std::map<std::string, std::int32_t> map{{"old", 1}};
  std::array<float, 2> arr{};
  std::pair<std::uint32_t, std::uint32_t> tup{};
  Blend blend = Blend::screen;
  rec::Box<Point> boxed;
};
// Nothing here is required, which is what lets the cases pass objects such as {"u16": 65535} and
// see "ok". Making a field required would turn nearly all the single-key Scalars cases into
// missing field errors.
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
      rec::field<&Scalars::s>("s", rec::defaulted),
      rec::field<&Scalars::id>("id", rec::defaulted),
      rec::field<&Scalars::clip>("clip", rec::defaulted),
      rec::field<&Scalars::t>("t", rec::defaulted),
      rec::field<&Scalars::raw>("raw", rec::defaulted),
      rec::field<&Scalars::unit>("unit", rec::defaulted),
      rec::field<&Scalars::opt>("opt", rec::optional),
      rec::field<&Scalars::list>("list", rec::defaulted),
      rec::field<&Scalars::map>("map", rec::defaulted),
      rec::field<&Scalars::arr>("arr", rec::defaulted),
      rec::field<&Scalars::tup>("tup", rec::defaulted),
      rec::field<&Scalars::blend>("blend", rec::defaulted),
      rec::field<&Scalars::boxed>("boxed", rec::defaulted),
  };
  static constexpr rec::RecordDesc d{"Scalars", f};
  return d;
}

// Two required fields followed by a defaulted one. The order matters for the messages: {} names
// bpm as missing because it is declared first, and [1] fails at position 1, where first has no
// value.
struct Beat {
  float bpm = 0;
  bool first = false;
  std::int64_t offset = 0;
};
// The declared order is also the array form, so [1, true, 5] sets bpm, first and offset in turn.
const rec::RecordDesc& describe(const Beat*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Beat::bpm>("bpm", rec::required),
                                         rec::field<&Beat::first>("first", rec::required),
                                         rec::field<&Beat::offset>("offset", rec::defaulted)};
  static constexpr rec::RecordDesc d{"Beat", f};
  return d;
}

// Takes the descriptor by value, swaps in another default setter and returns the copy. Being
// constexpr, it can be used inside a constexpr field table, where the descriptor could not be
// changed afterwards.
constexpr rec::FieldDesc with_default(rec::FieldDesc f, void (*d)(void*)) {
  f.set_default = d;
  return f;
}

// A required field after a defaulted one; a skipped field between them does not count.
struct Triple {
  // Reading [1] fills this field, then b takes its default and c finds nothing, so the error says
  // length 2 although the input holds one element: positions filled by a default are counted.
  std::uint8_t a = 0;
  // The value 5 works as a marker. Since the field is skipped, neither a "cache" key nor an array
  // element may change it, and tests check that it is still 5.
  int cache = 5;
  std::uint8_t b = 0;
  std::uint8_t c = 0;
};
// The default of b is 7 while its initialiser is 0, so a test can tell whether the setter ran or
// the member was just left alone. The three non-skipped fields give the "3 elements" in the array
// messages.
const rec::RecordDesc& describe(const Triple*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Triple::a>("a", rec::required),
                                         rec::field<&Triple::cache>("cache", rec::skipped),
                                         with_default(rec::field<&Triple::b>("b", rec::defaulted),
                                                      &rec::set_field_default<&Triple::b, 7>),
                                         rec::field<&Triple::c>("c", rec::required)};
  static constexpr rec::RecordDesc d{"Triple", f};
  return d;
}

// Position 0 has a default, position 1 does not.
struct Grad {
  float angle = 90;
  std::vector<float> stops;
};
// For [] the angle is passed over by its default and stops then fails at position 1, hence
// "invalid length 1" for an empty array.
const rec::RecordDesc& describe(const Grad*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Grad::angle>("angle", rec::defaulted),
                                         rec::field<&Grad::stops>("stops", rec::required)};
  static constexpr rec::RecordDesc d{"Grad", f};
  return d;
}

struct Opt {
  // The initialiser is deliberately not empty: an absent key must reset the field to nullopt, and
  // a reader that left the member alone would show 4.
  std::optional<std::int32_t> o = 4;
};
// An optional field may be absent from an object but not from an array: {} reads, while [] is
// refused with length 0 and [null] is accepted.
const rec::RecordDesc& describe(const Opt*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Opt::o>("o", rec::optional)};
  static constexpr rec::RecordDesc d{"Opt", f};
  return d;
}

// With record_whole_default the initialisers stand in for absent fields, even for one marked
// required. So {} gives a = 3 and o = 2, where the optional field in Opt would become nullopt.
struct Loose {
  std::int32_t a = 3;
  std::optional<std::int32_t> o = 2;
};
// The flag also lets an array stop early: [8] sets a to 8 and leaves o at 2, whereas a short array
// for Grad or Triple is an error.
const rec::RecordDesc& describe(const Loose*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Loose::a>("a", rec::required),
                                         rec::field<&Loose::o>("o", rec::optional)};
  static constexpr rec::RecordDesc d{"Loose", f, {}, {}, rec::record_whole_default};
  return d;
}

struct Strict {
  std::int32_t a = 0;
  std::int32_t b = 0;
};
// The two flags are tested separately: record_strict turns an unknown key into an error that lists
// the known ones, and record_no_array refuses [1, 2] before looking at its elements.
const rec::RecordDesc& describe(const Strict*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Strict::a>("a", rec::defaulted),
                                         rec::field<&Strict::b>("b", rec::defaulted)};
  static constexpr rec::RecordDesc d{
      "Strict", f, {}, {}, rec::record_strict | rec::record_no_array};
  return d;
}

// Nests a record directly and inside a vector, to show that an inner error comes out unchanged,
// with no path added: a bad beat.first gives the same message as it does for Beat alone.
struct Holder {
  Beat beat;
  std::vector<Beat> more;
};
const rec::RecordDesc& describe(const Holder*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Holder::beat>("beat", rec::required),
                                         rec::field<&Holder::more>("more", rec::defaulted)};
  static constexpr rec::RecordDesc d{"Holder", f};
  return d;
}

// External tagging: a unit, a newtype and a record alternative.
struct Move {
  float x = 0;
  float y = 0;
};
// The record_variant flag is what makes messages say "struct variant Ext::Move" where a plain
// record says "struct". The name is qualified here because it is printed as given.
const rec::RecordDesc& describe(const Move*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Move::x>("x", rec::required),
                                         rec::field<&Move::y>("y", rec::required)};
  static constexpr rec::RecordDesc d{"Ext::Move", f, {}, {}, rec::record_variant};
  return d;
}
// Deriving from std::variant gives the type its own describe overload while std::get and index()
// still work on it.
struct Ext : std::variant<rec::Unit, rec::Uuid, Move> {
  using variant::variant;
};
// The entries stand in the same order as the variant's alternatives. Tests rely on that: "clip"
// must give index 1 and "move" index 2, so reorder both lists together.
const rec::VariantDesc& describe(const Ext*) {
  static constexpr rec::AltDesc a[] = {rec::unit_alt<rec::Unit>("still"),
                                       rec::newtype_alt<rec::Uuid>("clip"),
                                       rec::record_alt<Move>("move")};
  static constexpr rec::VariantDesc d = rec::external<Ext>("Ext", a);
  return d;
}

// Internal tagging under "type".
struct FxTypewriter {
  // Non-zero on purpose, so a speed that was read can be told from a zeroed one.
  float speed = 1;
  Blend blend = Blend::normal;
};
// Both fields are defaulted, so ["typewriter", 2] is complete: the tag comes first, 2 goes to
// speed, and blend is left to its default.
const rec::RecordDesc& describe(const FxTypewriter*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&FxTypewriter::speed>("speed", rec::defaulted),
                                         rec::field<&FxTypewriter::blend>("blend", rec::defaulted)};
  static constexpr rec::RecordDesc d{"Fx::Typewriter", f, {}, {}, rec::record_variant};
  return d;
}
struct FxCounter {
  std::int32_t from = 0;
  std::int32_t to = 0;
};
// Both fields are required, so ["counter", 1] fails with length 1. The tag is not counted in that
// length.
const rec::RecordDesc& describe(const FxCounter*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&FxCounter::from>("from", rec::required),
                                         rec::field<&FxCounter::to>("to", rec::required)};
  static constexpr rec::RecordDesc d{"Fx::Counter", f, {}, {}, rec::record_variant};
  return d;
}
struct FxBlur {
  float radius = 0;
};
// A single field makes the leftover count easy to follow: in ["blur", 2, 3] two elements remain
// after the tag and one is wanted, giving "invalid length 2, expected 1 element in sequence".
const rec::RecordDesc& describe(const FxBlur*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&FxBlur::radius>("radius", rec::required)};
  static constexpr rec::RecordDesc d{"Fx::Blur", f, {}, {}, rec::record_variant};
  return d;
}
// Used as a newtype alternative, so it is an ordinary record with its own name and without
// record_variant. Its fields still sit beside the tag, as in {"type": "glow", "strength": 0.5}.
struct Glow {
  float strength = 0;
};
const rec::RecordDesc& describe(const Glow*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Glow::strength>("strength", rec::required)};
  static constexpr rec::RecordDesc d{"Glow", f};
  return d;
}
// The position of an alternative is visible from outside: buffered content may name it by number,
// so 3 means Glow and 4 the unit. Inserting one in the middle changes what such input means and
// breaks the index checks below.
struct Fx : std::variant<FxTypewriter, FxCounter, FxBlur, Glow, rec::Unit> {
  using variant::variant;
};
// Covers the three alternative kinds under one tag. The five entries give the bound in "variant
// index 0 <= i < 5", and their names must match kFxNames in order.
const rec::VariantDesc& describe(const Fx*) {
  static constexpr rec::AltDesc a[] = {
      rec::record_alt<FxTypewriter>("typewriter"), rec::record_alt<FxCounter>("counter"),
      rec::record_alt<FxBlur>("blur"), rec::newtype_alt<Glow>("glow"),
      rec::unit_alt<rec::Unit>("off")};
  static constexpr rec::VariantDesc d = rec::internal<Fx>("Fx", "type", a);
  return d;
}

// Adjacent tagging under "command" / "args".
struct Clear {};
// A record without fields. Unknown keys are still ignored, so "clear" accepts arguments such as
// {"any": 1}.
const rec::RecordDesc& describe(const Clear*) {
  static constexpr rec::RecordDesc d{"Clear", {}};
  return d;
}
struct MoveArgs {
  std::int32_t x = 0;
  Blend blend = Blend::normal;
};
// x is required so that bad or missing arguments show, and blend is there because {"add": {}}
// reads only from owned content, which reveals how the arguments were read.
const rec::RecordDesc& describe(const MoveArgs*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&MoveArgs::x>("x", rec::required),
                                         rec::field<&MoveArgs::blend>("blend", rec::defaulted)};
  static constexpr rec::RecordDesc d{"MoveArgs", f};
  return d;
}
struct Call : std::variant<Clear, MoveArgs, rec::Unit> {
  using variant::variant;
};
// The alternatives differ in whether they need "args": "move" without it is a missing field, while
// "ping" is a unit and accepts either no "args" or null.
const rec::VariantDesc& describe(const Call*) {
  static constexpr rec::AltDesc a[] = {rec::newtype_alt<Clear>("clear"),
                                       rec::newtype_alt<MoveArgs>("move"),
                                       rec::unit_alt<rec::Unit>("ping")};
  static constexpr rec::VariantDesc d = rec::adjacent<Call>("Call", "command", "args", a);
  return d;
}

// Untagged: alternatives tried in order.
struct Either : std::variant<Beat, Blend, std::string, rec::Unit> {
  using variant::variant;
};
// Order decides the result. Blend stands before std::string, so "screen" becomes a Blend and
// "other" falls through to the string; with the two swapped, the string would take both. The unit
// comes last and picks up null.
const rec::VariantDesc& describe(const Either*) {
  static constexpr rec::AltDesc a[] = {
      rec::newtype_alt<Beat>("beat"), rec::newtype_alt<Blend>("blend"),
      rec::newtype_alt<std::string>("text"), rec::unit_alt<rec::Unit>("nothing")};
  static constexpr rec::VariantDesc d = rec::untagged<Either>("Either", a);
  return d;
}

// Flattened parts: an internally tagged variant and a record.
struct Layer {
  bool off = false;
  Fx kind;
};
// The flattened variant has no key of its own: "type" and the alternative's fields lie beside
// "off". Such a record has no array form, so [] is refused as a wrong type and not as a short one.
const rec::RecordDesc& describe(const Layer*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Layer::off>("off", rec::defaulted),
                                         rec::flatten<&Layer::kind>()};
  static constexpr rec::RecordDesc d{"Layer", f};
  return d;
}
// Part of Timed whose keys lie directly in the outer object. The look field can show whether the
// flattened entries are read as owned content, since only then does {"add": {}} pass.
struct ClipTime {
  std::int64_t offset = 0;
  std::optional<float> hold;
  Blend look = Blend::normal;
};
const rec::RecordDesc& describe(const ClipTime*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&ClipTime::offset>("offset", rec::defaulted),
                                         rec::field<&ClipTime::hold>("hold", rec::optional),
                                         rec::field<&ClipTime::look>("look", rec::defaulted)};
  static constexpr rec::RecordDesc d{"ClipTime", f};
  return d;
}
struct Timed {
  std::string name;
  ClipTime time;
  Fx fx;
};
// The parts are listed with time before fx, so the record takes offset, hold and look first and
// the variant reads what remains.
const rec::RecordDesc& describe(const Timed*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Timed::name>("name", rec::required),
                                         rec::flatten<&Timed::time>(), rec::flatten<&Timed::fx>()};
  static constexpr rec::RecordDesc d{"Timed", f};
  return d;
}

// ---- helpers ----

// JSON text as content, keeping the order and the repeats of object keys.
class ContentBuilder : public nlohmann::json_sax<json> {
 public:
  // Holds the finished value once the outermost container closes, or at once for a bare scalar. If
  // parsing stops inside a container it keeps its default, a null.
  rec::Content root;

  bool null() override { return put(rec::Content{}); }
  bool boolean(bool v) override { return put(make(v)); }
  // nlohmann's parser calls this for negative integers and the unsigned handler for the others, so
  // 1 becomes a U64 and -1 an I64. The index tag of an internally tagged variant depends on this:
  // 1 is accepted, -1 is a wrong type.
  bool number_integer(number_integer_t v) override { return put(make(std::int64_t{v})); }
  bool number_unsigned(number_unsigned_t v) override { return put(make(std::uint64_t{v})); }
  // Integers too large for 64 bits also arrive here, because the parser falls back to a double for
  // them.
  bool number_float(number_float_t v, const string_t&) override { return put(make(double{v})); }
  bool string(string_t& v) override { return put(make(std::string(v))); }
  // JSON text has no binary values, so this is not reached from content_of; false would stop the
  // parse.
  bool binary(binary_t&) override { return false; }
  // The size hint is ignored. The container goes on the stack empty and collects its entries there
  // until end_object.
  bool start_object(std::size_t) override {
    stack_.push_back(make(rec::ContentMap{}));
    return true;
  }
  // The key has to wait until its value is complete, which for a nested container is many events
  // later. Repeats are kept, since entries are appended to a list and not looked up.
  bool key(string_t& k) override {
    keys_.push_back(k);
    return true;
  }
  bool end_object() override { return pop(); }
  bool start_array(std::size_t) override {
    stack_.push_back(make(rec::ContentSeq{}));
    return true;
  }
  bool end_array() override { return pop(); }
  // Returning false ends the parse and makes sax_parse return false, which content_of reports with
  // the offending text.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Sets the variant from a value whose exact type picks the alternative, which is why the callers
  // spell out std::int64_t, std::uint64_t and double.
  template <class T>
  static rec::Content make(T v) {
    rec::Content c;
    c.v = std::move(v);
    return c;
  }
  // Places a finished value: as the root when nothing is open, at the end of an open sequence, or
  // in an open map under the latest waiting key. For {"a": {"b": 1}} the keys grow to a, b; the 1
  // uses up b, and the closing inner map then finds a on top.
  bool put(rec::Content c) {
    if (stack_.empty()) {
      root = std::move(c);
    } else if (auto* s = std::get_if<rec::ContentSeq>(&stack_.back().v)) {
      s->push_back(std::move(c));
    } else {
      std::get<rec::ContentMap>(stack_.back().v)
          .emplace_back(std::move(keys_.back()), std::move(c));
      // The key must go now, or the next value to close would be filed under it again.
      keys_.pop_back();
    }
    return true;
  }
  // Closes the innermost container and hands it to its parent through put. It has to leave the
  // stack first: put looks at the top, and would otherwise add the container to itself.
  bool pop() {
    rec::Content c = std::move(stack_.back());
    stack_.pop_back();
    return put(std::move(c));
  }
  // Containers still open, outermost first. The last one receives the next value.
  std::vector<rec::Content> stack_;
  // Keys whose values are not finished, at most one for each open map, in the same nesting order
  // as the maps on the stack.
  std::vector<std::string> keys_;
};

// Malformed text is reported as a test failure but does not stop the test; the caller then gets
// whatever root holds.
rec::Content content_of(const std::string& text) {
  ContentBuilder b;
  EXPECT_TRUE(json::sax_parse(text, &b)) << text;
  // The explicit move matters because root is a member of a local: a plain return would copy the
  // whole content.
  return std::move(b.root);
}

// Reduces a read through the tree to one string, "ok" or the error message, so a table can cover
// successes and refusals alike. The text must be well-formed JSON, since json::parse throws
// otherwise.
template <class T>
std::string tree_result(const std::string& text) {
  auto r = rec::from_tree<T>(json::parse(text));
  return r ? "ok" : r.error().message;
}

// Calls the engine directly and not rec::from_content, because only this way can the caller pick
// the mode. Fresh content is built on each call, so one case cannot disturb the next.
template <class T>
std::string content_result(const std::string& text, ContentMode mode = ContentMode::owned) {
  rec::Content c = content_of(text);
  T v{};
  std::string err;
  return rec::detail::read_content_as(*rec::ops<T>(), c, &v, err, mode) ? "ok" : err;
}

// For inputs that should read. A refusal is recorded as a failure together with its message, and a
// default T is returned so the test can go on; further mismatches after that are only
// consequences.
template <class T>
T tree_value(const std::string& text) {
  auto r = rec::from_tree<T>(json::parse(text));
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().message);
  return r ? std::move(*r) : T{};
}

// The same contract as tree_value, but through the public rec::from_content, so repeated keys and
// key order reach the reader.
template <class T>
T content_value(const std::string& text) {
  auto r = rec::from_content<T>(content_of(text));
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().message);
  return r ? std::move(*r) : T{};
}

// A finished outcome next to the expected one. The input is kept only so that a failure can show
// which row it was.
struct Case {
  std::string input;
  std::string got;
  std::string want;
};

template <class T>
Case tree_case(std::string text, std::string want) {
  // The read must come first, as the next line moves text into the case.
  std::string got = tree_result<T>(text);
  return {std::move(text), std::move(got), std::move(want)};
}

template <class T>
Case content_case(std::string text, std::string want, ContentMode mode = ContentMode::owned) {
  std::string got = content_result<T>(text, mode);
  return {std::move(text), std::move(got), std::move(want)};
}

// The reads have already happened while the vector was being built; this only compares. EXPECT_EQ
// lets the loop run on, so one run shows every wrong row.
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << "input: " << c.input;
}

// Message tail shared by the Blend cases. It repeats the names in declared order, so it changes
// whenever the name table does.
const char* const kBlendNames =
    "expected one of `normal`, `screen`, `add`, `multiply`, `lighten`, `darken`, `subtract`";
const char* const kFxNames = "expected one of `typewriter`, `counter`, `blur`, `glow`, `off`";

// ---- tree ----

TEST(ValueReaderTree, Messages) {
  // Records are read from a tree whose keys nlohmann keeps sorted, so {"first": 1, "bpm": "x"}
  // complains about bpm although first is written earlier. Bad values are reported before absent
  // fields: {"first": 1} gives a type error, not a missing bpm. An integer outside the range is an
  // invalid value, while 2.0 is an invalid type even for an integer field. Extra array elements
  // read "expected fewer elements in array" here, except after an internal tag, where the buffered
  // rest counts what was consumed.
  check({
      // integers
      tree_case<Scalars>(R"({"u16": 65535})", "ok"),
      tree_case<Scalars>(R"({"u16": 65536})", "invalid value: integer `65536`, expected u16"),
      tree_case<Scalars>(R"({"u16": -1})", "invalid value: integer `-1`, expected u16"),
      tree_case<Scalars>(R"({"u16": 2.0})", "invalid type: floating point `2.0`, expected u16"),
      tree_case<Scalars>(R"({"u8": 300})", "invalid value: integer `300`, expected u8"),
      tree_case<Scalars>(R"({"u8": 1e3})", "invalid type: floating point `1000.0`, expected u8"),
      tree_case<Scalars>(R"({"u32": -1})", "invalid value: integer `-1`, expected u32"),
      tree_case<Scalars>(R"({"u64": 18446744073709551615})", "ok"),
      tree_case<Scalars>(R"({"u64": 18446744073709551616})",
                         "invalid type: floating point `1.8446744073709552e19`, expected u64"),
      tree_case<Scalars>(R"({"i32": 2147483648})",
                         "invalid value: integer `2147483648`, expected i32"),
      tree_case<Scalars>(R"({"i32": -2147483649})",
                         "invalid value: integer `-2147483649`, expected i32"),
      tree_case<Scalars>(R"({"i64": 9223372036854775808})",
                         "invalid value: integer `9223372036854775808`, expected i64"),
      tree_case<Scalars>(R"({"i64": 2.0})", "invalid type: floating point `2.0`, expected i64"),
      tree_case<Scalars>(R"({"t": "5"})", "invalid type: string \"5\", expected i64"),
      // floats, booleans, strings
      tree_case<Scalars>(R"({"f32": "1"})", "invalid type: string \"1\", expected f32"),
      tree_case<Scalars>(R"({"f64": true})", "invalid type: boolean `true`, expected f64"),
      tree_case<Scalars>(R"({"b": 1})", "invalid type: integer `1`, expected a boolean"),
      tree_case<Scalars>(R"({"b": "true"})", "invalid type: string \"true\", expected a boolean"),
      tree_case<Scalars>(R"({"b": null})", "invalid type: null, expected a boolean"),
      tree_case<Scalars>(R"({"s": 5})", "invalid type: integer `5`, expected a string"),
      tree_case<Scalars>(R"({"s": null})", "invalid type: null, expected a string"),
      // ids
      tree_case<Scalars>(R"({"id": 5})",
                         "invalid type: integer `5`, expected a formatted UUID string"),
      tree_case<Scalars>(R"({"clip": 7})",
                         "invalid type: integer `7`, expected a formatted UUID string"),
      tree_case<Scalars>(R"({"clip": "67e55044-10b1-426f-9247-bb680e5fe0c8 "})",
                         "UUID parsing failed: invalid character: found ` ` at 36"),
      tree_case<Scalars>(R"({"clip": "67e5504410b1426f9247bb680e5fe0c"})",
                         "UUID parsing failed: invalid length: found 31"),
      tree_case<Scalars>(
          R"({"clip": "67e5504-10b1-426f-9247-bb680e5fe0c8"})",
          "UUID parsing failed: invalid group length in group 0: expected 8, found 7"),
      tree_case<Scalars>(R"({"id": ""})", "UUID parsing failed: invalid length: found 0"),
      // unit, optional, containers
      tree_case<Scalars>(R"({"unit": null})", "ok"),
      tree_case<Scalars>(R"({"unit": 0})", "invalid type: integer `0`, expected unit"),
      tree_case<Scalars>(R"({"unit": {}})", "invalid type: map, expected unit"),
      tree_case<Scalars>(R"({"opt": null})", "ok"),
      tree_case<Scalars>(R"({"opt": "x"})", "invalid type: string \"x\", expected i32"),
      tree_case<Scalars>(R"({"list": null})", "invalid type: null, expected a sequence"),
      tree_case<Scalars>(R"({"list": [1, -1]})", "invalid value: integer `-1`, expected u16"),
      tree_case<Scalars>(R"({"map": []})", "invalid type: sequence, expected a map"),
      tree_case<Scalars>(R"({"arr": [1]})", "invalid length 1, expected an array of length 2"),
      tree_case<Scalars>(R"({"arr": [1, 2, 3]})",
                         "invalid length 3, expected fewer elements in array"),
      tree_case<Scalars>(R"({"arr": 1})",
                         "invalid type: integer `1`, expected an array of length 2"),
      tree_case<Scalars>(R"({"tup": [1]})", "invalid length 1, expected a tuple of size 2"),
      tree_case<Scalars>(R"({"tup": [1, 2, 3]})",
                         "invalid length 3, expected fewer elements in array"),
      tree_case<Scalars>(R"({"boxed": 5})", "invalid type: integer `5`, expected struct Point"),
      // unit-only enumeration
      tree_case<Scalars>(R"({"blend": "Normal"})",
                         std::string("unknown variant `Normal`, ") + kBlendNames),
      tree_case<Scalars>(R"({"blend": {"normal": null}})", "ok"),
      tree_case<Scalars>(R"({"blend": {"normal": 1}})", "invalid type: integer `1`, expected unit"),
      tree_case<Scalars>(R"({"blend": {"normal": {}}})", "invalid type: map, expected unit"),
      tree_case<Scalars>(R"({"blend": {}})", "invalid value: map, expected map with a single key"),
      tree_case<Scalars>(R"({"blend": {"normal": null, "add": null}})",
                         "invalid value: map, expected map with a single key"),
      tree_case<Scalars>(R"({"blend": {"Add": null}})",
                         std::string("unknown variant `Add`, ") + kBlendNames),
      tree_case<Scalars>(R"({"blend": 3})", "invalid type: integer `3`, expected string or map"),
      // records: kinds, keys, presence
      tree_case<Beat>(R"("x")", "invalid type: string \"x\", expected struct Beat"),
      tree_case<Beat>("null", "invalid type: null, expected struct Beat"),
      tree_case<Beat>("{}", "missing field `bpm`"),
      tree_case<Beat>(R"({"first": true})", "missing field `bpm`"),
      tree_case<Beat>(R"({"bpm": 1})", "missing field `first`"),
      tree_case<Beat>(R"({"Bpm": 1, "first": true})", "missing field `bpm`"),
      tree_case<Beat>(R"({"bpm": 1, "first": true, "extra": {"deep": [[[1]]]}})", "ok"),
      tree_case<Beat>(R"({"first": 1, "bpm": "x"})", "invalid type: string \"x\", expected f32"),
      tree_case<Beat>(R"({"first": 1})", "invalid type: integer `1`, expected a boolean"),
      tree_case<Holder>(R"({"beat": {"bpm": 1, "first": 0}})",
                        "invalid type: integer `0`, expected a boolean"),
      tree_case<Holder>(R"({"beat": [1, true], "more": [{"bpm": 2}]})", "missing field `first`"),
      tree_case<Strict>(R"({"a": 1, "c": 2})", "unknown field `c`, expected `a` or `b`"),
      tree_case<Strict>("[1, 2]", "invalid type: sequence, expected struct Strict"),
      // array form
      tree_case<Beat>("[1, true, 5]", "ok"),
      tree_case<Beat>("[1]", "invalid length 1, expected struct Beat with 3 elements"),
      tree_case<Beat>("[1, true, 5, 6]", "invalid length 4, expected fewer elements in array"),
      tree_case<Triple>("[1]", "invalid length 2, expected struct Triple with 3 elements"),
      tree_case<Triple>("[]", "invalid length 0, expected struct Triple with 3 elements"),
      tree_case<Triple>("[1, 2, 3, 4]", "invalid length 4, expected fewer elements in array"),
      tree_case<Grad>("[]", "invalid length 1, expected struct Grad with 2 elements"),
      tree_case<Opt>("[]", "invalid length 0, expected struct Opt with 1 element"),
      tree_case<Opt>("[null]", "ok"),
      tree_case<Loose>("[]", "ok"),
      // external tagging
      tree_case<Ext>(R"("still")", "ok"),
      tree_case<Ext>(R"({"still": null})", "ok"),
      tree_case<Ext>(R"({"still": {}})", "invalid type: map, expected unit"),
      tree_case<Ext>(R"("clip")", "invalid type: unit variant, expected newtype variant"),
      tree_case<Ext>(R"("move")", "invalid type: unit variant, expected struct variant"),
      tree_case<Ext>(R"({"clip": 5})",
                     "invalid type: integer `5`, expected a formatted UUID string"),
      tree_case<Ext>(R"({"move": 5})", "invalid type: integer `5`, expected struct variant"),
      tree_case<Ext>(R"({"move": [1]})",
                     "invalid length 1, expected struct variant Ext::Move with 2 elements"),
      tree_case<Ext>(R"({"move": [1, 2, 3]})",
                     "invalid length 3, expected fewer elements in array"),
      tree_case<Ext>(R"({"move": {"x": 1}})", "missing field `y`"),
      tree_case<Ext>("{}", "invalid value: map, expected map with a single key"),
      tree_case<Ext>("[]", "invalid type: sequence, expected string or map"),
      tree_case<Ext>(R"("Still")",
                     "unknown variant `Still`, expected one of `still`, `clip`, `move`"),
      // internal tagging
      tree_case<Fx>("{}", "missing field `type`"),
      tree_case<Fx>("[]", "missing field `type`"),
      tree_case<Fx>(R"({"type": 3})", "invalid type: integer `3`, expected variant identifier"),
      tree_case<Fx>(R"({"type": null})", "invalid type: null, expected variant identifier"),
      tree_case<Fx>(R"([1, 2])", "invalid type: integer `1`, expected variant identifier"),
      tree_case<Fx>(R"({"type": "Counter"})",
                    std::string("unknown variant `Counter`, ") + kFxNames),
      tree_case<Fx>(R"("off")", "invalid type: string \"off\", expected internally tagged enum Fx"),
      tree_case<Fx>(R"({"type": "off", "x": [1, {"y": 2}]})", "ok"),
      tree_case<Fx>(R"(["off"])", "ok"),
      tree_case<Fx>(R"(["off", 1])", "invalid length 1, expected 0 elements in sequence"),
      tree_case<Fx>(R"(["blur", 2, 3])", "invalid length 2, expected 1 element in sequence"),
      tree_case<Fx>(R"(["counter", 1])",
                    "invalid length 1, expected struct variant Fx::Counter with 2 elements"),
      tree_case<Fx>(R"({"type": "counter", "from": 1})", "missing field `to`"),
      // the rest is buffered: its null is a unit value
      tree_case<Fx>(R"({"type": "counter", "from": null, "to": 1})",
                    "invalid type: unit value, expected i32"),
      tree_case<Fx>(R"({"type": "glow"})", "missing field `strength`"),
      tree_case<Fx>(R"({"type": "glow", "strength": "x"})",
                    "invalid type: string \"x\", expected f32"),
      // adjacent tagging
      tree_case<Call>(R"({"command": "move", "args": {"x": 1}})", "ok"),
      tree_case<Call>(R"({"command": "move"})", "missing field `args`"),
      tree_case<Call>(R"({"args": {"x": 1}})", "missing field `command`"),
      tree_case<Call>(R"({"other": 1})", "missing field `command`"),
      tree_case<Call>(R"({"command": "ping"})", "ok"),
      tree_case<Call>(R"({"command": "ping", "args": null})", "ok"),
      tree_case<Call>(R"({"command": "ping", "args": {}})",
                      "invalid type: map, expected unit variant Call::ping"),
      tree_case<Call>(R"({"command": 5, "args": {}})",
                      "invalid type: integer `5`, expected string or map"),
      tree_case<Call>(R"({"command": {"move": null}, "args": {"x": 1}})", "ok"),
      tree_case<Call>(R"({"command": "nope", "args": {}})",
                      "unknown variant `nope`, expected one of `clear`, `move`, `ping`"),
      tree_case<Call>(R"({"command": "move", "args": {"x": "a"}})",
                      "invalid type: string \"a\", expected i32"),
      tree_case<Call>("5", "invalid type: integer `5`, expected adjacently tagged enum Call"),
      tree_case<Call>("[]", "invalid length 0, expected adjacently tagged enum Call"),
      tree_case<Call>(R"(["move"])", "invalid length 1, expected adjacently tagged enum Call"),
      tree_case<Call>(R"(["move", {"x": 1}])", "ok"),
      tree_case<Call>(R"(["move", {"x": 1}, 3])",
                      "invalid length 3, expected fewer elements in array"),
      // untagged
      tree_case<Either>(R"({"bpm": 1, "first": true})", "ok"),
      tree_case<Either>(R"("text")", "ok"),
      tree_case<Either>("null", "ok"),
      tree_case<Either>("5", "data did not match any variant of untagged enum Either"),
      tree_case<Either>(R"({"bpm": 1})", "data did not match any variant of untagged enum Either"),
      // flattened parts
      tree_case<Layer>(R"({"off": true, "type": "blur", "radius": 2})", "ok"),
      tree_case<Layer>(R"({"type": 3, "strength": 1})", "ok"),
      tree_case<Layer>(R"({"type": 20})",
                       "invalid value: integer `20`, expected variant index 0 <= i < 5"),
      tree_case<Layer>(R"({"off": true})", "missing field `type`"),
      tree_case<Layer>(R"({"off": 1, "type": "bogus"})",
                       "invalid type: integer `1`, expected a boolean"),
      tree_case<Layer>("[]", "invalid type: sequence, expected struct Layer"),
      tree_case<Timed>(R"({"offset": 5, "type": "off"})", "missing field `name`"),
      tree_case<Timed>(R"({"name": "a", "offset": "x", "type": "off"})",
                       "invalid type: string \"x\", expected i64"),
  });
}

TEST(ValueReaderTree, ReadsValues) {
  // Uses the limits of the integer types, so a conversion through a narrower or wrongly signed
  // type would change a result. The two ids are the same UUID, once in upper case and once with a
  // urn prefix.
  auto s = tree_value<Scalars>(R"({
    "b": true, "u8": 255, "u16": 65535, "u32": 4294967295, "u64": 18446744073709551615,
    "i32": -2147483648, "i64": -9223372036854775808, "f32": 0.25, "f64": 1e-7, "s": "héllo",
    "id": "67E55044-10B1-426F-9247-BB680E5FE0C8", "clip": "urn:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8",
    "t": -5, "raw": {"k": [1, -2, 2.5, null]}, "opt": 3, "list": [1, 2], "map": {"b": 2, "a": 1},
    "arr": [1, 2.5], "tup": [3, 4], "blend": {"darken": null}, "boxed": [1, 2]})");
  EXPECT_TRUE(s.b);
  EXPECT_EQ(s.u8, 255);
  EXPECT_EQ(s.u16, 65535);
  EXPECT_EQ(s.u32, 4294967295u);
  EXPECT_EQ(s.u64, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(s.i32, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(s.i64, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(s.f32, 0.25f);
  EXPECT_EQ(s.f64, 1e-7);
  EXPECT_EQ(s.s, "héllo");
  // Printing gives lower case although the input was upper case, so the comparison is on a
  // normalised form.
  EXPECT_EQ(s.id.to_string(), "67e55044-10b1-426f-9247-bb680e5fe0c8");
  EXPECT_EQ(s.clip.uuid, s.id);
  EXPECT_EQ(s.t.us, -5);
  // The raw field takes a subtree of mixed kinds as it stands, so it is compared as JSON and not
  // through members.
  EXPECT_TRUE(rec::json_equal(s.raw.get(), json::parse(R"({"k": [1, -2, 2.5, null]})")));
  EXPECT_EQ(s.opt, 3);
  EXPECT_EQ(s.list, (std::vector<std::uint16_t>{1, 2}));  // replaces the initial elements
  EXPECT_EQ(s.map, (std::map<std::string, std::int32_t>{{"a", 1}, {"b", 2}}));
  EXPECT_EQ(s.arr, (std::array<float, 2>{1, 2.5f}));
  EXPECT_EQ(s.tup, (std::pair<std::uint32_t, std::uint32_t>{3, 4}));
  EXPECT_EQ(s.blend, Blend::darken);
  // The input gave boxed as [1, 2], so this also covers the array form of a record inside a box.
  EXPECT_EQ(s.boxed->x, 1);
  EXPECT_EQ(s.boxed->y, 2);

  // Every number kind converts to a float (beyond the float range is refused elsewhere).
  const std::pair<const char*, float> floats[] = {
      {"1", 1.0f},
      {"-1", -1.0f},
      {"1e3", 1000.0f},
      {"0.25", 0.25f},
      {"16777217", 16777216.0f},
      {"-3.4028235e38", -std::numeric_limits<float>::max()}};
  // 16777217 is 2^24 + 1 and lies midway between two floats; it rounds to the even one, 16777216.
  // The last row checks that the shortest decimal form of the lowest float is still accepted and
  // not taken as out of range.
  for (const auto& [text, want] : floats)
    EXPECT_EQ(tree_value<Scalars>(std::string(R"({"f32": )") + text + "}").f32, want) << text;
  // -0.0 compares equal to 0, so equality alone would miss a lost sign; signbit is what tells them
  // apart.
  const float nz = tree_value<Scalars>(R"({"f32": -0.0})").f32;
  EXPECT_TRUE(nz == 0 && std::signbit(nz));
  EXPECT_EQ(tree_value<Scalars>(R"({"f64": 3})").f64, 3.0);

  // Uuid forms: simple, braced.
  EXPECT_EQ(tree_value<Scalars>(R"({"id": "67e5504410b1426f9247bb680e5fe0c8"})").id, s.id);
  EXPECT_EQ(tree_value<Scalars>(R"({"id": "{67e55044-10b1-426f-9247-bb680e5fe0c8}"})").id, s.id);
}

TEST(ValueReaderTree, Presence) {
  // Absent fields: defaults, field defaults, none for optional fields.
  auto t = tree_value<Triple>(R"({"a": 1, "c": 3, "cache": 9})");
  EXPECT_EQ(t.a, 1);
  // 7 comes from the default setter in the table; the member's own initialiser would have given 0.
  EXPECT_EQ(t.b, 7);
  EXPECT_EQ(t.c, 3);
  EXPECT_EQ(t.cache, 5);  // a skipped field's key is unknown
  // The skipped field has no position, so the second element goes to b and not to cache.
  t = tree_value<Triple>("[1, 2, 3]");
  EXPECT_EQ(t.b, 2);
  EXPECT_EQ(t.c, 3);
  EXPECT_EQ(t.cache, 5);

  // Absence overwrites the initial 4. The next line shows that an explicit null has the same
  // result.
  EXPECT_EQ(tree_value<Opt>("{}").o, std::nullopt);
  EXPECT_EQ(tree_value<Opt>(R"({"o": null})").o, std::nullopt);
  EXPECT_EQ(tree_value<Opt>(R"({"o": 6})").o, 6);

  // A wholly defaulted record keeps its initialisers for every absent field.
  auto l = tree_value<Loose>("{}");
  EXPECT_EQ(l.a, 3);
  EXPECT_EQ(l.o, 2);
  // One element for two fields: a is taken from the array, and o keeps its initialiser because of
  // the whole-record default.
  l = tree_value<Loose>("[8]");
  EXPECT_EQ(l.a, 8);
  EXPECT_EQ(l.o, 2);

  // The second position is itself an array, which fills the stops vector; giving both positions
  // avoids the length error that [] causes.
  auto g = tree_value<Grad>("[45, [0.5]]");
  EXPECT_EQ(g.angle, 45);
  EXPECT_EQ(g.stops, std::vector<float>{0.5f});
}

// Each index is checked with ASSERT before std::get is used on it, since std::get throws when
// another alternative is active.
TEST(ValueReaderTree, Variants) {
  // Keys are matched by name, so giving y before x must not swap the values.
  auto m = tree_value<Ext>(R"({"move": {"y": 2, "x": 1}})");
  ASSERT_EQ(m.index(), 2u);
  EXPECT_EQ(std::get<2>(m).x, 1);
  EXPECT_EQ(std::get<2>(m).y, 2);
  auto c = tree_value<Ext>(R"({"clip": "67e55044-10b1-426f-9247-bb680e5fe0c8"})");
  ASSERT_EQ(c.index(), 1u);
  EXPECT_EQ(std::get<1>(c).to_string(), "67e55044-10b1-426f-9247-bb680e5fe0c8");

  // The tree holds from, to and type in sorted order, so the tag comes after the fields it
  // governs. They can be read only once the alternative is known, whatever order the text had.
  auto f = tree_value<Fx>(R"({"to": 2, "type": "counter", "from": 1})");
  ASSERT_EQ(f.index(), 1u);
  EXPECT_EQ(std::get<1>(f).from, 1);
  EXPECT_EQ(std::get<1>(f).to, 2);
  // In the array form the first element is the tag and the others fill the fields by position, so
  // 2 becomes speed.
  f = tree_value<Fx>(R"(["typewriter", 2])");
  ASSERT_EQ(f.index(), 0u);
  EXPECT_EQ(std::get<0>(f).speed, 2);
  f = tree_value<Fx>(R"({"type": "glow", "strength": 0.5})");
  ASSERT_EQ(f.index(), 3u);
  EXPECT_EQ(std::get<3>(f).strength, 0.5f);
  // The rest of a tagged object is owned content: `{}` reads as a unit value there.
  f = tree_value<Fx>(R"({"type": "typewriter", "blend": {"screen": {}}})");
  ASSERT_EQ(f.index(), 0u);
  EXPECT_EQ(std::get<0>(f).blend, Blend::screen);

  // Arguments met before the command are held, then read as owned content.
  auto call = tree_value<Call>(R"({"command": "move", "args": {"x": 4, "blend": {"add": {}}}})");
  // Sorting puts "args" ahead of "command" in the tree, though the text has them the other way
  // round. The {"add": {}} below therefore reads as a unit, which it would not do straight from a
  // tree.
  ASSERT_EQ(call.index(), 1u);
  EXPECT_EQ(std::get<1>(call).x, 4);
  EXPECT_EQ(std::get<1>(call).blend, Blend::add);
  EXPECT_EQ(tree_value<Call>(R"({"command": "ping"})").index(), 2u);
  // The arguments are present but Clear has no fields, so the unknown key is dropped without an
  // error.
  EXPECT_EQ(tree_value<Call>(R"({"command": "clear", "args": {"any": 1}})").index(), 0u);

  // Untagged: the first alternative that reads wins; they are tried on borrowed content.
  EXPECT_EQ(tree_value<Either>(R"({"bpm": 1, "first": true})").index(), 0u);
  // Beat is tried first and fails for want of bpm; Blend then accepts the single-key map with a
  // null value.
  EXPECT_EQ(tree_value<Either>(R"({"screen": null})").index(), 1u);
  EXPECT_EQ(tree_value<Either>(R"("screen")").index(), 1u);
  EXPECT_EQ(tree_value<Either>(R"("other")").index(), 2u);
  EXPECT_EQ(tree_value<Either>("null").index(), 3u);
  // The borrowed mode does not take {} for a unit, so Blend refuses here; Beat lacks its fields,
  // and neither a string nor null matches a map. With no alternative left, the messages of the
  // single attempts give way to one general message.
  EXPECT_EQ(tree_result<Either>(R"({"screen": {}})"),
            "data did not match any variant of untagged enum Either");
}

TEST(ValueReaderTree, Flatten) {
  // The flattened variant reads buffered entries, where 3 may name the alternative by index. The
  // same {"type": 3} given straight to Fx from a tree is refused.
  auto l = tree_value<Layer>(R"({"off": true, "type": 3, "strength": 1.5})");
  EXPECT_TRUE(l.off);
  ASSERT_EQ(l.kind.index(), 3u);
  EXPECT_EQ(std::get<3>(l.kind).strength, 1.5f);

  // Two flattened parts: the record takes its keys; the variant sees the rest.
  auto t = tree_value<Timed>(
      R"({"name": "n", "offset": 5, "hold": null, "look": {"add": {}}, "type": "blur", "radius": 2, "x": 1})");
  // name is the record's own key; offset, hold and look go to ClipTime; type, radius and x are
  // left for Fx, where "blur" uses radius and ignores x.
  EXPECT_EQ(t.name, "n");
  EXPECT_EQ(t.time.offset, 5);
  EXPECT_EQ(t.time.hold, std::nullopt);
  EXPECT_EQ(t.time.look, Blend::add);
  ASSERT_EQ(t.fx.index(), 2u);
  EXPECT_EQ(std::get<2>(t.fx).radius, 2);
}

// ---- content ----

TEST(ValueReaderContent, Messages) {
  // Names the mode for the rows that repeat an input accepted as owned, to show that the same text
  // is refused when borrowed.
  const auto borrowed = ContentMode::borrowed;
  // Unlike the tree table, entries are met in the order written: {"first": 1, "bpm": "x"} now
  // complains about first. A repeated key is refused before its value is read, so {"bpm": 1,
  // "bpm": "x", "first": true} reports the duplicate and not the string. Indices end one below the
  // count: with five alternatives 4 selects "off" and 5 is out of range. In [4, 1] the tag is
  // valid and the leftover 1 causes the error.
  check({
      // null is a unit value
      content_case<Scalars>(R"({"b": null})", "invalid type: unit value, expected a boolean"),
      content_case<Beat>("null", "invalid type: unit value, expected struct Beat"),
      content_case<Scalars>(R"({"u16": 65536})", "invalid value: integer `65536`, expected u16"),
      content_case<Scalars>(R"({"u16": -1})", "invalid value: integer `-1`, expected u16"),
      content_case<Scalars>(R"({"u16": 2.0})", "invalid type: floating point `2.0`, expected u16"),
      content_case<Scalars>(R"({"i64": 9223372036854775808})",
                            "invalid value: integer `9223372036854775808`, expected i64"),
      content_case<Scalars>(R"({"id": 5})",
                            "invalid type: integer `5`, expected a formatted UUID string"),
      content_case<Scalars>(R"({"clip": "67e55044-10b1-426f-9247-bb680e5fe0c8 "})",
                            "UUID parsing failed: invalid character: found ` ` at 36"),
      content_case<Scalars>(R"({"list": null})", "invalid type: unit value, expected a sequence"),
      // keys in the order given, repeats refused
      content_case<Beat>(R"({"first": 1, "bpm": "x"})",
                         "invalid type: integer `1`, expected a boolean"),
      content_case<Scalars>(R"({"u8": 1, "u8": 1})", "duplicate field `u8`"),
      content_case<Beat>(R"({"bpm": 1, "bpm": "x", "first": true})", "duplicate field `bpm`"),
      content_case<Beat>("{}", "missing field `bpm`"),
      content_case<Strict>(R"({"b": 1, "z": 2})", "unknown field `z`, expected `a` or `b`"),
      // leftover elements are counted against what was consumed
      content_case<Scalars>(R"({"arr": [1, 2, 3]})",
                            "invalid length 3, expected 2 elements in sequence"),
      content_case<Scalars>(R"({"tup": [1, 2, 3]})",
                            "invalid length 3, expected 2 elements in sequence"),
      content_case<Scalars>(R"({"arr": [1]})", "invalid length 1, expected an array of length 2"),
      content_case<Beat>("[1, true, 5, 6]", "invalid length 4, expected 3 elements in sequence"),
      content_case<Triple>("[1]", "invalid length 2, expected struct Triple with 3 elements"),
      content_case<Ext>(R"({"move": [1, 2, 3]})",
                        "invalid length 3, expected 2 elements in sequence"),
      content_case<Call>(R"(["move", {"x": 1}, 3])",
                         "invalid length 3, expected 2 elements in sequence"),
      // `{}` as a unit: owned content only
      content_case<Scalars>(R"({"unit": {}})", "ok"),
      content_case<Scalars>(R"({"unit": {}})", "invalid type: map, expected unit", borrowed),
      content_case<Scalars>(R"({"unit": {"a": 1}})", "invalid type: map, expected unit"),
      content_case<Scalars>(R"({"blend": {"normal": {}}})", "ok"),
      content_case<Scalars>(R"({"blend": {"normal": {}}})", "invalid type: map, expected unit",
                            borrowed),
      content_case<Scalars>(R"({"blend": {"normal": 1}})",
                            "invalid type: integer `1`, expected unit"),
      content_case<Scalars>(R"({"blend": {}})",
                            "invalid value: map, expected map with a single key"),
      content_case<Scalars>(R"({"blend": 3})", "invalid type: integer `3`, expected string or map"),
      content_case<Ext>(R"({"still": {}})", "ok"),
      content_case<Ext>(R"({"still": {}})", "invalid type: map, expected unit", borrowed),
      // internal tagging: an integer names the alternative by index
      content_case<Fx>(R"({"type": 1, "from": 1, "to": 2})", "ok"),
      content_case<Fx>(R"({"from": 1, "to": 2, "type": "counter"})", "ok"),
      content_case<Fx>(R"({"type": 5})",
                       "invalid value: integer `5`, expected variant index 0 <= i < 5"),
      content_case<Fx>(R"({"type": -1})",
                       "invalid type: integer `-1`, expected variant identifier"),
      content_case<Fx>(R"({"type": 1.0})",
                       "invalid type: floating point `1.0`, expected variant identifier"),
      content_case<Fx>(R"({"type": null})",
                       "invalid type: unit value, expected variant identifier"),
      content_case<Fx>(R"([4, 1])", "invalid length 1, expected 0 elements in sequence"),
      content_case<Fx>(R"({"type": "off", "type": "off"})", "duplicate field `type`"),
      content_case<Fx>(R"({"type": "counter", "from": 1, "from": 2, "to": 3})",
                       "duplicate field `from`"),
      content_case<Fx>(R"({"type": "Counter"})",
                       std::string("unknown variant `Counter`, ") + kFxNames),
      content_case<Fx>(R"("off")",
                       "invalid type: string \"off\", expected internally tagged enum Fx"),
      content_case<Fx>(R"(["blur", 2, 3])", "invalid length 2, expected 1 element in sequence"),
      // adjacent tagging: keys in the order given
      content_case<Call>(R"({"command": "move", "args": {"x": 1}})", "ok"),
      content_case<Call>(R"({"args": {"x": 1}, "command": "move"})", "ok"),
      content_case<Call>(R"({"command": "move", "command": "move"})", "duplicate field `command`"),
      content_case<Call>(R"({"args": {}, "args": {}})", "duplicate field `args`"),
      content_case<Call>(R"({"command": "move", "args": {"x": 1}, "args": {}})",
                         "duplicate field `args`"),
      content_case<Call>(R"({"args": {"x": 1}, "command": "move", "command": "x"})",
                         "duplicate field `command`"),
      content_case<Call>(R"({"args": {"x": 1}})", "missing field `command`"),
      content_case<Call>(R"({"command": {"move": {}}, "args": {"x": 1}})", "ok"),
      content_case<Call>(R"({"command": "ping", "args": {}})",
                         "invalid type: map, expected unit variant Call::ping"),
      // untagged
      content_case<Either>(R"({"first": true, "bpm": 1})", "ok"),
      content_case<Either>(R"({"screen": {}})",
                           "data did not match any variant of untagged enum Either"),
      // flattened parts see the entries in order, repeats included
      content_case<Layer>(R"({"type": "off", "off": true, "type": "off"})",
                          "duplicate field `type`"),
      content_case<Layer>(R"({"off": true, "off": false, "type": "off"})", "duplicate field `off`"),
      content_case<Timed>(R"({"name": "a", "offset": 1, "type": "off", "offset": 2})",
                          "duplicate field `offset`"),
  });
}

TEST(ValueReaderContent, ReadsValues) {
  // Repeated keys of a map and of a raw value: the later one wins.
  auto s = content_value<Scalars>(
      R"({"map": {"a": 1, "a": 2}, "raw": {"k": 1, "k": [true]}, "s": "x", "f32": 3.4028235e38})");
  // Repeats are refused for record fields but allowed in a map, whose keys are data: 1 is stored
  // for "a" and then replaced by 2.
  EXPECT_EQ(s.map, (std::map<std::string, std::int32_t>{{"a", 2}}));
  EXPECT_TRUE(rec::json_equal(s.raw.get(), json::parse(R"({"k": [true]})")));
  EXPECT_EQ(s.s, "x");
  // The shortest decimal form of the largest float must narrow to that float and not be refused as
  // too large.
  EXPECT_EQ(s.f32, std::numeric_limits<float>::max());

  auto f = content_value<Fx>(R"({"type": 3, "strength": 2})");
  ASSERT_EQ(f.index(), 3u);
  EXPECT_EQ(std::get<3>(f).strength, 2);

  // Borrowed reading leaves the content as it was, so it can be tried again.
  rec::Content c = content_of(R"({"bpm": 1, "first": true, "offset": 3})");
  // A copy taken before the read, for the comparison after it. Untagged variants depend on this
  // property, because each alternative has to start from the same content.
  const rec::Content before = c;
  Beat b;
  std::string err;
  ASSERT_TRUE(rec::detail::read_content_as(*rec::ops<Beat>(), c, &b, err, ContentMode::borrowed));
  EXPECT_EQ(b.offset, 3);
  EXPECT_EQ(c, before);

  // The public entry point reads owned content and reports no position.
  rec::ReadError e;
  // The good field stands before the bad one on purpose: content is read in order, so blend is
  // done when u8 fails.
  rec::Content unit_blend = content_of(R"({"blend": {"add": {}}, "u8": -3})");
  Scalars out;
  ASSERT_FALSE(rec::read_content(*rec::ops<Scalars>(), unit_blend, &out, e));
  EXPECT_EQ(e, (rec::ReadError{"invalid value: integer `-3`, expected u8", 0, 0}));
  // A failed read does not roll back. Fields read before the error keep their new values, so a
  // caller must not treat the target as untouched after a refusal.
  EXPECT_EQ(out.blend, Blend::add);
}

// ---- internals shared with the text reader ----

TEST(ValueReaderEngine, VariantRestAndFlattened) {
  // Asks for the description by overload with a null pointer of the wanted type, since describe
  // does not read its argument.
  const rec::VariantDesc& fx = describe(static_cast<const Fx*>(nullptr));
  // Starts outside the five alternatives, so a lookup that returned true without storing an index
  // would be noticed.
  std::size_t alt = 9;
  std::string err;
  EXPECT_TRUE(rec::detail::alt_by_name(fx, "blur", alt, err));
  EXPECT_EQ(alt, 2u);
  EXPECT_FALSE(rec::detail::alt_by_name(fx, "x", alt, err));
  EXPECT_EQ(err, std::string("unknown variant `x`, ") + kFxNames);

  Fx v;
  // The content here is what remains after the tag has been taken out; the alternative is passed
  // separately as index 2, which is "blur". Repeated keys are still refused at this stage.
  rec::Content rest = content_of(R"({"radius": 3, "radius": 4})");
  EXPECT_FALSE(rec::detail::read_variant_rest(fx, 2, rest, &v, err, ContentMode::owned));
  EXPECT_EQ(err, "duplicate field `radius`");
  // The rest may also be an array, again without the tag, so 5 is position 0 and goes to radius.
  rest = content_of(R"([5])");
  ASSERT_TRUE(rec::detail::read_variant_rest(fx, 2, rest, &v, err, ContentMode::owned));
  EXPECT_EQ(std::get<2>(v).radius, 5);

  // A flattened record takes its own entries out; the others stay for the next part.
  rec::Content entries = content_of(R"({"type": "off", "offset": 7, "x": 1})");
  // A reference into entries and not a copy: read_flattened removes what it uses from this list,
  // and both calls below must see the same one.
  auto& list = std::get<rec::ContentMap>(entries.v);
  ClipTime time;
  ASSERT_TRUE(rec::detail::read_flattened(*rec::ops<ClipTime>(), list, &time, err)) << err;
  EXPECT_EQ(time.offset, 7);
  // Three entries came in and one, offset, was used. The remaining two must keep their order,
  // since later parts report errors by the order of the entries.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].first, "type");
  EXPECT_EQ(list[1].first, "x");
  Fx kind;
  // Has to follow the ClipTime read and use the same list. It finds the tag "off" and ignores x,
  // which belongs to no field.
  ASSERT_TRUE(rec::detail::read_flattened(*rec::ops<Fx>(), list, &kind, err)) << err;
  EXPECT_EQ(kind.index(), 4u);
}

TEST(ValueReaderConvert, ContentAndTree) {
  // A tree as content: keys sorted, integers by sign.
  json j = json::parse(R"({"b": [1, -2, 2.5, "s", null, true], "a": {}})");
  j["c"] = 5;  // built in code: a signed integer that is not negative
  // Converts the tree, whose sorted keys become the order of the entries: a, b, c, even though the
  // text had b first and c was added last.
  rec::Content c = rec::tree_to_content(j);
  const auto& m = std::get<rec::ContentMap>(c.v);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].first, "a");
  EXPECT_EQ(m[1].first, "b");
  // 5 was stored in the tree as a signed integer, yet it must come out like a parsed 5. Otherwise
  // equal numbers would have different kinds depending on how the tree was built, and an index tag
  // could be refused.
  EXPECT_EQ(m[2].second.kind(), rec::Content::K::U64);
  const auto& seq = std::get<rec::ContentSeq>(m[1].second.v);
  EXPECT_EQ(seq[0].kind(), rec::Content::K::U64);
  EXPECT_EQ(seq[1].kind(), rec::Content::K::I64);
  EXPECT_EQ(seq[2].kind(), rec::Content::K::F64);
  // A tree null becomes the unit kind, which is why messages for buffered values say "unit value"
  // and not "null".
  EXPECT_EQ(seq[4].kind(), rec::Content::K::Unit);
  // Going there and back must lose nothing, including the empty object under "a" and the kinds of
  // the numbers as far as json_equal compares them.
  EXPECT_TRUE(rec::json_equal(rec::content_to_tree(c), j));

  // Content as a tree: the later of repeated keys, non-finite floats as null.
  rec::Content r = content_of(R"({"k": 1, "k": 2, "n": 0})");
  // Index 2 is "n", because the content still holds both "k" entries in front of it. The value is
  // set by hand since JSON text cannot express NaN.
  std::get<rec::ContentMap>(r.v)[2].second.v = std::numeric_limits<double>::quiet_NaN();
  json t = rec::content_to_tree(r);
  EXPECT_TRUE(rec::json_equal(t, json::parse(R"({"k": 2, "n": null})")));
}

}  // namespace rec_value_reader_test
