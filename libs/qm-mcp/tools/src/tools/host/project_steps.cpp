/*
 * Builds the functions that read or edit the document inside the host's `with_project`. Making a
 * step does nothing yet; the work happens when the host runs it, and results come back as JSON or
 * through a slot captured by reference. `project_copy` goes one further: it runs its step itself,
 * then rebuilds the project outside it.
 */
#include "tools/host/project_steps.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "qm/core/logic/media_identity.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/files/paths.hpp"
#include "tools/shared/timeline_facts.hpp"

namespace qm_mcp::steps {

using nlohmann::json;
using qm_core::edit::Document;
using qm_core::model::media::MediaRef;
using qm_core::model::project::Aspect;
using qm_core::model::project::Project;

namespace fs = std::filesystem;

ProjectStep copy_document(std::optional<Document>& slot) {
  // Holds the slot by reference: the caller's optional must outlive the step.
  return [&slot](Document& d) -> Answer {
    slot.reset();
    slot.emplace(d);
    return json(nullptr);
  };
}

ProjectStep current_revision_text() {
  return [](Document& d) -> Answer { return json(d.revision_id()); };
}

ProjectStep find_same_media(const MediaRef& candidate, std::optional<MediaRef>& slot) {
  // Both the candidate and the slot are held by reference, so neither may end before the step
  // runs.
  return [&candidate, &slot](Document& d) -> Answer {
    // Cleared first, so a search without a match leaves no older answer behind.
    slot.reset();
    for (const MediaRef& m : d.project().media)
      // One file named two ways is still one source.
      if (qm_core::logic::same_media(m, candidate) ||
          qm_library::paths::same(m.path, candidate.path)) {
        slot = m;
        break;
      }
    return json(nullptr);
  };
}

ProjectStep brand_character_batch(std::vector<qm_core::commands::CommandCall> calls) {
  // The step owns the calls, so it can run after the caller's list is gone.
  return [calls = std::move(calls)](Document& d) -> Answer {
    auto applied = d.apply_batch("Brand character", calls);
    if (!applied) return std::unexpected(applied.error().message());
    return json(nullptr);
  };
}

ProjectStep project_as_json() {
  return [](Document& d) -> Answer { return qm_core::rec::to_tree(d.project()); };
}

ProjectStep project_aspect_copy(std::optional<Aspect>& slot) {
  return [&slot](Document& d) -> Answer {
    slot = d.project().aspect;
    return json(nullptr);
  };
}

std::expected<Project, std::string> project_copy(ToolHost& host, std::string_view tool) {
  auto written = host.with_project(project_as_json());
  if (!written) return std::unexpected(std::move(written.error()));
  auto read = qm_core::rec::from_tree<Project>(std::move(*written));
  if (!read) return std::unexpected(std::string(tool) + ": " + read.error().message);
  return std::move(*read);
}

ProjectStep new_clip_ids(const std::set<std::string>& before) {
  // Keeps a reference to `before`, which has to be gathered ahead of the edit and live until the
  // step runs.
  return [&before](Document& d) -> Answer {
    json ids = json::array();
    for (const auto& clip : d.project().timeline.clips) {
      std::string id = clip.id.to_string();
      if (!before.contains(id)) ids.push_back(std::move(id));
    }
    return ids;
  };
}

std::set<std::string> clip_id_set(const Project& project) {
  std::set<std::string> ids;
  dispatch::extend_with_clip_ids(ids, project.timeline.clips);
  return ids;
}

}  // namespace qm_mcp::steps
