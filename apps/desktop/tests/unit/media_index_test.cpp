// The media index queue: what it takes, and that a program killed while it describes footage
// leaves only whole descriptions behind, the rest described by the next run.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "services/media_index.hpp"
#include "qm/core/folders.hpp"
#include "qm/mcp/tools/footage/footage_index.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

extern char** environ;

namespace qm_desktop {
namespace {

using nlohmann::json;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;
using testing::TestApp;
namespace fs = std::filesystem;

MediaRef item(MediaKind kind, std::string path) {
  MediaRef m;
  m.id = qm_core::MediaId::random();
  m.kind = kind;
  m.path = std::move(path);
  m.duration = qm_core::Time{2'000'000};
  return m;
}

void make_clips(const fs::path& dir, int n) {
  fs::create_directories(dir);
  for (int i = 0; i < n; ++i) {
    const std::string out = (dir / ("clip" + std::to_string(i) + ".mp4")).string();
    ASSERT_EQ(
        testing::run_child({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=size=320x240:rate=25:duration=" + std::to_string(2 + i % 3),
                            "-pix_fmt", "yuv420p", out})
            .status,
        0);
  }
}

std::vector<std::string> clip_paths(const fs::path& dir, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back((dir / ("clip" + std::to_string(i) + ".mp4")).string());
  return out;
}

// Stops the worker and waits until it has ended.
void settle(app::App& app) {
  app.media_index().reset();
  EXPECT_TRUE(testing::eventually("the index's worker to end",
                                  [&] { return !app.media_index().worker_alive(); }));
}

TEST(MediaIndex, QueuesEachPictureOrVideoOnceAndNeverSound) {
  TestApp t;
  // Playing keeps the worker waiting, so the queue can be read.
  services::preview_playing().store(true);
  const auto video = item(MediaKind::video, "/nowhere/a.mp4");
  const auto picture = item(MediaKind::image, "/nowhere/b.png");
  const auto sound = item(MediaKind::audio, "/nowhere/c.wav");
  t.app->media_index().enqueue(*t.app, {video, sound, video});
  t.app->media_index().enqueue(*t.app, {picture, video});
  EXPECT_EQ(t.app->media_index().waiting(), 2u);
  EXPECT_TRUE(t.app->media_index().worker_alive());
  // A reset empties it and ends the worker at its next check.
  settle(*t.app);
  EXPECT_EQ(t.app->media_index().waiting(), 0u);
  EXPECT_FALSE(t.app->media_index().worker_alive());
  services::preview_playing().store(false);

  // Switched off by the environment, even with an empty value.
  ::setenv("QM_NO_MEDIA_INDEX", "", 1);
  t.app->media_index().enqueue(*t.app, {video});
  ::unsetenv("QM_NO_MEDIA_INDEX");
  EXPECT_EQ(t.app->media_index().waiting(), 0u);
  EXPECT_FALSE(t.app->media_index().worker_alive());
}

// Held while an export runs, the index takes nothing from its queue; let go, it goes on.
TEST(MediaIndex, AHeldIndexWaitsWithItsQueueAndGoesOnOnceLetGo) {
  TestApp t;
  auto& index = t.app->media_index();
  index.hold(true);
  index.enqueue(
      *t.app, {item(MediaKind::video, "/nowhere/a.mp4"), item(MediaKind::image, "/nowhere/b.png")});
  EXPECT_TRUE(index.worker_alive());
  EXPECT_EQ(index.waiting(), 2u);
  index.hold(false);
  EXPECT_TRUE(testing::eventually("the queue taken", [&] { return index.waiting() == 0; }));
  EXPECT_TRUE(
      testing::eventually("the index's worker to end", [&] { return !index.worker_alive(); }));
}

// Run by KilledWhileIndexingLeavesWholeDescriptions in a process of its own.
TEST(MediaIndexChild, IndexesUntilKilled) {
  const char* dir = std::getenv("QM_INDEX_CHILD");
  if (!dir) GTEST_SKIP() << "run by MediaIndex.KilledWhileIndexingLeavesWholeDescriptions";
  ::setenv("XDG_CACHE_HOME", (fs::path(dir) / "cache").c_str(), 1);
  TestApp t;
  t.ok("project_new", {{"title", "Index"}});
  t.ok("media_import_files", {{"paths", clip_paths(fs::path(dir) / "clips", 6)}});
  std::ofstream(fs::path(dir) / "imported") << "yes";
  for (;;) ::pause();  // until killed
}

TEST(MediaIndex, KilledWhileIndexingLeavesWholeDescriptions) {
  TestApp t;
  const fs::path root = t.dir.path() / "index";
  make_clips(root / "clips", 6);
  const fs::path described = root / "cache" / "app.quillmont" / "media-describe";
  const auto descriptions = [&] {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(described, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".json") out.push_back(it->path());
    return out;
  };

  std::string env = "QM_INDEX_CHILD=" + root.string();
  std::vector<std::string> strings = {QM_TEST_BINARY, "--gtest_filter=MediaIndexChild.*"};
  std::vector<char*> args;
  for (auto& s : strings) args.push_back(s.data());
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(env.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, QM_TEST_BINARY, nullptr, nullptr, args.data(), envp.data()), 0);
  // Killed as soon as the first description is written: the worker is in the middle of the rest.
  EXPECT_TRUE(testing::eventually("the child's first description",
                                  [&] { return !descriptions().empty(); }));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
  ASSERT_TRUE(fs::exists(root / "imported"));
  const auto after_kill = descriptions().size();
  EXPECT_GE(after_kill, 1u);
  EXPECT_LT(after_kill, 6u) << "the kill came after the index was done";

  // Whatever is under a final name is a whole description; the next run does the rest.
  ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  std::vector<MediaRef> items;
  for (const auto& p : clip_paths(root / "clips", 6)) {
    MediaRef m = item(MediaKind::video, p);
    m.duration = std::nullopt;
    items.push_back(m);
  }
  std::size_t whole = 0;
  for (const auto& m : items) whole += qm_mcp::footage::footage_is_described(m) ? 1 : 0;
  EXPECT_EQ(whole, after_kill);
  t.ok("project_new", {{"title", "Index again"}});
  t.ok("media_import_files", {{"paths", clip_paths(root / "clips", 6)}});
  EXPECT_TRUE(testing::eventually(
      "the index's worker to end", [&] { return !t.app->media_index().worker_alive(); },
      std::chrono::minutes(4)));
  for (const auto& m : items) EXPECT_TRUE(qm_mcp::footage::footage_is_described(m)) << m.path;
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace qm_desktop
