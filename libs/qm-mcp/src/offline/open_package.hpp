// What the file host holds: the open package (its edit document, its lock and what was last
// saved) and the kept frame renderer.
#pragma once

#include <cstdint>
#include <filesystem>

#include "qm/core/edit/document.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/library/assets/locks.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "offline/package_saver.hpp"

namespace qm_mcp::offline {

struct FileHost::OpenPackage {
  qm_core::edit::Document document;
  std::filesystem::path package_path;  // canonical: the path the lock was taken for
  qm_library::assets::LockGuard lock;
  qm_library::package::PackageMark mark{};  // of the "project.json" last read or written here
};

// The frame renderer kept between pictures of one size.
struct FileHost::Renderer {
  qm_engine::export_::FrameRenderer renderer;
};

}  // namespace qm_mcp::offline
