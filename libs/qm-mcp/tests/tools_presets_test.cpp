// The Add panel's tools: the built-in catalogue listed, filtered and found; groups saved as
// presets (variables, file names, sounds left out); the presets folder listed with the brand
// kit's presets first; and a saved preset added back as one group in one undo step.
#include <algorithm>
#include <cstdint>
#include <map>
#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/catalog/template_records.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/project/brand.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "qm/mcp/tools/signatures.hpp"
#include "qm/mcp/tools/tool_calls.hpp"
#include "support/temp_env.hpp"
#include "tools/presets/presets.hpp"
#include "tools_support.hpp"

namespace tools_presets_test {

namespace fs = std::filesystem;
namespace presets = qm_mcp::presets;
namespace catalogue = qm_core::catalog::presets;
namespace model = qm_core::model;
using model::clip::Clip;
using model::clip::ClipKind;
using model::clip::TrackKind;
using model::project::Project;
using nlohmann::json;
using qm_core::Time;
using tools_support::first_json;

// The tool's answer object, or the error text as {"error": text}.
json call(qm_mcp::ToolHost& host, std::string_view name, json args = json::object()) {
  // Folds both outcomes into one JSON object, so a test can compare an answer or an error text in
  // one expression. Tests tell them apart by the "error" key.
  auto answer = qm_mcp::dispatch::run_tool(host, name, std::move(args));
  if (!answer) return json{{"error", answer.error()}};
  return first_json(*answer);
}

// Keeps the order of the entries, so comparing two of these lists checks order and duplicates as
// well. An entry without an id throws.
std::vector<std::string> ids_of(const json& entries) {
  std::vector<std::string> out;
  for (const json& e : entries) out.push_back(e.at("id").get<std::string>());
  return out;
}

// ---- The built-in catalogue ----

TEST(PresetsList, TheFullListOnRequestHoldsTheWholeCatalogueInOrderWithEveryMember) {
  qm_mcp::MemoryHost host;
  const json answer = call(host, "presets_list", {{"brief", false}});
  const auto all = catalogue::all();
  // An ASSERT, because the loop below indexes the answer by the catalogue's positions.
  ASSERT_EQ(answer.at("presets").size(), all.size());
  EXPECT_EQ(answer.at("saved"), "preset_list has the person's saved presets");
  // The full set of keys of a complete entry. The keys are compared as a set with this one, so an
  // extra member fails the test just as a missing one does.
  const std::set<std::string> members = {"id",    "name",     "tab",     "section",
                                         "group", "use_when", "seconds", "where",
                                         "needs", "values",   "sound",   "captions"};
  for (std::size_t i = 0; i < all.size(); ++i) {
    const json& e = answer["presets"][i];
    EXPECT_EQ(e.at("id"), all[i].id);
    std::set<std::string> keys;
    for (const auto& [k, v] : e.items()) keys.insert(k);
    EXPECT_EQ(keys, members) << all[i].id;
    // An item that needs nothing still has the key, with null as its value; the same goes for its
    // sound.
    EXPECT_EQ(e.at("needs").is_null(), !all[i].needs.has_value()) << all[i].id;
    EXPECT_EQ(e.at("sound").is_null(), !all[i].sound.has_value()) << all[i].id;
    EXPECT_EQ(e.at("values").size(), all[i].values.size()) << all[i].id;
  }
}

TEST(PresetsList, FiltersLowerCaseTheArgumentsAndCompareTabsAndSectionsExactly) {
  qm_mcp::MemoryHost host;
  const auto all = catalogue::all();
  // Filters the catalogue in its own order, so the expected ids also say in which order the tool
  // must list them.
  const auto expected = [&](auto keep) {
    std::vector<std::string> out;
    for (const auto& e : all)
      if (keep(e)) out.push_back(e.id);
    return out;
  };
  struct Case {
    const char* what;
    json args;
    std::vector<std::string> ids;
  };
  // A section is looked for within the tab, so "camera" under "text" finds nothing. Unknown names
  // give an empty list, not an error, and an argument of the wrong type is passed over as if it
  // weren't given.
  const std::vector<Case> cases = {
      {"tab in capitals", {{"tab", "TEXT"}}, expected([](auto& e) { return e.tab == "text"; })},
      {"tab and section", {{"tab", "effects"}, {"section", "Presenter"}}, expected([](auto& e) {
         return e.tab == "effects" && e.section == "presenter";
       })},
      {"a section of another tab", {{"tab", "text"}, {"section", "camera"}}, {}},
      {"an unknown tab", {{"tab", "sounds"}}, {}},
      {"a query in capitals finds the lower-case id", {{"query", "TEXT.CHROME"}}, {"text.chrome"}},
      {"a tag", {{"query", "material"}}, expected([](auto& e) {
         return std::find(e.tags.begin(), e.tags.end(), "material") != e.tags.end() ||
                e.id.find("material") != std::string::npos ||
                e.use_when.find("material") != std::string::npos;
       })},
      {"a number is no filter", {{"tab", 5}}, expected([](auto&) { return true; })},
  };
  for (const Case& c : cases) {
    json args = c.args;
    // Asks for full entries, because the default could answer just a first page and the comparison
    // needs the complete list.
    args["brief"] = false;
    const json answer = call(host, "presets_list", args);
    EXPECT_EQ(ids_of(answer.at("presets")), c.ids) << c.what;
  }
  // The tag query found something, so that case really tested the tags.
  EXPECT_FALSE(cases[5].ids.empty());
}

// Pages walk the filtered list in order and meet at the seams; the brief rows are the full
// entries cut down to six members.
TEST(PresetsList, PagesAndBriefRowsCoverTheFilteredListOnce) {
  qm_mcp::MemoryHost host;
  const json whole = call(host, "presets_list", {{"tab", "text"}, {"brief", false}});
  const std::vector<std::string> want = ids_of(whole.at("presets"));
  // More than one page of 7 is needed, or the walk below wouldn't cross a seam.
  ASSERT_GT(want.size(), 7u);
  // Asked for full entries without a page, the answer is the bare list: no total and no offset to
  // go on from.
  EXPECT_FALSE(whole.contains("total"));
  EXPECT_FALSE(whole.contains("next_offset"));

  std::vector<std::string> paged;
  // Holds whatever the last page gave as its next offset and is passed back unchanged; null marks
  // the end.
  json next = 0;
  int pages = 0;
  // The limit of 1000 pages ends the test if the tool kept naming a next page for ever.
  while (!next.is_null() && pages < 1000) {
    const json page = call(host, "presets_list",
                           {{"tab", "text"}, {"offset", next}, {"limit", 7}, {"brief", true}});
    // The total counts the filtered list, not the rows of this page, so it is the same on page
    // after page.
    EXPECT_EQ(page.at("total"), want.size());
    EXPECT_LE(page.at("presets").size(), 7u);
    for (const json& row : page.at("presets")) {
      // Six members and the six names below together mean that nothing else is in the row.
      EXPECT_EQ(row.size(), 6u) << row.dump();
      for (const char* key : {"id", "name", "tab", "section", "use_when", "seconds"})
        EXPECT_TRUE(row.contains(key)) << key;
    }
    const auto ids = ids_of(page.at("presets"));
    paged.insert(paged.end(), ids.begin(), ids.end());
    next = page.at("next_offset");
    ++pages;
  }
  EXPECT_EQ(paged, want);
  // Division rounded up: 15 items give (15 + 6) / 7 = 3 pages, 14 give 20 / 7 = 2. A list that
  // fills its last page exactly must therefore end with null there and not offer an empty extra
  // page.
  EXPECT_EQ(pages, static_cast<int>((want.size() + 6) / 7));

  const json& first = whole.at("presets").at(0);
  const json brief = call(host, "presets_list", {{"tab", "text"}, {"brief", true}, {"limit", 1}});
  // Goes over the brief row's members and looks them up in the full entry, so brief values must be
  // the same and not shortened.
  for (const auto& [key, value] : brief.at("presets").at(0).items())
    EXPECT_EQ(value, first.at(key));

  struct Case {
    const char* what;
    json args;
    std::size_t rows;
    json next;
  };
  // An offset of -3 counts as 0, so with a limit of 2 the next page starts at 2. A limit of 0
  // gives no rows and leaves the next offset at 0. A limit of 2.5 is passed over, so the whole tab
  // comes back.
  const std::vector<Case> cases = {
      {"past the end", {{"offset", want.size() + 5}}, 0, nullptr},
      {"a negative offset starts at the top", {{"offset", -3}, {"limit", 2}}, 2, 2},
      {"no room", {{"limit", 0}}, 0, 0},
      {"a fraction is no limit",
       {{"limit", 2.5}, {"offset", 0}, {"brief", false}},
       want.size(),
       nullptr},
  };
  for (const Case& c : cases) {
    json args = c.args;
    // Set here for all the cases, since the expected counts are those of the "text" tab.
    args["tab"] = "text";
    const json page = call(host, "presets_list", args);
    EXPECT_EQ(page.at("presets").size(), c.rows) << c.what;
    EXPECT_EQ(page.at("next_offset"), c.next) << c.what;
  }
}

// Asked for nothing in particular, the answer stays small: full entries when they fit, else
// brief rows a page at a time (each page under 40 KB, saying how to go on), and the pages
// walk the whole list once.
TEST(PresetsList, ByDefaultTheAnswerIsSmallAndItsPagesCoverTheList) {
  qm_mcp::MemoryHost host;
  const std::string signature =
      qm_mcp::signatures::tool_signature({{"name", "presets_list"}}, false).text;
  // Takes the text from the last "Promise<" on, the type of the answer, so that argument names
  // earlier in the signature can't satisfy the check. If there were no such text, substr would
  // throw.
  const std::string answer_type = signature.substr(signature.rfind("Promise<"));
  const auto all = catalogue::all();
  std::vector<std::string> seen;
  json next = 0;
  int pages = 0;
  while (!next.is_null() && pages < 100) {
    // The first call has no arguments at all, to test the default. Later ones give an offset and
    // nothing else, as the note on the page tells its reader to do.
    const json args = pages == 0 ? json::object() : json{{"offset", next}};
    const json page = call(host, "presets_list", args);
    // Measured on the answer written without indentation, in bytes.
    EXPECT_LT(page.dump().size(), 40'000u);
    EXPECT_EQ(page.at("total"), all.size());
    EXPECT_EQ(page.at("saved"), "preset_list has the person's saved presets");
    // A script reads the answer by the code-mode signature: it names every key a page has.
    for (const auto& [key, value] : page.items())
      EXPECT_TRUE(answer_type.contains(" " + key + ":") || answer_type.contains(" " + key + "?:"))
          << key << " is not in " << answer_type;
    for (const json& row : page.at("presets")) EXPECT_EQ(row.size(), 6u) << row.dump();
    const auto ids = ids_of(page.at("presets"));
    seen.insert(seen.end(), ids.begin(), ids.end());
    next = page.at("next_offset");
    // The last page has nothing to go on to, so its note leaves out the part about the offset.
    const std::string more =
        next.is_null() ? std::string() : "; offset " + next.dump() + " gives the next page";
    // The note's counts are the rows of this page and the whole catalogue. It is compared word for
    // word, so a change of its wording has to be made here as well.
    EXPECT_EQ(page.at("note"), "Brief rows, " + std::to_string(ids.size()) + " of " +
                                   std::to_string(all.size()) +
                                   ": presets_find {name} gives an item's full entry with its "
                                   "values, or brief: false gives full entries" +
                                   more + ". Narrow with tab, section or query.");
    ++pages;
  }
  // The pages joined together equal the full list in order, so nothing is lost or repeated where
  // two pages meet.
  EXPECT_EQ(seen, ids_of(call(host, "presets_list", {{"brief", false}}).at("presets")));
  // Shows that the default really was split up; a single page would leave the seams untested.
  EXPECT_GT(pages, 1);

  // A query that finds a few items answers their full entries, with no page or note.
  const json few = call(host, "presets_list", {{"query", "text.chrome"}});
  ASSERT_EQ(few.at("presets").size(), 1u);
  EXPECT_TRUE(few["presets"][0].contains("values"));
  EXPECT_FALSE(few.contains("note"));
  EXPECT_FALSE(few.contains("next_offset"));
}

// Items that need the person cut out send agents to person_prepare, which the server offers.
TEST(PresetsList, DescriptionSendsAgentsToTheCutOutToolTheServerOffers) {
  const json listed = qm_mcp::dispatch::tools_list();
  std::set<std::string> names;
  std::string description;
  // One pass collects the names of the tools and picks out the description to check.
  for (const json& tool : listed.at("tools")) {
    names.insert(tool.at("name").get<std::string>());
    if (tool.at("name") == "presets_list") description = tool.at("description").get<std::string>();
  }
  // The description may send an agent to this tool just because the server lists it, so both are
  // checked against the same listing.
  EXPECT_TRUE(names.contains("person_prepare"));
  EXPECT_NE(description.find("`needs` (person: run person_prepare on the video first)"),
            std::string::npos)
      << description;
  // The description must tell what to do first, not say that something can't be done.
  EXPECT_EQ(description.find("can't"), std::string::npos) << description;
}

TEST(PresetsList, QueryMeetsIdsAndTagsAsStored) {
  // The entry has capitals in its name, its use-when text and its tag, but not in its id, to show
  // which of them are lowered before comparing.
  catalogue::PresetEntry shouty;
  shouty.id = "text.loud";
  shouty.name = "Loud Words";
  shouty.use_when = "When It Matters";
  shouty.tags = {"BIG"};
  struct Case {
    std::optional<std::string> query;
    bool matches;
  };
  // matches_query takes the query as it is given. Name and use-when text are lowered for the
  // comparison, tags aren't, so "big" misses the tag "BIG". With no query at all, an entry
  // matches.
  for (const Case& c : std::vector<Case>{{std::nullopt, true},
                                         {"loud", true},          // id, and the lowered name
                                         {"words", true},         // the lowered name
                                         {"it matters", true},    // the lowered use-when text
                                         {"big", false},          // the tag keeps its capitals
                                         {"BIG", true},
                                         {"text.l", true},
                                         {"quiet", false}})
    EXPECT_EQ(presets::matches_query(shouty, c.query), c.matches) << c.query.value_or("none");
}

TEST(PresetsFind, ById_ByName_ThenTheClosestFew) {
  qm_mcp::MemoryHost host;
  const auto all = catalogue::all();
  // An exact id or a whole name answers with the entry itself, and capitals in the argument make
  // no difference. The "closest" list is for names that hit neither.
  EXPECT_EQ(call(host, "presets_find", {{"name", "text.chrome"}}).at("name"), "Chrome");
  EXPECT_EQ(call(host, "presets_find", {{"name", "CHROME"}}).at("id"), "text.chrome");
  // Two entries share the name: the first in the catalogue answers.
  EXPECT_EQ(call(host, "presets_find", {{"name", "classic stack"}}).at("id"),
            "text.product.classic_stack");

  // Without a name there is nothing to compare, so the first eight of the catalogue are expected,
  // cut down to id and name.
  std::vector<json> first_eight;
  for (std::size_t i = 0; i < 8 && i < all.size(); ++i)
    first_eight.push_back(json{{"id", all[i].id}, {"name", all[i].name}});
  EXPECT_EQ(call(host, "presets_find"), (json{{"closest", first_eight}}));
  // A name that resembles nothing gives an empty list and not an error.
  EXPECT_EQ(call(host, "presets_find", {{"name", "zzqx nothing"}}),
            (json{{"closest", json::array()}}));

  // "Stack" is part of several names but not the whole of one, so a list comes back.
  const json near = call(host, "presets_find", {{"name", "Stack"}});
  ASSERT_TRUE(near.contains("closest"));
  EXPECT_LE(near["closest"].size(), 8u);
  for (const json& e : near["closest"]) {
    const std::string name = e.at("name");
    // The names come with their capitals, so they are lowered here before looking for the word in
    // them.
    std::string lowered = name;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), ::tolower);
    EXPECT_NE(lowered.find("stack"), std::string::npos) << name;
  }
}

TEST(PresetsFind, ClosestNeverGivesMoreThanEight) {
  // Twelve entries, all with "card" in id and name, so that the limit of eight has something to
  // cut off.
  std::vector<catalogue::PresetEntry> entries(12);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].id = "text.card_" + std::to_string(i);
    entries[i].name = "Card " + std::to_string(i);
  }
  EXPECT_EQ(presets::closest(entries, "card").size(), 8u);
  // "text.card_1" is also the beginning of "text.card_10" and "text.card_11": a part of an id is
  // enough for a match, which makes three.
  EXPECT_EQ(presets::closest(entries, "text.card_1").size(), 3u);  // 1, 10, 11
  EXPECT_TRUE(presets::closest(entries, "CARD").empty());           // callers lower-case it
}

TEST(ChoiceRows, PersonBudgetSkipsWithoutCountingAndMarksWhatNeedsPreparing) {
  const auto entry = [](std::string id, std::optional<std::string> needs) {
    catalogue::PresetEntry e;
    e.id = std::move(id);
    e.name = "N " + e.id;
    e.use_when = "W " + e.id;
    e.needs = std::move(needs);
    return e;
  };
  // One entry that needs the person cut out, one that needs the face and two that need nothing, in
  // an order that puts the skipped one between others.
  const std::vector<catalogue::PresetEntry> entries = {
      entry("a", std::nullopt), entry("p", "person"), entry("f", "face"), entry("b", std::nullopt)};
  // The rows are made from pointers, so the entries must stay where they are while the lambdas
  // run; the list is const and isn't changed after this.
  std::vector<const catalogue::PresetEntry*> order;
  for (const auto& e : entries) order.push_back(&e);
  const auto fill = [](const catalogue::PresetEntry& e) { return json{{"title", e.id}}; };
  const auto rows_for = [&](std::size_t wanted, std::int64_t budget) {
    std::vector<json> rows = {json{{"id", "mine"}}};  // the caller's own row stays first
    presets::choice_rows(rows, order, wanted, budget, fill);
    return rows;
  };

  // At 500'000 the "person" entry is passed over. As it doesn't count towards the three wanted,
  // the row after "f" is still "b": the caller's row, "a", "f" and "b" make four.
  auto tight = rows_for(3, 500'000);
  ASSERT_EQ(tight.size(), 4u);
  EXPECT_EQ(tight[0], (json{{"id", "mine"}}));
  EXPECT_EQ(tight[1],
            (json{{"id", "a"}, {"name", "N a"}, {"use_when", "W a"}, {"fill", {{"title", "a"}}}}));
  EXPECT_EQ(tight[2].at("id"), "f");  // "p" skipped and not counted
  // The entry that needs the face also asks for person_prepare first, but it isn't held back by
  // the budget and carries no cost mark.
  EXPECT_EQ(tight[2].at("first"), "person_prepare");
  EXPECT_FALSE(tight[2].contains("cost"));
  EXPECT_EQ(tight[3].at("id"), "b");

  // One more than in the tight case is enough for "p" to be taken, now with its cost marked. Two
  // wanted rows are filled by "a" and "p", so "f" isn't reached.
  auto roomy = rows_for(2, 500'001);
  ASSERT_EQ(roomy.size(), 3u);
  EXPECT_EQ(roomy[2].at("id"), "p");
  EXPECT_EQ(roomy[2].at("first"), "person_prepare");
  EXPECT_EQ(roomy[2].at("cost"), "heavy");

  // With nothing wanted the caller's row stays alone, however large the budget.
  EXPECT_EQ(rows_for(0, 10'000'000).size(), 1u);
}

// ---- Saved presets ----

// A project with a lower third: a group "Lower third" whose sub-group "Card" holds two texts, a
// big panel and a small accent; another text outside; two sound effects near it.
struct LowerThird {
  qm_core::GroupId group = qm_core::GroupId::random();
  qm_core::GroupId card = qm_core::GroupId::random();
  Clip name_text, role_text, panel, accent, outside, whoosh, late_ding, music;
  Project project;

  // Text layers last 3 s from the given start. Their size of 0.3 by 0.05 is an area of 0.015, well
  // below the panel's, which matters where the biggest layer is chosen.
  static Clip text_clip(std::string words, std::int64_t start) {
    Clip c = Clip::make(ClipKind::Title, TrackKind::Titles, Time{start}, Time{3'000'000});
    model::clip::TextContent t;
    t.text = std::move(words);
    t.color = "#FFFFFF";
    // The content is optional, so it is created first; then the variant is switched to text.
    c.content = model::clip::ClipContent{};
    c.content->emplace<model::clip::TextContent>(std::move(t));
    c.transform.width = 0.3f;
    c.transform.height = 0.05f;
    return c;
  }
  // Shapes start at 1 s and last 3 s. The size is left to the caller, because which shape is
  // biggest decides what a colour variable of the sub-group sets.
  static Clip shape_clip(std::string fill, float w, float h) {
    Clip c = Clip::make(ClipKind::Shape, TrackKind::Shapes, Time{1'000'000}, Time{3'000'000});
    model::clip::ShapeContent s;
    s.fill = std::move(fill);
    c.content = model::clip::ClipContent{};
    c.content->emplace<model::clip::ShapeContent>(std::move(s));
    c.transform.width = w;
    c.transform.height = h;
    return c;
  }
  // Puts a clip into the group and its sub-group "Card" in one go. Since members join both, group
  // and card have the same layers, which explains why the two count alike in the tests.
  void join(Clip& c) {
    c.group.emplace();
    c.group->id = group;
    c.group->name = "Lower third";
    c.group->parts = {{card, "Card"}};
  }

  LowerThird() {
    // The name runs from 1 s to 4 s and the role from 1.5 s to 4.5 s, so the group covers 1 s to
    // 4.5 s, a length of 3.5 s.
    name_text = text_clip("Tamsin", 1'000'000);
    role_text = text_clip("Founder", 1'500'000);
    // The panel's area is 0.6 x 0.2 = 0.12 and the accent's 0.05 x 0.2 = 0.01, so the panel is the
    // biggest layer of the card.
    panel = shape_clip("#112233", 0.6f, 0.2f);
    accent = shape_clip("#FF0000", 0.05f, 0.2f);
    for (Clip* c : {&name_text, &role_text, &panel, &accent}) join(*c);
    // Clips that play at the same time on one track get lanes of their own: the two texts use 1
    // and 2, the accent lies on 1 and the panel on the default lane.
    name_text.lane_index = 1;
    role_text.lane_index = 2;
    accent.lane_index = 1;
    outside = text_clip("Elsewhere", 0);
    // The whoosh runs from 3.5 s to 4.5 s, inside the group's time. The ding starts at 4.5 s, the
    // very moment the group ends, to test that edge.
    whoosh = Clip::make(ClipKind::SoundEffect, TrackKind::SoundEffects, Time{3'500'000},
                        Time{1'000'000});
    late_ding =
        Clip::make(ClipKind::SoundEffect, TrackKind::SoundEffects, Time{4'500'000}, Time{500'000});
    music = Clip::make(ClipKind::Music, TrackKind::Music, Time{0}, Time{9'000'000});
    // The project gets copies of the clips. Tests use the members here for their ids; changing a
    // member later doesn't change the project, so joining and lanes come before this line.
    project = tools_support::project_with(
        {outside, name_text, role_text, panel, accent, whoosh, late_ding, music});
  }
};

// Gives each test a presets folder of its own through QM_PRESETS_DIR, inside a temporary folder,
// and a fresh lower third to save from.
class SavedPresets : public ::testing::Test {
 protected:
  qm_mcp_test::TempDir dir;
  qm_mcp_test::EnvGuard env{"QM_PRESETS_DIR"};
  // Just a path: the folder isn't made here, so tests can see what happens before it exists. It is
  // built from the temporary folder, which must therefore be declared above it.
  fs::path folder = dir.path() / "Presets";
  LowerThird fix;

  void SetUp() override { qm_mcp_test::EnvGuard::set("QM_PRESETS_DIR", folder.string()); }

  // A preset file written straight into the folder.
  void write_preset(const fs::path& file, std::string name, std::vector<Clip> clips = {}) {
    // Goes around preset_save, so a test can choose file names that the tool itself wouldn't
    // write. Without clips it is still a preset that reads.
    presets::Preset p;
    p.name = std::move(name);
    p.clips = std::move(clips);
    fs::create_directories(file.parent_path());
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before a tool reads it.
    std::ofstream(file) << qm_core::rec::to_text(p, qm_core::rec::Style::pretty);
  }
  std::vector<std::string> listed_names(qm_mcp::ToolHost& host) {
    std::vector<std::string> out;
    // Keeps the order in which the tool lists the presets, which is what the sorting test
    // compares.
    for (const json& p : call(host, "preset_list")) out.push_back(p.at("name"));
    return out;
  }
  std::vector<Clip> clips_of(qm_mcp::MemoryHost& host) {
    // Copies the clips out in the step, so a list taken before a call can be compared with one
    // taken after it.
    std::vector<Clip> out;
    (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      out = d.project().timeline.clips;
      return json(nullptr);
    });
    return out;
  }
};

TEST_F(SavedPresets, OnlyFilesEndingExactlyInJsonThatReadAsPresetsAreListed) {
  qm_mcp::MemoryHost host;
  // A presets folder that doesn't exist yet counts as having no presets; it isn't an error.
  EXPECT_EQ(call(host, "preset_list"), json::array());  // no folder yet
  // This is the one file that should be listed. The names after it miss in different ways:
  // capitals, a further ending, another ending, and ".json" alone, which counts as a name without
  // an extension.
  write_preset(folder / "a.json", "Kept");
  write_preset(folder / "b.JSON", "Capitals");
  write_preset(folder / "c.json.bak", "Backup");
  write_preset(folder / "notes.txt", "Notes");
  write_preset(folder / ".json", "Hidden");
  // A folder with a fitting name must be passed over, not opened as a preset.
  fs::create_directories(folder / "d.json");
  // Two files with the right ending and the wrong contents: JSON that breaks off, and whole JSON
  // that isn't an object. Neither may spoil the listing of the good one.
  std::ofstream(folder / "broken.json") << "{\"name\": ";
  std::ofstream(folder / "other.json") << "[1, 2]";
  EXPECT_EQ(listed_names(host), std::vector<std::string>{"Kept"});

  // The per-entry step: a listing error gives nothing.
  EXPECT_FALSE(presets::saved_preset_from_entry(
      std::unexpected(std::make_error_code(std::errc::permission_denied)), folder));
}

TEST_F(SavedPresets, NamesSortInByteOrderAndTheBrandKitsComeFirst) {
  // The file names run against the order of the preset names, so a list sorted by file would come
  // out as "b", "A", "a" and fail.
  write_preset(folder / "1.json", "b");
  write_preset(folder / "2.json", "A");
  write_preset(folder / "3.json", "a");
  qm_mcp::MemoryHost plain(fix.project);
  // Capitals come before small letters in byte order, so "A" stands first and "a" before "b".
  EXPECT_EQ(listed_names(plain), (std::vector<std::string>{"A", "a", "b"}));

  Project branded = fix.project;
  branded.presentation.brand.emplace();
  branded.presentation.brand->name = "Acme";
  // Of the three favourites just the second is a preset's plain path. The last one has the path of
  // "a" behind "sfx:" and doesn't count, so "a" isn't marked as the brand's.
  branded.presentation.brand->favourites = {"music:bg/1", (folder / "1.json").string(),
                                            "sfx:" + (folder / "3.json").string()};
  qm_mcp::MemoryHost host(branded);
  const json listed = call(host, "preset_list");
  std::vector<std::pair<std::string, bool>> seen;
  for (const json& p : listed) seen.emplace_back(p.at("name"), p.at("in_brand"));
  // "b" moves ahead of both because it belongs to the brand kit; the others keep their byte order
  // after it.
  EXPECT_EQ(seen,
            (std::vector<std::pair<std::string, bool>>{{"b", true}, {"A", false}, {"a", false}}));
}

TEST_F(SavedPresets, SavedGroupRoundTripsThroughListAndAdd) {
  qm_mcp::MemoryHost host(fix.project);
  // The four variables pick their layers in different ways: "name", "role" and "fade" by clip ids,
  // "paint" by the sub-group's id. "fade" also names its field, as the kind number alone doesn't
  // mean opacity.
  const json saved =
      call(host, "preset_save",
           {{"group_id", fix.group.to_string()},
            {"name", "Speaker card"},
            {"use_when", "  Introducing someone  "},
            {"variables",
             {{{"name", "name"},
               {"kind", "text"},
               {"clip_ids", {fix.name_text.id.to_string()}},
               {"max", 30}},
              {{"name", "role"}, {"kind", "text"}, {"clip_ids", {fix.role_text.id.to_string()}}},
              {{"name", "paint"}, {"kind", "colour"}, {"group_id", fix.card.to_string()}},
              {{"name", "fade"},
               {"kind", "number"},
               {"field", "opacity"},
               {"clip_ids", {fix.panel.id.to_string()}}}}}});
  ASSERT_FALSE(saved.contains("error")) << saved.dump();
  // The preset's name becomes the file's name, and the answer gives the full path.
  EXPECT_EQ(saved.at("saved"), (folder / "Speaker card.json").string());
  EXPECT_TRUE(fs::exists(folder / "Speaker card.json"));
  EXPECT_EQ(saved.at("name"), "Speaker card");
  // The text outside, both sound effects and the music aren't in the group, so four of the
  // project's eight clips are saved.
  EXPECT_EQ(saved.at("layers"), 4);
  EXPECT_EQ(saved.at("parts"), (json::array({{{"name", "Card"}, {"depth", 1}, {"layers", 4}}})));
  // The answer tells how many layers each variable reaches, so a caller sees when a choice by
  // group narrowed to fewer layers than it holds.
  EXPECT_EQ(saved.at("variables"),
            (json::array({{{"name", "name"}, {"kind", "text"}, {"layers", 1}},
                          {{"name", "role"}, {"kind", "text"}, {"layers", 1}},
                          // the panel, the card's biggest layer, only: texts and accent differ
                          {{"name", "paint"}, {"kind", "colour"}, {"layers", 1}},
                          {{"name", "fade"}, {"kind", "number"}, {"layers", 1}}})));
  // The whoosh plays during the group (1 s to 4.5 s); the ding starts as it ends; music never
  // counts.
  EXPECT_EQ(saved.at("sounds_left_out"), json::array({fix.whoosh.id.to_string()}));
  EXPECT_EQ(saved.at("note"),
            "Sound effects play with this group but aren't in it, so they weren't saved. To keep "
            "them, add them with clip_group_add and save again.");

  const json listed = call(host, "preset_list");
  ASSERT_EQ(listed.size(), 1u);
  const json& summary = listed[0];
  // The spaces around the text were trimmed when saving.
  EXPECT_EQ(summary.at("use_when"), "Introducing someone");
  // In the project the group runs from 1 s to 4.5 s. In the preset its first layer is moved to 0,
  // so the role runs from 0.5 s to 3.5 s and the length is 3.5 s.
  EXPECT_EQ(summary.at("duration_us"), 3'500'000);  // clips from 0 to the role's end at 3.5 s
  EXPECT_EQ(summary.at("layers"), 4);
  EXPECT_EQ(summary.at("in_brand"), false);
  const json& vars = summary.at("variables");
  // No label was given, so the name stands in for it. The value is the text that the layer had
  // when it was saved, which serves as the default.
  EXPECT_EQ(vars[0], (json{{"name", "name"},
                           {"label", "name"},
                           {"kind", "text"},
                           {"value", "Tamsin"},
                           {"max", 30},
                           {"optional", false},
                           {"range", nullptr},
                           {"options", json::array()}}));
  EXPECT_EQ(vars[2].at("value"), "#112233");
  // A number variable on opacity gets its range from the field when none is given.
  EXPECT_EQ(vars[3].at("range"), json::array({0.0, 100.0}));
  EXPECT_EQ(vars[3].at("max"), nullptr);

  const auto before = clips_of(host).size();
  // The name is found whatever its capitals. The value for "nobody" belongs to no variable of the
  // preset and is passed over without an error.
  const json added = call(host, "preset_add",
                          {{"name", "SPEAKER CARD"},
                           {"values", {{"name", "Ada"}, {"paint", "#00FF00"}, {"nobody", "x"}}},
                           {"start", 7'000'000}});
  ASSERT_FALSE(added.contains("error")) << added.dump();
  EXPECT_EQ(added.at("ok"), true);
  ASSERT_EQ(added.at("added_clip_ids").size(), 4u);
  const auto after = clips_of(host);
  EXPECT_EQ(after.size(), before + 4);
  std::vector<std::string> words, fills;
  // Starts at the largest value, so the first added clip replaces it.
  std::int64_t first_start = INT64_MAX;
  for (const Clip& c : after) {
    const std::string id = c.id.to_string();
    // The project still has the originals that the preset was saved from; they are skipped, so
    // just the new copies are looked at.
    if (std::find(added["added_clip_ids"].begin(), added["added_clip_ids"].end(), id) ==
        added["added_clip_ids"].end())
      continue;
    first_start = std::min(first_start, c.start.us);
    ASSERT_TRUE(c.group.has_value());
    // The mark tells which preset the copy came from. It uses the preset's stored name, not the
    // capitals typed in the call.
    EXPECT_EQ(c.group->copy_of, "preset:Speaker card");
    // The preset's layers have content, so it can be taken out of its optional here; get_if then
    // gives null for the kind that doesn't fit.
    if (const auto* t = std::get_if<model::clip::TextContent>(&*c.content))
      words.push_back(t->text);
    if (const auto* s = std::get_if<model::clip::ShapeContent>(&*c.content))
      fills.push_back(s->fill.value_or(""));
  }
  // Sorted because the test doesn't care about the order in which the layers were added.
  std::sort(words.begin(), words.end());
  std::sort(fills.begin(), fills.end());
  // "Ada" took the place of "Tamsin", while the role had no value given and kept its saved text.
  // Likewise the panel is green and the accent still red.
  EXPECT_EQ(words, (std::vector<std::string>{"Ada", "Founder"}));
  EXPECT_EQ(fills, (std::vector<std::string>{"#00FF00", "#FF0000"}));
  // The start is that of the earliest layer: the panel lands at 7 s and the role, 0.5 s behind it,
  // at 7.5 s.
  EXPECT_EQ(first_start, 7'000'000);

  // One undo step takes the whole preset back out.
  ASSERT_FALSE(call(host, "history_undo").contains("error"));
  // A single undo has to bring the count back; if the layers went in as several steps, some would
  // remain.
  EXPECT_EQ(clips_of(host).size(), before);
}

TEST_F(SavedPresets, AddRefusesWhatItCannotReadAndChangesNothing) {
  qm_mcp::MemoryHost host(fix.project);
  // With nothing saved the list in the message is empty, but the message keeps its form.
  EXPECT_EQ(call(host, "preset_add", {{"name", "Card"}}).at("error"),
            "no preset named \"Card\" (saved: )");
  ASSERT_FALSE(
      call(host, "preset_save",
           {{"group_id", fix.group.to_string()},
            {"name", "Card"},
            {"variables",
             {{{"name", "paint"}, {"kind", "colour"}, {"clip_ids", {fix.panel.id.to_string()}}}}}})
          .contains("error"));
  // A second preset, so the list of saved names has an order and a comma to check.
  write_preset(folder / "x.json", "Zed");
  const auto before = clips_of(host);
  struct Case {
    const char* what;
    json args;
    std::string error;
  };
  // Finding a preset ignores capitals but nothing else: "card" is found, while "Cards" and " Card"
  // aren't. A colour without its # is refused by the variable's name, before a layer is added.
  const std::vector<Case> cases = {
      {"no name", {{"values", json::object()}}, "name is required"},
      {"a name that isn't text", {{"name", 5}}, "name is required"},
      {"an unknown name", {{"name", "Cards"}}, "no preset named \"Cards\" (saved: Card, Zed)"},
      {"a name with spaces around",
       {{"name", " Card"}},
       "no preset named \" Card\" (saved: Card, Zed)"},
      {"a colour without #",
       {{"name", "card"}, {"values", {{"paint", "00FF00"}}}},
       "\"paint\" needs a colour like #4F7CFF"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(call(host, "preset_add", c.args).value("error", ""), c.error) << c.what;
  // Values of a kind that doesn't read, then a list and a bare text where an object belongs. Just
  // the beginning of the message is checked, because the rest depends on what the reader found.
  for (const json& bad : {json{{"paint", 64}}, json{{"paint", nullptr}}, json{{"paint", true}},
                          json::array({"#00FF00"}), json("#00FF00")}) {
    const std::string error =
        call(host, "preset_add", {{"name", "Card"}, {"values", bad}}).value("error", "");
    EXPECT_TRUE(error.starts_with("values: ")) << bad.dump() << " -> " << error;
  }
  // One comparison after all the refusals: if one of them had added or changed a clip, the lists
  // would differ.
  EXPECT_EQ(clips_of(host), before);
}

TEST_F(SavedPresets, StartsThatAreNotWholeAndNotNegativeAddAtZero) {
  qm_mcp::MemoryHost host(fix.project);
  // Saves by the id of the sub-group, which preset_save takes just as it takes a group's.
  ASSERT_FALSE(call(host, "preset_save", {{"group_id", fix.card.to_string()}, {"name", "Card"}})
                   .contains("error"));
  // A negative number, a fraction, a text and null: none of them is an error here, they count as
  // no start given.
  for (const json& start : {json(-5), json(2.5), json("100"), json(nullptr)}) {
    const json added = call(host, "preset_add", {{"name", "Card"}, {"start", start}});
    ASSERT_FALSE(added.contains("error")) << added.dump();
    // Copies pile up in the host from round to round, so the earliest start is taken over the ids
    // of the latest answer and not over the whole timeline.
    std::int64_t first = INT64_MAX;
    for (const Clip& c : clips_of(host))
      for (const json& id : added["added_clip_ids"])
        if (c.id.to_string() == id) first = std::min(first, c.start.us);
    EXPECT_EQ(first, 0) << start.dump();
  }
}

TEST_F(SavedPresets, AddReusesTheProjectsEntryForAFileItAlreadyHolds) {
  const fs::path file = dir.path() / "logo.png";
  // The bytes are no picture. Adding the preset works all the same, so an entry that is already
  // described doesn't need its file to be readable as an image.
  std::ofstream(file) << "not really a picture";
  model::media::MediaRef project_entry;
  project_entry.id = qm_core::MediaId::random();
  project_entry.path = file.string();
  project_entry.kind = model::media::MediaKind::image;
  Project p = fix.project;
  p.media.push_back(project_entry);

  // The preset's own entry for the same file, under another id.
  model::media::MediaRef own = project_entry;
  // Same path, different id: the state after a preset was made in one project and is added to
  // another that uses the same file.
  own.id = qm_core::MediaId::random();
  Clip logo = Clip::make(ClipKind::Image, TrackKind::Images, Time{0}, Time{2'000'000});
  logo.media_id = own.id;
  presets::Preset preset;
  preset.name = "Logo";
  // The preset is put together by hand and written as a file, which keeps the two ids under the
  // test's control.
  preset.clips = {logo};
  preset.media = {own};
  fs::create_directories(folder);
  std::ofstream(folder / "logo.json") << qm_core::rec::to_text(preset);

  qm_mcp::MemoryHost host(p);
  // The step alone: the project's entry in place of the preset's, a file it lacks kept as given.
  model::media::MediaRef elsewhere = own;
  elsewhere.id = qm_core::MediaId::random();
  elsewhere.path = (dir.path() / "other.png").string();
  // The entry without a match goes first, so the checks show that the answer keeps the order it
  // was given.
  const std::vector<model::media::MediaRef> brought{elsewhere, own};
  const auto reused = presets::reuse_project_media(host, brought);
  ASSERT_TRUE(reused.has_value()) << reused.error();
  ASSERT_EQ(reused->size(), 2u);
  // A file the project lacks keeps its entry, id included. The other is matched by its path and
  // comes back as the project's own.
  EXPECT_EQ((*reused)[0].id, elsewhere.id);
  EXPECT_EQ((*reused)[1].id, project_entry.id);

  const json added = call(host, "preset_add", {{"name", "logo"}});
  ASSERT_FALSE(added.contains("error")) << added.dump();
  std::size_t media_count = 0;
  std::optional<qm_core::MediaId> shown;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    media_count = d.project().media.size();
    // Finds the added clip by the id in the answer and notes which media entry it shows.
    for (const Clip& c : d.project().timeline.clips)
      if (c.id.to_string() == added["added_clip_ids"][0]) shown = c.media_id;
    return json(nullptr);
  });
  // Still one entry: the preset's own wasn't put in beside it.
  EXPECT_EQ(media_count, 1u);
  // The layer was saved with the preset's id, so it has to be pointed to the project's entry when
  // that one is used instead.
  EXPECT_EQ(shown, project_entry.id);

  // A media variable given a file that can't be probed names the file; nothing is added.
  model::preset::PresetVar picture;
  picture.name = "picture";
  picture.label = "Picture";
  picture.kind = model::preset::VarKind::Media;
  // The variable sets the media of the logo layer, which it names by the clip's id within the
  // preset.
  picture.targets = {{logo.id, model::preset::VarField::Media}};
  // Has to be optional for the last check, where a blank value is accepted.
  picture.optional = true;
  // The same preset object is changed and written under a second name; the file "logo.json" stays
  // as it was.
  preset.name = "Swappable";
  preset.variables = {picture};
  std::ofstream(folder / "swappable.json") << qm_core::rec::to_text(preset);
  const std::size_t clips_before = clips_of(host).size();
  const std::string missing = (dir.path() / "missing.png").string();
  const std::string error =
      call(host, "preset_add", {{"name", "Swappable"}, {"values", {{"picture", missing}}}})
          .value("error", "");
  // The message starts with the path that was given; the reason after it isn't compared.
  EXPECT_TRUE(error.starts_with(missing + ": ")) << error;
  EXPECT_EQ(clips_of(host).size(), clips_before);
  // Left blank, the designed picture stays.
  EXPECT_FALSE(call(host, "preset_add", {{"name", "Swappable"}, {"values", {{"picture", "  "}}}})
                   .contains("error"));
}

TEST_F(SavedPresets, SaveNamesItsFileFromThePresetName) {
  qm_mcp::MemoryHost host(fix.project);
  const std::string long_name(100, 'x');
  struct Case {
    const char* what;
    json name;
    std::string preset_name;
    std::string file;
  };
  // The cases share one folder and build on each other: the first takes "Lower third.json", so the
  // second gets " 2" and the third " 3". Changing their order changes the expected files.
  const std::vector<Case> cases = {
      {"no name: the group's", nullptr, "Lower third", "Lower third.json"},
      {"spaces only: the group's", "   ", "Lower third", "Lower third 2.json"},
      {"the same name again", "Lower third", "Lower third", "Lower third 3.json"},
      {"a long name", long_name, long_name, std::string(80, 'x') + ".json"},
      {"only dots", "...", "...", "Preset.json"},
      {"slashes", "a/b", "a/b", "a-b.json"},
  };
  for (const Case& c : cases) {
    json args = {{"group_id", fix.group.to_string()}};
    // Null stands for leaving the argument out, so that the first case really calls without a
    // name.
    if (!c.name.is_null()) args["name"] = c.name;
    const json saved = call(host, "preset_save", args);
    ASSERT_FALSE(saved.contains("error")) << c.what << saved.dump();
    EXPECT_EQ(saved.at("name"), c.preset_name) << c.what;
    EXPECT_EQ(saved.at("saved"), (folder / c.file).string()) << c.what;
    // A regular file, so "a/b" mustn't have turned into a folder "a" with a file in it.
    EXPECT_TRUE(fs::is_regular_file(folder / c.file)) << c.what;
  }
}

TEST_F(SavedPresets, SaveRefusesBadVariablesAndWritesNothing) {
  qm_mcp::MemoryHost host(fix.project);
  const std::string title = fix.name_text.id.to_string();
  // Wraps a list of variables into arguments that are otherwise good, so a refusal can just come
  // from the variables.
  const auto with = [&](json variables) {
    return json{
        {"group_id", fix.group.to_string()}, {"name", "Card"}, {"variables", std::move(variables)}};
  };
  // Good on its own; given twice it makes the case of two equal names.
  const json text_var = {{"name", "title"}, {"kind", "text"}, {"clip_ids", {title}}};
  struct Case {
    const char* what;
    json args;
    std::string error;
  };
  // Names are lowered before they are reported, so "Big_One" appears as "big_one". An id that
  // belongs to no layer and a layer without the field end in the same message, because either way
  // nothing is left for the variable to set.
  const std::vector<Case> cases = {
      {"no group id", {{"name", "Card"}}, "group_id is required"},
      {"a group id that isn't text", {{"group_id", 3}}, "group_id is required"},
      {"no such group", {{"group_id", "nope"}}, "no group or sub-group nope in the project"},
      {"a name starting with a digit",
       with({{{"name", "2nd"}, {"kind", "text"}, {"clip_ids", {title}}}}),
       "variable name \"2nd\": letters, digits and _ only"},
      {"a hyphen", with({{{"name", "title-text"}, {"kind", "text"}, {"clip_ids", {title}}}}),
       "variable name \"title-text\": letters, digits and _ only"},
      {"an empty name", with({{{"name", ""}, {"kind", "text"}, {"clip_ids", {title}}}}),
       "variable name \"\": letters, digits and _ only"},
      {"two of one name", with({text_var, text_var}), "two variables are named \"title\""},
      {"a field the kind can't set",
       with({{{"name", "Big_One"}, {"kind", "number"}, {"field", "color"}, {"clip_ids", {title}}}}),
       "variable \"big_one\": a number variable can't set color"},
      {"ids that name no layer",
       with({{{"name", "x"}, {"kind", "text"}, {"clip_ids", {"nobody"}}}}),
       "variable \"x\" sets nothing: no layer it targets has that property"},
      {"a layer without the field",
       with({{{"name", "x"}, {"kind", "text"}, {"clip_ids", {fix.panel.id.to_string()}}}}),
       "variable \"x\" sets nothing: no layer it targets has that property"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(call(host, "preset_save", c.args).value("error", ""), c.error) << c.what;
  // Shapes that can't be read as variables: a text instead of a list, a number in the list, an
  // entry without a name and an unknown kind. The prefix says which argument is meant.
  for (const json& bad : {json("title"), json::array({5}), json::array({{{"kind", "text"}}}),
                          json::array({{{"name", "x"}, {"kind", "words"}}})}) {
    const std::string error = call(host, "preset_save", with(bad)).value("error", "");
    EXPECT_TRUE(error.starts_with("variables: ")) << bad.dump() << " -> " << error;
  }
  // The folder may or may not exist after the refusals; what counts is that no file is in it.
  EXPECT_FALSE(fs::exists(folder) && !fs::is_empty(folder));
}

TEST_F(SavedPresets, AFolderThatCantBeMadeFailsTheSaveWithTheSystemsReason) {
  // A plain file stands where a folder is needed on the way to the presets folder, so making the
  // folder has to fail.
  std::ofstream(dir.path() / "taken") << "a file where the folder should be";
  // Overrides the path that SetUp put into the variable, and comes before the call that reads it.
  qm_mcp_test::EnvGuard::set("QM_PRESETS_DIR", (dir.path() / "taken" / "Presets").string());
  qm_mcp::MemoryHost host(fix.project);
  const json saved = call(host, "preset_save", {{"group_id", fix.group.to_string()}});
  ASSERT_TRUE(saved.contains("error")) << saved.dump();
  // The text is taken from the standard error code and not written out, so the test holds whatever
  // wording the system uses.
  EXPECT_EQ(saved["error"], std::make_error_code(std::errc::not_a_directory).message());
}

TEST_F(SavedPresets, SaveFillsInChoicesRangesAndOptionalByKind) {
  qm_mcp::MemoryHost host(fix.project);
  const std::string title = fix.name_text.id.to_string();
  // Variables given with gaps or with members that don't belong to their kind: "align" has no
  // field and no options, "font" has an incomplete list, and "words" has a range and options that
  // a text can't use.
  const json saved =
      call(host, "preset_save",
           {{"group_id", fix.group.to_string()},
            {"name", "Kinds"},
            {"variables",
             {{{"name", "align"}, {"kind", "choice"}, {"clip_ids", {title}}},
              {{"name", "font"},
               {"kind", "choice"},
               {"field", "align"},
               {"options", {"right"}},
               {"clip_ids", {title}}},
              {{"name", "size"}, {"kind", "number"}, {"clip_ids", {title}}},
              {{"name", "words"},
               {"kind", "text"},
               {"range", {1, 2}},
               {"options", {"a"}},
               {"clip_ids", {title}}},
              {{"name", "shown"}, {"kind", "toggle"}, {"clip_ids", {title}}},
              {{"name", "all_paint"},
               {"kind", "colour"},
               {"clip_ids", {fix.panel.id.to_string(), fix.accent.id.to_string()}}}}}});
  ASSERT_FALSE(saved.contains("error")) << saved.dump();
  const json listed = call(host, "preset_list");
  ASSERT_EQ(listed.size(), 1u);
  std::map<std::string, json> vars;
  // Put into a map by name, so the checks below don't depend on the order of the variables.
  for (const json& v : listed[0]["variables"]) vars[v["name"]] = v;
  const std::string align = vars["align"]["value"];
  // Without options a choice of alignment gets the complete list.
  EXPECT_EQ(vars["align"]["options"], (json::array({"left", "center", "right"})));
  // The layer's own alignment, missing from the options given, goes first.
  if (align != "right") {
    EXPECT_EQ(vars["font"]["options"], (json::array({align, "right"})));
  }
  EXPECT_EQ(vars["align"]["range"], nullptr);
  // Without a range, a number on a text layer gets the one of the text's size.
  EXPECT_EQ(vars["size"]["range"], json::array({8.0, 400.0}));
  // Range and options were given for a text variable and are dropped, not refused.
  EXPECT_EQ(vars["words"]["range"], nullptr);
  EXPECT_EQ(vars["words"]["options"], json::array());
  EXPECT_EQ(vars["shown"]["optional"], false);
  // Several layers with different colours: the value shown is that of the first one listed, the
  // panel.
  EXPECT_EQ(vars["all_paint"]["value"], "#112233");
  // Given by ids, every listed layer with a colour is kept, whatever its paint.
  for (const json& v : saved["variables"])
    if (v["name"] == "all_paint") {
      // Both layers stay, unlike with "paint" in the round trip test, where the sub-group's id
      // narrowed the choice to the biggest layer.
      EXPECT_EQ(v["layers"], 2);
    }
}

// A memory host that draws: it records what it was asked to draw and answers a fixed picture.
class DrawingHost final : public qm_mcp::ToolHost {
 public:
  explicit DrawingHost(Project project) : inner_(std::move(project)) {}
  std::vector<Clip> drawn_clips;
  std::optional<Time> drawn_at;
  std::uint32_t drawn_width = 0;

  // Passes project work on to a memory host, so saving behaves as it does there and just the
  // drawing differs.
  qm_mcp::Answer with_project(const qm_mcp::ProjectStep& step) override {
    return inner_.with_project(step);
  }
  qm_mcp::Answer project_new(std::string_view t) override { return inner_.project_new(t); }
  qm_mcp::Answer project_open(const fs::path& p) override { return inner_.project_open(p); }
  qm_mcp::Answer project_save(const json& r) override { return inner_.project_save(r); }
  bool guards_agent_paths() const override { return false; }
  qm_mcp::Answer project_list() override { return inner_.project_list(); }
  fs::path library_folder() const override { return inner_.library_folder(); }
  // Goes to the inner host and isn't noted, so the drawn_ members tell solely of drawings made
  // from a project handed in.
  std::expected<qm_mcp::Picture, std::string> render_frame(Time at, std::uint32_t w) override {
    return inner_.render_frame(at, w);
  }
  std::expected<qm_mcp::Picture, std::string> render_project_frame(const Project& p, Time at,
                                                                   std::uint32_t w) override {
    // Notes what to draw, when and how wide, overwriting an earlier drawing. The clips are copied,
    // because the project passed in belongs to the caller.
    drawn_clips = p.timeline.clips;
    drawn_at = at;
    drawn_width = w;
    // Four fixed bytes, enough to recognise them in the preview's file afterwards.
    return qm_mcp::Picture{0xFF, 0xD8, 0xFF, 0xD9};
  }
  qm_mcp::Answer export_video(const qm_mcp::ToolExportRequest& r) override {
    return inner_.export_video(r);
  }
  json favourites() override { return json::array(); }

 private:
  qm_mcp::MemoryHost inner_;
};

TEST_F(SavedPresets, SaveBundlesMediaDrawsAPreviewAndLeavesTheProjectAlone) {
  // Lies outside the presets folder, so the file has to be copied for the preset to hold it.
  const fs::path picture = dir.path() / "shots" / "logo.png";
  fs::create_directories(picture.parent_path());
  std::ofstream(picture) << "picture bytes";
  model::media::MediaRef entry;
  entry.id = qm_core::MediaId::random();
  entry.path = picture.string();
  entry.kind = model::media::MediaKind::image;
  Clip logo = Clip::make(ClipKind::Image, TrackKind::Images, Time{1'000'000}, Time{3'000'000});
  logo.media_id = entry.id;
  // Joins the lower third's own group, so the preset has five layers, one of them with a media
  // file.
  fix.join(logo);
  // Works on a copy of the project, to which the clip is added after it has joined; the copy in
  // the project has the group with it.
  Project p = fix.project;
  p.timeline.clips.push_back(logo);
  p.media.push_back(entry);

  DrawingHost host(p);
  std::vector<Clip> before;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    before = d.project().timeline.clips;
    return json(nullptr);
  });
  const json saved =
      call(host, "preset_save", {{"group_id", fix.group.to_string()}, {"name", "Logo card"}});
  ASSERT_FALSE(saved.contains("error")) << saved.dump();

  // The media file sits in the folder's "Preset files", and the file names it from there.
  EXPECT_TRUE(fs::exists(folder / "Preset files" / "logo.png"));
  std::ifstream in(folder / "Logo card.json");
  const json stored = json::parse(in);
  ASSERT_EQ(stored.at("media").size(), 1u);
  // The path is stored relative to the presets folder, so it doesn't name the place the folder has
  // now.
  EXPECT_EQ(stored["media"][0].at("path"), "Preset files/logo.png");
  std::ifstream raw(folder / "Logo card.json");
  // Read a second time as plain text, since parsing drops the layout. A line break and two spaces
  // after the first brace show that it was written for people to read.
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(raw), {}).starts_with("{\n  \""))
      << "written indented";
  // Listing reads it back as a path inside the folder.
  const auto items = presets::saved_presets(folder);
  ASSERT_EQ(items.size(), 1u);
  // Whoever uses the listed preset gets a full path and needn't know where the folder is.
  EXPECT_EQ(items[0].preset.media.at(0).path, (folder / "Preset files" / "logo.png").string());

  // The preview: the preset's own layers at 6/10 of its 3.5 s, 480 wide, beside its file.
  EXPECT_EQ(host.drawn_width, 480u);
  EXPECT_EQ(host.drawn_at, Time{2'100'000});
  // The four layers of the lower third and the logo. The text outside, the sounds and the music
  // aren't drawn.
  EXPECT_EQ(host.drawn_clips.size(), 5u);
  std::ifstream jpg(folder / "Logo card.jpg", std::ios::binary);
  // Read in binary mode and compared byte for byte: the host's picture is written as it came.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(jpg), {}), "\xFF\xD8\xFF\xD9");

  std::vector<Clip> after;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    after = d.project().timeline.clips;
    // Saving leaves no undo step either, so the person's next undo doesn't meet one that changed
    // nothing.
    EXPECT_TRUE(d.undo_steps().empty());
    return json(nullptr);
  });
  EXPECT_EQ(after, before);
}

TEST(SavedPresetSteps, SoundsLeftOutAndVariableTargets) {
  // The times are in microseconds around a group from 1'000 to 3'000. "before" ends exactly at its
  // start and "after" begins exactly at its end, so neither plays during it; "inside" runs from
  // 1'500 to 1'510.
  Clip member =
      Clip::make(ClipKind::SoundEffect, TrackKind::SoundEffects, Time{1'000}, Time{1'000});
  Clip before = Clip::make(ClipKind::SoundEffect, TrackKind::SoundEffects, Time{0}, Time{1'000});
  Clip inside = Clip::make(ClipKind::SoundEffect, TrackKind::SoundEffects, Time{1'500}, Time{10});
  Clip after = Clip::make(ClipKind::SoundEffect, TrackKind::SoundEffects, Time{3'000}, Time{1'000});
  Clip music = Clip::make(ClipKind::Music, TrackKind::Music, Time{1'500}, Time{10});
  const std::vector<Clip> clips = {member, before, inside, after, music};
  const std::vector<std::string> members = {member.id.to_string()};
  // The member plays during the group but is already in it, and the music isn't a sound effect, so
  // one id remains.
  EXPECT_EQ(presets::sounds_left_out(clips, members, 1'000, 3'000),
            std::vector<std::string>{inside.id.to_string()});

  // A clip in a part whose id is given is chosen; one without the field gives no pair, but
  // still counts its position.
  const qm_core::GroupId part = qm_core::GroupId::random();
  Clip text = LowerThird::text_clip("a", 0);
  text.group.emplace();
  // The outer group's id is random and not used below: the text is found through its part.
  text.group->id = qm_core::GroupId::random();
  text.group->parts = {{part, "Row"}};
  Clip shape = LowerThird::shape_clip("#000000", 1, 1);
  // The shape is in the same part, so it is chosen too; it is left out because it has no text to
  // set.
  shape.group = text.group;
  const std::vector<Clip> layers = {shape, text};
  using VF = model::preset::VarField;
  const auto targets = presets::variable_targets(layers, {}, part.to_string(), VF::Text);
  ASSERT_EQ(targets.size(), 1u);
  // The position counts in the list of layers given, where the text is second, and not among the
  // layers that matched.
  EXPECT_EQ(targets[0].first, 1u);
  // With neither ids nor a group nothing is chosen; it doesn't mean every layer.
  EXPECT_TRUE(presets::variable_targets(layers, {}, std::nullopt, VF::Text).empty());
}

TEST(PresetSmallSteps, PreviewHeightIsEvenAt480Wide) {
  using model::project::Aspect;
  struct Case {
    Aspect aspect;
    std::uint32_t height;
  };
  // The heights fit halving, rounding and doubling. For 9:16 that is 853.3, half 426.7, rounded
  // 427, so 854; for 21:9 it is 205.7, so 206; for 100:1 it is 4.8, half 2.4, rounded 2, so 4.
  for (const Case& c : std::vector<Case>{{Aspect::wide(), 270},
                                         {Aspect::tall(), 854},
                                         {Aspect::square(), 480},
                                         {Aspect::portrait(), 600},
                                         {Aspect::custom(21, 9), 206},
                                         {Aspect::custom(1, 3), 1440},
                                         {Aspect::custom(100, 1), 4}})
    EXPECT_EQ(presets::preview_height(c.aspect), c.height) << c.aspect.fmt();
  // Adds the argument's name in front, the form that the tests of refused variables look for.
  EXPECT_EQ(presets::variables_error_text("bad"), "variables: bad");
}

TEST(PresetSmallSteps, TemplateOptionNames) {
  using qm_core::catalog::project_template::TemplateShot;
  TemplateShot chrome;
  chrome.preset = "text.chrome";
  chrome.work = "footage";  // the preset names it all the same
  TemplateShot unknown;
  unknown.preset = "text.no_such_item";
  TemplateShot footage;
  footage.work = "footage";
  const TemplateShot empty;
  // No shot and a shot that says nothing both count as "plain". A preset goes before the kind of
  // work, and an id that the catalogue doesn't have is shown as it is instead of being lost.
  EXPECT_EQ(qm_mcp::project_template::option_name(nullptr), "plain");
  EXPECT_EQ(qm_mcp::project_template::option_name(&chrome), "Chrome");
  EXPECT_EQ(qm_mcp::project_template::option_name(&unknown), "text.no_such_item");
  EXPECT_EQ(qm_mcp::project_template::option_name(&footage), "Full-screen footage");
  EXPECT_EQ(qm_mcp::project_template::option_name(&empty), "plain");
}

}  // namespace tools_presets_test
