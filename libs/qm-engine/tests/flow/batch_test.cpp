#include "qm/engine/flow/batch.hpp"

#include <gtest/gtest.h>

namespace qm_engine::flow {
namespace {
using namespace std::chrono_literals;
using std::chrono::microseconds;

// A world on a fake clock: sleeping and flow steps advance it; nothing really waits.
struct FakeWorld {
  std::atomic<int> exports{0};
  std::atomic<int> recordings{0};
  std::atomic<bool> playing{false};
  JobRegistry registry;
  std::chrono::steady_clock::time_point clock{};
  std::vector<microseconds> sleeps;
  std::function<void()> on_sleep;
  BatchWorld world() {
    return {&exports, &recordings, &playing, &registry,
            [this](microseconds d) {
              sleeps.push_back(d);
              clock += d;
              if (on_sleep) on_sleep();
            },
            [this] { return clock; }};
  }
};

const FlowJobKey kThis{{1}, 7};
const FlowJobKey kOther{{2}, 7};

FrameSource frames(int count, int missing = -1) {
  return [=](FrameChannel& ch) {
    for (int i = 0; i < count; ++i)
      ch.send(i == missing ? std::nullopt : std::optional<GreyFrame>(GreyFrame{{static_cast<std::uint8_t>(i)}, 1, 1}));
    return true;
  };
}

// The step "takes" `cost` on the fake clock and records which pair it saw.
struct Step {
  Step(FakeWorld* world, microseconds c) : w(world), cost(c) {}
  FakeWorld* w;
  microseconds cost;
  std::vector<std::pair<int, int>> pairs;
  std::vector<bool> gentle;
  FlowStep fn() {
    return [this](const GreyFrame& a, const GreyFrame& b, bool g) {
      w->clock += cost;
      pairs.emplace_back(a.pixels[0], b.pixels[0]);
      gentle.push_back(g);
      auto f = std::make_shared<FlowField>();
      f->id = a.pixels[0];
      return std::shared_ptr<const FlowField>(f);
    };
  }
};

TEST(FlowBatch, EightPairsWithProgressAndMissingFrames) {
  FakeWorld w;
  w.registry.state = 1;
  w.registry.current = kThis;
  Step step{&w, 1ms};
  std::atomic<bool> urgent{false};
  std::vector<float> progress;
  auto world = w.world();
  const FlowStep recording = [&](const GreyFrame& a, const GreyFrame& b, bool g) {
    progress.push_back(w.registry.progress);
    return step.fn()(a, b, g);
  };
  // Frame 4 is missing and the source ends after 8 frames (pair 8 has no second frame).
  const auto r = flow_batch(kThis, frames(8, 4), recording, urgent, world);
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE(r->has_value());
  const auto& entries = **r;
  ASSERT_EQ(entries.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(entries[i] != nullptr, i != 3 && i != 4 && i != 7) << i;
  EXPECT_EQ(step.pairs, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}, {5, 6}, {6, 7}}));
  // Read while each computed pair runs: i − 1 eighths done.
  EXPECT_EQ(progress, (std::vector<float>{0, 0.125f, 0.25f, 0.625f, 0.75f}));
  EXPECT_EQ(w.registry.progress, 1.0f);
  EXPECT_TRUE(w.sleeps.empty());
  for (const bool g : step.gentle) EXPECT_TRUE(g);
}

TEST(FlowBatch, GivesWayToExportsAndUrgentJobs) {
  {  // no urgent entry: waits in 50 ms steps until the export ends
    FakeWorld w;
    w.exports = 1;
    int steps = 0;
    w.on_sleep = [&] {
      if (++steps == 3) w.exports = 0;
    };
    Step step{&w, 1ms};
    std::atomic<bool> urgent{false};
    const auto r = flow_batch(kThis, frames(9), step.fn(), urgent, w.world());
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(w.sleeps, std::vector<microseconds>(3, 50ms));
    EXPECT_EQ(step.pairs.size(), 8u);
  }
  {  // another job is urgent: the batch gives up with nothing
    FakeWorld w;
    w.recordings = 1;
    w.registry.queue.push_back({kOther, true});
    Step step{&w, 1ms};
    std::atomic<bool> urgent{false};
    const auto r = flow_batch(kThis, frames(9), step.fn(), urgent, w.world());
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->has_value());
    EXPECT_TRUE(step.pairs.empty());
  }
  {  // this job is urgent: no waiting, no pacing, full effort
    FakeWorld w;
    w.exports = 1;
    w.playing = true;
    w.registry.queue.push_back({kOther, false});
    w.registry.queue.push_back({kThis, true});
    Step step{&w, 30ms};
    std::atomic<bool> urgent{false};
    const auto r = flow_batch(kThis, frames(9), step.fn(), urgent, w.world());
    ASSERT_TRUE(r && *r);
    EXPECT_TRUE(urgent);
    EXPECT_TRUE(w.sleeps.empty());
    for (const bool g : step.gentle) EXPECT_FALSE(g);
  }
}

// While the preview plays, each step is followed by a sleep as long as it took, at most 50 ms.
TEST(FlowBatch, PacesWhileThePreviewPlays) {
  for (const auto& [cost, pause] : {std::pair{30ms, 30ms}, std::pair{80ms, 50ms}}) {
    FakeWorld w;
    w.playing = true;
    Step step{&w, cost};
    std::atomic<bool> urgent{false};
    ASSERT_TRUE(flow_batch(kThis, frames(9), step.fn(), urgent, w.world()));
    EXPECT_EQ(w.sleeps, std::vector<microseconds>(8, pause));
  }
}

TEST(FlowBatch, AFailedSourceFailsTheBatchAfterItsSteps) {
  FakeWorld w;
  Step step{&w, 1ms};
  std::atomic<bool> urgent{false};
  const FrameSource failing = [](FrameChannel& ch) -> bool {
    ch.send(GreyFrame{{0}, 1, 1});
    ch.send(GreyFrame{{1}, 1, 1});
    throw std::runtime_error("decoder lost");
  };
  const auto r = flow_batch(kThis, failing, step.fn(), urgent, w.world());
  EXPECT_FALSE(r.has_value());
  EXPECT_EQ(step.pairs.size(), 1u);
}

}  // namespace
}  // namespace qm_engine::flow
