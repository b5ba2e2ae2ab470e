// Staggered keyframes and design fixes as one undo step each; the re-run markers of clip_modify
// and preset_apply, and the extra text blocks their pre-pass adds.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools/shared/batch_steps.hpp"
#include "tools/dispatch/edit_prepass.hpp"
#include "tools/host/project_steps.hpp"
#include "tools_support.hpp"

namespace tools_batch_steps_test {

using nlohmann::json;
using namespace tools_support;
using qm_core::commands::CommandCall;
using qm_core::edit::Document;
namespace dispatch = qm_mcp::dispatch;

// Builds lists of edit commands, runs each list against an in-memory project and reads the outcome
// back. stagger_calls only turns arguments into commands or an error; stagger_batch and
// design_fixes_batch make the step that with_project then runs on the document. document_of takes
// a copy of the document out of the host, so a state saved before a failing batch can be compared
// with the one after it. The last tests look at what surrounds an edit: markers removed from its
// arguments and text blocks added to its answer.
Document document_of(qm_mcp::MemoryHost& host) {
  std::optional<Document> copy;
  EXPECT_TRUE(host.with_project(qm_mcp::steps::copy_document(copy)).has_value());
  return *copy;
}

TEST(StaggerSteps, EachLaterClipStartsItsKeysOneStaggerLater) {
  const auto a = clip_at(0, 2'000'000);
  const auto b = clip_at(2'000'000, 2'000'000);
  const auto c = clip_at(4'000'000, 2'000'000);
  qm_mcp::MemoryHost host(project_with({a, b, c}));
  const json args = {{"clip_ids", {a.id.to_string(), b.id.to_string(), c.id.to_string()}},
                     {"property", "opacity"},
                     {"keys", {{{"time", 0}, {"value", 0}}, {{"time", 500000}, {"value", 1}}}},
                     {"stagger", 150000}};
  auto calls = dispatch::stagger_calls(args);
  ASSERT_TRUE(calls.has_value()) << calls.error();
  // One command for each clip, in the order of clip_ids. That order decides the offsets: 0, 150000
  // and 300000.
  ASSERT_EQ(calls->size(), 3u);

  // The commands are moved into the batch, so calls must not be used for them after this line.
  auto answer = host.with_project(dispatch::stagger_batch(std::move(*calls)));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->at("undo"), "Stagger");
  const Document d = document_of(host);
  EXPECT_EQ(d.undo_steps().size(), 1u);
  const std::vector<std::int64_t> first_key = {0, 150000, 300000};
  for (std::size_t i = 0; i < 3; ++i) {
    const json clip = qm_core::rec::to_tree(d.project().timeline.clips[i]);
    const json keys = clip.at("keyframes");
    ASSERT_EQ(keys.size(), 2u) << i;
    // Key times count from the clip's own start, not the timeline's. The second clip begins at
    // 2000000, yet its first key is at 150000 and its second at 650000.
    EXPECT_EQ(keys[0].at("time"), first_key[i]) << i;
    EXPECT_EQ(keys[1].at("time"), first_key[i] + 500000) << i;
  }
}

TEST(StaggerSteps, RefusalsApplyNothing) {
  const auto a = clip_at(0, 2'000'000);
  struct Case {
    json args;
    std::string starts;
  };
  const std::string id = a.id.to_string();
  // Absent and null keys share one plain message. The other cases fail while the commands are read
  // and carry the tool's name in front. The last one has no keys at all, so its refusal comes from
  // the unknown property alone.
  for (const Case& c : {
           Case{{{"clip_ids", {id}}, {"property", "opacity"}}, "keys is required"},
           Case{{{"clip_ids", {id}}, {"property", "opacity"}, {"keys", nullptr}},
                "keys is required"},
           Case{{{"clip_ids", {id}}, {"property", "opacity"}, {"keys", "fade"}},
                "animate_stagger: "},
           Case{{{"clip_ids", {id}},
                 {"property", "opacity"},
                 {"keys", {{{"time", 0}, {"value", "high"}}}}},
                "animate_stagger: "},
           Case{{{"clip_ids", {id}}, {"property", "loudness"}, {"keys", json::array()}},
                "animate_stagger: "},
       }) {
    auto calls = dispatch::stagger_calls(c.args);
    ASSERT_FALSE(calls.has_value()) << c.args.dump();
    EXPECT_TRUE(calls.error().starts_with(c.starts)) << calls.error();
    // A bare prefix would tell the caller nothing, so some reason must follow it.
    if (c.starts == "animate_stagger: ") {
      EXPECT_GT(calls.error().size(), c.starts.size());
    }
  }

  // A clip that isn't there fails the whole batch: the first clip's keys are taken back.
  qm_mcp::MemoryHost host(project_with({a}));
  auto calls = dispatch::stagger_calls({{"clip_ids", {id, qm_core::ClipId::random().to_string()}},
                                        {"property", "opacity"},
                                        {"keys", {{{"time", 0}, {"value", 1}}}},
                                        {"stagger", 100000}});
  // The second id belongs to no clip, but stagger_calls is given no project and can't know that.
  // The failure comes only when the batch runs.
  ASSERT_TRUE(calls.has_value());
  EXPECT_FALSE(host.with_project(dispatch::stagger_batch(std::move(*calls))).has_value());
  const Document d = document_of(host);
  EXPECT_TRUE(d.undo_steps().empty());
  EXPECT_TRUE(d.project().timeline.clips[0].keyframes.empty());
}

TEST(StaggerSteps, KeyTimesAreWholeMicrosecondsMovedOnByTheOffset) {
  struct Case {
    const char* what;
    json key;
    std::int64_t offset;
    json shifted;
  };
  // A time that is no whole number within the signed 64-bit range counts as 0, so the result is
  // the offset alone: 1.5 moved by 100 gives 100. A null key becomes an object with just the time,
  // while the text "fade" is passed on untouched so that the later reader can refuse it. The sum
  // wraps round past the largest value instead of failing.
  const Case cases[] = {
      {"an integer time",
       {{"time", 500000}, {"value", 1}},
       150000,
       {{"time", 650000}, {"value", 1}}},
      {"a negative time", {{"time", -20}, {"value", 1}}, 30, {{"time", 10}, {"value", 1}}},
      {"a fraction counts as 0", {{"time", 1.5}, {"value", 1}}, 100, {{"time", 100}, {"value", 1}}},
      {"past the signed range counts as 0", {{"time", 18446744073709551615ull}}, 7, {{"time", 7}}},
      {"a text counts as 0",
       {{"time", "1s"}, {"easing", "linear"}},
       5,
       {{"time", 5}, {"easing", "linear"}}},
      {"no time", {{"value", 1}}, 40, {{"time", 40}, {"value", 1}}},
      {"a null key holds only its time", nullptr, 9, {{"time", 9}}},
      {"another kind stays for the reader", "fade", 9, "fade"},
      {"a sum past the range wraps", {{"time", INT64_MAX}}, 1, {{"time", INT64_MIN}}},
  };
  json keys = json::array();
  for (const Case& c : cases) {
    const json one = dispatch::shift_key_times(json::array({c.key}), c.offset);
    EXPECT_EQ(one, json::array({c.shifted})) << c.what;
    // The comparison above can't catch this, because the JSON library treats 100 and 100.0 as
    // equal. A key that stayed a text has no time to look at and passes.
    EXPECT_TRUE(one[0].is_object() ? one[0].at("time").is_number_integer() : true) << c.what;
    keys.push_back(c.key);
  }
  // The list keeps its order and the given keys are left as they were.
  const json copy = keys;
  EXPECT_EQ(dispatch::shift_key_times(keys, 0).size(), keys.size());
  EXPECT_EQ(keys, copy);
}

TEST(DesignFixSteps, AllFixesAsOneStepAndNoStepWithoutFixes) {
  const auto a = clip_at(0, 2'000'000);
  qm_mcp::MemoryHost host(project_with({a}));
  // An empty list is a success that applied nothing, and it must not leave an empty step for the
  // user to undo.
  auto none = host.with_project(dispatch::design_fixes_batch({}));
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, (json{{"applied", 0}}));
  EXPECT_TRUE(document_of(host).undo_steps().empty());

  std::vector<CommandCall> fixes;
  for (const char* text : {"One", "Two"})
    fixes.push_back(*CommandCall::from_value(
        json{{"command", "clip_add_text"}, {"args", {{"text", text}, {"start", 3'000'000}}}}));
  auto applied = host.with_project(dispatch::design_fixes_batch(fixes));
  ASSERT_TRUE(applied.has_value()) << applied.error();
  EXPECT_EQ(*applied, (json{{"applied", 2}}));
  const Document d = document_of(host);
  ASSERT_EQ(d.undo_steps().size(), 1u);
  EXPECT_EQ(d.undo_steps().back().label, "Design fixes");
  // The clip the project began with and the two added texts.
  EXPECT_EQ(d.project().timeline.clips.size(), 3u);

  // The two texts come first and could be added again; the delete of an unknown clip then fails.
  // The project must equal the copy in d, so those two additions have to be gone as well.
  fixes.push_back(*CommandCall::from_value(
      json{{"command", "clip_delete"},
           {"args", {{"clip_ids", {qm_core::ClipId::random().to_string()}}}}}));
  EXPECT_FALSE(host.with_project(dispatch::design_fixes_batch(fixes)).has_value());
  EXPECT_EQ(document_of(host).project(), d.project());
  EXPECT_EQ(document_of(host).undo_steps().size(), 1u);
}

TEST(EditPrepass, MarkersAreTakenOffBeforeTheEditRuns) {
  // Each of the two tools has its own marker, and a tool without one gives an empty string, which
  // take_marker below accepts and ignores.
  EXPECT_EQ(dispatch::rerun_marker("clip_modify"), "_warned");
  EXPECT_EQ(dispatch::rerun_marker("preset_apply"), "_settled");
  EXPECT_EQ(dispatch::rerun_marker("clip_move"), "");

  const auto a = clip_at(0, 2'000'000);
  qm_mcp::MemoryHost host(project_with({a}));
  // The marker is no field of the edit command. The call succeeds with it present and changes the
  // clip as usual.
  const json result = dispatch::call_tool(
      host, "clip_modify", {{"clip_ids", {a.id.to_string()}}, {"opacity", 0.5}, {"_warned", true}});
  ASSERT_FALSE(is_error(result)) << first_text(result);
  EXPECT_EQ(first_json(result).at("changed_clip_ids"), json::array({a.id.to_string()}));

  json args = {{"opacity", 1}, {"_warned", false}, {"_settled", true}};
  // What counts is that the key is there, not its value: false is taken as well. The second
  // attempt finds nothing, and the other tool's marker stays in the arguments.
  EXPECT_TRUE(dispatch::take_marker(args, "_warned"));
  EXPECT_FALSE(dispatch::take_marker(args, "_warned"));
  EXPECT_FALSE(dispatch::take_marker(args, ""));
  EXPECT_EQ(args, (json{{"opacity", 1}, {"_settled", true}}));
}

TEST(EditPrepass, ExtraBlocksGoOnlyOntoResultsWithContent) {
  json result = dispatch::call_tool(*std::make_unique<qm_mcp::MemoryHost>(project_with()),
                                    "clip_add_text", {{"text", "Hi"}, {"start", 0}});
  ASSERT_FALSE(is_error(result));
  // Several warnings are joined with a space into one block. The empty list on the next line adds
  // no block, so the count stays at two.
  dispatch::append_warnings(result, {"The clip has opacity keys.", "It is in an auto layout."});
  dispatch::append_warnings(result, {});
  ASSERT_EQ(result.at("content").size(), 2u);
  EXPECT_EQ(
      result["content"][1],
      (json{{"type", "text"}, {"text", "The clip has opacity keys. It is in an auto layout."}}));
  dispatch::append_text_block(result, std::string(dispatch::group_moved_note));
  EXPECT_EQ(result["content"][2]["text"], dispatch::group_moved_note);

  // A result without a content list is left as it is; no list is made just to hold the note.
  json no_content = {{"isError", true}};
  dispatch::append_text_block(no_content, "x");
  EXPECT_EQ(no_content, (json{{"isError", true}}));
}

}  // namespace tools_batch_steps_test
