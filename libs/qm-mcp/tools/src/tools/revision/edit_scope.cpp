/*
 * Keeps at most one edit scope per session key, in a list shared by all threads under a mutex.
 * Which session a thread is working for is held per thread, so set_current_session_key must run on
 * the same thread before current_edit_scope can find that session's scope.
 */
#include "qm/mcp/tools/revision.hpp"

#include <mutex>
#include <utility>
#include <vector>

namespace qm_mcp::revision {

namespace {

thread_local std::uint64_t session_key_slot = 0;

std::mutex scopes_mutex;
std::vector<std::pair<std::uint64_t, qm_core::edit::EditScope>> scopes;

}  // namespace

void set_current_session_key(std::uint64_t key) { session_key_slot = key; }

std::optional<qm_core::edit::EditScope> current_edit_scope() {
  const std::uint64_t key = session_key_slot;
  std::lock_guard lock(scopes_mutex);
  // The scope is copied out while the lock is held, so a later set or clear can't disturb what the
  // caller got.
  for (const auto& [k, scope] : scopes)
    if (k == key) return scope;
  return std::nullopt;
}

void set_session_scope(std::uint64_t key, qm_core::edit::EditScope scope) {
  std::lock_guard lock(scopes_mutex);
  // Dropping the old entry first makes a second set replace the scope instead of hiding behind the
  // first.
  std::erase_if(scopes, [&](const auto& p) { return p.first == key; });
  scopes.emplace_back(key, std::move(scope));
}

void clear_session_scope(std::uint64_t key) {
  std::lock_guard lock(scopes_mutex);
  std::erase_if(scopes, [&](const auto& p) { return p.first == key; });
}

}  // namespace qm_mcp::revision
