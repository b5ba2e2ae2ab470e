// What a call's arguments do: keys its tool doesn't know are ignored with a warning that names
// the likely one, and an argument the schema offers has its effect (project_diff's frames).
#include <filesystem>
#include <stop_token>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "support/tool_calls.hpp"
#include "tools/dispatch/argument_kinds.hpp"
#include "tools/dispatch/door.hpp"
#include "tools/dispatch/unknown_args.hpp"
#include "tools/revision/diff_frames.hpp"
#include "tools/watch/inspect.hpp"
#include "tools_support.hpp"

namespace tools_arguments_test {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
using nlohmann::json;
using qm_core::edit::Document;
using namespace tools_support;

// Follows a call's arguments through the checks made on them and on to their effect. Unknown names
// let the call run and add a warning block after its answer, while a value of the wrong kind stops
// the call before the project changes. The tests go through call_tool on an in-memory host and
// also call the helpers for names and kinds directly with small schemas. The last part covers
// project_diff: first the choice of moments from a diff, then a rendered picture from a project on
// disk, whose pixels are read back through ffmpeg.
std::string all_text(const json& result) {
  std::string out;
  for (const json& block : result.at("content"))
    if (block.value("type", "") == "text") out += block.value("text", "") + "\n";
  return out;
}

TEST(ToolArguments, UnknownKeysAreIgnoredWithAWarningNamingTheLikelyOne) {
  qm_mcp::MemoryHost host(project_with());
  const json result = qm_mcp::dispatch::call_tool(host, "clip_add_text",
                                                  json{{"text", "Hello"},
                                                       {"start", 0},
                                                       {"duration", 2'000'000},
                                                       {"colour", "#ff0000"},
                                                       {"x", 0.1},
                                                       {"width", 0.5}});
  ASSERT_FALSE(is_error(result)) << result.dump();
  EXPECT_EQ(first_json(result)["added_clip_ids"].size(), 1u) << "unknown keys are read leniently";
  ASSERT_EQ(result["content"].size(), 2u) << result.dump();
  const std::string warning = result["content"][1]["text"].get<std::string>();
  // Two sorts of hint are at work. "colour" is close in spelling to "color", while "width" and "x"
  // look nothing like "rect" and are matched to it as parts of a box. The names are listed in
  // sorted key order, not in the order of the call.
  EXPECT_EQ(warning,
            "Warning: clip_add_text doesn't take the arguments \"colour\" (did you mean "
            "\"color\"?), \"width\" (did you mean \"rect\"?), \"x\" (did you mean \"rect\"?), so "
            "they were ignored.");
  // The clip is as if the keys weren't there.
  host.with_project([&](Document& d) {
    // The project started without clips, so a count of one shows that the call ran once with the
    // arguments it knew.
    EXPECT_EQ(d.project().timeline.clips.size(), 1u);
    return qm_mcp::Answer(json(nullptr));
  });
}

TEST(ToolArguments, KnownKeysMarkersAndFailuresCarryNoWarning) {
  qm_mcp::MemoryHost host(project_with());
  const json plain = qm_mcp::dispatch::call_tool(
      host, "clip_add_text", json{{"text", "Hi"}, {"start", 0}, {"color", "#ffffff"}});
  ASSERT_FALSE(is_error(plain)) << plain.dump();
  EXPECT_EQ(plain["content"].size(), 1u) << plain.dump();
  // The call has both a misspelt key and an empty clip list. It fails, and the answer keeps to a
  // single block, so the warning about "delat" is left out.
  const json failed = qm_mcp::dispatch::call_tool(host, "clip_move",
                                                  json{{"clip_ids", json::array()}, {"delat", 5}});
  ASSERT_TRUE(is_error(failed));
  EXPECT_EQ(failed["content"].size(), 1u) << "a refusal says only why: " << failed.dump();
  // The marker is one the dispatcher itself understands, so it must not be reported as unknown.
  // The next check is for a tool that doesn't exist: there is no schema to compare with, and the
  // result is an empty list.
  EXPECT_TRUE(qm_mcp::dispatch::unknown_arguments("clip_modify", json{{"_warned", true}}).empty());
  EXPECT_TRUE(qm_mcp::dispatch::unknown_arguments("no_such_tool", json{{"anything", 1}}).empty());
  // Read on the way to the tool (the export gates, the caption style steps), and listed in the
  // schemas of exactly the tools that read them.
  EXPECT_TRUE(qm_mcp::dispatch::unknown_arguments(
                  "export_video", json{{"accept_review", true}, {"allow_samples", true}})
                  .empty());
  EXPECT_TRUE(qm_mcp::dispatch::unknown_arguments("caption_add",
                                                  json{{"saved", "Mine"}, {"ignore_brand", true}})
                  .empty());
  // A name is judged against the one tool being called. "saved" is fine for caption_add above but
  // unknown to clip_add_text, and "accept_review" is fine for export_video but unknown to
  // export_variants.
  EXPECT_EQ(qm_mcp::dispatch::unknown_arguments("clip_add_text", json{{"saved", "Mine"}}),
            std::vector<std::string>{"saved"});
  EXPECT_EQ(qm_mcp::dispatch::unknown_arguments("export_variants", json{{"accept_review", true}}),
            std::vector<std::string>{"accept_review"});
  const json listed = qm_mcp::dispatch::tools_list().at("tools");
  // Gives the properties a listed tool offers, or an empty object when the tool isn't listed or
  // has none, so a missing tool shows up below as a missing key.
  const auto properties = [&](std::string_view tool) {
    for (const json& t : listed)
      if (t.at("name") == tool) return t.at("inputSchema").value("properties", json::object());
    return json::object();
  };
  struct Listed {
    const char* tool;
    std::vector<const char*> keys;
    const char* type;
  };
  // Each row pairs a tool with keys that share one type, which is why the caption tools appear
  // twice: once for the boolean and once for the string.
  const Listed rows[] = {{"export_video", {"accept_review", "allow_samples"}, "boolean"},
                         {"caption_add", {"ignore_brand"}, "boolean"},
                         {"captions_restyle", {"ignore_brand"}, "boolean"},
                         {"captions_generate", {"ignore_brand"}, "boolean"},
                         {"caption_add", {"saved"}, "string"},
                         {"captions_restyle", {"saved"}, "string"},
                         {"captions_generate", {"saved"}, "string"}};
  for (const Listed& row : rows) {
    const json p = properties(row.tool);
    for (const char* key : row.keys) {
      // This has to stop the test on failure: reading an absent key from a const JSON object with
      // square brackets, as the next lines do, is not allowed by the library.
      ASSERT_TRUE(p.contains(key)) << row.tool << " " << key << ": " << p.dump();
      EXPECT_EQ(p[key].value("type", ""), row.type) << row.tool << " " << key;
      EXPECT_FALSE(p[key].value("description", "").empty()) << row.tool << " " << key;
    }
  }
  EXPECT_FALSE(properties("clip_add_text").contains("saved"));
}

// The names learnt from the whole list at once, beside a server's first calls, are those each
// tool's own entry gives: every name its schema offers passes unwarned, and any other is warned
// about (none for a schema that takes any key).
TEST(ToolArguments, NamesLearntFromTheWholeListAreEachToolsOwn) {
  // A default stop token has no stop source behind it, so nothing can ask the learning to end
  // early. It comes before the lookups below so that they run with the names learnt from the whole
  // list.
  qm_mcp::dispatch::learn_argument_names(std::stop_token{});
  const json list = qm_mcp::dispatch::tools_list();
  for (const json& entry : list.at("tools")) {
    const std::string name = entry.at("name");
    const json schema = qm_mcp::dispatch::listed_tool(name).at("inputSchema");
    // A schema that doesn't mention additionalProperties is treated as closed, so an extra key is
    // expected to be warned about. Only an object or a plain true there makes it open.
    const json any = schema.value("additionalProperties", json(false));
    // One object holds all the tool's own names and one made-up name. If a single name of its own
    // were not recognised, it would join the made-up one in the result and the comparison would
    // fail. The values are null because only names are looked at.
    json arguments = json::object();
    for (const std::string& key : qm_mcp::dispatch::schema_argument_names(schema))
      arguments[key] = nullptr;
    arguments["zz_taken_by_no_tool"] = nullptr;
    const bool open = any.is_object() || any == json(true);
    EXPECT_EQ(qm_mcp::dispatch::unknown_arguments(name, arguments),
              open ? std::vector<std::string>{} : std::vector<std::string>{"zz_taken_by_no_tool"})
        << name;
  }
}

TEST(ToolArguments, NearestKnownName) {
  // The list needs "rect" for the box cases and "center" for "centre". "opacity" is left out on
  // purpose of the list, so that a proper word with no close neighbour is tried too.
  const std::set<std::string> known{
      "color", "rect", "text", "start", "duration", "font", "background_color", "center"};
  struct Case {
    const char* key;
    std::optional<std::string> nearest;
  };
  // Spelling slips cover a letter added, dropped or swapped and a different case. "x" and "height"
  // go to "rect" by meaning, as parts of a box. "q" is as short as "x" but is no part of a box, so
  // it gets no suggestion.
  const Case cases[] = {
      {"colour", "color"},  {"background_colour", "background_color"},
      {"centre", "center"}, {"x", "rect"},
      {"height", "rect"},   {"Text", "text"},
      {"strat", "start"},   {"durration", "duration"},
      {"fnt", "font"},      {"opacity", std::nullopt},
      {"q", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qm_mcp::dispatch::nearest_argument(c.key, known), c.nearest) << c.key;
  // The box hint depends on the tool having a "rect" argument. With only "text" known, "x" has
  // nothing to point to.
  EXPECT_EQ(qm_mcp::dispatch::nearest_argument("x", {"text"}), std::nullopt)
      << "no box to be part of";
}

TEST(ToolArguments, SchemaNamesComeFromEveryBranch) {
  // The three names sit in different places: "a" at the top level, "b" inside a oneOf branch, and
  // "c" in a definition reached through a reference. Missing one of these places would cause
  // warnings about keys the tool does take.
  const json schema = json::parse(R"({
    "type": "object", "properties": {"a": {}},
    "oneOf": [{"properties": {"b": {}}}, {"$ref": "#/$defs/C"}],
    "$defs": {"C": {"properties": {"c": {}}}}})");
  EXPECT_EQ(qm_mcp::dispatch::schema_argument_names(schema),
            (std::set<std::string>{"a", "b", "c"}));
}

// ---- project_diff's before-and-after frames ----

// A value of the wrong JSON kind is refused before the tool reads it, naming the argument (and
// where inside it) and the kind it takes; nothing changes. Tools that read leniently would
// otherwise take it as "not given" and carry on with their default.
TEST(ToolArguments, WrongKindsAreRefusedNamingTheArgumentAndItsKind) {
  struct Case {
    const char* tool;
    json args;
    const char* answer;
  };
  // The path in the message uses dots for members and brackets for list positions, as in rect.x
  // and clip_ids[1]. The huge numbers are parsed from text because no C++ integer literal can hold
  // them; 18446744073709551616 is one more than the largest unsigned 64-bit value. For music_add's
  // volume such a number is still of the right kind, so it passes this check and is refused by the
  // tool's own range from 0 to 2, in a message without the tool's name in front.
  const Case cases[] = {
      {"music_add",
       {{"id", "track-03-sleek-tech"}, {"volume", "5"}},
       "music_add: volume: invalid type: string \"5\", expected a number"},
      {"music_add",
       {{"id", "track-03-sleek-tech"}, {"volume", true}},
       "music_add: volume: invalid type: boolean `true`, expected a number"},
      {"sfx_generate",
       {{"kind", "tick"}, {"volume", "loud"}},
       "sfx_generate: volume: invalid type: string \"loud\", expected a number"},
      {"sfx_generate",
       {{"kind", "click"}, {"duration", 1.5}},
       "sfx_generate: duration: invalid type: floating point `1.5`, expected a whole number"},
      {"clip_add_text",
       {{"text", 5}, {"start", 0}},
       "clip_add_text: text: invalid type: integer `5`, expected a string"},
      {"clip_add_text",
       {{"text", "Hi"}, {"rect", {{"x", "0.1"}, {"y", 0}, {"width", 0.5}, {"height", 0.2}}}},
       "clip_add_text: rect.x: invalid type: string \"0.1\", expected a number"},
      {"clip_add_text",
       {{"text", "Hi"}, {"rect", {{"x", 0.1}, {"y", 0.1}, {"height", 0.2}}}},
       "clip_add_text: rect: missing field `width`"},
      {"clip_add_text",
       {{"text", "Hi"}, {"rect", json::array({1, 2})}},
       "clip_add_text: rect: invalid type: sequence, expected an object"},
      {"sfx_generate",
       {{"kind", "tick"}, {"start", json::parse("99999999999999999999999")}},
       "sfx_generate: start: invalid value: a number past 64 bits (about 1e23), expected a whole "
       "number of at most 64 bits"},
      {"clip_add_text",
       {{"text", "a"}, {"duration", json::parse("18446744073709551616")}},
       "clip_add_text: duration: invalid value: a number past 64 bits (about 1.84e19), expected a "
       "whole number of at most 64 bits"},
      {"music_add",
       {{"id", "track-03-sleek-tech"}, {"volume", json::parse("99999999999999999999999")}},
       "volume must be a number from 0 to 2 (got about 1e23)"},
      // An edit command's whole numbers are written as such; a tool of its own takes 2e6 too.
      {"clip_add_text",
       {{"text", "a"}, {"duration", 2e6}},
       "clip_add_text: duration: invalid type: floating point `2000000.0`, expected a whole "
       "number"},
      {"clip_move",
       {{"clip_ids", "not a list"}, {"delta", 5}},
       "clip_move: clip_ids: invalid type: string \"not a list\", expected an array"},
      {"clip_move",
       {{"clip_ids", json::array({"a", 7})}, {"delta", 5}},
       "clip_move: clip_ids[1]: invalid type: integer `7`, expected a string"},
  };
  for (const Case& c : cases) {
    // Each case gets its own empty project, so a clip added by mistake is blamed on the case that
    // added it.
    qm_mcp::MemoryHost host(project_with());
    const json result = qm_mcp::dispatch::call_tool(host, c.tool, c.args);
    ASSERT_TRUE(is_error(result)) << c.tool << " " << c.args << " " << result.dump();
    EXPECT_EQ(first_text(result), c.answer) << c.args;
    host.with_project([&](Document& d) {
      EXPECT_TRUE(d.project().timeline.clips.empty()) << c.tool << " " << c.args;
      return qm_mcp::Answer(json(nullptr));
    });
  }
  // Null reads as "not given", and a number of the right kind passes.
  qm_mcp::MemoryHost host(project_with());
  // The null "color" stands for a key the caller left out, so it must not be refused for not being
  // a string.
  const json fine = qm_mcp::dispatch::call_tool(
      host, "clip_add_text",
      json{{"text", "Hi"}, {"start", 0}, {"color", nullptr}, {"duration", 2'000'000}});
  EXPECT_FALSE(is_error(fine)) << fine.dump();
}

// Every tool takes only the kinds its schema names: one row for each kind a tool's argument can
// want, on tools of their own and edit commands alike. The call is refused naming the argument
// (and where inside it) and the kind it takes, the project doesn't change, and the window's agent
// link, which asks nothing of the person for a call that can't run, refuses it in the same words.
TEST(ToolArguments, EveryToolRefusesAWrongKindNamingTheArgument) {
  struct Case {
    const char* kind;
    const char* tool;
    json args;
    const char* answer;
  };
  // The first field is only a label for the failure trace. Where the schema lists allowed values,
  // a number is refused as not being a string, before the values matter. An integer 1 is not
  // accepted for a boolean. The nested cases show how the path grows, as in layers[0].gain and
  // scope.clip_ids, and a missing member is reported at the record that lacks it.
  const Case cases[] = {
      {"string",
       "emoji_search",
       {{"query", 7}},
       "emoji_search: query: invalid type: integer `7`, expected a string"},
      {"string (a path)",
       "lut_import",
       {{"path", 7}},
       "lut_import: path: invalid type: integer `7`, expected a string"},
      {"whole number",
       "emoji_search",
       {{"limit", "4"}},
       "emoji_search: limit: invalid type: string \"4\", expected a whole number"},
      {"whole number, a fraction",
       "audio_audition",
       {{"sound", "soft_tap"}, {"seed", 2.5}},
       "audio_audition: seed: invalid type: floating point `2.5`, expected a whole number"},
      {"number",
       "music_add",
       {{"id", "track-03-sleek-tech"}, {"volume", "5"}},
       "music_add: volume: invalid type: string \"5\", expected a number"},
      {"boolean",
       "audio_auto_mix",
       {{"dry_run", "yes"}},
       "audio_auto_mix: dry_run: invalid type: string \"yes\", expected a boolean"},
      {"boolean, a number",
       "batch",
       {{"calls", json::array()}, {"dry_run", 1}},
       "batch: dry_run: invalid type: integer `1`, expected a boolean"},
      {"array",
       "beats_detect",
       {{"clip_ids", "a"}},
       "beats_detect: clip_ids: invalid type: string \"a\", expected an array"},
      {"array member",
       "beats_detect",
       {{"clip_ids", json::array({"a", 4})}},
       "beats_detect: clip_ids[1]: invalid type: integer `4`, expected a string"},
      {"object",
       "batch",
       {{"calls", json::array()}, {"scope", "all"}},
       "batch: scope: invalid type: string \"all\", expected an object"},
      {"enumeration",
       "music_list",
       {{"kind", 5}},
       "music_list: kind: invalid type: integer `5`, expected a string"},
      {"nested record",
       "sfx_compose",
       {{"layers", json::array({json{{"sound", "soft_tap"}, {"gain", "loud"}}})}},
       "sfx_compose: layers[0].gain: invalid type: string \"loud\", expected a number"},
      {"nested record, a member missing",
       "sfx_compose",
       {{"layers", json::array({json{{"gain", 1}}})}},
       "sfx_compose: layers[0]: missing field `sound`"},
      {"nested list",
       "batch",
       {{"calls", json::array()}, {"scope", {{"clip_ids", "x"}}}},
       "batch: scope.clip_ids: invalid type: string \"x\", expected an array"},
      {"edit command",
       "clip_modify",
       {{"clip_ids", json::array({"x"})}, {"opacity", "half"}},
       "clip_modify: opacity: invalid type: string \"half\", expected a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The project holds one clip, so a tool that ran in spite of the refusal would have something
    // to alter.
    qm_mcp::MemoryHost host(project_with({clip_at(0, 2'000'000)}));
    // Both the project's tree and the number of undo steps are kept. An edit that left the content
    // equal but still recorded a step would pass the first comparison and fail the second.
    json before;
    std::size_t steps = 0;
    host.with_project([&](Document& d) {
      before = qm_core::rec::to_tree(d.project());
      steps = d.undo_steps().size();
      return qm_mcp::Answer(json(nullptr));
    });
    // This call gets only the tool's name and the arguments, no host, so the refusal can't depend
    // on the project. The full call below must then answer with the same words.
    EXPECT_EQ(qm_mcp::dispatch::arguments_refusal(c.tool, c.args), c.answer);
    const json result = qm_mcp::dispatch::call_tool(host, c.tool, c.args);
    ASSERT_TRUE(is_error(result)) << c.tool << " " << c.args << " " << result.dump();
    EXPECT_EQ(first_text(result), c.answer) << c.args;
    host.with_project([&](Document& d) {
      EXPECT_EQ(qm_core::rec::to_tree(d.project()), before) << c.tool;
      EXPECT_EQ(d.undo_steps().size(), steps) << c.tool;
      return qm_mcp::Answer(json(nullptr));
    });
  }
}

// The schema walk on its own: branches, references and lists.
TEST(ToolArguments, WrongKindsThroughBranchesAndReferences) {
  const json schema = json::parse(R"({
    "type": "object",
    "properties": {
      "size": {"anyOf": [{"type": "number"}, {"type": "string"}]},
      "box": {"$ref": "#/$defs/Box"},
      "any": {},
      "list": {"type": "array", "items": {"$ref": "#/$defs/Box"}}
    },
    "$defs": {"Box": {"type": "object", "required": ["w"], "properties": {"w": {"type": "integer"}}}}
  })");
  using qm_mcp::dispatch::wrong_kind_in;
  // "any" has an empty schema, which puts no limit on the kind, so true passes. "box" is followed
  // through its reference and its "w" is a whole number.
  EXPECT_EQ(wrong_kind_in(json{{"size", 3}, {"box", {{"w", 2}}}, {"any", true}}, schema),
            std::nullopt);
  // With anyOf, fitting one branch is enough: a string fails the number branch and passes the
  // next. The value false fits neither, and the message then names both kinds.
  EXPECT_EQ(wrong_kind_in(json{{"size", "big"}}, schema), std::nullopt);
  EXPECT_EQ(wrong_kind_in(json{{"size", false}}, schema),
            "size: invalid type: boolean `false`, expected a number or a string");
  EXPECT_EQ(wrong_kind_in(json{{"box", {{"w", 2.5}}}}, schema),
            "box.w: invalid type: floating point `2.5`, expected a whole number");
  // The first item passes and the second is an empty object, so the path points at index 1, where
  // the required member is missing.
  EXPECT_EQ(wrong_kind_in(json{{"list", json::array({json{{"w", 1}}, json::object()})}}, schema),
            "list[1]: missing field `w`");
  // For the walk itself 2.0 counts as whole because it has no fraction, unlike the 2.5 above. The
  // null list reads as not given and its items are never looked for.
  EXPECT_EQ(wrong_kind_in(json{{"box", {{"w", 2.0}}}, {"list", nullptr}}, schema), std::nullopt);
}

TEST(DiffFrames, MomentsAreTheEarliestFourMidpointsOnce) {
  const auto entry = [](std::int64_t s, std::int64_t e) {
    return json{{"start_us", s}, {"end_us", e}};
  };
  struct Case {
    const char* what;
    json diff;
    std::vector<std::int64_t> moments;
  };
  // A moment is the middle of a changed span, and the results are sorted, without repeats, and cut
  // to four. The six changes have middles 15, 1, 55, 35, 100 and 8, which leaves 1, 8, 15 and 35.
  // Halves go down here: 0 to 3 gives 1. For the widest span, end minus start would not fit in 64
  // bits; its true middle is -0.5 and the result is -1. Changes to the project alone have no time
  // and give no moment.
  const Case cases[] = {
      {"project-level changes only",
       json{{"changed", json::array()}, {"project", json::array({"backdrop"})}},
       {}},
      {"added and removed at the same place",
       json{{"added", json::array({entry(2'000'000, 4'000'000)})},
            {"removed", json::array({entry(2'000'000, 4'000'000)})}},
       {3'000'000}},
      {"six changes",
       json{{"changed", json::array({entry(10, 20), entry(0, 2), entry(50, 60), entry(30, 40),
                                     entry(100, 101), entry(7, 9)})}},
       {1, 8, 15, 35}},
      {"times that aren't whole numbers are skipped",
       json{{"changed", json::array({json{{"start_us", 1.5}, {"end_us", 3}}, entry(0, 3)})}},
       {1}},
      {"a span past the 64-bit range",
       json{{"changed", json::array({entry(std::numeric_limits<std::int64_t>::min(),
                                           std::numeric_limits<std::int64_t>::max())})}},
       {-1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qm_mcp::revision::diff_moments(c.diff), c.moments) << c.what;
}

// Gives each test a project folder, activity file and settings file of its own. Members are built
// in the order they are declared, so dir_ must stay above host_, which takes its paths from it.
// All of them are built before the constructor's body runs, so env_ is given the two variable
// names before their values are changed.
class DiffFramesRendered : public ::testing::Test {
 protected:
  DiffFramesRendered() : env_({"QM_ACTIVITY_FILE", "QM_SETTINGS_FILE"}) {
    qm_engine::gpu::testing::pin_lavapipe();
    ::setenv("QM_ACTIVITY_FILE", (dir_ / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_ / "settings.json").c_str(), 1);
  }
  // The body of a destructor runs before the members are destroyed, so the folder is removed while
  // host_ still exists.
  ~DiffFramesRendered() override { fs::remove_all(dir_); }
  // The process id in the name keeps test processes running at the same time out of each other's
  // folders.
  fs::path dir_ = media_tools::scratch_dir() / fmt::format("diff-frames-{}", ::getpid());
  qm_mcp_test::EnvGuard env_;
  qm_mcp::offline::FileHost host_{dir_ / "Projects", dir_ / "Exports"};
};

// The left column is the checkpoint, the right one the project now: a red canvas that turned
// blue while a title's label changed (the moment shown is that title's middle). One file host,
// so one software GPU renderer (most of this test's time under the sanitizers).
TEST_F(DiffFramesRendered, RowsShowTheCheckpointLeftAndNowRight) {
  auto p = project_with();
  p.background = "#ff0000";
  auto title = clip_at(0, 2'000'000, qm_core::model::clip::TrackKind::Titles);
  title.kind = qm_core::model::clip::ClipKind::Title;
  qm_core::model::clip::TextContent text;
  text.text = "Before";
  title.content = qm_core::model::clip::ClipContent(text);
  p.timeline.clips = {title};
  auto made = qm_library::package::create_project_package(dir_ / "Projects", p);
  ASSERT_TRUE(made.has_value());
  ASSERT_FALSE(is_error(call(host_, "project_open", {{"path", made->string()}})));
  // The checkpoint has to come after opening and before both edits, since the diff compares the
  // project now with this saved state.
  ASSERT_FALSE(is_error(call(host_, "project_checkpoint", {{"name", "start"}})));
  ASSERT_FALSE(is_error(call(host_, "project_set_background", {{"color", "#0000ff"}})))
      << "sets the canvas colour";
  // The label change is needed for a picture. The background is a change to the project with no
  // time of its own, while the changed title spans 0 to 2 seconds and gives the one moment, at 1
  // second.
  ASSERT_FALSE(is_error(
      call(host_, "clip_modify", {{"clip_ids", {title.id.to_string()}}, {"label", "After"}})));

  const json plain = call(host_, "project_diff", {{"from", "start"}});
  ASSERT_FALSE(is_error(plain)) << plain.dump();
  EXPECT_EQ(plain["content"].size(), 1u) << "no picture unless asked";
  EXPECT_FALSE(first_json(plain).contains("frames"));

  const json shown = call(host_, "project_diff", {{"from", "start"}, {"frames", true}});
  ASSERT_FALSE(is_error(shown)) << shown.dump();
  ASSERT_EQ(shown["content"].size(), 2u) << shown.dump();
  const json& picture = shown["content"][0];
  EXPECT_EQ(picture["type"], "image");
  EXPECT_EQ(picture["mimeType"], "image/jpeg");
  // When frames are asked for, the picture is the first block and the diff's JSON moves to the
  // second. Without them the JSON is the only block.
  const json diff = json::parse(shown["content"][1]["text"].get<std::string>());
  EXPECT_EQ(diff["frames"], qm_mcp::revision::diff_frames_note);

  // ffmpeg reads the sheet: one row of two 320 x 180 frames.
  const std::string encoded = picture["data"].get<std::string>();
  const fs::path file = dir_ / "sheet.jpg";
  std::string bytes;
  {
    // Back to bytes with the coreutils decoder.
    const fs::path b64 = dir_ / "sheet.b64";
    media_tools::write_bytes(b64, encoded);
    // The decoder writes the picture's bytes to its standard output, which is captured and then
    // saved as a file that ffprobe and ffmpeg can open.
    const auto decoded = media_tools::run({"base64", "-d", b64.native()});
    ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
    bytes = decoded.out;
    media_tools::write_bytes(file, bytes);
  }
  const json info = media_tools::probe(file);
  const json* video = media_tools::stream_of(info, "video");
  ASSERT_NE(video, nullptr) << info.dump();
  EXPECT_EQ((*video)["codec_name"], "mjpeg");
  const int width = (*video)["width"].get<int>(), height = (*video)["height"].get<int>();
  // Two frames of 320 side by side need 640, and the upper limits leave a little room for borders
  // and a label. A second row would need at least 360 in height, so the limit of 230 rules it out.
  EXPECT_GE(width, 640);
  EXPECT_LT(width, 700);
  EXPECT_GE(height, 180);
  EXPECT_LT(height, 230) << "one row for the one moment";
  const auto rgb = media_tools::run(
      {"ffmpeg", "-v", "error", "-i", file.native(), "-pix_fmt", "rgb24", "-f", "rawvideo", "-"});
  ASSERT_EQ(rgb.exit_code, 0) << rgb.err;
  // The raw output has three bytes for each pixel, row after row without padding. At width 640,
  // the red of x 40, y 160 is at (160 * 640 + 40) * 3 = 307320. The cast is needed because plain
  // char may be signed, and bright values above 127 would then read as negative.
  const auto at = [&](int x, int y, int c) {
    return static_cast<unsigned char>(rgb.out[(static_cast<std::size_t>(y) * width + x) * 3 + c]);
  };
  // Low in each tile, clear of the label and the words.
  const int y = height - 20;
  // Channels 0 and 2 are red and blue. The limits are wide because JPEG is lossy and pure colours
  // don't come back as exactly 255 and 0.
  EXPECT_GT(at(40, y, 0), 180);
  EXPECT_LT(at(40, y, 2), 80) << "before: red";
  // Half the sheet's width plus 40 lands inside the right-hand frame, about as far in as the
  // sample taken from the left one.
  EXPECT_LT(at(width / 2 + 40, y, 0), 80);
  EXPECT_GT(at(width / 2 + 40, y, 2), 180) << "after: blue";
}

}  // namespace tools_arguments_test
