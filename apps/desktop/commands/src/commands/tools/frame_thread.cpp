/*
 * Draws picture requests one after another on a single worker thread while each caller blocks for
 * its answer. A request goes into a mutex-guarded queue with a promise; the loop takes it out,
 * draws it and fulfils the promise the caller is waiting on. The window's own requests reach one
 * process-wide thread and carry their own drawing function, which works from a copy of the open
 * project.
 */
#include "commands/tools/frame_thread.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <memory>

#include "services/preview_slot.hpp"
#include "services/proxies.hpp"
#include "exports/window_frame.hpp"
#include "qm/core/edit/document.hpp"
#include "state/app_state.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_desktop::commands {

using qm_core::model::project::Project;

FrameThread::FrameThread(std::function<FrameAnswer(const WindowFrameJob&)> render)
    : render_(std::move(render)) {}

FrameThread::~FrameThread() { close(); }

// The queue and the thread handle are taken out under the lock, so a second call finds nothing
// left to answer or join. The join comes after the lock is released because the loop needs that
// mutex to count its last frame and to see `closed_`.
void FrameThread::close() {
  std::deque<Pending> dropped;
  std::thread running;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
    running.swap(thread_);
  }
  wake_.notify_all();
  for (auto& p : dropped) p.answer.set_value(std::unexpected(std::string(closed_answer_text)));
  if (running.joinable()) running.join();
}

std::uint64_t FrameThread::served() const {
  std::lock_guard lock(mutex_);
  return served_;
}

// Blocks until the frame is answered, so a call from inside `render_` would wait for the very
// thread it runs on. Checking `closed_` under the lock that also guards the push means no job can
// slip into the queue after `close` has emptied it.
FrameAnswer FrameThread::request(WindowFrameJob job) {
  std::future<FrameAnswer> answer;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return std::unexpected(std::string(closed_send_text));
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { loop(); });
      } catch (const std::system_error& e) {
        return std::unexpected(std::string("couldn't start the frame thread: ") + e.what());
      }
    }
    // The future is taken before the move, since the promise then belongs to the queue.
    Pending pending{std::move(job), {}};
    answer = pending.answer.get_future();
    queue_.push_back(std::move(pending));
  }
  wake_.notify_one();
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::unexpected(std::string(closed_answer_text));
  }
}

void FrameThread::loop() {
  qm_engine::name_this_thread("qm-frames");
  for (;;) {
    Pending pending;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return closed_ || !queue_.empty(); });
      // The wait ends with an empty queue only when `closed_` is set, so this is the thread's
      // normal way out.
      if (queue_.empty()) return;
      pending = std::move(queue_.front());
      queue_.pop_front();
    }
    FrameAnswer answer = std::unexpected(std::string("the frame couldn't be drawn"));
    try {
      answer = render_(pending.job);
    } catch (const std::exception& e) {
      // One bad frame never ends the thread the other frames wait for.
      answer = std::unexpected(std::string("the frame couldn't be drawn: ") + e.what());
    }
    {
      std::lock_guard lock(mutex_);
      // Failed draws count too. Counting before the answer is set means a caller that has its
      // frame already finds it included in `served`.
      ++served_;
    }
    pending.answer.set_value(std::move(answer));
  }
}

FrameAnswer draw_window_job(const WindowFrameSources& from, const WindowFrameJob& job) {
  Project copy;
  {
    // The document stays locked just for the copy, so edits needn't wait for the drawing.
    auto doc = from.state.lock_document();
    copy = doc->project();
  }
  exports::FrameOptions options;
  options.clips = job.clips;
  options.aspect = job.aspect;
  options.reframe = job.reframe;
  options.whole_project = job.whole_project;
  options.see_through = job.see_through;
  options.proxies = from.preview.proxies().ready_proxies(copy.media);
  return exports::render_snapshot_frame(from.frames, std::move(copy), job.at_us, job.width,
                                        options);
}

FrameAnswer request_window_frame(WindowFrameSources from, WindowFrameJob job) {
  job.width = std::clamp<std::uint32_t>(job.width, 160, 1920);
  job.at_us = std::max<std::int64_t>(job.at_us, 0);
  // Each job carries its own sources, so the static thread isn't tied to those of the first
  // caller. They are held as references, and what they refer to must outlive the drawing.
  job.draw = [from](const WindowFrameJob& j) { return draw_window_job(from, j); };
  // One thread for the process, started by the first request, joined as the process ends.
  static FrameThread thread([](const WindowFrameJob& j) { return j.draw(j); });
  return thread.request(std::move(job));
}

}  // namespace qm_desktop::commands
