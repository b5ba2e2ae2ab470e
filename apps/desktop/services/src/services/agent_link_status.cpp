/*
 * Keeps one flag and one count for the whole program, created on first use and read through plain
 * atomic loads.
 */
#include "services/agent_link_status.hpp"

namespace qm_desktop::services {

std::atomic<bool>& listening_state() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::atomic<std::size_t>& connection_counter() {
  static std::atomic<std::size_t> count{0};
  return count;
}

bool listening() { return listening_state().load(); }

std::size_t connection_count() { return connection_counter().load(); }

}  // namespace qm_desktop::services
