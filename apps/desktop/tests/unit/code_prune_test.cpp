// The cache prune's code-layer step: which finished renders stay and which go, whole.
#include <gtest/gtest.h>

#include <fstream>

#include "code/code_prune.hpp"

namespace qm_desktop::code {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(CodePrune, UnusedRendersGoOnceOldOrPastTwoGigabytes) {
  const fs::path code = fs::path(QM_TEST_WORK_DIR) / "code-prune" / "code";
  fs::remove_all(code);
  const auto now = fs::file_time_type::clock::now();
  struct Render {
    const char* name;
    std::chrono::seconds age;
    std::uintmax_t bytes;  // of its frames (sparse: no room taken)
    bool done;
    bool stays;
  };
  const Render renders[] = {
      {"aaaaaaaaaaaaaaaa", 30 * 86'400s, 1000, true, true},          // the open project's
      {"bbbbbbbbbbbbbbbb", 30 * 86'400s, 1000, true, true},          // a library project's
      {"cccccccccccccccc", 3600s, 1000, true, true},                 // unused, an hour old
      {"dddddddddddddddd", 86'400s + 60s, 1000, true, false},        // unused, over a day
      {"eeeeeeeeeeeeeeee", 60s, 1'500'000'000, true, true},          // the newest big one stays
      {"ffffffffffffffff", 120s, 1'500'000'000, true, false},        // past 2 GB kept
      {"1111111111111111", 2 * 86'400s, 1000, false, false},  // no "done": the folder's time
      {"lib", 30 * 86'400s, 1000, false, true},
      {"preview", 30 * 86'400s, 1000, false, true},
      {"pictures", 30 * 86'400s, 1000, false, true},
      {"2222222222222222.part-77", 30 * 86'400s, 1000, false, true},
  };
  for (const Render& r : renders) {
    const fs::path folder = code / r.name;
    fs::create_directories(folder);
    std::ofstream(folder / "frames.webm").close();
    fs::resize_file(folder / "frames.webm", r.bytes);
    const fs::path marker = r.done ? folder / "done" : folder;
    if (r.done) std::ofstream(marker).close();
    fs::last_write_time(marker, now - r.age);
  }
  const std::uint64_t freed =
      prune_code_renders(code, {"aaaaaaaaaaaaaaaa"}, {"bbbbbbbbbbbbbbbb"}, now);
  std::uint64_t want = 0;
  for (const Render& r : renders) {
    EXPECT_EQ(fs::exists(code / r.name), r.stays) << r.name;
    if (!r.stays) want += r.bytes;
  }
  EXPECT_EQ(freed, want);
  EXPECT_EQ(prune_code_renders(code / "missing", {}, {}, now), 0u);
}

}  // namespace
}  // namespace qm_desktop::code
