#include "encode/zeroed_pages.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qm_engine::encode {
namespace {

constexpr std::size_t kBlock = std::size_t(2) << 20;

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// Room for two blocks side by side between two pages of no access, so that nothing else lies
// beside them; a block made in it is private, anonymous and touched at every page, and two
// made in it are one mapping to the kernel.
struct Room {
  std::uint8_t* around = nullptr;
  std::size_t whole = 2 * kBlock + 2 * page_size();
  Room() {
    void* p = mmap(nullptr, whole, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) around = static_cast<std::uint8_t*>(p);
  }
  ~Room() {
    if (around) munmap(around, whole);
  }
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;
  std::uint8_t* block(int i) const { return around + page_size() + std::size_t(i) * kBlock; }
  // Pages written as the test marks them: `written` at each of those pages, zero elsewhere.
  // As the encoder's block: the C library's header of a mapping for one request and the
  // encoder allocator's word before its aligned block, as they lie at such a block's start.
  bool make(int i, bool encoders, const std::vector<std::size_t>& written) const {
    std::uint8_t* at = block(i);
    if (mprotect(at, kBlock, PROT_READ | PROT_WRITE) != 0) return false;
    std::memset(at, 0, kBlock);
    auto* word = reinterpret_cast<std::uint64_t*>(at);
    word[0] = 0;
    word[1] = kBlock | 0x2;
    if (encoders) word[3] = reinterpret_cast<std::uintptr_t>(at) + 16;
    for (const std::size_t p : written) std::memset(at + p * page_size() + 100, int(p), 50);
    return true;
  }
  std::vector<bool> resident(int i) const {
    std::vector<unsigned char> in(kBlock / page_size());
    std::vector<bool> out(in.size());
    if (mincore(block(i), kBlock, in.data()) != 0) return {};
    for (std::size_t p = 0; p < in.size(); ++p) out[p] = (in[p] & 1) != 0;
    return out;
  }
};

// Every zero page of a block the encoder's allocator made after the look is given back (and
// reads as zero again); pages with bytes in them stay as they are; a block of anything else,
// or one there before the look, keeps every page, also when the kernel has joined it with a
// newer one.
TEST(ZeroedPages, GivesBackOnlyTheZeroPagesOfEncoderBlocksMadeSinceTheLook) {
  const std::size_t page = page_size();
  const std::size_t pages = kBlock / page;
  const std::vector<std::size_t> written = {5, 6, pages - 1};
  struct Made {
    bool encoders, before_the_look, given_back;
  };
  struct Case {
    const char* what;
    std::vector<Made> blocks;  // side by side from the room's start
  };
  const Case cases[] = {
      {"an encoder block made since", {{true, false, true}}},
      {"another block made since", {{false, false, false}}},
      {"an encoder block made before", {{true, true, false}}},
      {"encoder blocks made before and since, joined", {{true, true, false}, {true, false, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Room room;
    ASSERT_NE(room.around, nullptr);
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      if (c.blocks[i].before_the_look) {
        ASSERT_TRUE(room.make(int(i), c.blocks[i].encoders, written));
      }
    }
    const auto before = large_private_maps(kBlock);
    std::size_t expected = 0;
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      if (!c.blocks[i].before_the_look) {
        ASSERT_TRUE(room.make(int(i), c.blocks[i].encoders, written));
      }
      if (c.blocks[i].given_back) expected += (pages - 1 - written.size()) * page;
    }
    EXPECT_EQ(give_back_zeroed_pages(before, kBlock), expected);
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      SCOPED_TRACE(i);
      const std::vector<bool> resident = room.resident(int(i));
      ASSERT_EQ(resident.size(), pages);
      for (std::size_t p = 0; p < pages; ++p) {
        const bool holds_bytes =
            p == 0 || std::find(written.begin(), written.end(), p) != written.end();
        EXPECT_EQ(resident[p], holds_bytes || !c.blocks[i].given_back) << "page " << p;
      }
      const std::uint8_t* at = room.block(int(i));
      for (std::size_t b = 32; b < kBlock; ++b) {
        const std::size_t p = b / page;
        const bool mark = std::find(written.begin(), written.end(), p) != written.end() &&
                          b % page >= 100 && b % page < 150;
        ASSERT_EQ(at[b], mark ? std::uint8_t(p) : 0) << "byte " << b;
      }
    }
  }
}

}  // namespace
}  // namespace qm_engine::encode
