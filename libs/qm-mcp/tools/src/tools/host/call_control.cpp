/*
 * Keeps a per-thread pointer to the running call's control and lets a call give up the tool lock
 * for a while.
 */
#include "qm/mcp/tools/call_control.hpp"

#include <utility>

namespace qm_mcp {

namespace {

const CallControl inert{};
thread_local const CallControl* current = nullptr;

}  // namespace

const CallControl& current_call_control() { return current ? *current : inert; }

CallControlScope::CallControlScope(CallControl control)
    : control_(std::move(control)), previous_(current) {
  current = &control_;
}

// Scopes nest, so they must end in reverse order on the thread that opened them.
CallControlScope::~CallControlScope() { current = previous_; }

ToolLayerReleased::ToolLayerReleased(Beside beside) {
  const CallControl& control = current_call_control();
  std::unique_lock<std::mutex>* held = control.tool_lock;
  if (held && held->owns_lock()) {
    held->unlock();
    // Set only after an unlock here, so the destructor relocks just what was given up.
    lock_ = held;
    if (beside == Beside::any_call && control.let_go && *control.let_go) (*control.let_go)();
  }
}

ToolLayerReleased::~ToolLayerReleased() {
  if (lock_) lock_->lock();
}

}  // namespace qm_mcp
