/*
 * Makes a cancellation count whether it comes before its call or during it. A notice sets the flag
 * of each running call with that id, or waits in the pending list, where `take_pending` and
 * `begin` look for it.
 */
#include "server/cancel_state.hpp"

#include <algorithm>

#include "qm/core/rec/json_value.hpp"
#include "server/id_scan.hpp"

namespace qm_mcp::server {

namespace {

// Ids are equal only as equal JSON values of one kind: 1, 1.0 and "1" are three ids.
bool same_id(const nlohmann::json& a, const nlohmann::json& b) {
  return qm_core::rec::json_equal(id_value(a), id_value(b));
}

bool erase_first(std::deque<nlohmann::json>& ids, const nlohmann::json& id) {
  auto it = std::find_if(ids.begin(), ids.end(), [&](const auto& p) { return same_id(p, id); });
  if (it == ids.end()) return false;
  ids.erase(it);
  return true;
}

}  // namespace

void CancelState::notice(const nlohmann::json& id) {
  // Held until the id is in the pending list. If it were let go after the search, a call could
  // register and find nothing pending just before the id is added, and the notice would be missed.
  std::lock_guard running(running_mutex_);
  bool found = false;
  for (const Running& call : running_) {
    if (!same_id(call.id, id)) continue;
    call.flag->store(true);
    found = true;
  }
  if (found) return;
  std::lock_guard pending(pending_mutex_);
  pending_.push_back(id);
  while (pending_.size() > max_pending) pending_.pop_front();
}

bool CancelState::take_pending(const nlohmann::json& id) {
  std::lock_guard pending(pending_mutex_);
  return erase_first(pending_, id);
}

CancelState::Flag CancelState::begin(const nlohmann::json& id) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard running(running_mutex_);
    running_.push_back(Running{id, flag});
  }
  // A notice that came between take_pending and now went to the pending list.
  std::lock_guard pending(pending_mutex_);
  if (erase_first(pending_, id)) flag->store(true);
  return flag;
}

void CancelState::end(const Flag& flag) {
  std::lock_guard running(running_mutex_);
  // Compared by flag, not by id, so ending one of two calls that share an id leaves the other
  // cancellable.
  running_.remove_if([&](const Running& call) { return call.flag == flag; });
}

}  // namespace qm_mcp::server
