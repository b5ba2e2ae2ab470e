// The program's two background checks: "qm-updates" (shortly after start, then every six hours
// while "about.autoUpdate" isn't false) and "qm-announcements" (the notices feed). Both stop and
// are joined when this goes.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "commands/updates/registry.hpp"

namespace qm_desktop::commands {

class BackgroundChecks {
 public:
  explicit BackgroundChecks(UpdateOwner owner);
  ~BackgroundChecks();
  BackgroundChecks(const BackgroundChecks&) = delete;
  BackgroundChecks& operator=(const BackgroundChecks&) = delete;

 private:
  UpdateOwner owner_;
  std::mutex lock_;
  std::condition_variable_any wake_;
  std::jthread updates_;
  std::jthread notices_;
};

}  // namespace qm_desktop::commands
