/*
 * Records which session holds each project package, in a map kept in memory and guarded by one
 * mutex.
 */
#include "state/agent_claims.hpp"

#include <map>
#include <mutex>

namespace qm_desktop::state {

namespace {

std::mutex claims_mutex;
std::map<std::filesystem::path, AgentClaim> claims;

}  // namespace

std::optional<AgentClaim> window_claim(const std::filesystem::path& package) {
  std::lock_guard lock(claims_mutex);
  const auto it = claims.find(package);
  if (it == claims.end()) return std::nullopt;
  return it->second;
}

std::optional<AgentClaim> claim_window(const std::filesystem::path& package, const AgentClaim& claim) {
  std::lock_guard lock(claims_mutex);
  const auto it = claims.find(package);
  // Another session's claim stands and is returned. An empty result means the claim was taken, or
  // renewed by the same session.
  if (it != claims.end() && it->second.session != claim.session) return it->second;
  claims[package] = claim;
  return std::nullopt;
}

void release_window_claim(const std::filesystem::path& package, std::uint64_t session) {
  std::lock_guard lock(claims_mutex);
  const auto it = claims.find(package);
  // A late release by session 1 leaves a claim now held by session 2 in place.
  if (it != claims.end() && it->second.session == session) claims.erase(it);
}

}  // namespace qm_desktop::state
