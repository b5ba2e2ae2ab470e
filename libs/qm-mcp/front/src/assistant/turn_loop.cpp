/*
 * Runs one assistant turn as a loop between a model and its tools. The person's text joins the
 * conversation, the model is asked, the tools it calls are run, and their results go back as the
 * next user message until a reply calls no tool or a stop, a refusal, repeated failures or the
 * step limit ends the loop. Along the way it tallies steps, changes, usage and the state of the
 * build, and these decide the closing text. The caller's conversation is edited in place, so it
 * keeps what was exchanged even when a model request fails.
 */
#include "qm/mcp/assistant/turn_loop.hpp"

#include <algorithm>
#include <map>

#include "qm/mcp/tools/call_labels.hpp"
#include "qm/mcp/tools/tool_row.hpp"
#include "tools/dispatch/tool_rows.hpp"

namespace qm_mcp::assistant {

using nlohmann::json;

namespace {

// The assistant's own search tool reads; every other tool's facts are in its row (an edit
// command has none of them).
constexpr std::string_view own_search_tool = "tool_search";

// A name without a row gets default facts, so callers can test a fact without first checking that
// the row exists.
dispatch::AssistantUse use_of(std::string_view name) {
  const dispatch::ToolRow* row = dispatch::find_tool_row(name);
  return row ? row->assistant : dispatch::AssistantUse{};
}

// Counted in model replies, paused ones included; the closing request after repeated failures
// comes on top.
constexpr std::size_t max_steps = 60;
// Compared with a count that starts at zero, so the hint goes out with the results of the 25th
// reply.
constexpr std::size_t wrap_up_step = 24;

constexpr std::string_view skipped_text = "Skipped: the person stopped the Assistant.";
constexpr std::string_view unavailable_text = "That tool isn't available here.";
constexpr std::string_view wrap_up_text =
    "You've taken many steps. Wrap up now: at most one more check and small fixes, then answer "
    "with a short summary.";
constexpr std::string_view stop_here_text =
    "Stop here: these calls keep failing. Don't call any more tools; tell the person in a sentence "
    "or two what "
    "didn't work and what they could do instead.";
constexpr std::string_view kept_failing_text = "I stopped because the same steps kept failing.";
constexpr std::string_view declined_text = "The model declined this request.";
constexpr std::string_view stopped_text =
    "Stopped. The changes so far are kept (Undo all takes them back).";

json error_result(std::string_view text) {
  return json{{"content", json::array({{{"type", "text"}, {"text", text}}})}, {"isError", true}};
}

json text_block(std::string_view text) { return json{{"type", "text"}, {"text", text}}; }

std::string plural(std::uint64_t n) { return n == 1 ? "" : "s"; }

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(first, last - first + 1);
}

std::string_view trim_end(std::string_view s) {
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

// Kept over the whole turn: once a build has succeeded, a later failed try doesn't take it back.
enum class Build : unsigned char { none_tried, all_failed, built };

// What a whole-video build's answer says: built, failed with so many things to fix, or nothing.
struct BuildOutcome {
  bool ok = false;
  // Stays 0 when the call itself failed or its answer lists nothing; the closing note then names
  // no number.
  std::size_t fixes = 0;
};

// Answers none for a call that tells nothing about a build: another tool, a mode of "check", or an
// answer that isn't a JSON object with a boolean ok. An answer of {"ok": false, "fix": ["a", "b"]}
// gives a failed build with 2 fixes.
std::optional<BuildOutcome> build_outcome(std::string_view name, const json& input,
                                          const json& result, bool failed) {
  if (!use_of(name).builds) return std::nullopt;
  if (input.is_object()) {
    const auto mode = input.find("mode");
    if (mode != input.end() && mode->is_string() && *mode == "check") return std::nullopt;
  }
  // An error result is a failed build whatever its text says, so this is settled before the text
  // is parsed.
  if (failed) return BuildOutcome{false, 0};
  const auto at = json::json_pointer("/content/0/text");
  if (!result.contains(at) || !result.at(at).is_string()) return std::nullopt;
  // The false turns parse exceptions off; text that isn't JSON comes back as a discarded value.
  const json answer = json::parse(result.at(at).get<std::string>(), nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
  const auto ok = answer.find("ok");
  if (ok == answer.end() || !ok->is_boolean()) return std::nullopt;
  if (ok->get<bool>()) return BuildOutcome{true, 0};
  const auto fix = answer.find("fix");
  return BuildOutcome{false, fix != answer.end() && fix->is_array() ? fix->size() : 0};
}

}  // namespace

bool is_read_only_tool(std::string_view name) {
  return name == own_search_tool || use_of(name).reads;
}
bool is_never_offered_tool(std::string_view name) {
  const dispatch::ToolRow* row = dispatch::find_tool_row(name);
  return row && dispatch::reaches_projects(row->project);
}
bool is_picture_tool(std::string_view name) { return use_of(name).picture; }

// callbacks.run_tool must be set, while is_stopped and on_step may be empty. A failed model
// request ends the turn with its error, except for the closing request after repeated failures,
// whose error is dropped in favour of a fixed reply.
std::expected<AssistantRun, std::string> run_assistant_turn(
    json& conversation, std::string_view text, const json& lead_blocks, bool frames_allowed,
    const TurnCallbacks& callbacks, const ModelCall& ask_model) {
  if (!conversation.is_array()) conversation = json::array();
  if (!lead_blocks.is_array() || lead_blocks.empty()) {
    conversation.push_back({{"role", "user"}, {"content", text}});
  } else {
    // Lead blocks share the person's message and come first, so the person's own words stand last.
    json content = lead_blocks;
    content.push_back(text_block(text));
    conversation.push_back({{"role", "user"}, {"content", std::move(content)}});
  }

  AssistantRun run;
  Build build = Build::none_tried;
  std::size_t last_fixes = 0;
  // Replies in a row whose tool calls all failed.
  std::size_t streak = 0;
  // Failures by tool and input over the whole turn, so a call that fails twice is noticed even
  // with other calls in between.
  std::map<std::string, unsigned> signatures;
  const auto stopped_now = [&] { return callbacks.is_stopped && callbacks.is_stopped(); };

  for (std::size_t step = 0;;) {
    if (stopped_now()) {
      run.stopped = true;
      break;
    }
    auto response = ask_model(conversation);
    if (!response) return std::unexpected(std::move(response.error()));
    qm_ai::assistant::add_reply_usage(run.usage, *response);
    const auto content = response->find("content");
    json said = content != response->end() && content->is_array() ? *content : json::array();
    // Stored before the tools run, because the results pushed later must follow the message that
    // holds their tool_use blocks.
    conversation.push_back({{"role", "assistant"}, {"content", said}});
    // A reply without words leaves the earlier text in place, so something said before a silent
    // tool call can still be the answer.
    if (std::string words = qm_ai::assistant::reply_text(*response); !words.empty())
      run.reply = std::move(words);

    const auto reason_at = response->find("stop_reason");
    const std::string reason =
        reason_at != response->end() && reason_at->is_string() ? reason_at->get<std::string>() : "";
    // A paused reply has no results to send back; asking again with it in the conversation lets
    // the model go on. It still uses up a step, so endless pauses end at the limit.
    if (reason == "pause_turn") {
      if (++step == max_steps) break;
      continue;
    }
    if (reason == "refusal") {
      run.refused = true;
      break;
    }
    if (reason != "tool_use") break;

    json results = json::array();
    std::size_t calls = 0, failures = 0;
    bool repeating = false;
    for (const auto& block : said) {
      if (!block.is_object() || block.value("type", json()) != "tool_use") continue;
      const auto name_at = block.find("name");
      const std::string name =
          name_at != block.end() && name_at->is_string() ? name_at->get<std::string>() : "";
      const json id = block.contains("id") ? block.at("id") : json("");
      const json input = block.contains("input") ? block.at("input") : json::object();
      const std::string label = qm_mcp::activity::describe_tool_call(name, input);
      // JSON objects keep their keys sorted here, so the same arguments in another order give the
      // same signature.
      const std::string signature = name + " " + input.dump();

      json result;
      // Asked before each call, so a stop takes effect between two calls of one reply. A skipped
      // call still gets a result, since the Messages API wants one for each tool_use block.
      if (stopped_now()) {
        run.stopped = true;
        result = error_result(skipped_text);
      } else if (is_never_offered_tool(name) || (!frames_allowed && is_picture_tool(name))) {
        result = error_result(unavailable_text);
      } else {
        result = callbacks.run_tool(name, input);
      }
      const bool failed = result.is_object() && result.value("isError", json(false)) == json(true);

      if (const auto outcome = build_outcome(name, input, result, failed)) {
        if (outcome->ok) {
          build = Build::built;
        } else {
          if (build != Build::built) build = Build::all_failed;
          last_fixes = outcome->fixes;
        }
      }
      // Calls skipped by a stop carry isError too, but they are not failures of the tool.
      if (failed && !run.stopped) {
        ++failures;
        if (++signatures[signature] >= 2) repeating = true;
      }
      const std::string step_label = failed ? label + " (failed)" : label;
      if (!failed && !is_read_only_tool(name)) ++run.changes;
      if (callbacks.on_step) callbacks.on_step(step_label);
      run.steps.push_back(step_label);

      json tool_result = {
          {"type", "tool_result"},
          {"tool_use_id", id},
          {"content",
           qm_ai::assistant::tool_result_content(
               result.is_object() ? result.value("content", json::array()) : json::array())}};
      if (failed) tool_result["is_error"] = true;
      results.push_back(std::move(tool_result));
      ++calls;
    }

    // A reply with two calls and one failure resets the streak to 0; three replies in a row with
    // nothing but failures end the turn.
    streak = calls > 0 && failures == calls ? streak + 1 : 0;
    if (streak >= 3 || repeating) {
      // Added after the tool results, which the Messages API wants first in the message.
      results.push_back(text_block(stop_here_text));
      conversation.push_back({{"role", "user"}, {"content", std::move(results)}});
      run.failing = true;
      if (auto last = ask_model(conversation)) {
        qm_ai::assistant::add_reply_usage(run.usage, *last);
        // Only text is kept: a tool call in this last reply won't be run, and stored without its
        // result it would break the next request.
        json kept = json::array();
        if (const auto c = last->find("content"); c != last->end() && c->is_array())
          for (const auto& b : *c)
            if (b.is_object() && b.value("type", json()) == "text") kept.push_back(b);
        if (kept.empty()) kept.push_back(text_block(kept_failing_text));
        json said_last = {{"role", "assistant"}, {"content", kept}};
        if (std::string words = qm_ai::assistant::reply_text(said_last); !words.empty())
          run.reply = std::move(words);
        conversation.push_back(std::move(said_last));
      }
      break;
    }
    if (step == wrap_up_step) results.push_back(text_block(wrap_up_text));
    conversation.push_back({{"role", "user"}, {"content", std::move(results)}});
    // Leaving only after the results are stored means no tool call stays unanswered in the
    // conversation.
    if (run.stopped) break;
    if (step + 1 >= max_steps) break;
    ++step;
  }

  if (run.refused && run.reply.empty()) run.reply = declined_text;
  if (run.stopped) {
    run.reply = stopped_text;
  } else if (run.failing && run.reply.empty()) {
    run.reply = kept_failing_text;
  }
  // Added even when the model's own words sound finished. A stopped turn is left out, because its
  // skipped build calls also look failed. One fix reads "1 thing to fix", three read "3 things to
  // fix".
  if (!run.stopped && build == Build::all_failed) {
    const std::string note = last_fixes > 0
                                 ? "Nothing was built: the last try came back with " +
                                       std::to_string(last_fixes) + " thing" + plural(last_fixes) +
                                       " to fix. Try again, or say more about what you want."
                                 : std::string(
                                       "Nothing was built: the last try failed. Try again, or say "
                                       "more about what you want.");
    run.reply = trim(run.reply).empty() ? note : std::string(trim_end(run.reply)) + "\n\n" + note;
  }
  // Last resort, so that the person never gets a blank reply.
  if (trim(run.reply).empty()) {
    run.reply = run.changes > 0
                    ? "I stopped without a summary after " + std::to_string(run.changes) +
                          " change" + plural(run.changes) +
                          ". Look over the timeline, or ask me to carry on."
                    : std::string(
                          "I stopped without changing anything. Try again, or say more about what "
                          "you want.");
  }
  return run;
}

}  // namespace qm_mcp::assistant
