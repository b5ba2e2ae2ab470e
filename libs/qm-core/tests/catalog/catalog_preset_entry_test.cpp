// Preset catalogue entries read from JSON: the record's fields and defaults, how items are made,
// the catalogue's place key, elements that don't read, and the lookup by id and former id.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/rec/api.hpp"

namespace catalog_preset_entry_test {

namespace pr = qm_core::catalog::presets;
namespace rec = qm_core::rec;
using nlohmann::json;

// The required keys of an entry, with `how` and any extra keys given.
std::string entry(const std::string& id, const std::string& how, const std::string& extra = "") {
  // `how` is pasted in unquoted, so it must itself be JSON. `extra` holds bare members with no
  // leading comma, which is added here only when there are any. Nothing is escaped, so an id must
  // hold no quotes or backslashes.
  return R"({"id":")" + id + R"(","name":"N","tab":"text","section":"titles","group":"G","how":)" +
         how + R"(,"use_when":"U")" + (extra.empty() ? "" : "," + extra) + "}";
}

const std::string motion = R"({"type":"motion","group":"entrance","name":"Fade"})";

TEST(PresetEntry, FieldsAndDefaultsFromTheTree) {
  auto e = rec::from_tree<pr::PresetEntry>(json::parse(entry("a", motion)));
  ASSERT_TRUE(e) << e.error().message;
  EXPECT_EQ(e->id, "a");
  // The whole variant is compared, so the alternative and both of its members have to match.
  EXPECT_EQ(e->how, pr::PresetHow(pr::how::Motion{"entrance", "Fade"}));
  EXPECT_TRUE(e->values.empty());
  EXPECT_EQ(e->seconds, 0.0f);
  EXPECT_EQ(e->where_, "");
  EXPECT_FALSE(e->favourite || e->needs || e->sound || e->captions);

  // `favourite` and `needs` are given as null, which reads like an absent key. A null `seconds`
  // gets no such leniency: MissingRequiredFieldsInOrder expects it to be refused.
  auto full = rec::from_tree<pr::PresetEntry>(json::parse(entry(
      "b", R"({"type":"recipe","recipe":"chrome","fixed":{"style":"twin"}})",
      R"("seconds":3,"favourite":null,"needs":null,"captions":"bottom","sound":{"preset":"pop_in","at":-0.39},)"
      R"("values":[{"name":"text","label":"Text","kind":"text","default":"LAUNCH","max":120},)"
      R"({"name":"v","label":"V","kind":"choice","default":"amber","options":["amber","violet"]}],)"
      R"("tags":["premium"],"aliases":["old.b"],"fonts":["Inter"])")));
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_EQ(full->seconds, 3.0f);
  EXPECT_FALSE(full->favourite);
  EXPECT_EQ(full->captions, "bottom");
  ASSERT_TRUE(full->sound);
  EXPECT_EQ(full->sound->at, -0.39f);
  ASSERT_EQ(full->values.size(), 2u);
  EXPECT_EQ(full->values[0].default_value.get(), json("LAUNCH"));
  EXPECT_EQ(full->values[0].max, 120.0);
  // An absent bound stays empty instead of turning into 0, so "no lower limit" can be told from
  // "at least 0".
  EXPECT_FALSE(full->values[0].min);
  EXPECT_EQ(full->values[1].options, (std::vector<std::string>{"amber", "violet"}));
  const auto* recipe = std::get_if<pr::how::Recipe>(&full->how);
  ASSERT_NE(recipe, nullptr);
  ASSERT_TRUE(recipe->fixed);
  EXPECT_EQ(recipe->fixed->at("style").get(), json("twin"));
}

// The indexes 0 to 14 pin the order of the variant's alternatives, so reordering them or inserting
// one in the middle fails here. The motion row puts `type` last, which shows that the tag is found
// wherever it stands in the object.
TEST(PresetEntry, HowVariants) {
  struct Case {
    const char* how;
    std::size_t index;
  };
  const Case cases[] = {
      {R"({"type":"recipe","recipe":"chrome"})", 0},
      {R"({"type":"text_style","args":{"text":"T","size":120},"enter":{"progress":[]}})", 1},
      {R"({"type":"code","preset":"beat-words"})", 2},
      {R"({"type":"generator","generator":"aurora"})", 3},
      {R"({"type":"media_shot","kind":"slow_push"})", 4},
      {R"({"name":"Fade","group":"entrance","type":"motion"})", 5},
      {R"({"type":"look","look":"teal"})", 6},
      {R"({"type":"grade_effect","effect":"vignette","grade":{"vignette":40}})", 7},
      {R"({"type":"app_icon"})", 8},
      {R"({"type":"blur_ramp","style":"sweep"})", 9},
      {R"({"type":"focus","look":"spotlight"})", 10},
      {R"({"type":"device","device":"phone"})", 11},
      {R"({"type":"transition","kind":"film_burn"})", 12},
      {R"({"type":"transition_effect","effect":"burn-amber-bloom"})", 13},
      {R"({"type":"clip_effect","effect":"glow"})", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto tree = rec::from_tree<pr::PresetHow>(json::parse(c.how));
    ASSERT_TRUE(tree) << tree.error().message;
    EXPECT_EQ(tree->index(), c.index);
    // The same JSON goes through the text reader as well, and both ways in must give equal values.
    auto text = rec::from_text<pr::PresetHow>(c.how);
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(*text, *tree);
    // Written back, it reads the same.
    EXPECT_EQ(rec::from_text<pr::PresetHow>(rec::to_text(*tree)), *tree);
  }
  EXPECT_EQ(rec::from_tree<pr::PresetHow>(json::parse(R"({"recipe":"x"})")).error().message,
            "missing field `type`");
  // Tags are matched with their case. Only this piece of the message is pinned, not what follows
  // it.
  EXPECT_NE(rec::from_tree<pr::PresetHow>(json::parse(R"({"type":"Motion"})"))
                .error()
                .message.find("unknown variant `Motion`"),
            std::string::npos);
}

TEST(PresetEntry, MissingRequiredFieldsInOrder) {
  struct Case {
    const char* text;
    const char* missing;
  };
  // The error names the first required field that is absent, not all of them: `{}` lacks every key
  // but reports only `id`. The second row has `use_when` and lacks `how`, the third the other way
  // round.
  const Case cases[] = {
      {"{}", "id"},
      {R"({"id":"a","name":"N","tab":"t","section":"s","group":"g","use_when":"u"})", "how"},
      {R"({"id":"a","name":"N","tab":"t","section":"s","group":"g","how":{"type":"app_icon"}})",
       "use_when"},
  };
  for (const Case& c : cases) {
    auto e = rec::from_tree<pr::PresetEntry>(json::parse(c.text));
    ASSERT_FALSE(e) << c.text;
    EXPECT_EQ(e.error().message, std::string("missing field `") + c.missing + "`");
  }
  EXPECT_EQ(rec::from_tree<pr::PresetSound>(json::parse(R"({"preset":"pop_in"})")).error().message,
            "missing field `at`");
  EXPECT_FALSE(
      rec::from_tree<pr::PresetEntry>(json::parse(entry("a", motion, R"("seconds":null)"))));
}

TEST(PresetCatalogue, ReadsItsElementsAndFindsByIdThenFormerId) {
  const std::string text =
      "[" +
      entry("text.beat_words", R"({"type":"code","preset":"beat-words"})",
            R"("where":"playhead","aliases":["text.word_punch","text.old"])") +
      "," + entry("text.broken", motion, R"("where":3)") +        // the place must be text
      "," + R"({"id":"text.incomplete"})" +                      // left out: no name
      "," + entry("text.word_punch_like", motion, R"("where":"layer","where_":"cut")") + "," +
      entry("text.old", motion) + "," + entry("text.chrome", motion) + "]";
  // Six elements go in and four come out: the one with a numeric place and the one with only an id
  // are dropped one by one, and the rest keep their order. So index 1 below is
  // text.word_punch_like.
  const pr::Catalogue cat(text);
  ASSERT_EQ(cat.all().size(), 4u);
  EXPECT_EQ(cat.all()[0].where_, "playhead");
  EXPECT_EQ(cat.all()[1].where_, "layer") << "\"where\" wins over \"where_\"";

  ASSERT_NE(cat.find("text.word_punch"), nullptr);
  EXPECT_EQ(cat.find("text.word_punch")->id, "text.beat_words");
  ASSERT_NE(cat.find("text.old"), nullptr);
  // "text.old" is an alias of the first entry and the id of a later one. Ids must therefore be
  // searched through the whole catalogue before any alias is tried.
  EXPECT_EQ(cat.find("text.old")->id, "text.old") << "an id wins over an earlier alias";
  EXPECT_EQ(cat.find("Text.chrome"), nullptr);
  EXPECT_EQ(cat.find("text.broken"), nullptr);
  EXPECT_EQ(cat.find(""), nullptr);

  // Given straight to the reader, "where" is a key it doesn't know.
  auto direct =
      rec::from_tree<pr::PresetEntry>(json::parse(entry("x", motion, R"("where":"cut")")));
  // The unknown key is ignored, not refused, and `where_` keeps its default. Turning "where" into
  // `where_` is thus the work of the catalogue, not of the record reader.
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->where_, "");

  // Text that isn't JSON and JSON that isn't an array both end as an empty catalogue, with no
  // exception for the caller to handle.
  for (const char* bad : {"", "{", "{}", "[1,2", "null"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(pr::Catalogue(bad).all().empty());
  }
}

}  // namespace catalog_preset_entry_test
