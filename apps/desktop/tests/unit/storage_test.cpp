// The cache folder: usage as du counts it, pruning by age and to a limit oldest first (never the
// open project's media), clearing, and a move that survives being killed at any point.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "storage/cache_storage.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::run_child;
using testing::TempDir;

// Writes exactly `bytes` copies of `fill`, making the parent folders first and replacing a file
// already there. The exact size is what the usage and pruning sums rest on, and the default fill
// is why a 3-byte file is later expected to read "xxx".
void put(const fs::path& file, std::size_t bytes, char fill = 'x') {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << std::string(bytes, fill);
}

// Adds up one number per line. Blank lines are skipped because std::stoull throws on text without
// a number.
std::uint64_t sum_lines(const std::string& text) {
  std::uint64_t n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) n += std::stoull(line);
  return n;
}

// Bytes of the files under a folder as du counts them (apparent sizes), less the folders' own.
std::uint64_t du_files(const fs::path& dir) {
  // du prints the total, a tab and the path; std::stoull stops at the tab. That total includes the
  // folders' own sizes, the given folder's too, so find lists the same folders for them to be
  // taken off.
  const auto du = run_child({"du", "-s", "-b", "--apparent-size", dir.string()});
  const auto dirs = run_child({"find", dir.string(), "-type", "d", "-printf", "%s\n"});
  return std::stoull(du.out) - sum_lines(dirs.out);
}

// A file belongs to a project when its name up to the first dot is one of the project's media ids,
// so m2.flow.bin counts for m2. The counted files come to 61,655 bytes: 41,311 for m1, 14,999 for
// m2 and 5,345 that no project claims.
TEST(CacheStorage, UsageByKindAndByProjectEqualsWhatDuCounts) {
  TempDir dir;
  const fs::path root = dir.path() / "cache";
  put(root / "thumbs" / "m1.jpg", 1234);
  put(root / "thumbs" / "m1.peaks", 77);
  put(root / "thumbs" / "m2.jpg", 5000);
  put(root / "proxies" / "m1.mp4", 40'000);
  put(root / "flow" / "m2.flow.bin", 9'999);
  put(root / "mattes" / "deep" / "a.png", 3'333);
  put(root / "loose.log", 12);
  put(root / "WebKit" / "NetworkCache" / "x", 100'000);  // the web view's, never counted
  put(root / "code" / "pictures" / "p.png", 50'000);    // a mirror, never counted
  put(root / "code" / "job1" / "frames.webm", 2'000);
  const std::vector<storage::LibraryProject> projects = {
      {"One", "/p/One.quillmont", 5, {"m1"}, true},
      {"Two", "/p/Two.quillmont", 6, {"m2"}, false},
      {"Empty", "/p/Empty.quillmont", 7, {"m9"}, false}};
  const json u = storage::usage(root, 5'000'000'000ull, projects);

  std::uint64_t kinds = 0;
  for (const char* kind : {"thumbs", "proxies", "flow", "mattes"}) {
    EXPECT_EQ(u["by_kind"][kind], du_files(root / kind)) << kind;
    kinds += du_files(root / kind);
  }
  // The expected figure takes the mirror back out of what du sees: 52,000 - 50,000 = 2,000, the
  // one render under job1.
  EXPECT_EQ(u["by_kind"]["code"], du_files(root / "code") - du_files(root / "code" / "pictures"));
  EXPECT_EQ(u["by_kind"]["other"], 12u);
  EXPECT_EQ(u["total_bytes"],
            du_files(root) - du_files(root / "WebKit") - du_files(root / "code" / "pictures"));
  EXPECT_EQ(u["total_bytes"], kinds + 12 + 2'000);
  EXPECT_EQ(u["limit_bytes"], 5'000'000'000ull);
  ASSERT_EQ(u["projects"].size(), 2u);  // a project with no cache files is left out
  EXPECT_EQ(u["projects"][0]["title"], "One");
  EXPECT_EQ(u["projects"][0]["bytes"], 1234u + 77 + 40'000);
  EXPECT_EQ(u["projects"][1]["bytes"], 5000u + 9'999);
  // What is left over is the matte, the loose log and the render: 3,333 + 12 + 2,000 = 5,345. The
  // matte has a kind but no project, so this figure is not the same as by_kind's "other".
  EXPECT_EQ(u["other_bytes"],
            u["total_bytes"].get<std::uint64_t>() - (1234 + 77 + 40'000 + 5000 + 9'999));
}

// A limit is a count of 10^9 bytes after "gb-", with a plus sign allowed. An empty or half-numeric
// count gives no limit, just as "off" does, while a missing setting or one that isn't a string
// falls back to 10 GB.
TEST(CacheStorage, LimitsReadAsTheSettingSays) {
  const std::vector<std::pair<std::optional<json>, std::optional<std::uint64_t>>> rows = {
      {json("gb-5"), 5'000'000'000ull}, {json("gb-+2"), 2'000'000'000ull},
      {json("off"), std::nullopt},      {json("gb-"), std::nullopt},
      {json("gb-1x"), std::nullopt},    {std::nullopt, 10'000'000'000ull},
      {json(5), 10'000'000'000ull}};
  for (const auto& [setting, limit] : rows)
    EXPECT_EQ(storage::parse_limit(setting), limit) << (setting ? setting->dump() : "missing");
}

TEST(CacheStorage, PruningToALimitDeletesTheOldestFirstAndKeepsTheOpenProjectsMedia) {
  TempDir dir;
  const fs::path root = dir.path() / "cache";
  const auto now = fs::file_time_type::clock::now();
  // Oldest first: m-open's thumbnail is the oldest of all and must stay.
  const std::vector<std::pair<fs::path, int>> files = {
      {root / "thumbs" / "open.jpg", 50}, {root / "thumbs" / "a.jpg", 40},
      {root / "proxies" / "b.mp4", 30},   {root / "flow" / "c.bin", 20},
      {root / "thumbs" / "d.jpg", 10},    {root / "e.log", 5}};
  for (const auto& [path, hours_old] : files) {
    put(path, 1000);
    // The time is set after the write, since writing the file would stamp it with the present
    // again.
    fs::last_write_time(path, now - std::chrono::hours(hours_old));
  }
  EXPECT_EQ(storage::prune_to_limit(root, 6000, {"open"}), 0u);  // under the limit: nothing
  // The six files hold 6,000 bytes, so 3,000 must go: a.jpg, b.mp4 and c.bin, at 40, 30 and 20
  // hours. The open project's file is passed over but its bytes still count towards the total;
  // left out of it, only 2,000 would have to go.
  EXPECT_EQ(storage::prune_to_limit(root, 3000, {"open"}), 3000u);
  for (const auto& [path, hours_old] : files)
    EXPECT_EQ(fs::exists(path), hours_old == 50 || hours_old <= 10) << path;
  // The limit can't be met here: d.jpg and e.log go, and the open project's 1,000 bytes stay above
  // it.
  EXPECT_EQ(storage::prune_to_limit(root, 0, {"open"}), 2000u);
  EXPECT_TRUE(fs::exists(root / "thumbs" / "open.jpg"));
}

// Days become seconds: 7 × 86,400 = 604,800. Zero days is a real rule, distinct from no rule at
// all, and a missing or non-string setting means 30 days.
TEST(CacheStorage, TheAgeSettingReadsDaysAndOtherwiseHasNoRule) {
  const std::vector<std::pair<std::optional<json>, std::optional<std::uint64_t>>> rows = {
      {json("days-7"), 604'800ull},  {json("days-+2"), 172'800ull},   {json("days-0"), 0ull},
      {json("days-"), std::nullopt}, {json("days-3x"), std::nullopt}, {json("off"), std::nullopt},
      {json("gb-5"), std::nullopt},  {std::nullopt, 2'592'000ull},    {json(7), 2'592'000ull}};
  for (const auto& [setting, age] : rows)
    EXPECT_EQ(storage::parse_age(setting), age) << (setting ? setting->dump() : "missing");
}

TEST(CacheStorage, PruningByAgeDeletesOnlyWhatTheOpenProjectDoesntUseAndIsOlderThanTheRule) {
  TempDir dir;
  const fs::path root = dir.path() / "cache";
  const auto now = fs::file_time_type::clock::now();
  struct File {
    fs::path path;
    std::chrono::hours age;
    bool gone_after_a_week;
  };
  const std::vector<File> files = {
      {root / "thumbs" / "old.jpg", std::chrono::hours(24 * 8), true},
      {root / "proxies" / "old.mp4", std::chrono::hours(24 * 40), true},
      {root / "stray.log", std::chrono::hours(24 * 9), true},  // no media key: a candidate too
      {root / "thumbs" / "open.jpg", std::chrono::hours(24 * 400),
       false},  // the open project's, however old
      {root / "flow" / "open.bin", std::chrono::hours(24 * 400), false},
      {root / "proxies" / "recent.mp4", std::chrono::hours(24 * 6), false},
      {root / "code" / "job1" / "frame.png", std::chrono::hours(24 * 50),
       false},  // renders have their own rule
      {root / "thumbs" / "later.jpg", -std::chrono::hours(48),
       false},  // in the future: never too old
  };
  for (const auto& f : files) {
    put(f.path, 100);
    fs::last_write_time(f.path, now - f.age);
  }
  // The same `now` dates the files and judges them, so the ages are exact however slowly the test
  // runs. Three files of 100 bytes are past the week.
  EXPECT_EQ(storage::prune_by_age(root, 604'800, {"open"}, now), 300u);
  for (const auto& f : files) EXPECT_EQ(fs::exists(f.path), !f.gone_after_a_week) << f.path;
  // With 0 days, every candidate older than now goes; the open project's and the future one stay.
  EXPECT_EQ(storage::prune_by_age(root, 0, {"open"}, now), 100u);
  EXPECT_FALSE(fs::exists(root / "proxies" / "recent.mp4"));
  EXPECT_TRUE(fs::exists(root / "thumbs" / "open.jpg"));
  EXPECT_TRUE(fs::exists(root / "thumbs" / "later.jpg"));
}

// The return value is the bytes deleted: 10 + 20 for the two files of "a", then nothing for an id
// without files. Without a set of ids the rest of the cache goes, which is b.jpg's 40 bytes, but
// not the mirror's 80.
TEST(CacheStorage, ClearingAProjectTakesOnlyItsMedia) {
  TempDir dir;
  const fs::path root = dir.path() / "cache";
  put(root / "thumbs" / "a.jpg", 10);
  put(root / "proxies" / "a.mp4", 20);
  put(root / "thumbs" / "b.jpg", 40);
  put(root / "code" / "pictures" / "p.png", 80);
  EXPECT_EQ(storage::clear(root, std::set<std::string>{"a"}), 30u);
  EXPECT_EQ(storage::clear(root, std::set<std::string>{"zzz"}), 0u);
  EXPECT_EQ(storage::clear(root, std::nullopt), 40u);
  EXPECT_TRUE(fs::exists(root / "code" / "pictures" / "p.png"));
}

// Maps each file's path relative to the root to its bytes, so two folders can be compared in one
// step. A missing root gives an empty map, which lets a target be read before it was made, and
// empty folders left behind don't show.
std::map<std::string, std::string> contents(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      out[e.path().lexically_relative(root).string()] =
          std::string(std::istreambuf_iterator<char>(in), {});
    }
  return out;
}

TEST(CacheStorage, AMoveKilledAtAnyPointLosesNoFileAndTheNextStartFinishesIt) {
  // A fixed seed gives the same file counts to kill at on each run, though where the copy really
  // stops still depends on timing.
  std::mt19937 random(33121);
  int killed_mid_copy = 0;
  for (int round = 0; round < 10; ++round) {
    TempDir dir;
    const fs::path old_cache = dir.path() / "old";
    const fs::path target = dir.path() / "big" / "Quillmont Cache";
    const storage::Folders folders{old_cache, old_cache, dir.path() / "data"};
    std::map<std::string, std::string> original;
    for (int i = 0; i < 400; ++i) {
      const std::string rel = (i % 3 == 0   ? "thumbs/"
                               : i % 3 == 1 ? "proxies/"
                                            : "flow/") +
                              std::to_string(i) + ".bin";
      // Each file has its own length, and the letter changes from one to the next, so a cut-short
      // or swapped copy can't pass for the original. File 27, for instance, is thumbs/27.bin with
      // 16,411 times 'b'.
      const std::string bytes(16'384 + static_cast<std::size_t>(i),
                              static_cast<char>('a' + i % 26));
      // Called just to make the parent folder; the next line writes the real bytes.
      put(old_cache / rel, 0);
      std::ofstream(old_cache / rel, std::ios::binary) << bytes;
      original[rel] = bytes;
    }
    put(old_cache / "WebKit" / "keep", 3);

    // The move runs in a process of its own so that SIGKILL can stop it with no cleanup. The child
    // leaves through _exit, which skips destructors and exit handlers: a normal return would run
    // the rest of the test twice and delete the temporary folder under the parent.
    const pid_t child = ::fork();
    if (child == 0) {
      const std::atomic<bool> stop{false};
      const auto moved = storage::move_cache(folders, target, stop, nullptr);
      ::_exit(moved ? 0 : 1);
    }
    // Killed once the copy has carried over a chosen number of files (round 0: at once; the
    // last round lets the move finish).
    const std::size_t after_files = round == 0 ? 0 : static_cast<std::size_t>(random() % 400);
    int status = 0;
    if (round != 9) {
      // Counts the files in the target while the child is still writing there. The error codes
      // keep a folder that isn't there yet, or changes during the walk, from throwing; the count
      // so far is returned.
      const auto copied = [&] {
        std::size_t n = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(target, ec), end; !ec && it != end;
             it.increment(ec))
          n += it->is_regular_file(ec) ? 1 : 0;
        return n;
      };
      bool ended = false;
      // The child may end before the count is reached, so each turn also asks whether it has,
      // without blocking. If it has, it is already reaped and its pid must not be signalled.
      // Otherwise the blocking wait after the kill makes sure nothing is still writing when the
      // folders are read.
      while (copied() < after_files && !(ended = ::waitpid(child, &status, WNOHANG) == child))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
      }
    } else {
      ::waitpid(child, &status, 0);
    }

    // Wherever it stopped, each file is whole in the old folder or the new one.
    const auto in_old = contents(old_cache);
    const auto in_new = contents(target);
    // Counts a round where some but not all of the 400 files had reached the target, a partly
    // written one included.
    killed_mid_copy += !in_new.empty() && in_new.size() < original.size();
    // A broken copy in the target is fine as long as the original is still whole, so an original
    // may go only after its copy is complete.
    for (const auto& [rel, bytes] : original) {
      const bool whole_old = in_old.contains(rel) && in_old.at(rel) == bytes;
      const bool whole_new = in_new.contains(rel) && in_new.at(rel) == bytes;
      EXPECT_TRUE(whole_old || whole_new) << "round " << round << ": " << rel;
    }

    // The next start: the cache it opens is whatever was remembered, then the move is finished.
    const storage::Folders at_start{storage::next_cache_folder(folders), old_cache, folders.data};
    storage::finish_cache_move(at_start);
    const bool started = fs::exists(target);  // killed before the target was made: no move
    if (!started) {
      // The extra one is WebKit/keep: 401 files, none of them touched.
      EXPECT_EQ(contents(old_cache).size(), original.size() + 1) << "round " << round;
      continue;
    }
    if (storage::next_cache_folder(folders) != target) {
      // Killed before the journal was written: the move never began and the cache stays.
      EXPECT_EQ(contents(old_cache).size(), original.size() + 1) << "round " << round;
      continue;
    }
    auto moved = contents(target);
    // Equality also rules out leftovers, such as a partial or temporary file beside the 400. The
    // old folder keeps just the web view's file, which a move doesn't carry over.
    EXPECT_EQ(moved, original) << "round " << round << " killed after " << after_files << " files";
    EXPECT_EQ(contents(old_cache), (std::map<std::string, std::string>{{"WebKit/keep", "xxx"}}));
    EXPECT_FALSE(fs::exists(folders.data / "cache-move-pending.json"));
    EXPECT_FALSE(fs::exists(folders.data / "cache-move-old.json"));
  }
  // Guards the test itself: if nearly every kill landed before or after the copying, the checks
  // above would pass without having tried an interrupted copy.
  EXPECT_GE(killed_mid_copy, 3);
}

// The stop flag is set before the move begins, so the cancel needs no second thread or timing.
// Afterwards the next start's folder is still the old one, and a null "next" says no change is
// waiting.
TEST(CacheStorage, ACancelledMoveDeletesThePartialCopyAndRemembersNothing) {
  TempDir dir;
  const fs::path old_cache = dir.path() / "old";
  const storage::Folders folders{old_cache, old_cache, dir.path() / "data"};
  put(old_cache / "thumbs" / "a.jpg", 10);
  const std::atomic<bool> stop{true};
  const auto moved = storage::move_cache(folders, dir.path() / "new", stop, nullptr);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "cancelled");
  EXPECT_FALSE(fs::exists(dir.path() / "new"));
  EXPECT_EQ(storage::next_cache_folder(folders), old_cache);
  EXPECT_TRUE(storage::cache_location(folders)["next"].is_null());
  EXPECT_TRUE(fs::exists(old_cache / "thumbs" / "a.jpg"));
}

}  // namespace
}  // namespace qm_desktop
