/*
 * Answers for a tool host with no app window behind it. Calls that need the app are turned down
 * with a sentence that tells the agent what to do instead, and their arguments are ignored. The
 * two path lookups do work: an environment variable wins, otherwise a fixed name under the data or
 * library folder is used.
 */
#include "qm/mcp/tools/tool_host.hpp"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/app_folders.hpp"

namespace qm_mcp {

namespace {
// The sentence goes into the error side of the Answer, so a caller sees a failed call with this
// text.
Answer refuse(const char* sentence) { return std::unexpected(std::string(sentence)); }
}  // namespace

Answer ToolHost::project_show() {
  return refuse(
      "project_show needs the Quillmont app open: it shows your project in the person's window.");
}

Answer ToolHost::open_projects() {
  return refuse(
      "Open projects are the app's: open Quillmont to see them. project_list lists the library.");
}

Answer ToolHost::open_project_switch(const nlohmann::json&) {
  return refuse("open_project_switch needs the Quillmont app open.");
}

Answer ToolHost::open_project_close(const nlohmann::json&) {
  return refuse("open_project_close needs the Quillmont app open.");
}

Answer ToolHost::media_proxy_remake(const nlohmann::json&) {
  return refuse("media_proxy_remake needs the Quillmont app open: the app makes proxies.");
}

Answer ToolHost::version_go_back(const nlohmann::json&) {
  return refuse(
      "version_go_back needs the Quillmont app open: only the person can confirm going back, in "
      "the app's Go back dialog.");
}

// Not an error, unlike the refusals around it: the caller has to look at the kind to learn that
// nobody could be asked.
FolderAnswer ToolHost::folder_access(const GrantRequest&) {
  return FolderAnswer{FolderAnswer::Kind::no_one_to_ask, false};
}

Answer ToolHost::capture_script(const nlohmann::json&, std::string_view) {
  return refuse(
      "capture_script needs the Quillmont app open: it records in a window the person can see "
      "and stop.");
}

Answer ToolHost::seek(qm_core::Time) {
  return refuse("The Quillmont app isn't open; open it to move its playhead.");
}

Answer ToolHost::record(std::string_view, const nlohmann::json&) {
  return refuse("Recording needs the Quillmont app open. Ask the person to open it.");
}

std::filesystem::path ToolHost::taste_file() const {
  // Read at each call, so a change of the variable takes effect without a restart.
  if (const char* v = std::getenv("QM_TASTE_FILE")) return v;
  return data_dir() / "taste-notes.json";
}

std::expected<RgbaFrame, std::string> ToolHost::render_project_rgba(
    const qm_core::model::project::Project&, qm_core::Time, std::uint32_t) {
  // refuse() can't serve here, since it returns an Answer and this result carries a frame.
  return std::unexpected(std::string("This host has no renderer."));
}

std::filesystem::path ToolHost::brand_kits_dir() const {
  if (const char* v = std::getenv("QM_BRAND_KITS_DIR")) return v;
  return library_folder() / "Brands";
}

Answer ToolHost::screenshot_export(const std::string&) {
  return refuse(
      "screenshot_export needs Quillmont open: it draws with the editor's renderer (headless "
      "export comes with the engine renderer). Your edits are saved in <file>.marks.json, so open "
      "the app and run it again.");
}

}  // namespace qm_mcp
