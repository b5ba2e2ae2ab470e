#include "server/cancel_state.hpp"

#include <algorithm>

#include "qm/core/rec/json_value.hpp"

namespace qm_mcp::server {

namespace {

// Ids are equal only as equal JSON values of one kind: 1, 1.0 and "1" are three ids.
bool same_id(const nlohmann::json& a, const nlohmann::json& b) {
  return qm_core::rec::json_equal(a, b);
}

bool erase_first(std::deque<nlohmann::json>& ids, const nlohmann::json& id) {
  auto it = std::find_if(ids.begin(), ids.end(), [&](const auto& p) { return same_id(p, id); });
  if (it == ids.end()) return false;
  ids.erase(it);
  return true;
}

}  // namespace

void CancelState::notice(const nlohmann::json& id) {
  std::lock_guard current(current_mutex_);
  if (current_ && same_id(*current_, id)) {
    requested_ = true;
    return;
  }
  std::lock_guard pending(pending_mutex_);
  pending_.push_back(id);
  while (pending_.size() > max_pending) pending_.pop_front();
}

bool CancelState::take_pending(const nlohmann::json& id) {
  std::lock_guard pending(pending_mutex_);
  return erase_first(pending_, id);
}

void CancelState::begin(const nlohmann::json& id) {
  {
    // Cleared under the lock, before the id is current: a notice that finds this call must
    // never be wiped out by the call's own start.
    std::lock_guard current(current_mutex_);
    requested_ = false;
    current_ = id;
  }
  // A notice that came between take_pending and now went to the pending list.
  std::lock_guard pending(pending_mutex_);
  if (erase_first(pending_, id)) requested_ = true;
}

void CancelState::end() {
  {
    std::lock_guard current(current_mutex_);
    current_.reset();
  }
  requested_ = false;
}

}  // namespace qm_mcp::server
