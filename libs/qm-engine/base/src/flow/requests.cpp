/*
 * Keeps the request queue as a plain vector in which enqueue_request allows one entry per key.
 * Taking a request first drops stale ones, then picks by urgency, age and chunk. Neither function
 * locks, so the caller must guard the queue.
 */
#include "qm/engine/flow/requests.hpp"

#include <algorithm>

namespace qm_engine::flow {

using namespace std::chrono_literals;

void enqueue_request(std::vector<FlowRequest>& queue, const FlowKey& key, bool urgent,
                     std::chrono::steady_clock::time_point now) {
  for (auto& r : queue)
    if (r.key == key) {
      r.requested_at = now;
      // Urgency is never lowered by a later background request.
      r.urgent = r.urgent || urgent;
      return;
    }
  queue.push_back(FlowRequest{now, key, urgent});
}

std::optional<FlowRequest> take_request(std::vector<FlowRequest>& queue,
                                        std::chrono::steady_clock::time_point now, bool busy) {
  // Background requests expire 10 s after they were last renewed, even while busy.
  std::erase_if(queue,
                [&](const FlowRequest& r) { return !r.urgent && now - r.requested_at >= 10s; });
  std::optional<std::size_t> pick;
  for (std::size_t i = 0; i < queue.size(); ++i)  // urgent: lowest chunk, first among equals
    if (queue[i].urgent && (!pick || queue[i].key.chunk < queue[*pick].key.chunk)) pick = i;
  if (!pick && !busy) {
    // Fresh (under 1 s) before old, then the lowest chunk, the last among equals.
    const auto rank = [&](const FlowRequest& r) {
      // False sorts before true: chunk 9 asked 0.4 s ago beats chunk 2 asked 3 s ago.
      return std::pair{now - r.requested_at >= 1s, r.key.chunk};
    };
    for (std::size_t i = 0; i < queue.size(); ++i)
      if (!pick || rank(queue[i]) <= rank(queue[*pick])) pick = i;
  }
  if (!pick) return std::nullopt;
  FlowRequest chosen = queue[*pick];
  // Fills the gap with the last entry, so queue order is not kept.
  queue[*pick] = queue.back();
  queue.pop_back();
  return chosen;
}

}  // namespace qm_engine::flow
