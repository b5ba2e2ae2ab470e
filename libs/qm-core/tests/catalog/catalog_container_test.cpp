// The packed containers: file bundles ("QMC1") and emoji picture packs ("QME1").
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/catalog/emoji_pack.hpp"
#include "qm/core/catalog/packed_files.hpp"

namespace {

using qm_core::catalog::brotli_pack;
using qm_core::catalog::brotli_text;
using qm_core::catalog::code_catalog_read;
using qm_core::catalog::pack_content;
using qm_core::catalog::pack_emoji_entries;
using qm_core::catalog::pack_files;
using qm_core::catalog::PackedFiles;
using qm_core::catalog::QmeIndex;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Writes the low byte first by shifting, so the layout does not depend on the host: 0x0102 becomes
// 02 01.
void put16(std::string& s, std::uint16_t v) {
  s += char(v & 0xff);
  s += char(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) s += char((v >> (8 * k)) & 0xff);
}
// One bundle entry: a 16-bit name length, the name, a 32-bit text length, the text. Lengths count
// bytes, so entry("a", "1") takes 2 + 1 + 4 + 1 = 8, the sum behind the cut points used in the
// damage cases.
std::string entry(std::string_view name, std::string_view text) {
  std::string s;
  put16(s, std::uint16_t(name.size()));
  s += name;
  put32(s, std::uint32_t(text.size()));
  s += text;
  return s;
}
// The count is given apart from the entries so that a case can make the two disagree.
std::string content(std::uint32_t count, std::string rest) {
  std::string s;
  put32(s, count);
  return s + rest;
}
// The bundle with its stored length changed by `delta`.
std::string with_stored_length(std::string bundle, int delta) {
  // The length sits in bytes 4 to 7, straight after the four-byte tag, so the bundle must hold at
  // least eight bytes. It is taken by value, which leaves the caller's good bundle as it was.
  std::uint32_t n = 0;
  std::memcpy(&n, bundle.data() + 4, 4);
  n = std::uint32_t(std::int64_t(n) + delta);
  std::memcpy(bundle.data() + 4, &n, 4);
  return bundle;
}

// Names and texts of every kind of UTF-8, from a fixed seed.
std::string random_text(std::mt19937& rng, std::size_t max) {
  // Pieces are one to four bytes long and are added whole, so the result is valid UTF-8 by
  // construction. `max` counts pieces, not bytes: 300 may give up to 1200 bytes, and none at all
  // is possible too.
  static constexpr std::string_view pieces[] = {"a", "Z",  "/",  ".",  " ", "é", "ß", "€",
                                                "𝄞", "日", "\n", "\"", "0", "-", "_"};
  std::string s;
  const std::size_t n = rng() % (max + 1);
  for (std::size_t i = 0; i < n; ++i) s += pieces[rng() % std::size(pieces)];
  return s;
}

// `bytes` copied into a buffer of exactly its size, so any read past the end is caught.
struct Exact {
  explicit Exact(std::string_view bytes)
      : data(std::make_unique<char[]>(bytes.size() + (bytes.empty() ? 1 : 0))), size(bytes.size()) {
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (size) std::memcpy(data.get(), bytes.data(), size);
  }
  // Borrows from this object, so it must outlive whatever reads the view.
  std::string_view view() const { return {data.get(), size}; }
  std::unique_ptr<char[]> data;
  std::size_t size;
};

TEST(PackedFiles, RoundTripsRandomEntries) {
  std::mt19937 rng(20261219);
  for (int round = 0; round < 40; ++round) {
    Entries entries;
    PackedFiles expected;
    const int n = int(rng() % 12);
    for (int i = 0; i < n; ++i) {
      std::string name = random_text(rng, 12);
      std::string text = random_text(rng, 300);
      // Names may repeat or be empty here, so the expected map lets the later text win, as the
      // reader does. It copies both strings, which must happen before they are moved away below.
      expected.insert_or_assign(name, text);
      entries.emplace_back(std::move(name), std::move(text));
    }
    EXPECT_EQ(code_catalog_read(pack_files(entries)), expected) << "round " << round;
  }
}

TEST(PackedFiles, ScrambleIsItsOwnInverse) {
  for (std::size_t n : {0u, 1u, 2u, 7u, 64u}) {
    std::string bytes(n, 'q');
    std::string twice = bytes;
    qm_core::catalog::scramble(twice);
    // With no bytes there is nothing to change, so only non-empty input must come out different
    // after one pass.
    if (n) {
      EXPECT_NE(twice, bytes);
    }
    qm_core::catalog::scramble(twice);
    EXPECT_EQ(twice, bytes);
  }
}

TEST(PackedFiles, DamagedBundles) {
  const std::string good = pack_files({{"a.txt", "alpha"}, {"b.txt", "beta"}});
  const std::string bad_utf8 = "\xC3\x28";
  struct Case {
    const char* what;
    std::string bundle;
    PackedFiles expected;
  };
  // Damage falls into two kinds. A wrong tag, stored length or packed stream gives an empty
  // result. Once the content unpacks, reading goes entry by entry: a cut ends it but keeps the
  // entries before, while bad UTF-8 skips just that entry. In "last entry cut short", entry c has
  // 2 + 1 + 4 + 2 = 9 bytes and keeps 8, so its text lacks one byte and only a and b remain.
  const Case cases[] = {
      {"empty", "", {}},
      {"shorter than the head", good.substr(0, 7), {}},
      {"head only", good.substr(0, 8), {}},
      {"another tag", "QMC2" + good.substr(4), {}},
      {"stored length one more", with_stored_length(good, 1), {}},
      {"stored length one less", with_stored_length(good, -1), {}},
      {"not a DEFLATE stream", good.substr(0, 8) + std::string(40, '\x5a'), {}},
      {"packed stream cut short", good.substr(0, good.size() - 3), {}},
      {"content under four bytes", pack_content("\x01\x00\x00"), {}},
      {"no entries", pack_content(content(0, "")), {}},
      {"last entry cut short",
       pack_content(content(3, entry("a", "1") + entry("b", "2") + entry("c", "33").substr(0, 8))),
       {{"a", "1"}, {"b", "2"}}},
      {"name length cut short", pack_content(content(2, entry("a", "1") + "\x05")), {{"a", "1"}}},
      {"text length cut short",
       pack_content(content(2, entry("a", "1") + entry("b", "").substr(0, 4))),
       {{"a", "1"}}},
      {"count beyond the entries", pack_content(content(9, entry("a", "1"))), {{"a", "1"}}},
      {"count short of the entries",
       pack_content(content(1, entry("a", "1") + entry("b", "2"))),
       {{"a", "1"}}},
      {"text not UTF-8 is skipped",
       pack_content(content(3, entry("a", "1") + entry("b", bad_utf8) + entry("c", "3"))),
       {{"a", "1"}, {"c", "3"}}},
      {"name not UTF-8 is skipped",
       pack_content(content(2, entry(bad_utf8, "1") + entry("c", "3"))),
       {{"c", "3"}}},
      {"a repeated name keeps the later text",
       pack_content(content(3, entry("a", "1") + entry("b", "2") + entry("a", "3"))),
       {{"a", "3"}, {"b", "2"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(code_catalog_read(c.bundle), c.expected) << c.what;
}

TEST(PackedFiles, EveryTruncationOpensEmpty) {
  const std::string good = pack_files({{"catalog.json", "[]"}, {"x.html", std::string(500, 'x')}});
  // Shows that the whole bundle opens, so the empty results below come from the cut; the loop
  // therefore stops one byte short of the full size.
  ASSERT_EQ(code_catalog_read(good).size(), 2u);
  for (std::size_t n = 0; n < good.size(); ++n) {
    const Exact cut(std::string_view(good).substr(0, n));
    EXPECT_TRUE(code_catalog_read(cut.view()).empty()) << n << " bytes";
  }
}

// Pictures are compressed one by one, unlike a bundle, whose content is packed as a whole.
std::string artwork(std::string_view text) { return brotli_pack(text); }

TEST(EmojiPack, RoundTripsRandomEntries) {
  std::mt19937 rng(5);
  for (int round = 0; round < 30; ++round) {
    Entries entries;
    std::vector<std::pair<std::string, std::string>> texts;
    const int n = int(rng() % 10);
    for (int i = 0; i < n; ++i) {
      // With a repeated name the later entry would win, and looking up the earlier text below
      // would fail.
      std::string name = random_text(rng, 10) + "#" + std::to_string(i);  // names stay distinct
      std::string text = random_text(rng, 400);
      entries.emplace_back(name, artwork(text));
      texts.emplace_back(std::move(name), std::move(text));
    }
    const std::string pack = pack_emoji_entries(entries);
    const auto index = QmeIndex::parse(pack);
    ASSERT_TRUE(index) << "round " << round;
    EXPECT_EQ(index->entries.size(), texts.size());
    for (const auto& [name, text] : texts) {
      // The index is handed the pack again at lookup, so it must be the same bytes it was parsed
      // from.
      const auto stored = index->stored(pack, name);
      ASSERT_TRUE(stored) << name;
      EXPECT_EQ(brotli_text(*stored), text) << name;
    }
    // Generated names contain a "#", so this one cannot match by chance.
    EXPECT_FALSE(index->stored(pack, "not listed"));
  }
}

// A pack laid out by hand: count, index length and index bytes as given, then `data`.
std::string raw_pack(std::uint32_t count, std::string index, std::string data,
                     std::optional<std::uint32_t> index_length = {}) {
  // The head is tag, count and index length, 12 bytes in all, which is why a cut to 11 is too
  // short. Passing `index_length` makes the head disagree with the index that follows.
  std::string s = "QME1";
  put32(s, count);
  put32(s, index_length.value_or(std::uint32_t(index.size())));
  return s + index + data;
}
// Offsets count from the start of the data after the index, not from the start of the pack. An
// entry for "a" takes 2 + 1 + 4 + 4 = 11 bytes; cut to 8, it keeps one byte of its length field.
std::string index_entry(std::string_view name, std::uint32_t offset, std::uint32_t length) {
  std::string s;
  put16(s, std::uint16_t(name.size()));
  s += name;
  put32(s, offset);
  put32(s, length);
  return s;
}

TEST(EmojiPack, DamagedPacks) {
  const std::string a = artwork("<svg>a</svg>");
  const std::string b = artwork("<svg>b</svg>");
  const std::string ab = a + b;
  const std::string bad = artwork("\xC3\x28");
  const auto offset_b = std::uint32_t(a.size());
  const std::string two = index_entry("a", 0, std::uint32_t(a.size())) +
                          index_entry("b", offset_b, std::uint32_t(b.size()));
  struct Case {
    const char* what;
    std::string pack;
    // Null: the pack has no index; else each name with its text or none.
    std::optional<std::vector<std::pair<std::string, std::optional<std::string>>>> expected;
  };
  using Found = std::vector<std::pair<std::string, std::optional<std::string>>>;
  // A fault in the head or index loses the whole pack, while a fault in one artwork costs only
  // that name. In the wrapping case 0xFFFFFFF0 + 0x20 comes to 0x10 in 32 bits, a small number
  // that could pass for an end within the data, so the bounds check must not wrap.
  const Case cases[] = {
      {"good", raw_pack(2, two, ab), Found{{"a", "<svg>a</svg>"}, {"b", "<svg>b</svg>"}}},
      {"shorter than the head", raw_pack(2, two, ab).substr(0, 11), std::nullopt},
      {"another tag", "QMEX" + raw_pack(2, two, ab).substr(4), std::nullopt},
      {"index length past the end", raw_pack(2, two, "", 500), std::nullopt},
      {"count beyond the index", raw_pack(3, two, ab), std::nullopt},
      {"name past the index", raw_pack(1, index_entry("abc", 0, 1).substr(0, 4), ab), std::nullopt},
      {"numbers past the index", raw_pack(1, index_entry("a", 0, 1).substr(0, 8), ab),
       std::nullopt},
      {"a name not UTF-8 loses the whole index",
       raw_pack(2, index_entry("a", 0, std::uint32_t(a.size())) + index_entry("\xFF", 0, 1), ab),
       std::nullopt},
      {"count 0 is an empty index", raw_pack(0, "", ""), Found{{"a", std::nullopt}}},
      {"an entry past the end has no artwork",
       raw_pack(2, index_entry("a", 0, std::uint32_t(a.size())) + index_entry("b", offset_b, 999),
                ab),
       Found{{"a", "<svg>a</svg>"}, {"b", std::nullopt}}},
      {"an offset that would wrap round", raw_pack(1, index_entry("a", 0xFFFFFFF0u, 0x20), ab),
       Found{{"a", std::nullopt}}},
      {"damaged Brotli", raw_pack(1, index_entry("a", 0, 4), "\xff\xff\xff\xff"),
       Found{{"a", std::nullopt}}},
      {"artwork not UTF-8", raw_pack(1, index_entry("a", 0, std::uint32_t(bad.size())), bad),
       Found{{"a", std::nullopt}}},
      {"a repeated name is won by the later entry",
       raw_pack(2,
                index_entry("a", 0, std::uint32_t(a.size())) +
                    index_entry("a", offset_b, std::uint32_t(b.size())),
                ab),
       Found{{"a", "<svg>b</svg>"}}},
  };
  for (const Case& c : cases) {
    const std::string& pack = c.pack;
    const auto index = QmeIndex::parse(pack);
    // Once both agree, a parsed index means `expected` has a value, so it can be dereferenced
    // below.
    ASSERT_EQ(index.has_value(), c.expected.has_value()) << c.what;
    if (!index) continue;
    for (const auto& [name, text] : *c.expected) {
      const auto stored = index->stored(pack, name);
      // No stored bytes and bytes that fail to decode both count as no artwork; the second covers
      // damaged Brotli and text that is not UTF-8.
      EXPECT_EQ(stored ? brotli_text(*stored) : std::nullopt, text) << c.what << ": " << name;
    }
  }
}

TEST(EmojiPack, EveryTruncationOpensOrFailsCleanly) {
  const std::string pack = pack_emoji_entries(
      {{"waving-hand", artwork(std::string(300, 'w'))}, {"waving-hand/dark", artwork("dark")}});
  // Runs up to and including the full size. A cut inside the data can leave the index readable, so
  // a missing picture is allowed, but one that is returned must be complete.
  for (std::size_t n = 0; n <= pack.size(); ++n) {
    const Exact cut(std::string_view(pack).substr(0, n));
    const auto index = QmeIndex::parse(cut.view());
    if (!index) continue;
    for (const auto& [name, expected] :
         {std::pair<std::string, std::string>{"waving-hand", std::string(300, 'w')},
          {"waving-hand/dark", "dark"}}) {
      const auto stored = index->stored(cut.view(), name);
      if (stored) {
        EXPECT_EQ(brotli_text(*stored), expected) << n << " bytes, " << name;
      }
    }
  }
}

}  // namespace
