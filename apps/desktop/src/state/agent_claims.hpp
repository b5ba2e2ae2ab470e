// Which agent session edits the project shown in the person's window, by its package: one
// session at a time, so two agents never interleave their edits in one history.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qm_desktop::state {

struct AgentClaim {
  std::uint64_t session = 0;
  std::string label;  // what the person reads: "Claude (agent session 3)"
};

// The claim on a package (compared as given: callers pass canonical paths).
std::optional<AgentClaim> window_claim(const std::filesystem::path& package);
// Claims the package for `claim`'s session; the other session's claim when one holds it.
std::optional<AgentClaim> claim_window(const std::filesystem::path& package, const AgentClaim& claim);
// Lets go of the package when `session` holds it.
void release_window_claim(const std::filesystem::path& package, std::uint64_t session);

}  // namespace qm_desktop::state
