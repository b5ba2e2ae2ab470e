/*
 * Lists the review tools with their schemas and runs them: `call` matches the tool name, reads the
 * JSON arguments and hands them to a handler. The review handlers reach the open document through
 * `host.with_project`, and they turn down an accepting call before touching it, so an agent can
 * take proposals back but not tick them. Storyboard calls go on to functions with a registry of
 * their own, and `status` joins both sources in one answer. After a withdrawal the host is told
 * that the project and its reviews changed.
 */
#include "qm/mcp/tools/review.hpp"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/review/review_args.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::review {

using nlohmann::json;
using qm_core::edit::Document;
namespace rec = qm_core::rec;

namespace {

constexpr const char* person_accepts =
    "Only the person accepts proposed changes, in Quillmont's review bar. Tell them what you "
    "changed and let them decide.";

// Drops two root keys, so the schema placed in a tool entry holds the shape of the arguments
// without a heading of its own. Erasing an absent key does nothing.
template <typename T>
json schema_of() {
  json schema = rec::root_schema<T>();
  schema.erase("$schema");
  schema.erase("title");
  return schema;
}

template <typename T>
std::expected<T, std::string> read_args(const json& args) {
  // `from_tree` is handed a tree to consume, and `args` belongs to the caller, so it gets a copy.
  json copy = args;
  auto read = rec::from_tree<T>(std::move(copy));
  if (!read) return std::unexpected(read.error().message);
  return std::move(*read);
}

// An agent's calls file its edits under its own review (its author id); another agent's
// proposals are not its to take back.
std::optional<std::string> not_own_review(ToolHost& host, std::uint64_t review_id) {
  const auto author = host.edit_author();
  // Without an author there is no owner to compare, and an equal id is the agent's own review.
  // Author 7 with review 7 passes here; author 7 with review 9 goes on to the lookup.
  if (!author || author->id == review_id) return std::nullopt;
  auto open = host.with_project(
      [&](Document& d) -> Answer { return d.open_review_summary(review_id).has_value(); });
  // A failed project access or a review that isn't open isn't refused here; the caller's own
  // `with_project` call runs next and reports what it finds.
  if (!open || *open != true) return std::nullopt;
  return "review " + std::to_string(review_id) +
         " holds another agent's proposals: only the person can take those back";
}

// The review bar shows the change; save and tell the window.
void changed(ToolHost& host) {
  host.project_changed();
  host.review_changed();
}

// The checks come before the edit: argument shape, at least one id, no ticking, ownership. The
// document is then called with a literal false, so this path can't tick a change. The answer is
// the status of the same review, read after the edit.
Answer review_set(ToolHost& host, const json& args) {
  auto read = read_args<ReviewSetArgs>(args);
  if (!read) return std::unexpected(read.error());
  if (read->change_ids.empty())
    return std::unexpected(
        qm_core::edit::CoreError::invalid("change_ids: name at least one change").message());
  if (read->accepted) return std::unexpected(person_accepts);
  if (auto refused = not_own_review(host, read->review_id)) return std::unexpected(*refused);
  auto done = host.with_project([&](Document& d) -> Answer {
    auto set = d.review_set(read->review_id, read->change_ids, false);
    if (!set) return std::unexpected(set.error().message());
    return json(nullptr);
  });
  // Leaving before `changed` keeps a failed edit from being announced.
  if (!done) return std::unexpected(done.error());
  changed(host);
  return status(host, read->review_id);
}

// `keep` is `none` once the document is called, as other values were turned away above. The
// outcome becomes JSON inside the callback, while the document is at hand, and goes out under
// `ended`, the key `status` uses too.
Answer review_finish(ToolHost& host, const json& args) {
  auto read = read_args<ReviewFinishArgs>(args);
  if (!read) return std::unexpected(read.error());
  if (read->keep != qm_core::edit::ReviewKeepChoice::none) return std::unexpected(person_accepts);
  if (auto refused = not_own_review(host, read->review_id)) return std::unexpected(*refused);
  auto ended = host.with_project([&](Document& d) -> Answer {
    auto finished = d.review_finish(read->review_id, read->keep, "AI review");
    if (!finished) return std::unexpected(finished.error().message());
    return rec::to_tree(finished->outcome);
  });
  if (!ended) return std::unexpected(ended.error());
  changed(host);
  json out = json::object();
  out["ended"] = std::move(*ended);
  return json_answer(out);
}

// Reads the one optional argument of review_status, which has no struct. A signed 5 is converted
// to 5, while -1, 5.0, "5" or a missing key gives nullopt, and `status` then lists without a
// filter instead of failing.
std::optional<std::uint64_t> unsigned_id(const json& args) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("review_id");
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  const auto v = it->get<std::int64_t>();
  if (v < 0) return std::nullopt;
  return static_cast<std::uint64_t>(v);
}

}  // namespace

// Invalid UTF-8 bytes, for example from a file name, are replaced instead of making `dump` throw.
// Another JSON exception leaves the text empty, so the caller still gets an answer.
json json_answer(const json& value) {
  std::string text;
  try {
    text = value.dump(2, ' ', false, json::error_handler_t::replace);
  } catch (const json::exception&) {
    text.clear();
  }
  return dispatch::text_result(std::move(text));
}

// The project's id as text is the key that ties held storyboards to their project.
std::expected<std::string, std::string> open_project_key(ToolHost& host) {
  auto key = host.with_project([](Document& d) -> Answer { return d.project().id.to_string(); });
  if (!key) return std::unexpected(key.error());
  return key->get<std::string>();
}

// An id narrows the open reviews and also looks up how that review ended; without one `ended`
// stays null. Storyboards are listed by project key whichever review was asked for, and they are
// added after the callback, so the registry lock isn't taken inside it.
Answer status(ToolHost& host, std::optional<std::uint64_t> review_id) {
  auto key = open_project_key(host);
  if (!key) return std::unexpected(key.error());
  auto reviews = host.with_project([&](Document& d) -> Answer {
    json out = json::object();
    json list = json::array();
    for (const auto& summary : d.review_summaries())
      if (!review_id || summary.id == *review_id) list.push_back(rec::to_tree(summary));
    out["reviews"] = std::move(list);
    out["ended"] = nullptr;
    if (review_id)
      if (auto outcome = d.ended_review(*review_id)) out["ended"] = rec::to_tree(*outcome);
    return out;
  });
  if (!reviews) return reviews;
  (*reviews)["storyboards"] = waiting_storyboards(*key);
  return json_answer(*reviews);
}

// The names here must match the ones `call` compares, or a listed tool can't be run.
json definitions() {
  json out = json::array();
  json status_props = json::object();
  status_props["review_id"] = {{"type", "integer"},
                               {"description", "Only this review (open or ended)."}};
  out.push_back(tools::tool_entry(
      "review_status",
      "Your edits waiting for the person's review, and how earlier reviews ended. When the "
      "person reviews agent edits (the default in the app), each of your edit calls is one "
      "proposed change: it shows on the timeline at once, and the person accepts or rejects each "
      "in Quillmont; accepted ones become one undo step. Returns open `reviews` (id, changes with "
      "id, label, accepted, depends_on), `storyboards` waiting for approval, and `ended` outcomes "
      "(accepted and rejected change labels). Read-only.",
      {{"type", "object"}, {"properties", std::move(status_props)}}));
  out.push_back(tools::tool_entry(
      "review_set",
      "Withdraws proposed changes of a review (accepted: false takes them off the project; "
      "changes that build on them go too). Only the person accepts changes: ticking (accepted: "
      "true) is refused for agents.",
      schema_of<ReviewSetArgs>()));
  out.push_back(tools::tool_entry(
      "review_finish",
      "Withdraws a whole review of your proposed changes (keep: \"none\"): every change is taken "
      "back. Accepting (\"ticked\", \"all\") is the person's decision, in the app, and refused "
      "for agents.",
      schema_of<ReviewFinishArgs>()));
  out.push_back(tools::tool_entry(
      "storyboard_edit",
      "Changes a storyboard that waits for approval, scene by scene (index from 0): `fields` "
      "sets its words (the keys review_status lists under the scene's `fields`), `remove` takes "
      "the scene out, `move_to` moves it (scenes_build storyboards only). The storyboard is "
      "checked again; nothing is built.",
      schema_of<StoryboardEdit>()));
  out.push_back(tools::tool_entry(
      "storyboard_decide",
      "Builds (approve: true) or drops (approve: false) a storyboard that waits for approval. "
      "Call it only after the person said so in chat (show them the scene table first); they "
      "can also approve it in the app. Approving builds the whole video as one undo step.",
      schema_of<StoryboardDecide>()));
  return out;
}

// An empty optional means the name isn't one of these tools, which a caller can tell from an
// `Answer` that holds an error.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "review_status") return status(host, unsigned_id(args));
  if (name == "review_set") return review_set(host, args);
  if (name == "review_finish") return review_finish(host, args);
  if (name == "storyboard_decide") {
    auto read = read_args<StoryboardDecide>(args);
    if (!read) return std::unexpected(read.error());
    return storyboard_decide(host, read->storyboard_id, read->approve);
  }
  if (name == "storyboard_edit") {
    auto read = read_args<StoryboardEdit>(args);
    if (!read) return std::unexpected(read.error());
    return storyboard_edit(host, *read);
  }
  return std::nullopt;
}

}  // namespace qm_mcp::review
