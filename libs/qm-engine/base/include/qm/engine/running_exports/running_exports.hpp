// Exports running in this process: the export loop counts itself, and optical-flow work, a floor
// below it, waits while any runs.
#pragma once

#include <chrono>
#include <cstdint>

namespace qm_engine::running_exports {

// Exports running in this process, counted from the media check to the end of the export on
// every way out; optical-flow work waits while it is above zero.
std::uint64_t running_export_count();
// Counts one export as running for as long as it lives; `export_ranges` holds one, and so does
// any other runner that exports without it. The last one to end wakes `wait_for_no_exports`.
class RunningExport {
 public:
  RunningExport();
  ~RunningExport();
  RunningExport(const RunningExport&) = delete;
  RunningExport& operator=(const RunningExport&) = delete;
};
// Waits until no export runs or `timeout` passes; true when none runs.
bool wait_for_no_exports(std::chrono::milliseconds timeout);

}  // namespace qm_engine::running_exports
