// The tool host of the tool server when no desktop application runs: it opens project packages
// itself, holds at most one, keeps that package's lock while it does, and saves after every
// change (inside a script, once when the script ends). Work that needs the person's window is
// refused with a sentence that says what to do instead.
//
// Used by one tool call at a time: the router and the command line own it while they call it.
// The save after an edit runs beside the calls that follow; everything that reads or hands on
// the package on disk, or its lock, waits for it first, and so does dropping the host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "qm/mcp/tools/frames_ahead.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_engine::decode::pool {
class KeptFrames;
}

namespace qm_mcp::offline {

class PackageSaver;
struct HeldPackage;  // held_package.hpp

// "No project is open. Call project_new or project_open first."
std::string_view no_project_sentence();

// Exports the project as the request asks, on the calling thread: into `exports_dir` under a
// name after its title unless the request names a path (a relative one inside that folder). The
// answer names the file ("path") with its frames, size and cover; the refusal's text otherwise.
Answer export_project(qm_core::model::project::Project project, const ToolExportRequest& request,
                      const std::filesystem::path& exports_dir);

// How a script on the files ended.
struct ScriptOutcome {
  enum class Kind : std::uint8_t { nothing, done, kept_apart };
  Kind kind = Kind::nothing;
  std::size_t steps = 0;
  bool operator==(const ScriptOutcome&) const = default;
};

class FileHost final : public ToolHost, public FramesAhead {
 public:
  // Both folders are taken as given; package locks live in the data folder's "Locks".
  FileHost(std::filesystem::path projects_dir, std::filesystem::path exports_dir);
  ~FileHost() override;
  FileHost(const FileHost&) = delete;
  FileHost& operator=(const FileHost&) = delete;

  // Start-up turns this on for the tool server: tool paths are checked against the shared
  // folders.
  void set_guards_agent_paths(bool on) { guards_agent_paths_ = on; }

  bool has_project() const;
  // The holder name written into locks taken from now on.
  void set_editor_label(std::string label);
  const std::string& editor_label() const { return editor_label_; }
  const std::filesystem::path& projects_dir() const { return projects_dir_; }
  const std::filesystem::path& exports_dir() const { return exports_dir_; }
  const std::filesystem::path& locks_dir() const { return locks_dir_; }

  // Undo steps made from now on carry the mark; saving waits for `end_script`.
  void begin_script(std::uint64_t mark);
  // Merges (ok) or rolls back the script's steps, then saves once if anything changed. A failed
  // roll-back answers the edit error's text.
  std::expected<ScriptOutcome, std::string> end_script(bool ok, std::string_view label);
  // Until the saves started so far are in place: "project.json" then holds the document as the
  // last change left it (or the last save failed).
  void settle() const;
  // Reads the open package again when its "project.json" changed since this host last read or
  // wrote it (another program saved it): the document starts afresh, without undo history.
  // Whether it was read again; the package error's text when it can't be.
  std::expected<bool, std::string> reload_if_changed();
  // Saves and closes the open project, letting go of its lock; its path, when one was open.
  std::optional<std::filesystem::path> release_package();
  // Hands the open package on as it stands, once the saves started are in place; the host has
  // none open afterwards and no script (its steps keep their mark in the document). None when
  // none is open.
  std::optional<HeldPackage> hand_over();
  // Makes the package handed over the open one, its undo history kept (one open before is saved
  // and let go first).
  void take_over(HeldPackage held);
  // Once a call is done with the open document: what its edits left for later (the revision's
  // jumps) is made on a worker until the next call takes the document.
  void after_call();

  Answer with_project(const ProjectStep& step) override;
  void project_changed() override;
  Answer project_new(std::string_view title) override;
  Answer project_open(const std::filesystem::path& package) override;
  Answer project_save(const nlohmann::json& request) override;
  bool guards_agent_paths() const override { return guards_agent_paths_; }
  std::optional<std::uint64_t> session_id() const override { return script_mark_; }
  Answer project_list() override;
  std::filesystem::path library_folder() const override { return projects_dir_; }
  std::filesystem::path library_root() const override { return projects_dir_.parent_path(); }
  std::filesystem::path exports_folder() const override { return exports_dir_; }
  std::expected<Picture, std::string> render_frame(qm_core::Time at, std::uint32_t width) override;
  std::expected<Picture, std::string> render_project_frame(
      const qm_core::model::project::Project& project, qm_core::Time at,
      std::uint32_t width) override;
  std::expected<RgbaFrame, std::string> render_project_rgba(
      const qm_core::model::project::Project& project, qm_core::Time at,
      std::uint32_t width) override;
  // The footage of the frames is decoded into the kept frames at once, on the processors the
  // process may use.
  void read_frames_ahead(const std::vector<FrameAhead>& frames) override;
  Answer export_video(const ToolExportRequest& request) override;
  nlohmann::json favourites() override;
  std::filesystem::path brand_kits_dir() const override;
  // A tool's own progress reaches the client that asked to hear the call's progress.
  void task_progress(std::string_view tool, float fraction) override;
  // At once, beside a save in progress: a save only replaces "project.json".
  std::optional<std::filesystem::path> project_path() const override;

  // A seam for tests: runs on the saver's thread as each save of the open package begins,
  // before it writes anything.
  void set_save_start_hook(std::function<void()> hook);

  // A seam for tests: told the project each frame is drawn from, just before it is drawn.
  void set_frame_hook(std::function<void(const qm_core::model::project::Project&)> hook) {
    frame_hook_ = std::move(hook);
  }

  // How many frame renderers this host has made: one serves every frame of one size.
  std::uint64_t renderers_made() const { return renderers_made_; }

 private:
  struct OpenPackage;
  struct Renderer;
  // The kept renderer, made again for another frame size.
  std::expected<void, std::string> renderer_for(const qm_core::model::project::Project& project,
                                                std::uint32_t width);
  // Waits for the saves in progress, then saves and answers the outcome.
  Answer save_open();
  // Starts a save of the document as it stands now, whose outcome is dropped.
  void save_soon();
  // Locks the package at its canonical `path`, reads it and makes it the open one.
  Answer lock_and_open(const std::filesystem::path& path);

  std::optional<std::uint64_t> script_mark_{};
  std::unique_ptr<OpenPackage> open_;
  // After `open_`, so it goes first: its saves write the open package.
  std::unique_ptr<PackageSaver> saver_;
  std::unique_ptr<Renderer> renderer_;
  // The footage frames its renderers decoded, by file and time: the same moments drawn again
  // (a review run again) are not decoded afresh. Kept across renderers of every size.
  std::shared_ptr<qm_engine::decode::pool::KeptFrames> kept_frames_;
  std::timed_mutex exporting_;  // held by the running export
  std::uint64_t renderers_made_ = 0;
  std::function<void(const qm_core::model::project::Project&)> frame_hook_;
  std::filesystem::path projects_dir_;
  std::filesystem::path exports_dir_;
  std::filesystem::path locks_dir_;
  std::string editor_label_;
  bool dirty_ = false;
  bool guards_agent_paths_ = false;
};

}  // namespace qm_mcp::offline
