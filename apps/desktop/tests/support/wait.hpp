// Waiting in tests for work on other threads: polls until `ready` holds or the time is up.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace qm_desktop::testing {

inline bool wait_until(const std::function<bool()>& ready,
                       std::chrono::milliseconds limit = std::chrono::seconds(60),
                       std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
  for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
    if (ready()) return true;
    std::this_thread::sleep_for(step);
  }
  return false;
}

}  // namespace qm_desktop::testing
