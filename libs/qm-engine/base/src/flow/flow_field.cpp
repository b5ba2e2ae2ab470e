/*
 * Hands out process-wide ids from 1; relaxed order suffices for uniqueness.
 */
#include "qm/engine/flow/flow_field.hpp"

#include <atomic>

namespace qm_engine::flow {

std::uint64_t next_field_id() noexcept {
  static std::atomic<std::uint64_t> counter{1};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace qm_engine::flow
