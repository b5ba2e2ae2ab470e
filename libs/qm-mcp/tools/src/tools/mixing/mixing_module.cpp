// The module's routing, its tool entries and the steps its tools share.

#include <cmath>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/mixing/mixing.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::mixing {

using nlohmann::json;

// Lists four sound tools for clients, routes a call to the matching one by name, and holds the
// steps those tools share. A tool takes a snapshot of the project with project_copy, works out its
// edits on that snapshot, and sends them back through apply_step. Reading and writing are two
// separate entries into the host, so the snapshot does not follow edits made in between. The names
// listed here have to match the ones compared in call, or a listed tool cannot be reached.
json definitions() {
  const json text = json{{"type", "string"}};
  json out = json::array();
  out.push_back(tools::tool_entry(
      "clips_match_loudness",
      "Brings clips to the same loudness, so takes recorded at different levels match: each clip "
      "is listened to and its volume set to land on `target_lufs` (default: the middle of how "
      "loud they are now, so the overall level stays). A clip with volume keys is left alone. "
      "One undo step. Returns each clip's loudness before and its new volume.",
      json{{"type", "object"},
           {"properties",
            json{{"clip_ids", json{{"type", "array"}, {"items", text}}},
                 {"target_lufs",
                  json{{"type", "number"}, {"description", "−40 to −6 (voice is usually −16)."}}}}},
           {"required", json::array({"clip_ids"})}}));
  out.push_back(tools::tool_entry(
      "audio_auto_mix",
      "Mixes the project's sound in one undo step: voices (microphone and camera clips, and the "
      "main footage's own sound; B-roll's sound too when nothing else speaks) get a clear voice "
      "sound when they have none and are brought to one level (−16 LUFS), music goes under them "
      "(about 10 LU quieter, dipping further while someone speaks) and sound effects sit "
      "between; Limit peaks is switched on. Everything it sets is an ordinary value you can "
      "change afterwards. `dry_run: true` returns what it would set without changing anything.",
      json{{"type", "object"}, {"properties", json{{"dry_run", json{{"type", "boolean"}}}}}}));
  out.push_back(tools::tool_entry(
      "multicam_sync",
      "Lines a multicam group's angles up by their sound (camera angles of the same moment): "
      "each angle is listened to against the first and moved, picture and sound together, so "
      "they play in sync. Looks up to `reach_s` seconds either way (default 30). One undo step. "
      "Returns how far each angle moved and how sure it is; an angle that doesn't match stays "
      "where it is.",
      json{{"type", "object"},
           {"properties", json{{"group_id", text}, {"reach_s", json{{"type", "number"}}}}},
           {"required", json::array({"group_id"})}}));
  out.push_back(tools::tool_entry(
      "audio_sync",
      "Lines a recording up with another of the same moment by their sound (a separate "
      "microphone against the camera's own audio): `clip_id` moves so its sound matches "
      "`reference_id`'s. It looks up to `reach_s` seconds either way (default 10). Returns how "
      "far it moved and how sure it is; nothing moves when the two don't line up.",
      json{{"type", "object"},
           {"properties", json{{"clip_id", text},
                               {"reference_id", text},
                               {"reach_s", json{{"type", "number"}}},
                               {"dry_run", json{{"type", "boolean"}}}}},
           {"required", json::array({"clip_id", "reference_id"})}}));
  return out;
}

// An empty optional means the name is none of these four, which is different from an Answer that
// holds an error. A new tool needs a line here as well as an entry in definitions.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  static const json empty = json::object();
  // Arguments that are null, an array or a plain value are read as an empty object, so each tool
  // reports its own missing key. Both branches are const lvalues, so the reference binds without a
  // copy.
  const json& a = args.is_object() ? args : empty;
  if (name == "clips_match_loudness") return clips_match_loudness(host, a);
  if (name == "audio_auto_mix") return audio_auto_mix(host, a);
  if (name == "multicam_sync") return multicam_sync(host, a);
  if (name == "audio_sync") return audio_sync(host, a);
  return std::nullopt;
}

std::expected<qm_core::model::project::Project, std::string> project_copy(ToolHost& host) {
  // Stays empty when the callback is not run, which is how the check further down tells that no
  // project is open.
  std::optional<qm_core::model::project::Project> copy;
  auto answer = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    copy = d.project();
    // The callback has to return an Answer, but this one is not used; the result travels out
    // through `copy`.
    return json();
  });
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!copy) return std::unexpected(std::string("no project is open"));
  return std::move(*copy);
}

// Applies the calls as one step and tells the host about the change only after they succeed. On an
// error the message is passed back and project_changed is not called.
std::expected<void, std::string> apply_step(
    ToolHost& host, std::optional<std::string> label,
    const std::vector<qm_core::commands::CommandCall>& calls) {
  bool ran = false;
  auto answer = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    ran = true;
    return dispatch::apply_and_report(d, [&](qm_core::edit::Document& doc) {
      // A lone call without a label is applied by itself; everything else goes through
      // apply_batch, with an empty label if none was given. So the single move of audio_sync is
      // applied directly, while multicam_sync, which passes a label, uses a batch even for one
      // call.
      if (!label && calls.size() == 1) return doc.apply(calls.front());
      return doc.apply_batch(label.value_or(std::string()), calls);
    });
  });
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!ran) return std::unexpected(std::string("no project is open"));
  host.project_changed();
  return {};
}

Answer answer_of(const json& value) { return dispatch::json_text_result(value); }

// Scales, rounds with halves going away from zero, and scales back: 0.876 with 2 places becomes
// 87.6, then 88, then 0.88.
double rounded(double value, int places) {
  const double scale = std::pow(10.0, places);
  return std::round(value * scale) / scale;
}

// One volume key is enough; keys of other properties do not count, and a clip without keys gives
// false.
bool has_volume_keys(const qm_core::model::clip::Clip& clip) {
  return std::ranges::any_of(clip.keyframes, [](const auto& k) {
    return k.property == qm_core::model::animation::AnimProp::Volume;
  });
}

}  // namespace qm_mcp::mixing
