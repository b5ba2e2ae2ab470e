// The command workers: task commands run here, off the window thread, a few at a time. Work
// still queued when the pool goes is dropped; running work is waited for.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm_desktop::base {

class TaskPool {
 public:
  explicit TaskPool(std::size_t workers);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void post(std::function<void()> work);
  // Until nothing is queued or running.
  void wait_idle();

 private:
  void run(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  std::vector<std::jthread> workers_;
};

}  // namespace qm_desktop::base
