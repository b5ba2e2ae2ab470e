// The flow worker on lavapipe: chunks requested for a real video are computed once, saved, and
// read back from their cache files on the next run; damaged files are computed again.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "audio/audio_test_media.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/flow/cache.hpp"
#include "qm/engine/flow/state.hpp"

namespace qm_engine::flow {
namespace {

namespace media = qm_engine::audio::test_media;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls until `done` holds or 60 s passed.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 1200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

class FlowWorker : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (!ctx.device) return;
    dir = media::fresh_work_dir();
    cache = dir / "cache";
    setenv("QM_FLOW_CACHE", cache.c_str(), 1);
    forget();
    video = dir / "moving.mkv";
    std::string err;
    ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=128x128:rate=30:duration=1",
                               "-c:v", "ffv1", video.string()},
                              &err))
        << err;
    ASSERT_TRUE(probe_media(id, video));
    stem = source(id)->stem;
    plan = *source(id)->plan;
  }
  void TearDown() override {
    // The worker ends by itself once nothing is queued.
    EXPECT_TRUE(eventually([] { return !worker_running(); }));
    unsetenv("QM_FLOW_CACHE");
    LavapipeTest::TearDown();
  }
  // Requests the chunk as urgent and waits for it in memory.
  std::shared_ptr<const FlowChunk> fetch(std::int64_t chunk) {
    enqueue({id, chunk}, true);
    std::shared_ptr<const FlowChunk> got;
    EXPECT_TRUE(eventually([&] { return (got = stored({id, chunk})) != nullptr; }));
    return got;
  }
  fs::path file(std::int64_t chunk) const { return cache / chunk_file_name(stem, chunk); }
  bool good_file(std::int64_t chunk) const {
    return read_chunk(cache, stem, chunk, plan).has_value();
  }

  qm_core::MediaId id = qm_core::MediaId::random();
  fs::path dir, cache, video;
  std::string stem;
  Info plan;
};

TEST_F(FlowWorker, ComputesOnceThenReusesTheCacheAndRebuildsDamagedFiles) {
  ASSERT_EQ(plan, (Info{33333.0, 128, 128, 4, 32, 32}));
  const auto before = worker_counts();
  const auto first = fetch(0);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), kChunkPairs);
  for (const auto& f : *first) {
    ASSERT_TRUE(f);
    EXPECT_EQ(f->w, 32u);
    EXPECT_EQ(f->flow.size(), 32u * 32 * 8);
    EXPECT_EQ(f->cover, (std::array<float, 2>{1, 1}));
    EXPECT_GT(f->id, 0u);
  }
  EXPECT_NE((*first)[0]->id, (*first)[1]->id);
  EXPECT_EQ(worker_counts().computed, before.computed + 1);
  // Saved on its own thread: the file appears and reads back.
  ASSERT_TRUE(eventually([&] { return good_file(0); }));

  // A second run (nothing in memory) takes the chunk from its file without computing it.
  forget();
  const auto again = fetch(0);
  ASSERT_TRUE(again);
  EXPECT_EQ(worker_counts().computed, before.computed + 1);
  EXPECT_EQ(worker_counts().from_cache, before.from_cache + 1);
  EXPECT_EQ((*again)[3]->flow, (*first)[3]->flow);

  // A file that does not check out is never trusted: the chunk is computed again and a good
  // file replaces the damaged one.
  const auto good = dir / "good.flow";
  fs::copy_file(file(0), good);
  const auto length = fs::file_size(good);
  struct Damage {
    const char* name;
    std::function<void(const fs::path&)> apply;
  } damages[] = {
      {"truncated", [&](const fs::path& p) { fs::resize_file(p, length / 2); }},
      {"zeroed",
       [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << std::string(length, '\0'); }},
      {"foreign",
       [&](const fs::path& p) { fs::copy_file(video, p, fs::copy_options::overwrite_existing); }},
  };
  std::uint64_t computed = worker_counts().computed;
  for (const auto& d : damages) {
    SCOPED_TRACE(d.name);
    fs::copy_file(good, file(0), fs::copy_options::overwrite_existing);
    d.apply(file(0));
    ASSERT_FALSE(good_file(0));
    forget();
    ASSERT_TRUE(fetch(0));
    EXPECT_EQ(worker_counts().computed, ++computed);
    EXPECT_TRUE(eventually([&] { return good_file(0); }));
  }
}

TEST_F(FlowWorker, FlowAtWaitsForTheChunkAndQueuesTheNextNearItsEnd) {
  // Blocking: probes, waits for the worker, answers the pair's own field.
  const auto field = flow_at(id, video, true, 2.5 * plan.frame_us);
  ASSERT_TRUE(field);
  ASSERT_TRUE(stored({id, 0}));
  EXPECT_EQ((*stored({id, 0}))[2], field);
  // Entry 6 of chunk 0 asks for chunk 1 ahead of time (not urgent); it comes in.
  ASSERT_TRUE(flow_at(id, video, false, 6.5 * plan.frame_us));
  EXPECT_TRUE(eventually([&] { return stored({id, 1}) != nullptr; }));
  // Before the first frame: nothing.
  EXPECT_FALSE(flow_at(id, video, true, -1.0));
}

TEST_F(FlowWorker, ASourceThatCannotBeOpenedFailsItsChunkAndWakesTheWaiter) {
  const auto bad = qm_core::MediaId::random();
  set_source(bad, FlowSource{plan, "bad.0000000000000000", dir / "missing.mkv", false});
  const auto failed_before = worker_counts().failed;
  // The blocking call has no deadline of its own: it returns only once the chunk failed.
  EXPECT_FALSE(flow_at(bad, dir / "missing.mkv", true, 0));
  EXPECT_EQ(worker_counts().failed, failed_before + 1);
  EXPECT_TRUE(has_chunk({bad, 0}, cache));  // failed: not asked again
  // The worker ended with its queue; a new request starts it again.
  ASSERT_TRUE(eventually([] { return !worker_running(); }));
  EXPECT_TRUE(fetch(0));
}

}  // namespace
}  // namespace qm_engine::flow
