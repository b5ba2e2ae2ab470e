// A memory host to build test hosts on: every operation goes to an in-memory host, and a test's
// host overrides only what it watches or changes.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/memory_host.hpp"

namespace qm_mcp_test {

// Forwards by holding a host, not by deriving from it: calls that `inner_` makes on itself don't
// reach a subclass's overrides. An override therefore sees only calls made through this object.
class ForwardingHost : public qm_mcp::ToolHost {
 public:
  explicit ForwardingHost(qm_core::model::project::Project project) : inner_(std::move(project)) {}

  // The step runs against the project held by `inner_`. An override that only watches should still
  // call this version, or the step never runs.
  qm_mcp::Answer with_project(const qm_mcp::ProjectStep& step) override {
    return inner_.with_project(step);
  }
  void project_changed() override { inner_.project_changed(); }
  qm_mcp::Answer project_new(std::string_view t) override { return inner_.project_new(t); }
  qm_mcp::Answer project_open(const std::filesystem::path& p) override {
    return inner_.project_open(p);
  }
  qm_mcp::Answer project_save(const nlohmann::json& r) override { return inner_.project_save(r); }
  bool guards_agent_paths() const override { return inner_.guards_agent_paths(); }
  qm_mcp::Answer project_list() override { return inner_.project_list(); }
  std::filesystem::path library_folder() const override { return inner_.library_folder(); }
  std::expected<qm_mcp::Picture, std::string> render_frame(qm_core::Time at,
                                                           std::uint32_t width) override {
    return inner_.render_frame(at, width);
  }
  // Unlike `render_frame`, this is handed the project to draw, so a test that watches all drawing
  // has to override both.
  std::expected<qm_mcp::Picture, std::string> render_project_frame(
      const qm_core::model::project::Project& p, qm_core::Time at, std::uint32_t width) override {
    return inner_.render_project_frame(p, at, width);
  }
  qm_mcp::Answer export_video(const qm_mcp::ToolExportRequest& r) override {
    return inner_.export_video(r);
  }
  nlohmann::json favourites() override { return inner_.favourites(); }

 protected:
  // Protected so that a subclass can reach the in-memory host directly, for instance to go past
  // its own overrides.
  qm_mcp::MemoryHost inner_;
};

}  // namespace qm_mcp_test
