#include "jobs/jobs.hpp"

#include "qm/engine/thread_name.hpp"

namespace qm_desktop::jobs {

Jobs::~Jobs() {
  cancel_all();
  wait_idle();
}

JobId Jobs::start(std::string thread_name, Body body) {
  std::unique_lock lock(mutex_);
  reap(lock);
  const JobId id = next_++;
  auto entry = std::make_unique<Entry>();
  Entry* raw = entry.get();
  entries_.emplace(id, std::move(entry));
  if (thread_name.size() > 15) thread_name.resize(15);
  // The thread is made under the lock, so `raw->thread` is set before the body can end.
  raw->thread = std::jthread(
      [this, id, raw, name = std::move(thread_name), body = std::move(body)](std::stop_token stop) {
        qm_engine::name_this_thread(name);
        JobContext context(id, std::move(stop));
        body(context);
        std::lock_guard done(mutex_);
        raw->finished = true;
        changed_.notify_all();
      });
  return id;
}

bool Jobs::cancel(JobId id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second->finished) return false;
  it->second->thread.request_stop();
  return true;
}

void Jobs::cancel_all() {
  std::lock_guard lock(mutex_);
  for (auto& [id, entry] : entries_)
    if (!entry->finished) entry->thread.request_stop();
}

bool Jobs::running(JobId id) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  return it != entries_.end() && !it->second->finished;
}

std::size_t Jobs::running_count() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& [id, entry] : entries_) n += entry->finished ? 0 : 1;
  return n;
}

void Jobs::reap(std::unique_lock<std::mutex>& lock) {
  const auto self = std::this_thread::get_id();
  std::vector<std::unique_ptr<Entry>> ended;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second->finished && it->second->thread.get_id() != self) {
      ended.push_back(std::move(it->second));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  // Joined outside the lock: a thread that has set `finished` only has the unlock left.
  lock.unlock();
  ended.clear();
  lock.lock();
}

void Jobs::wait_idle() {
  const auto self = std::this_thread::get_id();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    for (const auto& [id, entry] : entries_)
      if (!entry->finished && entry->thread.get_id() != self) return false;
    return true;
  });
  reap(lock);
}

}  // namespace qm_desktop::jobs
