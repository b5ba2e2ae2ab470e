/*
 * Computes the flow of one chunk of consecutive frame pairs. A source thread pushes frames into a
 * channel while the calling thread takes them out, runs the step on each neighbouring pair and
 * gives way to other work in between. The channel and the failure flag are all that the two
 * threads share here, and the flag is read only after the source thread is joined.
 */
#include "qm/engine/flow/batch.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

namespace qm_engine::flow {

namespace {
constexpr std::chrono::milliseconds kGiveWayStep{50};
constexpr std::chrono::milliseconds kMaxPace{50};
}  // namespace

// Never waits for room, as the queue has no bound. An empty frame is queued like any other and
// keeps its place in the order.
void FrameChannel::send(std::optional<GreyFrame> frame) {
  {
    std::lock_guard g(lock_);
    if (closed_) return;
    frames_.push_back(std::move(frame));
  }
  ready_.notify_one();
}

void FrameChannel::close() {
  {
    std::lock_guard g(lock_);
    closed_ = true;
  }
  ready_.notify_all();
}

// Frames queued before the close are still handed out. An empty answer means either an empty frame
// or the end of the channel.
std::optional<GreyFrame> FrameChannel::receive() {
  std::unique_lock g(lock_);
  ready_.wait(g, [&] { return closed_ || !frames_.empty(); });
  if (frames_.empty()) return std::nullopt;
  std::optional<GreyFrame> out;
  if (frames_.front()) out.emplace(std::move(*frames_.front()));
  frames_.pop_front();
  return out;
}

std::expected<BatchResult, BatchFailure> flow_batch(const FlowKey& key, const FrameSource& source,
                                                    const FlowStep& step, std::atomic<bool>& urgent,
                                                    const BatchWorld& world) {
  FrameChannel channel;
  std::atomic<bool> source_failed{false};
  // Declared after the channel and the flag it uses, so if the step throws, it is joined before
  // they are destroyed.
  std::jthread source_thread;
  try {
    source_thread = std::jthread([&] {
      bool ok = false;
      // An exception leaving a thread's function ends the process, so it is turned into a failed
      // source.
      try {
        ok = source(channel);
      } catch (...) {
        ok = false;
      }
      if (!ok) source_failed = true;
      // Needed after a failure too, or the receiver would wait forever for the next frame.
      channel.close();
    });
  } catch (const std::system_error& e) {
    return std::unexpected(
        BatchFailure{std::string("flow frame source did not start: ") + e.what()});
  }
  // Joins the source thread; once the batch stops listening, its further frames are dropped.
  const auto finish = [&] {
    channel.close();
    if (source_thread.joinable()) source_thread.join();
  };

  std::vector<std::shared_ptr<const FlowField>> results;
  std::optional<GreyFrame> previous = channel.receive();
  for (int i = 1; i <= static_cast<int>(kChunkPairs); ++i) {
    std::optional<GreyFrame> current = channel.receive();
    while (!urgent && world.busy()) {
      const UrgentQueued queued = world.urgent_queued(key);
      if (queued.this_job) {
        urgent = true;
      } else if (queued.any) {
        finish();
        return BatchResult{};
      } else {
        world.sleep(kGiveWayStep);
      }
    }
    const auto t0 = world.now();
    // A pair with a missing frame gets a null entry, so entry i - 1 still belongs to pair i.
    results.push_back(previous && current ? step(*previous, *current, !urgent) : nullptr);
    if (!urgent && world.preview_playing()) {
      const auto took = std::chrono::duration_cast<std::chrono::microseconds>(world.now() - t0);
      // Rests as long as the step took, up to the limit: 20 ms after a 20 ms step, 50 ms after a
      // 200 ms one.
      world.sleep(std::min<std::chrono::microseconds>(took, kMaxPace));
    }
    world.set_progress(key, static_cast<float>(i) * 0.125f);
    // The second frame of this pair is the first of the next, so n pairs need n + 1 frames.
    previous = std::move(current);
  }
  finish();
  if (source_failed) return std::unexpected(BatchFailure{"flow frame source failed"});
  return BatchResult{std::move(results)};
}

}  // namespace qm_engine::flow
