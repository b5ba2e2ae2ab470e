// Background jobs: long work (exports, cache moves, clearing) runs on a thread of its own per
// job, named after its kind, with an id the page can name. A job is cancelled through its stop
// token; every job's thread is joined before the registry goes, and a finished job's thread is
// joined by the next start or wait, so none outlives its work for long.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace qm_desktop::jobs {

using JobId = std::uint64_t;

// What a running job sees of itself.
class JobContext {
 public:
  JobContext(JobId id, std::stop_token stop) : id_(id), stop_(std::move(stop)) {}
  JobId id() const { return id_; }
  bool cancelled() const { return stop_.stop_requested(); }
  const std::stop_token& stop_token() const { return stop_; }

 private:
  JobId id_;
  std::stop_token stop_;
};

class Jobs {
 public:
  using Body = std::function<void(JobContext&)>;

  Jobs() = default;
  // Cancels every job and waits for all of them.
  ~Jobs();
  Jobs(const Jobs&) = delete;
  Jobs& operator=(const Jobs&) = delete;

  // Starts the body on a new thread named `thread_name` (at most 15 bytes are kept). Ids count
  // from 1 and are never reused. A body may start further jobs.
  JobId start(std::string thread_name, Body body);
  // Asks the job to stop; false when it has already ended (or never was).
  bool cancel(JobId id);
  void cancel_all();
  bool running(JobId id) const;
  std::size_t running_count() const;
  // Until no job runs and every thread has been joined; from inside a job it waits for the
  // others only.
  void wait_idle();

 private:
  struct Entry {
    std::jthread thread;
    bool finished = false;
  };
  // Joins the threads of ended jobs, except the calling thread's own.
  void reap(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  JobId next_ = 1;
  std::map<JobId, std::unique_ptr<Entry>> entries_;
};

}  // namespace qm_desktop::jobs
