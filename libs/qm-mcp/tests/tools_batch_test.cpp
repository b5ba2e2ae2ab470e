// The batch tool: several edit commands as one undo step, all or nothing.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools_support.hpp"

namespace tools_batch_test {

using nlohmann::json;
using qm_core::edit::Document;
using namespace tools_support;

// Sends batch calls through dispatch::call_tool to an in-memory host, then checks both the JSON
// answer and the document left behind. The helpers build the command objects that go into a call's
// "calls" array, and history copies the undo state and project out of the host, so a test can tell
// an edit that was reported from one that was made. Each test starts from its own host with an
// empty project, which is why undo depths and change counts can be compared with plain numbers.
json add_text(const char* text, std::int64_t start) {
  return json{{"command", "clip_add_text"},
              {"args", {{"text", text}, {"start", start}, {"duration", 1'000'000}}}};
}

// clip_ids is an array holding the single id, because the inner braces around a lone string build
// a JSON list.
json move(const std::string& id, std::int64_t delta) {
  return json{{"command", "clip_move"}, {"args", {{"clip_ids", {id}}, {"delta", delta}}}};
}

struct History {
  std::size_t undo = 0;
  std::size_t redo = 0;
  std::string last_label;
  qm_core::model::project::Project project;
};

// The Document is reachable only inside the with_project step, so the values are copied into h
// there and stay valid once the step has ended.
History history(qm_mcp::MemoryHost& host) {
  History h;
  host.with_project([&](Document& d) {
    h.undo = d.undo_steps().size();
    h.redo = d.redo_steps().size();
    // back() on an empty list is undefined, so a document without undo steps leaves last_label
    // empty.
    if (!d.undo_steps().empty()) h.last_label = d.undo_steps().back().label;
    h.project = d.project();
    // A step has to return an Answer; the null stands for "nothing to say", since the results
    // leave through the captured h.
    return qm_mcp::Answer(json(nullptr));
  });
  return h;
}

TEST(ToolsBatch, AppliesEveryCallAsOneLabelledStep) {
  qm_mcp::MemoryHost host(project_with());
  const json result = qm_mcp::dispatch::call_tool(
      host, "batch",
      json{{"label", "Two titles"}, {"calls", {add_text("One", 0), add_text("Two", 2'000'000)}}});
  ASSERT_FALSE(is_error(result)) << result.dump();
  const json answer = first_json(result);
  EXPECT_EQ(answer["added_clip_ids"].size(), 2u);
  EXPECT_EQ(answer["undo"], "Two titles");
  // The later clip starts at 2'000'000 and add_text gives each clip 1'000'000, so the timeline
  // ends at 3'000'000.
  EXPECT_EQ(answer["duration_us"], 3'000'000);
  EXPECT_TRUE(answer["revision"].is_string());
  const History h = history(host);
  EXPECT_EQ(h.undo, 1u);
  EXPECT_EQ(h.last_label, "Two titles");
  EXPECT_EQ(h.project.timeline.clips.size(), 2u);
  // Two commands count as one change for the host, just as they make one undo step.
  EXPECT_EQ(host.changes(), 1u);
}

// The label is passed as null rather than left out, and the step still gets the fallback name.
TEST(ToolsBatch, WithoutLabelTheStepIsAnAgentEdit) {
  qm_mcp::MemoryHost host(project_with());
  const json result = qm_mcp::dispatch::call_tool(
      host, "batch", json{{"label", nullptr}, {"calls", {add_text("One", 0)}}});
  ASSERT_FALSE(is_error(result)) << result.dump();
  EXPECT_EQ(first_json(result)["undo"], "Agent edit");
}

TEST(ToolsBatch, FailingCallAppliesNothing) {
  qm_mcp::MemoryHost host(project_with());
  // The project starts empty, so a random id can't match a clip and the move has to fail.
  const std::string missing = qm_core::ClipId::random().to_string();
  const json result = qm_mcp::dispatch::call_tool(
      host, "batch",
      json{{"calls", {add_text("One", 0), move(missing, 10), add_text("Three", 0)}}});
  ASSERT_TRUE(is_error(result));
  // Calls are numbered from zero: the move is the second of three, hence #1. The call before it is
  // valid by itself, so the empty project below shows its clip wasn't kept.
  EXPECT_TRUE(first_text(result).starts_with("command #1 in the batch failed: "))
      << first_text(result);
  const History h = history(host);
  EXPECT_EQ(h.undo, 0u);
  EXPECT_TRUE(h.project.timeline.clips.empty());
  EXPECT_EQ(host.changes(), 0u);
}

TEST(ToolsBatch, DryRunReportsTheChangeAndTouchesNothing) {
  qm_mcp::MemoryHost host(project_with());
  const History before = history(host);
  const json result = qm_mcp::dispatch::call_tool(
      host, "batch", json{{"calls", {add_text("One", 0)}}, {"dry_run", true}});
  ASSERT_FALSE(is_error(result)) << result.dump();
  const json answer = first_json(result);
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["dry_run"], true);
  EXPECT_EQ(answer["applied"], false);
  EXPECT_EQ(answer["would_change"]["added"].size(), 1u);
  EXPECT_TRUE(
      answer["would_change"]["summary"].get<std::string>().starts_with("1 added, 0 removed"));
  EXPECT_TRUE(answer["revision"].is_string());
  const History after = history(host);
  EXPECT_EQ(after.undo, before.undo);
  EXPECT_EQ(after.redo, before.redo);
  EXPECT_EQ(after.project, before.project);
  EXPECT_EQ(host.changes(), 0u);

  // A dry_run that is not a boolean is refused, naming it; nothing runs.
  const json refused = qm_mcp::dispatch::call_tool(
      host, "batch", json{{"calls", {add_text("One", 0)}}, {"dry_run", "true"}});
  EXPECT_EQ(first_text(refused),
            "batch: dry_run: invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(history(host).undo, before.undo);
  // An explicit false runs for real, and the single undo step shows that neither earlier call left
  // one.
  const json real = qm_mcp::dispatch::call_tool(
      host, "batch", json{{"calls", {add_text("One", 0)}}, {"dry_run", false}});
  ASSERT_FALSE(is_error(real));
  EXPECT_EQ(history(host).undo, 1u);
}

TEST(ToolsBatch, UnreadableCallsOrScopeAreNamed) {
  qm_mcp::MemoryHost host(project_with());
  const json no_calls = qm_mcp::dispatch::call_tool(host, "batch", json::object());
  ASSERT_TRUE(is_error(no_calls));
  EXPECT_TRUE(first_text(no_calls).starts_with("calls: ")) << first_text(no_calls);

  // The command's name is checked while the calls are read, so an unknown one is reported under
  // calls and not as a numbered failure.
  const json bad_call = qm_mcp::dispatch::call_tool(
      host, "batch", json{{"calls", {{{"command", "nope"}, {"args", json::object()}}}}});
  ASSERT_TRUE(is_error(bad_call));
  EXPECT_TRUE(first_text(bad_call).starts_with("calls: ")) << first_text(bad_call);

  const json bad_scope = qm_mcp::dispatch::call_tool(
      host, "batch", json{{"calls", json::array()}, {"scope", {{"allow", {"colour"}}}}});
  ASSERT_TRUE(is_error(bad_scope));
  EXPECT_TRUE(first_text(bad_scope).starts_with("scope: ")) << first_text(bad_scope);
  EXPECT_EQ(history(host).undo, 0u);
}

TEST(ToolsBatch, ScopeHoldsForItsBatchOnly) {
  qm_mcp::MemoryHost host(project_with());
  // Adding a clip changes structure, which a scope of timing only refuses.
  const json refused = qm_mcp::dispatch::call_tool(
      host, "batch", json{{"calls", {add_text("One", 0)}}, {"scope", {{"allow", {"timing"}}}}});
  const json dry = qm_mcp::dispatch::call_tool(
      host, "batch",
      json{{"calls", {add_text("One", 0)}}, {"scope", {{"allow", {"timing"}}}}, {"dry_run", true}});
  ASSERT_TRUE(is_error(refused)) << refused.dump();
  EXPECT_NE(first_text(refused).find("outside this edit's scope"), std::string::npos)
      << first_text(refused);
  ASSERT_TRUE(is_error(dry));
  EXPECT_EQ(first_text(dry), first_text(refused)) << "a dry run fails as the real run does";
  // The next edit is checked only against its own call's context.
  const json later =
      qm_mcp::dispatch::call_tool(host, "batch", json{{"calls", {add_text("Two", 0)}}});
  EXPECT_FALSE(is_error(later)) << later.dump();
  // The scope travels as the document's edit context; it must be gone after the batch, or it would
  // restrict later edits too.
  host.with_project([](Document& d) {
    EXPECT_FALSE(d.context());
    return qm_mcp::Answer(json(nullptr));
  });
}

}  // namespace tools_batch_test
