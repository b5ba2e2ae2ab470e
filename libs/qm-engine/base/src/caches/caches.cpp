#include "qm/engine/caches/caches.hpp"

namespace qm_engine::caches {

namespace {

thread_local Caches* bound = nullptr;

}  // namespace

std::size_t Caches::made() const {
  const std::scoped_lock lock(mutex_);
  return slots_.size();
}

Caches& current() {
  if (bound) return *bound;
  // Never destroyed: threads still running at exit may use it.
  static Caches* const process = new Caches;
  return *process;
}

Caches* bound_owner() { return bound; }

Bound::Bound(Caches& caches) : previous_(bound) { bound = &caches; }
Bound::~Bound() { bound = previous_; }

}  // namespace qm_engine::caches
