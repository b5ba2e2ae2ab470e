#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "package_test_support.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/package.hpp"

namespace qm_package_crash_test {

namespace fs = std::filesystem;
namespace pkg = qm_library::package;
namespace rec = qm_core::rec;
using namespace qm_package_test;

// Two documents of clearly different sizes, large enough that a save takes a while to write.
Project document(const std::string& title, int media_count) {
  Project p = sample_project(title);
  for (int i = 0; i < media_count; ++i) {
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = "/home/someone/Videos/take-" + std::to_string(i) + ".mp4";
    m.duration = qm_core::Time::from_ms(1000 + i);
    p.media.push_back(m);
  }
  return p;
}

// Each round a child saves one of the two documents over and over, telling the parent through a
// pipe after each finished save, and is killed at a random moment. Whatever the moment,
// "project.json" is whole: the document before the round or the round's own, and the round's
// own once a save of it has finished. Half the rounds wait for that first finished save before
// the random delay, so both documents are seen however slow the machine is; the other half may
// land the kill inside the first replacement. A temporary left by the killed save is ignored by
// the reader and cleared by the next save.
TEST(PackageSaveCrash, SaverKilledAtRandomMomentsLeavesTheOldOrTheNewDocument) {
  ScratchDir dir;
  const fs::path package = dir / "Talk.quillmont";
  const Project a = document("A", 900);
  const Project b = document("B", 300);
  const std::string text_a = rec::to_text(a, rec::Style::pretty);
  const std::string text_b = rec::to_text(b, rec::Style::pretty);
  ASSERT_TRUE(pkg::save_project_package(package, a).has_value());

  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delay_us(0, 15000);
  int leftovers_seen = 0, as_a = 0, as_b = 0;
  std::string before = text_a;
  constexpr int rounds = 300;
  for (int round = 0; round < rounds; ++round) {
    const bool save_a = round % 4 < 2;  // both documents in waiting and in free rounds
    const bool wait_for_save = round % 2 == 0;
    int saved[2];
    ASSERT_EQ(::pipe(saved), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(saved[0]);
      for (;;) {
        if (pkg::save_project_package(package, save_a ? a : b).has_value())
          (void)!::write(saved[1], "s", 1);
      }
    }
    ::close(saved[1]);
    char note = 0;
    if (wait_for_save) {
      ASSERT_EQ(::read(saved[0], &note, 1), 1) << "round " << round;
    }
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself in round " << round;
    const bool finished = wait_for_save || ::read(saved[0], &note, 1) == 1;
    ::close(saved[0]);

    const std::string& own = save_a ? text_a : text_b;
    const std::string now = read_bytes(package / "project.json");
    if (finished) {
      ASSERT_EQ(now, own) << "round " << round << ": a finished save was lost";
    } else {
      ASSERT_TRUE(now == own || now == before)
          << "round " << round << ": " << now.size() << " bytes, neither document";
    }
    (now == text_a ? as_a : as_b) += 1;
    before = now;
    for (const auto& name : names_in(package))
      if (name != "project.json") ++leftovers_seen;

    if (round % 25 == 0) {
      auto opened = pkg::open_project_package(package);
      ASSERT_TRUE(opened.has_value()) << opened.error().message();
      EXPECT_TRUE(opened->project == a || opened->project == b);
    }
  }
  EXPECT_GE(as_a, rounds / 4);
  EXPECT_GE(as_b, rounds / 4);
  RecordProperty("leftover_temporaries", leftovers_seen);

  ASSERT_TRUE(pkg::save_project_package(package, b).has_value());
  EXPECT_EQ(names_in(package), (std::set<std::string>{"project.json"}));
  EXPECT_EQ(read_bytes(package / "project.json"), text_b);
}

// A save that must keep the unrepaired document, killed at random moments: the recovery copy
// is either not there yet (the next save makes it) or holds the original bytes exactly, never
// a torn copy that would then be kept for good.
TEST(PackageSaveCrash, KilledSaverNeverLeavesATornRecoveryCopy) {
  ScratchDir dir;
  const fs::path package = dir / "Talk.quillmont";
  const fs::path keep = package / "recovery" / "original-project.json";
  const std::string original = rec::to_text(document("Original", 900), rec::Style::pretty);
  Project repaired = document("Repaired", 300);
  repaired.metadata.recovery_notes = {"Recovered 1 overlapping graphics/audio clips."};

  std::mt19937 random(7);
  std::uniform_int_distribution<int> delay_us(0, 8000);
  int kept = 0;
  for (int round = 0; round < 150; ++round) {
    fs::remove_all(package / "recovery");
    write_bytes(package / "project.json", original);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (;;) (void)pkg::save_project_package(package, repaired);
    }
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ::kill(pid, SIGKILL);
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    if (fs::exists(keep)) {
      ASSERT_EQ(read_bytes(keep), original) << "round " << round;
      ++kept;
    }
  }
  EXPECT_GT(kept, 0);
  RecordProperty("rounds_with_a_copy", kept);
}

}  // namespace qm_package_crash_test
