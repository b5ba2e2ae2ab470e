/*
 * Turns tool arguments into keyframe commands and wraps command lists or a whole build into steps
 * that run later on a Document. The stagger reader builds one command per clip, moving the keys on
 * by a running offset, and returns the list or the first error without touching a document. The
 * two batch steps own their calls and hand them to the document in one go. The last wrapper runs
 * another step and uses the depth of the undo list to take back what a failed one left.
 */
#include "tools/shared/batch_steps.hpp"

#include <climits>
#include <cstdint>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/keyframes.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/edit_step.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::keyframes::KeyframeSet;
using qm_core::edit::Document;

namespace {

// Adds without overflow faults: a sum past the 64-bit range wraps as the machine's would.
std::int64_t plus(std::int64_t a, std::int64_t b) {
  // Signed overflow is undefined in C++, so the sum is made on unsigned values: INT64_MAX plus 1
  // comes out as INT64_MIN.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// The pointer leads into `object`, so it holds only while that value lives unchanged.
const json* member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() ? &*it : nullptr;
}

}  // namespace

std::int64_t whole_us(const json* value) {
  if (!value) return 0;
  // The unsigned test comes first because is_number_integer is true for unsigned numbers too, and
  // reading a large one as signed would turn it negative.
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    return u <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(u) : 0;
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return 0;
}

json shift_key_times(const json& keys, std::int64_t offset) {
  json out = json::array();
  for (const json& key : keys) {
    if (key.is_null()) {
      out.push_back(json{{"time", offset}});
    } else if (key.is_object()) {
      json copy = key;
      // A key without a usable time counts from 0 and so lands on the offset itself; 500000 with
      // offset 200000 becomes 700000.
      copy["time"] = plus(whole_us(member(key, "time")), offset);
      out.push_back(std::move(copy));
    } else {
      out.push_back(key);
    }
  }
  return out;
}

std::expected<std::vector<CommandCall>, std::string> stagger_calls(const json& args) {
  const auto keys = args.is_object() ? args.find("keys") : args.end();
  if (!args.is_object() || keys == args.end() || keys->is_null())
    return std::unexpected("keys is required");
  const std::int64_t stagger = whole_us(member(args, "stagger"));
  // value() throws on anything but an object, so this relies on the check above.
  const json property = args.value("property", json(nullptr));

  std::vector<CommandCall> calls;
  const auto ids = args.find("clip_ids");
  if (ids == args.end() || !ids->is_array()) {
    // No list of clips: the one command reads (and refuses) as the agent sent it.
    auto call = CommandCall::from_args<KeyframeSet>(
        json{{"clip_ids", ids == args.end() ? json(nullptr) : *ids},
             {"property", property},
             {"keys", *keys}});
    if (!call) return std::unexpected("animate_stagger: " + call.error().message);
    calls.push_back(std::move(*call));
    return calls;
  }
  // With a stagger of 100000, three clips get offsets 0, 100000 and 200000, in list order. An
  // empty list gives no calls.
  std::int64_t offset = 0;
  for (const json& id : *ids) {
    auto call = CommandCall::from_args<KeyframeSet>(json{{"clip_ids", json::array({id})},
                                                         {"property", property},
                                                         {"keys", shift_key_times(*keys, offset)}});
    if (!call) return std::unexpected("animate_stagger: " + call.error().message);
    calls.push_back(std::move(*call));
    offset = plus(offset, stagger);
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
    // Taken before the build runs: if it was 3 and a failed build leaves 5 steps, the document
    // goes back to 3.
    const std::size_t depth = d.undo_steps().size();
    Answer answer = build(d);
    if (answer || d.undo_steps().size() <= depth) return answer;
    if (auto back = d.roll_back_to(depth); !back)
      return std::unexpected(answer.error() +
                             "; taking it back failed too: " + back.error().message());
    return answer;
  };
}

}  // namespace qm_mcp::dispatch
