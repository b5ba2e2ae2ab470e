#include "encode/zeroed_pages.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace qm_engine::encode {
namespace {

constexpr std::size_t kBlock = std::size_t(2) << 20;

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// A private anonymous mapping every page of which is touched (resident), between two pages of
// no access so that it lies apart from any neighbour.
struct Mapped {
  std::uint8_t* around = nullptr;
  std::uint8_t* at = nullptr;
  Mapped() {
    const std::size_t whole = kBlock + 2 * page_size();
    void* p = mmap(nullptr, whole, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    around = static_cast<std::uint8_t*>(p);
    if (mprotect(around + page_size(), kBlock, PROT_READ | PROT_WRITE) != 0) return;
    at = around + page_size();
    std::memset(at, 0, kBlock);
  }
  ~Mapped() {
    if (around) munmap(around, kBlock + 2 * page_size());
  }
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
  auto start() const { return reinterpret_cast<std::uintptr_t>(at); }
  // The C library's header of a mapping for one request and the encoder allocator's word before
  // its aligned block, as they lie at the start of such a mapping.
  void mark_as_encoder_block() const {
    auto* word = reinterpret_cast<std::uint64_t*>(at);
    word[0] = 0;
    word[1] = kBlock | 0x2;
    word[3] = start() + 16;
  }
  std::vector<bool> resident() const {
    std::vector<unsigned char> in(kBlock / page_size());
    std::vector<bool> out(in.size());
    if (mincore(at, kBlock, in.data()) != 0) return {};
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = (in[i] & 1) != 0;
    return out;
  }
};

// Pages with bytes written in them stay as they are and resident; every zero page of a block the
// encoder's allocator made after the look is given back (and reads as zero again); a mapping
// that is not such a block, or was there before the look, keeps every page.
TEST(ZeroedPages, GivesBackOnlyTheZeroPagesOfEncoderBlocksMadeSinceTheLook) {
  const std::size_t page = page_size();
  const std::size_t pages = kBlock / page;
  const std::vector<std::size_t> written = {5, 6, pages - 1};
  struct Case {
    const char* what;
    bool encoder_block, made_before;
    bool gives_back;
  };
  const Case cases[] = {
      {"an encoder block made since", true, false, true},
      {"another mapping made since", false, false, false},
      {"an encoder block made before", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<Mapped> earlier;
    if (c.made_before) earlier.emplace();
    const auto before = large_private_maps(kBlock);
    std::optional<Mapped> later;
    if (!c.made_before) later.emplace();
    const Mapped& m = c.made_before ? *earlier : *later;
    ASSERT_NE(m.at, nullptr);
    if (c.encoder_block) m.mark_as_encoder_block();
    for (const std::size_t p : written) std::memset(m.at + p * page + 100, int(p), 50);
    ASSERT_EQ(m.resident(), std::vector<bool>(pages, true));

    const std::size_t given = give_back_zeroed_pages(before, kBlock);
    const std::size_t kept = 1 + written.size();  // the first page holds the header
    EXPECT_EQ(given, c.gives_back ? (pages - kept) * page : 0);
    const std::vector<bool> resident = m.resident();
    ASSERT_EQ(resident.size(), pages);
    for (std::size_t p = 0; p < pages; ++p) {
      const bool holds_bytes = p == 0 || std::find(written.begin(), written.end(), p) != written.end();
      EXPECT_EQ(resident[p], holds_bytes || !c.gives_back) << "page " << p;
    }
    for (const std::size_t p : written)
      for (std::size_t i = 0; i < page; ++i)
        ASSERT_EQ(m.at[p * page + i], (i >= 100 && i < 150) ? std::uint8_t(p) : 0)
            << "page " << p << " byte " << i;
    for (std::size_t i = 32; i < kBlock; ++i) {
      if (std::find(written.begin(), written.end(), i / page) == written.end()) {
        ASSERT_EQ(m.at[i], 0) << "byte " << i;
      }
    }
  }
}

}  // namespace
}  // namespace qm_engine::encode
