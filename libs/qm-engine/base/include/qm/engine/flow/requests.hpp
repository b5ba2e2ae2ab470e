#pragma once

// Queued flow requests and which one the flow worker takes next: urgent ones first (lowest
// chunk), only urgent ones while an export or a recording runs, otherwise fresh requests before
// old ones; requests nobody renewed for 10 s are dropped.

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "qm/engine/flow/state.hpp"

namespace qm_engine::flow {

struct FlowRequest {
  std::chrono::steady_clock::time_point requested_at{};
  FlowKey key;
  bool urgent = false;
  bool operator==(const FlowRequest&) const = default;
};

// Renews a request already queued for the key (urgent stays urgent) or appends one.
void enqueue_request(std::vector<FlowRequest>& queue, const FlowKey& key, bool urgent,
                     std::chrono::steady_clock::time_point now);

// Drops stale requests, then removes and returns the request to work on (the last queued
// request takes its place); none when nothing qualifies.
std::optional<FlowRequest> take_request(std::vector<FlowRequest>& queue,
                                        std::chrono::steady_clock::time_point now,
                                        bool export_or_recording_running);

}  // namespace qm_engine::flow
