/*
 * Makes test media with the ffmpeg command line tools and reads it back as JSON, frame times or
 * raw pixels. Every tool call goes through one function that starts the child and collects its
 * output; the clip makers build on the ffmpeg wrapper and the frame times on the ffprobe one. A
 * tool that fails is recorded as a non-fatal test failure, so callers carry on with whatever they
 * got. A separate class serves the start of a file through a fifo and then stalls, using a thread
 * that lives as long as the object.
 */
#include "decode/media_tools.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fcntl.h>

extern char** environ;

namespace qm_test::media {

// Needs a running test, since the directory is named after it. The process id keeps test processes
// running side by side apart. A second call in the same test gives the same path and deletes what
// was put there after the first.
std::filesystem::path work_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterised tests have slashes in their names, which would otherwise become nested
  // directories.
  for (char& c : name)
    if (c == '/') c = '_';
  auto dir = std::filesystem::path(QM_TEST_WORK_DIR) / "decode" /
             (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Starts the program without a shell, so arguments need no quoting, and collects its standard
// output; standard error goes where the test's own goes. argv must not be empty. Output is handed
// over even when the program exits with an error, but out is left alone if the pipe or the start
// fails.
bool run(const std::vector<std::string>& argv, std::string* out) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipefd[2];
  if (::pipe(pipefd) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child carries these out in the order added: the write end has to become standard output
  // before the original descriptors are closed.
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  posix_spawn_file_actions_addclose(&fa, pipefd[1]);
  // With empty input a tool can't sit waiting for the terminal.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(pipefd[1]);
  // The parent has closed its write end, so reading ends once the child's side is closed. The pipe
  // is drained before waiting for the child, because a child with more output than the pipe holds
  // would block and never exit.
  std::string data;
  std::array<char, 65536> buf;
  ssize_t n;
  while ((n = ::read(pipefd[0], buf.data(), buf.size())) > 0) data.append(buf.data(), n);
  ::close(pipefd[0]);
  // Checked only now so that both pipe ends are closed on this path too. There is no child to wait
  // for.
  if (rc != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (out) *out = std::move(data);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ffmpeg(const std::vector<std::string>& args) {
  // Filters and the encoder on one thread: geq's noise and x264's pictures follow their thread
  // count. The output path comes last, and options just before it are the output's.
  std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y", "-filter_threads", "1"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Goes in just before the output path, so {"-i", "a", "b"} becomes "-i a -threads 1 b" and the
  // option applies to the output, not the input.
  if (!args.empty()) argv.insert(argv.end() - 1, {"-threads", "1"});
  const bool ok = run(argv);
  EXPECT_TRUE(ok) << "ffmpeg failed: " << [&] {
    std::string s;
    for (auto& a : argv) s += a + " ";
    return s;
  }();
  return ok;
}

nlohmann::json ffprobe(const std::filesystem::path& path, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"ffprobe", "-v", "error", "-of", "json"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(path.string());
  std::string out;
  if (!run(argv, &out)) {
    ADD_FAILURE() << "ffprobe failed on " << path;
    return {};
  }
  // Parsing without exceptions: malformed output gives a discarded value instead of a throw.
  return nlohmann::json::parse(out, nullptr, false);
}

namespace {
// ffprobe writes times as JSON strings, so both forms are accepted; anything else becomes NaN.
double number(const nlohmann::json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return std::stod(v.get<std::string>());
  return NAN;
}
}  // namespace

// Times count from the stream's start: with a start of 0.021 s, a frame at 0.061 s is given as 40
// 000 µs. Rounding matters, as the difference of two doubles can fall just short of the whole
// microsecond.
std::vector<std::int64_t> frame_times_us(const std::filesystem::path& path) {
  auto j = ffprobe(path, {"-select_streams", "v:0", "-show_entries",
                          "stream=start_time:frame=best_effort_timestamp_time"});
  std::vector<std::int64_t> out;
  double start = 0;
  if (j.contains("streams") && !j["streams"].empty() && j["streams"][0].contains("start_time"))
    start = number(j["streams"][0]["start_time"]);
  for (const auto& f : j.value("frames", nlohmann::json::array())) {
    const double t = number(f["best_effort_timestamp_time"]);
    out.push_back(std::llround((t - start) * 1e6));
  }
  return out;
}

// Every pixel's luma is the frame's number from 0, so one byte identifies a frame. Eight bits
// reach 255, which at 25 frames a second is a little over 10 s of distinct frames.
std::filesystem::path luma_coded(const std::filesystem::path& dir, const std::string& name,
                                 const std::string& rate, double seconds,
                                 const std::string& container,
                                 const std::vector<std::string>& extra) {
  auto path = dir / (name + "." + container);
  std::vector<std::string> args{
      "-f",  "lavfi",
      "-i",  "color=black:s=64x64:r=" + rate + ":d=" + std::to_string(seconds),
      "-vf", "format=yuv420p,geq=lum='N':cb=128:cr=128"};
  // Both encoders run lossless, or the luma would no longer be the exact frame number. The H.264
  // clips also have a key frame at least every 12 frames, with predicted frames between.
  if (container == "mkv") {
    args.insert(args.end(), {"-c:v", "ffv1"});
  } else {
    args.insert(args.end(), {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", "-g", "12"});
  }
  // Added after the defaults, so an option given again here overrides them.
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(path.string());
  ffmpeg(args);
  return path;
}

// The first picture as packed bytes in pix_fmt. Options given before -i act on reading the file,
// such as a seek, and those after it on the output, such as a filter.
std::vector<std::uint8_t> ffmpeg_raw(const std::filesystem::path& path, const std::string& pix_fmt,
                                     const std::vector<std::string>& input_opts,
                                     const std::vector<std::string>& output_opts) {
  std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error"};
  argv.insert(argv.end(), input_opts.begin(), input_opts.end());
  argv.insert(argv.end(), {"-i", path.string()});
  argv.insert(argv.end(), output_opts.begin(), output_opts.end());
  argv.insert(argv.end(), {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", pix_fmt, "-"});
  std::string out;
  EXPECT_TRUE(run(argv, &out)) << "ffmpeg raw decode failed on " << path;
  return {out.begin(), out.end()};
}

// Only the conversion to yuv420p can change the source's pictures. The BT.709 tags state the
// colours in the file, so a reader needn't guess them.
std::filesystem::path lossless_clip(const std::filesystem::path& dir, const std::string& name,
                                    const std::string& source) {
  const auto path = dir / (name + ".mkv");
  ffmpeg({"-f", "lavfi", "-i", source, "-vf", "format=yuv420p", "-c:v", "ffv1", "-colorspace",
          "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", path.string()});
  return path;
}

// A reader of the fifo gets the first sent bytes, or all of them if there are fewer, and then
// blocks without seeing the end of the file until this object is destroyed.
StalledFile::StalledFile(const std::filesystem::path& fifo, std::string bytes, std::size_t sent)
    : path_(fifo.string()) {
  EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  writer_ = std::thread([this, bytes = std::move(bytes), sent] {
    const int fd = ::open(path_.c_str(), O_WRONLY);  // waits for a reader
    if (fd < 0) return;
    // A write may take only part of what it is given, so the loop goes on from where the last one
    // stopped.
    for (std::size_t at = 0; at < sent && at < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + at, std::min(sent, bytes.size()) - at);
      if (n <= 0) break;
      at += std::size_t(n);
    }
    // The descriptor stays open during this wait; closing it would show the reader an end of file
    // instead of a stall.
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return released_; });
    ::close(fd);
  });
}

StalledFile::~StalledFile() {
  {
    // Set before the read end is opened below, so a writer let through by that finds itself
    // released and doesn't wait.
    std::lock_guard lock(m_);
    released_ = true;
  }
  cv_.notify_all();
  // A writer still waiting for a reader is let through by opening the read end once.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
  // The read end is closed only after the join, so the writer has a reader for as long as it runs.
  writer_.join();
  if (fd >= 0) ::close(fd);
}

}  // namespace qm_test::media
