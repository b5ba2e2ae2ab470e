#include "encode/zeroed_pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace qm_engine::encode {

namespace {

struct Mapping {
  std::uintptr_t from = 0, to = 0;
};

// Private, writable, anonymous and unnamed (no file, no "[heap]" or "[stack]").
std::vector<Mapping> private_maps(std::size_t at_least) {
  std::vector<Mapping> out;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long from = 0, to = 0, offset = 0, inode = 0;
    char perm[5] = {};
    int name_at = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx %4s %lx %*s %lu %n", &from, &to, perm, &offset,
                    &inode, &name_at) < 5)
      continue;
    if (inode != 0 || std::strcmp(perm, "rw-p") != 0) continue;
    if (name_at > 0 && static_cast<std::size_t>(name_at) < line.size()) continue;
    if (to - from >= at_least) out.push_back({from, to});
  }
  return out;
}

// The C library maps a large request on its own: its header at the mapping's start (no lead,
// the mapping's length marked as mapped), the memory 16 bytes in. The encoder's allocator asks
// for a little more, aligns the block to 32 bytes within and keeps the start it was given in
// the word before the block: here that is the word at 24 holding start + 16.
bool one_encoder_block(const Mapping& m) {
  constexpr std::uint64_t kMapped = 0x2;
  const auto* word = reinterpret_cast<const std::uint64_t*>(m.from);
  return word[0] == 0 && word[1] == ((m.to - m.from) | kMapped) && word[3] == m.from + 16;
}

bool zero_page(const std::uint64_t* page, std::size_t words) {
  return std::all_of(page, page + words, [](std::uint64_t w) { return w == 0; });
}

}  // namespace

std::set<std::uintptr_t> large_private_maps(std::size_t at_least) {
  std::set<std::uintptr_t> out;
  for (const Mapping& m : private_maps(at_least)) out.insert(m.from);
  return out;
}

std::size_t give_back_zeroed_pages(const std::set<std::uintptr_t>& before, std::size_t at_least) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  std::size_t given = 0;
  const auto give = [&](std::uintptr_t from, std::uintptr_t to) {
    if (to > from && madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0)
      given += to - from;
  };
  for (const Mapping& m : private_maps(at_least)) {
    if (before.contains(m.from) || !one_encoder_block(m)) continue;
    std::uintptr_t run = 0;  // the start of the zero pages met last, 0 when none
    for (std::uintptr_t at = m.from; at < m.to; at += page) {
      const bool zero = zero_page(reinterpret_cast<const std::uint64_t*>(at), page / 8);
      if (zero && !run) run = at;
      if (!zero && run) {
        give(run, at);
        run = 0;
      }
    }
    if (run) give(run, m.to);
  }
  return given;
}

}  // namespace qm_engine::encode
