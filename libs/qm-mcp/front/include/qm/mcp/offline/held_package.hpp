// What one holder of an open package hands to another, so a document moves between the file
// hosts of agents' sessions and the person's window without being read again.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "qm/core/edit/document.hpp"
#include "qm/library/assets/locks.hpp"
#include "qm/library/package/package.hpp"

namespace qm_mcp::offline {

// An open package handed whole from one holder to another: its document with its undo history,
// the mark of its "project.json" as the last holder read or wrote it, and the lock on the package.
struct HeldPackage {
  std::filesystem::path path;
  std::unique_ptr<qm_core::edit::Document> document;
  qm_library::package::PackageMark mark;
  std::optional<qm_library::assets::LockGuard> lock;
};

}  // namespace qm_mcp::offline
