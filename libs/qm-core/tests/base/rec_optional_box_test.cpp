// An optional held out of line: it behaves as a `std::optional` of the same value wherever one
// is used, and every JSON form (both texts, the tree, buffered content, the schema) is the one
// the inline optional has.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/rec/api.hpp"
#include "qm/core/rec/optional_box.hpp"

namespace rec_optional_box_test {

namespace rec = qm_core::rec;
using json = nlohmann::json;

// `text` is required and `sizes` isn't, so an object with sizes alone is refused while one with
// text alone reads.
struct Words {
  std::string text;
  std::vector<int> sizes;
  bool operator==(const Words&) const = default;
};
const rec::RecordDesc& describe(const Words*) {
  static constexpr rec::FieldDesc f[] = {rec::field<&Words::text>("text", rec::required),
                                         rec::field<&Words::sizes>("sizes", rec::defaulted)};
  static constexpr rec::RecordDesc d{"Words", f};
  return d;
}

// One record for both ways of writing none: `words` is left out, `kept` is written as null and has
// to be present when read.
struct Plain {
  std::string name;
  std::optional<Words> words;
  std::optional<Words> kept;
  bool operator==(const Plain&) const = default;
};
const rec::RecordDesc& describe(const Plain*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Plain::name>("name", rec::required),
      rec::field<&Plain::words>("words", rec::optional_defaulted, "Words, if any.", rec::skip_none),
      rec::field<&Plain::kept>("kept", rec::optional, "Written as null when none.")};
  static constexpr rec::RecordDesc d{"Holder", f};
  return d;
}

// The same record with its optionals boxed.
struct Boxed {
  std::string name;
  rec::OptionalBox<Words> words;
  rec::OptionalBox<Words> kept;
  bool operator==(const Boxed&) const = default;
};
const rec::RecordDesc& describe(const Boxed*) {
  static constexpr rec::FieldDesc f[] = {
      rec::field<&Boxed::name>("name", rec::required),
      rec::field<&Boxed::words>("words", rec::optional_defaulted, "Words, if any.", rec::skip_none),
      rec::field<&Boxed::kept>("kept", rec::optional, "Written as null when none.")};
  // Carries the same name as Plain's descriptor, so that the names in the schemas match and can't
  // make the two records differ.
  static constexpr rec::RecordDesc d{"Holder", f};
  return d;
}

Boxed boxed_of(const Plain& p) {
  Boxed b;
  b.name = p.name;
  b.words = p.words;
  b.kept = p.kept;
  return b;
}

TEST(OptionalBox, EveryFormIsTheInlineOptionals) {
  // Between them `words` is absent, null and given, and `kept` comes before it once, so the order
  // of keys in the text is varied too.
  const std::vector<std::string> texts = {
      R"({"name":"a","kept":null})",
      R"({"name":"b","words":{"text":"hi","sizes":[1,2]},"kept":{"text":"x"}})",
      R"({"name":"c","words":null,"kept":null})",
      R"({"name":"d","kept":{"text":"y","sizes":[]},"words":{"text":""}})",
      R"({"name":"e","words":{"sizes":[1]},"kept":null})",  // refused: text missing
      R"({"name":"f","words":[],"kept":null})",             // refused: wrong type
      R"({"name":"g"})",                                    // refused: kept missing
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const auto plain = rec::from_text<Plain>(text);
    const auto boxed = rec::from_text<Boxed>(text);
    // Both have to read or both be refused; stopping here keeps the later lines from taking a
    // value from a failed read.
    ASSERT_EQ(plain.has_value(), boxed.has_value());
    if (!plain) {
      EXPECT_EQ(plain.error().message, boxed.error().message);
      continue;
    }
    EXPECT_EQ(*boxed, boxed_of(*plain));
    for (const rec::Style style : {rec::Style::compact, rec::Style::pretty})
      EXPECT_EQ(rec::to_text(*boxed, style), rec::to_text(*plain, style));
    EXPECT_EQ(rec::to_tree(*boxed), rec::to_tree(*plain));
    // Compares whole results, not the values inside, so the tree and the buffered content have to
    // give what the text gave.
    EXPECT_EQ(rec::from_tree<Boxed>(json::parse(text)), boxed);
    EXPECT_EQ(rec::from_content<Boxed>(rec::parse_content(text).value()), boxed);
  }
  // Compares the schemas as text, so number forms and the order of lists count as well as content.
  EXPECT_EQ(rec::root_schema<Boxed>().dump(), rec::root_schema<Plain>().dump());
}

TEST(OptionalBox, BehavesAsAnOptionalOfTheSameValue) {
  using Box = rec::OptionalBox<Words>;
  const Words hi{"hi", {1}};
  Box none;
  Box set = hi;
  EXPECT_FALSE(none.has_value());
  EXPECT_FALSE(none);
  EXPECT_TRUE(set);
  EXPECT_EQ(set->text, "hi");
  EXPECT_EQ((*set).sizes, std::vector<int>{1});
  // An empty box throws the same exception as an empty `std::optional`, so handlers written for
  // that one keep working.
  EXPECT_THROW((void)none.value(), std::bad_optional_access);
  EXPECT_EQ(none.value_or(Words{"else", {}}).text, "else");
  EXPECT_EQ(set.value_or(Words{"else", {}}).text, "hi");

  // Comparisons with boxes, optionals, values and none, either way round.
  const std::optional<Words> opt_none;
  const std::optional<Words> opt_hi = hi;
  EXPECT_TRUE(none == Box{});
  EXPECT_TRUE(none == std::nullopt);
  EXPECT_TRUE(none == opt_none);
  EXPECT_TRUE(opt_none == none);
  EXPECT_FALSE(none == hi);
  EXPECT_FALSE(hi == none);
  EXPECT_TRUE(set == hi);
  EXPECT_TRUE(hi == set);
  EXPECT_TRUE(set == opt_hi);
  EXPECT_TRUE(opt_hi == set);
  EXPECT_TRUE(set != none);
  EXPECT_TRUE(set != opt_none);
  EXPECT_TRUE(opt_none != set);
  // The inner parentheses keep the commas of the braces from being read as further macro
  // arguments.
  EXPECT_TRUE((set != Words{"ho", {1}}));

  // Copies are deep; assignment from each source; a moved-from box is empty.
  Box copy = set;
  // Changing the copy must not reach `set`, which shows that they hold separate values.
  copy->text = "changed";
  EXPECT_EQ(set->text, "hi");
  copy = set;
  EXPECT_EQ(copy, set);
  copy = std::nullopt;
  EXPECT_FALSE(copy);
  copy = opt_hi;
  EXPECT_EQ(copy, hi);
  copy = opt_none;
  EXPECT_FALSE(copy);
  copy = Words{"new", {}};
  EXPECT_EQ(copy->text, "new");
  copy.emplace(Words{"placed", {3}});
  EXPECT_EQ(copy->sizes, std::vector<int>{3});
  Box moved = std::move(copy);
  EXPECT_EQ(moved->text, "placed");
  // Unlike a `std::optional`, which still has its moved-from value after a move, the box gives its
  // value away and tests as empty.
  EXPECT_FALSE(copy);  // NOLINT(bugprone-use-after-move): moving leaves it empty
  moved.reset();
  EXPECT_FALSE(moved);
  // `{}` has to pick a single assignment among those for boxes, optionals, values and none, or the
  // line wouldn't compile.
  copy = {};
  EXPECT_FALSE(copy);

  // Read as a `std::optional` where one is asked for.
  const std::optional<Words> out = set;
  EXPECT_EQ(out, opt_hi);
  const std::optional<Words>& bound = none;
  EXPECT_FALSE(bound);
  // Both branches need a common type, which here is the optional. `opt_none` tests as false, so
  // the boxed value is taken.
  const std::optional<Words> either = opt_none ? opt_none : set;
  EXPECT_EQ(either, opt_hi);
}

}  // namespace rec_optional_box_test
