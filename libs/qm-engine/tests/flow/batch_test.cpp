#include "qm/engine/flow/batch.hpp"

#include <gtest/gtest.h>

#include "flow/flow_state.hpp"
#include "qm/engine/export/frame_loop.hpp"

namespace qm_engine::flow {
namespace {
using namespace std::chrono_literals;
using std::chrono::microseconds;

// The process's own world (its export and recording counts, the preview switch, the flow
// state's queue and progress record) on a fake clock: sleeping and flow steps advance it, and
// nothing really waits.
struct FakeWorld {
  BatchWorld live = detail::batch_world();
  std::optional<running_exports::RunningExport> exporting;
  std::optional<RunningRecording> recording;
  std::chrono::steady_clock::time_point clock{};
  std::vector<microseconds> sleeps;
  std::function<void()> on_sleep;

  FakeWorld() {
    live.sleep = [this](microseconds d) {
      sleeps.push_back(d);
      clock += d;
      if (on_sleep) on_sleep();
    };
    live.now = [this] { return clock; };
  }
  ~FakeWorld() {
    auto& s = detail::state();
    std::lock_guard g(s.lock);
    s.queue.clear();
    s.progress = {};
    set_playing(false);
  }
  BatchWorld world() const { return live; }
  // Straight into the queue, so that no worker starts and takes it.
  void queue(const FlowKey& key, bool urgent) {
    auto& s = detail::state();
    std::lock_guard g(s.lock);
    s.queue.push_back(FlowRequest{clock, key, urgent});
  }
  void working_on(const FlowKey& key) {
    auto& s = detail::state();
    std::lock_guard g(s.lock);
    s.progress = {true, key, 0};
  }
};

const FlowKey kThis{qm_core::MediaId::random(), 7};
const FlowKey kOther{qm_core::MediaId::random(), 7};

FrameSource frames(int count, int missing = -1) {
  return [=](FrameChannel& ch) {
    for (int i = 0; i < count; ++i)
      ch.send(i == missing
                  ? std::nullopt
                  : std::optional<GreyFrame>(GreyFrame{{static_cast<std::uint8_t>(i)}, 1, 1}));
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
  std::function<void()> after;  // runs once the pair is done
  FlowStep fn() {
    return [this](const GreyFrame& a, const GreyFrame& b, bool g) {
      w->clock += cost;
      pairs.emplace_back(a.pixels[0], b.pixels[0]);
      gentle.push_back(g);
      if (after) after();
      auto f = std::make_shared<FlowField>();
      f->id = a.pixels[0];
      return std::shared_ptr<const FlowField>(f);
    };
  }
};

TEST(FlowBatch, EightPairsWithProgressAndMissingFrames) {
  FakeWorld w;
  w.working_on(kThis);
  Step step{&w, 1ms};
  std::atomic<bool> urgent{false};
  std::vector<float> progress;
  auto world = w.world();
  const FlowStep recording = [&](const GreyFrame& a, const GreyFrame& b, bool g) {
    progress.push_back(flow::progress().progress);
    return step.fn()(a, b, g);
  };
  // Frame 4 is missing and the source ends after 8 frames (pair 8 has no second frame).
  const auto r = flow_batch(kThis, frames(8, 4), recording, urgent, world);
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE(r->has_value());
  const auto& entries = **r;
  ASSERT_EQ(entries.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(entries[i] != nullptr, i != 3 && i != 4 && i != 7) << i;
  EXPECT_EQ(step.pairs, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}, {5, 6}, {6, 7}}));
  // Read while each computed pair runs: i − 1 eighths done.
  EXPECT_EQ(progress, (std::vector<float>{0, 0.125f, 0.25f, 0.625f, 0.75f}));
  EXPECT_EQ(flow::progress().progress, 1.0f);
  EXPECT_TRUE(w.sleeps.empty());
  for (const bool g : step.gentle) EXPECT_TRUE(g);
}

// An export or a recording pauses the batch in 50 ms steps (also one that starts while the batch
// runs) and it goes on where it stood once they end; another urgent job makes it give up, and
// this job turning urgent makes it go on at full effort.
TEST(FlowBatch, GivesWayToExportsRecordingsAndUrgentJobs) {
  struct Case {
    const char* name;
    std::function<void(FakeWorld&, Step&)> setup;
    bool abandoned;
    std::size_t pairs, sleeps;
    std::size_t pairs_before_pause;  // pairs done when the first pause began
    bool urgent;
  };
  // Each busy case ends its export or recording on the third 50 ms sleep.
  const auto end_on_third_sleep = [](FakeWorld& w) {
    w.on_sleep = [&w] {
      if (w.sleeps.size() == 3) {
        w.exporting.reset();
        w.recording.reset();
      }
    };
  };
  const Case cases[] = {
      {"an export before the first pair",
       [&](FakeWorld& w, Step&) {
         w.exporting.emplace();
         w.queue(kOther, false);  // a job that is not urgent doesn't end the wait
         end_on_third_sleep(w);
       },
       false, 8, 3, 0, false},
      {"a recording before the first pair",
       [&](FakeWorld& w, Step&) {
         w.recording.emplace();
         end_on_third_sleep(w);
       },
       false, 8, 3, 0, false},
      {"an export that starts after the third pair",
       [&](FakeWorld& w, Step& st) {
         st.after = [&] {
           if (st.pairs.size() == 3) w.exporting.emplace();
         };
         end_on_third_sleep(w);
       },
       false, 8, 3, 3, false},
      {"another job urgent during a recording",
       [](FakeWorld& w, Step&) {
         w.recording.emplace();
         w.queue(kOther, true);
       },
       true, 0, 0, 0, false},
      {"this job urgent during an export, the preview playing",
       [](FakeWorld& w, Step&) {
         w.exporting.emplace();
         set_playing(true);
         w.queue(kOther, false);
         w.queue(kThis, true);
       },
       false, 8, 0, 0, true},
      {"nothing running: no pause", [](FakeWorld& w, Step&) { w.queue(kOther, true); }, false, 8, 0,
       0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld w;
    Step step{&w, 30ms};
    std::optional<std::size_t> paused_after;
    c.setup(w, step);
    const auto on_sleep = w.on_sleep;
    w.on_sleep = [&] {
      if (!paused_after) paused_after = step.pairs.size();
      if (on_sleep) on_sleep();
    };
    std::atomic<bool> urgent{false};
    const auto r = flow_batch(kThis, frames(9), step.fn(), urgent, w.world());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(!r->has_value(), c.abandoned);
    EXPECT_EQ(step.pairs.size(), c.pairs);
    EXPECT_EQ(w.sleeps, std::vector<microseconds>(c.sleeps, 50ms));
    if (c.sleeps > 0) {
      EXPECT_EQ(paused_after, c.pairs_before_pause);
    }
    EXPECT_EQ(urgent.load(), c.urgent);
    for (const bool g : step.gentle) EXPECT_EQ(g, !c.urgent);
    if (*r) {
      EXPECT_EQ(std::ranges::count(**r, nullptr), 0);
    }
  }
}

// While the preview plays, each step is followed by a sleep as long as it took, at most 50 ms.
TEST(FlowBatch, PacesWhileThePreviewPlays) {
  for (const auto& [cost, pause] : {std::pair{30ms, 30ms}, std::pair{80ms, 50ms}}) {
    FakeWorld w;
    set_playing(true);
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
