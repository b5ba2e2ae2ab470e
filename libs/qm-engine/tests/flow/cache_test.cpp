/*
 * Checks the flow cache on disk by writing chunk files, then reading, damaging, trimming and
 * clearing them. Everything is measured against sample_chunk: Runner saves it when no usable file
 * is found, and expect_same compares what comes back with a newly built copy. The cache's budget
 * and directory are read from environment variables, which the whole process shares, so a test
 * that sets one unsets or restores it before it ends.
 */
#include "qm/engine/flow/cache.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>

namespace qm_engine::flow {
namespace cache_test {
namespace fs = std::filesystem;

// Must be called from a running test, because current_test_info is null outside one. The folder is
// emptied first, so files left by an earlier run can't upset the counts and exists checks.
fs::path fresh_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::path(QM_TEST_WORK_DIR) / "flow" / info->test_suite_name() / info->name();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A 16 × 12 picture at factor 4 gives a 4 × 3 field, the size that field() and expect_same spell
// out as numbers.
constexpr Info kPlan{33333.0, 16, 12, 4, 4, 3};

// Eight flow bytes and two confidence bytes per pixel: 96 and 24 for the 4 × 3 field. The seed
// shifts the contents, so two entries swapped in a file would not compare equal. cover is not
// filled in here; expect_same checks it on the chunk it is given.
std::shared_ptr<const FlowField> field(std::uint8_t seed) {
  auto f = std::make_shared<FlowField>();
  f->w = kPlan.w;
  f->h = kPlan.h;
  for (std::size_t i = 0; i < 4 * 3 * 8; ++i)
    f->flow.push_back(static_cast<std::uint8_t>(seed + i * 7));
  for (std::size_t i = 0; i < 4 * 3 * 2; ++i)
    f->confidence.push_back(static_cast<std::uint8_t>(seed ^ i));
  return f;
}

// Entry 3 is null, so the file has to keep the place of a missing field and not close the gap.
FlowChunk sample_chunk() {
  FlowChunk c;
  for (std::uint8_t i = 0; i < 8; ++i) c.push_back(i == 3 ? nullptr : field(i));
  return c;
}

std::string read_bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}
void write_bytes(const fs::path& p, const std::string& b) {
  std::ofstream(p, std::ios::binary) << b;
}

void expect_same(const FlowChunk& got, const FlowChunk& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Both sides must agree on null before either is dereferenced. A failed ASSERT leaves only
    // this helper; the calling test carries on.
    ASSERT_EQ(!got[i], !want[i]) << i;
    if (!got[i]) continue;
    EXPECT_EQ(got[i]->flow, want[i]->flow) << i;
    EXPECT_EQ(got[i]->confidence, want[i]->confidence) << i;
    EXPECT_EQ(got[i]->w, 4u);
    EXPECT_EQ(got[i]->h, 3u);
    EXPECT_FLOAT_EQ(got[i]->cover[0], 1.0f);  // 4 × 4 / 16
    EXPECT_FLOAT_EQ(got[i]->cover[1], 1.0f);  // 4 × 3 / 12
  }
}

// What the flow worker does for a chunk: the cache file when it checks out, else compute and save.
struct Runner {
  fs::path dir;
  int computed = 0;
  std::shared_ptr<const FlowChunk> run() {
    if (auto cached = read_chunk(dir, "stem", 2, kPlan)) return *cached;
    ++computed;
    auto made = std::make_shared<const FlowChunk>(sample_chunk());
    // The generation is read at the moment of saving, so this save does not count as one from
    // before a clear.
    save_chunk(dir, SaveJob{"stem", 2, kPlan.w, kPlan.h, *made, clear_generation()});
    return made;
  }
};

TEST(FlowCache, SecondRunReusesTheFileAndBadFilesAreRebuilt) {
  Runner r{fresh_dir()};
  const auto file = r.dir / "stem.v1.c2.flow";
  expect_same(*r.run(), sample_chunk());
  ASSERT_TRUE(fs::exists(file));
  expect_same(*r.run(), sample_chunk());
  EXPECT_EQ(r.computed, 1);
  const std::string good = read_bytes(file);
  // The length 8 is needed because the magic holds a zero byte, where a plain C string would end.
  ASSERT_EQ(good.substr(0, 8), std::string("QMFLOW\0\1", 8));

  const auto get_u32_len = [](const std::string& b) {
    std::uint32_t v = 0;
    // Little-endian, so the loop starts at the highest byte: 2c 01 00 00 is read from offset 23
    // down to 20 and gives 0x12c = 300.
    for (int i = 3; i >= 0; --i)
      v = v << 8 | static_cast<unsigned char>(b[20 + static_cast<std::size_t>(i)]);
    return v;
  };
  // Takes the string by value, so each case damages its own copy and good stays whole for the
  // later ones.
  const auto set_u32 = [](std::string b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The foreign case swaps the 8 magic bytes for the 8 of a PNG signature, so the length and the
  // rest still match. The patched offsets are the flow width at 8 (5 instead of 4), the entry
  // count at 16 (9 instead of 8) and the payload length at 20.
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"header only", good.substr(0, 24)},
      {"short", good.substr(0, 10)},
      {"empty", ""},
      {"zeroed", std::string(good.size(), '\0')},
      {"foreign", "\x89PNG\r\n\x1a\n" + good.substr(8)},
      {"other flow width", set_u32(good, 8, 5)},
      {"more entries than written", set_u32(good, 16, 8 + 1)},
      {"payload shorter than said", set_u32(good, 20, get_u32_len(good) + 10)},
      {"payload longer than said", set_u32(good, 20, get_u32_len(good) - 10)},
      {"huge payload claimed", set_u32(good, 20, 0xffffffffu)},
  };
  // The first run computed once and the second reused the file. Each of the 11 bad files must add
  // exactly one, ending at 12.
  int expected = 1;
  for (const auto& c : cases) {
    write_bytes(file, c.bytes);
    const auto got = r.run();
    expect_same(*got, sample_chunk());
    EXPECT_EQ(r.computed, ++expected) << c.what;
    EXPECT_EQ(read_bytes(file), good) << c.what << ": the rebuilt file replaces the bad one";
  }
}

}  // namespace cache_test
}  // namespace qm_engine::flow

namespace qm_engine::flow {
namespace cache_test {

TEST(FlowCache, BudgetFromTheEnvironment) {
  struct Case {
    const char* value;  // null: unset
    std::uint64_t bytes;
  };
  // The value is in units of 1048576 bytes, so +10 gives 10485760 and the default equals 2048.
  // Text that is not wholly a number, trailing space included, a negative one, or one too large
  // for 64 bits gives the default, while 0 is a real budget of nothing.
  for (const auto [value, bytes] :
       {Case{nullptr, 2147483648ull}, Case{"", 2147483648ull}, Case{"abc", 2147483648ull},
        Case{"+", 2147483648ull}, Case{"-5", 2147483648ull}, Case{"-", 2147483648ull},
        Case{"99999999999999999999", 2147483648ull}, Case{"+10", 10485760ull}, Case{"0", 0},
        Case{"12 ", 2147483648ull}, Case{"2048", 2147483648ull}}) {
    if (value)
      setenv("QM_FLOW_CACHE_MB", value, 1);
    else
      unsetenv("QM_FLOW_CACHE_MB");
    EXPECT_EQ(cache_budget(), bytes) << (value ? value : "(unset)");
  }
  unsetenv("QM_FLOW_CACHE_MB");
  // Set but empty is taken as it stands and gives an empty path; it does not fall through to
  // XDG_CACHE_HOME as an unset variable does.
  setenv("QM_FLOW_CACHE", "", 1);
  EXPECT_EQ(cache_dir(), fs::path(""));
  setenv("QM_FLOW_CACHE", "/tmp/x", 1);
  EXPECT_EQ(cache_dir(), fs::path("/tmp/x"));
  unsetenv("QM_FLOW_CACHE");
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // Copied before setenv, which may invalidate the pointer from getenv. Afterwards xdg is only
  // tested for null.
  const std::string saved = xdg ? xdg : "";
  setenv("XDG_CACHE_HOME", "/c", 1);
  EXPECT_EQ(cache_dir(), fs::path("/c/app.quillmont/flow"));
  if (xdg)
    setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CACHE_HOME");
}

// The trim deletes least recently used cache files first, counts a read as a use, and never
// touches files the cache did not write.
TEST(FlowCache, TrimKeepsTheBudgetAndLeavesOtherFiles) {
  const auto dir = fresh_dir();
  write_bytes(dir / "notes.txt", std::string(5000, 'n'));
  const auto chunk = sample_chunk();
  const auto now = fs::file_time_type::clock::now();
  for (std::int64_t c = 0; c < 3; ++c) {
    ASSERT_TRUE(save_chunk(dir, SaveJob{"s", c, 4, 3, chunk, clear_generation()}).written);
    // Sets the ages by hand to 10, 9 and 8 hours, so the order of use does not hang on how fast
    // the saves ran. Chunk 0 starts as the oldest.
    fs::last_write_time(dir / chunk_file_name("s", c), now - std::chrono::hours(10 - c));
  }
  ASSERT_TRUE(read_chunk(dir, "s", 0, kPlan));  // chunk 0 is now the most recent
  EXPECT_EQ(list_cache_files(dir).size(), 3u);

  setenv("QM_FLOW_CACHE_MB", "0", 1);
  // The trim runs as part of the save, so the file is reported as written and also listed among
  // the removed.
  const auto outcome = save_chunk(dir, SaveJob{"s", 3, 4, 3, chunk, clear_generation()});
  unsetenv("QM_FLOW_CACHE_MB");
  EXPECT_TRUE(outcome.written);
  ASSERT_EQ(outcome.removed.size(),
            4u);  // a budget of 0 leaves no cache file, the new one included
  EXPECT_EQ(outcome.removed[0], chunk_file_name("s", 1));
  EXPECT_EQ(outcome.removed[1], chunk_file_name("s", 2));
  // Chunk 0's read made it as recent as the new file (their order is the file system's clock).
  EXPECT_EQ(std::set<std::string>(outcome.removed.begin() + 2, outcome.removed.end()),
            (std::set<std::string>{chunk_file_name("s", 0), chunk_file_name("s", 3)}));
  EXPECT_TRUE(fs::exists(dir / "notes.txt"));
}

TEST(FlowCache, ClearDeletesCacheFilesAndStaleSavesWriteNothing) {
  const auto dir = fresh_dir();
  write_bytes(dir / "keep.me", "x");
  const auto chunk = sample_chunk();
  ASSERT_TRUE(save_chunk(dir, SaveJob{"s", 0, 4, 3, chunk, clear_generation()}).written);
  // Carries the generation from before the clear, as a job still waiting in a queue would. The
  // last save in this test asks for the generation again and is written.
  const SaveJob handed_over{"s", 1, 4, 3, chunk, clear_generation()};
  const std::uint64_t size = fs::file_size(dir / chunk_file_name("s", 0));
  // The result is the number of bytes freed, and keep.me does not count towards it.
  EXPECT_EQ(clear_cache(dir), size);
  EXPECT_FALSE(save_chunk(dir, handed_over).written);  // computed before the clear
  EXPECT_TRUE(list_cache_files(dir).empty());
  EXPECT_TRUE(fs::exists(dir / "keep.me"));
  // No temporary is left behind by a save.
  ASSERT_TRUE(save_chunk(dir, SaveJob{"s", -4, 4, 3, chunk, clear_generation()}).written);
  for (const auto& f : list_cache_files(dir)) EXPECT_EQ(f.path.filename(), "s.v1.c-4.flow");
}

}  // namespace cache_test
}  // namespace qm_engine::flow
