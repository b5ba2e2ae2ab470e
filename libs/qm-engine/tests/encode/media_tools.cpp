/*
 * Starts ffmpeg and ffprobe as child processes and turns what they print into values a test can
 * compare, next to helpers that make pictures, sound and files without them. The probe and the
 * loudness measurement both go through the process runner, which collects standard output and
 * standard error separately: the first reads JSON from one, the second a text report from the
 * other. Failures mostly come back as values such as an exit code of -1 or an empty path, so the
 * calling test has to check them.
 */
#include "encode/media_tools.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>

// POSIX leaves this declaration to the program; the spawn call passes it on so that the child
// inherits the environment of the test.
extern char** environ;

namespace qm_engine::encode::testing {

// The exit code stays -1 when a pipe can't be made, when the spawn fails and when a signal ends
// the child. The vector must hold at least the program name.
ChildResult run(const std::vector<std::string>& argv) {
  ChildResult result;
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the pipe ends themselves out of the child; the copies that dup2 makes on
  // descriptors 1 and 2 don't carry the flag and stay open there.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  std::vector<char*> args;
  // The pointers borrow the strings of argv, which outlive the spawn call; the cast only satisfies
  // the C signature.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc == 0) {
    // Both pipes are drained in one loop. Reading one to its end first could hang, with the child
    // blocked on the other once that pipe is full. The loop can end only because the parent has
    // closed its own write ends.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    char buf[65536];
    while (open_count > 0) {
      if (::poll(fds, 2, -1) < 0) break;
      for (int i = 0; i < 2; ++i) {
        // A hang-up counts as readable too, since bytes may still be waiting in the pipe; the end
        // shows as a read of 0.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
          sinks[i]->append(buf, static_cast<std::size_t>(n));
        } else {
          // poll skips negative descriptors, so a finished pipe no longer wakes the loop. The real
          // descriptor is still in the pipe array and is closed below.
          fds[i].fd = -1;
          --open_count;
        }
      }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  return result;
}

std::filesystem::path scratch_dir() {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "encode";
  // Parameterized tests have slashes in their names, which would otherwise become nested folders.
  std::replace(name.begin(), name.end(), '/', '_');
  // The process id keeps test processes running side by side apart, and the counter separates
  // several calls from one test.
  const auto dir = std::filesystem::path(QM_TEST_WORK_DIR) / "encode" /
                   (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Clears what an earlier process with the same id may have left.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

nlohmann::json probe(const std::filesystem::path& file, bool packets) {
  std::vector<std::string> argv = {"ffprobe",       "-v",           "error",         "-of", "json",
                                   "-show_streams", "-show_format", "-show_chapters"};
  if (packets) argv.push_back("-show_packets");
  argv.push_back(file.native());
  const ChildResult r = run(argv);
  // A failed ffprobe gives an object with only an "error" key, so a test looking for streams
  // should check for that first.
  if (r.exit_code != 0) return nlohmann::json{{"error", r.err}};
  // With exceptions off, malformed output gives a discarded JSON value instead of a throw.
  return nlohmann::json::parse(r.out, nullptr, false);
}

// The pointer leads into the caller's JSON value and is good only while that value lives
// unchanged.
const nlohmann::json* stream_of(const nlohmann::json& info, std::string_view type) {
  for (const auto& s : info["streams"])
    if (s.value("codec_type", "") == type) return &s;
  return nullptr;
}

std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are written out before a
  // following call opens the file. Existing content is replaced.
  std::ofstream(file, std::ios::binary) << bytes;
}

std::filesystem::path webp_canvas_still(const std::filesystem::path& file, int number,
                                        const std::filesystem::path& out) {
  const std::string bytes = read_bytes(file);
  // The decoder reads from this memory without copying it, so the string has to outlive the
  // decoder.
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return {};
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) {
    ADD_FAILURE() << "libwebp can't read " << file;
    return {};
  }
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  std::uint8_t* canvas = nullptr;
  int at = 0;
  // Each call draws one more frame over the canvas, so frame 3 takes three calls. A number past
  // the last frame, or below 1, leaves the canvas null and ends in the failure branch.
  for (int n = 0; n < number; ++n)
    if (!WebPAnimDecoderGetNext(decoder, &canvas, &at)) canvas = nullptr;
  std::filesystem::path written;
  if (canvas) {
    std::uint8_t* still = nullptr;
    const int w = int(info.canvas_width), h = int(info.canvas_height);
    // The canvas belongs to the decoder, so it is encoded before the decoder is deleted. Rows are
    // packed at 4 bytes a pixel.
    const std::size_t size = WebPEncodeLosslessRGBA(canvas, w, h, w * 4, &still);
    if (size > 0) {
      write_bytes(out, std::string(reinterpret_cast<const char*>(still), size));
      written = out;
    }
    WebPFree(still);
  } else {
    ADD_FAILURE() << file << " has no frame " << number;
  }
  WebPAnimDecoderDelete(decoder);
  return written;
}

std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().native());
  // Directory iteration has no set order; sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

Nv12Picture SyntheticFrame::view() const {
  // One stride serves both planes: a chroma row holds width / 2 pairs of bytes, as many bytes as a
  // luma row.
  return Nv12Picture{width, height, luma, stride, chroma, stride};
}

SyntheticFrame synthetic_frame(std::uint32_t width, std::uint32_t height, int index,
                               std::size_t stride) {
  SyntheticFrame f;
  f.width = width;
  f.height = height;
  // The default of 0, like any stride below the width, becomes the width, which gives packed rows.
  f.stride = std::max<std::size_t>(stride, width);
  f.luma.assign(f.stride * height, 0);
  f.chroma.assign(f.stride * (height / 2), 0);
  // A triangle wave over x + y/2 moving 6 pixels a frame: smooth, and different every frame.
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      // With x = 100, y = 20 and index 5, t is 100 + 10 + 30 = 140 and the luma 164. Values run
      // from 24 to 224 and back.
      const int t = static_cast<int>((x + y / 2 + 6 * static_cast<std::uint32_t>(index)) % 400);
      f.luma[y * f.stride + x] = static_cast<std::uint8_t>(24 + (t < 200 ? t : 400 - t));
    }
  for (std::uint32_t y = 0; y < height / 2; ++y)
    for (std::uint32_t x = 0; x < width / 2; ++x) {
      // U rises from 96 to at most 127 across the picture, and V falls from 160 to at least 129
      // down it. Neither depends on the index.
      f.chroma[y * f.stride + 2 * x] = static_cast<std::uint8_t>(96 + (x * 64) / width);
      f.chroma[y * f.stride + 2 * x + 1] = static_cast<std::uint8_t>(160 - (y * 64) / height);
    }
  return f;
}

double luma_psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
  double se = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double d = double(a[i]) - double(b[i]);
    se += d * d;
  }
  // Equal planes would divide by zero, so they get a fixed 99 dB.
  if (se == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (se / double(count)));
}

std::vector<float> stereo_sine(std::size_t frames, double hz, float amplitude) {
  std::vector<float> out(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto v =
        static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * double(i) / 48000.0));
    out[2 * i] = v;
    out[2 * i + 1] = v;
  }
  return out;
}

void fade_in(std::vector<float>& samples, std::size_t frames) {
  for (std::size_t i = 0; i < frames && 2 * i + 1 < samples.size(); ++i) {
    // With 4 frames the gains are 0, 0.25, 0.5 and 0.75; the next frame is the first left at full
    // level.
    const float g = static_cast<float>(i) / static_cast<float>(frames);
    samples[2 * i] *= g;
    samples[2 * i + 1] *= g;
  }
}

Loudness ebur128_summary(const std::filesystem::path& file) {
  const auto r = run({"ffmpeg", "-nostats", "-hide_banner", "-i", file.native(), "-map", "0:a:0",
                      "-af", "ebur128=peak=true", "-f", "null", "-"});
  Loudness l;
  std::smatch m;
  const std::string& err = r.err;
  const auto summary = err.rfind("Summary:");
  // ffmpeg logs running values before the summary, and the search takes the first match, so only
  // the text from the last "Summary:" on is used.
  const std::string tail = summary == std::string::npos ? err : err.substr(summary);
  if (std::regex_search(tail, m, std::regex(R"(I:\s+(-?[0-9.]+) LUFS)")))
    l.integrated = std::stod(m[1]);
  // Digital silence is reported as -inf, which leaves the peak at its default of -200.
  if (std::regex_search(tail, m, std::regex(R"(Peak:\s+(-?[0-9.]+|-inf) dBFS)")) && m[1] != "-inf")
    l.true_peak = std::stod(m[1]);
  return l;
}

}  // namespace qm_engine::encode::testing
