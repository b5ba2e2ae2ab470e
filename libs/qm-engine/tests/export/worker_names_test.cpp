// The engine's worker threads carry their names while they work.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "encode/media_tools.hpp"
#include "encode/thread_names.hpp"
#include "qm/engine/code/code_frame_cache.hpp"
#include "qm/engine/export/entry_steps.hpp"
#include "qm/engine/thread_name.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::export_ {
namespace {

using namespace qm_engine::scene::testing;
using qm_engine::testing::thread_names;
using qm_engine::testing::until_named;
namespace tools = qm_engine::encode::testing;
namespace fs = std::filesystem;

TEST(WorkerNames, LongNamesKeepTheirFirstFifteenBytes) {
  std::string shown;
  std::thread([&] {
    name_this_thread("qm-export-media-check");
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    shown = name;
  }).join();
  EXPECT_EQ(shown, "qm-export-media");
}

// The check of a file is held in its open: the file is a pipe with no writer yet.
TEST(WorkerNames, TheMediaCheckIsNamedWhileItReadsAFile) {
  const fs::path dir = tools::scratch_dir();
  const fs::path pipe = dir / "held.mp4";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  Project p = qm_core::model::project::new_project("t");
  const auto media = add_media(p, pipe.native(), 2, 2, ms(1000));
  add_video(p, media, clip::TrackKind::Screen, 0, ms(0), ms(1000));
  const Range first{0, 1'000'000};
  const std::size_t before = thread_names().count("qm-export-media");
  std::vector<std::string> unreadable{"not yet"};
  std::thread check([&] { unreadable = check_media(p, std::span<const Range>(&first, 1)); });
  until_named("qm-export-media", before + 1);
  // Let the check through: a writer opens the pipe and gives it a byte.
  const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
  check.join();
  EXPECT_TRUE(unreadable.empty());
}

// The two code-layer frame workers wait for jobs once the frames are first asked for.
TEST(WorkerNames, TheCodeFrameWorkersStartWithTheFramesAndAreNamed) {
  EXPECT_FALSE(qm_engine::code::code_frame("no such frame"));
  until_named("qm-code-frames-", 2);
  EXPECT_EQ(thread_names().count("qm-code-frames-"), 2u);
}

}  // namespace
}  // namespace qm_engine::export_
