/*
 * Lists and edits the folders shared with agents, and carries a question from a waiting tool call
 * to the window and back. The list handlers change the stored grants and answer with the whole
 * list read anew. `ask_for_folder` files a promise under a new id, emits the question and blocks;
 * `agent_folder_answer` finds that promise by its id and fulfils it, which wakes the waiter. The
 * two must therefore run on different threads. They share `pending` under `pending_mutex`, which
 * is held only briefly, while `ask_mutex` is held for the whole of a question.
 */
#include "commands/agent/agent_folders.hpp"

#include <chrono>
#include <future>
#include <map>
#include <mutex>

#include "base/app_error.hpp"
#include "base/args.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/library/files/paths.hpp"
#include "qm/mcp/tools/grants.hpp"
#include "services/host.hpp"
#include "shell/shell.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
namespace grants = qm_mcp::grants;
using nlohmann::json;
using qm_mcp::FolderAnswer;

namespace {

constexpr auto answer_limit = std::chrono::seconds(120);

// One question at a time.
std::mutex ask_mutex;
// The open question's answer, by its id.
std::mutex pending_mutex;
// An entry is made before its question is emitted and goes when the answer comes or the wait ends,
// whichever is first.
std::map<std::uint64_t, std::promise<FolderAnswer>> pending;
// Ids aren't reused within a run, so a late answer can't land on a newer question.
std::atomic<std::uint64_t> next_ask{1};

json views() {
  const fs::path home = qm_core::folders::home_dir();
  json out = json::array();
  for (const auto& g : grants::load_agent_folders()) {
    std::error_code ec;
    json view = json::object();
    view["path"] = g.path;
    view["shown"] = folder_display_path(g.path, home);
    view["write"] = g.write;
    view["added"] = g.added;
    // With an error code, `is_directory` gives false instead of throwing, so a folder that can't
    // be reached is listed as missing too.
    view["missing"] = !fs::is_directory(g.path, ec);
    out.push_back(std::move(view));
  }
  return out;
}

std::unexpected<Rejection> not_saved(const std::string& why) {
  return reject(base::app_error_coded("agentFolders.notSaved", {}, why));
}

std::string_view refusal_key(grants::FolderRefusal r) {
  using R = grants::FolderRefusal;
  switch (r) {
    case R::not_absolute:
      return "notAbsolute";
    case R::drive:
      return "drive";
    case R::home:
      return "home";
    case R::hidden:
      return "hidden";
    case R::settings:
      return "settings";
    case R::system:
      return "system";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "system";
}

}  // namespace

// With home /home/a, the folder /home/a/Music/x is shown as "~/Music/x". The home folder itself
// keeps its full path, and so does a folder whose relative path begins with "..".
std::string folder_display_path(const fs::path& folder, const fs::path& home) {
  if (!home.empty() && folder != home && qm_library::paths::starts_with(folder, home)) {
    const fs::path rest = folder.lexically_relative(home);
    if (!rest.empty() && *rest.begin() != "..") return "~/" + qm_core::text::utf8::path_text(rest);
  }
  return qm_core::text::utf8::path_text(folder);
}

Result agent_folders_list(AgentFoldersContext&) { return Answer(views()); }

Result agent_folder_add(AgentFoldersContext& c) {
  auto added = grants::add_agent_folder(c.args.at<std::string>("path"), c.args.at<bool>("write"));
  if (!added) {
    // The error holds one of two things: a refusal, which becomes a code such as
    // "agentFolders.drive", or the text of a failed save.
    if (auto* r = std::get_if<grants::FolderRefusal>(&added.error()))
      return reject(base::app_error_coded("agentFolders." + std::string(refusal_key(*r)), {},
                                          std::string(grants::refusal_text(*r))));
    return not_saved(std::get<std::string>(added.error()));
  }
  return Answer(views());
}

Result agent_folder_remove(AgentFoldersContext& c) {
  if (auto error = grants::remove_agent_folder(c.args.at<std::string>("path")))
    return not_saved(*error);
  return Answer(views());
}

Result agent_folder_set_write(AgentFoldersContext& c) {
  if (auto error =
          grants::set_agent_folder_write(c.args.at<std::string>("path"), c.args.at<bool>("write")))
    return not_saved(*error);
  return Answer(views());
}

Result agent_folder_answer(AgentFoldersContext& c) {
  const std::string& answer = c.args.at<std::string>("answer");
  FolderAnswer given;
  // Any word but "once" and "always" counts as a refusal, so an unexpected value can't grant
  // access.
  given.kind = answer == "once"     ? FolderAnswer::Kind::for_this_run
               : answer == "always" ? FolderAnswer::Kind::from_now_on
                                    : FolderAnswer::Kind::refused;
  given.write_granted = c.args.at<bool>("write");
  std::lock_guard lock(pending_mutex);
  // Lookup, `set_value` and erase share one lock, so a second answer to the same id finds nothing;
  // a promise set twice would throw.
  auto it = pending.find(c.args.at<std::uint64_t>("id"));
  if (it == pending.end()) return Answer(nullptr);  // answered already, or too late
  it->second.set_value(given);
  pending.erase(it);
  return Answer(nullptr);
}

FolderAnswer ask_for_folder(services::Host& host, const qm_mcp::GrantRequest& request,
                            std::string_view agent, bool in_app) {
  // Without the main window no answer could come, so the call returns at once instead of waiting
  // out the limit.
  if (!host.shell().has_window("main"))
    return FolderAnswer{FolderAnswer::Kind::no_one_to_ask, false};
  // Held through the wait below, so a second caller's two minutes start only when the first
  // question is over.
  std::lock_guard asking(ask_mutex);
  // A question answered while this one waited may have shared the folder already.
  if (!grants::outside_agent_folders(request.folder, request.write))
    return FolderAnswer{FolderAnswer::Kind::for_this_run, request.write};
  const std::uint64_t id = next_ask.fetch_add(1);
  std::future<FolderAnswer> answer;
  {
    std::lock_guard lock(pending_mutex);
    // The promise is in the map before the question goes out; otherwise a quick answer would find
    // no entry and be dropped.
    answer = pending[id].get_future();
  }
  const auto stats = grants::folder_stats(request.folder);
  json ask = json::object();
  ask["id"] = id;
  ask["agent"] = in_app ? std::string() : std::string(agent);
  ask["via"] = in_app ? "assistant" : "mcp";
  ask["folder"] = folder_display_path(request.folder, qm_core::folders::home_dir());
  ask["files"] = stats.files;
  ask["bytes"] = stats.bytes;
  ask["write"] = request.write;
  host.emit("agent:folder-ask", ask);
  // A question left unanswered is no refusal: the agent is told so, and may ask again.
  FolderAnswer got{FolderAnswer::Kind::unanswered, false};
  if (answer.wait_for(answer_limit) == std::future_status::ready) got = answer.get();
  {
    std::lock_guard lock(pending_mutex);
    // Does nothing when the answer has already removed the entry. After a timeout it makes a late
    // answer find no question.
    pending.erase(id);
  }
  // Sent for an answer and a timeout alike, with the id of the question that is over.
  host.emit("agent:folder-asked", id);
  return got;
}

}  // namespace qm_desktop::commands
