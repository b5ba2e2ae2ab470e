// An export's work runs below the priority of the thread that asked for it, so the threads that
// answer meanwhile find a processor; the asking thread itself keeps its priority.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "encode/media_tools.hpp"
#include "export/export_thread.hpp"
#include "qm/engine/export/frame_loop.hpp"
#include "qm/engine/thread_slice.hpp"

namespace qm_engine::export_ {
namespace {

namespace fs = std::filesystem;
using qm_engine::encode::testing::scratch_dir;

int nice_of_this_thread() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

// The nice value of each of this process's threads, by thread id (/proc/self/task/*/stat).
std::map<int, int> nice_by_thread() {
  std::map<int, int> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream file(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    // After the name: state (field 3) and on; nice is field 19.
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    for (int f = 3; f < 19 && rest >> field; ++f) {
    }
    int nice = 0;
    if (rest >> nice) out[std::stoi(task.path().filename().string())] = nice;
  }
  return out;
}

// Gray frames; at the frame `look_at` (by then the writer and the mixer run) it notes its own
// thread's nice and every thread's.
class LookingFrames : public FrameSource {
 public:
  int look_at = 10;
  int rendered = 0;
  int drawing_nice = -100;
  std::uint64_t drawing_slice = 0;
  std::map<int, int> threads;
  Size opened{};

  std::vector<std::string> missing_media(std::span<const Range>) override { return {}; }
  std::expected<void, GpuFailure> open(Size size) override {
    opened = size;
    return {};
  }
  std::expected<void, GpuFailure> render(std::int64_t, FrameForm, FramePicture& out) override {
    if (rendered++ == look_at) {
      drawing_nice = nice_of_this_thread();
      drawing_slice = this_thread_slice();
      threads = nice_by_thread();
    }
    const std::size_t n = std::size_t{opened.width} * opened.height;
    out.luma.assign(n, 90);
    out.chroma.assign(n / 2, 128);
    return {};
  }
};

class Hum : public SoundSource {
 public:
  bool has_sound() override { return true; }
  std::vector<float> render(std::int64_t, std::size_t frames) override {
    return std::vector<float>(frames * 2, 0.1f);
  }
};

// From a thread at the test's own nice and from one at 17: the frames are drawn four nice values
// lower (19 at most), every thread the export started runs there too, the caller's own nice is as
// it was, and progress is told on the drawing thread. A caller that answers in short slices
// keeps them, and the drawing runs in the system's default slice.
TEST(ExportPriority, TheExportsThreadsRunBelowTheCaller) {
  const fs::path dir = scratch_dir();
  const int own = nice_of_this_thread();
  std::uint64_t default_slice = 0;
  std::thread([&] { default_slice = this_thread_slice(); }).join();
  constexpr std::uint64_t short_slice = 300'000;
  for (const int caller_nice : {own, std::max(own, 17)}) {
    const int export_nice = std::min(19, caller_nice + export_nice_steps);
    std::thread caller([&] {
      ASSERT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), caller_nice), 0);
      set_this_thread_slice(short_slice);
      // Where the system keeps no slice of a thread's own, there is nothing more to see.
      const bool slices = this_thread_slice() == short_slice && default_slice != short_slice;
      const std::map<int, int> before = nice_by_thread();
      LookingFrames frames;
      Hum hum;
      int progress_nice = -100;
      ExportControl control;
      control.progress = [&](std::uint64_t done, std::uint64_t, std::chrono::nanoseconds) {
        if (done == 1) progress_nice = nice_of_this_thread();
        return true;
      };
      ExportSettings settings;
      settings.path = (dir / "v.mp4").native();
      settings.width = 160;
      settings.height = 90;
      const auto outcome = export_project(frames, &hum, settings, 1'000'000, control);
      ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
      EXPECT_EQ(nice_of_this_thread(), caller_nice);
      EXPECT_EQ(frames.drawing_nice, export_nice);
      EXPECT_EQ(progress_nice, export_nice);
      if (slices) {
        EXPECT_EQ(this_thread_slice(), short_slice);
        EXPECT_EQ(frames.drawing_slice, default_slice);
      }
      // The drawing thread, the writer's, the mixer's and the encoder's own workers.
      std::set<int> started;
      for (const auto& [tid, nice] : frames.threads)
        if (!before.contains(tid)) {
          started.insert(tid);
          EXPECT_EQ(nice, export_nice) << "thread " << tid;
        }
      EXPECT_GE(started.size(), 3u);
    });
    caller.join();
  }
}

}  // namespace
}  // namespace qm_engine::export_
