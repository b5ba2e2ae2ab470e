#include "app/code_wait.hpp"

#include <thread>

#include "code/code_worker.hpp"

namespace qm_desktop::app {

bool wait_for_code_layers(code::CodeWorker& code, std::chrono::milliseconds step,
                          std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  // Without a capture (no window system) nothing renders them: there is nothing to wait for.
  while (code.has_capture() && code.open_project_pending()) {
    if (std::chrono::steady_clock::now() - start >= limit) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace qm_desktop::app
