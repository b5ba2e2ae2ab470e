// The host of one tool call: forwards every operation to the host it wraps, puts the call's edit
// context on the document while each step runs, and answers the call's author.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/edit/context.hpp"
#include "qm/mcp/tools/frames_ahead.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::dispatch {

// Who the agent of a call is: `edit_author` answers the id and name, and leaves the label out.
struct AgentCall {
  std::string label{};
  std::string author_name{};
  std::uint64_t author_id = 0;
};

// What is known of one call. `document_context` turns session, scope and review into the
// document's edit context; agent and sequence do not go into it.
struct CallContext {
  // Becomes the `owner` of the document's edit context.
  std::optional<std::uint64_t> session{};
  std::optional<qm_core::edit::EditScope> scope{};
  // Empty means the call has no author, whatever the wrapped host would say.
  std::optional<AgentCall> agent{};
  // Set when the person reviews this agent's edits: its steps are filed as this change.
  std::optional<qm_core::edit::ReviewPart> review{};
  std::uint64_t sequence = 0;
};

// The document's form of a call context: the run its steps belong to and the scope they must
// keep to.
qm_core::edit::EditContext document_context(const CallContext& call);

// Only `with_project` and `edit_author` use the context; the rest hands the call on. A new virtual
// with a default body in ToolHost would compile without a forwarder here and then answer that
// default instead of the wrapped host's result, so it needs a line in this class.
class ScopedHost final : public ToolHost, public FramesAhead {
 public:
  // Keeps a reference to `wrapped`, which must outlive this object, and takes over the context.
  ScopedHost(ToolHost& wrapped, CallContext context)
      : wrapped_(wrapped), context_(std::move(context)) {}

  const CallContext& context() const { return context_; }

  // Sets and clears the context inside the wrapped host's own `with_project`, so any lock that
  // host holds around a step covers both.
  Answer with_project(const ProjectStep& step) override;
  void project_changed() override { wrapped_.project_changed(); }
  Answer project_new(std::string_view title) override { return wrapped_.project_new(title); }
  Answer project_open(const std::filesystem::path& p) override { return wrapped_.project_open(p); }
  Answer project_save(const nlohmann::json& r) override { return wrapped_.project_save(r); }
  Answer project_show() override { return wrapped_.project_show(); }
  Answer open_projects() override { return wrapped_.open_projects(); }
  Answer open_project_switch(const nlohmann::json& w) override {
    return wrapped_.open_project_switch(w);
  }
  Answer open_project_close(const nlohmann::json& w) override {
    return wrapped_.open_project_close(w);
  }
  Answer media_proxy_remake(const nlohmann::json& w) override {
    return wrapped_.media_proxy_remake(w);
  }
  Answer version_go_back(const nlohmann::json& r) override { return wrapped_.version_go_back(r); }
  bool guards_agent_paths() const override { return wrapped_.guards_agent_paths(); }
  FolderAnswer folder_access(const GrantRequest& r) override { return wrapped_.folder_access(r); }
  Answer capture_script(const nlohmann::json& s, std::string_view label) override {
    return wrapped_.capture_script(s, label);
  }
  // The session answered here is the wrapped host's; `context_.session` is not consulted and
  // reaches the document only as its owner.
  std::uint64_t session_key() const override { return wrapped_.session_key(); }
  std::optional<std::uint64_t> session_id() const override { return wrapped_.session_id(); }
  std::optional<EditAuthor> edit_author() const override;
  // Passes on the wrapped host's answer; whether this call's context carries a review plays no
  // part.
  bool agent_edits_reviewed() const override { return wrapped_.agent_edits_reviewed(); }
  void review_changed() override { wrapped_.review_changed(); }
  Answer project_list() override { return wrapped_.project_list(); }
  std::filesystem::path library_folder() const override { return wrapped_.library_folder(); }
  std::expected<Picture, std::string> render_frame(qm_core::Time at, std::uint32_t width) override {
    return wrapped_.render_frame(at, width);
  }
  std::expected<Picture, std::string> render_project_frame(
      const qm_core::model::project::Project& project, qm_core::Time at,
      std::uint32_t width) override {
    return wrapped_.render_project_frame(project, at, width);
  }
  std::expected<RgbaFrame, std::string> render_project_rgba(
      const qm_core::model::project::Project& project, qm_core::Time at,
      std::uint32_t width) override {
    return wrapped_.render_project_rgba(project, at, width);
  }
  // Reading ahead is optional: a wrapped host that is no FramesAhead makes the cast null and the
  // frames are dropped. A ScopedHost wrapped in another passes them down.
  void read_frames_ahead(const std::vector<FrameAhead>& frames) override {
    if (auto* ahead = dynamic_cast<FramesAhead*>(&wrapped_)) ahead->read_frames_ahead(frames);
  }
  Answer export_video(const ToolExportRequest& r) override { return wrapped_.export_video(r); }
  Answer seek(qm_core::Time at) override { return wrapped_.seek(at); }
  Answer record(std::string_view action, const nlohmann::json& r) override {
    return wrapped_.record(action, r);
  }
  void task_progress(std::string_view tool, float fraction) override {
    wrapped_.task_progress(tool, fraction);
  }
  void task_note(std::string_view tool, std::string_view note, std::uint32_t item,
                 std::uint32_t count) override {
    wrapped_.task_note(tool, note, item, count);
  }
  nlohmann::json favourites() override;
  std::filesystem::path taste_file() const override { return wrapped_.taste_file(); }
  std::filesystem::path brand_kits_dir() const override { return wrapped_.brand_kits_dir(); }
  std::optional<std::filesystem::path> project_path() const override {
    return wrapped_.project_path();
  }
  void screenshot_changed(const std::string& picture) override {
    wrapped_.screenshot_changed(picture);
  }
  Answer screenshot_export(const std::string& picture) override {
    return wrapped_.screenshot_export(picture);
  }

 private:
  ToolHost& wrapped_;
  // Set once by the constructor and read again for each step, so all steps of a call run under the
  // same context.
  CallContext context_;
};

}  // namespace qm_mcp::dispatch
