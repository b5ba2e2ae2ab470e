/*
 * Queues media and describes them on a background job, one at a time. enqueue fills the queue and
 * starts a worker unless one is alive; work waits out playing, exports and holds, then takes the
 * front item. Two stop flags reach it: the token ends the whole worker, while item_stop_ ends just
 * the description under way. pending_mutex_ guards the queue and token_mutex_ guards both flag
 * pointers.
 */
#include "services/media_index.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stop_token>
#include <thread>

#include "exports/export_queue.hpp"
#include "jobs/jobs.hpp"
#include "qm/mcp/tools/footage/footage_index.hpp"
#include "services/host.hpp"

namespace qm_desktop::services {

std::atomic<bool>& preview_playing() {
  static std::atomic<bool> playing{false};
  return playing;
}

void MediaIndex::enqueue(services::Host& app, const std::vector<MediaRef>& items) {
  if (std::getenv("QM_NO_MEDIA_INDEX")) return;
  {
    const std::scoped_lock hold(pending_mutex_);
    for (const auto& m : items) {
      if (m.kind == qm_core::model::media::MediaKind::audio) continue;
      if (std::ranges::any_of(pending_, [&](const MediaRef& p) { return p.id == m.id; })) continue;
      pending_.push_back(m);
    }
    if (pending_.empty()) return;
  }
  bool expected = false;
  // Of several callers at once, the one that turns the flag from false to true starts the worker;
  // the others leave their items to it.
  if (!worker_alive_.compare_exchange_strong(expected, true)) return;
  std::shared_ptr<std::atomic<bool>> token;
  {
    const std::scoped_lock hold(token_mutex_);
    token = token_;
  }
  app.background().start("media-index", [this, &app, token](jobs::JobContext& job) {
    // The program going away stops the worker like a reset.
    const std::stop_callback stop(job.stop_token(), [token] { token->store(true); });
    work(app, token);
  });
}

void MediaIndex::work(services::Host& app, const std::shared_ptr<std::atomic<bool>>& token) {
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 15);
  for (;;) {
    while (preview_playing().load() || app.exports().busy() || held_.load()) {
      if (token->load()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (token->load()) break;
    MediaRef item;
    {
      const std::scoped_lock hold(pending_mutex_);
      if (pending_.empty()) break;
      item = std::move(pending_.front());
      pending_.pop_front();
    }
    if (qm_mcp::footage::footage_is_described(item)) continue;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    {
      const std::scoped_lock hold(token_mutex_);
      item_stop_ = stop;
      // hold sets held_ before it takes this mutex, so a hold that came too early to find
      // item_stop_ is seen here instead.
      if (token->load() || held_.load()) stop->store(true);
    }
    auto described = qm_mcp::footage::footage_describe_for_index(item, *stop);
    {
      const std::scoped_lock hold(token_mutex_);
      item_stop_.reset();
    }
    // Stopped by a hold and not by a reset: the item goes back to the front and the loop waits at
    // its top.
    if (!described && !token->load() && held_.load()) {
      const std::scoped_lock hold(pending_mutex_);
      pending_.push_front(std::move(item));
      continue;
    }
    if (!described && !token->load())
      std::cerr << "media index: media " << item.id.to_string() << " skipped\n";
  }
  worker_alive_.store(false);
  bool more = false;
  {
    const std::scoped_lock hold(pending_mutex_);
    more = !pending_.empty();
  }
  // An item queued after the queue was found empty, but before worker_alive_ fell, started no
  // worker; the empty list starts one for it.
  if (more && !token->load()) enqueue(app, {});
}

void MediaIndex::reset() {
  {
    const std::scoped_lock hold(pending_mutex_);
    pending_.clear();
  }
  std::shared_ptr<std::atomic<bool>> previous;
  {
    const std::scoped_lock hold(token_mutex_);
    previous = std::exchange(token_, std::make_shared<std::atomic<bool>>(false));
    previous->store(true);
    if (item_stop_) item_stop_->store(true);
  }
}

void MediaIndex::hold(bool on) {
  held_.store(on);
  const std::scoped_lock lock(token_mutex_);
  if (on && item_stop_) item_stop_->store(true);
}

std::size_t MediaIndex::waiting() const {
  const std::scoped_lock hold(pending_mutex_);
  return pending_.size();
}

}  // namespace qm_desktop::services
