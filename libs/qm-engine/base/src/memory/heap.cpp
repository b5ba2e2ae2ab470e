#include "qm/engine/memory/heap.hpp"

#include <malloc.h>

namespace qm_engine::memory {

void keep_large_blocks_mapped() {
  // Setting the threshold at all stops its rising after frees (and the trim threshold's with it).
  (void)::mallopt(M_MMAP_THRESHOLD, static_cast<int>(own_mapping_from));
}

void give_back_free_heap() { (void)::malloc_trim(0); }

void share_heaps(int count) { (void)::mallopt(M_ARENA_MAX, count); }

}  // namespace qm_engine::memory
