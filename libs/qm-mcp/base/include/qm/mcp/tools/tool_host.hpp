// What a tool needs from whoever holds the project: the open project's edit document, saving,
// the person's window, settings and events. The desktop application, the offline file host and
// the in-memory host implement it; the tool-call entry wraps it for each call.
//
// Operations keep this order everywhere. Those that need the person's window answer a sentence
// that says so, unless a host overrides them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/time.hpp"
#include "qm/mcp/tools/export_request.hpp"

namespace qm_core::edit {
class Document;
}
namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp {

// A JSON answer, or the error text the calling tool answers with.
using Answer = std::expected<nlohmann::json, std::string>;

// A step run on the open project's edit document. It gets the document exclusively for its
// length and copies out whatever it needs.
using ProjectStep = std::function<Answer(qm_core::edit::Document&)>;

// A JPEG picture.
using Picture = std::vector<std::uint8_t>;

// A drawn frame to measure: straight-alpha RGBA rows, width × height × 4 bytes.
struct RgbaFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

struct EditAuthor {
  std::uint64_t id = 0;
  std::string name{};
  bool operator==(const EditAuthor&) const = default;
};

// One folder a call needs that agents may not use yet.
struct GrantRequest {
  std::filesystem::path folder{};  // resolved
  std::string given{};             // the argument text that led to it
  std::string note{};
  bool write = false;
  bool operator==(const GrantRequest&) const = default;
};

// What the person said when asked about a folder.
struct FolderAnswer {
  // `unanswered`: the question was put and nobody answered it in time, which is no refusal.
  enum class Kind : std::uint8_t { for_this_run, from_now_on, refused, no_one_to_ask, unanswered };
  Kind kind = Kind::no_one_to_ask;
  bool write_granted = false;
  bool operator==(const FolderAnswer&) const = default;
};

class ToolHost {
 public:
  virtual ~ToolHost() = default;

  // The step's answer; an error text when no project is open or the host cannot reach it.
  virtual Answer with_project(const ProjectStep& step) = 0;
  // A tool changed the project: save it, tell the window.
  virtual void project_changed() {}
  virtual Answer project_new(std::string_view title) = 0;
  virtual Answer project_open(const std::filesystem::path& package) = 0;
  virtual Answer project_save(const nlohmann::json& request) = 0;
  virtual Answer project_show();
  virtual Answer open_projects();
  virtual Answer open_project_switch(const nlohmann::json& which);
  virtual Answer open_project_close(const nlohmann::json& which);
  virtual Answer media_proxy_remake(const nlohmann::json& which);
  virtual Answer version_go_back(const nlohmann::json& request);
  // Whether calls on this host have their paths checked against the shared folders.
  virtual bool guards_agent_paths() const = 0;
  // Asks the person whether agents may use a folder.
  virtual FolderAnswer folder_access(const GrantRequest& request);
  // Records a checked capture script; the label names the agent on the recording bar (empty:
  // the host's own name for its client).
  virtual Answer capture_script(const nlohmann::json& script, std::string_view agent_label);
  // The agent session whose edit scope applies; 0 for the window and the file host.
  virtual std::uint64_t session_key() const { return 0; }
  // The run the edits belong to (an agent session, a script); undo steps carry it, and while it
  // is set edit results carry no revision.
  virtual std::optional<std::uint64_t> session_id() const { return std::nullopt; }
  // Under whose name edits are held for the person's review; none when they are not.
  virtual std::optional<EditAuthor> edit_author() const { return std::nullopt; }
  virtual bool agent_edits_reviewed() const { return false; }
  virtual void review_changed() {}
  virtual Answer project_list() = 0;
  virtual std::filesystem::path library_folder() const = 0;
  // The folder the library lives in (its projects, exports and the person's loose files), and
  // where exports go by default; agents may read and write in both.
  virtual std::filesystem::path library_root() const { return library_folder(); }
  virtual std::filesystem::path exports_folder() const { return {}; }
  virtual std::expected<Picture, std::string> render_frame(qm_core::Time at,
                                                           std::uint32_t width) = 0;
  virtual std::expected<Picture, std::string> render_project_frame(
      const qm_core::model::project::Project& project, qm_core::Time at, std::uint32_t width) = 0;
  // The same moment as RGBA, for checks that measure what is drawn; none without a renderer.
  virtual std::expected<RgbaFrame, std::string> render_project_rgba(
      const qm_core::model::project::Project& project, qm_core::Time at, std::uint32_t width);
  // Renders and writes one export; answers an object naming the file ("path").
  virtual Answer export_video(const ToolExportRequest& request) = 0;
  virtual Answer seek(qm_core::Time at);
  // A recording action ("sources", "start", "pause", "resume", "stop", "status") with the
  // tool's arguments.
  virtual Answer record(std::string_view action, const nlohmann::json& arguments);
  virtual void task_progress(std::string_view /*tool*/, float /*fraction*/) {}
  virtual void task_note(std::string_view /*tool*/, std::string_view /*note*/,
                         std::uint32_t /*item*/, std::uint32_t /*count*/) {}
  virtual nlohmann::json favourites() = 0;
  virtual std::filesystem::path taste_file() const;
  virtual std::filesystem::path brand_kits_dir() const;
  // The open project's package folder, when it has one.
  virtual std::optional<std::filesystem::path> project_path() const { return std::nullopt; }
  // A screenshot's edits changed on disk (by the picture's path): the window reloads them.
  virtual void screenshot_changed(const std::string& /*picture*/) {}
  // Draws the edited picture with its export settings next to it as "<name> edited.<ext>" and
  // answers what was written; a host without the editor's renderer answers why it can't.
  virtual Answer screenshot_export(const std::string& picture);
};

}  // namespace qm_mcp
