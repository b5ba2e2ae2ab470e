/*
 * Runs an export's work on a separate thread that lowers itself before the work begins, and
 * carries any exception back to the waiting caller.
 */
#include "export/export_thread.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>

#include "qm/engine/thread_name.hpp"
#include "qm/engine/thread_slice.hpp"

namespace qm_engine::export_ {

void lower_this_thread(int steps) noexcept {
  const auto self = static_cast<id_t>(::gettid());
  // -1 is also a valid nice value, so only errno, cleared first, tells a failure from it.
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, self);
  if (now == -1 && errno != 0) return;
  (void)::setpriority(PRIO_PROCESS, self, std::min(19, now + steps));
}

void run_on_export_thread(const std::function<void()>& work) {
  std::exception_ptr thrown;
  std::thread thread;
  try {
    thread = std::thread([&work, &thrown] {
      name_this_thread("qm-export-loop");
      // A short slice the caller asked for, to answer at once, is not for the export's work.
      set_this_thread_slice(0);
      lower_this_thread(export_nice_steps);
      try {
        work();
      } catch (...) {
        thrown = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // Only a failed thread start lands here, as the thread catches what the work throws; the work
    // can't run twice.
    work();
    return;
  }
  thread.join();
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace qm_engine::export_
