// The script engine on its own: what a script answers, how its tool calls and console lines come
// back, the error texts it ends with, and the limits that end it from outside.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qm/mcp/script/engine.hpp"

namespace script_engine_test {

using namespace std::chrono_literals;
using qm_mcp::script::CallReply;
using qm_mcp::script::clean_error;
using qm_mcp::script::EngineCalls;
using qm_mcp::script::EngineLimits;
using qm_mcp::script::EngineOutcome;
using qm_mcp::script::EngineStop;
using qm_mcp::script::run_in_engine;

struct Seen {
  std::string name;
  std::string args;
};

// Runs `code` against a fake tool set: "echo" answers its arguments, "plain" plain text,
// "fails" an error; every call is noted.
EngineOutcome run(const std::string& code, std::vector<Seen>* seen = nullptr,
                  EngineLimits limits = {}) {
  EngineCalls calls;
  calls.call = [seen](std::string_view name, std::string_view args) {
    if (seen) seen->push_back({std::string(name), std::string(args)});
    if (name == "echo") return CallReply{true, std::string(args)};
    if (name == "plain") return CallReply{true, "just words"};
    return CallReply{false, std::string(name) + ": no such tool"};
  };
  calls.cancelled = [] { return false; };
  return run_in_engine(code, limits, calls);
}

TEST(ScriptEngine, AnswersWhatTheScriptReturns) {
  struct Case {
    const char* code;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {"return 1 + 1", "2"},
      {"const x = 3;", std::nullopt},
      {"return {a: undefined, b: [1, 'two']}", R"({"b":[1,"two"]})"},
      {"return () => 1", std::nullopt},
      {"return await qm.echo({n: 1})", R"({"n":1})"},
      {"return await qm.plain()", R"("just words")"},
      {"return typeof qm.then", R"("undefined")"},
      {"return (await qm) === qm", "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const EngineOutcome out = run(c.code);
    EXPECT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.answer, c.answer);
  }
}

TEST(ScriptEngine, ToolCallsGoOutInOrderWithTheirArguments) {
  std::vector<Seen> seen;
  const EngineOutcome out =
      run("await qm.echo(); await qm.echo({a: [1]});\n"
          "try { await qm.fails({}); } catch (e) { return e.message; }",
          &seen);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.answer, R"("fails: no such tool")");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].name, "echo");
  EXPECT_EQ(seen[0].args, "{}");
  EXPECT_EQ(seen[1].args, R"({"a":[1]})");
  EXPECT_EQ(seen[2].name, "fails");
}

TEST(ScriptEngine, ConsoleLinesKeepToTheirBudget) {
  const EngineOutcome out =
      run("console.log('a', {b: 1}, 2); console.warn('w');\n"
          "const big = 'x'.repeat(20480 - 12 - 1);\n"
          "console.log(big); console.log('too much'); console.log('z');");
  ASSERT_TRUE(out.ok) << out.error;
  ASSERT_EQ(out.log.size(), 4u);
  EXPECT_EQ(out.log[0], R"(a {"b":1} 2)");
  EXPECT_EQ(out.log[1], "w");
  EXPECT_EQ(out.log[3], "z") << "a later line that fits is still kept";
  EXPECT_TRUE(out.log_truncated);
}

TEST(ScriptEngine, ErrorsNameTheScriptsOwnLines) {
  struct Case {
    const char* code;
    std::string error;     // the start of the text
    std::string line = {};  // the script line its first frame names; none: no frames
  };
  const Case cases[] = {
      {"const x = 1;\nx.y.z = 2;", "TypeError: undefined is not an object", "(script line 2:"},
      {"await qm.nope({})", "Error: nope: no such tool", "(script line 1:"},
      {"let a = 1;\nthis is not javascript", "SyntaxError: Unexpected identifier 'is'",
       "(script line 2)"},
      {"undeclared = 1", "ReferenceError: Can't find variable: undeclared", "(script line 1:"},
      {"throw 'plain words'", "plain words"},
      {"await new Promise(() => {})",
       "The script waited for something that never happens: there are no timers or events "
       "here, only qm calls (await them)."},
      {"const o = {}; o.o = o; return o;",
       "The script's answer isn't JSON: TypeError: JSON.stringify cannot serialize cyclic "
       "structures."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const EngineOutcome out = run(c.code);
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.error.starts_with(c.error)) << out.error;
    if (c.line.empty()) continue;
    // The message, then frames in the script only: none inside the wrapper or the prelude.
    const std::string second = out.error.substr(out.error.find('\n') + 1);
    EXPECT_NE(second.substr(0, second.find('\n')).find(c.line), std::string::npos) << out.error;
    EXPECT_EQ(out.error.find("eval_script"), std::string::npos) << out.error;
    EXPECT_EQ(out.error.find("()"), std::string::npos) << out.error;
  }
}

TEST(ScriptEngine, EachScriptStartsAfresh) {
  ASSERT_TRUE(run("globalThis.left = 1; Object.prototype.mark = 2;").ok);
  const EngineOutcome out = run("return [typeof left, ({}).mark === undefined]");
  EXPECT_EQ(out.answer, R"(["undefined",true])");
}

TEST(ScriptEngine, LimitsEndTheScriptFromOutside) {
  EngineLimits short_limits;
  short_limits.own_time = 300ms;
  short_limits.total_time = 2s;
  const EngineOutcome looped = run("for (;;) {}", nullptr, short_limits);
  EXPECT_EQ(looped.stop, EngineStop::time);
  EXPECT_EQ(looped.error, "The script was stopped (time limit or cancel).");

  // A catch inside the script can't hold on to the memory past the cap.
  const EngineOutcome grown =
      run("const keep = []; try { for (;;) keep.push(new Array(1 << 16).fill(1.5)); }\n"
          "catch (e) { return 'caught'; }");
  EXPECT_FALSE(grown.ok);
  EXPECT_EQ(grown.error, "RangeError: Out of memory (a script may use 64 MB)");

  EngineCalls calls;
  calls.call = [](std::string_view, std::string_view) { return CallReply{true, "1"}; };
  int asked = 0;
  calls.cancelled = [&asked] { return ++asked > 3; };
  const EngineOutcome cancelled = run_in_engine("for (;;) await qm.x();", {}, calls);
  EXPECT_EQ(cancelled.stop, EngineStop::cancelled);

  // Time inside tool calls is not the script's own: two calls that each last more than half the
  // own limit (a sleep standing for the tool's work), then the script runs on past the engine's
  // watch so its time is judged. The limit is wide enough that the engine's start and the
  // script's own work stay well inside it on a busy machine.
  EngineCalls slow;
  slow.call = [](std::string_view, std::string_view) {
    std::this_thread::sleep_for(1600ms);
    return CallReply{true, "1"};
  };
  EngineLimits own;
  own.own_time = 3s;
  const EngineOutcome waited = run_in_engine(
      "await qm.a(); await qm.b(); const t = Date.now(); while (Date.now() - t < 50) {} return 7",
      own, slow);
  EXPECT_TRUE(waited.ok) << waited.error;
  EXPECT_EQ(waited.answer, "7");
  EXPECT_GE(waited.call_time, 3200ms);
}

// The server starts scripts while its own threads work (a project being prepared after it
// opens, a save, a render): a script must start however busy they are with memory and locks.
TEST(ScriptEngine, StartsWhileOtherThreadsAllocate) {
  struct Busy {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    ~Busy() {
      stop = true;
      for (std::thread& t : threads) t.join();
    }
  } busy;
  for (int t = 0; t < 4; ++t)
    busy.threads.emplace_back([&stop = busy.stop] {
      std::vector<std::string> kept(64);
      for (std::size_t i = 0; !stop.load(std::memory_order_relaxed); ++i)
        kept[i % kept.size()] = std::string(16 + i % 4096, 'x');
    });
  EngineLimits limits;
  limits.own_time = 10s;
  limits.total_time = 10s;
  for (int i = 0; i < 40; ++i) {
    const EngineOutcome out =
        run("return await qm.echo({n: " + std::to_string(i) + "})", nullptr, limits);
    ASSERT_TRUE(out.ok) << "script " << i << ": " << out.error;
    EXPECT_EQ(out.answer, "{\"n\":" + std::to_string(i) + "}");
  }
}

TEST(ScriptEngine, CleanErrorMapsLinesAndDropsTheWrapper) {
  struct Case {
    const char* name;
    std::string raw;
    std::string cleaned;
  };
  const Case cases[] = {
      {"stack line", "Error: x\n    at f (eval_script:7:9)",
       "Error: x\n    at f (script line 5:9)"},
      {"wrapper lines dropped", "Error: x\n    at g (eval_script:2:1)\n    at <eval> (x)\r\n",
       "Error: x"},
      {"digits too many", "E\n    at (eval_script:99999999999999999999:1)",
       "E\n    at (eval_script:99999999999999999999:1)"},
      {"only six lines", "1\n2\n3\n4\n5\n6\n7", "1\n2\n3\n4\n5\n6"},
      {"interrupted", "Error: interrupted", "The script was stopped (time limit or cancel)."},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clean_error(c.raw), c.cleaned);
  }
}

}  // namespace script_engine_test
