/*
 * Counts the RunningExport objects alive in the process and lets a thread wait, up to a timeout,
 * for none to be left.
 */
#include "qm/engine/running_exports/running_exports.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qm_engine::running_exports {

namespace {

struct ExportCount {
  std::atomic<std::uint64_t> running{0};
  std::mutex mutex;
  std::condition_variable changed;
};
ExportCount& export_count() {
  static ExportCount count;
  return count;
}

}  // namespace

std::uint64_t running_export_count() { return export_count().running.load(); }

RunningExport::RunningExport() { export_count().running.fetch_add(1); }

RunningExport::~RunningExport() {
  ExportCount& c = export_count();
  {
    // Lowered under the waiter's mutex, so the count can't reach zero between a waiter's check and
    // its sleep, which would lose the wake-up.
    std::scoped_lock lock(c.mutex);
    c.running.fetch_sub(1);
  }
  c.changed.notify_all();
}

bool wait_for_no_exports(std::chrono::milliseconds timeout) {
  ExportCount& c = export_count();
  std::unique_lock lock(c.mutex);
  return c.changed.wait_for(lock, timeout, [&] { return c.running.load() == 0; });
}

}  // namespace qm_engine::running_exports
