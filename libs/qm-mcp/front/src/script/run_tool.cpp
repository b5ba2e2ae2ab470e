/*
 * Runs one script against the host's tools and packs the outcome into a single tool result.
 * run_with_limits checks the arguments, answers a repeat of a recent slow run from memory, and
 * otherwise hands over to run_script. That opens the host's step, lets the engine run the code
 * with every tool call going through Run::call, closes the step and builds the answer from what
 * Run gathered on the way. The order matters: a dry run's checkpoint comes before the engine
 * starts, and its diff before the step is closed.
 */
#include "qm/mcp/script/run_tool.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "qm/core/text/utf8.hpp"
#include "qm/mcp/offline/router.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/revision.hpp"
#include "qm/mcp/tools/tool_names.hpp"

namespace qm_mcp::script {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace utf8 = qm_core::text::utf8;

constexpr std::size_t largest_script = 64 * 1024;
constexpr std::size_t largest_answer = 20 * 1024;
constexpr std::size_t kept_pictures = 4;

// 64-bit FNV-1a. It is a quick fingerprint for the memory of recent runs and for naming a dry
// run's checkpoint.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

// Parses without throwing. Text that isn't JSON and the text `null` both come back as null, so a
// caller can't tell them apart.
json parsed_or_null(std::string_view text) {
  json value = json::parse(text, nullptr, false);
  return value.is_discarded() ? json() : value;
}

// The text at "/content/0/text" parsed as JSON; null without one.
json first_text_json(const json& result) {
  const json::json_pointer at("/content/0/text");
  if (!result.is_object() || !result.contains(at) || !result.at(at).is_string()) return json();
  return parsed_or_null(result.at(at).get<std::string>());
}

bool is_error(const json& result) {
  if (!result.is_object()) return false;
  auto it = result.find("isError");
  return it != result.end() && it->is_boolean() && it->get<bool>();
}

// Its first bytes up to `most`, never splitting a character.
std::string cut_answer(std::string_view text, std::size_t most) {
  return std::string(text.substr(0, qm_core::text::utf8::cut_at_char(text, most)));
}

// The set is built from the catalogue on the first call and kept for the life of the process, so a
// name added to the catalogue later isn't seen here.
bool is_listed_tool(const std::string& name) {
  static const std::set<std::string> names = [] {
    std::set<std::string> out;
    const json list = dispatch::tools_list();
    for (const json& entry : list.value("tools", json::array()))
      if (entry.is_object() && entry.contains("name") && entry["name"].is_string())
        out.insert(entry["name"].get<std::string>());
    return out;
  }();
  return names.contains(name);
}

// The state of one script's run. Run::call fills it while the engine runs, and run_script reads it
// afterwards for the answer. It holds references to the host and the limits, so both must outlive
// it.
struct Run {
  Run(ScriptHost& h, const RunLimits& l, bool dry) : host(h), limits(l), dry_run(dry) {}
  ScriptHost& host;
  const RunLimits& limits;
  bool dry_run = false;
  std::uint64_t calls = 0;
  std::uint64_t credit_calls = 0;
  // Set when the host answers a call with an error and cleared by the next call that succeeds. A
  // call refused before it reaches the host leaves it as it was.
  std::optional<std::string> failed_call;
  std::vector<std::string> not_undone;
  std::vector<std::string> notes;
  std::vector<json> pictures;
  std::uint64_t dropped_pictures = 0;
  bool timed_out = false;

  // What the script's `qm.<name>(args)` gets back.
  CallReply call(std::string_view name, std::string_view args_json, Clock::time_point start) {
    json args = parsed_or_null(args_json);
    if (!args.is_object()) args = json::object();
    // Counted before the limit is checked, so refused calls count too: with a limit of 100, the
    // 101st call is refused and the answer reports 101 calls.
    ++calls;
    if (calls > limits.max_calls)
      return {false, fmt::format("this script has made {} tool calls, the most one script may. "
                                 "Pass many clip_ids to one call, or put many commands in one "
                                 "`batch`.",
                                 limits.max_calls)};
    const std::string tool(name);
    // Decides whether this call may reach the host. Leaving the switch with `break` lets it
    // through; each `return` refuses it with a reason the script gets as the call's error.
    switch (revision::script_class(tool, args)) {
      case revision::ScriptClass::Anywhere:
        break;
      case revision::ScriptClass::DirectOnly:
        // A name that is no tool at all gets the host's own answer for an unknown tool, not
        // advice to call it directly.
        if (!is_listed_tool(tool)) break;
        return {false, tool +
                           " can't be called inside a script: call it directly, before or "
                           "after the script."};
      case revision::ScriptClass::Lasting:
        if (dry_run)
          return {false, tool + " isn't run in a dry run: what it does can't be taken back."};
        break;
      case revision::ScriptClass::SpendsCredits:
        if (dry_run)
          return {false, tool + " isn't run in a dry run: what it does can't be taken back."};
        // The count goes up before the call is made, so a call that then fails still uses one up.
        // With a limit of 2, the third is refused. A dry run has already returned above and counts
        // nothing.
        if (++credit_calls > limits.max_credit_calls)
          return {false, fmt::format("a script may make {} calls that spend the person's "
                                     "credits; this would be one more.",
                                     limits.max_credit_calls)};
        break;
    }
    json result = host.call_tool(tool, args);
    // Classed again with null arguments, so what is listed as not undone depends on the tool's
    // name and not on this call's arguments. A tool called twice is listed twice.
    const auto lasting = revision::script_class(tool, json());
    if ((lasting == revision::ScriptClass::Lasting ||
         lasting == revision::ScriptClass::SpendsCredits) &&
        !is_error(result))
      not_undone.push_back(tool);
    // The clock started before the engine did. A call that outlasts the limit still returns its
    // reply to the script; the flag lets run_script report a time stop even when the engine itself
    // noticed none.
    if (Clock::now() - start > limits.engine.total_time) timed_out = true;
    if (is_error(result)) {
      failed_call = tool;
      const json::json_pointer at("/content/0/text");
      const bool has_text = result.contains(at) && result.at(at).is_string();
      return {false, tool + ": " + (has_text ? result.at(at).get<std::string>() : "failed")};
    }
    failed_call.reset();
    // With `replace`, bytes that aren't valid UTF-8 turn into replacement characters; the default
    // handler would throw here.
    return {true, value_of(result).dump(-1, ' ', false, json::error_handler_t::replace)};
  }

  // Boils a tool result down to the one value the script receives. The first text block is that
  // value, later non-blank ones become notes for the final answer, and images are kept aside in
  // `pictures` with just their names put in the value.
  json value_of(const json& result) {
    json value;
    bool have_text = false;
    std::vector<json> came;
    std::vector<std::string> call_notes;
    if (auto content = result.find("content"); content != result.end() && content->is_array()) {
      for (const json& block : *content) {
        if (!block.is_object()) continue;
        const std::string type = block.value("type", std::string());
        if (type == "text" && block.contains("text") && block["text"].is_string()) {
          const std::string& text = block["text"].get_ref<const std::string&>();
          if (!have_text) {
            have_text = true;
            value = json::parse(text, nullptr, false);
            // Plain text that isn't JSON reaches the script as a string.
            if (value.is_discarded()) value = text;
          } else if (!utf8::trim_white_space(text).empty()) {
            call_notes.push_back(text);
          }
        } else if (type == "image") {
          came.push_back(block);
        }
      }
    }
    // These notes are copied, not moved: the script still sees them in its value, and the final
    // answer shows them even if the script ignores them.
    if (value.is_object()) {
      if (auto n = value.find("note"); n != value.end() && n->is_string())
        call_notes.push_back(n->get<std::string>());
      if (auto n = value.find("notes"); n != value.end() && n->is_array())
        for (const json& item : *n)
          if (item.is_string()) call_notes.push_back(item.get<std::string>());
    }
    notes.insert(notes.end(), call_notes.begin(), call_notes.end());
    if (!came.empty()) {
      json names = json::array();
      for (std::size_t i = 0; i < came.size(); ++i)
        names.push_back(fmt::format("picture {}", pictures.size() + i + 1));
      // The names need an object to sit in. An object value gets a `pictures` member, a missing
      // value becomes an object with just that member, and anything else is wrapped: `5` becomes
      // `{"result": 5, "pictures": [...]}`.
      if (value.is_object()) {
        value["pictures"] = std::move(names);
      } else if (value.is_null()) {
        value = json{{"pictures", std::move(names)}};
      } else {
        value = json{{"result", std::move(value)}, {"pictures", std::move(names)}};
      }
      for (json& picture : came) {
        pictures.push_back(std::move(picture));
        // Keeps the newest four. When a fifth arrives the oldest is dropped and counted, so the
        // answer can say that some are gone.
        if (pictures.size() > kept_pictures) {
          pictures.erase(pictures.begin());
          ++dropped_pictures;
        }
      }
    }
    return value;
  }
};

// Slow runs lately finished, oldest first, for the whole process.
struct RecentRun {
  json result;
  std::uint64_t key = 0;
  Clock::time_point ended_at;
  Clock::duration took{};
};

constexpr auto remembered_for = std::chrono::seconds(120);
constexpr std::size_t most_remembered = 8;

std::mutex recent_mutex;
// Callers must hold recent_mutex for as long as they use the returned reference.
std::vector<RecentRun>& recent_runs() {
  static std::vector<RecentRun> runs;
  return runs;
}

// Finds the answer of an earlier run with this key, if it was slow enough and ended less than two
// minutes ago. The extra text block goes on a copy, so the stored result stays as it was and
// repeated resends don't pile up notices.
std::optional<json> remembered(std::uint64_t key, Clock::duration resend_after) {
  const std::lock_guard lock(recent_mutex);
  const auto& runs = recent_runs();
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    if (it->key != key) continue;
    if (it->took >= resend_after && Clock::now() - it->ended_at < remembered_for) {
      json result = it->result;
      if (result.contains("content") && result["content"].is_array())
        result["content"].push_back(json{
            {"type", "text"},
            {"text",
             "This script was sent again soon after the same script ended (it took long enough "
             "that your client may have stopped waiting). It wasn't run a second time: the "
             "answer above is the first run's. Change it, or wait two minutes, to run it again."}});
      return result;
    }
    // remember keeps one entry per key, so once the match is too old or too quick there is nothing
    // further to look for.
    return std::nullopt;
  }
  return std::nullopt;
}

void remember(std::uint64_t key, const json& result, Clock::duration took) {
  const std::lock_guard lock(recent_mutex);
  auto& runs = recent_runs();
  const auto now = Clock::now();
  // Clearing the same key and the expired entries first means a live entry is pushed out just when
  // eight others remain. Adding at the back keeps the list oldest first, which makes `begin()` the
  // right one to drop.
  std::erase_if(
      runs, [&](const RecentRun& r) { return r.key == key || now - r.ended_at >= remembered_for; });
  if (runs.size() >= most_remembered) runs.erase(runs.begin());
  runs.push_back({result, key, now, took});
}

// Puts the host's report on the closed step into words for the answer's `undo`. `done` means the
// step's name when the script's work was kept, and "taken back" when `ok` was false. A report of a
// kind not listed here is passed on as it came.
json undo_text(const json& ended, bool ok, std::string_view step_name) {
  const json* end = ended.is_object() && ended.contains("end") ? &ended["end"] : nullptr;
  const std::string kind = end && end->is_string() ? end->get<std::string>() : "";
  if (kind == "nothing") return "nothing changed";
  if (kind == "done") return ok ? json(std::string(step_name)) : json("taken back");
  if (kind == "kept") {
    const json steps = ended.contains("steps") ? ended["steps"] : json();
    return steps.dump() +
           " undo steps left as they are: the person edited or undid during the script, and "
           "their work is never folded in or taken back";
  }
  if (kind == "lost") return "the link to Quillmont dropped; Quillmont takes the script back";
  return ended;
}

json run_script(ScriptHost& host, const std::string& code, bool dry_run, const std::string& agent,
                const std::string& step_name, const RunLimits& limits);

}  // namespace

json run_tool(ScriptHost& host, const json& args) { return run_with_limits(host, args, {}); }

json run_with_limits(ScriptHost& host, const json& args, const RunLimits& limits) {
  const json* code_value = args.is_object() && args.contains("code") ? &args["code"] : nullptr;
  if (!code_value || !code_value->is_string())
    return dispatch::error_result("run needs `code`: the script, as text.");
  const std::string& code = code_value->get_ref<const std::string&>();
  // Measured in bytes: 65536 is accepted, 65537 is refused.
  if (code.size() > largest_script)
    return dispatch::error_result(
        fmt::format("The script is {} KB; at most {} KB. Split it into smaller steps.",
                    code.size() / 1024, largest_script / 1024));
  const bool dry_run =
      args.contains("dry_run") && args["dry_run"].is_boolean() && args["dry_run"].get<bool>();
  // A label that is missing, not text or blank leaves "script". Others are trimmed and cut to 80
  // characters, then put after the agent's name, as in "Agent: tidy captions".
  std::string label = "script";
  if (args.contains("label") && args["label"].is_string()) {
    const std::string_view trimmed =
        utf8::trim_white_space(args["label"].get_ref<const std::string&>());
    if (!trimmed.empty()) label = std::string(utf8::first_chars(trimmed, 80));
  }
  const std::string agent =
      offline::agent_display_name(host.client_name ? host.client_name() : std::string());
  const std::string step_name = agent + ": " + label;

  // Flipping the lowest bit gives a dry run and a real run of the same code different keys, so
  // neither is answered with the other's result. The label isn't part of the key: the same code
  // under a new label still counts as a repeat.
  const std::uint64_t key = fnv1a(code) ^ (dry_run ? 1u : 0u);
  if (auto again = remembered(key, limits.resend_after)) return std::move(*again);
  const Clock::time_point began = Clock::now();
  json result = run_script(host, code, dry_run, agent, step_name, limits);
  // Just slow runs are remembered, whether they ended well or in an error, so a quick script can
  // be run again at once.
  if (const auto took = Clock::now() - began; took >= limits.resend_after)
    remember(key, result, took);
  return result;
}

namespace {

json run_script(ScriptHost& host, const std::string& code, bool dry_run, const std::string& agent,
                const std::string& step_name, const RunLimits& limits) {
  // A host without a `begin` hook counts as started. If `begin` fails, nothing has been opened, so
  // this returns without calling `end`.
  if (auto begun = host.begin ? host.begin() : std::expected<void, std::string>{}; !begun)
    return dispatch::error_result("The script didn't start: " + begun.error());
  const Clock::time_point start = Clock::now();

  Run run(host, limits, dry_run);
  std::optional<std::string> checkpoint;
  if (dry_run) {
    const json made = host.call_tool(tool_names::project_checkpoint,
                                     json{{"name", fmt::format("before dry run {}", fnv1a(code))}});
    // Without a revision in the reply the checkpoint stays empty; the dry run goes on, but its
    // answer has no `would_change`.
    if (const json facts = first_text_json(made);
        facts.is_object() && facts.contains("revision") && facts["revision"].is_string())
      checkpoint = facts["revision"].get<std::string>();
  }

  EngineCalls calls;
  // Both callbacks capture this function's locals by reference, so they are valid just while
  // run_in_engine is being called from here.
  calls.call = [&](std::string_view name, std::string_view args_json) {
    return run.call(name, args_json, start);
  };
  calls.cancelled = [&] { return host.cancelled && host.cancelled(); };
  EngineOutcome outcome = run_in_engine(code, limits.engine, calls);
  // A stop the engine reported itself, such as a cancel, takes precedence over the flag.
  if (run.timed_out && outcome.stop == EngineStop::none) outcome.stop = EngineStop::time;
  const auto took = Clock::now() - start;

  const bool stopped = outcome.stop != EngineStop::none;
  // False for each dry run, even one whose script succeeded, so host.end is told not to keep the
  // work.
  const bool ok = !stopped && outcome.ok && !dry_run;
  std::optional<json> would_change;
  // Must come before host.end, while the script's changes are still there to compare with the
  // checkpoint.
  if (dry_run && outcome.ok && checkpoint)
    would_change =
        first_text_json(host.call_tool(tool_names::project_diff, json{{"from", *checkpoint}}));
  const json ended = host.end ? host.end(ok, step_name) : json{{"end", "nothing"}};
  std::optional<json> revision;
  // The new revision is looked up just when the step was kept with changes in it.
  if (ok && ended.is_object() && ended.value("end", std::string()) == "done") {
    const json facts =
        first_text_json(host.call_tool(tool_names::project_get, json{{"fields", {"settings"}}}));
    if (facts.is_object() && facts.contains("revision")) revision = facts["revision"];
  }

  json answer = json::object();
  if (outcome.stop == EngineStop::time) {
    // Limits are cut down to whole seconds, while the time taken is rounded: 12.6 s shows as 12
    // for a limit and as 13 for the run.
    const auto whole = [](std::chrono::nanoseconds d) {
      return std::chrono::duration_cast<std::chrono::seconds>(d).count();
    };
    answer["error"] = fmt::format(
        "The script was stopped after {} s: a script has {} s in all (and {} s of its own "
        "running). Split the work into smaller scripts.",
        std::llround(std::chrono::duration<double>(took).count()), whole(limits.engine.total_time),
        whole(limits.engine.own_time));
  } else if (outcome.stop == EngineStop::cancelled) {
    answer["error"] = "The script was cancelled.";
  } else if (!outcome.ok) {
    answer["error"] = outcome.error;
    if (run.failed_call) answer["failed_call"] = *run.failed_call;
  } else {
    // A script that returned nothing gives a null result. Up to 20480 bytes the answer is parsed
    // and nested as JSON; beyond that it is no longer whole JSON, so the cut text goes in as a
    // string.
    const std::string text = outcome.answer.value_or("null");
    if (text.size() <= largest_answer) {
      answer["result"] = parsed_or_null(text);
    } else {
      answer["result"] = cut_answer(text, largest_answer);
      run.notes.push_back(fmt::format(
          "The script's answer was {} KB; only the first {} KB is here. Return less (pick "
          "fields, count, summarise).",
          text.size() / 1024, largest_answer / 1024));
    }
  }
  if (dry_run) {
    answer["dry_run"] = true;
    answer["undo"] = "taken back";
    if (would_change) answer["would_change"] = *would_change;
  } else {
    answer["undo"] = undo_text(ended, ok, step_name);
  }
  answer["calls"] = run.calls;
  if (revision) answer["revision"] = *revision;
  if (!run.not_undone.empty()) {
    answer["not_undone"] = run.not_undone;
    // The list itself is given on success too. The spelled-out note is kept for errors, where the
    // reader could otherwise take it that everything was undone.
    if (answer.contains("error")) {
      std::string names;
      for (const auto& n : run.not_undone) names += (names.empty() ? "" : ", ") + n;
      run.notes.push_back("These calls ran and aren't taken back with the script: " + names + ".");
    }
  }
  if (!outcome.log.empty()) answer["log"] = outcome.log;
  if (outcome.log_truncated)
    run.notes.push_back(
        fmt::format("console.log went over {} KB; the rest wasn't kept.", log_budget / 1024));
  if (run.dropped_pictures != 0)
    run.notes.push_back(fmt::format("{} older picture(s) weren't kept: the last {} are attached.",
                                    run.dropped_pictures, kept_pictures));
  // Has to follow every push to `run.notes` above, since the answer takes a copy.
  if (!run.notes.empty()) answer["notes"] = run.notes;

  if (host.record) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    const json& undo = answer["undo"];
    // `undo` can be an object when undo_text passed the host's report through; the record then
    // gets an empty string.
    host.record(agent, step_name, run.calls, !answer.contains("error"),
                undo.is_string() ? undo.get_ref<const std::string&>() : std::string(),
                ms < 0 ? 0 : static_cast<std::uint64_t>(ms), run.not_undone);
  }

  json result = json::object();
  json content = json::array();
  // The answer's text stays first, ahead of the pictures, in the place where first_text_json and
  // Run::call look for a result's text.
  content.push_back(json{{"type", "text"},
                         {"text", answer.dump(-1, ' ', false, json::error_handler_t::replace)}});
  for (json& picture : run.pictures) content.push_back(std::move(picture));
  result["content"] = std::move(content);
  if (answer.contains("error")) result["isError"] = true;
  return result;
}

}  // namespace

}  // namespace qm_mcp::script
