/*
 * Checks how the text records of a clip are read, written, refused and described. Most tests go
 * through a few templates: read_all reads one JSON text by three ways (directly, through a parsed
 * tree and through buffered content) and wants equal values, expect_refused wants the same error
 * from all three, and expect_written pins the exact output and reads the tree back. Where the ways
 * differ on purpose, a test calls the single-source helpers instead. Other tests cover letter case
 * as shown, a fixture file compared byte for byte, and the schemas made from the type descriptors.
 * No state is shared between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/clip/text_motion.hpp"
#include "qm/core/rec/api.hpp"
#include "rec/messages.hpp"

namespace model_text_test {

namespace rec = qm_core::rec;
namespace msg = qm_core::rec::msg;
namespace clip = qm_core::model::clip;
namespace anim = qm_core::model::animation;
namespace fx = qm_core::model::clip::text_effect;
using json = nlohmann::json;
using qm_core::Time;

// ---- reading from every source ----

template <class T>
T read_tree(std::string_view text) {
  // The helper returns a value, so it can't use the ASSERT macros, which return nothing. A refused
  // read is reported and gives T{}, and the calling test goes on.
  auto tree = rec::parse_json(text);
  EXPECT_TRUE(tree.has_value()) << text;
  auto v = rec::from_tree<T>(std::move(*tree));
  EXPECT_TRUE(v.has_value()) << "tree: " << text << ": " << v.error().message;
  return v ? *v : T{};
}

// Buffered content still holds repeated keys and the order of the input, which makes it a source
// of its own beside the tree.
template <class T>
T read_content(std::string_view text) {
  auto c = rec::parse_content(text);
  EXPECT_TRUE(c.has_value()) << text;
  auto v = rec::from_content<T>(std::move(*c));
  EXPECT_TRUE(v.has_value()) << "content: " << text << ": " << v.error().message;
  return v ? *v : T{};
}

// Reads `text` from JSON text, from a parsed tree and from buffered content; all three must
// succeed and agree.
template <class T>
T read_all(std::string_view text) {
  auto from_text = rec::from_text<T>(text);
  EXPECT_TRUE(from_text.has_value()) << "text: " << text << ": " << from_text.error().message;
  // The direct read is the yardstick for the other two. If it fails, T{} stands in and the failure
  // is already recorded.
  const T t = from_text ? *from_text : T{};
  EXPECT_EQ(read_tree<T>(text), t) << text;
  EXPECT_EQ(read_content<T>(text), t) << text;
  return t;
}

// Gives the message of a read that must fail. A read that succeeds is reported as a failure and
// gives an empty string, which then also misses the expected message.
template <class T>
std::string text_error(std::string_view text) {
  auto v = rec::from_text<T>(text);
  EXPECT_FALSE(v.has_value()) << text;
  return v ? std::string() : v.error().message;
}

// Takes text that is valid JSON, since the refusal has to come from building the record and not
// from parsing.
template <class T>
std::string tree_error(std::string_view text) {
  auto tree = rec::parse_json(text);
  EXPECT_TRUE(tree.has_value()) << text;
  auto v = rec::from_tree<T>(std::move(*tree));
  EXPECT_FALSE(v.has_value()) << text;
  return v ? std::string() : v.error().message;
}

// Same contract as tree_error, by way of the buffered content.
template <class T>
std::string content_error(std::string_view text) {
  auto c = rec::parse_content(text);
  EXPECT_TRUE(c.has_value()) << text;
  auto v = rec::from_content<T>(std::move(*c));
  EXPECT_FALSE(v.has_value()) << text;
  return v ? std::string() : v.error().message;
}

// compare cuts the range at the end of the string, so a text shorter than the prefix gives false
// and doesn't throw.
bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Every source refuses `text` with `message` (JSON text adds where it stopped).
template <class T>
void expect_refused(std::string_view text, const std::string& message) {
  EXPECT_EQ(tree_error<T>(text), message) << text;
  EXPECT_EQ(content_error<T>(text), message) << text;
  // Only the direct reader knows a position, so its message is compared up to " at line " and the
  // numbers after that are left open.
  const std::string t = text_error<T>(text);
  EXPECT_TRUE(starts_with(t, message + " at line ")) << text << "\n  got: " << t;
}

// No style is passed; the expected strings throughout rely on the default having no spaces or line
// breaks.
template <class T>
std::string compact(const T& v) {
  return rec::to_text(v);
}

// The text writer gives `expected`; the tree writer has the same keys and reads back as `v`
// (its 32-bit floats are widened, so 0.3 stands as 0.30000001192092896).
template <class T>
void expect_written(const T& v, std::string_view expected) {
  // This comparison is the one that pins the order of the keys and the form of the numbers.
  EXPECT_EQ(compact(v), expected);
  const json tree = rec::to_tree(v);
  auto parsed = rec::parse_json(expected);
  // An ASSERT leaves only this helper, not the test that called it, so later checks in that test
  // still run.
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(tree.is_object(), parsed->is_object());
  // Enumerations are written as plain strings and have no keys to compare. nlohmann::json holds
  // object keys sorted, so the lists show which keys exist, not the order they were written in.
  if (tree.is_object()) {
    std::vector<std::string> keys, expected_keys;
    for (const auto& [k, _] : tree.items()) keys.push_back(k);
    for (const auto& [k, _] : parsed->items()) expected_keys.push_back(k);
    EXPECT_EQ(keys, expected_keys) << expected;
  }
  auto back = rec::from_tree<T>(tree);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(*back, v) << expected;
}

// Reads in binary mode so that line breaks arrive unchanged; the fixture is later compared byte
// for byte with the writer's output. The directory comes from a macro that the build must define.
std::string fixture(std::string_view name) {
  const auto path = std::filesystem::path(QM_TEST_SOURCE_DIR) / "fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes a span with nothing but its words set, so every style on it stays absent.
clip::TextSpan span_of(std::string text) {
  clip::TextSpan s;
  s.text = std::move(text);
  return s;
}

// The null pointer only carries the type, so that the right describe overload is picked for E. The
// message is built from the descriptor and follows the enumeration when a name is added.
template <class E>
std::string unknown_name(std::string_view name) {
  return msg::unknown_enum_value(name, describe(static_cast<const E*>(nullptr)));
}

// ---- styling records ----

TEST(TextStyling, BackgroundDefaultsAndWrittenKeys) {
  const auto bg = read_all<clip::TextBackground>(R"({"color":"#00000080"})");
  EXPECT_EQ(bg.color, "#00000080");
  EXPECT_EQ(bg.mode, clip::TextBackgroundMode::box);
  EXPECT_EQ(bg.pad_x, 24.0f);
  EXPECT_EQ(bg.pad_y, 12.0f);
  EXPECT_EQ(bg.radius, 12.0f);
  EXPECT_FALSE(bg.pad_sides.has_value());
  EXPECT_FALSE(bg.corners.has_value());
  // The mode, paddings and radius are written even at their defaults, while the two optional
  // fields leave no key when unset.
  expect_written(bg,
                 R"({"color":"#00000080","mode":"box","pad_x":24.0,"pad_y":12.0,"radius":12.0})");

  // Both paddings are kept; which one counts is the renderer's business.
  const auto both = read_all<clip::TextBackground>(
      R"({"color":"#fff","pad_x":5,"pad_sides":[1,2,3,4],"mode":"lines"})");
  EXPECT_EQ(both.pad_x, 5.0f);
  ASSERT_TRUE(both.pad_sides.has_value());
  EXPECT_EQ(*both.pad_sides, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(both.mode, clip::TextBackgroundMode::lines);

  // The colour has no default, so it is the one thing a background can't be read without. A list
  // of sides must hold exactly four numbers.
  expect_refused<clip::TextBackground>(R"({"mode":"box"})", msg::missing_field("color"));
  expect_refused<clip::TextBackground>(R"({"color":"#fff","pad_sides":[1,2,3]})",
                                       msg::invalid_length(3, msg::expect_array(4)));
}

TEST(TextStyling, GradientKindAndRadialParts) {
  // The second stop gives its keys in reverse. Reading doesn't mind, and the writer puts "at"
  // first again.
  const auto linear = read_all<clip::TextGradient>(
      R"({"stops":[{"at":0,"color":"#f00"},{"color":"#00f","at":1}]})");
  ASSERT_EQ(linear.stops.size(), 2u);
  EXPECT_EQ(linear.stops[1].color, "#00f");
  EXPECT_EQ(linear.kind, clip::GradientKind::linear);
  // The linear kind is left out as the default, but the angle is written even at zero.
  expect_written(linear,
                 R"({"stops":[{"at":0.0,"color":"#f00"},{"at":1.0,"color":"#00f"}],"angle":0.0})");

  // An empty list of stops is accepted; only a missing one is refused, as the next check shows.
  const auto radial = read_all<clip::TextGradient>(
      R"({"stops":[],"kind":"radial","center":[0.5,0.25],"size":[1,2]})");
  expect_written(
      radial, R"({"stops":[],"angle":0.0,"kind":"radial","center":[0.5,0.25],"size":[1.0,2.0]})");

  expect_refused<clip::TextGradient>(R"({"angle":3})", msg::missing_field("stops"));
  // A field missing inside a stop is reported by its bare name, with no path to the stop.
  expect_refused<clip::TextGradient>(R"({"stops":[{"at":0}]})", msg::missing_field("color"));
}

TEST(TextStyling, OutlineExtrudeAndPaint) {
  // Each record is refused for one absent field while the others are given, which proves that both
  // the width and the colour are required.
  expect_refused<clip::TextOutline>(R"({"color":"#000"})", msg::missing_field("width"));
  expect_refused<clip::TextOutline>(R"({"width":2})", msg::missing_field("color"));
  expect_refused<clip::TextExtrude>(R"({"color":"#000","angle":10})", msg::missing_field("length"));

  const auto ex = read_all<clip::TextExtrude>(R"({"color":"#111","length":20})");
  EXPECT_EQ(ex.angle, 45.0f);
  EXPECT_FALSE(ex.end_color.has_value());
  expect_written(ex, R"({"color":"#111","length":20.0,"angle":45.0})");

  // Every part of a paint can be absent, so an empty object equals the default value and is
  // written as an empty object again.
  const auto empty = read_all<clip::TextPaint>("{}");
  EXPECT_EQ(empty, clip::TextPaint{});
  expect_written(empty, "{}");

  clip::TextPaint p;
  // The braces fill the outline by position, colour first and then width. The written list keeps
  // the order in which the outlines were added.
  p.outlines.push_back({"#000", 4});
  p.outlines.push_back({"#fff", 2});
  expect_written(p, R"({"outlines":[{"color":"#000","width":4.0},{"color":"#fff","width":2.0}]})");
}

TEST(TextStyling, SpanAndRow) {
  const auto span = read_all<clip::TextSpan>(R"({"text":"already"})");
  EXPECT_EQ(span, span_of("already"));
  expect_written(span, R"({"text":"already"})");
  expect_refused<clip::TextSpan>(R"({"color":"#fff"})", msg::missing_field("text"));
  // 70000 is above 65535, the largest value 16 bits can hold. It is refused rather than wrapped or
  // cut to the limit.
  expect_refused<clip::TextSpan>(R"({"text":"a","weight":70000})",
                                 msg::invalid_value(msg::found_u64(70000), "u16"));
  // An absent style is not the same as a style stated at its usual value.
  EXPECT_NE(read_all<clip::TextSpan>(R"({"text":"a","italic":false})"), span);

  // Alignment, blur edge and opacity are always written, while offsets and blur are left out at
  // zero. That is why the moved row below gains only "y" and "blur".
  const auto row = read_all<clip::TextRow>("{}");
  EXPECT_EQ(row.align, clip::RowAlign::center);
  EXPECT_EQ(row.blur_edge, clip::RowEdge::all);
  EXPECT_EQ(row.opacity, 1.0f);
  expect_written(row, R"({"align":"center","blur_edge":"all","opacity":1.0})");

  clip::TextRow moved;
  moved.y = -8;
  moved.blur = std::numeric_limits<float>::quiet_NaN();  // not zero, so written (as null)
  EXPECT_EQ(compact(moved),
            R"({"align":"center","y":-8.0,"blur":null,"blur_edge":"all","opacity":1.0})");
}

TEST(TextStyling, EnumerationNames) {
  // Names match by exact letter case, so "Center" is as unknown as a made-up word.
  expect_refused<clip::RowAlign>(R"("Center")", unknown_name<clip::RowAlign>("Center"));
  EXPECT_EQ(unknown_name<clip::RowAlign>("x"),
            "unknown variant `x`, expected one of `center`, `left`, `right`, `before`");
  EXPECT_EQ(unknown_name<clip::TextBackgroundMode>("x"),
            "unknown variant `x`, expected one of `box`, `block`, `lines`");
  // A name may also come as an object with that one key and null as its value.
  EXPECT_EQ(read_all<clip::TextVAlign>(R"({"bottom":null})"), clip::TextVAlign::bottom);
  EXPECT_EQ(read_all<clip::TextCase>(R"("title")"), clip::TextCase::title);
  EXPECT_EQ(compact(clip::TextSizing::hug), R"("hug")");
  // The written name need not be the C++ name: the enumerator is "character" and the text is
  // "char".
  EXPECT_EQ(compact(clip::TextUnit::character), R"("char")");
  // No enumeration is read from its index.
  const std::string not_a_name = msg::invalid_type(msg::found_u64(1), msg::expect_string_or_map);
  EXPECT_EQ(tree_error<clip::TextAlign>("1"), not_a_name);
  EXPECT_EQ(content_error<clip::TextAlign>("1"), not_a_name);
  // The direct reader stops at the number itself, before any type is compared, so its message
  // differs from the other two.
  EXPECT_TRUE(starts_with(text_error<clip::TextAlign>("1"), "expected value"));
}

// ---- letter case as shown ----

TEST(TextCaseShown, SingleText) {
  using C = clip::TextCase;
  struct Case {
    const char* text;
    std::optional<C> text_case;
    bool caps;
    const char* shown;
  };
  // Title case raises the first character of each word and leaves the rest, so "wORLD" becomes
  // "WORLD". A word begins after white space, and a leading quote, bracket or digit uses up that
  // place: "(words)" and "3d" stay as they are. In lower case, a capital sigma that ends a word of
  // several letters takes its final form, while a lone one becomes the ordinary small sigma.
  const Case cases[] = {
      {"hello wORLD", C::title, false, "Hello WORLD"},
      {"say \"quoted\" (words) now", C::title, false, "Say \"quoted\" (words) Now"},
      {"3d model  two\tthree\nfour\u00A0five", C::title, false,
       "3d Model  Two\tThree\nFour\u00A0Five"},
      {"ﬁne ǆemal", C::title, false, "FIne Ǆemal"},  // full upper mappings, not title case
      {"", C::title, false, ""},
      {"straße", C::upper, false, "STRASSE"},
      {"ŉ", C::upper, false, "ʼN"},
      {"İSTANBUL ΟΔΟΣ Σ", C::lower, false, "i̇stanbul οδος σ"},
      {"ΣΑΣ.", C::lower, false, "σας."},
      {"MiXeD", std::nullopt, false, "MiXeD"},
      {"MiXeD", std::nullopt, true, "MIXED"},
      {"MiXeD", C::lower, true, "mixed"},  // case wins over caps
      {"mixed case", C::title, true, "Mixed Case"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clip::shown_text(c.text, c.text_case, c.caps), c.shown) << c.text;

  // Bytes that are not UTF-8 pass through untouched and do not start a word.
  EXPECT_EQ(clip::apply_case("a\xff"
                             "b c",
                             C::title),
            "A\xff"
            "b C");
}

TEST(TextCaseShown, TitleCarriesAcrossSpans) {
  // Wraps plain strings as unstyled spans, so that only the words and where they are cut matter in
  // the checks below.
  auto spans = [](std::vector<std::string> texts) {
    std::vector<clip::TextSpan> out;
    for (auto& t : texts) out.push_back(span_of(t));
    return out;
  };
  using V = std::vector<std::string>;
  // Whether the next letter starts a word is carried from one span to the next. "hel" ends inside
  // a word, so "lo" stays small, while a space at the end of a span lets the following one start
  // with a capital.
  EXPECT_EQ(clip::shown_spans(spans({"hel", "lo"}), clip::TextCase::title, false),
            (V{"Hel", "lo"}));
  EXPECT_EQ(clip::shown_spans(spans({"hello ", "world"}), clip::TextCase::title, false),
            (V{"Hello ", "World"}));
  // An empty run leaves the flag as it was.
  EXPECT_EQ(clip::shown_spans(spans({"hello ", "", "world"}), clip::TextCase::title, false),
            (V{"Hello ", "", "World"}));
  // Here the flag left by "ab" is "inside a word", and the empty span must not reset it.
  EXPECT_EQ(clip::shown_spans(spans({"ab", "", "cd"}), clip::TextCase::title, false),
            (V{"Ab", "", "cd"}));
  // With no case chosen, caps raises every letter; with neither, the words come out as stored.
  EXPECT_EQ(clip::shown_spans(spans({"ab ", "cd"}), std::nullopt, true), (V{"AB ", "CD"}));
  EXPECT_EQ(clip::shown_spans(spans({"Ab ", "cD"}), std::nullopt, false), (V{"Ab ", "cD"}));

  clip::TextContent t;
  t.text = "hello world";
  // The space sits at the start of the second span, so the new word begins within that span and
  // not at its edge. Caps is set as well and must give way to title case.
  t.spans = spans({"hello", " world"});
  t.caps = true;
  t.text_case = clip::TextCase::title;
  EXPECT_EQ(t.shown_text(), "Hello World");
  EXPECT_EQ(t.shown_spans(), (V{"Hello", " World"}));
  EXPECT_EQ(t.text, "hello world");  // the stored words keep their case
}

// ---- text effects ----

TEST(TextEffects, DefaultsOfEachVariant) {
  // The tag alone is enough for a typewriter, since all its fields have defaults. Unlike many
  // record fields, these are written out even at their defaults.
  const auto tw = read_all<clip::TextEffect>(R"({"type":"typewriter"})");
  ASSERT_TRUE(std::holds_alternative<fx::Typewriter>(tw));
  EXPECT_EQ(std::get<fx::Typewriter>(tw), fx::Typewriter{});
  expect_written(tw, R"({"type":"typewriter","speed":18.0,"cursor":true,"delay":0})");

  // The tag stands last here. The reader has to find it before it can know which variant the
  // earlier keys belong to, and the writer puts it first again.
  const auto counter = read_all<clip::TextEffect>(R"({"from":0,"to":1500000,"type":"counter"})");
  ASSERT_TRUE(std::holds_alternative<fx::Counter>(counter));
  const auto& c = std::get<fx::Counter>(counter);
  EXPECT_EQ(c.to, 1500000.0);
  EXPECT_EQ(c.decimals, 0);
  EXPECT_TRUE(c.prefix.empty() && c.suffix.empty());
  EXPECT_TRUE(c.separators);
  EXPECT_EQ(c.duration, Time{1200000});
  // Easing is compared as a value here and as its name "expo_out" in the written text below.
  EXPECT_EQ(c.easing, anim::Easing{anim::easing::ExpoOut{}});
  expect_written(
      counter,
      R"({"type":"counter","from":0.0,"to":1500000.0,"decimals":0,"prefix":"","suffix":"",)"
      R"("separators":true,"delay":0,"duration":1200000,"easing":"expo_out"})");

  const auto scramble = read_all<clip::TextEffect>(R"({"type":"scramble"})");
  expect_written(scramble, R"({"type":"scramble","duration":1200000,"delay":0})");

  // The list of words has no default. The timing, style and easing do, and all of them are
  // written.
  const auto cycle = read_all<clip::TextEffect>(R"({"type":"cycle","words":["fast","faster"]})");
  ASSERT_TRUE(std::holds_alternative<fx::Cycle>(cycle));
  EXPECT_EQ(std::get<fx::Cycle>(cycle).hold, Time{700000});
  EXPECT_EQ(std::get<fx::Cycle>(cycle).change, Time{350000});
  expect_written(cycle,
                 R"({"type":"cycle","words":["fast","faster"],"hold":700000,"change":350000,)"
                 R"("style":"roll","easing":"expo_out","delay":0})");

  // An empty list of versions can be read, although leaving the list out is refused in the next
  // test.
  const auto retype = read_all<clip::TextEffect>(R"({"type":"retype","versions":[]})");
  expect_written(retype, R"({"type":"retype","versions":[],"speed":18.0,"erase":36.0,)"
                         R"("hold":600000,"cursor":true,"delay":0})");

  // Only "keep" differs from its default here, yet "repeat" is written beside it as false.
  const auto sweep = read_all<clip::TextEffect>(R"({"type":"sweep","color":"#fff","keep":true})");
  expect_written(sweep, R"({"type":"sweep","color":"#fff","width":0.25,"delay":0,)"
                        R"("duration":1200000,"keep":true,"repeat":false})");
}

TEST(TextEffects, RefusedObjects) {
  using E = clip::TextEffect;
  // The tag picks the variant first, and then that variant's own required fields are checked. With
  // no tag at all, the missing tag is what gets reported, whatever other keys there are.
  expect_refused<E>(R"({"type":"counter","from":0})", msg::missing_field("to"));
  expect_refused<E>(R"({"type":"retype"})", msg::missing_field("versions"));
  expect_refused<E>(R"({"type":"cycle","hold":1})", msg::missing_field("words"));
  expect_refused<E>(R"({"type":"sweep"})", msg::missing_field("color"));
  expect_refused<E>(R"({"speed":3})", msg::missing_field("type"));
  expect_refused<E>(R"({"type":"Typewriter"})",
                    "unknown variant `Typewriter`, expected one of `typewriter`, `retype`, "
                    "`counter`, `cycle`, `sweep`, `scramble`");
  // A bare name works for an enumeration but not here: an effect must be an object or an array,
  // even when every field has a default.
  expect_refused<E>(R"("typewriter")", msg::invalid_type(msg::found_str("typewriter"),
                                                         msg::expect_internal("TextEffect")));
  expect_refused<E>(R"({"type":"typewriter","speed":"fast"})",
                    msg::invalid_type(msg::found_str("fast"), "f32"));
  // A repeated key in the variant's fields is refused wherever the input still holds it.
  EXPECT_EQ(content_error<E>(R"({"type":"scramble","delay":1,"delay":2})"),
            msg::duplicate_field("delay"));
  EXPECT_TRUE(starts_with(text_error<E>(R"({"type":"scramble","delay":1,"delay":2})"),
                          msg::duplicate_field("delay")));
  // The tag itself may not be repeated either; neither the first nor the last one wins.
  EXPECT_EQ(content_error<E>(R"({"type":"scramble","type":"typewriter"})"),
            msg::duplicate_field("type"));
}

TEST(TextEffects, ArrayForm) {
  // The tag comes first and the fields follow in their declared order: from 1, to 5, decimals 2.
  // The fields not reached take their defaults.
  const auto c = read_all<clip::TextEffect>(R"(["counter", 1, 5, 2])");
  ASSERT_TRUE(std::holds_alternative<fx::Counter>(c));
  EXPECT_EQ(std::get<fx::Counter>(c).from, 1.0);
  EXPECT_EQ(std::get<fx::Counter>(c).decimals, 2);
  const auto& counter_desc = describe(static_cast<const fx::Counter*>(nullptr));
  // The tag isn't counted, so this array has a length of 1. It is too short because "to" is
  // required, although the message names all nine fields.
  EXPECT_EQ(content_error<clip::TextEffect>(R"(["counter", 1])"),
            msg::invalid_length(1, msg::expect_record_len(counter_desc)));
  EXPECT_EQ(msg::expect_record_len(counter_desc),
            "struct variant TextEffect::Counter with 9 elements");
  expect_refused<clip::TextEffect>("[]", msg::missing_field("type"));
}

// The tag may be the variant's index only where the effect is read from buffered content, as
// it is inside a text content that stands in a clip's content.
TEST(TextEffects, IntegerTagOnlyInsideBufferedContent) {
  // Index 2 is the counter, counting from zero in the order the names are listed: typewriter,
  // retype, counter.
  const std::string text =
      R"({"text":"1,500,000+","size":64,"weight":700,"color":"#fff","effect":{"type":2,"from":0,"to":5}})";
  const auto t = read_content<clip::TextContent>(text);
  ASSERT_TRUE(t.effect.has_value());
  ASSERT_TRUE(std::holds_alternative<fx::Counter>(*t.effect));
  EXPECT_EQ(std::get<fx::Counter>(*t.effect).to, 5.0);

  // The same text is refused by the other two readers, which take the tag only as a name. This is
  // why the test can't use read_all.
  const std::string refused = msg::invalid_type(msg::found_u64(2), msg::expect_variant_identifier);
  EXPECT_EQ(tree_error<clip::TextContent>(text), refused);
  EXPECT_TRUE(starts_with(text_error<clip::TextContent>(text), refused + " at line 1 column "));

  // The real road: a text content is the buffered rest of a clip content, from any source.
  const std::string as_clip =
      R"({"type":"text","text":"9","size":64,"weight":700,"color":"#fff","effect":{"to":9,"type":2,"from":1}})";
  // Here read_all does apply: the clip's own tag is read first and the remaining fields are
  // buffered, so the index is accepted whichever source the clip came from.
  const auto content = read_all<clip::ClipContent>(as_clip);
  ASSERT_TRUE(std::holds_alternative<clip::TextContent>(content));
  const auto& inner = std::get<clip::TextContent>(content);
  ASSERT_TRUE(inner.effect && std::holds_alternative<fx::Counter>(*inner.effect));
  EXPECT_EQ(std::get<fx::Counter>(*inner.effect).from, 1.0);
  // The writer always gives the effect's name, so an index in the input doesn't survive a round
  // trip.
  EXPECT_TRUE(starts_with(compact(content), R"({"type":"text","text":"9",)"));
  EXPECT_NE(compact(content).find(R"("effect":{"type":"counter","from":1.0,"to":9.0,)"),
            std::string::npos);

  // There are six variants, so 5 is the last index and 6 is out of range. A negative number gets a
  // different message: it isn't taken as an index at all.
  EXPECT_EQ(content_error<clip::TextEffect>(R"({"type":6})"),
            msg::invalid_value(msg::found_u64(6), msg::expect_variant_index(6)));
  EXPECT_EQ(content_error<clip::TextEffect>(R"({"type":-1})"),
            msg::invalid_type(msg::found_i64(-1), msg::expect_variant_identifier));
  // The index may follow the fields. Scramble is filled by position, duration first, so the
  // expected value is the default 1200000 and a delay of 5.
  const auto scramble = read_content<clip::TextEffect>(R"({"delay":5,"type":5})");
  EXPECT_EQ(scramble, (clip::TextEffect{fx::Scramble{Time{1200000}, Time{5}}}));
}

// ---- animator, warp, path ----

TEST(TextMotion, AnimatorDefaults) {
  const auto a = read_all<clip::TextAnimator>("{}");
  EXPECT_EQ(a, clip::TextAnimator{});
  EXPECT_EQ(a.unit, clip::TextUnit::word);
  EXPECT_EQ(a.duration, Time{450000});
  EXPECT_EQ(a.stagger, Time{60000});
  EXPECT_EQ(a.scale, 1.0f);
  // Rotation about the other axes, the times, the active unit and the leave part are absent from
  // this text; they appear only once set.
  expect_written(
      a,
      R"({"unit":"word","delay":0,"duration":450000,"stagger":60000,"easing":"expo_out",)"
      R"("order":"forward","opacity":0.0,"x":0.0,"y":0.0,"scale":1.0,"rotation":0.0,"blur":0.0})");

  clip::TextAnimator timed;
  timed.times = {Time{0}, Time{300000}};
  timed.rotate_y = -30;
  // A leave part at its defaults is still a leave part: it is written with all its fields and
  // differs from having none.
  timed.leave = clip::UnitLeave{};
  const std::string written = compact(timed);
  EXPECT_NE(written.find(
                R"("rotate_y":-30.0,"times":[0,300000],"leave":{"duration":300000,)"
                R"("stagger":40000,"easing":"ease_in","x":0.0,"y":0.0,"scale":1.0,"blur":0.0}})"),
            std::string::npos)
      << written;
  EXPECT_EQ(read_all<clip::TextAnimator>(written), timed);

  // An empty list of times is left out and reads back as none.
  clip::TextAnimator no_times;
  no_times.times = {};
  EXPECT_EQ(compact(no_times).find("times"), std::string::npos);

  // Times are whole numbers; a fraction is refused, not rounded.
  expect_refused<clip::TextAnimator>(R"({"times":[1.5]})",
                                     msg::invalid_type(msg::found_f64(1.5), "i64"));
  expect_refused<clip::TextAnimator>(
      R"({"unit":"letter"})", "unknown variant `letter`, expected one of `char`, `word`, `line`");
}

TEST(TextMotion, ActiveUnitNearDefaults) {
  struct Case {
    float rest_opacity;
    float rest_reach;
    bool opacity_written;
    bool reach_written;
  };
  // The opacity is left out when it is within a tiny distance of 1, which covers 0.9999995 but not
  // 0.999. Floats near 260 lie about 0.00003 apart, so 260.00002f is the next float above 260 and
  // already counts as different. NaN is near nothing and is therefore written.
  const Case cases[] = {
      {1.0f, 260.0f, false, false},
      {1.0000005f, 260.0f, false, false},
      {0.9999995f, 260.0f, false, false},
      {0.99f, 261.0f, true, true},
      {0.999f, 260.00002f, true, true},
      {std::numeric_limits<float>::quiet_NaN(), 260.0f, true, false},
  };
  for (const auto& c : cases) {
    clip::ActiveUnit a;
    a.rest_opacity = c.rest_opacity;
    a.rest_reach = c.rest_reach;
    const std::string w = compact(a);
    EXPECT_EQ(w.find("rest_opacity") != std::string::npos, c.opacity_written) << w;
    EXPECT_EQ(w.find("rest_reach") != std::string::npos, c.reach_written) << w;
  }
  const auto a = read_all<clip::ActiveUnit>("{}");
  // The scale and box radius are written at their defaults, unlike the two resting values tested
  // above.
  expect_written(a, R"({"scale":1.0,"box_radius":14.0})");
  // Too many corners are refused by each source, but in its own words, so expect_refused doesn't
  // fit. The direct reader has taken its four numbers and complains about what follows them.
  const std::string five = R"({"box_corners":[1,2,3,4,5]})";
  EXPECT_EQ(tree_error<clip::ActiveUnit>(five), msg::invalid_length(5, msg::expect_fewer_in_array));
  EXPECT_EQ(content_error<clip::ActiveUnit>(five), msg::invalid_length(5, msg::expect_in_seq(4)));
  EXPECT_TRUE(starts_with(text_error<clip::ActiveUnit>(five), "trailing characters"));
}

TEST(TextMotion, WarpAndPath) {
  const auto w = read_all<clip::TextWarp>(R"({"kind":"arc","amount":0.3})");
  EXPECT_EQ(w.speed, 0.0f);
  EXPECT_EQ(w.waves, 1.0f);
  // The speed is left out at zero, while the waves are written at their default of 1. The amount
  // stays 0.3 in text and isn't widened.
  expect_written(w, R"({"kind":"arc","amount":0.3,"waves":1.0})");
  expect_refused<clip::TextWarp>(R"({"kind":"arc"})", msg::missing_field("amount"));
  expect_refused<clip::TextWarp>(R"({"amount":1})", msg::missing_field("kind"));
  expect_refused<clip::TextWarp>(R"({"kind":"twist","amount":1})",
                                 "unknown variant `twist`, expected one of `arc`, `wave`, `bulge`, "
                                 "`pinch`, `flag`, `ripple`");

  const auto p = read_all<clip::TextPath>(R"({"shape":"circle"})");
  // The default path is a circle too, but the shape must still be stated when reading, as the
  // refusal below shows.
  EXPECT_EQ(p, clip::TextPath{});
  EXPECT_EQ(p.sweep, 180.0f);
  EXPECT_EQ(p.start, 0.5f);
  EXPECT_EQ(p.path_width, 2.0f);
  expect_written(
      p,
      R"({"shape":"circle","sweep":180.0,"start":0.5,"align":"center","side":"above","path_width":2.0})");
  expect_refused<clip::TextPath>(R"({"sweep":90})", msg::missing_field("shape"));
  expect_refused<clip::TextPath>(R"({"shape":"path","view_box":[0,0,100]})",
                                 msg::invalid_length(3, msg::expect_array(4)));

  // A record given as an array: trailing fields take their defaults.
  const auto arr = read_all<clip::TextWarp>(R"(["flag", -0.5])");
  EXPECT_EQ(arr.kind, clip::WarpKind::flag);
  EXPECT_EQ(arr.amount, -0.5f);
  const auto& warp_desc = describe(static_cast<const clip::TextWarp*>(nullptr));
  // The amount is the second field and has no default, so an array that ends after the kind is too
  // short.
  EXPECT_EQ(content_error<clip::TextWarp>(R"(["flag"])"),
            msg::invalid_length(1, msg::expect_record_len(warp_desc)));
}

// ---- the text content ----

constexpr std::string_view kMinimal = R"({"text":"Hi","size":64,"weight":700,"color":"#FFFFFF"})";

TEST(TextContentRecord, MinimalDefaults) {
  // Four fields are all a text content needs. Of those with defaults, only the alignment is
  // written back, which keeps stored texts short.
  const auto t = read_all<clip::TextContent>(kMinimal);
  EXPECT_EQ(t.align, clip::TextAlign::center);
  EXPECT_TRUE(t.fill);
  EXPECT_EQ(t.sizing, clip::TextSizing::fixed);
  EXPECT_EQ(t.valign, clip::TextVAlign::middle);
  EXPECT_EQ(t.stroke_style, clip::StrokeStyle{});
  EXPECT_FALSE(t.effect || t.animator || t.path || t.paint || t.background || t.box_color);
  expect_written(t, R"({"text":"Hi","size":64.0,"weight":700,"color":"#FFFFFF","align":"center"})");
}

TEST(TextContentRecord, LeftOutAtDefaults) {
  auto t = read_all<clip::TextContent>(kMinimal);
  // The closing brace is missing on purpose: each check appends the keys it expects, and then the
  // brace.
  const std::string base =
      R"({"text":"Hi","size":64.0,"weight":700,"color":"#FFFFFF","align":"center")";
  t.fill = false;
  t.stroke = "#000";
  t.valign = clip::TextVAlign::top;
  t.stroke_style.align = clip::StrokeAlign::outside;
  // An empty box colour is a set value and not an absent one, so its key must be written.
  t.box_color = "";
  // The stroke style writes only the part that differs from its default. The keys follow the
  // record's order, not the order of the assignments above.
  expect_written(t, base + R"(,"box_color":"","stroke":"#000","stroke_style":{"align":"outside"},)"
                           R"("fill":false,"valign":"top"})");
  EXPECT_EQ(read_all<clip::TextContent>(compact(t)), t);

  // Starts again from the minimal record, so that none of the earlier changes show in the second
  // text.
  t = read_all<clip::TextContent>(kMinimal);
  t.sizing = clip::TextSizing::hug;
  t.caps = true;
  t.text_case = clip::TextCase::lower;
  t.max_lines = 3;
  // The field text_case is stored under the key "case". It is written beside "caps" even though it
  // overrides it when shown.
  expect_written(t, base + R"(,"caps":true,"case":"lower","sizing":"hug","max_lines":3})");
}

TEST(TextContentRecord, ReaderRefusals) {
  using T = clip::TextContent;
  // The colour is missing as well, but the first missing field in the record's order is the one
  // reported. In the next line that is the text.
  expect_refused<T>(R"({"text":"Hi","weight":700})", msg::missing_field("size"));
  expect_refused<T>(R"({"size":1,"weight":1})", msg::missing_field("text"));
  expect_refused<T>(R"({"text":"Hi","size":64,"weight":-1,"color":"#fff"})",
                    msg::invalid_value(msg::found_i64(-1), "u16"));
  expect_refused<T>(R"({"text":"Hi","size":64,"weight":700,"color":"#fff","max_lines":70000})",
                    msg::invalid_value(msg::found_u64(70000), "u16"));
  // A number written with a decimal point isn't taken for a whole number, even when its fraction
  // is zero.
  expect_refused<T>(R"({"text":"Hi","size":64,"weight":7.0,"color":"#fff"})",
                    msg::invalid_type(msg::found_f64(7.0), "u16"));
  // Null doesn't mean "use the default" for a plain field. The tree and the buffered content name
  // the null differently, so each message is checked by itself.
  const std::string null_fill =
      R"({"text":"Hi","size":64,"weight":700,"color":"#fff","fill":null})";
  EXPECT_EQ(tree_error<T>(null_fill),
            msg::invalid_type(msg::found_null, msg::kind_name(rec::Kind::Bool)));
  EXPECT_EQ(content_error<T>(null_fill),
            msg::invalid_type(msg::found_unit_value, msg::kind_name(rec::Kind::Bool)));
  expect_refused<T>(
      R"({"text":"Hi","size":64,"weight":700,"color":"#fff","stroke_style":{"dash":[4]}})",
      msg::invalid_length(1, msg::expect_tuple(2)));
  // Nothing beyond the JSON form is checked.
  EXPECT_EQ(read_all<T>(R"({"text":"","size":-1,"weight":1000,"color":"red"})").weight, 1000);
  // Keys match byte for byte: these two are unknown and skipped.
  EXPECT_TRUE(
      read_all<T>(R"({"text":"a","size":1,"weight":1,"color":"c","Fill":false,"fill ":false})")
          .fill);

  const auto& desc = describe(static_cast<const T*>(nullptr));
  EXPECT_EQ(msg::expect_record_len(desc), "struct variant ClipContent::Text with 28 elements");
  // The fourth field, the colour, is required, so three elements are too few. Five are enough, and
  // the remaining fields take their defaults.
  expect_refused<T>(R"(["Hi", 64, 700])", msg::invalid_length(3, msg::expect_record_len(desc)));
  const auto arr = read_all<T>(R"(["Hi", 64, 700, "#fff", "right"])");
  EXPECT_EQ(arr.align, clip::TextAlign::right);
  EXPECT_TRUE(arr.fill);
  EXPECT_EQ(content_error<T>(R"({"text":"a","text":"b","size":1,"weight":1,"color":"c"})"),
            msg::duplicate_field("text"));
}

TEST(TextContentRecord, RichFixtureFromEverySourceAndBack) {
  // The fixture has to stay exactly as the pretty writer would give it, with its key order, number
  // forms, left-out defaults and one line break at the end. Editing it by hand in any other form
  // breaks the comparison below.
  const std::string text = fixture("text_content_rich.json");
  const auto t = read_all<clip::TextContent>(text);

  // Spot checks that the fixture reached every corner of the record.
  EXPECT_EQ(t.text_case, clip::TextCase::title);
  ASSERT_EQ(t.spans.size(), 2u);
  ASSERT_TRUE(t.spans[0].row.has_value());
  EXPECT_EQ(t.spans[0].row->align, clip::RowAlign::before);
  // These checks come before the dereferences, since reading through an empty optional would be
  // undefined.
  ASSERT_TRUE(t.animator && t.animator->active && t.animator->leave);
  // A time may be negative and the list needn't be in rising order; both are kept as given.
  EXPECT_EQ(t.animator->times, (std::vector<Time>{Time{0}, Time{250000}, Time{-40000}}));
  EXPECT_EQ(t.animator->easing, (anim::Easing{anim::easing::CubicBezier{0.2f, 0, 0, 1}}));
  ASSERT_TRUE(t.effect && std::holds_alternative<fx::Counter>(*t.effect));
  EXPECT_EQ(t.box_color, std::optional<std::string>(""));
  ASSERT_TRUE(t.paint && t.paint->gradient && t.paint->extrude);
  EXPECT_EQ(t.paint->outlines.size(), 2u);
  ASSERT_TRUE(t.path.has_value());
  EXPECT_EQ(t.path->points.size(), 2u);
  EXPECT_EQ(t.shown_text(), "Ship Daily — 1,500,000+");

  std::string pretty = rec::to_text(t, rec::Style::pretty);
  EXPECT_EQ(pretty + "\n", text);
  const json tree = rec::to_tree(t);
  // 2.5 is exact in 32 bits, so widening leaves it alone. 0.05 is not exact, so the tree holds the
  // double nearest to the 32-bit value.
  EXPECT_EQ(tree["paint"]["outlines"][1]["width"], json(2.5));
  EXPECT_EQ(tree["tracking"], json(static_cast<double>(0.05f)));  // widened, not 0.05
  EXPECT_EQ(rec::from_tree<clip::TextContent>(tree), t);
  EXPECT_EQ(read_all<clip::TextContent>(compact(t)), t);
}

// ---- descriptors and schemas ----

TEST(TextDescriptors, EveryTypeRoundTripsItsDefault) {
  // The list holds type-erased operations, so one loop serves every type. A new text type is
  // covered as soon as it is in that list.
  for (const rec::TypeOps* o : clip::text_types()) {
    void* v = o->create();
    std::string first;
    rec::write_text(*o, v, rec::Style::compact, first);
    void* back = o->create();
    rec::ReadError err;
    // An EXPECT is used so that a failed read still reaches the two destroy calls; an ASSERT would
    // return early and leak both values.
    EXPECT_TRUE(rec::read_text(*o, first, back, err)) << first << ": " << err.message;
    std::string second;
    rec::write_text(*o, back, rec::Style::compact, second);
    // The values are plain void pointers here and can't be compared, so their written texts are
    // compared instead.
    EXPECT_EQ(first, second);
    // Each value must be released by the same operations object that created it.
    o->destroy(back);
    o->destroy(v);
  }
}

TEST(TextDescriptors, SchemaRequiredAndDefaults) {
  // A field is required in the schema exactly where the reader refuses a span without it. A record
  // whose fields can all be left out has no "required" key, not an empty list.
  const json span = rec::root_schema<clip::TextSpan>();
  EXPECT_EQ(span["required"], json::array({"text"}));
  EXPECT_FALSE(rec::root_schema<clip::TextRow>().contains("required"));
  EXPECT_EQ(rec::root_schema<clip::TextRow>()["properties"]["opacity"]["default"], json(1.0));

  const json animator = rec::root_schema<clip::TextAnimator>();
  EXPECT_FALSE(animator.contains("required"));
  EXPECT_EQ(animator["properties"]["duration"]["default"], json(450000));
  EXPECT_EQ(animator["properties"]["easing"]["default"], json("expo_out"));
  // An optional field lists no default. The check uses contains because operator[] on a const json
  // must not be given an absent key.
  EXPECT_FALSE(animator["properties"]["rotate_x"].contains("default"));

  const json bg = rec::root_schema<clip::TextBackground>();
  EXPECT_EQ(bg["required"], json::array({"color"}));
  EXPECT_EQ(bg["properties"]["mode"]["default"], json("box"));
  // An optional array may also be null, so the type is a pair. The fixed length of four shows as a
  // minimum number of items.
  EXPECT_EQ(bg["properties"]["pad_sides"]["type"], json::array({"array", "null"}));
  EXPECT_EQ(bg["properties"]["pad_sides"]["minItems"], json(4));
  // The description is compared to the letter, its line break included, so rewording it at its
  // source means changing this text too.
  EXPECT_EQ(bg["properties"]["pad_sides"]["description"],
            json("Each side on its own, in place of `pad_x` and `pad_y`: top, right, bottom, left, "
                 "px\nat 1080p."));

  const json effect = rec::root_schema<clip::TextEffect>();
  // The alternatives stand in the order of the variant's indices: 0 is the typewriter, 2 the
  // counter and 5 the scramble. Each lists the tag as required before its own fields.
  ASSERT_EQ(effect["oneOf"].size(), 6u);
  EXPECT_EQ(effect["oneOf"][0]["required"], json::array({"type"}));
  EXPECT_EQ(effect["oneOf"][2]["required"], json::array({"type", "from", "to"}));
  EXPECT_EQ(effect["oneOf"][2]["properties"]["type"]["const"], json("counter"));
  EXPECT_EQ(effect["oneOf"][2]["properties"]["prefix"]["default"], json(""));
  EXPECT_EQ(effect["oneOf"][5]["required"], json::array({"type"}));
  EXPECT_EQ(effect["description"], json("Text that changes over time."));

  // An enumeration becomes one constant per name, each with a description of its own.
  const json vtop = rec::root_schema<clip::TextVAlign>();
  ASSERT_EQ(vtop["oneOf"].size(), 3u);
  EXPECT_EQ(vtop["oneOf"][0]["const"], json("top"));
  EXPECT_EQ(vtop["oneOf"][0]["description"], json("Top edge."));

  const json path = rec::root_schema<clip::TextPath>();
  EXPECT_EQ(path["required"], json::array({"shape"}));
  // The sweep has no lower bound in the schema, so a negative angle isn't ruled out there.
  EXPECT_FALSE(path["properties"]["sweep"].contains("minimum"));
  EXPECT_EQ(path["properties"]["align"]["default"], json("center"));
}

}  // namespace model_text_test
