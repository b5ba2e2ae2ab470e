// Background jobs: many started and cancelled at random leave no thread and no file behind,
// each job's reports arrive in the order it made them, and a job can start the next one.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "jobs/jobs.hpp"
#include "jobs/pending_file.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Linux lists one entry per live thread of this process here, the caller included, so only a
// comparison of two counts means anything.
std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The comparison adds 0 or 1 per entry: true counts the temporary files, false counts the rest.
// Subfolders are not entered.
std::size_t file_count(const fs::path& dir, bool pending) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += jobs::is_pending_name(e.path()) == pending;
  return n;
}

// Steps count up from 0, and the closing report, finished or cancelled, carries the next number
// with last set.
struct Report {
  int step;
  bool last;
};

TEST(BackgroundJobs, FiftyStartedAndCancelledAtRandomLeaveNoThreadOrFileAndReportInOrder) {
  testing::TempDir dir;
  const std::size_t threads_before = thread_count();
  // Guards the three containers below. They are declared outside the registry's block, so they
  // outlive the job threads that write to them.
  std::mutex mutex;
  std::map<jobs::JobId, std::vector<Report>> reports;
  std::set<jobs::JobId> completed;
  std::set<jobs::JobId> cancelled;
  // The fixed seed repeats the same step counts and choices on each run; only the thread timing
  // varies.
  std::mt19937 random(51);
  {
    jobs::Jobs registry;
    std::vector<jobs::JobId> ids;
    for (int i = 0; i < 50; ++i) {
      const int steps = 5 + static_cast<int>(random() % 20);
      const fs::path out = dir.path() / ("job-" + std::to_string(i) + ".bin");
      // The step count and path are copied because they belong to one turn of the loop, while the
      // job may run long after it.
      ids.push_back(registry.start("qm-test-job", [&, steps, out](jobs::JobContext& job) {
        jobs::PendingFile file(out);
        std::ofstream stream(file.temp_path(), std::ios::binary);
        for (int step = 0; step < steps; ++step) {
          // Cancelling is cooperative and looked at once per step, before writing. A job cancelled
          // after its last look still completes, so each job ends in one set or the other.
          // Returning here without a commit lets the pending file clean up after itself.
          if (job.cancelled()) {
            std::lock_guard lock(mutex);
            reports[job.id()].push_back({step, true});
            cancelled.insert(job.id());
            return;
          }
          stream << std::string(4096, static_cast<char>('a' + step % 26));
          stream.flush();
          {
            std::lock_guard lock(mutex);
            reports[job.id()].push_back({step, false});
          }
          std::this_thread::sleep_for(1ms);
        }
        // The stream is closed first so that its buffered bytes are in the temporary file before
        // the commit.
        stream.close();
        ASSERT_TRUE(file.commit());
        std::lock_guard lock(mutex);
        reports[job.id()].push_back({steps, true});
        completed.insert(job.id());
      }));
      // Cancel a random earlier job now and then, some of them already finished.
      if (random() % 2 == 0) registry.cancel(ids[random() % ids.size()]);
      // The short pauses let some jobs finish while others are still being started, which gives
      // the cancels a mix of both.
      if (random() % 5 == 0) std::this_thread::sleep_for(2ms);
    }
    for (int i = 0; i < 15; ++i) registry.cancel(ids[random() % ids.size()]);
    registry.wait_idle();
    EXPECT_EQ(registry.running_count(), 0u);
    // Once everything is idle, a cancel finds nothing to stop and answers false.
    EXPECT_FALSE(registry.cancel(ids.front()));
    std::set<jobs::JobId> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), 50u);
  }
  EXPECT_EQ(thread_count(), threads_before);
  EXPECT_EQ(completed.size() + cancelled.size(), 50u);
  EXPECT_GT(cancelled.size(), 0u);
  EXPECT_GT(completed.size(), 0u);
  // One committed file per completed job, and none from the cancelled ones.
  EXPECT_EQ(file_count(dir.path(), false), completed.size());
  EXPECT_EQ(file_count(dir.path(), true), 0u);
  for (const auto& [id, list] : reports) {
    ASSERT_FALSE(list.empty());
    for (std::size_t i = 0; i < list.size(); ++i) {
      // A job cancelled at its check for step 3 has the reports 0, 1, 2 and 3, with only the last
      // one marked; a gap or a swap would break the match with the index.
      EXPECT_EQ(list[i].step, static_cast<int>(i)) << "job " << id;
      EXPECT_EQ(list[i].last, i + 1 == list.size()) << "job " << id;
    }
  }
}

TEST(BackgroundJobs, AJobStartsTheNextAndTheRegistryJoinsBothWhenItGoes) {
  const std::size_t threads_before = thread_count();
  std::atomic<int> ran{0};
  {
    jobs::Jobs registry;
    registry.start("qm-first", [&](jobs::JobContext&) {
      ++ran;
      registry.start("qm-second", [&](jobs::JobContext& second) {
        std::mutex m;
        std::condition_variable_any cancelled;
        std::unique_lock hold(m);
        // The predicate never turns true, so only a stop request through the token ends this wait.
        cancelled.wait(hold, second.stop_token(), [] { return false; });
        ++ran;
      });
    });
    ASSERT_TRUE(testing::eventually("the first job to end and the second to run", [&] {
      return registry.running_count() == 1 && ran.load() == 1;
    }));
  }  // the second waits for its cancel: the registry's end gives it
  // The second increment comes after the wait, so 2 shows that the job ran to its end before the
  // registry was gone.
  EXPECT_EQ(ran.load(), 2);
  EXPECT_EQ(thread_count(), threads_before);
}

TEST(BackgroundJobs, AnUnfinishedPendingFileLeavesTheEarlierFileAsItWas) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "keep.txt";
  std::ofstream(target) << "earlier";
  {
    jobs::PendingFile file(target);
    // The unnamed stream closes at the end of this statement, so the half-written text is on disk
    // when the pending file goes away uncommitted.
    std::ofstream(file.temp_path()) << "half";
  }
  std::ifstream in(target);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "earlier");
  EXPECT_EQ(file_count(dir.path(), true), 0u);
}

}  // namespace
}  // namespace qm_desktop
