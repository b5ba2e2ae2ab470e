// A thread that runs decoding steps for a caller who can't wait for ever. A decoder that never
// answers (a damaged file, a file that blocks on open) costs its clip, not the call: after the
// deadline the caller goes on, and the thread is let go with the step it was running and
// everything the step owns. A step must therefore own what it touches (move the decoder in,
// take it back when the step is done in time).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace qm_engine::decode {

class DeadlineWorker {
 public:
  DeadlineWorker() = default;
  DeadlineWorker(DeadlineWorker&&) noexcept = default;
  DeadlineWorker& operator=(DeadlineWorker&&) noexcept;
  ~DeadlineWorker();

  // Runs `step` on the worker's thread (started at first use) and waits up to `limit` for it.
  // False when the step did not end in time: the thread is let go and the next step starts a new
  // one. A step that throws ends as if it had returned (the caller sees what it left behind).
  // When no thread can be started the step runs on the calling thread.
  bool run(std::function<void()> step, std::chrono::milliseconds limit);

  // Threads let go so far (process-wide), for tests and diagnostics.
  static std::uint64_t abandoned();

 private:
  struct Shared;
  void stop();
  std::shared_ptr<Shared> shared_;
};

}  // namespace qm_engine::decode
