#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <set>

#include "qm/core/rec/uuid.hpp"

namespace {

using qm_core::rec::Uuid;

TEST(UuidRandom, VersionFourIdsThatDoNotRepeat) {
  std::set<std::array<std::uint8_t, 16>> seen;
  for (int i = 0; i < 1000; ++i) {
    const Uuid u = Uuid::random();
    EXPECT_EQ(u.bytes[6] >> 4, 4);
    EXPECT_EQ(u.bytes[8] >> 6, 2);
    EXPECT_TRUE(seen.insert(u.bytes).second);
  }
}

// A child forked without exec must not hand out its parent's next ids.
TEST(UuidRandom, AForkedChildMakesIdsOfItsOwn) {
  (void)Uuid::random();  // the parent's generator, if any, is in use before the fork
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const Uuid u = Uuid::random();
    const bool ok = write(fds[1], u.bytes.data(), u.bytes.size()) == 16;
    _exit(ok ? 0 : 1);
  }
  close(fds[1]);
  const Uuid mine = Uuid::random();
  std::array<std::uint8_t, 16> child{};
  ASSERT_EQ(read(fds[0], child.data(), child.size()), 16);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_NE(child, mine.bytes);
}

}  // namespace
