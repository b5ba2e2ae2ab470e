// Who is cancelled: the running "tools/call" and the ids whose cancellation came first. Shared by
// the stdin reader (which sees a notice at once, even while a call runs) and the loop.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

namespace qm_mcp::server {

class CancelState {
 public:
  static constexpr std::size_t max_pending = 32;

  // Reader thread: a "notifications/cancelled" for `id`. Cancels the running call when it has
  // that id, else remembers the id for a call still to come (the newest 32 ids are kept).
  void notice(const nlohmann::json& id);

  // Loop: whether a call with `id` was cancelled before it started; forgets that one notice.
  bool take_pending(const nlohmann::json& id);

  // Loop: the call with `id` starts (cancelled from its start when its notice has just come).
  void begin(const nlohmann::json& id);
  void end();

  const std::atomic<bool>& requested() const { return requested_; }

 private:
  // Lock order: current before pending; the loop never holds both.
  std::mutex current_mutex_;
  std::optional<nlohmann::json> current_;
  std::mutex pending_mutex_;
  std::deque<nlohmann::json> pending_;
  std::atomic<bool> requested_{false};
};

}  // namespace qm_mcp::server
