// Who is cancelled: the running "tools/call"s and the ids whose cancellation came first. Shared by
// the stdin reader (which sees a notice at once, even while a call runs) and the loop.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

namespace qm_mcp::server {

class CancelState {
 public:
  static constexpr std::size_t max_pending = 32;

  // The cancel flag of one running call, handed out by `begin` and given back to `end`.
  using Flag = std::shared_ptr<std::atomic<bool>>;

  // Reader thread: a "notifications/cancelled" for `id`. Cancels every running call with that
  // id, else remembers the id for a call still to come (the newest 32 ids are kept).
  void notice(const nlohmann::json& id);

  // Loop: whether a call with `id` was cancelled before it started; forgets that one notice.
  bool take_pending(const nlohmann::json& id);

  // A call with `id` starts, on whichever thread, beside any others that run: its own flag,
  // already set when its notice has just come.
  Flag begin(const nlohmann::json& id);
  void end(const Flag& flag);

 private:
  struct Running {
    nlohmann::json id;
    Flag flag;
  };
  // Lock order: running before pending; the loop never holds both.
  std::mutex running_mutex_;
  std::list<Running> running_;
  std::mutex pending_mutex_;
  std::deque<nlohmann::json> pending_;
};

}  // namespace qm_mcp::server
