// The heap as a session of exports leaves it: a large block freed must not turn the next ones of
// its size into heap blocks, which the process would keep as free space after they are freed.
#include "qm/engine/memory/heap.hpp"

#include <malloc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "encode/fresh_process.hpp"

namespace qm_engine::memory {
namespace {

std::size_t mapped_blocks() { return ::mallinfo2().hblks; }

TEST(Heap, LargeBlocksStayMappedOnTheirOwnAfterOthersAreFreed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator stands in for the C library's heap";
#endif
  keep_large_blocks_mapped();
  // The smallest block kept out of the heaps, a 1080p frame's planes and its RGBA picture: the
  // C library's own setting maps the first of each and takes the second from the heap.
  for (const std::size_t asked : {own_mapping_from, std::size_t{3110400}, std::size_t{8294400}}) {
    // Larger than all the free space other work left in the heaps, which a block is cut from
    // before any mapping is thought of.
    const std::size_t size = std::max(asked, ::mallinfo2().fordblks + own_mapping_from);
    void* first = std::malloc(size);
    ASSERT_NE(first, nullptr);
    std::memset(first, 1, asked);
    const std::size_t with_first = mapped_blocks();
    std::free(first);
    EXPECT_EQ(mapped_blocks(), with_first - 1) << size << " bytes were not mapped on their own";
    void* second = std::malloc(size);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(mapped_blocks(), with_first) << size << " bytes came from the heap";
    std::free(second);
  }
  // Smaller blocks are still the heap's.
  const std::size_t before = mapped_blocks();
  void* small = std::malloc(own_mapping_from / 2);
  EXPECT_EQ(mapped_blocks(), before);
  std::free(small);
}

// Threads that allocate at once, as the window's do, go to no more heaps than it shares.
TEST(Heap, ThreadsAllocatingAtOnceShareTheHeapsTheyAreGiven) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator stands in for the C library's heap";
#endif
  // Heaps made once stay for the process's life: the count is taken in a process of its own.
  if (!encode::testing::in_fresh_process()) return;
  share_heaps(kWindowHeaps);
  constexpr int kThreads = 8;
  std::barrier all_in(kThreads);
  std::vector<std::jthread> threads;
  std::vector<std::vector<void*>> held(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      all_in.arrive_and_wait();
      for (int i = 0; i < 2000; ++i) held[std::size_t(t)].push_back(std::malloc(64 + i % 512));
      all_in.arrive_and_wait();
    });
  threads.clear();
  char* text = nullptr;
  std::size_t length = 0;
  FILE* out = ::open_memstream(&text, &length);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(::malloc_info(0, out), 0);
  std::fclose(out);
  const std::string info(text, length);
  std::free(text);
  std::size_t heaps = 0;
  for (std::size_t at = info.find("<heap nr="); at != std::string::npos;
       at = info.find("<heap nr=", at + 1))
    ++heaps;
  EXPECT_GE(heaps, 1u);
  EXPECT_LE(heaps, std::size_t(kWindowHeaps)) << info;
  for (auto& blocks : held)
    for (void* b : blocks) std::free(b);
}

}  // namespace
}  // namespace qm_engine::memory
