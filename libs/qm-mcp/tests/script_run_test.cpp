// Script mode's `run` over a fake host: its argument checks, the one undo step and its name, the
// call limits and refusals, and the answer object.
#include <chrono>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/script/run_tool.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools_support.hpp"

namespace script_run_test {

using namespace std::chrono_literals;
using nlohmann::json;
using qm_mcp::script::RunLimits;
using qm_mcp::script::ScriptHost;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Every tool answers {"tool": name}; "broken" answers an error without text.
struct FakeHost {
  // Read through client_name() during the run, so a test may change it any time before that.
  std::string client = "claude-code";
  std::vector<std::string> calls;
  int begun = 0;
  // One pair for each end() call: whether the step is to be kept, then its name. Tests check the
  // size as well, since a step must be closed exactly once.
  std::vector<std::pair<bool, std::string>> ended;
  // The callbacks capture `this` and write into the fake, so the FakeHost must stay in place for
  // as long as the ScriptHost is used.
  ScriptHost host() {
    ScriptHost h;
    h.begin = [this]() -> std::expected<void, std::string> {
      ++begun;
      return {};
    };
    h.call_tool = [this](std::string_view name, const json&) {
      // Noted before the answer is chosen, so a call that fails is listed too.
      calls.emplace_back(name);
      // With an empty content array there is no text to quote, which makes the runner word the
      // failure itself: "broken: failed".
      if (name == "broken") return json{{"content", json::array()}, {"isError", true}};
      return qm_mcp::dispatch::json_text_result(json{{"tool", std::string(name)}});
    };
    h.end = [this](bool ok, std::string_view step) {
      ended.emplace_back(ok, std::string(step));
      return json{{"end", "done"}, {"steps", 1}};
    };
    h.client_name = [this] { return client; };
    return h;
  }
};

// The ScriptHost lasts for one run only; what happened is read from `fake` afterwards.
json run(FakeHost& fake, json args, const RunLimits& limits = {}) {
  ScriptHost host = fake.host();
  return qm_mcp::script::run_with_limits(host, args, limits);
}

// The refusals come back as plain error text, not as the JSON answer object that a started script
// gives. The cap counts bytes: 64 * 1024 = 65536 is allowed, 65537 is refused.
TEST(ScriptRun, ArgumentsAreCheckedBeforeAnythingStarts) {
  struct Case {
    const char* name;
    json args;
    std::string refused;
  };
  const Case cases[] = {
      {"no code", json::object(), "run needs `code`: the script, as text."},
      {"code a number", {{"code", 5}}, "run needs `code`: the script, as text."},
      {"one byte too long",
       {{"code", std::string(65537, ' ')}},
       "The script is 64 KB; at most 64 KB. Split it into smaller steps."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost fake;
    const json result = run(fake, c.args);
    EXPECT_TRUE(is_error(result));
    EXPECT_EQ(first_text(result), c.refused);
    // A refusal must come before begin(), or an undo step would be left open with nothing to end
    // it.
    EXPECT_EQ(fake.begun, 0);
  }
  FakeHost fake;
  EXPECT_FALSE(is_error(run(fake, {{"code", std::string(65536, ' ')}}))) << "64 KB itself runs";
  // Empty text is still text: only a missing or non-string `code` is refused.
  EXPECT_FALSE(is_error(run(fake, {{"code", ""}})));
}

// The name is the client, a colon and the label. A known client gets its display name ("codex"
// gives "Codex"), an unknown one is used as it is, and an empty one becomes "Agent". The label is
// trimmed and cut to 80 characters; when it is blank, missing or not a string, "script" takes its
// place.
TEST(ScriptRun, TheUndoStepIsNamedForTheClientAndLabel) {
  struct Case {
    std::string client;
    json label;
    std::string step;
  };
  const Case cases[] = {
      {"claude-code", "  Fade B-roll ", "Claude Code: Fade B-roll"},
      {"", nullptr, "Agent: script"},
      {"Claude-Code-Beta", "   ", "Claude: script"},
      {"my tool", 12, "my tool: script"},
      {"codex", std::string(100, 'l'), "Codex: " + std::string(80, 'l')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    FakeHost fake;
    fake.client = c.client;
    json args = {{"code", "await qm.clip_move({})"}};
    // Null stands for a call without a label, so the key is left out rather than sent as null.
    if (!c.label.is_null()) args["label"] = c.label;
    const json answer = first_json(run(fake, args));
    // Stops the test here if the step wasn't closed once, since the next line indexes the list.
    ASSERT_EQ(fake.ended.size(), 1u);
    EXPECT_EQ(fake.ended[0], std::make_pair(true, c.step));
    EXPECT_EQ(answer["undo"], c.step);
  }
}

TEST(ScriptRun, CallsRunInOrderInsideOneStep) {
  FakeHost fake;
  const json result = run(fake, {{"code",
                                  "await qm.clip_add_text({text: 'a', start: 0});\n"
                                  "await qm.clip_add_text({text: 'b', start: 0});\n"
                                  "await qm.clip_modify({clip_ids: []});\n"
                                  "const p = await qm.project_get({brief: true});\n"
                                  "console.log('read', p.tool); return p;"}});
  ASSERT_FALSE(is_error(result)) << first_text(result);
  const json answer = first_json(result);
  // The tool's JSON text reaches the script as an object, which is why `p.tool` can be read and
  // `p` returned whole.
  EXPECT_EQ(answer["result"], (json{{"tool", "project_get"}}));
  // Counts the script's own calls only: the runner's later project_get makes five entries in
  // fake.calls, but the answer says 4.
  EXPECT_EQ(answer["calls"], 4);
  EXPECT_EQ(answer["log"], json::array({"read project_get"}));
  EXPECT_EQ(fake.begun, 1);
  // The four calls, then the new revision is read once the step is kept.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"clip_add_text", "clip_add_text", "clip_modify",
                                                  "project_get", "project_get"}));
}

// However a script fails, its step is ended with false, the answer says "taken back", and the
// result is marked as an error.
TEST(ScriptRun, AFailedScriptIsTakenBack) {
  struct Case {
    const char* name;
    std::string code;
    std::string error;
    // The tool whose error ended the script. Without a value the key must be absent: a thrown
    // error, a refused tool name, or a tool error that was caught before something else failed
    // names no call.
    std::optional<std::string> failed_call;
  };
  const Case cases[] = {
      {"thrown", "await qm.clip_move({}); throw new Error('no')", "Error: no", std::nullopt},
      {"tool error without text", "await qm.broken()", "Error: broken: failed", "broken"},
      {"only in the open", "await qm.history_undo({})",
       "Error: history_undo can't be called inside a script: call it directly, before or after "
       "the script.",
       std::nullopt},
      {"unknown-tool refusal caught, then a failure",
       "try { await qm.broken() } catch {}\n"
       "await qm.clip_move({}); null.x",
       "TypeError: null is not an object", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost fake;
    const json result = run(fake, {{"code", c.code}});
    EXPECT_TRUE(is_error(result));
    const json answer = first_json(result);
    // Only the start is compared, because stack lines may follow the message.
    EXPECT_TRUE(answer["error"].get<std::string>().starts_with(c.error)) << answer["error"];
    if (c.failed_call)
      EXPECT_EQ(answer["failed_call"], *c.failed_call);
    else
      EXPECT_FALSE(answer.contains("failed_call"));
    EXPECT_EQ(answer["undo"], "taken back");
    ASSERT_EQ(fake.ended.size(), 1u);
    // False tells the host to undo the step instead of keeping it.
    EXPECT_FALSE(fake.ended[0].first);
  }
}

TEST(ScriptRun, LimitsAndLongAnswers) {
  RunLimits few;
  // The loop tries four calls against a limit of three. The fourth is refused with an exception
  // the script can catch, so the script still ends well and returns the refusal text.
  few.max_calls = 3;
  FakeHost fake;
  json answer = first_json(run(fake,
                               {{"code",
                                 "let last;\n"
                                 "for (let i = 0; i < 4; i++) try { await qm.clip_move({}); }\n"
                                 "catch (e) { last = e.message; }\nreturn last;"}},
                               few));
  EXPECT_EQ(answer["result"],
            "this script has made 3 tool calls, the most one script may. Pass many clip_ids to "
            "one call, or put many commands in one `batch`.");
  EXPECT_EQ(answer["calls"], 4) << "refused calls count too";

  // 30000 bytes is about 29.3 KB, told as 29 KB; the part that is kept is 20 * 1024 = 20480 bytes.
  answer = first_json(run(fake, {{"code", "return 'x'.repeat(30000)"}}));
  EXPECT_EQ(answer["result"].get<std::string>().size(), 20480u);
  EXPECT_EQ(answer["notes"], json::array({"The script's answer was 29 KB; only the first 20 KB is "
                                          "here. Return less (pick fields, count, summarise)."}));

  // The script makes no tool calls, so all its time is its own and the 1 s limit is reached before
  // the 2 s total.
  RunLimits quick;
  quick.engine.own_time = 1s;
  quick.engine.total_time = 2s;
  const json stopped = run(fake, {{"code", "for (;;) {}"}}, quick);
  EXPECT_TRUE(is_error(stopped));
  EXPECT_EQ(first_json(stopped)["error"],
            "The script was stopped after 1 s: a script has 2 s in all (and 1 s of its own "
            "running). Split the work into smaller scripts.");
}

// A dry run opens a step and really makes its calls, then takes the step back. A tool whose effect
// would outlast that is refused, and here the refusal ends the script.
TEST(ScriptRun, ADryRunIsTakenBackAndRunsNothingLasting) {
  FakeHost fake;
  const json answer = first_json(
      run(fake, {{"code", "await qm.clip_move({}); await qm.media_fetch({})"}, {"dry_run", true}}));
  EXPECT_TRUE(answer["error"].get<std::string>().starts_with(
      "Error: media_fetch isn't run in a dry run: what it does can't be taken back."))
      << answer;
  EXPECT_EQ(answer["dry_run"], true);
  EXPECT_EQ(answer["undo"], "taken back");
  // The runner takes a checkpoint before the script's first call, so it comes ahead of clip_move.
  EXPECT_EQ(fake.calls.front(), "project_checkpoint");
}

TEST(ScriptRun, AStepThatCantOpenRunsNothing) {
  FakeHost fake;
  ScriptHost host = fake.host();
  // Only begin() is replaced; the other callbacks still write to `fake`, so the empty lists below
  // prove they weren't used.
  host.begin = []() -> std::expected<void, std::string> {
    return std::unexpected(std::string("No project is open."));
  };
  // Called directly because the run() helper above would build a fresh host and lose the replaced
  // begin().
  const json result = qm_mcp::script::run_tool(host, {{"code", "await qm.clip_move({})"}});
  EXPECT_EQ(first_text(result), "The script didn't start: No project is open.");
  EXPECT_TRUE(fake.calls.empty());
  // No step was opened, so end() must not be called either.
  EXPECT_TRUE(fake.ended.empty());
}

TEST(ScriptRun, ASlowScriptSentAgainIsAnsweredFromMemory) {
  RunLimits remember_every_run;
  // With a threshold of zero, even this quick run counts as slow enough to be remembered.
  remember_every_run.resend_after = 0ns;
  const std::string code = "await qm.clip_move({}); return 'sent twice'";
  FakeHost first;
  const json answered = run(first, {{"code", code}}, remember_every_run);
  ASSERT_EQ(first.begun, 1);

  // A second host with its own counters: the remembered answer is found without the first one, so
  // it isn't kept in the host.
  FakeHost again;
  // The label differs, yet the answer is reused: a label doesn't make it another script.
  const json resent = run(again, {{"code", code}, {"label", "another name"}}, remember_every_run);
  EXPECT_EQ(again.begun, 0) << "the host isn't touched";
  EXPECT_TRUE(again.calls.empty());
  // The remembered content comes back with one extra text block at the end, which tells the caller
  // that nothing was run again.
  ASSERT_EQ(resent["content"].size(), answered["content"].size() + 1);
  EXPECT_EQ(resent["content"][0], answered["content"][0]);
  EXPECT_TRUE(resent["content"].back()["text"].get<std::string>().starts_with(
      "This script was sent again soon after the same script ended"));

  FakeHost dry;
  run(dry, {{"code", code}, {"dry_run", true}}, remember_every_run);
  EXPECT_EQ(dry.begun, 1) << "a dry run of the same script is another script";
  FakeHost quick;
  run(quick, {{"code", code}});
  EXPECT_EQ(quick.begun, 1) << "a run quicker than the caller's resend time is not reused";
}

}  // namespace script_run_test
