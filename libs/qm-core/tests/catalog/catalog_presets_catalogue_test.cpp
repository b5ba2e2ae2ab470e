// The preset catalogue carried in the program (every element of its text reads, each id once,
// read once however many threads ask), its fingerprint, and the values of one application
// settled against what an entry declares.
#include <gtest/gtest.h>

#include <fstream>
#include <cctype>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/icons.hpp"
#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/catalog/preset_values.hpp"
#include "qm/core/rec/api.hpp"

namespace catalog_presets_catalogue_test {

namespace pr = qm_core::catalog::presets;
namespace rec = qm_core::rec;
using nlohmann::json;

// The path is relative to the test source folder. If the file can't be opened the result is an
// empty string, and the json::parse in the callers then throws, which fails the test.
std::string carried_text() {
  std::ifstream in(std::string(QM_TEST_SOURCE_DIR) + "/../catalog/data/presets/presets.json");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(BuiltinPresets, EveryElementOfTheTextReadsInOrder) {
  const json text = json::parse(carried_text());
  ASSERT_TRUE(text.is_array());
  ASSERT_FALSE(text.empty());
  // The loop compares the address of `all[i]` with what find() returns, so all() must give a view
  // of the catalogue's own storage; a copy would fail.
  const auto all = pr::all();
  // The sizes must agree before the loop, because it pairs entries with JSON elements by index and
  // one dropped element would shift all the later pairs.
  ASSERT_EQ(all.size(), text.size()) << "an element of the catalogue doesn't read";
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].id);
    EXPECT_EQ(all[i].id, text[i]["id"].get<std::string>());
    EXPECT_EQ(all[i].where_, text[i]["where"].get<std::string>());
    // Each id finds its own entry: no id is repeated or shadowed by an alias.
    EXPECT_EQ(pr::find(all[i].id), &all[i]);
    // Every default is a value the entry accepts.
    auto resolved = pr::resolve_preset_values(all[i], {});
    // Nothing is given to the call, so every declared value takes its default and each default
    // passes through the same checks as a given value.
    EXPECT_TRUE(resolved) << resolved.error().message();
  }
  // Ties the text carried in the program to the file on disk: an edit to the file that hasn't
  // reached the program shows up as a different fingerprint.
  EXPECT_EQ(pr::catalogue_fingerprint(), pr::text_fingerprint(carried_text()));
}

// Every alias the text carries finds its entry, is no entry's id and belongs to one entry only;
// the catalogue keeps its 43 former ids on 18 entries.
TEST(BuiltinPresets, FormerIdsFindTheirEntries) {
  const json text = json::parse(carried_text());
  std::set<std::string> ids, aliases, carriers;
  // All ids are gathered before any alias is looked at, so an alias is also compared with the ids
  // of elements that come after it.
  for (const json& e : text) ids.insert(e["id"].get<std::string>());
  for (const json& e : text)
    for (const json& held : e.value("aliases", json::array())) {
      const std::string alias = held.get<std::string>();
      SCOPED_TRACE(alias);
      EXPECT_FALSE(ids.contains(alias)) << "an alias is also an id";
      // insert() reports false for a repeat, so this also catches an alias listed twice in the
      // same entry.
      EXPECT_TRUE(aliases.insert(alias).second) << "an alias of two entries";
      carriers.insert(e["id"].get<std::string>());
      const auto* found = pr::find(alias);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->id, e["id"].get<std::string>());
      // Case matters for aliases as for ids.
      std::string upper = alias;
      // toupper is undefined for negative values, hence the cast to unsigned char. The check needs
      // an alias that starts with a lower-case letter, as "text.decode" becomes "Text.decode";
      // otherwise `upper` would equal the alias and be found.
      upper[0] = char(std::toupper(static_cast<unsigned char>(upper[0])));
      EXPECT_EQ(pr::find(upper), nullptr);
    }
  EXPECT_EQ(aliases.size(), 43u);
  EXPECT_EQ(carriers.size(), 18u);
  ASSERT_NE(pr::find("text.word_punch"), nullptr);
  EXPECT_EQ(pr::find("text.word_punch")->id, "text.beat_words");
  ASSERT_NE(pr::find("text.decode"), nullptr);
  EXPECT_EQ(pr::find("text.decode")->id, "text.line_reveal");
  EXPECT_EQ(pr::find("text.Decode"), nullptr);
  EXPECT_EQ(pr::find("Text.chrome"), nullptr);
}

TEST(BuiltinPresets, IsReadOnceWhicheverThreadAsksFirst) {
  const pr::Catalogue* seen[2] = {nullptr, nullptr};
  {
    // Each thread writes its own slot, so no lock is needed. The jthreads join at the end of this
    // block, and only after that are the two pointers compared.
    std::jthread a([&] { seen[0] = &pr::builtin(); });
    std::jthread b([&] { seen[1] = &pr::builtin(); });
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], &pr::builtin());
  EXPECT_FALSE(seen[0]->all().empty());
}

TEST(PresetCatalogue, FingerprintIsSipHash13OfTheTextAndAnEndByte) {
  // Values from an independent SipHash-1-3 (keys zero) over the bytes and 0xFF.
  EXPECT_EQ(pr::text_fingerprint(""), 0x30406ea523c53defu);
  EXPECT_EQ(pr::text_fingerprint("abc"), 0xef09e0f4895a251du);
  EXPECT_EQ(pr::text_fingerprint("1234567"), 0xb9a4f30e757fe044u);  // the end byte fills a word
  // These 44 bytes and the end byte make 45: five whole eight-byte words and five bytes over, so
  // the hash runs through its word loop and its tail.
  EXPECT_EQ(pr::text_fingerprint("text.line_reveal is a preset id, long enough"),
            0x20166506e93afc52u);

  const std::string text = R"([{"id": "a"}])";
  std::string changed_text = text;
  // Index 9 is the `a` in the id, so the two texts have the same length and differ in one byte.
  // Neither holds an entry that reads, which shows that the fingerprint comes from the raw text
  // and not from the entries.
  changed_text[9] = 'b';
  EXPECT_EQ(pr::Catalogue(text).fingerprint(), pr::text_fingerprint(text));
  EXPECT_NE(pr::Catalogue(changed_text).fingerprint(), pr::Catalogue(text).fingerprint());
  EXPECT_EQ(pr::Catalogue("not json").fingerprint(), pr::text_fingerprint("not json"));
}

// ---- values ----

pr::PresetValue value(std::string name, std::string kind, json def,
                      std::optional<double> min = std::nullopt,
                      std::optional<double> max = std::nullopt) {
  pr::PresetValue v;
  v.name = std::move(name);
  // Copied from `v.name`, because the parameter has been moved from by now.
  v.label = v.name;
  v.kind = std::move(kind);
  v.default_value = rec::JsonValue(std::move(def));
  v.min = min;
  v.max = max;
  return v;
}

pr::PresetEntry item() {
  pr::PresetEntry e;
  e.id = "test.item";
  // The order matters: the refusal for an unknown name lists the values as declared here. `floor`
  // and `ceiling` have one bound each to reach the one-sided messages, and the 3 on `title` limits
  // its characters, not its value.
  e.values = {value("length", "seconds", 0.5, 0.1, 60),
              value("size", "slider", 10, 0, 60),
              value("floor", "number", 1, 0, std::nullopt),
              value("ceiling", "number", 1, std::nullopt, 100),
              value("title", "text", "Hi", std::nullopt, 3),
              value("icon", "icon", ""),
              value("icons", "icon_list", ""),
              value("on", "toggle", false)};
  return e;
}

pr::JsonObject given(const json& object) {
  pr::JsonObject out;
  for (const auto& [k, v] : object.items()) out.emplace(k, rec::JsonValue(v));
  return out;
}

json tree(const pr::JsonObject& values) {
  // Starts as an object, so an empty map compares equal to `{}` and not to null.
  json out = json::object();
  for (const auto& [k, v] : values) out[k] = v.get();
  return out;
}

TEST(PresetValues, DefaultsFillWhatIsNotGiven) {
  auto all = pr::resolve_preset_values(item(), {});
  ASSERT_TRUE(all) << all.error().message();
  EXPECT_EQ(tree(*all), (json{{"length", 0.5},
                              {"size", 10},
                              {"floor", 1},
                              {"ceiling", 1},
                              {"title", "Hi"},
                              {"icon", ""},
                              {"icons", ""},
                              {"on", false}}));

  // Two blanks are a given title: they are kept as they are and don't fall back to "Hi". `asked`
  // is compared again afterwards to show that the call leaves its input alone.
  const pr::JsonObject asked = given({{"size", 20.5}, {"on", true}, {"title", "  "}});
  auto some = pr::resolve_preset_values(item(), asked);
  ASSERT_TRUE(some) << some.error().message();
  EXPECT_EQ((*some)["size"].get(), json(20.5));
  EXPECT_EQ((*some)["on"].get(), json(true));
  EXPECT_EQ((*some)["title"].get(), json("  "));
  EXPECT_EQ(asked, given({{"size", 20.5}, {"on", true}, {"title", "  "}}));

  pr::PresetEntry none;
  none.id = "test.none";
  auto empty = pr::resolve_preset_values(none, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(PresetValues, SecondsAreHeldInsideTheirRange) {
  struct Case {
    json given;
    json want;
  };
  // A number outside 0.1 to 60 is moved to the nearer bound, so 100 gives 60 and 0 gives 0.1,
  // where a slider or plain number would be refused. The text "2" isn't a number and passes
  // through unchanged.
  const Case cases[] = {{100, 60.0}, {0, 0.1}, {2, 2.0}, {"2", "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.dump());
    auto r = pr::resolve_preset_values(item(), given({{"length", c.given}}));
    ASSERT_TRUE(r) << r.error().message();
    const json got = (*r)["length"].get();
    EXPECT_EQ(got, c.want);
    // JSON equality treats 2 and 2.0 as the same, so the check above can't see whether the integer
    // became a float; this one does.
    if (c.want.is_number()) {
      EXPECT_TRUE(got.is_number_float());
    }
  }
}

TEST(PresetValues, Refusals) {
  struct Case {
    json given;
    const char* message;
  };
  // Names are matched with their case, so "Size" is unknown although `size` is declared. The
  // numbers lie just past a bound where that matters: 100.25 against 100, and "Hiya" with four
  // characters against three.
  const Case cases[] = {
      {{{"Size", 1}},
       R"(test.item has no value "Size" (it has: length, size, floor, ceiling, )"
       R"(title, icon, icons, on))"},
      {{{"size", 100}}, "size must be between 0 and 60"},
      {{{"size", -0.5}}, "size must be between 0 and 60"},
      // One bound only: the message names just that one.
      {{{"floor", -1}}, "floor must be at least 0"},
      {{{"ceiling", 100.25}}, "ceiling must be at most 100"},
      {{{"title", "Hiya"}}, "title is too long: 3 characters at most"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.dump());
    auto r = pr::resolve_preset_values(item(), given(c.given));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
  }

  pr::PresetEntry bare;
  bare.id = "test.bare";
  EXPECT_EQ(pr::resolve_preset_values(bare, given({{"x", 1}})).error().message(),
            R"(test.bare has no value "x" (it has: ))");

  // A misspelt icon is told the names close to it; in a list, the first unknown piece.
  auto refusal = [](const std::string& name) {
    // The expected names come from the same search, limited to five, so the test fixes the form of
    // the message without depending on which icons exist.
    const std::vector<std::string> close = qm_core::catalog::icons_search(name, 5);
    std::string want = "no icon is called \"" + name + "\" (close: ";
    for (std::size_t i = 0; i < close.size(); ++i) want += (i ? ", " : "") + close[i];
    return want + ")";
  };
  // The name is trimmed before it is looked up and quoted, so the message says "stsr" without the
  // blanks.
  EXPECT_EQ(pr::resolve_preset_values(item(), given({{"icon", " stsr "}})).error().message(),
            refusal("stsr"));
  // "star" is known and the blank piece is skipped, so "hert" is the first unknown one; "chek" is
  // never mentioned.
  EXPECT_EQ(
      pr::resolve_preset_values(item(), given({{"icons", "star, ,hert, chek"}})).error().message(),
      refusal("hert"));
}

TEST(PresetValues, TextsCountCharactersAndIconsAreLookedUp) {
  // The bounds themselves are allowed: size 60, ceiling 100, floor 0. A blank icon counts as no
  // icon, and blank pieces of a list are skipped. A value of another JSON type, such as true for
  // the slider or an array for the title, isn't measured against the range or length at all.
  const json ok[] = {
      {{"title", "\xc3\xa9\xc3\xa9\xc3\xa9"}},  // three characters in six bytes
      {{"title", "abc"}},
      {{"icon", "   "}},
      {{"icon", " star "}},
      {{"icons", "star, ,heart,,check"}},
      {{"size", 60}, {"ceiling", 100}, {"floor", 0}},
      {{"size", true}, {"title", json::array({"anything"})}},
  };
  for (const json& g : ok) {
    SCOPED_TRACE(g.dump());
    auto r = pr::resolve_preset_values(item(), given(g));
    EXPECT_TRUE(r) << r.error().message();
  }
}

TEST(PresetValues, UndeclaredNamesAreTakenOut) {
  // The map is changed in place. "Size" goes as well as "gone", since the comparison minds the
  // case.
  pr::JsonObject values = given({{"size", 1}, {"gone", 2}, {"Size", 3}, {"on", true}});
  pr::extract_undeclared_preset_values(item(), values);
  EXPECT_EQ(tree(values), (json{{"size", 1}, {"on", true}}));
}

}  // namespace catalog_presets_catalogue_test
