/*
 * Checks the flow plan of a picture, its text form on disk, and the shared state that tracks
 * chunks in memory and in the cache directory. plan_for derives an Info, which the info functions
 * write and read back. The state is global to the process and is keyed by media id and chunk, so
 * its test starts with forget() and uses new random ids.
 */
#include "qm/engine/flow/state.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "qm/engine/flow/cache.hpp"

namespace qm_engine::flow {
namespace {
namespace fs = std::filesystem;

fs::path fresh_dir() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::path(QM_TEST_WORK_DIR) / "flow" / info->test_suite_name() / info->name();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(FlowPlan, FactorAndSizeFollowThePicture) {
  struct Case {
    std::uint32_t w, h;
    std::uint32_t factor, fw, fh;
  };
  // The factor divides both sides: 3840 × 2160 at 8 and 1920 × 1080 at 4 both give 480 × 270, and
  // 100 × 64 at 2 gives 50 × 32.
  for (const auto c :
       {Case{1920, 1080, 4, 480, 270}, Case{3840, 2160, 8, 480, 270}, Case{1280, 720, 4, 320, 180},
        Case{100, 64, 2, 50, 32}, Case{20, 20, 1, 20, 20}}) {
    const auto p = plan_for(c.w, c.h, 30000.0 / 1001.0);
    ASSERT_TRUE(p) << c.w;
    // At 30000/1001 frames a second a frame lasts 33366.67 µs, which is rounded to 33367.
    EXPECT_EQ((Info{33367.0, c.w, c.h, c.factor, c.fw, c.fh}), *p) << c.w;
  }
  EXPECT_FALSE(plan_for(15, 100, 30));
  // A missing rate, or one as low as 0.5, falls back to 33333 µs, which is 30 frames a second.
  EXPECT_EQ(plan_for(1920, 1080, std::nullopt)->frame_us, 33333.0);
  EXPECT_EQ(plan_for(1920, 1080, 0.5)->frame_us, 33333.0);
}

TEST(FlowPlan, InfoFilesRoundTripAndDamagedOnesAreRefused) {
  const Info plan{33333.0, 1920, 1080, 4, 480, 270};
  EXPECT_EQ(info_text(plan),
            R"({"frame_us":33333.0,"src_w":1920,"src_h":1080,"factor":4,"w":480,"h":270})");
  EXPECT_EQ(info_from_text(info_text(plan)), plan);
  // Key order is free, a whole number will do for frame_us, and unknown keys are skipped.
  EXPECT_EQ(info_from_text(
                R"({"h":270,"w":480,"factor":4,"src_h":1080,"src_w":1920,"frame_us":33333,"x":1})"),
            plan);
  // Some of these are well-formed JSON with values that disagree: factor 1 can't turn 1920 into
  // 480. The last one does agree with its own factor and is refused all the same.
  for (
      const char* bad :
      {"", "{", "[]", R"({"frame_us":33333.0,"src_w":1920,"src_h":1080,"factor":4,"w":480})",
       R"({"frame_us":33333.0,"src_w":1920,"src_h":1080,"factor":4,"w":480,"h":-1})",
       R"({"frame_us":33333.0,"src_w":1920,"src_h":1080,"factor":0,"w":480,"h":270})",
       R"({"frame_us":33333.0,"src_w":1920,"src_h":1080,"factor":1,"w":480,"h":270})",
       R"({"frame_us":0,"src_w":1920,"src_h":1080,"factor":4,"w":480,"h":270})",
       R"({"frame_us":"1","src_w":1920,"src_h":1080,"factor":4,"w":480,"h":270})",
       R"({"frame_us":1,"src_w":4294967295,"src_h":4294967295,"factor":1,"w":4294967295,"h":4294967295})"})
    EXPECT_FALSE(info_from_text(bad)) << bad;
  const auto dir = fresh_dir();
  write_info(dir, "m.0123456789abcdef", plan);
  EXPECT_EQ(read_info(dir, "m.0123456789abcdef"), plan);
  // An info file is listed as a cache file too, and the write leaves no second file beside it.
  EXPECT_EQ(list_cache_files(dir).size(), 1u);
  std::ofstream(dir / info_file_name("m.0123456789abcdef"), std::ios::trunc) << "{\"frame_us\":";
  EXPECT_FALSE(read_info(dir, "m.0123456789abcdef"));
}

TEST(FlowPlan, InfoRecordsReadInBothFormsWithTheReadersWords) {
  const Info plan{33333.0, 1920, 1080, 4, 480, 270};
  EXPECT_EQ(read_info_record(
                R"({"frame_us":33333.0,"src_w":1920,"src_h":1080,"factor":4,"w":480,"h":270})"),
            plan);
  EXPECT_EQ(
      read_info_record(
          R"({"version":2,"h":270,"w":480,"factor":4,"src_h":1080,"src_w":1920,"frame_us":33333})"),
      plan);
  EXPECT_EQ(read_info_record(R"({"frame_us":41708,"src_w":1,"src_h":1,"factor":1,"w":1,"h":1})")
                ->frame_us,
            41708.0);
  // The array form has no names, so position decides: frame_us, src_w, src_h, factor, w, h.
  EXPECT_EQ(read_info_record("[16683.3, 1280, 720, 4, 320, 180]"),
            (Info{16683.3, 1280, 720, 4, 320, 180}));
  // The wording and column are compared exactly. A missing field is reported at the closing brace,
  // column 46 in the first case, and when src_w and w are both absent the earlier one is named. A
  // bad number is reported at its last character, so 480.5 ends at column 54.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"frame_us":1,"src_w":2,"src_h":3,"w":4,"h":5})",
       "missing field `factor` at line 1 column 46"},
      {R"({"frame_us":1,"src_h":3,"factor":1,"h":5})", "missing field `src_w` at line 1 column 41"},
      {"[16683.3, 1280]",
       "invalid length 2, expected struct Info with 6 elements at line 1 column 15"},
      {"[1, 2, 3, 4, 5, 6, 7]", "trailing characters at line 1 column 20"},
      {R"({"frame_us":1,"src_w":2,"src_h":3,"factor":1,"w":480.5,"h":5})",
       "invalid type: floating point `480.5`, expected u32 at line 1 column 54"},
      {R"({"frame_us":1,"src_w":2,"src_h":3,"factor":1,"w":-1,"h":5})",
       "invalid value: integer `-1`, expected u32 at line 1 column 51"},
  };
  for (const auto& c : cases) {
    const auto r = read_info_record(c.text);
    EXPECT_EQ(r ? std::string("ok") : r.error().message, c.error) << c.text;
  }
}

// Only the id is set, as the state test never looks at the flow itself.
std::shared_ptr<const FlowChunk> chunk_of(std::uint64_t id) {
  auto f = std::make_shared<FlowField>();
  f->id = id;
  return std::make_shared<const FlowChunk>(FlowChunk{f});
}

TEST(FlowState, KeepsSixChunksAndFollowsTheDisk) {
  forget();
  const auto media = qm_core::MediaId::random();
  const auto gen = generation();
  for (std::int64_t c = 0; c < 6; ++c) publish({media, c}, chunk_of(static_cast<std::uint64_t>(c)));
  // The order of use is now 1, 2, 3, 4, 5, 0, so publishing chunk 6 pushes out chunk 1.
  ASSERT_TRUE(stored({media, 0}));  // a use moves chunk 0 to the back
  publish({media, 6}, chunk_of(6));
  EXPECT_FALSE(stored({media, 1}));
  EXPECT_TRUE(stored({media, 0}));
  // Six publishes in the loop and one after it; looking a chunk up does not count.
  EXPECT_EQ(generation(), gen + 7);

  // A chunk file on disk counts once the source is known; a trim that deletes it makes the
  // next question look at the disk again.
  const auto dir = fresh_dir();
  // The stem m.1 links this media to its files, so the saves below must use the same one.
  set_source(media, FlowSource{Info{33333.0, 64, 64, 2, 32, 32}, "m.1", "/v.mp4", false});
  const FlowKey k9{media, 9};
  EXPECT_FALSE(has_chunk(k9, dir));
  // Chunk 9 was never published, so only the file can turn the answer to true, and the false given
  // just before must not stick.
  ASSERT_TRUE(save_chunk(dir, SaveJob{"m.1", 9, 32, 32, {}, clear_generation()}).written);
  EXPECT_TRUE(has_chunk(k9, dir));
  setenv("QM_FLOW_CACHE_MB", "0", 1);
  const auto trimmed = save_chunk(dir, SaveJob{"m.1", 10, 32, 32, {}, clear_generation()});
  unsetenv("QM_FLOW_CACHE_MB");
  // A budget of 0 removes both chunk 9 and the newly saved chunk 10.
  EXPECT_EQ(trimmed.removed.size(), 2u);
  EXPECT_FALSE(has_chunk(k9, dir));
  // A failed chunk counts as present although its file is gone, so a true from has_chunk does not
  // promise flow that can be read.
  mark_failed(k9);
  EXPECT_TRUE(has_chunk(k9, dir));

  // A changed file (new stem) forgets the old chunks; forgetting drops what is in memory.
  set_source(media, FlowSource{Info{33333.0, 64, 64, 2, 32, 32}, "m.2", "/v.mp4", false});
  // Chunk 0 was still in memory under m.1. The new stem drops it along with the failure mark on
  // chunk 9.
  EXPECT_FALSE(stored({media, 0}));
  EXPECT_FALSE(has_chunk(k9, dir));
  publish({media, 3}, chunk_of(3));
  const auto unplanned = qm_core::MediaId::random();
  // A source without a plan reads back as settled.
  set_source(unplanned, FlowSource{std::nullopt, "", "/bad.mp4", false});
  EXPECT_TRUE(source(unplanned)->settled);
  forget();
  EXPECT_FALSE(stored({media, 3}));
  // forget() reopens the question for a source that had no plan, but keeps the plan already known
  // for the other media.
  EXPECT_FALSE(source(unplanned)->settled);
  EXPECT_TRUE(source(media)->plan);
}

}  // namespace
}  // namespace qm_engine::flow
