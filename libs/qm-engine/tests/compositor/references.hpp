#pragma once

// Outside references for the compositor's pictures: ffmpeg run as a child process (argument
// vectors, never a shell line) and picture comparison helpers.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace qm_engine::compositor::testing {

// A fresh folder under the test work folder, one per test.
inline std::filesystem::path work_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  auto dir = std::filesystem::path(QM_TEST_WORK_DIR) / "compositor" /
             (std::string(info->test_suite_name()) + "." + info->name() + "." +
              std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline bool run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ffmpeg's own conversion of one frame of a lavfi source into raw bytes of a pixel format. The
// filters run on one thread, so noise they make (geq's random()) is one picture on any machine;
// a lavfi source's own graph is out of that option's reach, so noise belongs in `filters`.
inline std::vector<std::uint8_t> ffmpeg_frame(const std::filesystem::path& dir,
                                              const std::string& source, const std::string& filters,
                                              const std::string& name) {
  const auto out = dir / name;
  const bool ok = run({"ffmpeg", "-v", "error", "-y", "-filter_threads", "1", "-f", "lavfi", "-i",
                       source, "-frames:v", "1", "-sws_flags", "accurate_rnd+full_chroma_int",
                       "-vf", filters, "-f", "rawvideo", out.string()});
  EXPECT_TRUE(ok) << "ffmpeg failed for " << source;
  return read_file(out);
}

inline double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  const double mse = sum / double(a.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace qm_engine::compositor::testing
