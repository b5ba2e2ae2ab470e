// How the agent link stands: whether it listens and how many connections it serves. The link
// (agent/link.cpp) keeps these as it listens and serves; the agent commands' status reads them.
#pragma once

#include <atomic>
#include <cstddef>

namespace qm_desktop::services {

// Whether the listener runs.
bool listening();
// The connections being served now.
std::size_t connection_count();

// The link's own flag and count behind the two readings.
std::atomic<bool>& listening_state();
std::atomic<std::size_t>& connection_counter();

}  // namespace qm_desktop::services
