/*
 * Holds the arms that step through history, make a cut in another format and ask to go back a
 * version. Each checks its arguments, works through the host and wraps the JSON it gets as a tool
 * result, returning the first failure unchanged or as text. The cut is the longest path and
 * depends on its order: save, copy, open the copy, refit, save again.
 */
#include <filesystem>

#include "project_tools/arms.hpp"
#include "project_tools/go_back_args.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/project/project_reformat.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/package_copy.hpp"
#include "qm/mcp/project_tools/project_reads.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/shared/command_reading.hpp"

namespace qm_mcp::project_tools {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::edit::Document;

namespace {

// Points into args, so it is valid only while args lives. A key present with a JSON null gives a
// pointer to that null, not nullptr.
const json* member(const json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

// Any name but "history_undo" means redo, so call() must send only the two history names here.
Answer history_step(ToolHost& host, std::string_view name) {
  const auto direction = name == "history_undo" ? project_reads::HistoryDirection::undo
                                                : project_reads::HistoryDirection::redo;
  auto stepped = host.with_project(
      [&](Document& d) -> Answer { return project_reads::history_step(d, direction); });
  if (!stepped) return stepped;
  host.project_changed();
  return dispatch::json_text_result(*stepped);
}

Answer project_cut(ToolHost& host, const json& args) {
  const json* aspect = member(args, "aspect");
  if (!aspect) return std::unexpected(std::string("aspect is required"));
  const json* fit = member(args, "fit");
  json reformat = json::object();
  reformat["aspect"] = *aspect;
  reformat["fit"] = fit ? *fit : json("fit");
  // The command is built before anything is saved or copied, so a bad aspect is refused without
  // leaving a new package behind.
  auto command = qm_core::commands::CommandCall::from_args<
      qm_core::commands::project::project_reformat::ProjectReformat>(reformat);
  if (!command) return std::unexpected("aspect: " + command.error().message);

  // The copy is made from the package on disk, so unsaved edits have to be written first. The
  // save's answer also supplies the master's path.
  auto saved = host.project_save(json::object());
  if (!saved) return saved;
  const json* master = member(*saved, "saved");
  if (!master || !master->is_string())
    return std::unexpected(std::string("save the project first"));
  const std::string master_path = master->get<std::string>();

  auto copy = qm_library::package::duplicate_project_package(fs::path(master_path));
  if (!copy) return std::unexpected(copy.error().message());
  fs::path cut = *copy;
  // Renaming comes before opening because it changes the package's path, and the host must open
  // the final one.
  if (auto title = string_arg(args, "title")) {
    auto renamed = qm_library::package::rename_project_package(cut, *title);
    if (!renamed) return std::unexpected(renamed.error().message());
    cut = *renamed;
  }

  // From here on the host's project is the copy. Refitting before this would change the master.
  auto opened = host.project_open(cut);
  if (!opened) return opened;
  auto applied = host.with_project(
      [&](Document& d) -> Answer { return dispatch::run_edit_command(*command, d); });
  if (!applied) return applied;
  host.project_changed();
  // The refit has so far changed only the open document; this writes it into the copy's package.
  auto resaved = host.project_save(json::object());
  if (!resaved) return resaved;

  json out = json::object();
  out["master"] = master_path;
  out["cut"] = cut.string();
  out["aspect"] = *aspect;
  out["note"] = "The cut is open. Edit it like any project; the master is unchanged.";
  return dispatch::json_text_result(out);
}

Answer version_go_back(ToolHost& host, const json& args) {
  auto request = qm_core::rec::from_tree<VersionGoBack>(args);
  if (!request) return std::unexpected("arguments: " + request.error().message);
  // A new object is built instead of passing args on: only keep_copies comes from the agent, and
  // the two flags are fixed, so an agent's call always arrives as asked for and unconfirmed.
  json asked = json::object();
  asked["keep_copies"] = request->keep_copies;
  asked["agent_asked"] = true;
  asked["confirmed"] = false;
  auto answer = host.version_go_back(asked);
  if (!answer) return answer;
  return dispatch::json_text_result(*answer);
}

}  // namespace qm_mcp::project_tools
