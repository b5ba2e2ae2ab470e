#include "encode/zeroed_pages.hpp"

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace qm_engine::encode {

namespace {

// Reads through the kernel: memory another thread unmaps meanwhile answers false, no fault.
bool read_own(std::uintptr_t at, void* into, std::size_t bytes) {
  iovec local{into, bytes};
  iovec remote{reinterpret_cast<void*>(at), bytes};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(bytes);
}

// The C library maps a large request on its own: its header at the mapping's start (no lead,
// the mapping's length marked as mapped), the memory 16 bytes in. The encoder's allocator asks
// for a little more, aligns the block to 32 bytes within and keeps the start it was given in
// the word before the block: here the word at 24, holding start + 16.
struct Chunk {
  std::size_t length = 0;  // 0: no mapped chunk starts here
  bool encoders = false;
};
Chunk chunk_at(std::uintptr_t at, std::uintptr_t end, std::size_t page) {
  constexpr std::uint64_t kMapped = 0x2, kFlags = 0x7;
  std::array<std::uint64_t, 4> word{};
  if (!read_own(at, word.data(), sizeof word)) return {};
  const std::uint64_t length = word[1] & ~kFlags;
  if (word[0] != 0 || (word[1] & kFlags) != kMapped || length == 0 || length % page != 0 ||
      length > end - at)
    return {};
  return {length, word[3] == at + 16};
}

}  // namespace

// Private, writable, anonymous and unnamed (no file, no "[heap]" or "[stack]").
std::vector<MappedRange> large_private_maps(std::size_t at_least) {
  std::vector<MappedRange> out;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long from = 0, to = 0, offset = 0, inode = 0;
    char perm[5] = {};
    int name_at = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx %4s %lx %*s %lu %n", &from, &to, perm, &offset, &inode,
                    &name_at) < 5)
      continue;
    if (inode != 0 || std::strcmp(perm, "rw-p") != 0) continue;
    if (name_at > 0 && static_cast<std::size_t>(name_at) < line.size()) continue;
    if (to - from >= at_least) out.push_back({from, to});
  }
  return out;
}

std::size_t give_back_zeroed_pages(const std::vector<MappedRange>& before, std::size_t at_least) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const auto old = [&](std::uintptr_t at) {
    return std::any_of(before.begin(), before.end(),
                       [&](const MappedRange& r) { return at >= r.from && at < r.to; });
  };
  std::size_t given = 0;
  const auto give = [&](std::uintptr_t from, std::uintptr_t to) {
    if (to > from && madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0)
      given += to - from;
  };
  std::vector<std::uint64_t> bytes(page / 8);
  for (const MappedRange& m : large_private_maps(at_least)) {
    for (std::uintptr_t at = m.from; at + page <= m.to;) {
      // Mappings joined into one are walked chunk by chunk, older ones left alone; memory that
      // isn't such a chunk (a heap of small blocks) ends the walk, nothing in it is read.
      const Chunk chunk = chunk_at(at, m.to, page);
      if (!chunk.length) break;
      const std::uintptr_t end = at + chunk.length;
      if (chunk.encoders && chunk.length >= at_least && !old(at)) {
        std::uintptr_t run = 0;  // the start of the zero pages met last, 0 when none
        for (std::uintptr_t p = at; p < end; p += page) {
          if (!read_own(p, bytes.data(), page)) return given;
          const bool zero =
              std::all_of(bytes.begin(), bytes.end(), [](std::uint64_t w) { return w == 0; });
          if (zero && !run) run = p;
          if (!zero && run) {
            give(run, p);
            run = 0;
          }
        }
        if (run) give(run, end);
      }
      at = end;
    }
  }
  return given;
}

}  // namespace qm_engine::encode
