// Hostile inputs: each source either reads or gives its reader's error; none may crash, hang or
// take long.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/animation/easing.hpp"
#include "qm/core/model/animation/expression.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/blend.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/rec/api.hpp"

namespace rec_robustness_test {

namespace rec = qm_core::rec;
using namespace qm_core::model::animation;
using namespace qm_core::model::clip;

// substr clamps its length, so a text shorter than the prefix compares unequal instead of reading
// past its end.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The outcome of reading `text` as T from each source, as messages ("" when it read).
struct Outcome {
  // For tree and content the message may come from either step, the parse or the conversion to T,
  // so a test sees that the source failed but not at which step.
  std::string text, tree, content;
};

// Runs one text through three routes: straight to T, through a JSON tree, and through buffered
// content. The last two take two steps, and a failed parse ends the route there. The value is
// handed back from the direct route alone; the others contribute just their messages. On failure
// `value` keeps what the caller put in it.
template <class T>
Outcome read_all(std::string_view text, T* value = nullptr) {
  Outcome o;
  if (auto v = rec::from_text<T>(text)) {
    if (value) *value = std::move(*v);
  } else {
    o.text = v.error().message;
  }
  if (auto j = rec::parse_json(text)) {
    if (auto v = rec::from_tree<T>(std::move(*j)); !v) o.tree = v.error().message;
  } else {
    o.tree = j.error().message;
  }
  if (auto c = rec::parse_content(text)) {
    if (auto v = rec::from_content<T>(std::move(*c)); !v) o.content = v.error().message;
  } else {
    o.content = c.error().message;
  }
  return o;
}

// Builds the text without recursion, so the depth costs memory but no stack: nested(2, '[', ']',
// "1") gives "[[1]]".
std::string nested(std::size_t depth, char open, char close, std::string_view inner = "") {
  std::string s(depth, open);
  s += inner;
  s.append(depth, close);
  return s;
}

TEST(RecRobustness, AMillionNestedArrays) {
  constexpr std::size_t kDepth = 1'000'000;
  const std::string deep = nested(kDepth, '[', ']');

  // Values are held to 127 levels of nesting, in every source.
  const Outcome raw = read_all<rec::JsonValue>(deep);
  // Nothing precedes the brackets, so column equals depth: 127 are accepted and the 128th, at
  // column 128, is refused.
  EXPECT_EQ(raw.text, "recursion limit exceeded at line 1 column 128");
  EXPECT_TRUE(starts_with(raw.tree, "recursion limit exceeded")) << raw.tree;
  EXPECT_TRUE(starts_with(raw.content, "recursion limit exceeded")) << raw.content;
  // A record's array form meets a list where its first field, a name, should be.
  EXPECT_EQ(read_all<std::vector<Keyframe>>(deep).text, "expected value at line 1 column 3");

  // A record skips an unknown key's value whole, however deep, without using the budget.
  Transform t;
  const std::string skipped = R"({"deep":)" + deep + R"(,"x":0.5})";
  // The direct route can drop the unknown key as it goes. The tree and content routes must first
  // build the whole value, so the same text hits their nesting limit.
  const Outcome skip = read_all<Transform>(skipped, &t);
  EXPECT_EQ(skip.text, "");
  // Reading x, which stands after the deep value, proves the skip stopped at the matching bracket.
  // 0.5 is exact in binary, so plain equality holds.
  EXPECT_EQ(t.x, 0.5f);
  EXPECT_TRUE(starts_with(skip.tree, "recursion limit exceeded")) << skip.tree;
  EXPECT_TRUE(starts_with(skip.content, "recursion limit exceeded")) << skip.content;

  // The same skip through objects: 100,000 levels of {"a": around a 1, then as many closing
  // braces. Only the direct route is tried, since the others refuse depth.
  std::string keyed = R"({"deep":)";
  for (std::size_t i = 0; i < kDepth / 10; ++i) keyed += R"({"a":)";
  keyed += "1";
  keyed.append(kDepth / 10, '}');
  keyed += R"(,"opacity":0.25})";
  auto deep_objects = rec::from_text<Transform>(keyed);
  ASSERT_TRUE(deep_objects) << deep_objects.error().message;
  EXPECT_EQ(deep_objects->opacity, 0.25f);

  // Buffering the rest of a tagged object keeps to the budget too.
  const Outcome tagged = read_all<Expression>(R"({"kind":"loop","deep":)" + deep + "}");
  EXPECT_TRUE(starts_with(tagged.text, "recursion limit exceeded")) << tagged.text;
  EXPECT_TRUE(starts_with(tagged.tree, "recursion limit exceeded")) << tagged.tree;
  EXPECT_TRUE(starts_with(tagged.content, "recursion limit exceeded")) << tagged.content;

  // Unclosed, the skip runs into the end of the text.
  const Outcome open = read_all<Transform>(R"({"deep":)" + std::string(kDepth, '['));
  EXPECT_TRUE(starts_with(open.text, "EOF while parsing")) << open.text;
}

TEST(RecRobustness, AHundredMegabyteString) {
  // 100 << 20 is 104,857,600 bytes of a letter that needs no escape, so the size read must equal
  // the size written.
  static const std::string big(100u << 20, 'a');
  const std::string doc = R"({"color":")" + big + R"("})";

  Shadow s;
  const Outcome read = read_all<Shadow>(doc, &s);
  EXPECT_EQ(read.text, "");
  EXPECT_EQ(read.tree, "");
  EXPECT_EQ(read.content, "");
  EXPECT_EQ(s.color.size(), big.size());

  // Here the big string belongs to an unknown key, and color after it must still be found.
  auto skipped = rec::from_text<Shadow>(R"({"note":")" + big + R"(","color":"#fff"})");
  ASSERT_TRUE(skipped) << skipped.error().message;
  EXPECT_EQ(skipped->color, "#fff");

  auto open = rec::from_text<Shadow>(R"({"color":")" + big);
  ASSERT_FALSE(open);
  // The opening {"color":" is 10 bytes, so the text ends at column 104,857,610.
  EXPECT_EQ(open.error().message,
            "EOF while parsing a string at line 1 column " + std::to_string(big.size() + 10));
}

TEST(RecRobustness, InvalidUtf8IsRefusedInStrings) {
  // The last entry is a five-byte form, which UTF-8 does not allow. No entry holds a zero byte, so
  // each view made from a literal keeps its full length.
  const std::string_view bad[] = {
      "\xff",              // never in UTF-8
      "\x80",              // a lone continuation byte
      "\xc0\x80",          // overlong NUL
      "\xe0\x80\xaf",      // overlong '/'
      "\xed\xa0\x80",      // an encoded surrogate
      "\xf4\x90\x80\x80",  // past U+10FFFF
      "\xe2\x82",          // cut short before the quote
      "\xf8\x88\x80\x80\x80",
  };
  for (std::string_view b : bad) {
    // Valid letters come first, so the fault lies inside the string, and the closing quote follows
    // at once, which is what cuts the short sequence off.
    const std::string doc = R"({"color":"ab)" + std::string(b) + R"("})";
    SCOPED_TRACE(testing::PrintToString(doc));
    const Outcome o = read_all<Shadow>(doc);
    EXPECT_TRUE(starts_with(o.text, "invalid unicode code point at line 1 column ")) << o.text;
    EXPECT_TRUE(starts_with(o.tree, "invalid unicode code point")) << o.tree;
    EXPECT_TRUE(starts_with(o.content, "invalid unicode code point")) << o.content;

    // In a key or a skipped value it is an error, or at most skipped; never a crash.
    for (const std::string& elsewhere :
         {R"({"k)" + std::string(b) + R"(":1,"color":"#fff"})",
          R"({"note":")" + std::string(b) + R"(","color":"#fff"})"}) {
      // Both outcomes are accepted here, but a refusal must be for the encoding and not some other
      // error.
      auto r = rec::from_text<Shadow>(elsewhere);
      if (!r) {
        EXPECT_TRUE(starts_with(r.error().message, "invalid unicode code point"))
            << r.error().message;
      }
    }
    // Outside strings it cannot start a value.
    EXPECT_TRUE(
        starts_with(rec::from_text<Shadow>(std::string(b)).error().message, "expected value"));
  }

  // Two, three and four byte forms, then the upper edges: U+FFFF, the last three-byte code point,
  // and U+10FFFF, the last of all.
  const std::string_view good[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x84\x9e", "\xef\xbf\xbf",
                                   "\xf4\x8f\xbf\xbf"};
  for (std::string_view g : good) {
    const std::string doc = R"({"color":")" + std::string(g) + R"("})";
    Shadow s;
    const Outcome o = read_all<Shadow>(doc, &s);
    // The joined text is empty only when all three routes succeeded.
    EXPECT_EQ(o.text + o.tree + o.content, "") << testing::PrintToString(doc);
    EXPECT_EQ(s.color, g);
    // Written back raw, not escaped.
    EXPECT_EQ(rec::to_text(s),
              R"({"color":")" + std::string(g) + R"(","opacity":0.5,"blur":20.0,"x":0.0,"y":0.0})");
  }
}

TEST(RecRobustness, NumbersBeyondSixtyFourBits) {
  struct Case {
    std::string input;  // read as Echo
    std::string error;  // "" when it reads
    // Compared only when error is empty. It lists every field, so those absent from the input show
    // their defaults.
    std::string written = {};
  };
  // 400 ones are about 1.1e399, beyond a double (about 1.8e308). The first 300 fit a double but
  // not a float (about 3.4e38), hence two different errors below.
  const std::string ones(400, '1');
  const std::string million = "1" + std::string(1'000'000, '0');
  // An integer that fits 64 bits stays an integer and fails on its value; one past that, such as
  // 2^64, turns into a floating point number and fails on its type. Numbers too small for a double
  // become zero and keep their sign.
  const Case cases[] = {
      {R"({"count":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u8"},
      {R"({"count":18446744073709551615})",
       "invalid value: integer `18446744073709551615`, expected u8"},
      {R"({"delay":-9223372036854775809})",
       "invalid type: floating point `-9.223372036854776e18`, expected i64"},
      {R"({"delay":9223372036854775807})", "",
       R"({"count":4,"delay":9223372036854775807,"fade":0.6})"},
      // Beyond the float range: refused rather than read as an infinity written as null.
      {R"({"fade":)" + ones.substr(0, 300) + "}",
       "invalid value: floating point `1.1111111111111112e299`, expected f32"},
      {R"({"fade":1e-400})", "", R"({"count":4,"delay":50000,"fade":0.0})"},
      {R"({"fade":-1e-400})", "", R"({"count":4,"delay":50000,"fade":-0.0})"},
      {R"({"fade":1e400})", "number out of range"},
      {R"({"fade":-1e400})", "number out of range"},
      {R"({"fade":)" + ones + "}", "number out of range"},
      {R"({"fade":)" + million + "}", "number out of range"},
      {R"({"fade":0.)" + std::string(1'000'000, '0') + "1}", "",
       R"({"count":4,"delay":50000,"fade":0.0})"},
  };
  for (const auto& c : cases) {
    // Cut to 60 characters, since some inputs run to a million digits.
    SCOPED_TRACE(c.input.substr(0, 60));
    Echo e;
    const Outcome o = read_all<Echo>(c.input, &e);
    if (c.error.empty()) {
      EXPECT_EQ(o.text, "");
      EXPECT_EQ(o.tree, "");
      EXPECT_EQ(o.content, "");
      EXPECT_EQ(rec::to_text(e), c.written);
    } else {
      // The error must be followed directly by the position, so the direct route's message is
      // checked in full up to the column number.
      EXPECT_TRUE(starts_with(o.text, c.error + " at line 1 column ")) << o.text;
      EXPECT_TRUE(starts_with(o.tree, c.error)) << o.tree;
      EXPECT_TRUE(starts_with(o.content, c.error)) << o.content;
    }
  }
}

// Trailing newlines are removed because a document missing just its last newline is still
// complete, and every_prefix_fails would then find a prefix that reads.
std::string fixture(const std::string& name) {
  const auto path = std::filesystem::path(QM_TEST_SOURCE_DIR) / "fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Cuts a document after each byte and expects every route to report the end of input. T's JSON
// must be an object or array: a bare 12 would fail this, as its prefix 1 reads. The work grows
// with the square of the fixture's size, so fixtures should stay small. A failed ASSERT leaves
// this function only, and the remaining fixtures still run.
template <class T>
void every_prefix_fails(const std::string& name) {
  const std::string pretty = fixture(name + ".json");
  auto whole = rec::from_text<T>(pretty);
  ASSERT_TRUE(whole) << name << ": " << whole.error().message;
  // The fixture's own layout is cut first, then the text the writer makes from the value read.
  for (const std::string& doc : {pretty, rec::to_text(*whole)}) {
    for (std::size_t n = 0; n < doc.size(); ++n) {
      // The view ends at n while the rest of the document still lies behind it, so a reader that
      // ignored the length would read on and not report the end.
      const std::string_view cut(doc.data(), n);
      const std::size_t line =
          1 + static_cast<std::size_t>(std::count(cut.begin(), cut.end(), '\n'));
      const std::size_t nl = cut.rfind('\n');
      const std::size_t column = nl == std::string_view::npos ? n : n - nl - 1;
      auto text = rec::from_text<T>(cut);
      ASSERT_FALSE(text) << name << " read from " << n << " bytes";
      EXPECT_TRUE(starts_with(text.error().message, "EOF while parsing"))
          << name << " cut at " << n << ": " << text.error().message;
      EXPECT_EQ(text.error().line, line) << name << " cut at " << n;
      EXPECT_EQ(text.error().column, column) << name << " cut at " << n;
      // The tree and content parsers know nothing of T, so they are checked for the kind of error
      // but not for its position.
      auto tree = rec::parse_json(cut);
      ASSERT_FALSE(tree) << name << " parsed from " << n << " bytes";
      EXPECT_TRUE(starts_with(tree.error().message, "EOF while parsing")) << tree.error().message;
      auto content = rec::parse_content(cut);
      ASSERT_FALSE(content) << name << " parsed from " << n << " bytes";
      EXPECT_TRUE(starts_with(content.error().message, "EOF while parsing"))
          << content.error().message;
    }
  }
}

TEST(RecRobustness, EveryTruncationOfAFixtureIsAnEndOfInputError) {
  every_prefix_fails<Transform>("transform");
  every_prefix_fails<Crop>("crop");
  every_prefix_fails<std::vector<Keyframe>>("keyframes");
  every_prefix_fails<std::vector<Easing>>("easings");
  every_prefix_fails<std::vector<BlendMode>>("blend_modes");
  every_prefix_fails<std::vector<Expression>>("expressions");
}

}  // namespace rec_robustness_test
