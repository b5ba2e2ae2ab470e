// Saves of the open package that run beside the tool calls: the save that follows an edit starts
// at once on the saver's own thread with the text as the edit left it, and the next call goes on
// meanwhile. One save runs at a time; of the saves asked for while one runs only the newest is
// kept, since it holds every change before it. Each save goes through the temporary file, so the
// package on disk is always one whole version, older or newer.
//
// Whoever reads or hands on the package on disk, or its lock, waits first (`wait`).
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "qm/core/edit/project_text.hpp"
#include "qm/library/package/package.hpp"

namespace qm_mcp::offline {

class PackageSaver {
 public:
  struct Job {
    std::filesystem::path package;
    std::shared_ptr<const qm_core::edit::PackageSnapshot> text;
    bool keeps_original = false;
    // What the package was last read or written as: the save checks against it and, when it
    // succeeds, puts its own mark there. Touched by the saver only while a save runs.
    qm_library::package::PackageMark* mark = nullptr;
  };

  PackageSaver() = default;
  // Waits for the saves asked for.
  ~PackageSaver();
  PackageSaver(const PackageSaver&) = delete;
  PackageSaver& operator=(const PackageSaver&) = delete;

  // Starts the save, or keeps it to start when the one running ends (in place of one kept).
  // The outcome is dropped: a failing save fails again when the package is next saved.
  void save(Job job);
  // Until no save runs and none is kept.
  void wait();
  // A seam for tests: runs on the saver's thread as each save begins, before it writes, so a
  // test can hold a save there while calls go on.
  void set_start_hook(std::function<void()> hook);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Job> next_;
  bool busy_ = false;
  bool stopping_ = false;
  std::function<void()> start_hook_;
  std::thread thread_;
};

}  // namespace qm_mcp::offline
