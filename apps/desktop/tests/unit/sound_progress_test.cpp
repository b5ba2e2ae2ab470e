// The sound export's progress reports: parts per thousand, paced to ten a second with the end
// always told, the time still to go from the pace so far, and a cancel that stops the next step.
#include <gtest/gtest.h>

#include <vector>

#include "exports/sound_progress.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using exports::SoundExportProgress;

TEST(SoundProgress, PayloadIsPartsPerThousandWithTheTimeStillToGo) {
  const struct {
    double fraction, elapsed_s;
    std::uint64_t done;
    double eta_s;
  } cases[] = {
      {0.005, 3.0, 5, 0.0},   // too early to tell
      {0.01, 3.0, 10, 0.0},   // a hundredth is still too early
      {0.5, 4.0, 500, 4.0},
      {0.25, 2.0, 250, 6.0},
      {0.9999, 1.0, 999, 1.0 / 0.9999 - 1.0},  // truncated, never rounded up to done
      {1.0, 7.5, 1000, 0.0},
      {-0.2, 1.0, 0, 0.0},
  };
  for (const auto& c : cases) {
    const json p = exports::sound_progress_payload(c.fraction, c.elapsed_s);
    EXPECT_EQ(p["done"], c.done) << c.fraction;
    EXPECT_EQ(p["total"], 1000);
    EXPECT_TRUE(p["fps"].is_number_float());
    EXPECT_EQ(p["fps"], 0.0);
    EXPECT_DOUBLE_EQ(p["eta_s"].get<double>(), c.eta_s) << c.fraction;
    // The keys in the order the page reads them.
    EXPECT_EQ(p.dump().substr(0, 8), "{\"done\":");
  }
}

TEST(SoundProgress, ReportsArePacedTheEndIsAlwaysToldAndCancelStops) {
  std::vector<json> heard;
  bool cancelled = false;
  const auto t0 = SoundExportProgress::Clock::time_point{} + 1h;
  SoundExportProgress progress([&](const json& p) { heard.push_back(p); },
                               [&] { return cancelled; }, t0 - 2s, t0);
  // A report every 10 ms over one second: one event per 100 ms.
  for (int i = 1; i <= 99; ++i) EXPECT_TRUE(progress(i / 100.0, t0 + i * 10ms));
  EXPECT_EQ(heard.size(), 9u);
  EXPECT_EQ(heard.front()["done"], 100);
  // The job began 2 s before the sound: a tenth done after 2.1 s leaves 18.9 s to go.
  EXPECT_NEAR(heard.front()["eta_s"].get<double>(), 2.1 / 0.1 - 2.1, 1e-9);
  // The end comes at once, however soon after the last report.
  EXPECT_TRUE(progress(1.0, t0 + 991ms));
  ASSERT_EQ(heard.size(), 10u);
  EXPECT_EQ(heard.back()["done"], 1000);

  cancelled = true;
  EXPECT_FALSE(progress(1.0, t0 + 992ms));
}

}  // namespace
}  // namespace qm_desktop
