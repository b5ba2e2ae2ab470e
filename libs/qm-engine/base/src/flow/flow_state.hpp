#pragma once

// The flow state's fields, shared by the state's operations and the flow worker. Everything
// here is read and written under `lock`.

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "qm/engine/flow/batch.hpp"
#include "qm/engine/flow/requests.hpp"
#include "qm/engine/flow/state.hpp"

namespace qm_engine::flow::detail {

struct State {
  std::mutex lock;
  std::condition_variable wake;  // enqueue, publish and failures wake every waiter
  FlowProgress progress;
  std::deque<FlowKey> recent;
  std::vector<FlowRequest> queue;
  std::map<qm_core::MediaId, FlowSource> sources;
  std::map<FlowKey, std::shared_ptr<const FlowChunk>> store;
  std::set<FlowKey> on_disk;
  std::set<FlowKey> failed;
  bool running = false;
  WorkerCounts counts;
};

State& state();

// With the lock held: queue a request and make sure the worker runs; store a finished chunk.
void enqueue_locked(State& s, const FlowKey& key, bool urgent);
void publish_locked(State& s, const FlowKey& key, std::shared_ptr<const FlowChunk> chunk);

// True while an export or a recording runs: flow work then takes only urgent requests.
bool export_or_recording_running();

// A batch's view of this process: the export and recording counts, the preview's playing
// switch, this state's queue and progress record, real sleeps and the steady clock.
BatchWorld batch_world();

// The worker's thread body; returns once the queue is empty.
void flow_worker();

}  // namespace qm_engine::flow::detail
