/*
 * Keeps recent project revisions in memory, newest first, so that a later call can get one back by
 * its id or label. An entry with a label is a checkpoint, and the two kinds are trimmed
 * separately. The list is shared by the whole process, so each access holds the one mutex, and
 * lookups return copies that stay valid after an entry is dropped.
 */
#include "qm/mcp/tools/revision.hpp"

#include <deque>
#include <mutex>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_mcp::revision {

namespace {

struct RevisionEntry {
  Project project;
  std::string id;
  std::optional<std::string> label;
};

constexpr std::size_t kept_per_kind = 12;

std::mutex list_mutex;
std::deque<RevisionEntry> list;  // newest first

}  // namespace

std::string remember_revision(const Project& project, std::optional<std::string> label) {
  std::string id = qm_core::model::project::revision_id(project);
  std::lock_guard lock(list_mutex);
  auto same = std::find_if(list.begin(), list.end(),
                           [&](const RevisionEntry& e) { return e.id == id; });
  // A project already in the list keeps its place and isn't copied again; a new label replaces the
  // old one, while a call without a label leaves it.
  if (same != list.end()) {
    if (label) same->label = std::move(label);
    return id;
  }
  list.push_front(RevisionEntry{project, id, std::move(label)});
  std::size_t plain = 0;
  std::size_t named = 0;
  // Counting from the newest end drops the oldest of each kind: a 13th plain revision pushes out
  // the oldest plain one and no checkpoint.
  for (auto it = list.begin(); it != list.end();) {
    std::size_t& count = it->label ? named : plain;
    if (++count > kept_per_kind)
      it = list.erase(it);
    else
      ++it;
  }
  return id;
}

std::optional<std::pair<Project, std::string>> find_revision(std::string_view name) {
  std::lock_guard lock(list_mutex);
  for (const RevisionEntry& e : list)
    if (e.id == name || (e.label && *e.label == name)) return std::pair{e.project, e.id};
  return std::nullopt;
}

// The newest checkpoint, for project_diff without `from`.
std::optional<std::pair<Project, std::string>> newest_checkpoint() {
  std::lock_guard lock(list_mutex);
  for (const RevisionEntry& e : list)
    if (e.label) return std::pair{e.project, e.id};
  return std::nullopt;
}

std::expected<Project, std::string> open_project_copy(ToolHost& host) {
  std::optional<Project> copy;
  auto r = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    copy = d.project();
    return nlohmann::json(nullptr);
  });
  // The null answer above counts as success; the copy itself leaves through the captured variable.
  if (!r || !copy) return std::unexpected(std::string("No project is open."));
  return std::move(*copy);
}

}  // namespace qm_mcp::revision
