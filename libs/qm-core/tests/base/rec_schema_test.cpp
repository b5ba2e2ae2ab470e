/*
 * Builds JSON schemas from the descriptors of small sample records, enumerations and variants and
 * compares them with expected documents. The samples bring a `describe` overload with a constexpr
 * descriptor; `root_schema`, called through the `schema` and `bare` helpers, turns it into a
 * document and files named types under `$defs`. A reading form says what may be left out, a
 * writing form what is sure to be there, and they differ in `required`. Documents are compared as
 * parsed values, so the order of keys in the expected texts doesn't matter, but the order inside
 * arrays such as `required`, `enum` and `oneOf` does.
 */
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/ids.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/time.hpp"
#include "rec/schema.hpp"

namespace rec_schema_test {

namespace rec = qm_core::rec;
using json = nlohmann::json;

constexpr std::string_view kDraft = "https://json-schema.org/draft/2020-12/schema";

json parse(const char* text) { return json::parse(text); }

// Builds the whole document for T; `writing` picks the form that describes what the writer puts
// out instead of what the reader takes.
template <class T>
json schema(bool writing = false) {
  return rec::root_schema<T>(rec::SchemaOptions{writing});
}

// The root schema without "$schema" and "title", which are checked on the way.
template <class T>
json bare(std::string_view title, bool writing = false) {
  // `value` gives its fallback for a missing key, so a schema without one of them fails the
  // comparison and doesn't throw. Both keys are then erased, which keeps them out of the expected
  // texts.
  json s = schema<T>(writing);
  EXPECT_EQ(s.value("$schema", ""), kDraft);
  EXPECT_EQ(s.value("title", ""), title);
  s.erase("$schema");
  s.erase("title");
  return s;
}

// Takes the descriptor by value and returns it with another default setter. Being constexpr, it
// can be used inside a constexpr field table, as for `Defaults::moved`.
constexpr rec::FieldDesc with_default(rec::FieldDesc f, void (*set)(void*)) {
  f.set_default = set;
  return f;
}

// ---- enumerations ----

enum class LensRing { none, metal };
// The table holds texts without enumerators, so they go by position: `none` is 0 and `metal` is 1.
// Lens relies on this when it skips the ring that equals 0.
const rec::EnumDesc& describe(const LensRing*) {
  static constexpr rec::EnumValue v[] = {{"none", "Glass only."},
                                         {"metal", "A thin brushed-metal ring."}};
  static constexpr rec::EnumDesc d =
      rec::enum_desc<LensRing>("LensRing", v, "A ring round a Magnifier's glass.");
  return d;
}

enum class LensLook { clear, frosted };
const rec::EnumDesc& describe(const LensLook*) {
  static constexpr rec::EnumValue v[] = {{"clear", "Clear glass."}, {"frosted", "Frosted glass."}};
  static constexpr rec::EnumDesc d =
      rec::enum_desc<LensLook>("LensLook", v, "How the glass looks.");
  return d;
}

// Neither value has a description, which gives the shortest schema: one `enum` list.
enum class Corner { top_left, top_right };
const rec::EnumDesc& describe(const Corner*) {
  static constexpr rec::EnumValue v[] = {{"top_left"}, {"top_right"}};
  static constexpr rec::EnumDesc d = rec::enum_desc<Corner>("Corner", v, "A corner.");
  return d;
}

// Mixes described and undescribed values. `contain` stands after `cover` here, but the schema
// gathers it with `fill` in one arm ahead of the described ones.
enum class Fit { fill, cover, contain, stretch };
const rec::EnumDesc& describe(const Fit*) {
  static constexpr rec::EnumValue v[] = {
      {"fill"}, {"cover", "Covers the frame."}, {"contain"}, {"stretch", "Stretches."}};
  static constexpr rec::EnumDesc d = rec::enum_desc<Fit>("Fit", v, "How media fills a frame.");
  return d;
}

enum class FindKind { face, text };
const rec::EnumDesc& describe(const FindKind*) {
  static constexpr rec::EnumValue v[] = {{"face", "Faces."}, {"text", "Text."}};
  static constexpr rec::EnumDesc d = rec::enum_desc<FindKind>("FindKind", v);
  return d;
}

// Three enumerations that share a schema name.
enum class ClipDeviceKind { phone, laptop };
// The last argument is an identity, which keeps types with one schema name apart; it doesn't
// appear in the schema. `phone` is in two of the three lists, so mixing up the definitions shows
// in the other value.
const rec::EnumDesc& describe(const ClipDeviceKind*) {
  static constexpr rec::EnumValue v[] = {{"phone"}, {"laptop"}};
  static constexpr rec::EnumDesc d = rec::enum_desc<ClipDeviceKind>(
      "DeviceKind", v, "A device of a clip.", "qm_core::model::clip::DeviceKind");
  return d;
}
enum class ShotDeviceKind { phone, tablet };
const rec::EnumDesc& describe(const ShotDeviceKind*) {
  static constexpr rec::EnumValue v[] = {{"phone"}, {"tablet"}};
  static constexpr rec::EnumDesc d = rec::enum_desc<ShotDeviceKind>(
      "DeviceKind", v, "A device of a screenshot.", "qm_core::screenshot::DeviceKind");
  return d;
}
enum class WatchDeviceKind { watch };
const rec::EnumDesc& describe(const WatchDeviceKind*) {
  static constexpr rec::EnumValue v[] = {{"watch"}};
  // An empty description leaves the key out: `DeviceKind3` has just its type and its list.
  static constexpr rec::EnumDesc d =
      rec::enum_desc<WatchDeviceKind>("DeviceKind", v, {}, "qm_core::watch::DeviceKind");
  return d;
}

// ---- records ----

struct FrameOutline {
  // The schema's defaults come from these initialisers, not from the numbers repeated in the
  // descriptions.
  std::string color = "#FFFFFF";
  float width = 12;
};
const rec::RecordDesc& describe(const FrameOutline*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&FrameOutline::color>("color", rec::defaulted,
                                       "Colour `#RRGGBB` or `#RRGGBBAA` (default white)."),
      rec::field<&FrameOutline::width>("width", rec::defaulted, "Width, px at 1080p (default 12)."),
  };
  static constexpr rec::RecordDesc d{"FrameOutline", f,
                                     "A frame's outline (Adjust › Frame › Edge › Outline)."};
  return d;
}

// Used in an optional, as a default value and in a box, so one small definition serves several
// tests. `color` has to be given, while `amount` falls back to 0.5, which is exact in binary.
struct LensTint {
  std::string color;
  float amount = 0.5f;
};
const rec::RecordDesc& describe(const LensTint*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&LensTint::color>("color", rec::required, "Tint colour."),
      rec::field<&LensTint::amount>("amount", rec::defaulted),
  };
  static constexpr rec::RecordDesc d{"LensTint", f, "A tint."};
  return d;
}

// `refraction` comes last and is required, so the `required` list has to follow the field table
// past a run of fields that aren't in it.
struct Lens {
  float zoom = 2;
  LensLook look = LensLook::clear;
  float edge = 0;
  float frost = 0;
  LensRing ring = LensRing::none;
  float light_angle = -45;
  bool follow_cursor = false;
  std::optional<std::array<float, 2>> source;
  std::optional<LensTint> tint;
  std::optional<std::string> label;
  std::uint32_t cache = 0;
  float refraction = 0;
};
const rec::RecordDesc& describe(const Lens*) {
  // A skip rule that matches the default hides that default in the schema: `frost` is 0 and
  // skipped at 0, so no `default` is shown, while `light_angle` has no rule and shows -45. The
  // field `cache` is marked skipped and appears in neither form.
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Lens::zoom>("zoom", rec::required, "Magnification."),
      rec::field<&Lens::look>("look", rec::defaulted, "Glass look."),
      rec::field<&Lens::edge>("edge", rec::required, "Edge softness."),
      rec::field<&Lens::frost>("frost", rec::defaulted, "Frost amount.", rec::skip_zero),
      rec::field<&Lens::ring>("ring", rec::defaulted, "Ring.", rec::skip_eq(0)),
      rec::field<&Lens::light_angle>("light_angle", rec::defaulted, "Light angle, degrees."),
      rec::field<&Lens::follow_cursor>("follow_cursor", rec::defaulted, "Follows the cursor.",
                                       rec::skip_false),
      rec::field<&Lens::source>("source", rec::optional, "Fixed source point.", rec::skip_none),
      rec::field<&Lens::tint>("tint", rec::optional, "Tint.", rec::skip_none),
      rec::field<&Lens::label>("label", rec::optional, "Label."),
      rec::field<&Lens::cache>("cache", rec::skipped, "Never seen."),
      rec::field<&Lens::refraction>("refraction", rec::required, "Refraction."),
  };
  static constexpr rec::RecordDesc d{"Lens", f, "A magnifier's lens."};
  return d;
}

struct PrivacyFind {
  // Evaluated anew for each object, so two schemas built one after the other show different
  // defaults.
  rec::Uuid id = rec::Uuid::random();
  FindKind kind = FindKind::face;
  std::vector<std::string> keys;
};
const rec::RecordDesc& describe(const PrivacyFind*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&PrivacyFind::id>("id", rec::defaulted, "Stable id of this find."),
      rec::field<&PrivacyFind::kind>("kind", rec::required, "What to find."),
      rec::field<&PrivacyFind::keys>("keys", rec::required, "What to look for."),
  };
  static constexpr rec::RecordDesc d{"PrivacyFind", f};
  return d;
}

// Gathers defaults of many kinds whose JSON form isn't obvious from the C++ value; the test
// compares the `default` of each one.
struct Defaults {
  // Neither 0.08 nor 0.3 is exact as a float. Widened to double, the nearest floats read
  // 0.07999999821186066 and 0.30000001192092896, and those digits are what the schema has to show.
  float small = 0.08f;
  float third = 0.3f;
  double tenth = 0.1;
  float whole = 12;
  // JSON has no number for infinity or NaN, so these two defaults come out as null.
  float inf = std::numeric_limits<float>::infinity();
  double nan = std::numeric_limits<double>::quiet_NaN();
  std::uint32_t count = 7;
  std::int32_t below = -3;
  std::vector<std::int32_t> list{1, 2};
  LensTint tint{"#000000", 0.25f};
  Corner corner = Corner::top_right;
  // Five milliseconds are kept as 5000 microseconds, the number the schema shows.
  qm_core::Time at = qm_core::Time::from_ms(5);
  rec::JsonValue any;
  // The descriptor sets 9 for this field when it's absent, and the schema shows that 9, not the 7
  // here.
  std::uint32_t moved = 7;
};
const rec::RecordDesc& describe(const Defaults*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Defaults::small>("small", rec::defaulted),
      rec::field<&Defaults::third>("third", rec::defaulted),
      rec::field<&Defaults::tenth>("tenth", rec::defaulted),
      rec::field<&Defaults::whole>("whole", rec::defaulted),
      rec::field<&Defaults::inf>("inf", rec::defaulted),
      rec::field<&Defaults::nan>("nan", rec::defaulted),
      rec::field<&Defaults::count>("count", rec::defaulted),
      rec::field<&Defaults::below>("below", rec::defaulted),
      rec::field<&Defaults::list>("list", rec::defaulted),
      rec::field<&Defaults::tint>("tint", rec::defaulted),
      rec::field<&Defaults::corner>("corner", rec::defaulted),
      rec::field<&Defaults::at>("at", rec::defaulted),
      rec::field<&Defaults::any>("any", rec::defaulted, "Anything."),
      with_default(rec::field<&Defaults::moved>("moved", rec::defaulted),
                   &rec::set_field_default<&Defaults::moved, 9u>),
  };
  static constexpr rec::RecordDesc d{"Defaults", f};
  return d;
}

// Every field takes its value from the default record when absent.
struct Margins {
  float top = 1;
  std::string name = "m";
  std::optional<float> extra;
  std::uint8_t pad = 0;
};
const rec::RecordDesc& describe(const Margins*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Margins::top>("top", rec::required),
      rec::field<&Margins::name>("name", rec::required),
      rec::field<&Margins::extra>("extra", rec::optional),
      rec::field<&Margins::pad>("pad", rec::required, {}, rec::skip_zero),
  };
  // The flag overrides `required` on the single fields: the reading form lists none as required
  // and shows initialisers such as 1.0 for `top` as defaults.
  static constexpr rec::RecordDesc d{"Margins", f, {}, {}, rec::record_whole_default};
  return d;
}

// With no field table at all the schema is an object without a `properties` key, not one with an
// empty `properties`.
struct PlayAreaClear {};
const rec::RecordDesc& describe(const PlayAreaClear*) {
  static constexpr rec::RecordDesc d{"PlayAreaClear", {}, "Clears the play area."};
  return d;
}

struct Capture {
  std::string script;
};
const rec::RecordDesc& describe(const Capture*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Capture::script>("script", rec::required)};
  // Strict means that unknown keys are refused, which the schema states as `additionalProperties`
  // false.
  static constexpr rec::RecordDesc d{"Capture", f, {}, {}, rec::record_strict};
  return d;
}

struct ClipUngroup {
  qm_core::GroupId group_id;
};
const rec::RecordDesc& describe(const ClipUngroup*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&ClipUngroup::group_id>("group_id", rec::required, "The group to dissolve."),
  };
  static constexpr rec::RecordDesc d{"ClipUngroup", f, "Dissolves a group, keeping its clips."};
  return d;
}

struct Marking {
  qm_core::MarkerId marker_id;
  std::vector<qm_core::ClipId> clips;
  std::optional<qm_core::MediaId> media;
  // A second use of the same id type, once optional and once plain; both have to refer to one
  // definition.
  qm_core::MediaId media_again;
  std::optional<qm_core::LinkId> link;
  qm_core::Time at;
  std::optional<qm_core::Time> until;
  std::vector<qm_core::Time> beats;
  // A default of a type with its own definition: the 5000 stands beside the reference, in the
  // using field.
  qm_core::Time start = qm_core::Time::from_ms(5);
};
const rec::RecordDesc& describe(const Marking*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Marking::marker_id>("marker_id", rec::required, "Marker to change."),
      rec::field<&Marking::clips>("clips", rec::required),
      rec::field<&Marking::media>("media", rec::optional),
      rec::field<&Marking::media_again>("media_again", rec::required),
      rec::field<&Marking::link>("link", rec::optional),
      rec::field<&Marking::at>("at", rec::required),
      rec::field<&Marking::until>("until", rec::optional),
      rec::field<&Marking::beats>("beats", rec::required),
      rec::field<&Marking::start>("start", rec::defaulted),
  };
  static constexpr rec::RecordDesc d{"Marking", f};
  return d;
}

// An unsigned count of machine size.
struct Count {
  std::uint64_t n = 0;
};

}  // namespace rec_schema_test

// The specialization has to live in `qm_core::rec` and come before the table of Forms needs it,
// which is why the test's namespace closes and opens again around it.
template <>
struct qm_core::rec::Form<rec_schema_test::Count> {
  // Treated as a machine-sized integer, so its format is `uint`, while the plain 64-bit field
  // `u64` gives `uint64`.
  static constexpr TypeOps make() { return detail::scalar<rec_schema_test::Count>(Kind::Usize); }
};

namespace rec_schema_test {

// The fields are all required and show no defaults, so apart from one description each property
// consists of its type's form alone.
struct Forms {
  bool b = false;
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  Count count;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  float f32 = 0;
  double f64 = 0;
  std::string s;
  rec::Uuid uuid;
  rec::JsonValue any;
  // Same type as `any`, but described. A schema of `true` has no room for a description, so this
  // one becomes an object that holds just the text.
  rec::JsonValue described_any;
  std::monostate unit;
  std::vector<std::string> list;
  std::vector<std::vector<float>> lists;
  std::array<std::int32_t, 4> quad{};
  std::pair<std::uint32_t, std::uint32_t> pair;
  std::tuple<std::string, bool, double> triple;
  std::map<std::string, std::string> map;
  std::map<std::string, rec::JsonValue> free;
  // The box leaves no trace in the schema: the field refers to LensTint as if held directly.
  rec::Box<LensTint> boxed;
};
const rec::RecordDesc& describe(const Forms*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Forms::b>("b", rec::required),
      rec::field<&Forms::u8>("u8", rec::required),
      rec::field<&Forms::u16>("u16", rec::required),
      rec::field<&Forms::u32>("u32", rec::required),
      rec::field<&Forms::u64>("u64", rec::required),
      rec::field<&Forms::count>("count", rec::required),
      rec::field<&Forms::i32>("i32", rec::required),
      rec::field<&Forms::i64>("i64", rec::required),
      rec::field<&Forms::f32>("f32", rec::required),
      rec::field<&Forms::f64>("f64", rec::required),
      rec::field<&Forms::s>("s", rec::required),
      rec::field<&Forms::uuid>("uuid", rec::required),
      rec::field<&Forms::any>("any", rec::required),
      rec::field<&Forms::described_any>("described_any", rec::required, "Anything."),
      rec::field<&Forms::unit>("unit", rec::required),
      rec::field<&Forms::list>("list", rec::required),
      rec::field<&Forms::lists>("lists", rec::required),
      rec::field<&Forms::quad>("quad", rec::required),
      rec::field<&Forms::pair>("pair", rec::required),
      rec::field<&Forms::triple>("triple", rec::required),
      rec::field<&Forms::map>("map", rec::required),
      rec::field<&Forms::free>("free", rec::required),
      rec::field<&Forms::boxed>("boxed", rec::required),
  };
  static constexpr rec::RecordDesc d{"Forms", f};
  return d;
}

struct OptionalForms {
  std::optional<std::string> text;
  std::optional<std::uint16_t> small;
  // Two layers of optional still give one `null` in the type list, as JSON can't tell the layers
  // apart.
  std::optional<std::optional<float>> twice;
  // Its one value is null already, and `any` below admits null already, so being optional changes
  // neither schema.
  std::optional<std::monostate> nothing;
  std::optional<rec::JsonValue> any;
  std::optional<LensRing> ring;
  std::optional<std::vector<qm_core::ClipId>> clips;
  std::optional<std::array<std::int32_t, 4>> quad;
  std::optional<std::map<std::string, rec::JsonValue>> free;
};
const rec::RecordDesc& describe(const OptionalForms*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&OptionalForms::text>("text", rec::optional),
      rec::field<&OptionalForms::small>("small", rec::optional),
      rec::field<&OptionalForms::twice>("twice", rec::optional),
      rec::field<&OptionalForms::nothing>("nothing", rec::optional),
      rec::field<&OptionalForms::any>("any", rec::optional),
      rec::field<&OptionalForms::ring>("ring", rec::optional, "Ring or none."),
      rec::field<&OptionalForms::clips>("clips", rec::optional),
      rec::field<&OptionalForms::quad>("quad", rec::optional),
      rec::field<&OptionalForms::free>("free", rec::optional),
  };
  static constexpr rec::RecordDesc d{"OptionalForms", f};
  return d;
}

// Meets the clip kind first and again third, and uses the shot kind again in an optional, so
// numbers must go by identity and not by the count of uses.
struct Devices {
  ClipDeviceKind a{};
  ShotDeviceKind b{};
  ClipDeviceKind c{};
  std::optional<ShotDeviceKind> d;
  std::vector<WatchDeviceKind> e;
};
const rec::RecordDesc& describe(const Devices*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Devices::a>("a", rec::required), rec::field<&Devices::b>("b", rec::required),
      rec::field<&Devices::c>("c", rec::required), rec::field<&Devices::d>("d", rec::optional),
      rec::field<&Devices::e>("e", rec::required),
  };
  static constexpr rec::RecordDesc d{"Devices", f};
  return d;
}

// The same two kinds the other way round, to show that numbering follows the order of fields.
struct DevicesReversed {
  ShotDeviceKind b{};
  ClipDeviceKind a{};
};
const rec::RecordDesc& describe(const DevicesReversed*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&DevicesReversed::b>("b", rec::required),
      rec::field<&DevicesReversed::a>("a", rec::required),
  };
  static constexpr rec::RecordDesc d{"DevicesReversed", f};
  return d;
}

// Two records named alike with no identity: told apart all the same.
struct PointA {
  float x = 0;
};
// Both point records give the name `Point` and no identity; their descriptors are separate
// objects, and that's what sets them apart.
const rec::RecordDesc& describe(const PointA*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&PointA::x>("x", rec::required)};
  static constexpr rec::RecordDesc d{"Point", f};
  return d;
}
struct PointB {
  float y = 0;
};
const rec::RecordDesc& describe(const PointB*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&PointB::y>("y", rec::required)};
  static constexpr rec::RecordDesc d{"Point", f};
  return d;
}
// `r` repeats the type of `p` after `q` came between, so it must find the first definition again
// and not open a third.
struct Points {
  PointA p;
  PointB q;
  PointA r;
};
const rec::RecordDesc& describe(const Points*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Points::p>("p", rec::required),
      rec::field<&Points::q>("q", rec::required),
      rec::field<&Points::r>("r", rec::required),
  };
  static constexpr rec::RecordDesc d{"Points", f};
  return d;
}

// Names that need escaping in a reference.
struct Odd {
  std::int32_t v = 0;
};
const rec::RecordDesc& describe(const Odd*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Odd::v>("v", rec::required)};
  // Holds a tilde, a slash and a space, which each need their own escape in a reference but stay
  // as they are in the `$defs` key.
  static constexpr rec::RecordDesc d{"a~b/c d", f};
  return d;
}
struct Umlaut {
  std::int32_t v = 0;
};
const rec::RecordDesc& describe(const Umlaut*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Umlaut::v>("v", rec::required)};
  // The two letters outside ASCII take two bytes each in UTF-8, and a reference escapes them byte
  // by byte.
  static constexpr rec::RecordDesc d{"Größe", f};
  return d;
}
struct Punct {
  std::int32_t v = 0;
};
const rec::RecordDesc& describe(const Punct*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Punct::v>("v", rec::required)};
  // Characters a URI fragment allows as they are, so none of them may be escaped.
  static constexpr rec::RecordDesc d{"K!$&'()*+,-.:;=?@_9", f};
  return d;
}
struct OddNames {
  Odd odd;
  Umlaut umlaut;
  Punct punct;
};
const rec::RecordDesc& describe(const OddNames*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&OddNames::odd>("odd", rec::required),
      rec::field<&OddNames::umlaut>("umlaut", rec::required),
      rec::field<&OddNames::punct>("punct", rec::required),
  };
  static constexpr rec::RecordDesc d{"OddNames", f};
  return d;
}

// Recursion.
struct Node {
  std::string name;
  // A vector may be declared of a type that isn't complete yet, but an optional may not, so `next`
  // needs the box between.
  std::vector<Node> kids;
  std::optional<rec::Box<Node>> next;
};
const rec::RecordDesc& describe(const Node*) {
  // `kids` may be absent, and its empty default is hidden by the skip rule, so `name` is the one
  // required field.
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Node::name>("name", rec::required),
      rec::field<&Node::kids>("kids", rec::defaulted, {}, rec::skip_empty),
      rec::field<&Node::next>("next", rec::optional, {}, rec::skip_none),
  };
  static constexpr rec::RecordDesc d{"Node", f, "A tree node."};
  return d;
}
// Reaches Node twice from outside, so Node is filed as a definition here, whereas as a root it
// refers to itself.
struct Forest {
  Node first;
  std::vector<Node> more;
};
const rec::RecordDesc& describe(const Forest*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Forest::first>("first", rec::required),
      rec::field<&Forest::more>("more", rec::required),
  };
  static constexpr rec::RecordDesc d{"Forest", f};
  return d;
}

struct Outer;
// Declared ahead because Inner's table needs the descriptor of Outer before Outer can be defined:
// Outer holds an Inner by value and so needs it complete first.
const rec::RecordDesc& describe(const Outer*);
struct Inner {
  std::vector<Outer> outers;
};
const rec::RecordDesc& describe(const Inner*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Inner::outers>("outers", rec::required)};
  static constexpr rec::RecordDesc d{"Inner", f};
  return d;
}
struct Outer {
  Inner inner;
};
const rec::RecordDesc& describe(const Outer*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Outer::inner>("inner", rec::required)};
  static constexpr rec::RecordDesc d{"Outer", f};
  return d;
}

// ---- variants ----

struct Move {
  float dx = 0;
  float dy = 0;
};
const rec::RecordDesc& describe(const Move*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Move::dx>("dx", rec::required),
                                         rec::field<&Move::dy>("dy", rec::defaulted)};
  // Marks the record as the body of an alternative: it's written in place and not filed in
  // `$defs`, and its own description gives way to the one in Action's table.
  static constexpr rec::RecordDesc d{"Action::Move", f, "Not shown.", {}, rec::record_variant};
  return d;
}
// Deriving from the variant makes a type of its own, which gives `describe` something to overload
// on.
struct Action : std::variant<rec::Unit, std::string, Move> {};
const rec::VariantDesc& describe(const Action*) {
  // The rows follow the order of the variant's types, which each row also names: 0 is Unit, 1 the
  // string, 2 Move.
  static constexpr rec::AltDesc a[] = {
      rec::unit_alt<rec::Unit>("stop", "Stops."),
      rec::newtype_alt<std::string>("say", "Says a text."),
      rec::record_alt<Move>("move", "Moves."),
  };
  static constexpr rec::VariantDesc d = rec::external<Action>("Action", a, "An action.");
  return d;
}

struct Circle {
  float radius = 1;
  std::optional<std::string> label;
};
const rec::RecordDesc& describe(const Circle*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Circle::radius>("radius", rec::required),
      rec::field<&Circle::label>("label", rec::optional),
  };
  static constexpr rec::RecordDesc d{"Shape::Circle", f, {}, {}, rec::record_variant};
  return d;
}
struct Paint {
  std::string color;
};
const rec::RecordDesc& describe(const Paint*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Paint::color>("color", rec::required)};
  static constexpr rec::RecordDesc d{"Paint", f, "A paint."};
  return d;
}
// A closed record as the content of an alternative, in contrast to Paint, which takes unknown
// keys: the first is written in place, the second referred to.
struct Sealed {
  std::uint32_t n = 0;
};
const rec::RecordDesc& describe(const Sealed*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Sealed::n>("n", rec::required)};
  static constexpr rec::RecordDesc d{"Sealed", f, "Closed.", {}, rec::record_strict};
  return d;
}
struct Shape : std::variant<rec::Unit, Circle, Paint, Sealed> {};
const rec::VariantDesc& describe(const Shape*) {
  // The row for `sealed` has no description, so the record's own `Closed.` is kept; the row for
  // `paint` has one, which stands beside the reference.
  static constexpr rec::AltDesc a[] = {
      rec::unit_alt<rec::Unit>("none", "Nothing."),
      rec::record_alt<Circle>("circle", "A circle."),
      rec::newtype_alt<Paint>("paint", "Paint only."),
      rec::newtype_alt<Sealed>("sealed"),
  };
  static constexpr rec::VariantDesc d = rec::internal<Shape>("Shape", "type", a, "A shape.");
  return d;
}

// A field named like the tag, and content whose alternatives refuse unknown keys.
struct Sized {
  // Has the name of Tagged's tag, so both claim one key. The schema gives it to the tag, as a
  // constant, and lists it once under `required`.
  std::string kind;
  std::uint32_t size = 0;
};
const rec::RecordDesc& describe(const Sized*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Sized::kind>("kind", rec::required),
                                         rec::field<&Sized::size>("size", rec::required)};
  static constexpr rec::RecordDesc d{"Tagged::Sized", f, {}, {}, rec::record_variant};
  return d;
}
struct Tagged : std::variant<Sized, Action> {};
const rec::VariantDesc& describe(const Tagged*) {
  static constexpr rec::AltDesc a[] = {rec::record_alt<Sized>("sized"),
                                       rec::newtype_alt<Action>("act", "Acts.")};
  static constexpr rec::VariantDesc d = rec::internal<Tagged>("Tagged", "kind", a);
  return d;
}

struct CmdMove {
  qm_core::Time by;
};
const rec::RecordDesc& describe(const CmdMove*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&CmdMove::by>("by", rec::required)};
  static constexpr rec::RecordDesc d{"Cmd::Move", f, {}, {}, rec::record_variant};
  return d;
}
// Covers three sorts of content under a second key: nothing, a plain id and a record.
struct Cmd : std::variant<rec::Unit, qm_core::ClipId, CmdMove> {};
const rec::VariantDesc& describe(const Cmd*) {
  static constexpr rec::AltDesc a[] = {
      rec::unit_alt<rec::Unit>("undo", "Undoes."),
      rec::newtype_alt<qm_core::ClipId>("delete", "Deletes a clip."),
      rec::record_alt<CmdMove>("move"),
  };
  static constexpr rec::VariantDesc d =
      rec::adjacent<Cmd>("Cmd", "command", "args", a, "A command.");
  return d;
}

struct Pt {
  std::int32_t x = 0;
};
const rec::RecordDesc& describe(const Pt*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Pt::x>("x", rec::required)};
  static constexpr rec::RecordDesc d{"Loose::Pt", f, {}, {}, rec::record_variant};
  return d;
}
struct Loose : std::variant<double, std::string, Pt, rec::Unit> {};
const rec::VariantDesc& describe(const Loose*) {
  // The rows bear names, but with no tag written they don't show up in the schema; the form of the
  // content alone tells the alternatives apart.
  static constexpr rec::AltDesc a[] = {
      rec::newtype_alt<double>("num", "A number."),
      rec::newtype_alt<std::string>("text"),
      rec::record_alt<Pt>("pt", "A point."),
      rec::unit_alt<rec::Unit>("nothing"),
  };
  static constexpr rec::VariantDesc d = rec::untagged<Loose>("Loose", a, "Loose value.");
  return d;
}

// ---- flattening ----

struct Base {
  std::string name;
  float x = 1;
};
const rec::RecordDesc& describe(const Base*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Base::name>("name", rec::required, "Name."),
                                         rec::field<&Base::x>("x", rec::defaulted)};
  // Strict when it stands alone. Embedded in Composite this isn't carried over, since the other
  // record's keys lie in the same object.
  static constexpr rec::RecordDesc d{"Base", f, "Base part.", {}, rec::record_strict};
  return d;
}
// Holds Unit twice, so the alternatives differ by position alone: index 0 is `a1` and index 1 is
// `a2`.
struct FlatA : std::variant<rec::Unit, rec::Unit> {};
const rec::VariantDesc& describe(const FlatA*) {
  static constexpr rec::AltDesc a[] = {rec::unit_alt<rec::Unit>("a1"),
                                       rec::unit_alt<rec::Unit>("a2")};
  static constexpr rec::VariantDesc d = rec::internal<FlatA>("FlatA", "kind", a, "A kind.");
  return d;
}
struct FlatB : std::variant<rec::Unit> {};
const rec::VariantDesc& describe(const FlatB*) {
  static constexpr rec::AltDesc a[] = {rec::unit_alt<rec::Unit>("b1")};
  static constexpr rec::VariantDesc d = rec::internal<FlatB>("FlatB", "mode", a);
  return d;
}
// Embeds a record and two tagged variants with different tags, `kind` and `mode`, which have to
// share one object without clashing.
struct Composite {
  std::uint32_t id = 0;
  Base base;
  FlatA a;
  FlatB b;
  bool on = false;
};
const rec::RecordDesc& describe(const Composite*) {
  // The flattened members bring no key of their own; their properties take the member's place in
  // the order, which puts `name` after `id` in `required`.
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Composite::id>("id", rec::required),
      rec::flatten<&Composite::base>(),
      rec::flatten<&Composite::a>(),
      rec::flatten<&Composite::b>(),
      rec::field<&Composite::on>("on", rec::defaulted),
  };
  static constexpr rec::RecordDesc d{"Composite", f, "Composite."};
  return d;
}
struct LooseComposite {
  std::optional<Base> base;
  FlatA a;
};
const rec::RecordDesc& describe(const LooseComposite*) {
  // The embedded record is optional as a whole: if it's missing, `name` is missing too, so `name`
  // can't be listed as required.
  static constexpr rec::FieldDesc f[] = {
      rec::flatten<&LooseComposite::base>(rec::optional),
      rec::flatten<&LooseComposite::a>(),
  };
  static constexpr rec::RecordDesc d{"LooseComposite", f};
  return d;
}

// ---- tests ----

TEST(SchemaRecord, FrameOutlineReadingAndWritingForms) {
  json expected = parse(R"({
    "$schema": "https://json-schema.org/draft/2020-12/schema",
    "title": "FrameOutline",
    "type": "object",
    "properties": {
      "color": {"type": "string", "description": "Colour `#RRGGBB` or `#RRGGBBAA` (default white).",
                "default": "#FFFFFF"},
      "width": {"type": "number", "format": "float",
                "description": "Width, px at 1080p (default 12).", "default": 12.0}
    },
    "description": "A frame's outline (Adjust › Frame › Edge › Outline)."
  })");
  const json reading = schema<FrameOutline>();
  EXPECT_EQ(reading, expected);
  // The library takes 12 and 12.0 as equal when comparing, so the comparison above wouldn't notice
  // an integer; this line does.
  EXPECT_TRUE(reading["properties"]["width"]["default"].is_number_float());

  // Both fields may be left out when read but neither has a skip rule, so the writer puts out both
  // and the writing form can promise them. That list is the one difference between the forms.
  expected["required"] = json::array({"color", "width"});
  EXPECT_EQ(schema<FrameOutline>(true), expected);
}

TEST(SchemaRecord, LensFieldsDefaultsAndRequiredOrder) {
  // `ring` and `look` are both references, yet just `look` shows a default, because `ring` is
  // skipped at its default. An optional array becomes a list of types, while an optional reference
  // needs `anyOf`, as a `$ref` has no type to extend.
  const json expected = parse(R"({
    "$defs": {
      "LensLook": {"oneOf": [{"type": "string", "const": "clear", "description": "Clear glass."},
                             {"type": "string", "const": "frosted",
                               "description": "Frosted glass."}],
                   "description": "How the glass looks."},
      "LensRing": {"oneOf": [{"type": "string", "const": "none", "description": "Glass only."},
                             {"type": "string", "const": "metal",
                               "description": "A thin brushed-metal ring."}],
                   "description": "A ring round a Magnifier's glass."},
      "LensTint": {"type": "object",
                   "properties": {"color": {"type": "string", "description": "Tint colour."},
                                  "amount": {"type": "number", "format": "float", "default": 0.5}},
                   "required": ["color"], "description": "A tint."}
    },
    "$schema": "https://json-schema.org/draft/2020-12/schema",
    "title": "Lens",
    "type": "object",
    "properties": {
      "zoom": {"type": "number", "format": "float", "description": "Magnification."},
      "look": {"$ref": "#/$defs/LensLook", "description": "Glass look.", "default": "clear"},
      "edge": {"type": "number", "format": "float", "description": "Edge softness."},
      "frost": {"type": "number", "format": "float", "description": "Frost amount."},
      "ring": {"$ref": "#/$defs/LensRing", "description": "Ring."},
      "light_angle": {"type": "number", "format": "float", "description": "Light angle, degrees.",
                      "default": -45.0},
      "follow_cursor": {"type": "boolean", "description": "Follows the cursor."},
      "source": {"type": ["array", "null"], "items": {"type": "number", "format": "float"},
                 "minItems": 2, "maxItems": 2, "description": "Fixed source point."},
      "tint": {"anyOf": [{"$ref": "#/$defs/LensTint"}, {"type": "null"}], "description": "Tint."},
      "label": {"type": ["string", "null"], "description": "Label."},
      "refraction": {"type": "number", "format": "float", "description": "Refraction."}
    },
    "required": ["zoom", "edge", "refraction"],
    "description": "A magnifier's lens."
  })");
  const json reading = schema<Lens>();
  EXPECT_EQ(reading, expected);
  EXPECT_TRUE(reading["properties"]["light_angle"]["default"].is_number_float());

  // The writing form adds what the writer always writes, an optional value as null included.
  EXPECT_EQ(schema<Lens>(true)["required"],
            json::array({"zoom", "look", "edge", "light_angle", "label", "refraction"}));
}

TEST(SchemaRecord, DefaultsAreWhatTheTreeWriterWrites) {
  const json props = schema<Defaults>()["properties"];
  const json expected = parse(R"({
    "small": 0.07999999821186066, "third": 0.30000001192092896, "tenth": 0.1, "whole": 12.0,
    "inf": null, "nan": null, "count": 7, "below": -3, "list": [1, 2],
    "tint": {"color": "#000000", "amount": 0.25}, "corner": "top_right", "at": 5000,
    "any": null, "moved": 9
  })");
  for (const auto& [key, value] : expected.items()) {
    SCOPED_TRACE(key);
    // Stops before the lookups below, since `[]` with a missing key on a const object is
    // undefined.
    ASSERT_TRUE(props.contains(key));
    EXPECT_EQ(props[key]["default"], value);
    // Equality alone lets 12 pass for 12.0; this makes sure `whole` is shown as a float and
    // `count` as an integer.
    EXPECT_EQ(props[key]["default"].is_number_float(), value.is_number_float());
  }
  // A free value adds no type of its own, so the description and the null default are the whole
  // property.
  EXPECT_EQ(props["any"], parse(R"({"description": "Anything.", "default": null})"));
  // The default of a record is the whole object, with `amount` 0.25 from the initialiser in
  // Defaults and not LensTint's own 0.5.
  EXPECT_EQ(props["tint"], parse(R"({"$ref": "#/$defs/LensTint",
                                     "default": {"color": "#000000", "amount": 0.25}})"));
}

TEST(SchemaRecord, WholeDefaultRecordShowsDefaultsAndRequiresNothing) {
  const json expected = parse(R"({
    "type": "object",
    "properties": {
      "top": {"type": "number", "format": "float", "default": 1.0},
      "name": {"type": "string", "default": "m"},
      "extra": {"type": ["number", "null"], "format": "float"},
      "pad": {"type": "integer", "format": "uint8", "minimum": 0, "maximum": 255}
    }
  })");
  // `pad` shows no default, as 0 is the value its rule skips, and `extra` admits null without
  // showing one.
  EXPECT_EQ(bare<Margins>("Margins"), expected);
  // In the writing form the whole default changes nothing: fields without a skip rule are written,
  // `extra` as null, and `pad` is left out because of its rule.
  EXPECT_EQ(bare<Margins>("Margins", true)["required"], json::array({"top", "name", "extra"}));
}

// Builds two schemas, checks the ids in them, then takes the ids out so that the rest can be
// compared as equal.
TEST(SchemaRecord, FreshRandomDefaultOnEveryBuild) {
  json first = schema<PrivacyFind>();
  json second = schema<PrivacyFind>();
  const json a = first["properties"]["id"]["default"];
  const json b = second["properties"]["id"]["default"];
  ASSERT_TRUE(a.is_string());
  ASSERT_TRUE(b.is_string());
  EXPECT_NE(a, b);
  EXPECT_TRUE(rec::Uuid::parse(a.get<std::string>()).has_value());

  first["properties"]["id"].erase("default");
  second["properties"]["id"].erase("default");
  EXPECT_EQ(first, second);
  EXPECT_EQ(first["properties"]["id"], parse(R"({"type": "string", "format": "uuid",
                      "description": "Stable id of this find."})"));
  EXPECT_EQ(first["properties"]["kind"],
            parse(R"({"$ref": "#/$defs/FindKind", "description": "What to find."})"));
  EXPECT_EQ(first["required"], json::array({"kind", "keys"}));
}

TEST(SchemaRecord, RecordWithoutFieldsAndStrictRecord) {
  EXPECT_EQ(schema<PlayAreaClear>(), parse(R"({
    "$schema": "https://json-schema.org/draft/2020-12/schema", "title": "PlayAreaClear",
    "type": "object", "description": "Clears the play area."})"));
  EXPECT_EQ(schema<Capture>(), parse(R"({
    "$schema": "https://json-schema.org/draft/2020-12/schema", "title": "Capture",
    "type": "object", "additionalProperties": false,
    "properties": {"script": {"type": "string"}}, "required": ["script"]})"));
}

TEST(SchemaRoot, ClipUngroupDocument) {
  const json s = schema<ClipUngroup>();
  EXPECT_EQ(s, parse(R"({
    "$defs": {"GroupId": {"type": "string", "format": "uuid",
                          "description": "Identifies a group of clips (a shot or preset's layers)."}},
    "$schema": "https://json-schema.org/draft/2020-12/schema",
    "description": "Dissolves a group, keeping its clips.",
    "properties": {"group_id": {"$ref": "#/$defs/GroupId",
      "description": "The group to dissolve."}},
    "required": ["group_id"],
    "title": "ClipUngroup",
    "type": "object"
  })"));
  // Gathers the keys in the order the object yields them. The library keeps object keys sorted,
  // which puts `$defs` before `$schema` and both before the letters.
  std::vector<std::string> keys;
  for (const auto& [k, v] : s.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"$defs", "$schema", "description", "properties",
                                            "required", "title", "type"}));
}

// A root without a record name still needs a title: an integer takes its format name, a list is
// named after its items and a free value is `AnyValue`. Time has a definition of its own when
// referred to, but as the root it's written in place.
TEST(SchemaRoot, NonRecordRootsTakeTheirKindName) {
  EXPECT_EQ(schema<std::uint16_t>(), parse(R"({
    "$schema": "https://json-schema.org/draft/2020-12/schema", "title": "uint16",
    "type": "integer", "format": "uint16", "minimum": 0, "maximum": 65535})"));
  EXPECT_EQ(schema<std::vector<qm_core::ClipId>>(), parse(R"({
    "$schema": "https://json-schema.org/draft/2020-12/schema", "title": "Array_of_ClipId",
    "type": "array", "items": {"$ref": "#/$defs/ClipId"},
    "$defs": {"ClipId": {"type": "string", "format": "uuid",
      "description": "Identifies a clip. Stable across edits, so agents can hold references."}}})"));
  EXPECT_EQ(schema<rec::JsonValue>(), parse(R"({
    "$schema": "https://json-schema.org/draft/2020-12/schema", "title": "AnyValue"})"));
  EXPECT_EQ(schema<qm_core::Time>(), parse(R"({
    "$schema": "https://json-schema.org/draft/2020-12/schema", "title": "Time",
    "type": "integer", "format": "int64",
    "description": "A point in time or a length of time, in microseconds."})"));
}

TEST(SchemaForms, PrimitivesAndContainersInPlace) {
  // Small unsigned types state both bounds, 255 for eight bits and 65535 for sixteen, while the
  // wider ones state only the lower bound. A fixed array repeats one item form with equal bounds
  // on its length, and a pair or tuple lists its forms by position under `prefixItems`.
  const json expected = parse(R"({
    "b": {"type": "boolean"},
    "u8": {"type": "integer", "format": "uint8", "minimum": 0, "maximum": 255},
    "u16": {"type": "integer", "format": "uint16", "minimum": 0, "maximum": 65535},
    "u32": {"type": "integer", "format": "uint32", "minimum": 0},
    "u64": {"type": "integer", "format": "uint64", "minimum": 0},
    "count": {"type": "integer", "format": "uint", "minimum": 0},
    "i32": {"type": "integer", "format": "int32"},
    "i64": {"type": "integer", "format": "int64"},
    "f32": {"type": "number", "format": "float"},
    "f64": {"type": "number", "format": "double"},
    "s": {"type": "string"},
    "uuid": {"type": "string", "format": "uuid"},
    "any": true,
    "described_any": {"description": "Anything."},
    "unit": {"type": "null"},
    "list": {"type": "array", "items": {"type": "string"}},
    "lists": {"type": "array", "items": {"type": "array", "items": {"type": "number",
      "format": "float"}}},
    "quad": {"type": "array", "items": {"type": "integer", "format": "int32"}, "minItems": 4,
      "maxItems": 4},
    "pair": {"type": "array", "minItems": 2, "maxItems": 2,
             "prefixItems": [{"type": "integer", "format": "uint32", "minimum": 0},
                             {"type": "integer", "format": "uint32", "minimum": 0}]},
    "triple": {"type": "array", "minItems": 3, "maxItems": 3,
               "prefixItems": [{"type": "string"}, {"type": "boolean"}, {"type": "number",
                 "format": "double"}]},
    "map": {"type": "object", "additionalProperties": {"type": "string"}},
    "free": {"type": "object", "additionalProperties": true},
    "boxed": {"$ref": "#/$defs/LensTint"}
  })");
  const json s = schema<Forms>();
  EXPECT_EQ(s["properties"], expected);
  // Bounds are integers, never floats.
  EXPECT_TRUE(s["properties"]["u16"]["maximum"].is_number_integer());
  EXPECT_TRUE(s["properties"]["quad"]["minItems"].is_number_integer());
  // Only named types are filed.
  std::vector<std::string> names;
  // Among all these fields just LensTint has a name of its own; the id, the maps and the tuples
  // are written where they're used.
  for (const auto& [k, v] : s["$defs"].items()) names.push_back(k);
  EXPECT_EQ(names, std::vector<std::string>{"LensTint"});
}

// Calls the helper directly on small schemas, as some of these rows, such as the one with `if`,
// don't arise from the sample records.
TEST(SchemaOptional, NullableRuleTable) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Where a type is given, null joins its list; a `const` beside it turns into an `enum` with null
  // added, since a constant admits one value. A reference or a choice is wrapped in `anyOf`,
  // unless it's an `anyOf` that already has an arm for null. The last but one row is wrapped all
  // the same: there a description stands beside the arms.
  const Case cases[] = {
      {"true", "true"},
      {"false", R"({"type": "null"})"},
      {R"({"type": "string"})", R"({"type": ["string", "null"]})"},
      {R"({"type": "null"})", R"({"type": "null"})"},
      {R"({"type": ["string", "integer"]})", R"({"type": ["string", "integer", "null"]})"},
      {R"({"type": ["null", "string"]})", R"({"type": ["null", "string"]})"},
      {R"({"type": "integer", "format": "uint16", "minimum": 0, "maximum": 65535})",
       R"({"type": ["integer", "null"], "format": "uint16", "minimum": 0, "maximum": 65535})"},
      {R"({"type": "string", "const": "fill"})",
       R"({"type": ["string", "null"], "enum": ["fill", null]})"},
      {R"({"const": null})", R"({})"},
      {R"({"type": "string", "enum": ["a", "b"]})",
       R"({"type": ["string", "null"], "enum": ["a", "b", null]})"},
      {R"({"enum": ["a", null]})", R"({"enum": ["a", null]})"},
      {R"({"$ref": "#/$defs/X"})", R"({"anyOf": [{"$ref": "#/$defs/X"}, {"type": "null"}]})"},
      {R"({"oneOf": [{"const": 1}]})",
       R"({"anyOf": [{"oneOf": [{"const": 1}]}, {"type": "null"}]})"},
      {R"({"allOf": [true]})", R"({"anyOf": [{"allOf": [true]}, {"type": "null"}]})"},
      {R"({"if": true, "then": true})",
       R"({"anyOf": [{"if": true, "then": true}, {"type": "null"}]})"},
      {R"({"anyOf": [{"type": "string"}, {"type": "null"}]})",
       R"({"anyOf": [{"type": "string"}, {"type": "null"}]})"},
      {R"({"anyOf": [{"type": "string"}, {"type": ["integer", "null"]}]})",
       R"({"anyOf": [{"type": "string"}, {"type": ["integer", "null"]}]})"},
      {R"({"anyOf": [{"type": "string"}, {"type": "integer"}]})",
       R"({"anyOf": [{"anyOf": [{"type": "string"}, {"type": "integer"}]}, {"type": "null"}]})"},
      {R"({"anyOf": [{"type": "null"}], "description": "d"})",
       R"({"anyOf": [{"anyOf": [{"type": "null"}], "description": "d"}, {"type": "null"}]})"},
      {R"({})", R"({})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    json s = parse(c.in);
    rec::detail::make_nullable(s);
    EXPECT_EQ(s, parse(c.out));
    // A second call must change nothing: a wrapped schema is by then an `anyOf` with a null arm,
    // and a type list that has null doesn't get another.
    rec::detail::make_nullable(s);
    EXPECT_EQ(s, parse(c.out)) << "applied twice";
  }
}

TEST(SchemaOptional, OptionalFieldForms) {
  const json s = schema<OptionalForms>();
  // Length bounds and item forms stay as they were; they don't apply to null in JSON Schema, so
  // adding it to `type` is enough. The same goes for the two bounds of `small`.
  EXPECT_EQ(s["properties"], parse(R"({
    "text": {"type": ["string", "null"]},
    "small": {"type": ["integer", "null"], "format": "uint16", "minimum": 0, "maximum": 65535},
    "twice": {"type": ["number", "null"], "format": "float"},
    "nothing": {"type": "null"},
    "any": true,
    "ring": {"anyOf": [{"$ref": "#/$defs/LensRing"}, {"type": "null"}],
      "description": "Ring or none."},
    "clips": {"type": ["array", "null"], "items": {"$ref": "#/$defs/ClipId"}},
    "quad": {"type": ["array", "null"], "items": {"type": "integer", "format": "int32"},
             "minItems": 4, "maxItems": 4},
    "free": {"type": ["object", "null"], "additionalProperties": true}
  })"));
  // No key at all, rather than an empty list, when nothing is required.
  EXPECT_FALSE(s.contains("required"));
  // The definition itself does not admit null.
  EXPECT_EQ(s["$defs"]["LensRing"], schema<Lens>()["$defs"]["LensRing"]);
}

// The form depends on how many values are described: none, some or all.
TEST(SchemaEnum, ThreeFormsByDescribedValues) {
  EXPECT_EQ(bare<Corner>("Corner"), parse(R"({
    "type": "string", "enum": ["top_left", "top_right"], "description": "A corner."})"));
  EXPECT_EQ(bare<Fit>("Fit"), parse(R"({
    "oneOf": [{"type": "string", "enum": ["fill", "contain"]},
              {"type": "string", "const": "cover", "description": "Covers the frame."},
              {"type": "string", "const": "stretch", "description": "Stretches."}],
    "description": "How media fills a frame."})"));
  EXPECT_EQ(bare<LensRing>("LensRing"), parse(R"({
    "oneOf": [{"type": "string", "const": "none", "description": "Glass only."},
              {"type": "string", "const": "metal", "description": "A thin brushed-metal ring."}],
    "description": "A ring round a Magnifier's glass."})"));
}

TEST(SchemaIds, IdAndTimeDefinitions) {
  const json s = schema<Marking>();
  // Optional uses, lists and plain uses all lead here, yet each type is filed once. The definition
  // holds the type's own description, the property that of its field.
  EXPECT_EQ(s["$defs"], parse(R"({
    "ClipId": {"type": "string", "format": "uuid",
               "description": "Identifies a clip. Stable across edits, so agents can hold references."},
    "LinkId": {"type": "string", "format": "uuid",
               "description": "Identifies a set of linked clips (they move together, each on its own row)."},
    "MarkerId": {"type": "string", "format": "uuid",
      "description": "Identifies a marker (bookmark)."},
    "MediaId": {"type": "string", "format": "uuid",
      "description": "Identifies a media file used by the project."},
    "Time": {"type": "integer", "format": "int64",
             "description": "A point in time or a length of time, in microseconds."}
  })"));
  EXPECT_EQ(s["properties"], parse(R"({
    "marker_id": {"$ref": "#/$defs/MarkerId", "description": "Marker to change."},
    "clips": {"type": "array", "items": {"$ref": "#/$defs/ClipId"}},
    "media": {"anyOf": [{"$ref": "#/$defs/MediaId"}, {"type": "null"}]},
    "media_again": {"$ref": "#/$defs/MediaId"},
    "link": {"anyOf": [{"$ref": "#/$defs/LinkId"}, {"type": "null"}]},
    "at": {"$ref": "#/$defs/Time"},
    "until": {"anyOf": [{"$ref": "#/$defs/Time"}, {"type": "null"}]},
    "beats": {"type": "array", "items": {"$ref": "#/$defs/Time"}},
    "start": {"$ref": "#/$defs/Time", "default": 5000}
  })"));
  // `start` is absent because it has a default, and `media`, `link` and `until` because they're
  // optional.
  EXPECT_EQ(s["required"], json::array({"marker_id", "clips", "media_again", "at", "beats"}));
}

TEST(SchemaNames, SameNameOtherIdentityGetsNumbered) {
  const json s = schema<Devices>();
  // `a` is met first and takes the plain name, `b` gets 2 and `e` gets 3; `c` and `d` come back to
  // names already given.
  EXPECT_EQ(s["properties"], parse(R"({
    "a": {"$ref": "#/$defs/DeviceKind"},
    "b": {"$ref": "#/$defs/DeviceKind2"},
    "c": {"$ref": "#/$defs/DeviceKind"},
    "d": {"anyOf": [{"$ref": "#/$defs/DeviceKind2"}, {"type": "null"}]},
    "e": {"type": "array", "items": {"$ref": "#/$defs/DeviceKind3"}}
  })"));
  EXPECT_EQ(s["$defs"], parse(R"({
    "DeviceKind": {"type": "string", "enum": ["phone", "laptop"],
      "description": "A device of a clip."},
    "DeviceKind2": {"type": "string", "enum": ["phone", "tablet"],
      "description": "A device of a screenshot."},
    "DeviceKind3": {"type": "string", "enum": ["watch"]}
  })"));

  // Whichever is met first keeps the plain name.
  const json r = schema<DevicesReversed>();
  EXPECT_EQ(r["properties"]["b"], parse(R"({"$ref": "#/$defs/DeviceKind"})"));
  EXPECT_EQ(r["properties"]["a"], parse(R"({"$ref": "#/$defs/DeviceKind2"})"));
  // The description shows which type got the name, as both types give the same one.
  EXPECT_EQ(r["$defs"]["DeviceKind"]["description"], "A device of a screenshot.");
}

TEST(SchemaNames, SameNameWithoutIdentityToldApartByDescriptor) {
  const json s = schema<Points>();
  EXPECT_EQ(s["properties"], parse(R"({
    "p": {"$ref": "#/$defs/Point"}, "q": {"$ref": "#/$defs/Point2"},
      "r": {"$ref": "#/$defs/Point"}})"));
  // `x` belongs to PointA and `y` to PointB, so the one required field shows which record each
  // name leads to.
  EXPECT_EQ(s["$defs"]["Point"]["required"], json::array({"x"}));
  EXPECT_EQ(s["$defs"]["Point2"]["required"], json::array({"y"}));
}

TEST(SchemaNames, ReferenceTextIsEscaped) {
  const json s = schema<OddNames>();
  // The tilde becomes `~0` and the slash `~1`, as in a JSON pointer, and the space `%20`, as in a
  // URI: `a~b/c d` gives `a~0b~1c%20d`. The letter ö is C3 B6 in UTF-8 and ß is C3 9F, hence four
  // escapes.
  EXPECT_EQ(s["properties"], parse(R"({
    "odd": {"$ref": "#/$defs/a~0b~1c%20d"},
    "umlaut": {"$ref": "#/$defs/Gr%C3%B6%C3%9Fe"},
    "punct": {"$ref": "#/$defs/K!$&'()*+,-.:;=?@_9"}})"));
  // The keys keep the raw names; a reader of the schema undoes the escapes before looking one up.
  EXPECT_TRUE(s["$defs"].contains("a~b/c d"));
  EXPECT_TRUE(s["$defs"].contains("Größe"));
  EXPECT_TRUE(s["$defs"].contains("K!$&'()*+,-.:;=?@_9"));
}

TEST(SchemaRecursion, SelfReferenceBuildsOneDefinition) {
  const json s = schema<Forest>();
  // Node refers to itself by name within its own definition, so the schema stays finite however
  // deep the data goes.
  EXPECT_EQ(s["$defs"], parse(R"({
    "Node": {"type": "object",
             "properties": {"name": {"type": "string"},
                            "kids": {"type": "array", "items": {"$ref": "#/$defs/Node"}},
                            "next": {"anyOf": [{"$ref": "#/$defs/Node"}, {"type": "null"}]}},
             "required": ["name"], "description": "A tree node."}})"));
  EXPECT_EQ(s["properties"], parse(R"({
    "first": {"$ref": "#/$defs/Node"},
    "more": {"type": "array", "items": {"$ref": "#/$defs/Node"}}})"));
}

TEST(SchemaRecursion, RootMetInsideItselfIsHash) {
  const json node = schema<Node>();
  // The root document is itself Node's schema, so a definition would only repeat it.
  EXPECT_FALSE(node.contains("$defs"));
  EXPECT_EQ(node["properties"]["kids"], parse(R"({"type": "array", "items": {"$ref": "#"}})"));
  EXPECT_EQ(node["properties"]["next"], parse(R"({"anyOf": [{"$ref": "#"}, {"type": "null"}]})"));

  // Through another definition, and from either end.
  const json outer = schema<Outer>();
  // Inner is filed because it isn't the root, and from in there `#` still means the whole
  // document, so it leads to Outer.
  EXPECT_EQ(outer["$defs"], parse(R"({
    "Inner": {"type": "object", "properties": {"outers": {"type": "array", "items": {"$ref": "#"}}},
              "required": ["outers"]}})"));
  const json inner = schema<Inner>();
  EXPECT_EQ(inner["$defs"], parse(R"({
    "Outer": {"type": "object", "properties": {"inner": {"$ref": "#"}}, "required": ["inner"]}})"));
  // Inner being the root this time, the way to Outer goes through a definition, and Outer's field
  // comes back with `#`.
  EXPECT_EQ(inner["properties"]["outers"]["items"], parse(R"({"$ref": "#/$defs/Outer"})"));
}

TEST(SchemaVariant, ExternalForm) {
  // An alternative without content is a bare string. The others are objects with the alternative's
  // name as their one key: further keys are refused around the content, but the content of `move`
  // stays open, as Move isn't strict.
  EXPECT_EQ(bare<Action>("Action"), parse(R"({
    "oneOf": [
      {"type": "string", "const": "stop", "description": "Stops."},
      {"type": "object", "properties": {"say": {"type": "string"}}, "required": ["say"],
       "additionalProperties": false, "description": "Says a text."},
      {"type": "object",
       "properties": {"move": {"type": "object",
                               "properties": {"dx": {"type": "number", "format": "float"},
                                              "dy": {"type": "number", "format": "float",
                                                "default": 0.0}},
                               "required": ["dx"]}},
       "required": ["move"], "additionalProperties": false, "description": "Moves."}
    ],
    "description": "An action."})"));
}

TEST(SchemaVariant, InternalForm) {
  // Tag and content share one object. Paint takes unknown keys, so a reference beside the tag
  // works. Sealed refuses them, so a reference to it would refuse the tag as well; it's written in
  // place with the tag among its properties.
  EXPECT_EQ(bare<Shape>("Shape"), parse(R"({
    "$defs": {"Paint": {"type": "object", "properties": {"color": {"type": "string"}},
                        "required": ["color"], "description": "A paint."}},
    "oneOf": [
      {"type": "object", "properties": {"type": {"type": "string", "const": "none"}},
       "required": ["type"], "description": "Nothing."},
      {"type": "object",
       "properties": {"type": {"type": "string", "const": "circle"},
                      "radius": {"type": "number", "format": "float"},
                      "label": {"type": ["string", "null"]}},
       "required": ["type", "radius"], "description": "A circle."},
      {"$ref": "#/$defs/Paint", "type": "object",
       "properties": {"type": {"type": "string", "const": "paint"}},
       "required": ["type"], "description": "Paint only."},
      {"type": "object", "additionalProperties": false,
       "properties": {"type": {"type": "string", "const": "sealed"},
                      "n": {"type": "integer", "format": "uint32", "minimum": 0}},
       "required": ["type", "n"], "description": "Closed."}
    ],
    "description": "A shape."})"));
}

TEST(SchemaVariant, InternalTagReplacesFieldAndInlinesClosedContent) {
  // Starts from Action's own schema and adds the tag around its arms, which builds the expected
  // second alternative without writing the arms out again. The row's `Acts.` takes the place of
  // `An action.`.
  json action = bare<Action>("Action");
  action["type"] = "object";
  action["properties"] = parse(R"({"kind": {"type": "string", "const": "act"}})");
  action["required"] = json::array({"kind"});
  action["description"] = "Acts.";
  json expected = parse(R"({"oneOf": [
    {"type": "object",
     "properties": {"kind": {"type": "string", "const": "sized"},
                    "size": {"type": "integer", "format": "uint32", "minimum": 0}},
     "required": ["kind", "size"]}]})");
  expected["oneOf"].push_back(action);
  // Written in place: no definition for the wrapped enumeration.
  EXPECT_EQ(bare<Tagged>("Tagged"), expected);
}

TEST(SchemaVariant, AdjacentForm) {
  // Content stays under `args`, so a reference needs no special care here. `undo` has no content
  // and neither names nor requires `args`; `move` has no description, and neither has its row, so
  // none is shown.
  EXPECT_EQ(bare<Cmd>("Cmd"), parse(R"({
    "$defs": {
      "ClipId": {"type": "string", "format": "uuid",
                 "description": "Identifies a clip. Stable across edits, so agents can hold references."},
      "Time": {"type": "integer", "format": "int64",
               "description": "A point in time or a length of time, in microseconds."}},
    "oneOf": [
      {"type": "object", "properties": {"command": {"type": "string", "const": "undo"}},
       "required": ["command"], "description": "Undoes."},
      {"type": "object",
       "properties": {"command": {"type": "string", "const": "delete"},
         "args": {"$ref": "#/$defs/ClipId"}},
       "required": ["command", "args"], "description": "Deletes a clip."},
      {"type": "object",
       "properties": {"command": {"type": "string", "const": "move"},
                      "args": {"type": "object", "properties": {"by": {"$ref": "#/$defs/Time"}},
                               "required": ["by"]}},
       "required": ["command", "args"]}
    ],
    "description": "A command."})"));
}

TEST(SchemaVariant, UntaggedForm) {
  // `anyOf` and not `oneOf`, as the forms aren't told apart by a tag. Unit is null here, since no
  // name is written that could stand for it.
  EXPECT_EQ(bare<Loose>("Loose"), parse(R"({
    "anyOf": [
      {"type": "number", "format": "double", "description": "A number."},
      {"type": "string"},
      {"type": "object", "properties": {"x": {"type": "integer", "format": "int32"}},
       "required": ["x"], "description": "A point."},
      {"type": "null"}
    ],
    "description": "Loose value."})"));
}

TEST(SchemaFlatten, EmbeddedRecordsAndEnumsMerge) {
  // Each arm fixes its tag to one constant and requires it; the arms carry no descriptions because
  // their rows have none, and FlatA's own `A kind.` isn't taken over.
  const json arms_a = parse(R"([
    {"type": "object", "properties": {"kind": {"type": "string", "const": "a1"}},
      "required": ["kind"]},
    {"type": "object", "properties": {"kind": {"type": "string", "const": "a2"}},
      "required": ["kind"]}])");
  const json arms_b = parse(R"([
    {"type": "object", "properties": {"mode": {"type": "string", "const": "b1"}},
      "required": ["mode"]}])");

  json expected = parse(R"({
    "type": "object",
    "properties": {"id": {"type": "integer", "format": "uint32", "minimum": 0},
                   "name": {"type": "string", "description": "Name."},
                   "x": {"type": "number", "format": "float", "default": 1.0},
                   "on": {"type": "boolean", "default": false}},
    "required": ["id", "name"],
    "description": "Composite."})");
  // An object can hold just one `oneOf` key, so two embedded variants are put under `allOf`, which
  // asks for one arm of each.
  expected["allOf"] = json::array({json{{"oneOf", arms_a}}, json{{"oneOf", arms_b}}});
  const json s = bare<Composite>("Composite");
  EXPECT_EQ(s, expected);

  // Without a description of its own the record keeps the first embedded one; an optional
  // embedded record adds its properties but requires none of them.
  json loose = parse(R"({
    "type": "object",
    "properties": {"name": {"type": "string", "description": "Name."},
                   "x": {"type": "number", "format": "float", "default": 1.0}},
    "description": "Base part."})");
  // With a single embedded variant the `oneOf` sits straight on the record, without `allOf`.
  loose["oneOf"] = arms_a;
  EXPECT_EQ(bare<LooseComposite>("LooseComposite"), loose);
}

TEST(SchemaRoot, AskingTwiceGivesEqualSchemas) {
  // Building one schema must leave nothing behind for the next: names numbered in Devices, for
  // one, have to start over at `DeviceKind`.
  EXPECT_EQ(schema<Lens>(), schema<Lens>());
  EXPECT_EQ(schema<Composite>(), schema<Composite>());
  EXPECT_EQ(schema<Devices>(), schema<Devices>());
}

}  // namespace rec_schema_test
