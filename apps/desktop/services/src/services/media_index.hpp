// The media index: footage descriptions made in the background, so that agents can search a
// project's footage at once. Imported items are queued; one worker thread ("media-index", at
// nice 15) describes them one at a time while nothing plays and no export runs, and leaves
// items already described alone. Descriptions go to the cache whole or not at all, so a
// program killed while indexing leaves only whole descriptions, and the next run describes the
// rest. QM_NO_MEDIA_INDEX (any value) switches it off.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "qm/core/model/media/media.hpp"

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::services {

// Whether a live preview plays; the player sets it, background media work waits while it does.
std::atomic<bool>& preview_playing();

class MediaIndex {
 public:
  using MediaRef = qm_core::model::media::MediaRef;

  // Queues the items (sound files never; an item waiting already stays once) and starts the
  // worker when none is alive.
  void enqueue(services::Host& app, const std::vector<MediaRef>& items);
  // Empties the queue; the worker stops at its next check.
  void reset();
  std::size_t waiting() const;
  bool worker_alive() const { return worker_alive_.load(); }
  // Held while an export runs: the description under way stops (its decoder and frames go
  // with it) and the item waits at the head of the queue until the index is let go again.
  void hold(bool on);

 private:
  void work(services::Host& app, const std::shared_ptr<std::atomic<bool>>& token);

  mutable std::mutex token_mutex_;
  std::shared_ptr<std::atomic<bool>> token_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> item_stop_;  // the description under way, if any
  std::atomic<bool> held_{false};
  mutable std::mutex pending_mutex_;
  std::deque<MediaRef> pending_;
  std::atomic<bool> worker_alive_{false};
};

}  // namespace qm_desktop::services
