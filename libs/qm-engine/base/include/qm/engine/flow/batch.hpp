#pragma once

// One batch of flow analysis: up to eight frame pairs analysed in turn while a source thread
// delivers the frames. The batch gives way to work the user waits for: it waits while an export
// or a recording runs, gives up when another job turns urgent, and slows down while the preview
// plays.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qm/engine/flow/flow_field.hpp"
#include "qm/engine/flow/state.hpp"

namespace qm_engine::flow {

// A grey picture, rows top to bottom.
struct GreyFrame {
  std::vector<std::uint8_t> pixels;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
};

// Frames from the source thread to the batch, in order; a frame may be missing (none).
class FrameChannel {
 public:
  void send(std::optional<GreyFrame> frame);
  void close();
  // The next frame; none once the channel is closed and drained, or for a missing frame.
  std::optional<GreyFrame> receive();

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::optional<GreyFrame>> frames_;
  bool closed_ = false;
};

// Decodes the batch's frames and sends them; false (or an exception) when it failed.
using FrameSource = std::function<bool(FrameChannel&)>;
// The flow between two frames; `gentle` asks it to leave the machine room for other work.
using FlowStep = std::function<std::shared_ptr<const FlowField>(const GreyFrame&, const GreyFrame&,
                                                                bool gentle)>;

// Whether the job queue holds this job marked urgent, and whether it holds any urgent job.
struct UrgentQueued {
  bool this_job = false;
  bool any = false;
};

// What the batch reads of the rest of the process, and how it waits. The queue and progress
// hooks take the job registry's lock for themselves; the batch never sleeps or computes under it.
struct BatchWorld {
  std::function<bool()> busy;  // an export or a recording is running
  std::function<bool()> preview_playing;
  std::function<UrgentQueued(const FlowKey&)> urgent_queued;
  // The job's progress (0 to 1) when it is still the job being worked on.
  std::function<void(const FlowKey&, float)> set_progress;
  std::function<void(std::chrono::microseconds)> sleep;
  std::function<std::chrono::steady_clock::time_point()> now;
};

struct BatchFailure {
  std::string message;
};

// Eight entries, one per frame pair; none when the batch gave way to another urgent job.
using BatchResult = std::optional<std::vector<std::shared_ptr<const FlowField>>>;

std::expected<BatchResult, BatchFailure> flow_batch(const FlowKey& key, const FrameSource& source,
                                                    const FlowStep& step, std::atomic<bool>& urgent,
                                                    const BatchWorld& world);

}  // namespace qm_engine::flow
