/*
 * Writes package snapshots on one background thread, started by the first save. A job passes from
 * save through the single slot next_ to run, which writes it with the mutex released. One
 * condition variable serves both the thread and those waiting for it, hence notify_all throughout.
 */
#include "offline/package_saver.hpp"

#include <utility>

#include "qm/engine/thread_name.hpp"
#include "qm/engine/thread_slice.hpp"

namespace qm_mcp::offline {

PackageSaver::~PackageSaver() {
  {
    std::unique_lock lock(mutex_);
    // Drained before stopping_ is set, so the last job is written before the thread is told to
    // end.
    changed_.wait(lock, [&] { return !busy_ && !next_; });
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PackageSaver::save(Job job) {
  {
    std::lock_guard lock(mutex_);
    next_ = std::move(job);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  changed_.notify_all();
}

void PackageSaver::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !busy_ && !next_; });
}

void PackageSaver::set_start_hook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  start_hook_ = std::move(hook);
}

void PackageSaver::run() {
  qm_engine::name_this_thread("qm-save");
  // Started by a call, it would keep the call's short slice; a save is no answer.
  qm_engine::set_this_thread_slice(0);
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || next_.has_value(); });
    if (!next_) return;
    // Emptying the slot and setting busy_ happen under one lock; between them a waiter would take
    // the saver for idle with a job still in hand.
    Job job = std::move(*next_);
    next_.reset();
    busy_ = true;
    const std::function<void()> hook = start_hook_;
    lock.unlock();
    if (hook) hook();
    auto saved = qm_library::package::save_package_snapshot_checked(
        job.package, std::move(job.text), job.keeps_original, *job.mark);
    // Written before busy_ is cleared under the mutex, so whoever returns from wait sees the new
    // mark.
    if (saved) *job.mark = std::move(*saved);
    job = {};  // the text goes before the next one is taken
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace qm_mcp::offline
