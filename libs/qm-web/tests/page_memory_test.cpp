// The page memory watch: what it reads from the kernel's texts, and that it finds and measures
// real descendant processes named as WebKit's web process.
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "page_memory.hpp"

namespace qm_web {
namespace {

TEST(PageMemory, PrivateBytesComeFromResidentAnonymousPagesAndSwap) {
  constexpr const char* kStatus =
      "Name:\tWebKitWebProces\nVmRSS:\t  900000 kB\nRssAnon:\t   20480 kB\nRssFile:\t  800000 kB\n"
      "RssShmem:\t   79520 kB\nVmSwap:\t    1024 kB\nThreads:\t44\n";
  EXPECT_EQ(private_bytes_of_status(kStatus), (20480u + 1024u) * 1024u)
      << "file and shared pages don't count";
  EXPECT_EQ(private_bytes_of_status("RssAnon:\t 10 kB\n"), 10u * 1024u) << "no swap line";
  EXPECT_EQ(private_bytes_of_status("VmRSS:\t 10 kB\nVmSwap:\t 5 kB\n"), std::nullopt);
  EXPECT_EQ(private_bytes_of_status("RssAnon:\t lots\n"), std::nullopt);
  EXPECT_EQ(private_bytes_of_status("RssAnon:\t 10 MB\n"), std::nullopt);
  EXPECT_EQ(private_bytes_of_status("RssAnonymous:\t 10 kB\n"), std::nullopt);
  EXPECT_EQ(private_bytes_of_status(""), std::nullopt);
}

TEST(PageMemory, ProcessStatsKeepNamesWithSpacesAndBrackets) {
  auto plain = read_process_stat("4242 (WebKitWebProces) S 17 4242 17 0 -1 4194560");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->name, "WebKitWebProces");
  EXPECT_EQ(plain->parent, 17);
  auto odd = read_process_stat("9 (a) b (c) R 1 9 9");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->name, "a) b (c");
  EXPECT_EQ(odd->parent, 1);
  EXPECT_FALSE(read_process_stat("9 a S 1"));
  EXPECT_FALSE(read_process_stat("9 (a) S"));
  EXPECT_FALSE(read_process_stat("9 (a) S x"));
}

// While another thread grows a mapping page by page (as malloc grows an arena), the measure
// stays with what the process holds: the sum over /proc/self/smaps that WebKit uses reads such
// a process as many times bigger (the kernel lists the growing mapping again and again).
TEST(PageMemory, AGrowingMappingIsCountedOnce) {
  const auto before = private_bytes_of(::getpid());
  ASSERT_TRUE(before);
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::thread grower([&] {
    while (!stop) {
      char* base = static_cast<char*>(
          ::mmap(nullptr, 64 << 20, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
      ASSERT_NE(base, MAP_FAILED);
      for (std::size_t n = 4096; n <= (16u << 20) && !stop; n += 4096) {
        ::mprotect(base, n, PROT_READ | PROT_WRITE);
        base[n - 1] = 1;
      }
      ::munmap(base, 64 << 20);
      ++rounds;
    }
  });
  std::uint64_t most = 0;
  for (int i = 0; i < 100 || rounds < 3; ++i)
    most = std::max(most, private_bytes_of(::getpid()).value_or(0));
  stop = true;
  grower.join();
  EXPECT_LT(most, *before + (96u << 20)) << "at most 16 MB more is held at any time";
}

// A child named as a web process holding `megabytes` of touched memory, under a parent that
// isn't, as a sandbox program would be; both wait for a byte on `hold` and end.
pid_t start_holder(int hold, int ready, std::size_t megabytes) {
  const pid_t outer = ::fork();
  if (outer != 0) return outer;
  ::prctl(PR_SET_NAME, "bwrap");
  const pid_t inner = ::fork();
  if (inner == 0) {
    ::prctl(PR_SET_NAME, "WebKitWebProcess");
    // No allocator after a fork in a program with threads: the memory comes from the kernel.
    void* block = ::mmap(nullptr, megabytes << 20, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) ::_exit(1);
    std::memset(block, 1, megabytes << 20);
    const pid_t self = ::getpid();
    (void)!::write(ready, &self, sizeof self);
    char byte;
    (void)!::read(hold, &byte, 1);
    ::_exit(0);
  }
  char byte;
  (void)!::read(hold, &byte, 1);
  ::waitpid(inner, nullptr, 0);
  ::_exit(0);
}

TEST(PageMemory, DescendantWebProcessesAreFoundAndMeasured) {
  int hold[2], ready[2];
  ASSERT_EQ(::pipe(hold), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t outer = start_holder(hold[0], ready[1], 96);
  ASSERT_GT(outer, 0);
  pid_t inner = 0;
  ASSERT_EQ(::read(ready[0], &inner, sizeof inner), ssize_t(sizeof inner));
  const auto found = own_web_processes();
  EXPECT_NE(std::find(found.begin(), found.end(), inner), found.end())
      << "the grandchild named as a web process";
  EXPECT_EQ(std::find(found.begin(), found.end(), outer), found.end()) << "its parent isn't one";
  const auto bytes = private_bytes_of(inner);
  ASSERT_TRUE(bytes);
  EXPECT_GE(*bytes, 96u << 20);
  // The child's resident pages include the ones it shares with this process since the fork.
  const auto ours = private_bytes_of(::getpid());
  ASSERT_TRUE(ours);
  EXPECT_LT(*bytes, *ours + (400u << 20));
  (void)!::write(hold[1], "xx", 2);
  ::waitpid(outer, nullptr, 0);
  for (int fd : {hold[0], hold[1], ready[0], ready[1]}) ::close(fd);
  EXPECT_FALSE(private_bytes_of(inner)) << "a process that has gone";
}

}  // namespace
}  // namespace qm_web
