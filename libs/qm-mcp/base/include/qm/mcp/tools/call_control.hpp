// What the caller of a running tool call can do to it while it runs: cancel it, and hear how far
// it has got. The tool service sets them for the length of one call on the calling thread; long
// host work (exports) reads them between frames, so every host and router in between stays as
// it is.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace qm_mcp {

struct CallControl {
  // Turns true when the client cancels the call; none: nothing can cancel it.
  const std::atomic<bool>* cancelled = nullptr;
  // (done, total) of the call's work; empty when the client asked for no progress.
  std::function<void(std::uint64_t, std::uint64_t)> progress{};
  // The tool layer's lock, held by the call; long engine work on a copy of the project lets go
  // of it (`ToolLayerReleased`) so reads are served meanwhile. None: nothing to let go of.
  std::unique_lock<std::mutex>* tool_lock = nullptr;
  // Told when the call lets go of the tool layer for calls of every kind, so the calls queued
  // behind it may start beside it. None: nobody to tell.
  const std::function<void()>* let_go = nullptr;

  bool cancel_requested() const {
    return cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
  }
};

// The controls of the call running on this thread; inert ones outside any call.
const CallControl& current_call_control();

// Puts `control` in place for this thread until the scope ends, then puts back what was there.
class CallControlScope {
 public:
  explicit CallControlScope(CallControl control);
  ~CallControlScope();
  CallControlScope(const CallControlScope&) = delete;
  CallControlScope& operator=(const CallControlScope&) = delete;

 private:
  CallControl control_;
  const CallControl* previous_;
};

// Who may use the tool layer while a call lets go of it: reads only (the call still uses
// something of the host's, as a frame uses the host's renderer), or any call, edits too (the
// call touches nothing of the host's, as an export of its own copy of the project).
enum class Beside : std::uint8_t { reads, any_call };

// For its lifetime, the call running on this thread lets go of the tool layer: for work that
// touches nothing of the host's but its own copy of the project and its own outputs (and, with
// `Beside::reads`, what it reads of the host's without changing it).
class ToolLayerReleased {
 public:
  explicit ToolLayerReleased(Beside beside = Beside::reads);
  ~ToolLayerReleased();
  ToolLayerReleased(const ToolLayerReleased&) = delete;
  ToolLayerReleased& operator=(const ToolLayerReleased&) = delete;

 private:
  std::unique_lock<std::mutex>* lock_ = nullptr;
};

}  // namespace qm_mcp
