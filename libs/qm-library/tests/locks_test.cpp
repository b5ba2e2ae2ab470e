/*
 * Checks that one project package has at most one lock holder at a time, within a process and
 * between processes, and that others can learn who holds it. LockPlace gives each test that takes
 * a lock its own lock folder and project, while held and acquired sort the result of acquire_lock
 * into its outcomes. The returned value contains the guard, so a test keeps the lock for as long
 * as that value stays in scope. The JSON note beside the lock only describes the holder: it
 * outlives the lock, and damaging it does not release the lock.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "package_test_support.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/assets/locks.hpp"
#include "qm/library/package/data_dir.hpp"

namespace qm_locks_test {

namespace fs = std::filesystem;
namespace assets = qm_library::assets;
namespace rec = qm_core::rec;
using namespace qm_package_test;

// dir is declared first because the other members are built from it. Only the project folder is
// created; the lock folder is left missing so that a test can show when it appears.
struct LockPlace {
  ScratchDir dir;
  fs::path locks = dir / "data" / "Locks";
  fs::path project = dir / "Talk.quillmont";
  LockPlace() { fs::create_directories(project); }
  // fs::canonical throws for a path that does not exist, so the project folder must still be there
  // when this is called.
  std::string canonical() const { return fs::canonical(project).string(); }
  fs::path note() const { return locks / (assets::lock_key(project) + ".json"); }
};

// The pointer aims into r and is good only as long as r lives. Null covers both an error and an
// acquired lock.
const assets::Held* held(const std::expected<assets::LockOutcome, assets::LockError>& r) {
  return r ? std::get_if<assets::Held>(&*r) : nullptr;
}
bool acquired(const std::expected<assets::LockOutcome, assets::LockError>& r) {
  return r && std::holds_alternative<assets::Acquired>(*r);
}

TEST(Locks, SecondTakerInThisProcessIsToldWhoHoldsIt) {
  LockPlace at;
  const auto me = static_cast<std::uint32_t>(::getpid());
  {
    auto first = assets::acquire_lock(at.locks, at.project, "desktop session 1");
    ASSERT_TRUE(acquired(first)) << (first ? "held" : first.error().message());
    EXPECT_EQ(std::get<assets::Acquired>(*first).guard.path(), fs::canonical(at.project));
    // The note: compact, keys in order, no line break.
    EXPECT_EQ(read_bytes(at.note()), R"({"who":"desktop session 1","pid":)" + std::to_string(me) +
                                         R"(,"path":")" + at.canonical() + "\"}");

    // A refusal is a normal value and not an error: the outcome carries the first taker's label,
    // pid and path.
    auto second = assets::acquire_lock(at.locks, at.project, "agent");
    ASSERT_NE(held(second), nullptr);
    const assets::Holder expected{"desktop session 1", me, at.canonical()};
    EXPECT_EQ(held(second)->holder, expected);
    EXPECT_EQ(held(second)->path, fs::canonical(at.project));
    EXPECT_EQ(assets::lock_holder(at.locks, at.project), expected);
  }
  // Dropping the guard frees it; the note stays and is overwritten by the next taker.
  EXPECT_EQ(assets::lock_holder(at.locks, at.project), std::nullopt);
  // So a note on disk does not mean the lock is taken; lock_holder has just answered nullopt with
  // this file present.
  EXPECT_TRUE(fs::exists(at.note()));
  auto next = assets::acquire_lock(at.locks, at.project, "agent");
  ASSERT_TRUE(acquired(next));
  EXPECT_EQ(assets::lock_holder(at.locks, at.project)->who, "agent");
}

TEST(Locks, HolderInAnotherProcessIsSeenAndItsDeathFreesTheLock) {
  LockPlace at;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto r = assets::acquire_lock(at.locks, at.project, "tool server");
    // The child reports by one byte, because a failed gtest assertion in a forked process would
    // not reach the parent's results.
    const char ok = acquired(r) ? 'y' : 'n';
    (void)::write(ready[1], &ok, 1);
    // r stays in scope here, so the child holds the lock until it is killed, and it can't return
    // into the test runner as a second copy.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char ok = 0;
  // This blocks until the child has tried to take the lock. With the parent's write end closed, a
  // child that died early gives 0 bytes instead of a hang.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(ok, 'y');

  const assets::Holder child{"tool server", static_cast<std::uint32_t>(pid), at.canonical()};
  auto mine = assets::acquire_lock(at.locks, at.project, "desktop");
  ASSERT_NE(held(mine), nullptr);
  EXPECT_EQ(held(mine)->holder, child);
  EXPECT_EQ(assets::lock_holder(at.locks, at.project), child);

  ::kill(pid, SIGKILL);
  // kill only sends the signal. Waiting for the exit makes sure the child is gone before the lock
  // is asked about again.
  ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
  EXPECT_EQ(assets::lock_holder(at.locks, at.project), std::nullopt);
  auto after = assets::acquire_lock(at.locks, at.project, "desktop");
  ASSERT_TRUE(acquired(after));
  EXPECT_EQ(assets::lock_holder(at.locks, at.project),
            (assets::Holder{"desktop", static_cast<std::uint32_t>(::getpid()), at.canonical()}));
}

TEST(Locks, OnePackageThroughALinkOrARelativePathIsOneLock) {
  LockPlace at;
  const fs::path link = at.dir / "link.quillmont";
  fs::create_directory_symlink(at.project, link);
  const fs::path relative = fs::relative(at.project, fs::current_path());
  // The system can only resolve "sub/.." when sub exists, which is why the folder is made on the
  // next line before the path is used.
  const fs::path dotted = at.dir / "." / "sub" / ".." / "Talk.quillmont";
  fs::create_directories(at.dir / "sub");
  ASSERT_TRUE(relative.is_relative());

  auto guard = assets::acquire_lock(at.locks, at.project, "first");
  ASSERT_TRUE(acquired(guard));
  for (const fs::path& other : {link, relative, dotted}) {
    EXPECT_EQ(assets::lock_key(other), assets::lock_key(at.project)) << other;
    auto again = assets::acquire_lock(at.locks, other, "second");
    ASSERT_NE(held(again), nullptr) << other;
    EXPECT_EQ(held(again)->holder.who, "first");
  }
  // One lock file and one note. A spelling with a key of its own would have left further files
  // here.
  EXPECT_EQ(std::distance(fs::directory_iterator(at.locks), fs::directory_iterator()), 2);
}

TEST(Locks, PathThatDoesNotExistIsKeyedByItsTextAsGiven) {
  LockPlace at;
  // While the folder is missing, the key comes from this relative text. Once it exists, the path
  // resolves to its canonical form, so the same argument gives another key.
  const fs::path later = fs::relative(at.dir / "Later.quillmont", fs::current_path());
  const std::string before = assets::lock_key(later);
  fs::create_directories(at.dir / "Later.quillmont");
  EXPECT_NE(assets::lock_key(later), before);
  // FNV-1a 64 of the text, 16 hex digits.
  EXPECT_EQ(assets::lock_key("/no/such/place"), [] {
    std::uint64_t h = 0xcbf29ce484222325u;
    // unsigned char keeps bytes above 127 from being sign-extended before the xor. FNV-1a xors
    // first and multiplies after; the other order gives different hashes.
    for (unsigned char c : std::string("/no/such/place")) h = (h ^ c) * 0x100000001b3u;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return std::string(hex);
  }());
  EXPECT_EQ(assets::lock_key("").size(), 16u);
}

TEST(Locks, HolderNoteThatDoesNotReadIsAnotherSession) {
  LockPlace at;
  auto guard = assets::acquire_lock(at.locks, at.project, "first");
  ASSERT_TRUE(acquired(guard));
  struct Case {
    const char* what;
    const char* note;  // null: the note is deleted
    // What lock_holder should answer. With nullopt, acquire_lock is expected to name a substitute
    // holder instead.
    std::optional<assets::Holder> read;
  };
  const std::string path = at.canonical();
  const Case cases[] = {
      {"deleted", nullptr, std::nullopt},
      {"missing pid", R"({"who":"x","path":"/p"})", std::nullopt},
      {"a key twice", R"({"who":"x","who":"y","pid":1,"path":"/p"})", std::nullopt},
      {"not JSON", "garbage", std::nullopt},
      {"an array of the three values", R"(["x",7,"/p"])", assets::Holder{"x", 7, "/p"}},
  };
  // guard stays alive through the loop, so only the note changes and each attempt must still be
  // refused.
  for (const Case& c : cases) {
    if (c.note)
      write_bytes(at.note(), c.note);
    else
      fs::remove(at.note());
    auto again = assets::acquire_lock(at.locks, at.project, "second");
    ASSERT_NE(held(again), nullptr) << c.what;
    // The substitute has pid 0 and the canonical path. lock_holder returns nullopt for the same
    // note, so its nullopt alone does not prove that the lock is free.
    EXPECT_EQ(held(again)->holder,
              c.read.value_or(assets::Holder{"another agent session", 0, path}))
        << c.what;
    EXPECT_EQ(assets::lock_holder(at.locks, at.project), c.read) << c.what;
  }
}

TEST(Locks, AskingAboutANeverLockedPathCreatesNothing) {
  LockPlace at;
  EXPECT_EQ(assets::lock_holder(at.locks, at.project), std::nullopt);
  EXPECT_FALSE(fs::exists(at.locks));
}

TEST(Locks, LockFolderThatCannotBeMadeIsALockError) {
  LockPlace at;
  // A plain file takes the place of the parent folder, so creating data/Locks beneath it must
  // fail.
  write_bytes(at.dir / "data", "a file where the folder should be");
  auto r = assets::acquire_lock(at.locks, at.project, "x");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().lock_file.parent_path(), at.locks);
  EXPECT_EQ(r.error().lock_file.extension(), ".lock");
}

TEST(Locks, LocksFolderIsInTheDataFolder) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied at once, because a later setenv may invalidate the pointer from getenv. After that,
  // saved is only compared with null, to tell an unset variable from an empty one.
  const std::string keep = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
  EXPECT_EQ(qm_library::data_dir(), fs::path("/xdg/data/app.quillmont"));
  EXPECT_EQ(assets::locks_dir(), fs::path("/xdg/data/app.quillmont/Locks"));
  ::setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
  // The fallback folder depends on the machine, so only its last part is checked, and that it was
  // not built from the relative value.
  EXPECT_EQ(qm_library::data_dir().filename(), "app.quillmont");
  EXPECT_NE(qm_library::data_dir(), fs::path("relative/data/app.quillmont"));
  if (saved)
    ::setenv("XDG_DATA_HOME", keep.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace qm_locks_test
