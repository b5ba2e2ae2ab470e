#include "commands/preview/frame_watch.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace qm_desktop::preview {

namespace {

using Clock = std::chrono::steady_clock;

// Shared by the job's thread and the copy's: the copy's thread may outlive the job.
struct Watched {
  std::mutex m;
  std::condition_variable cv;
  Clock::time_point last_frame = Clock::now();
  double progress = 0;
  bool fresh = false;  // a frame came since the job last looked
  std::optional<CopyResult> result;
  std::atomic<bool> stop{false};
};

}  // namespace

std::optional<CopyResult> watch_frames(CopyWork work, const std::function<bool(double, bool)>& report,
                                       FrameWatchLimits limits) {
  auto shared = std::make_shared<Watched>();
  try {
    std::thread([shared, work = std::move(work)] {
      const auto frame = [&](double p) {
        const std::scoped_lock hold(shared->m);
        shared->last_frame = Clock::now();
        shared->progress = p;
        shared->fresh = true;
        shared->cv.notify_all();
      };
      const auto keep_going = [&] { return !shared->stop.load(); };
      CopyResult r = std::unexpected(std::string("cancelled"));
      try {
        r = work(frame, keep_going);
      } catch (...) {
        // A copy that ends abnormally counts as stopped.
      }
      const std::scoped_lock hold(shared->m);
      shared->result = std::move(r);
      shared->cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return CopyResult(std::unexpected(std::string("cancelled")));
  }

  std::unique_lock lock(shared->m);
  std::optional<Clock::time_point> stopped_at;
  for (;;) {
    shared->cv.wait_for(lock, limits.tick, [&] { return shared->result || shared->fresh; });
    if (shared->result) return std::move(shared->result);
    shared->fresh = false;
    const auto now = Clock::now();
    const auto silent = now - shared->last_frame;
    if (silent >= limits.give_up) {
      shared->stop = true;
      return std::nullopt;
    }
    if (stopped_at) {
      // A copy stuck in a read that doesn't return is left behind, so that quitting never
      // waits on a silent source.
      if (now - *stopped_at >= limits.waiting) return CopyResult(std::unexpected(std::string("cancelled")));
      continue;
    }
    const double p = shared->progress;
    lock.unlock();
    const bool go_on = report(p, silent >= limits.waiting);
    lock.lock();
    if (!go_on) {
      // Told to stop: the copy sees it between frames and answers "cancelled".
      shared->stop = true;
      stopped_at = Clock::now();
    }
  }
}

}  // namespace qm_desktop::preview
