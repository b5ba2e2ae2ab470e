// What the file host holds: the open package (its edit document, its lock and what was last
// saved) and the kept frame renderer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>

#include "qm/core/edit/document.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/library/assets/locks.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "offline/package_saver.hpp"

namespace qm_mcp::offline {

struct FileHost::OpenPackage {
  qm_core::edit::Document opened;
  std::filesystem::path package_path;  // canonical: the path the lock was taken for
  std::optional<qm_library::assets::LockGuard> lock;  // none when it came without one
  qm_library::package::PackageMark mark{};  // of the "project.json" last read or written here
  // Prepares the document while the agent reads the open's answer, so its first edit or read
  // writes only what it changes. Last member: it ends before the rest.
  std::jthread warm_up{};

  // The document, once the warm-up has let go of it (it stops at the next step when asked).
  qm_core::edit::Document& document() {
    if (warm_up.joinable()) {
      warm_up.request_stop();
      warm_up.join();
    }
    return opened;
  }
  void start_warm_up() {
    // What only the first edit would make, and waits for when it comes at once: every clip's
    // indented text for the save (each read back) and, beside it, the revision's hash over the
    // compact texts. Made before the open answers; the warm-up makes the rest (the whole-project
    // check, the hash's jumps), which an edit can stop between steps.
    (void)opened.package_snapshot();
    // At the calls' own priority: the next call that reads or edits waits for it, and a
    // lowered one let a busy machine hold that call far longer than the work takes.
    warm_up = std::jthread([this](std::stop_token stop) { opened.prepare(stop); });
  }
  // After a call: the jumps its edits left out, unless the warm-up after opening still runs.
  void start_jumps() {
    if (warm_up.joinable() || !opened.jumps_due()) return;
    warm_up = std::jthread([this](std::stop_token stop) { opened.make_jumps(stop); });
  }
};

// The frame renderer kept between pictures of one size.
struct FileHost::Renderer {
  qm_engine::export_::FrameRenderer renderer;
};

}  // namespace qm_mcp::offline
