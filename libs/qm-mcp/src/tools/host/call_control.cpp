/*
 * Tracks the current call control per thread; nested scopes save and restore the previous one, so
 * they must end in reverse order.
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

CallControlScope::~CallControlScope() { current = previous_; }

}  // namespace qm_mcp
