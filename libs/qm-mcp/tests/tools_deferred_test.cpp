// Deferred tools: the shortened listing, tool_search's ranking and answers, and tool_run.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <nlohmann/json.hpp>

#include "memory/address_space_cap.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/deferred.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "qm/mcp/tools/tool_service.hpp"
#include "tools_support.hpp"

namespace tools_deferred_test {

using nlohmann::json;
using namespace tools_support;
namespace deferred = qm_mcp::deferred;

// The smallest tool the ranking can read: an empty argument schema, so that only the name and the
// description can score unless a test fills in properties.
json entry(const char* name, const char* description) {
  return {{"name", name},
          {"description", description},
          {"inputSchema", {{"type", "object"}, {"properties", json::object()}}}};
}

json catalogue(std::vector<json> entries) { return {{"tools", std::move(entries)}}; }

// The names a ranking found, in its order, whichever way it was asked. The ranking must hold a
// Query or a Names; given a Failed, std::get throws bad_variant_access, so tests of refusals look
// at the variant themselves.
std::vector<std::string> names(const deferred::ToolRanking& r) {
  std::vector<std::string> out;
  const auto& list = std::holds_alternative<deferred::Query>(r)
                         ? std::get<deferred::Query>(r).entries
                         : std::get<deferred::Names>(r).found;
  for (const json& e : list) out.push_back(e["name"]);
  return out;
}

// The long form of a choice list, one {const, description} object for each name, as it stands
// under `oneOf` before compact_choices folds it.
json constants(std::initializer_list<const char*> names) {
  json out = json::array();
  for (const char* n : names) out.push_back({{"const", n}, {"description", "one"}});
  return out;
}

TEST(ToolsDeferred, LongChoiceListsBecomeEnums) {
  // Five constants fold into a plain enum that takes the place of `oneOf`. The list's own
  // description stays; the description of each choice is dropped, which is where the listing gets
  // shorter.
  json five = {{"description", "Easing."}, {"oneOf", constants({"a", "b", "c", "d", "e"})}};
  deferred::compact_choices(five);
  EXPECT_EQ(five, json::parse(
                      R"({"description":"Easing.","enum":["a","b","c","d","e"],"type":"string"})"));

  // Here `oneOf` has to stay, because a number is allowed too. The four constants become one enum
  // entry in front and the number keeps its own entry.
  json mixed = {{"oneOf", constants({"a", "b", "c", "d"})}};
  mixed["oneOf"].push_back({{"type", "number"}});
  deferred::compact_choices(mixed);
  EXPECT_EQ(
      mixed,
      json::parse(R"({"oneOf":[{"enum":["a","b","c","d"],"type":"string"},{"type":"number"}]})"));

  // Three constants are left exactly as they were, descriptions included, while four already fold
  // in the case above.
  json three = {{"oneOf", constants({"a", "b", "c"})}};
  const json kept = three;
  deferred::compact_choices(three);
  EXPECT_EQ(three, kept);

  // Nested inside properties and definitions as well.
  json nested = {{"properties", {{"e", {{"oneOf", constants({"a", "b", "c", "d"})}}}}},
                 {"$defs", {{"E", {{"oneOf", constants({"p", "q", "r", "s"})}}}}}};
  // The folding works in place and walks into nested schemas, so one call on the outermost object
  // is enough.
  deferred::compact_choices(nested);
  EXPECT_EQ(nested["properties"]["e"]["type"], "string");
  EXPECT_EQ(nested["$defs"]["E"]["enum"].size(), 4u);
}

TEST(ToolsDeferred, NamesLookupKeepsOrderAndRepeats) {
  const json cat = catalogue({entry("clip_move", "Moves."), entry("clip_trim", "Trims.")});
  // An array under `names` wins over `query`: "trim" would have found clip_trim, which isn't in
  // the answer. The 4 is no string and is passed over without being reported, "nope" is reported,
  // and the name asked for twice comes twice.
  const auto r = deferred::rank_tools(
      cat, {{"names", {"clip_move", "nope", 4, "clip_move"}}, {"query", "trim"}});
  ASSERT_TRUE(std::holds_alternative<deferred::Names>(r));
  EXPECT_EQ(names(r), (std::vector<std::string>{"clip_move", "clip_move"}));
  EXPECT_EQ(std::get<deferred::Names>(r).not_found, std::vector<std::string>{"nope"});

  const json answer = first_json(deferred::tool_search(cat, {{"names", {"clip_move", "nope"}}}));
  EXPECT_EQ(answer["not_found"], json::array({"nope"}));
  EXPECT_EQ(answer["tools"][0], cat["tools"][0]);
  // An empty list is still a lookup by name, not a missing query, so it succeeds with no tools.
  // `not_found` is left out when there is nothing to report.
  EXPECT_EQ(first_text(deferred::tool_search(cat, {{"names", json::array()}})), R"({"tools":[]})");
  // "names" that is no array is a query.
  EXPECT_EQ(names(deferred::rank_tools(cat, {{"names", "clip_move"}, {"query", "trim"}})),
            std::vector<std::string>{"clip_trim"});
}

TEST(ToolsDeferred, QueryWordsScoreNamesAndDescriptions) {
  const json cat = catalogue({
      entry("clip_set_speed", "Changes how fast a clip plays."),
      entry("blur_background", "Blurs the background behind a person."),
      entry("caption_style", "Styles captions."),
      entry("caption_add", "Adds a caption."),
  });
  // Part of a word is enough: "spee" is found inside "speed".
  EXPECT_EQ(names(deferred::rank_tools(cat, {{"query", "spee"}})),
            std::vector<std::string>{"clip_set_speed"});
  // Case and a plural "s" make no difference, so both spellings must give the same ranking and not
  // just the same first tool.
  const auto plural = names(deferred::rank_tools(cat, {{"query", "Blur Backgrounds"}}));
  EXPECT_EQ(plural, names(deferred::rank_tools(cat, {{"query", "blur background"}})));
  EXPECT_EQ(plural.front(), "blur_background");
  // Equal scores come in name order.
  EXPECT_EQ(names(deferred::rank_tools(cat, {{"query", "caption"}})),
            (std::vector<std::string>{"caption_add", "caption_style"}));

  // Single letters don't count as words, so nothing is left to search for and the query is refused
  // like a missing one.
  const auto failed = deferred::rank_tools(cat, {{"query", "a b"}});
  ASSERT_TRUE(std::holds_alternative<deferred::Failed>(failed));
  EXPECT_EQ(std::get<deferred::Failed>(failed).message,
            "Give `query` (what you want to do) or `names`.");
  // One letter, but two bytes in UTF-8: it isn't refused as the single letters above are, though
  // it may well match nothing.
  EXPECT_FALSE(
      std::holds_alternative<deferred::Failed>(deferred::rank_tools(cat, {{"query", "é"}})));
  // A stem made only of "s" is empty and matches every tool.
  EXPECT_EQ(names(deferred::rank_tools(cat, {{"query", "ss"}})).size(), 4u);
}

// A general editor names what it changes only in its arguments: they count, below the tool's
// own name and description.
TEST(ToolsDeferred, ArgumentsCountBelowTheToolsOwnWords) {
  json editor = entry("clip_modify", "Changes clip properties.");
  // entry() leaves the properties empty, so they are filled in here. The tool's name and
  // description mention neither searched word, and everything it scores comes from these two
  // arguments.
  editor["inputSchema"]["properties"] = {{"opacity", {{"description", "Opacity, 0–1."}}},
                                         {"grade", {{"description", "Colour grade."}}}};
  // The spelling matters: "colour" isn't contained in color_layer_add, so that tool scores only
  // through its description and ends below clip_modify. With "colour" in its name it would come
  // out ahead.
  const json cat = catalogue({
      entry("clip_add_text", "Adds a text layer."),
      editor,
      entry("opacity_fade", "Fades a layer."),
      entry("color_layer_add", "A colour layer over the footage."),
  });
  // opacity_fade 5 (its name), clip_modify 2 + 1 + 1 (an argument's name and two of their
  // descriptions), color_layer_add 1 (its description); clip_add_text nothing.
  EXPECT_EQ(names(deferred::rank_tools(cat, {{"query", "colour opacity"}})),
            (std::vector<std::string>{"opacity_fade", "clip_modify", "color_layer_add"}));
}

TEST(ToolsDeferred, TheCatalogueFindsClipModifyForColourAndOpacity) {
  const auto found =
      names(deferred::rank_tools(qm_mcp::dispatch::tools_list(), {{"query", "colour opacity"}}));
  // Has to stop the test when it fails, since begin() + 3 below would otherwise point past the
  // end. The first three places are the ones that matter because only they come with their
  // arguments in a search answer.
  ASSERT_GE(found.size(), 3u);
  EXPECT_NE(std::find(found.begin(), found.begin() + 3, "clip_modify"), found.begin() + 3)
      << ::testing::PrintToString(found);
}

TEST(ToolsDeferred, LimitIsClampedOrDefaulted) {
  std::vector<json> many;
  std::vector<std::string> storage;
  // Counting from 100 gives each name three digits, so name order and number order agree. Thirty
  // tools are more than the largest answer, which lets the upper limit show.
  for (int i = 0; i < 30; ++i) storage.push_back("tool_" + std::to_string(100 + i));
  for (const std::string& n : storage) many.push_back(entry(n.c_str(), "Does tool things."));
  const json cat = catalogue(many);
  struct Case {
    json limit;
    std::size_t count;
  };
  // Whole numbers from 0 up are held between 1 and 20, so 0 gives 1 and 50 gives 20. Whatever else
  // stands there, be it text, a negative number, a fraction type such as 5.0 or null, counts as no
  // limit given and yields 6.
  const Case cases[] = {{0, 1}, {3, 3}, {50, 20}, {"10", 6}, {-3, 6}, {5.0, 6}, {nullptr, 6}};
  for (const Case& c : cases) {
    json args = {{"query", "tool"}, {"limit", c.limit}};
    EXPECT_EQ(names(deferred::rank_tools(cat, args)).size(), c.count) << c.limit.dump();
  }
  const json answer = first_json(deferred::tool_search(cat, {{"query", "tool"}, {"limit", 8}}));
  ASSERT_EQ(answer["tools"].size(), 8u);
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(answer["tools"][i].contains("inputSchema"), i < 3) << i;
  // From the fourth tool on, an entry has only its name and description; the schema is what makes
  // an answer long.
  EXPECT_EQ(answer["tools"][3].size(), 2u);
}

TEST(ToolsDeferred, SearchAnswers) {
  const json cat = catalogue({entry("clip_move", "Moves.")});
  // Finding nothing is a normal answer, not an error, and quotes the query as it was typed,
  // capitals included. Giving neither `query` nor `names`, as below, is an error.
  const json none = deferred::tool_search(cat, {{"query", "Zebra Crossing"}});
  EXPECT_FALSE(is_error(none));
  EXPECT_EQ(
      first_text(none),
      "No tool matches \"Zebra Crossing\". Try other words (what you want to change or make).");
  const json failed = deferred::tool_search(cat, json::object());
  EXPECT_TRUE(is_error(failed));
  const json found = first_json(deferred::tool_search(cat, {{"query", "move"}}));
  EXPECT_EQ(found["note"],
            "The first three come with their arguments; tool_search {names: [...]} gives any "
            "other's. Call one with tool_run {name, arguments}.");
}

TEST(ToolsDeferred, MetaCalls) {
  using deferred::Call;
  using deferred::Direct;
  const auto call = [](const char* name, const json& args) {
    return deferred::resolve_meta_call(name, args);
  };
  struct Case {
    const char* name;
    json args;
    std::string error;  // Direct error text, or empty for a Call
    std::string target;
    json target_args;
  };
  // Missing arguments become an empty object, but arguments of a wrong type, the 5 here, are
  // passed on for the target tool to judge. tool_run refuses to run tool_search or itself, so
  // calls can't nest. A name that isn't one of these two goes through untouched.
  const Case cases[] = {
      {"tool_run", {{"name", "clip_move"}}, "", "clip_move", json::object()},
      {"tool_run", {{"name", "clip_move"}, {"arguments", 5}}, "", "clip_move", 5},
      {"tool_run", {{"name", 3}}, "tool_run needs `name`.", "", nullptr},
      {"tool_run", json::array(), "tool_run needs `name`.", "", nullptr},
      {"tool_run", {{"name", "tool_search"}}, "Call that tool directly.", "", nullptr},
      {"tool_run", {{"name", "tool_run"}}, "Call that tool directly.", "", nullptr},
      {"clip_move", {{"x", 1}}, "", "clip_move", {{"x", 1}}},
  };
  for (const Case& c : cases) {
    auto r = call(c.name, c.args);
    if (!c.error.empty()) {
      ASSERT_TRUE(std::holds_alternative<Direct>(r)) << c.args.dump();
      EXPECT_TRUE(is_error(std::get<Direct>(r).result));
      EXPECT_EQ(first_text(std::get<Direct>(r).result), c.error);
    } else {
      ASSERT_TRUE(std::holds_alternative<Call>(r)) << c.args.dump();
      EXPECT_EQ(std::get<Call>(r).name, c.target);
      EXPECT_EQ(std::get<Call>(r).arguments, c.target_args);
    }
  }
  // tool_search needs no further dispatch: it is answered on the spot, so it comes back as a
  // Direct, the same alternative the refusals use. A caller has to look at the result to tell the
  // two apart.
  EXPECT_TRUE(std::holds_alternative<Direct>(call("tool_search", {{"query", "move clip"}})));
}

TEST(ToolsDeferred, ToolRunReachesTheToolInEveryMode) {
  for (auto mode : {qm_mcp::ToolMode::common, qm_mcp::ToolMode::lite, qm_mcp::ToolMode::all}) {
    // A new host for each mode, so the text added in one round isn't there in the next.
    qm_mcp::MemoryHost host(project_with());
    auto service = qm_mcp::make_tool_service(mode, host);
    std::atomic<bool> cancelled{false};
    const json run = service->call_tool(
        "tool_run", {{"name", "clip_add_text"}, {"arguments", {{"text", "Hi"}, {"start", 0}}}},
        cancelled);
    ASSERT_FALSE(is_error(run)) << run.dump();
    // The undo label is that of the tool that was run; the detour through tool_run leaves no trace
    // in the history.
    EXPECT_EQ(first_json(run)["undo"], "Add text");
    // A deferred tool answers by its own name too.
    const json direct =
        service->call_tool("clip_add_text", {{"text", "Hi"}, {"start", 0}}, cancelled);
    EXPECT_FALSE(is_error(direct)) << direct.dump();
    const json search = service->call_tool("tool_search", {{"query", "checkpoint"}}, cancelled);
    EXPECT_NE(first_text(search).find("project_checkpoint"), std::string::npos);
  }
}

// A call that runs out of memory answers so, and lets go of what it held: the next call works.
// A thread that can't start counts as that only while there is no room for one: the same
// error with room left (the limit on threads reached) is passed on as it is.
TEST(ToolsDeferred, ACallThatRunsOutOfMemoryAnswersSoAndTheNextOneWorks) {
  const std::string memory = "clip_add_text ran out of memory: ";
  // `fail` is run in place of the first tool call, `capped` says whether address space is limited
  // meanwhile, and `answer` is only the beginning of the text, as what follows depends on the
  // system.
  const struct {
    const char* what;
    std::function<void()> fail;
    bool capped;
    std::string answer;  // how it starts
  } cases[] = {
      {"no memory for a block", [] { throw std::bad_alloc(); }, false, memory},
      {"no room for a thread's stack", [] { std::thread([] {}).join(); }, true, memory},
      {"the limit on threads",
       [] {
         // The same error std::thread throws when it can't start a thread, but thrown by hand and
         // without the cap. Only the room that is left tells this case from the one before it, and
         // the answers have to differ.
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
       },
       false, "clip_add_text failed inside the tool server: Resource temporarily unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qm_mcp::MemoryHost host(project_with());
    int calls = 0;
    qm_mcp::ToolRoute route;
    // Stands in for the usual route: the first call fails, later ones reach the real tool. It
    // captures by reference, so the host, the counter and the case must outlive the service, which
    // is why the service is made after them.
    route.call = [&](std::string_view name, const json& args) -> json {
      if (++calls == 1) c.fail();
      return qm_mcp::dispatch::call_tool(host, name, args);
    };
    auto service = qm_mcp::make_tool_service(qm_mcp::ToolMode::all, host, std::move(route));
    std::atomic<bool> cancelled{false};
    const json args = {{"text", "Hi"}, {"start", 0}};
    json starved;
    {
      // The cap lasts only as long as this block. It has to be gone before the checks print
      // anything and before the second call, which must have its memory back. The arguments are
      // built ahead of it, and `starved` is declared outside it so that the answer survives.
      std::optional<qm_engine::testing::AddressSpaceCap> cap;
      if (c.capped) cap.emplace(2u << 20);
      starved = service->call_tool("clip_add_text", args, cancelled);
    }
    ASSERT_TRUE(is_error(starved)) << starved.dump();
    EXPECT_TRUE(first_text(starved).starts_with(c.answer)) << first_text(starved);
    // Same service, same arguments: if the failed call had kept a lock or left the service in a
    // broken state, this one would show it.
    const json next = service->call_tool("clip_add_text", args, cancelled);
    EXPECT_FALSE(is_error(next)) << next.dump();
  }
}

}  // namespace tools_deferred_test
