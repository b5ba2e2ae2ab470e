// The built-in emoji catalogue and its search.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "logic/film_layers.hpp"
#include "qm/core/catalog/emoji.hpp"
#include "qm/core/catalog/emoji_artwork.hpp"
#include "qm/core/catalog/emoji_pack.hpp"
#include "qm/core/logic/code_layers.hpp"
#include "qm/core/rec/api.hpp"

namespace {

using qm_core::catalog::Emoji;
using qm_core::catalog::emoji_catalogue;
using qm_core::catalog::EmojiAddress;
using qm_core::catalog::EmojiCatalogText;
using qm_core::catalog::EmojiCatalogue;
using qm_core::catalog::EmojiLook;
using qm_core::catalog::read_emoji_catalogue;
using qm_core::catalog::SkinTone;
using testing::HasSubstr;

// Reads the JSON source that the built-in catalogue is checked against. A file that can't be
// opened gives an empty string instead of an error, so the caller has to test for emptiness before
// it counts anything.
std::string source_text() {
  std::ifstream in(std::string(QM_TEST_SOURCE_DIR) + "/../catalog/data/emoji/emoji.json");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Entries counted by their lines in the source, apart from the JSON reader.
std::size_t entry_lines(const std::string& text) {
  std::size_t n = 0;
  // The needle holds the line break, the four-space indent and the id key, so the count relies on
  // each entry starting its own line in just that form. Reindenting the source or moving another
  // key to the front would make the count fall short though the JSON means the same. Searching on
  // from `at + 1` keeps one match from being found twice.
  for (std::size_t at = text.find("\n    {\"id\": "); at != std::string::npos;
       at = text.find("\n    {\"id\": ", at + 1))
    ++n;
  return n;
}

TEST(EmojiCatalogue, BuiltInReadsWhole) {
  const std::string text = source_text();
  // Stops here when the source wasn't found, so that a wrong path shows up as such and not as a
  // mismatch in the count below.
  ASSERT_FALSE(text.empty());
  const EmojiCatalogue& c = emoji_catalogue();
  EXPECT_EQ(c.entries().size(), entry_lines(text));
  // `regex_match` has to cover the whole string: exactly 40 lower-case hex digits pass, and 39, 41
  // or an upper-case digit fail.
  EXPECT_TRUE(std::regex_match(c.revision(), std::regex("[0-9a-f]{40}"))) << c.revision();

  // Runs of lower-case letters and digits joined by single hyphens: "1st-place-medal" passes,
  // while "a--b", "-a" and "Red-heart" don't.
  const std::regex kebab("[a-z0-9]+(-[a-z0-9]+)*");
  std::set<std::string> ids;
  std::set<std::string> groups;
  for (std::size_t i = 0; i < c.entries().size(); ++i) {
    const auto& e = c.entries()[i].emoji;
    EXPECT_TRUE(std::regex_match(e.id, kebab)) << e.id;
    // `insert` reports false in `second` when the id is already in the set, so a duplicate is
    // named at its second appearance.
    EXPECT_TRUE(ids.insert(e.id).second) << "repeated id " << e.id;
    EXPECT_FALSE(e.glyph.empty()) << e.id;
    // `group_of` goes by position in `entries()`, not by id, so the loop has to run over indices.
    // The set drops repeats, and the comparison after the loop then fails for a missing group as
    // well as for an unexpected one.
    groups.insert(std::string(c.group_of(i)));
  }
  EXPECT_EQ(groups, (std::set<std::string>{"smileys", "people", "animals", "food", "travel",
                                           "activities", "objects", "symbols", "flags"}));
  // The emoji set's 1,595 emoji, 310 of them in skin tones; its flags are the eight it draws.
  EXPECT_EQ(c.entries().size(), 1595u);
  // Both counters add up booleans, each true counting as 1.
  std::size_t toned = 0, flags = 0;
  for (std::size_t i = 0; i < c.entries().size(); ++i) {
    toned += c.entries()[i].tones;
    flags += c.group_of(i) == "flags";
  }
  EXPECT_EQ(toned, 310u);
  EXPECT_EQ(flags, 8u);
  for (const char* id : {"grinning-face", "thumbs-up", "red-heart", "fire", "party-popper",
                         "waving-hand", "1st-place-medal", "keycap-hashtag", "pinata",
                         "phoenix-bird", "person-running-facing-right", "pirate-flag"})
    EXPECT_NE(c.find(id), nullptr) << id;
  // The emoji the set doesn't draw are not offered.
  for (const char* id : {"flag-japan", "family-man-woman-boy", "kiss-man-man"})
    EXPECT_EQ(c.find(id), nullptr) << id;
  // Pins the start of the catalogue's order, which matters because an empty search lists entries
  // in that order.
  EXPECT_EQ(c.entries().front().emoji.id, "grinning-face");
  EXPECT_EQ(c.entries().front().emoji.name, "Grinning face");
  const auto* wave = c.find("waving-hand");
  ASSERT_TRUE(wave);
  EXPECT_TRUE(wave->tones);
  EXPECT_FALSE(c.find("grinning-face")->tones);
  // Ids are compared with their case: one capital letter is enough to miss, where a search query
  // would be lowered first.
  EXPECT_EQ(c.find("Grinning-face"), nullptr);
}

TEST(EmojiCatalogue, FirstUseFromTwoThreadsGivesOneObject) {
  // One slot for each thread, so the two write to different elements and need no lock between
  // them.
  const EmojiCatalogue* seen[2] = {};
  std::jthread a([&] { seen[0] = &emoji_catalogue(); });
  std::jthread b([&] { seen[1] = &emoji_catalogue(); });
  // Both threads are joined by hand before the comparison. The destructors of `std::jthread` would
  // join as well, but only at the end of the scope, after `seen` had been read.
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
}

// One well-formed entry, used alone by the entry reader's cases and set inside a whole catalogue
// text by those of `WholeTextReader`. A change here has to be matched in `grinning` below.
constexpr const char* kEntry =
    R"({"id": "grinning-face", "name": "Grinning face", "group": "smileys", "keywords": ["face"],
        "glyph": "😀", "tones": false, "moving": false})";

TEST(EmojiCatalogue, EntryReader) {
  // Filled by position: id, name, group, keywords, glyph, tones, moving. The array form in the
  // cases follows the same order, so swapping the last two members of the struct would quietly
  // swap their meaning there.
  const Emoji grinning{"grinning-face", "Grinning face", "smileys", {"face"}, "😀", false, false};
  struct Case {
    const char* what;
    std::string text;
    std::optional<Emoji> read;  // none: refused with `message` in the error
    std::string message = {};
  };
  // An entry may be an object with its keys in any order or an array of exactly seven values.
  // Nothing is converted or filled in: 0 is no false, a lone string is no list of one, null is no
  // empty list, and a missing key is an error that names it. A key the struct doesn't declare is
  // skipped, but a declared one given twice is refused.
  const Case cases[] = {
      {"the catalogue's own form", kEntry, grinning},
      {"keys in another order",
       R"({"moving": false, "tones": false, "glyph": "😀", "keywords": ["face"],
           "group": "smileys", "name": "Grinning face", "id": "grinning-face"})",
       grinning},
      {"seven values in order",
       R"(["grinning-face", "Grinning face", "smileys", ["face"], "😀", false, false])", grinning},
      {"no keywords", R"(["x", "X", "smileys", [], "x", true, false])",
       Emoji{"x", "X", "smileys", {}, "x", true, false}},
      {"an undeclared key is skipped",
       R"({"id": "grinning-face", "name": "Grinning face", "group": "smileys", "keywords": ["face"],
           "glyph": "😀", "tones": false, "moving": false, "extra": [1]})",
       grinning},
      {"six values", R"(["grinning-face", "Grinning face", "smileys", ["face"], "😀", false])",
       std::nullopt, "struct Emoji with 7 elements"},
      {"no moving",
       R"({"id": "a", "name": "A", "group": "smileys", "keywords": [], "glyph": "a", "tones": false})",
       std::nullopt, "moving"},
      {"tones 0", R"(["a", "A", "smileys", [], "a", 0, false])", std::nullopt, "invalid type"},
      {"tones null", R"(["a", "A", "smileys", [], "a", null, false])", std::nullopt,
       "invalid type"},
      {"keywords null", R"(["a", "A", "smileys", null, "a", false, false])", std::nullopt,
       "invalid type"},
      {"keywords one string", R"(["a", "A", "smileys", "face", "a", false, false])", std::nullopt,
       "invalid type"},
      {"a repeated key",
       R"({"id": "a", "id": "b", "name": "A", "group": "smileys", "keywords": [], "glyph": "a",
           "tones": false, "moving": false})",
       std::nullopt, "duplicate field"},
  };
  for (const Case& c : cases) {
    const auto read = qm_core::rec::from_text<Emoji>(c.text);
    if (c.read) {
      // A failed read compares unequal to the expected entry, and the message then carries the
      // reader's own error. The conditional is there because `error()` may be asked for only when
      // the read failed.
      EXPECT_EQ(read, *c.read) << c.what << ": " << (read ? "" : read.error().message);
    } else {
      // Has to be an assertion that stops the test, since the next line asks for the error, which
      // a successful read doesn't have.
      ASSERT_FALSE(read) << c.what;
      EXPECT_THAT(read.error().message, HasSubstr(c.message)) << c.what;
    }
  }
}

// The reader is all or nothing: it gives the full catalogue with an empty `why`, or an empty
// catalogue with the reason in `why`.
TEST(EmojiCatalogue, WholeTextReader) {
  const std::string entry = kEntry;
  struct Case {
    const char* what;
    std::string text;
    std::size_t entries;  // 0 with a message: the empty catalogue
    std::string message = {};
  };
  // White space after the closing brace is accepted, any other character is "trailing". In the
  // case with `{"id": "b"}` the entry before it is valid, yet it is dropped too, and the error
  // names the first key the bad one lacks. "source" is not one of the two values of the array
  // form, so it is passed over in the object form.
  const Case cases[] = {
      {"with its source", R"({"source": "s", "revision": "r", "emoji": [)" + entry + "]}\n\t ", 1},
      {"two values", R"(["r", [)" + entry + "]]", 1},
      {"no revision", R"({"emoji": []})", 0, "revision"},
      {"anything after it", R"({"revision": "r", "emoji": []} x)", 0, "trailing"},
      {"one bad entry empties all",
       R"({"revision": "r", "emoji": [)" + entry + R"(, {"id": "b"}]})", 0, "name"},
      {"one value", R"(["r"])", 0, "struct Catalog with 2 elements"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that a message left by one case can't satisfy or spoil the next
    // one.
    std::string why;
    const EmojiCatalogue read = read_emoji_catalogue(c.text, &why);
    EXPECT_EQ(read.entries().size(), c.entries) << c.what;
    if (c.message.empty()) {
      EXPECT_EQ(why, "") << c.what;
      EXPECT_EQ(read.revision(), "r") << c.what;
    } else {
      EXPECT_THAT(why, HasSubstr(c.message)) << c.what;
      // The revision is cleared along with the entries. In the case of the bad entry "r" had been
      // given before the error, and still none of it reaches the caller.
      EXPECT_EQ(read.revision(), "") << c.what;
    }
  }
}

// Builds an entry without tones or motion, as the search cases don't depend on either flag.
Emoji entry(std::string id, std::string name, std::string group, std::vector<std::string> words,
            std::string glyph) {
  return {
      std::move(id), std::move(name), std::move(group), std::move(words), std::move(glyph), false,
      false};
}

// Built at the first call and shared, unchanged, by the two search tests. The order of the entries
// is part of the fixture: positions run from 0 for grinning-face to 5 for cafe, and the expected
// results lean on it wherever two entries match equally well.
const EmojiCatalogue& search_fixture() {
  static const EmojiCatalogue c(EmojiCatalogText{
      "r",
      {entry("grinning-face", "Grinning face", "smileys", {"face", "grin"}, "😀"),
       entry("face-with-tears-of-joy", "Face with tears of joy", "smileys",
             {"face", "joy", "laugh", "tears"}, "😂"),
       entry("thumbs-up", "Thumbs up", "people", {"+1", "hand", "thumb", "up"}, "👍"),
       entry("heart-hands", "Heart hands", "people", {"love", "hands"}, "🫶"),
       entry("red-heart", "Red heart", "symbols", {"heart", "love"}, "❤️"),
       entry("cafe", "Café", "food", {"coffee"}, "☕")}});
  return c;
}

TEST(EmojiCatalogue, Search) {
  struct Case {
    const char* query;
    // None searches the whole catalogue; a group keeps only its own entries, also for a blank
    // query.
    std::optional<std::string_view> group;
    std::size_t limit;
    std::vector<std::string> found;
  };
  // A blank query lists entries in catalogue order up to the limit. Otherwise the better match
  // goes first: "face" puts face-with-tears-of-joy, at position 1, ahead of grinning-face at
  // position 0, because its name starts with the word. The last case shows that ranking comes
  // before the cut: with a limit of 1 it is the better match that stays, not the earlier entry.
  // The words of a query are matched one by one, so "joy laugh" needs no keyword that holds both.
  const Case cases[] = {
      {"", {}, 3, {"grinning-face", "face-with-tears-of-joy", "thumbs-up"}},
      {"   ", std::string_view("people"), 10, {"thumbs-up", "heart-hands"}},
      {"Thumbs Up", {}, 10, {"thumbs-up"}},                 // the id, hyphenated
      {"😀", {}, 10, {"grinning-face"}},                    // the glyph
      {" 😂 ", {}, 10, {"face-with-tears-of-joy"}},         // the glyph, trimmed
      {"face", {}, 10, {"face-with-tears-of-joy", "grinning-face"}},  // starts, then contains
      {"heart", {}, 10, {"heart-hands", "red-heart"}},
      {"heart", std::string_view("symbols"), 10, {"red-heart"}},
      {"lov", {}, 10, {"heart-hands", "red-heart"}},  // words begin a keyword
      {"ove", {}, 10, {}},                            // ... and not inside one
      {"joy laugh", {}, 10, {"face-with-tears-of-joy"}},
      {"tears grin", {}, 10, {}},  // every word must match
      {"CAFÉ", {}, 10, {"cafe"}},  // Unicode lower case
      {"face", {}, 1, {"face-with-tears-of-joy"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ids;
    for (const auto* e : search_fixture().search(c.query, c.group, c.limit))
      ids.push_back(e->emoji.id);
    // The lists are compared in order, so a wrong ranking fails just as a wrong match does.
    EXPECT_EQ(ids, c.found) << '"' << c.query << '"';
  }
  // The free function runs the same kind of search over the built-in catalogue. The result is
  // checked for emptiness before `front()`, which is undefined on an empty vector.
  const auto built_in = qm_core::catalog::emoji_search("grinning face", std::nullopt, 3);
  ASSERT_FALSE(built_in.empty());
  EXPECT_EQ(built_in.front()->emoji.id, "grinning-face");
}

// Unlike `search`, `matches` doesn't rank: it gives the hits in catalogue order, each with its
// position. In the fixture "heart" hits heart-hands at 3 and red-heart at 4.
TEST(EmojiCatalogue, MatchesKeepCatalogueOrderAndPositions) {
  const EmojiCatalogue& c = search_fixture();
  // The query is prepared once and then used for both calls, with and without a group.
  const auto q = qm_core::model::catalog::emoji_query("heart");
  std::vector<std::pair<std::string, std::size_t>> all, symbols;
  for (const auto& m : c.matches(q, std::nullopt)) all.emplace_back(m.emoji->id, m.position);
  for (const auto& m : c.matches(q, std::string_view("symbols")))
    symbols.emplace_back(m.emoji->id, m.position);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_LT(all[0].second, all[1].second);
  // Going back through `entries()` proves that a position is a real index into the catalogue and
  // not a running number of the hit.
  for (const auto& [id, at] : all) EXPECT_EQ(c.entries()[at].emoji.id, id);
  // With a group the positions still count every entry of the catalogue.
  ASSERT_EQ(symbols.size(), 1u);
  // red-heart is the first entry of its group but keeps position 4. Were positions counted within
  // the group, it would be 0 and `group_of` below would answer for grinning-face.
  EXPECT_EQ(symbols[0].first, "red-heart");
  EXPECT_EQ(c.group_of(symbols[0].second), "symbols");
  // "ove" lies inside the keyword "love" but doesn't begin it, so `matches` holds to the same rule
  // about word starts as `search`.
  EXPECT_TRUE(c.matches(qm_core::model::catalog::emoji_query("ove"), std::nullopt).empty());
}

TEST(EmojiCatalogue, TonesOnlyWhereTheEmojiHasThem) {
  const auto catalogue = qm_core::logic::builtin_emoji();
  for (const char* id : {"waving-hand", "thumbs-up", "grinning-face", "red-heart"}) {
    SCOPED_TRACE(id);
    // The lookup gives a result that wraps a pointer: the first `*` opens the result, the second
    // follows the pointer to the entry. The assertion has to come before either of them.
    const auto found = qm_core::logic::emoji_lookup(catalogue, id);
    ASSERT_TRUE(found);
    qm_core::logic::EmojiSettings s;
    s.id = id;
    s.tone = SkinTone::dark;
    const auto checked = qm_core::logic::emoji_settings_check(catalogue, **found, s);
    // The expected outcome comes from the entry's own flag, so it follows the data: dark is
    // accepted for waving-hand, which has tones, and refused for grinning-face, which has none.
    EXPECT_EQ(checked.has_value(), (*found)->tones);
    if (!checked) {
      EXPECT_THAT(checked.error().message(), HasSubstr("has no skin tones"));
    }
  }
}

TEST(EmojiLooks, Schemas) {
  // Each value a string constant with its description, in the enumeration's order.
  auto consts = [](const nlohmann::json& schema) {
    // The generator may put the body under "$defs" and point to it with "$ref", or give it inline.
    // Taking the first definition is enough for a plain enumeration, which refers to no other
    // type.
    const nlohmann::json& body = schema.contains("$defs") && schema.contains("$ref")
                                     ? schema["$defs"].begin().value()
                                     : schema;
    std::vector<std::pair<std::string, std::string>> out;
    // `at` throws on a missing key, which fails the test, whereas `[]` on a constant JSON object
    // requires the key to exist.
    for (const auto& alt : body.at("oneOf")) {
      EXPECT_EQ(alt.at("type"), "string");
      out.emplace_back(alt.at("const"), alt.at("description"));
    }
    return std::pair{out, body.at("description").get<std::string>()};
  };
  using Values = std::vector<std::pair<std::string, std::string>>;
  // The descriptions are compared word for word and in order, so rewording a value's description
  // or reordering the enumeration changes the schema and has to be repeated here.
  EXPECT_EQ(consts(qm_core::rec::root_schema<EmojiLook>()),
            std::pair(Values{{"3d",
                              "The rendered 3D look (a 256 px picture: sharp up to about "
                              "256 px on screen)."},
                             {"color",
                              "The Color look: vector, sharp at any size, and the one "
                              "moving emoji are made from."}},
                      std::string("How an emoji is drawn.")));
  EXPECT_EQ(
      consts(qm_core::rec::root_schema<SkinTone>()),
      std::pair(Values{{"light", "Light."},
                       {"medium_light", "Medium-light."},
                       {"medium", "Medium."},
                       {"medium_dark", "Medium-dark."},
                       {"dark", "Dark."}},
                std::string("A skin tone (people and hands; the default is the yellow one).")));
  // The value is written "3d" in text, though its C++ name has to be `three_d`, as an identifier
  // can't begin with a digit. The match is exact, so "3D" is refused.
  EXPECT_EQ(qm_core::rec::from_text<EmojiLook>(R"("3d")"), EmojiLook::three_d);
  EXPECT_EQ(qm_core::rec::from_text<EmojiLook>(R"("3D")").has_value(), false);
  EXPECT_EQ(qm_core::rec::from_text<SkinTone>(R"("medium_light")"), SkinTone::medium_light);
}

TEST(EmojiAddresses, Parse) {
  struct Case {
    const char* text;
    std::optional<EmojiAddress> address;
  };
  // An address is the prefix, a look, a name and at most one tone, divided by slashes. A part that
  // is there but empty is an error and not the same as a part left out: without a tone the address
  // ends right after the name. "default" is no tone word either, so the plain emoji has just one
  // spelling.
  const Case cases[] = {
      {"qm:emoji/color/thumbs-up", EmojiAddress{EmojiLook::color, "thumbs-up", {}}},
      {"qm:emoji/3d/thumbs-up/dark", EmojiAddress{EmojiLook::three_d, "thumbs-up", SkinTone::dark}},
      {"qm:emoji/3d/x/medium_light", EmojiAddress{EmojiLook::three_d, "x", SkinTone::medium_light}},
      {"qm:emoji/color/thumbs-up/", {}},        // an empty tone
      {"qm:emoji/color/thumbs-up/dark/x", {}},  // more after the tone
      {"qm:emoji/color/thumbs-up/Dark", {}},
      {"qm:emoji/color/thumbs-up/default", {}},
      {"qm:emoji/COLOR/x", {}},
      {"qm:emoji/color/", {}},  // no name
      {"qm:emoji/color", {}},
      {"qm:emoji/", {}},
      {"qm:emoji", {}},
      {"qm:emoji/webp/x", {}},
      {"qm:emojis/color/x", {}},
      {"", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qm_core::catalog::emoji_address_parse(c.text), c.address) << c.text;
  // Each tone goes from its name to the value and back, which would catch two names mapped to one
  // value or a name spelled differently in the two directions.
  for (const char* tone : {"light", "medium_light", "medium", "medium_dark", "dark"}) {
    const auto t = qm_core::catalog::tone_from_name(tone);
    ASSERT_TRUE(t) << tone;
    EXPECT_EQ(qm_core::catalog::tone_text(*t), tone);
  }
  EXPECT_EQ(qm_core::catalog::tone_from_name("Light"), std::nullopt);
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// Compresses each text on its own and packs the results under their names, the form in which Color
// drawings and moving artwork are stored. 3D pictures are packed without this step.
std::string color_pack(const Entries& svgs) {
  Entries packed;
  for (const auto& [name, text] : svgs)
    packed.emplace_back(name, qm_core::catalog::brotli_pack(text));
  return qm_core::catalog::pack_emoji_entries(packed);
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the file can
// be read straight after. Opening it replaces what was there, and binary mode keeps compressed
// bytes from being altered as line ends.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh folder of this process under the test temp folder.
std::filesystem::path fresh_dir(const char* name) {
  // The name keeps the tests of one process apart, the process id keeps apart processes that run
  // at the same time.
  const auto dir = std::filesystem::path(testing::TempDir()) /
                   ("qm-" + std::string(name) + "-" + std::to_string(::getpid()));
  // Process ids come round again, so a folder left by an interrupted run may be in the way.
  // Removing one that doesn't exist is no error.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A toned drawing is stored under the name, a slash and the tone. thumbs-up has no toned entry on
// purpose, so that the missing tone can be tested. waving-hand/dark stays last because `LookPacks`
// cuts bytes off the end of the pack.
const Entries kColour = {{"thumbs-up", "<svg>up</svg>"},
                         {"waving-hand", "<svg>wave</svg>"},
                         {"waving-hand/dark", "<svg>wave dark</svg>"}};

TEST(EmojiArtwork, LookPacks) {
  const auto dir = fresh_dir("look-packs");
  write_file(dir / "color.qme", color_pack(kColour));
  // The escape `\x01` ends before the W, which is no hex digit. There is no zero byte in the
  // literal, so the string takes all of it.
  write_file(dir / "3d.qme", qm_core::catalog::pack_emoji_entries({{"thumbs-up", "RIFF\x01WEBP"}}));
  // The folder comes from a callback that refers to `dir`, so `dir` has to outlive the packs.
  // Being declared first, it is destroyed after them.
  const qm_core::catalog::LookPacks packs([&] { return dir; });
  struct Case {
    EmojiLook look;
    const char* name;
    std::optional<SkinTone> tone;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {EmojiLook::color, "thumbs-up", {}, "<svg>up</svg>"},
      {EmojiLook::color, "waving-hand", SkinTone::dark, "<svg>wave dark</svg>"},
      {EmojiLook::color, "waving-hand", {}, "<svg>wave</svg>"},
      {EmojiLook::color, "thumbs-up", SkinTone::dark, {}},  // no fallback to the plain emoji
      {EmojiLook::color, "fire", {}, {}},
      {EmojiLook::three_d, "thumbs-up", {}, "RIFF\x01WEBP"},  // stored as it is
      {EmojiLook::three_d, "waving-hand", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(packs.artwork(c.look, c.name, c.tone), c.bytes) << c.name;

  // The index stays from the first load; the pictures are read each time, so an entry the file no
  // longer holds gives nothing while the others still read.
  const std::string whole = color_pack(kColour);
  // The two bytes taken off belong to the picture stored last, waving-hand/dark, while thumbs-up
  // lies wholly before the cut. The cases above have already made `packs` load its index, which
  // this step depends on.
  write_file(dir / "color.qme", whole.substr(0, whole.size() - 2));
  EXPECT_EQ(packs.artwork(EmojiLook::color, "thumbs-up", {}), "<svg>up</svg>");
  EXPECT_EQ(packs.artwork(EmojiLook::color, "waving-hand", SkinTone::dark), std::nullopt);
  std::filesystem::remove_all(dir);
}

TEST(EmojiArtwork, MissingOrDamagedPacks) {
  const auto dir = fresh_dir("missing-packs");
  const qm_core::catalog::LookPacks packs([&] { return dir; });
  // No pack at the first request: one written later is not seen by these packs.
  EXPECT_EQ(packs.artwork(EmojiLook::color, "thumbs-up", {}), std::nullopt);
  write_file(dir / "color.qme", color_pack(kColour));
  EXPECT_EQ(packs.artwork(EmojiLook::color, "thumbs-up", {}), std::nullopt);
  // New packs over the same folder do find the entry, so the miss just before was remembered by
  // the older object and wasn't caused by the file.
  EXPECT_EQ(
      qm_core::catalog::LookPacks([&] { return dir; }).artwork(EmojiLook::color, "thumbs-up", {}),
      "<svg>up</svg>");

  // An index that reaches past the file: the whole pack is missing.
  std::string damaged = color_pack(kColour);
  // The rest of the pack is valid. 3D pictures are handed out as stored, without unpacking, so the
  // compressed bytes in here would not cause a miss by themselves: the empty result comes from the
  // index.
  damaged[8] = '\x7f';
  write_file(dir / "3d.qme", damaged);
  EXPECT_EQ(
      qm_core::catalog::LookPacks([&] { return dir; }).artwork(EmojiLook::three_d, "thumbs-up", {}),
      std::nullopt);
  std::filesystem::remove_all(dir);
}

// The process's own packs and folder (set once) are touched by this test only.
TEST(EmojiArtwork, ProcessFolderAndAddresses) {
  const auto dir = fresh_dir("emoji-folder");
  write_file(dir / "color.qme", color_pack(kColour));
  qm_core::catalog::set_emoji_dir(dir);
  qm_core::catalog::set_emoji_dir("/nowhere");  // the first folder stays
  EXPECT_EQ(qm_core::catalog::emoji_dir(), dir);
  // The look comes back with the bytes, which tells the caller whether it holds a drawing or a
  // picture.
  EXPECT_EQ(qm_core::catalog::emoji_address_artwork("qm:emoji/color/waving-hand/dark"),
            (std::pair<EmojiLook, std::string>{EmojiLook::color, "<svg>wave dark</svg>"}));
  EXPECT_EQ(qm_core::catalog::emoji_address_artwork("qm:emoji/color/waving-hand/x"), std::nullopt);
  // This address is well formed, unlike the one before it, but the folder holds no 3d.qme. Both
  // kinds of failure give the same empty result.
  EXPECT_EQ(qm_core::catalog::emoji_address_artwork("qm:emoji/3d/waving-hand"), std::nullopt);
  std::filesystem::remove_all(dir);
}

TEST(EmojiArtwork, MovingEmojiTexts) {
  const std::string pack = color_pack({{"waving-hand", "wave()"},
                                       {"waving-hand/dark", "wave('dark')"},
                                       {"grinning-face", "grin()"},
                                       {"ok-hand/light", "ok('light')"}});
  // The index is parsed apart from the pack and handed in next to it on each call, so the two have
  // to belong together.
  const auto index = qm_core::catalog::QmeIndex::parse(pack);
  ASSERT_TRUE(index);
  using qm_core::catalog::emoji_animation_for;
  struct Case {
    const char* name;
    std::optional<SkinTone> tone;
    std::optional<std::string> text;
  };
  // Here a missing tone falls back to the plain entry, which `LookPacks` doesn't do: waving-hand
  // in light gives "wave()". The fallback goes one way only, so ok-hand, stored just in light,
  // gives nothing when no tone is asked for.
  const Case cases[] = {
      {"waving-hand", SkinTone::dark, "wave('dark')"},
      {"waving-hand", SkinTone::light, "wave()"},  // no such tone: the plain entry
      {"waving-hand", {}, "wave()"},
      {"grinning-face", SkinTone::medium, "grin()"},
      {"ok-hand", {}, {}},  // only tone variants
      {"ok-hand", SkinTone::light, "ok('light')"},
      {"fire", {}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(emoji_animation_for(pack, &*index, c.name, c.tone), c.text) << c.name;
  // A null index stands for a pack that couldn't be read and gives no text, even for a name the
  // pack holds.
  EXPECT_EQ(emoji_animation_for(pack, nullptr, "waving-hand", {}), std::nullopt);
}

// The moving artwork carried in the program: an entry for every moving emoji and for each tone
// of one with tones, none for the others; each a JSON object with the emoji's Color look drawing
// and a motion the player page knows.
TEST(EmojiArtwork, BuiltInMovingArtwork) {
  using qm_core::catalog::emoji_animation_for;
  using qm_core::catalog::emoji_animation_text;
  // A motion added to the artwork has to be added here too, or each emoji that uses it fails
  // below.
  const std::set<std::string> motions = {"face", "beat", "wave",   "sway",  "hop",
                                         "flap", "swim", "wobble", "drive", "glow",
                                         "spin", "pop",  "tick",   "bob",   "flutter"};
  const char* const tones[] = {"light", "medium_light", "medium", "medium_dark", "dark"};
  std::size_t moving = 0;
  for (const auto& entry : qm_core::catalog::emoji_catalogue().entries()) {
    const auto& e = entry.emoji;
    SCOPED_TRACE(e.id);
    const auto text = emoji_animation_text(e.id);
    // Checked in both directions: a moving emoji without artwork fails, and so does artwork for
    // one that is marked as still.
    ASSERT_EQ(text.has_value(), entry.moving);
    if (!entry.moving) continue;
    ++moving;
    const auto art = nlohmann::json::parse(*text);
    const std::string svg = art.at("svg");
    EXPECT_TRUE(svg.starts_with("<svg ") && svg.ends_with("</svg>"));
    EXPECT_TRUE(motions.contains(art.at("motion").get<std::string>())) << art.at("motion");
    for (const char* tone : tones) {
      // This function takes the full stored name and has no fallback, so an emoji without tones
      // gives nothing here, where `emoji_animation_for` would give its plain entry.
      const auto toned = emoji_animation_text(e.id + "/" + tone);
      ASSERT_EQ(toned.has_value(), entry.tones) << tone;
      if (!toned) continue;
      const auto toned_art = nlohmann::json::parse(*toned);
      // A tone may change the drawing but not the way it moves.
      EXPECT_EQ(toned_art.at("motion"), art.at("motion"));
      EXPECT_NE(toned_art.at("svg"), art.at("svg")) << tone;
    }
  }
  // A lower bound, so that new moving emoji don't break the test. It also keeps the loop from
  // passing emptily if no entry were marked as moving.
  EXPECT_GT(moving, 600u);

  const auto svg_of = [](const char* name,
                         std::optional<SkinTone> tone) -> std::optional<std::string> {
    const auto text = emoji_animation_for(name, tone);
    if (!text) return std::nullopt;
    return nlohmann::json::parse(*text).at("svg").get<std::string>();
  };
  const auto plain_hand = svg_of("waving-hand", {});
  // Without this a missing plain drawing would let the next comparison pass, as an empty optional
  // differs from any drawing.
  ASSERT_TRUE(plain_hand);
  EXPECT_NE(svg_of("waving-hand", SkinTone::dark), plain_hand);
  // A tone given apart and a tone written into the name lead to the same stored entry.
  EXPECT_EQ(svg_of("waving-hand", SkinTone::dark), svg_of("waving-hand/dark", {}));
  // No tone entries: the plain one.
  EXPECT_EQ(svg_of("grinning-face", SkinTone::dark), svg_of("grinning-face", {}));
  EXPECT_EQ(svg_of("man", {}), std::nullopt);  // stays still
  EXPECT_EQ(svg_of("no-such-emoji", SkinTone::light), std::nullopt);

  // A page gets the artwork inside its script, every "</" of it written "<\/", or "{}" for an
  // emoji that doesn't move.
  const auto page = [](const char* emoji) {
    return qm_core::logic::build_code_page(qm_core::logic::CodeLibrary{},
                                           "<script>const art = {{@emoji}};</script>",
                                           {{"emoji", emoji}, {"tone", "dark"}}, 3);
  };
  const std::string hand = page("waving-hand");
  EXPECT_THAT(hand, HasSubstr("const art = {\"svg\":\"<svg xmlns="));
  EXPECT_THAT(hand, HasSubstr(",\"motion\":\"wave\"};"));
  // The search starts at the art, so closing tags the page may hold before it don't count.
  const std::size_t art = hand.find("const art = ");
  ASSERT_NE(art, std::string::npos);
  // A browser ends a script at the first "</script" it meets, even inside a string. The first "</"
  // after the art begins must therefore be the script's own end tag. In JavaScript "<\/" reads as
  // the same text as "</", so the drawing isn't changed by it.
  EXPECT_EQ(hand.find("</", art), hand.find("</script>", art)) << "the script ends inside the art";
  EXPECT_THAT(hand.substr(art), HasSubstr("<\\/svg>"));
  EXPECT_THAT(page("man"), HasSubstr("const art = {};"));
}

// The ids the earlier catalogue had still lead to an emoji: the same one under its new name, or
// the nearest one the set draws; every alias leads to a catalogue id, and no catalogue id is
// taken for an alias.
TEST(EmojiCatalogue, EarlierIdsResolveThroughTheirAliases) {
  using qm_core::catalog::emoji_alias;
  const auto& c = emoji_catalogue();
  const std::pair<const char*, const char*> renamed[] = {
      {"merperson", "person-merpeople"},  // named otherwise
      {"keycap-number-sign", "keycap-hashtag"},
      {"smiling-face-with-open-hands", "hugging-face"},
      {"flag-japan", "triangular-flag"},  // the set draws no country flags
      {"family-man-woman-boy", "busts-in-silhouette"},
      {"kiss-man-man", "kiss-mark"},
  };
  for (const auto& [old_id, now] : renamed) {
    EXPECT_EQ(emoji_alias(old_id), std::optional<std::string_view>(now)) << old_id;
    EXPECT_NE(c.find(now), nullptr) << now;
  }
  // An id that is current and one that is unknown both give nothing, so the alias table alone
  // can't tell them apart; the catalogue has to be asked as well.
  EXPECT_EQ(emoji_alias("grinning-face"), std::nullopt);
  EXPECT_EQ(emoji_alias("no-such-emoji"), std::nullopt);

  std::ifstream in(std::string(QM_TEST_SOURCE_DIR) + "/../catalog/data/emoji/aliases.json");
  const auto aliases = nlohmann::json::parse(in);
  // An empty or cut-down file would let the loop below pass with little or nothing checked.
  ASSERT_GT(aliases.size(), 300u);
  for (const auto& [old_id, now] : aliases.items()) {
    EXPECT_EQ(c.find(old_id), nullptr) << old_id << " is an id and an alias";
    // The target has to be a catalogue id, and by the line above no alias is one. So an alias
    // can't lead to another alias, and a single step is enough to resolve it.
    EXPECT_NE(c.find(now.get<std::string>()), nullptr) << old_id << " leads to no emoji";
    // The view refers to a temporary string that lives until the end of this statement, which is
    // long enough for the comparison but not for keeping.
    EXPECT_EQ(emoji_alias(old_id), std::optional<std::string_view>(now.get<std::string>()));
  }

  // A clip asked for by an old id shows the emoji it stands for.
  const auto found = qm_core::logic::emoji_lookup(qm_core::logic::builtin_emoji(), " merperson ");
  ASSERT_TRUE(found);
  // Both steps show in this one lookup: the spaces around " merperson " are trimmed, then the
  // alias leads to the current id.
  EXPECT_EQ((*found)->emoji.id, "person-merpeople");
}

}  // namespace
