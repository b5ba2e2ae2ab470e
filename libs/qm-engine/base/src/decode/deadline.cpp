#include "decode/deadline.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "qm/engine/thread_name.hpp"

namespace qm_engine::decode {
namespace {
std::atomic<std::uint64_t> abandoned_threads{0};
}  // namespace

struct DeadlineWorker::Shared {
  std::mutex m;
  std::condition_variable cv;
  std::function<void()> step;  // waiting to run
  std::uint64_t started = 0, finished = 0;
  bool closing = false;
  std::thread thread;

  void loop() {
    qm_engine::name_this_thread("qm-decode-step");
    std::unique_lock lock(m);
    while (true) {
      cv.wait(lock, [&] { return closing || step; });
      if (!step) return;
      std::function<void()> s = std::move(step);
      step = nullptr;
      lock.unlock();
      try {
        s();
      } catch (...) {
      }
      s = nullptr;  // what the step owned goes here, off the caller's thread
      lock.lock();
      ++finished;
      cv.notify_all();
    }
  }
};

DeadlineWorker& DeadlineWorker::operator=(DeadlineWorker&& other) noexcept {
  if (this != &other) {
    stop();
    shared_ = std::move(other.shared_);
  }
  return *this;
}

DeadlineWorker::~DeadlineWorker() { stop(); }

void DeadlineWorker::stop() {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->m);
    shared_->closing = true;
    shared_->cv.notify_all();
  }
  // Only a worker that answered every step in time is still held here, so this join is prompt.
  if (shared_->thread.joinable()) shared_->thread.join();
  shared_.reset();
}

bool DeadlineWorker::run(std::function<void()> step, std::chrono::milliseconds limit) {
  if (!shared_) {
    auto sh = std::make_shared<Shared>();
    try {
      // The thread holds its own share: a thread let go keeps what it works on alive.
      sh->thread = std::thread([sh] { sh->loop(); });
    } catch (const std::system_error&) {
      step();
      return true;
    }
    shared_ = std::move(sh);
  }
  Shared& sh = *shared_;
  std::unique_lock lock(sh.m);
  const std::uint64_t ticket = ++sh.started;
  sh.step = std::move(step);
  sh.cv.notify_all();
  if (sh.cv.wait_for(lock, limit, [&] { return sh.finished >= ticket; })) return true;
  // Too late: the thread ends by itself once (if ever) the step comes back.
  sh.closing = true;
  sh.thread.detach();
  lock.unlock();
  shared_.reset();
  ++abandoned_threads;
  return false;
}

std::uint64_t DeadlineWorker::abandoned() { return abandoned_threads.load(); }

}  // namespace qm_engine::decode
