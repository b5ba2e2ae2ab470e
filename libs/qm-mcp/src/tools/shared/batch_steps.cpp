/*
 * Builds lists of commands and wraps them as steps that run later on a document. Staggering only
 * reads and builds calls, so a bad key is reported before the document is touched; the resulting
 * list is then applied as one named batch. For builds that can't be listed beforehand, another
 * wrapper watches the undo depth and rolls back on failure. The returned steps own their calls, so
 * they don't depend on the caller's list.
 */
#include "tools/shared/batch_steps.hpp"

#include <cmath>
#include <cstdint>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/edit_step.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;
using qm_core::commands::CommandCall;
using qm_core::edit::Document;

namespace {

// A key whose time is not a number is left as it came, for the reader to refuse.
json shifted(const json& keys, std::int64_t by) {
  json out = keys;
  if (by == 0 || !out.is_array()) return out;
  for (json& key : out) {
    if (!key.is_object()) continue;
    auto t = key.find("time");
    if (t == key.end()) continue;
    // Whole times stay integers, so large microsecond values don't lose precision by passing
    // through a double.
    if (t->is_number_integer()) *t = t->get<std::int64_t>() + by;
    else if (t->is_number_float() && std::isfinite(t->get<double>()))
      *t = t->get<double>() + static_cast<double>(by);
  }
  return out;
}

}  // namespace

std::expected<std::vector<CommandCall>, std::string> stagger_calls(const json& args) {
  const auto keys = args.is_object() ? args.find("keys") : args.end();
  if (!args.is_object() || keys == args.end() || keys->is_null())
    return std::unexpected("keys is required");
  std::int64_t stagger = 0;
  // A fractional stagger is rounded to whole microseconds, halves away from zero: 2.5 becomes 3.
  // Anything that isn't a number leaves it 0.
  if (auto s = args.find("stagger"); s != args.end() && s->is_number())
    stagger = s->is_number_float() ? std::llround(s->get<double>()) : s->get<std::int64_t>();
  const json property = args.value("property", json(nullptr));

  std::vector<CommandCall> calls;
  const auto ids = args.find("clip_ids");
  if (ids == args.end() || !ids->is_array()) {
    // No list of clips: the one command reads (and refuses) as the agent sent it.
    auto call = CommandCall::from_value(json{
        {"command", "keyframe_set"},
        {"args", {{"clip_ids", ids == args.end() ? json(nullptr) : *ids},
                  {"property", property}, {"keys", *keys}}}});
    if (!call) return std::unexpected("animate_stagger: " + call.error().message);
    calls.push_back(std::move(*call));
    return calls;
  }
  std::int64_t offset = 0;
  // Offsets are added to the original keys each time. With keys at 0 and 500000 and a stagger of
  // 100000, the second clip gets 100000 and 600000, the third 200000 and 700000. An empty list
  // gives no calls.
  for (const json& id : *ids) {
    auto call = CommandCall::from_value(
        json{{"command", "keyframe_set"},
             {"args", {{"clip_ids", json::array({id})}, {"property", property},
                       {"keys", shifted(*keys, offset)}}}});
    if (!call) return std::unexpected("animate_stagger: " + call.error().message);
    calls.push_back(std::move(*call));
    offset += stagger;
  }
  return calls;
}

ProjectStep stagger_batch(std::vector<CommandCall> calls) {
  return [calls = std::move(calls)](Document& d) -> Answer {
    return apply_and_report(d, [&](Document& doc) { return doc.apply_batch("Stagger", calls); });
  };
}

ProjectStep design_fixes_batch(std::vector<CommandCall> calls) {
  return [calls = std::move(calls)](Document& d) -> Answer {
    // No fix: no empty step in the history.
    if (calls.empty()) return json{{"applied", 0}};
    auto applied = d.apply_batch("Design fixes", calls);
    if (!applied) return std::unexpected(applied.error().message());
    return json{{"applied", calls.size()}};
  };
}

ProjectStep all_or_nothing(ProjectStep build) {
  return [build = std::move(build)](Document& d) -> Answer {
    // The undo depth before the build marks the state to return to; whatever lies above it
    // afterwards was added by the build.
    const std::size_t depth = d.undo_steps().size();
    Answer answer = build(d);
    // A failure that added no step has nothing to take back, and rolling back is skipped so that
    // its own error is passed on.
    if (answer || d.undo_steps().size() <= depth) return answer;
    if (auto back = d.roll_back_to(depth); !back)
      return std::unexpected(answer.error() + "; taking it back failed too: " + back.error().message());
    return answer;
  };
}

}  // namespace qm_mcp::dispatch
