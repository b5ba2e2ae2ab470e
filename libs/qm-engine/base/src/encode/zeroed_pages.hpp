#pragma once

// VP9's encoder sizes its token lists for the worst picture of the frame size and zeroes them
// whole when it opens: about 100 MB at 1080 x 1920, of which a picture fills a few. The pages
// still zero after the opening are given back to the system, which hands them out again zeroed
// when they are next touched, so the encoder reads the same bytes and writes the same file.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm_engine::encode {

struct MappedRange {
  std::uintptr_t from = 0, to = 0;
};

// The process's private anonymous mappings of at least `at_least` bytes (the kernel joins
// neighbours made alike into one).
std::vector<MappedRange> large_private_maps(std::size_t at_least);

// The blocks of at least `at_least` bytes that the encoder's allocator made since `before` was
// taken (each the C library's own mapping for one request, the block aligned in it with that
// mapping's start kept just before it) give back their pages that are all zero. The bytes given
// back; no other memory is written. The encoder must be idle, as it is between its opening and
// its first picture; other threads may map and unmap meanwhile (their memory is read through
// the kernel, so a mapping gone is no fault).
std::size_t give_back_zeroed_pages(const std::vector<MappedRange>& before, std::size_t at_least);

// Blocks this large are the C library's own mappings, far above its threshold for them.
inline constexpr std::size_t kZeroedBlockAtLeast = std::size_t(16) << 20;

}  // namespace qm_engine::encode
