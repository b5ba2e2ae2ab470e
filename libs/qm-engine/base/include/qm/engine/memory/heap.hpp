#pragma once

// The C library's heap over a long session of exports. Every export takes and frees hundreds of
// megabytes in large blocks (frames, the encoder's and decoders' buffers) on threads of its own.
// By default the first large block freed raises the size from which blocks are mapped on their
// own, so the next export's blocks come from the heaps instead, where they stay as free space
// the process keeps: the resident size grew by about 100 MB with each 1080p export.

#include <cstddef>

namespace qm_engine::memory {

// Blocks from this size up are always mapped on their own and unmapped when freed.
inline constexpr std::size_t own_mapping_from = std::size_t{256} << 10;

// Keeps large blocks out of the heaps for good (the threshold no longer follows what was freed).
// Called once at start, before other threads.
void keep_large_blocks_mapped();

// Hands the heaps' free pages back to the system: after work that freed much at once.
void give_back_free_heap();

// A thread that allocates while another does gets a heap of its own, up to eight a core, and
// keeps the free space left in it: the window's hundred threads (the page's, the GPU driver's,
// the decoders' and the encoder's) spread some 20 MB of it over dozens of heaps. Its threads
// share this many instead. Called once at start, before other threads.
inline constexpr int kWindowHeaps = 2;
void share_heaps(int count);

}  // namespace qm_engine::memory
