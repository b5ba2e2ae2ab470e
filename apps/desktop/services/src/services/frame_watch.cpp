#include "services/frame_watch.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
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
  std::uint64_t frames = 0;
  // The frames the job has reported up to; the copy holds at each report's frame until then.
  std::uint64_t reported = 0;
  bool gone = false;  // the job has stopped watching
  std::optional<CopyResult> result;
  std::atomic<bool> stop{false};

  bool report_due() const { return frames > reported && frames % frames_per_report == 0; }
};

}  // namespace

std::optional<CopyResult> watch_frames(CopyWork work,
                                       const std::function<bool(double, bool)>& report,
                                       FrameWatchLimits limits) {
  auto shared = std::make_shared<Watched>();
  try {
    std::thread([shared, work = std::move(work)] {
      const auto frame = [&](double p) {
        std::unique_lock hold(shared->m);
        shared->last_frame = Clock::now();
        shared->progress = p;
        ++shared->frames;
        if (!shared->report_due()) return;
        // The job reports this frame before the next one is made, as if it made them itself.
        shared->cv.notify_all();
        shared->cv.wait(hold, [&] { return shared->gone || !shared->report_due(); });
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
  // However the watch ends, a copy held at a report goes on (and hears the stop, if any).
  struct LetGo {
    Watched& w;
    std::unique_lock<std::mutex>& lock;
    ~LetGo() {
      if (!lock.owns_lock()) lock.lock();
      w.gone = true;
      w.cv.notify_all();
    }
  } let_go{*shared, lock};
  std::optional<Clock::time_point> stopped_at;
  // A tick without a frame: the first one a tick after the start, then a tick after the last
  // frame or the last tick.
  Clock::time_point next_tick = Clock::now() + limits.tick;
  for (;;) {
    shared->cv.wait_until(lock, next_tick, [&] { return shared->result || shared->report_due(); });
    if (shared->result) {
      CopyResult r = std::move(*shared->result);
      lock.unlock();
      // The copy is written: its end is reported as the last step.
      if (r && *r == qm_engine::preview::ProxyStatus::Written) (void)report(1.0, false);
      return r;
    }
    const auto now = Clock::now();
    if (shared->report_due()) {
      const std::uint64_t at = shared->frames;
      const double p = shared->progress;
      next_tick = shared->last_frame + limits.tick;
      if (!stopped_at) {
        lock.unlock();
        const bool go_on = report(p, false);
        lock.lock();
        if (!go_on) {
          // Told to stop: the copy sees it before its next frame and answers "cancelled".
          shared->stop = true;
          stopped_at = now;
        }
      }
      shared->reported = at;
      shared->cv.notify_all();
      continue;
    }
    // Frames still came within the tick.
    if (now < shared->last_frame + limits.tick) {
      next_tick = shared->last_frame + limits.tick;
      continue;
    }
    next_tick = now + limits.tick;
    const auto silent = now - shared->last_frame;
    if (silent >= limits.give_up) {
      shared->stop = true;
      return std::nullopt;
    }
    if (stopped_at) {
      // A copy stuck in a read that doesn't return is left behind, so that quitting never
      // waits on a silent source.
      if (now - *stopped_at >= limits.waiting)
        return CopyResult(std::unexpected(std::string("cancelled")));
      continue;
    }
    const double p = shared->progress;
    lock.unlock();
    const bool go_on = report(p, silent >= limits.waiting);
    lock.lock();
    if (!go_on) {
      shared->stop = true;
      stopped_at = Clock::now();
    }
  }
}

}  // namespace qm_desktop::preview
