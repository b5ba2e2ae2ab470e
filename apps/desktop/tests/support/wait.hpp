// Waiting in tests for work on other threads: polls until `ready` holds or the time is up.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

namespace qm_desktop::testing {

inline bool wait_until(const std::function<bool()>& ready,
                       std::chrono::milliseconds limit = std::chrono::seconds(60),
                       std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
  for (auto until = std::chrono::steady_clock::now() + limit;
       std::chrono::steady_clock::now() < until;) {
    if (ready()) return true;
    std::this_thread::sleep_for(step);
  }
  return ready();
}

// As wait_until, for an assertion: a failure names what was waited for.
//   ASSERT_TRUE(eventually("the ticker to stop", [&] { return ...; }));
inline ::testing::AssertionResult eventually(
    std::string_view what, const std::function<bool()>& ready,
    std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  if (wait_until(ready, limit)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "waited " << limit.count() << " ms for " << what;
}

}  // namespace qm_desktop::testing
