/*
 * Applies edits to a document and reports what they did. apply_and_report is the shared core: it
 * records the clips and groups, runs the action it is given and builds the answer from the
 * difference. run_edit_command passes it a single command, the batch tool a whole list. The other
 * functions word the error for an unreadable command and tell edit commands from other names.
 */
#include "qm/mcp/tools/edit_step.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "tools/dispatch/timeline_facts.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;
using qm_core::ClipId;
using qm_core::edit::Document;

namespace {

// Hashes nothing but the uuid's bytes, so ids with equal bytes land in the same bucket.
struct ClipIdHash {
  std::size_t operator()(const ClipId& id) const {
    std::size_t h = 1469598103934665603ull;
    for (auto b : id.uuid.bytes) h = (h ^ b) * 1099511628211ull;
    return h;
  }
};

}  // namespace

Answer apply_and_report(Document& document, const EditAction& action) {
  // This is a reference into the live document, which the action may change. The ids and groups
  // are therefore copied out before it runs, and clips_before isn't read afterwards.
  const auto& clips_before = document.project().timeline.clips;
  std::unordered_set<ClipId, ClipIdHash> before;
  before.reserve(clips_before.size());
  for (const auto& clip : clips_before) before.insert(clip.id);
  const std::vector<GroupName> groups_before = timeline_groups(clips_before);

  auto touched = action(document);
  if (!touched) return std::unexpected(touched.error().message());

  json added = json::array();
  json changed = json::array();
  for (const ClipId& id : touched->clips) {
    // A new clip is listed in both arrays, an existing one only among the changed.
    if (!before.contains(id)) added.push_back(id.to_string());
    changed.push_back(id.to_string());
  }

  json out = json::object();
  out["ok"] = true;
  out["added_clip_ids"] = std::move(added);
  out["changed_clip_ids"] = std::move(changed);
  out["duration_us"] = document.project().timeline.duration().us;
  const auto& undo = document.undo_steps();
  // Names the newest undo step, or null when there is none.
  out["undo"] = undo.empty() ? json(nullptr) : json(undo.back().label);

  json new_groups = json::array();
  for (const GroupName& g : timeline_groups(document.project().timeline.clips)) {
    // Groups are matched by id alone, so a group that was merely renamed isn't reported as new.
    const bool existed = std::any_of(groups_before.begin(), groups_before.end(),
                                     [&](const GroupName& b) { return b.id == g.id; });
    if (existed) continue;
    json entry = json::object();
    entry["id"] = g.id.to_string();
    entry["name"] = g.name;
    new_groups.push_back(std::move(entry));
  }
  if (!new_groups.empty()) out["new_groups"] = std::move(new_groups);

  if (!touched->shorts.empty()) {
    json shorts = json::array();
    for (const auto& id : touched->shorts) shorts.push_back(id.to_string());
    out["shorts"] = std::move(shorts);
  }
  return out;
}

Answer run_edit_command(const qm_core::commands::CommandCall& call, Document& document) {
  // The document keeps what it is handed; the caller's command stays as it was read.
  const qm_core::commands::CommandCall copy = call;
  return apply_and_report(document, [&](Document& d) { return d.apply(copy); });
}

// A media_id that doesn't parse as a uuid, such as "intro.mp4", gets the advice on where ids come
// from in place of the reader's message. Every other case gives the tool's name, a colon and that
// message.
std::string edit_command_error_text(std::string_view name, const json& arguments,
                                    std::string_view reader_message) {
  std::string out(name);
  if (arguments.is_object()) {
    auto it = arguments.find("media_id");
    if (it != arguments.end() && it->is_string() &&
        !qm_core::rec::Uuid::parse(it->get_ref<const std::string&>())) {
      out +=
          ": media_id is a file's id from media_overview, not its name or path. A file not in "
          "the project's Media yet (the library, a path): media_add {path}.";
      return out;
    }
  }
  out += ": ";
  out += reader_message;
  return out;
}

std::span<const std::string_view> command_name_list() {
  return qm_core::commands::command_names();
}

bool is_edit_command(std::string_view name) {
  // Built once, on the first call. The set holds views and no text of its own, so the strings
  // behind command_names have to live as long as the program does.
  static const std::unordered_set<std::string_view> names = [] {
    const auto list = command_name_list();
    return std::unordered_set<std::string_view>(list.begin(), list.end());
  }();
  return names.contains(name);
}

}  // namespace qm_mcp::dispatch
