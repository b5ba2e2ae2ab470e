#pragma once

// VP9's encoder sizes its token lists for the worst picture of the frame size and zeroes them
// whole when it opens: about 100 MB at 1080 x 1920, of which a picture fills a few. The pages
// still zero after the opening are given back to the system, which hands them out again zeroed
// when they are next touched, so the encoder reads the same bytes and writes the same file.

#include <cstddef>
#include <cstdint>
#include <set>

namespace qm_engine::encode {

// The starts of the process's private anonymous mappings of at least `at_least` bytes.
std::set<std::uintptr_t> large_private_maps(std::size_t at_least);

// Of the large private mappings made since `before` was taken, those that hold one block of
// the encoder's allocator (the C library's own mapping for one request, the block aligned in
// it with its start kept just before it) give back their pages that are all zero. The bytes
// given back; nothing is touched in any other mapping. The encoder's threads must be idle (as
// they are between its opening and its first picture).
std::size_t give_back_zeroed_pages(const std::set<std::uintptr_t>& before, std::size_t at_least);

// Blocks this large are the C library's own mappings, far above its threshold for them.
inline constexpr std::size_t kZeroedBlockAtLeast = std::size_t(16) << 20;

}  // namespace qm_engine::encode
