/*
 * Answers the tool calls that list, make, open, show, switch, close and save projects, mostly by
 * passing them to the ToolHost and turning its JSON into text with `compact`. Arguments are read
 * through string_arg, which the reading tools use as well, and a missing required path is refused
 * before the host is called.
 */
#include <filesystem>

#include "project_tools/arms.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/safe_path/safe_path.hpp"

namespace qm_mcp::project_tools {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

Answer compact(Answer value) {
  if (!value) return value;
  return dispatch::json_text_result(*value);
}

}  // namespace

// A missing argument and one of the wrong type look the same to callers: both give nullopt.
std::optional<std::string> string_arg(const json& args, std::string_view name) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(name);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string located_path(const std::string& given) {
  // An address or a text with a NUL byte names no file, wherever it is looked for.
  if (safe_path::is_address(given) || given.find('\0') != std::string::npos) return {};
  std::error_code ec;
  // An existing path is kept as written, so a real entry named "~" wins over the home folder.
  if (fs::exists(fs::path(given), ec)) return given;
  fs::path expanded(given);
  if (given == "~" || given.starts_with("~/")) {
    const fs::path home = home_dir();
    // Skips the slash as well: "~/a" gives home / "a", while an appended "/a" would be absolute
    // and replace home.
    if (!home.empty()) expanded = home / given.substr(given.size() > 1 ? 2 : 1);
  }
  return expanded.lexically_normal().string();
}

Answer project_list(ToolHost& host) { return compact(host.project_list()); }

Answer project_new(ToolHost& host, const json& args) {
  const std::string title = string_arg(args, "title").value_or("Untitled");
  return compact(host.project_new(title));
}

Answer project_open(ToolHost& host, const json& args) {
  const auto path = string_arg(args, "path");
  if (!path) return std::unexpected(std::string("path is required"));
  const fs::path located(located_path(*path));
  std::error_code ec;
  // Only an existing non-folder is refused here; a path that doesn't exist goes on to the host,
  // whose answer is returned.
  if (fs::exists(located, ec) && !fs::is_directory(located, ec))
    return std::unexpected(
        *path +
        " is a file, not a project: project_open opens a project's folder (a .quillmont package; "
        "project_list lists them). To put a video, picture or sound into a project, open or make "
        "the project, then media_add the file.");
  return compact(host.project_open(located));
}

Answer project_show(ToolHost& host) { return compact(host.project_show()); }

Answer open_projects_list(ToolHost& host) { return compact(host.open_projects()); }

Answer open_project_switch_or_close(ToolHost& host, std::string_view name, const json& args) {
  const auto path = string_arg(args, "path");
  if (!path) return std::unexpected(std::string("path is required"));
  // Every name but open_project_switch closes the project, so the caller must route only those two
  // tools here.
  if (name == "open_project_switch") return compact(host.open_project_switch(json(*path)));
  return compact(host.open_project_close(json(*path)));
}

Answer project_save(ToolHost& host, const json& args) { return compact(host.project_save(args)); }

Answer agent_done() {
  return dispatch::text_result(
      "Done: the project is the person's again. A later edit takes it back.");
}

}  // namespace qm_mcp::project_tools
