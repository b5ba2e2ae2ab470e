// Whole-video builds that wait for approval. One registry per process, under one lock that is
// never held while a tool runs (a rebuild's hold takes it again).
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_calls.hpp"
#include "qm/mcp/tools/review.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "tools/json_access.hpp"
#include "tools/review/review_args.hpp"

namespace qm_mcp::review {

using nlohmann::json;

namespace {

// Decided records stay in the registry, so a second decision is answered with `already_decided`
// rather than `no_such_storyboard` until the record is pushed out.
enum class StoryboardState : std::uint8_t { dropped = 0, built = 1, pending = 2 };

// A plan, not a result: `tool` and `args` are what approval runs, while `scenes` is what the
// person is shown and where a template edit finds its scene's name.
struct HeldStoryboard {
  std::string project_key;
  std::string source;
  std::string title;
  std::string tool;
  json args;
  json scenes;
  std::uint64_t id = 0;
  StoryboardState state = StoryboardState::pending;
};

// Beyond 24 records the oldest go first, whatever their project or state.
constexpr std::size_t registry_limit = 24;
constexpr const char* already_decided = "This storyboard was already decided.";
constexpr const char* no_such_storyboard =
    "No such storyboard for the open project (review_status lists them).";

std::mutex registry_mutex;
std::vector<HeldStoryboard>& registry() {
  static std::vector<HeldStoryboard> held;
  return held;
}
// Counting starts at 1, so the default 0 in the argument structs names no held storyboard.
std::atomic<std::uint64_t> next_storyboard_id{1};

// While set, a hold made on this thread keeps this id instead of drawing a new one, and the call
// counts as an agent's. A tool that held its storyboard from another thread wouldn't see it.
thread_local std::optional<std::uint64_t> rebuilding_storyboard;
// Set while an approved plan runs, so the tool builds instead of holding the plan again.
thread_local bool building_approved = false;

// Sets a per-thread flag for one scope.
template <typename T>
struct ThreadFlag {
  T& slot;
  // The earlier value is put back rather than cleared, so nested scopes unwind correctly, also
  // when the tool throws.
  T saved;
  ThreadFlag(T& s, T value) : slot(s), saved(s) { slot = std::move(value); }
  ~ThreadFlag() { slot = std::move(saved); }
  ThreadFlag(const ThreadFlag&) = delete;
  ThreadFlag& operator=(const ThreadFlag&) = delete;
};

// An id that is gone is ignored: the lock is free while a tool runs, so the record can be replaced
// or pushed out in the meantime.
void set_state(std::uint64_t id, StoryboardState state) {
  std::lock_guard lock(registry_mutex);
  auto& held = registry();
  auto it = std::find_if(held.begin(), held.end(), [&](const auto& r) { return r.id == id; });
  if (it != held.end()) it->state = state;
}

// The JSON object of a build tool's answer text, when it is one.
std::optional<json> answer_object(const json& answer) {
  const json* content = tools::member(answer, "content");
  if (!content || !content->is_array() || content->empty()) return std::nullopt;
  const std::string* text = tools::text_member((*content)[0], "text");
  if (!text) return std::nullopt;
  // With exceptions turned off, text that isn't JSON comes back as a discarded value, which is
  // checked next.
  json parsed = json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

std::string answer_text(const json& answer) {
  const json* content = tools::member(answer, "content");
  if (!content || !content->is_array() || content->empty()) return {};
  const std::string* text = tools::text_member((*content)[0], "text");
  return text ? *text : std::string();
}

// Has three results: true, false, or nullopt when the answer isn't a JSON object with a boolean
// `ok`. nullopt differs from both bools, so a plain-text answer passes `!= false` in
// `storyboard_decide` but is also `!= true` in `hold_template_build`.
std::optional<bool> answer_ok(const json& answer) {
  auto object = answer_object(answer);
  if (!object) return std::nullopt;
  const json* ok = tools::member(*object, "ok");
  if (!ok || !ok->is_boolean()) return std::nullopt;
  return ok->get<bool>();
}

// Returns a copy, so the caller can run a tool without the lock and without a reference into a
// vector that may change. The project key is fetched before locking, and a storyboard of another
// project gets the same error as an unknown id.
std::expected<HeldStoryboard, std::string> find_pending_storyboard(ToolHost& host,
                                                                   std::uint64_t id) {
  auto key = open_project_key(host);
  if (!key) return std::unexpected(key.error());
  std::lock_guard lock(registry_mutex);
  for (const HeldStoryboard& r : registry()) {
    if (r.id != id || r.project_key != *key) continue;
    if (r.state != StoryboardState::pending) return std::unexpected(already_decided);
    return r;
  }
  return std::unexpected(no_such_storyboard);
}

// A missing key starts as null and, like a value of another kind, is replaced by an empty object.
// `parent` must itself be an object or null, since nlohmann's `operator[]` with a string key
// accepts nothing else.
json& object_at(json& parent, const std::string& key) {
  json& slot = parent[key];
  if (!slot.is_object()) slot = json::object();
  return slot;
}

// The stored plan changed for a template build; an error text when the change doesn't apply.
std::expected<void, std::string> edit_template_args(const HeldStoryboard& held, json& args,
                                                    const StoryboardEdit& edit) {
  // A template's arguments key scenes by name, so the index is first turned into a name through
  // the held scene list; an index past the end or a scene without a name is refused.
  const json* scene = held.scenes.is_array() && edit.scene < held.scenes.size()
                          ? &held.scenes[edit.scene]
                          : nullptr;
  const std::string* name = scene ? tools::text_member(*scene, "scene") : nullptr;
  if (!name)
    return std::unexpected("scene " + std::to_string(edit.scene) + " isn't in this storyboard");
  if (edit.move_to) return std::unexpected("A template's scenes keep their order.");
  if (edit.remove) {
    json* fill = args.is_object() && args.contains("fill") ? &args["fill"] : nullptr;
    if (fill && fill->is_object() && fill->contains("scenes") && (*fill)["scenes"].is_object())
      (*fill)["scenes"].erase(*name);
    return {};
  }
  if (!args.is_object()) args = json::object();
  // For a scene named "intro" and the word title = "Hi", this sets `fill.scenes.intro.title`,
  // creating missing levels and keeping the scene's other words.
  json& words = object_at(object_at(object_at(args, "fill"), "scenes"), *name);
  for (const auto& [key, value] : edit.fields) words[key] = value;
  return {};
}

// Finds the scene by index in the arguments themselves. Words are set first, then the scene is
// removed or moved. The last scene's removal is refused after its words were set, which does no
// harm because `storyboard_edit` passes a copy.
std::expected<void, std::string> edit_scene_args(json& args, const StoryboardEdit& edit) {
  json* scenes = args.is_object() && args.contains("scenes") ? &args["scenes"] : nullptr;
  if (!scenes || !scenes->is_array()) return std::unexpected("This storyboard has no scenes.");
  if (edit.scene >= scenes->size())
    return std::unexpected("scene " + std::to_string(edit.scene) + ": the storyboard has " +
                           std::to_string(scenes->size()) + " scenes");
  json& scene = (*scenes)[edit.scene];
  if (!edit.fields.empty()) {
    if (!scene.is_object()) scene = json::object();
    json& fill = object_at(scene, "fill");
    for (const auto& [key, value] : edit.fields) fill[key] = value;
  }
  if (edit.remove) {
    if (scenes->size() == 1) return std::unexpected("A storyboard needs at least one scene.");
    scenes->erase(scenes->begin() + static_cast<std::ptrdiff_t>(edit.scene));
  } else if (edit.move_to) {
    // `scene` refers into the array, so its value is taken out before `erase` makes the reference
    // invalid.
    json moved = std::move(scene);
    scenes->erase(scenes->begin() + static_cast<std::ptrdiff_t>(edit.scene));
    // The place counts after the scene is taken out. Moving 1 to 3 in A B C D leaves A C D, min(3,
    // 3) is 3, and the result is A C D B; a place of 99 ends the same way.
    const std::size_t at = std::min<std::uint64_t>(*edit.move_to, scenes->size());
    scenes->insert(scenes->begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
  }
  return {};
}

}  // namespace

// The approval flag comes first because an agent can pass on the person's approval: its author
// would otherwise make the build count as a new proposal.
bool is_agent_call(ToolHost& host) {
  if (building_approved) return false;
  return host.edit_author().has_value() || rebuilding_storyboard.has_value();
}

// Stores the plan as pending and answers with its id. Other pending plans of the same project are
// replaced, so a project has at most one waiting; nullopt means the project key couldn't be read.
std::optional<json> hold_storyboard(ToolHost& host, std::string_view tool, const json& args,
                                    const json& scenes) {
  auto key = open_project_key(host);
  if (!key) return std::nullopt;
  HeldStoryboard record;
  record.project_key = *key;
  record.id = rebuilding_storyboard ? *rebuilding_storyboard : next_storyboard_id.fetch_add(1);
  if (const std::string* brief = tools::text_member(args, "brief")) record.title = *brief;
  const auto author = host.edit_author();
  record.source = author ? author->name : std::string("Agent");
  record.tool = std::string(tool);
  record.args = args;
  record.scenes = scenes;
  {
    std::lock_guard lock(registry_mutex);
    auto& held = registry();
    // Has to run before the erase below, which drops the old record with this id and its source.
    for (const HeldStoryboard& r : held)
      if (r.id == record.id) record.source = r.source;  // an edit keeps who first proposed it
    std::erase_if(held, [&](const HeldStoryboard& r) {
      return r.id == record.id ||
             (r.state == StoryboardState::pending && r.project_key == record.project_key);
    });
    held.push_back(record);
    while (held.size() > registry_limit) held.erase(held.begin());
  }
  // Called after the lock is released: a listener that asks for the waiting storyboards takes the
  // same mutex, which isn't recursive.
  host.review_changed();
  json answer = json::object();
  answer["held"] = true;
  answer["next"] =
      "Nothing is built yet: the person approves this storyboard in Quillmont (Approve and "
      "build) or tells you in chat; then call storyboard_decide {storyboard_id, approve: true}. "
      "Tell them in a sentence or two what it shows, then stop.";
  answer["ok"] = true;
  answer["scenes"] = scenes;
  answer["storyboard_id"] = record.id;
  return json_answer(answer);
}

Answer hold_scenes_build(ToolHost& host, const json& args, const json& scenes) {
  auto held = hold_storyboard(host, tool_names::scenes_build, args, scenes);
  if (!held) return std::unexpected("no project is open");
  return std::move(*held);
}

// Turns a passed check into a held plan. A check without `ok: true`, or a hold that finds no
// project, hands the checking answer back unchanged.
json hold_template_build(ToolHost& host, const json& args, const json& checking_answer) {
  auto checked = answer_object(checking_answer);
  if (!checked || answer_ok(checking_answer) != true) return checking_answer;
  json build_args = args.is_object() ? args : json::object();
  // The held arguments ask for a build, so approval doesn't just repeat the check.
  build_args["mode"] = "build";
  json scenes = checked->contains("scenes") ? (*checked)["scenes"] : json(nullptr);
  if (scenes.is_array()) {
    const json* fill = tools::member(args, "fill");
    const json* fill_scenes = fill ? tools::member(*fill, "scenes") : nullptr;
    for (json& scene : scenes) {
      if (!scene.is_object()) continue;
      const std::string* name = tools::text_member(scene, "scene");
      const json* words = fill_scenes && fill_scenes->is_object()
                              ? tools::member(*fill_scenes, name ? *name : "")
                              : nullptr;
      // Shows the words given for the scene, whose keys an edit can use; a scene without any gets
      // an empty object.
      scene["fields"] = words && words->is_object() ? *words : json::object();
    }
  }
  auto held = hold_storyboard(host, tool_names::project_template_build, build_args, scenes);
  return held ? std::move(*held) : checking_answer;
}

json waiting_storyboards(const std::string& project_key) {
  json out = json::array();
  std::lock_guard lock(registry_mutex);
  for (const HeldStoryboard& r : registry()) {
    if (r.state != StoryboardState::pending || r.project_key != project_key) continue;
    json entry = json::object();
    entry["id"] = r.id;
    entry["source"] = r.source;
    entry["title"] = r.title;
    entry["scene"] = r.scenes;
    entry["movable"] = r.tool == tool_names::scenes_build;
    out.push_back(std::move(entry));
  }
  return out;
}

// Dropping just marks the record, while approving runs the held tool with its held arguments. Both
// need a storyboard that is pending in the open project.
Answer storyboard_decide(ToolHost& host, std::uint64_t storyboard_id, bool approve) {
  auto held = find_pending_storyboard(host, storyboard_id);
  if (!held) return std::unexpected(held.error());
  if (!approve) {
    set_state(storyboard_id, StoryboardState::dropped);
    host.review_changed();
    json out = json::object();
    out["dropped"] = storyboard_id;
    out["ok"] = true;
    return json_answer(out);
  }
  Answer built = [&] {
    ThreadFlag approved(building_approved, true);
    return dispatch::run_tool(host, held->tool, held->args);
  }();
  // The state isn't touched on an error, so the storyboard stays pending and can be approved
  // again.
  if (!built) return built;
  // A build that answered without reporting a failed check has built: a second approval
  // must not build it again. (The script storyboard reports its failures as errors only.)
  if (answer_ok(*built) != false) set_state(storyboard_id, StoryboardState::built);
  host.review_changed();
  return built;
}

// Changes a copy of the held arguments and runs the tool again to check them. The registry isn't
// written here: the tool's new hold replaces the record under the same id, so an edit that fails
// before that leaves the earlier plan in place.
Answer storyboard_edit(ToolHost& host, const StoryboardEdit& edit) {
  auto held = find_pending_storyboard(host, edit.storyboard_id);
  if (!held) return std::unexpected(held.error());
  if (held->tool == tool_names::storyboard)
    return std::unexpected(
        "A script's storyboard changes with its script: call storyboard again with the new "
        "script; it replaces this one.");
  json args = held->args;
  auto changed = held->tool == tool_names::project_template_build
                     ? edit_template_args(*held, args, edit)
                     : edit_scene_args(args, edit);
  if (!changed) return std::unexpected(changed.error());
  Answer rebuilt = [&] {
    ThreadFlag rebuilding(rebuilding_storyboard, std::optional<std::uint64_t>(held->id));
    return dispatch::run_tool(host, held->tool, args);
  }();
  if (!rebuilt) return rebuilt;
  // A failed check becomes an error that carries the tool's own text; an answer without `ok`
  // passes through.
  if (answer_ok(*rebuilt) == false)
    return std::unexpected("That change doesn't fit this storyboard: " + answer_text(*rebuilt));
  return rebuilt;
}

}  // namespace qm_mcp::review
