// What the file host holds: the open package (its edit document, its lock and what was last
// saved) and the kept frame renderer.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "qm/core/edit/document.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/library/assets/locks.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "offline/package_saver.hpp"

namespace qm_mcp::offline {

// One thread kept for the open package that prepares its document after the open and makes the
// revision's jumps the calls hand out, beside the calls. A thread started on a call's road would
// wait there for the loader's lock whenever another thread is loading a library (a new thread's
// local storage is made under it): the first export loading its drawing driver held a call back
// by 40 ms that way.
class OpenPackageWorker {
 public:
  // Named before it is handed out, so that the name holds from the start.
  OpenPackageWorker() { ::pthread_setname_np(thread_.native_handle(), "qm-open-work"); }
  OpenPackageWorker(const OpenPackageWorker&) = delete;
  OpenPackageWorker& operator=(const OpenPackageWorker&) = delete;
  ~OpenPackageWorker() {
    {
      const std::scoped_lock hold(lock_);
      quit_ = true;
      stop_.request_stop();
      quit_jumps_.request_stop();
    }
    wake_.notify_all();
    thread_.join();
  }

  // Runs `job`, which holds the document, unless one is running or waiting; false when it
  // didn't take it.
  bool start(std::function<void(std::stop_token)> job) {
    {
      const std::scoped_lock hold(lock_);
      if (job_ || running_) return false;
      stop_ = std::stop_source();
      job_ = std::move(job);
    }
    wake_.notify_all();
    return true;
  }
  bool busy() {
    const std::scoped_lock hold(lock_);
    return job_ || running_;
  }
  // Makes the jumps left on `desk` once no job holds the document, until none is left; a call
  // doesn't wait for them (they read only what was handed out).
  void make_jumps(std::shared_ptr<qm_core::edit::project_text::JumpDesk> desk) {
    {
      const std::scoped_lock hold(lock_);
      desk_ = std::move(desk);
      jumps_wanted_ = true;
    }
    wake_.notify_all();
  }
  // Asks the job to stop at its next step and waits until it has; one not begun is dropped.
  void stop_and_wait() {
    std::unique_lock hold(lock_);
    job_ = nullptr;
    stop_.request_stop();
    idle_.wait(hold, [this] { return !running_; });
  }

 private:
  void run() {
    std::unique_lock hold(lock_);
    while (true) {
      wake_.wait(hold, [this] { return quit_ || job_ || jumps_wanted_; });
      if (quit_) return;
      if (!job_) {
        jumps_wanted_ = false;
        const auto desk = desk_;
        hold.unlock();
        (void)desk->work(quit_jumps_.get_token());
        hold.lock();
        continue;
      }
      auto job = std::move(job_);
      job_ = nullptr;
      running_ = true;
      const std::stop_token stop = stop_.get_token();
      hold.unlock();
      job(stop);
      hold.lock();
      running_ = false;
      idle_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_, idle_;
  std::function<void(std::stop_token)> job_;
  std::stop_source stop_;
  std::shared_ptr<qm_core::edit::project_text::JumpDesk> desk_;
  std::stop_source quit_jumps_;
  bool running_ = false, quit_ = false, jumps_wanted_ = false;
  std::thread thread_{[this] { run(); }};  // last: started once the rest is made
};

struct FileHost::OpenPackage {
  qm_core::edit::Document opened;
  std::filesystem::path package_path;  // canonical: the path the lock was taken for
  std::optional<qm_library::assets::LockGuard> lock;  // none when it came without one
  qm_library::package::PackageMark mark{};  // of the "project.json" last read or written here
  // Prepares the document while the agent reads the open's answer, so its first edit or read
  // writes only what it changes, and makes the jumps a call's edits left out beside the next. Last
  // member: it ends before the rest. Made with the package (by its open or its taking over).
  std::unique_ptr<OpenPackageWorker> worker = std::make_unique<OpenPackageWorker>();

  // The document, once the worker has let go of it (it stops at the next step when asked).
  qm_core::edit::Document& document() {
    worker->stop_and_wait();
    return opened;
  }
  void start_warm_up() {
    // What only the first edit would make, and waits for when it comes at once: every clip's
    // indented text for the save (each read back) and, beside it, the revision's hash over the
    // compact texts. Made before the open answers; the warm-up makes the rest (the whole-project
    // check, the hash's jumps), which an edit can stop between steps.
    (void)opened.package_snapshot();
    // At the calls' own priority (the worker was made on a call's thread): the next call that
    // reads or edits waits for it, and a lowered one let a busy machine hold that call far
    // longer than the work takes.
    (void)worker->start([this](std::stop_token stop) { opened.prepare(stop); });
  }
  // After a call: the jumps its edits left out, handed to the worker, which makes them while
  // the next calls run; unless the warm-up after opening still runs (it makes them all).
  void start_jumps() {
    if (worker->busy() || !opened.jumps_due()) return;
    if (opened.hand_out_jumps()) worker->make_jumps(opened.jump_desk());
  }
};

// The frame renderer kept between pictures of one size.
struct FileHost::Renderer {
  qm_engine::export_::FrameRenderer renderer;
};

}  // namespace qm_mcp::offline
