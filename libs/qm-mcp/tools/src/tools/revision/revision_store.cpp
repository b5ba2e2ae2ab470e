#include "qm/mcp/tools/revision.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_mcp::revision {

namespace {

// A state is kept as its compact text, a tenth of the project it reads back to, and read again
// only when an agent names it. From the document the text is the pieces it keeps, shared: a
// state costs a pointer per run of clips, not a copy of the text.
using Text = std::shared_ptr<const qm_core::edit::CompactSnapshot>;

struct RevisionEntry {
  Text text;
  std::string id;
  std::optional<std::string> label;
};

constexpr std::size_t kept_per_kind = 12;

std::mutex list_mutex;
std::deque<RevisionEntry> list;  // newest first

// Names a remembered state; false when the id isn't remembered.
bool relabel(const std::string& id, std::optional<std::string>& label) {
  std::lock_guard lock(list_mutex);
  auto same =
      std::find_if(list.begin(), list.end(), [&](const RevisionEntry& e) { return e.id == id; });
  if (same == list.end()) return false;
  if (label) same->label = std::move(label);
  return true;
}

void insert(std::string id, Text text, std::optional<std::string> label) {
  std::lock_guard lock(list_mutex);
  // Another thread may have remembered it meanwhile.
  auto same =
      std::find_if(list.begin(), list.end(), [&](const RevisionEntry& e) { return e.id == id; });
  if (same != list.end()) {
    if (label) same->label = std::move(label);
    return;
  }
  list.push_front(RevisionEntry{std::move(text), std::move(id), std::move(label)});
  std::size_t plain = 0;
  std::size_t named = 0;
  for (auto it = list.begin(); it != list.end();) {
    std::size_t& count = it->label ? named : plain;
    if (++count > kept_per_kind)
      it = list.erase(it);
    else
      ++it;
  }
}

std::optional<std::pair<Project, std::string>> read_entry(Text text, std::string id) {
  auto project = qm_core::rec::from_text<Project>(text->text());
  if (!project) return std::nullopt;
  return std::pair{std::move(*project), std::move(id)};
}

}  // namespace

std::string remember_revision(const Project& project, std::optional<std::string> label) {
  std::string whole = qm_core::rec::to_text(project);
  std::string id = qm_core::model::project::revision_id(project);
  if (!relabel(id, label))
    insert(id, std::make_shared<const qm_core::edit::CompactSnapshot>(std::move(whole)),
           std::move(label));
  return id;
}

std::string remember_revision(qm_core::edit::Document& document, std::optional<std::string> label) {
  std::string id = document.revision_id();
  if (!relabel(id, label))
    insert(id, std::make_shared<const qm_core::edit::CompactSnapshot>(document.compact_snapshot()),
           std::move(label));
  return id;
}

std::optional<std::pair<Project, std::string>> find_revision(std::string_view name) {
  Text text;
  std::string id;
  {
    std::lock_guard lock(list_mutex);
    for (const RevisionEntry& e : list)
      if (e.id == name || (e.label && *e.label == name)) {
        text = e.text;
        id = e.id;
        break;
      }
  }
  if (!text) return std::nullopt;
  return read_entry(std::move(text), std::move(id));
}

// The newest checkpoint, for project_diff without `from`.
std::optional<std::pair<Project, std::string>> newest_checkpoint() {
  Text text;
  std::string id;
  {
    std::lock_guard lock(list_mutex);
    for (const RevisionEntry& e : list)
      if (e.label) {
        text = e.text;
        id = e.id;
        break;
      }
  }
  if (!text) return std::nullopt;
  return read_entry(std::move(text), std::move(id));
}

std::expected<Project, std::string> open_project_copy(ToolHost& host) {
  std::optional<Project> copy;
  auto r = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    copy = d.project();
    return nlohmann::json(nullptr);
  });
  if (!r || !copy) return std::unexpected(std::string("No project is open."));
  return std::move(*copy);
}

}  // namespace qm_mcp::revision
