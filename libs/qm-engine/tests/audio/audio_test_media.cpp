/*
 * Runs external programs and moves raw float samples to and from disk, so tests can compare audio
 * with an independent decode. The ffmpeg helpers build an argument list and go through one
 * spawn-and-wait routine; decoding writes a raw file into the caller's folder and loads it back.
 * Failures come back as -1, false or an empty vector, so callers have to check them.
 */
#include "audio/audio_test_media.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace qm_engine::audio::test_media {

std::filesystem::path fresh_work_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "audio";
  if (info) name += std::string("-") + info->test_suite_name() + "-" + info->name();
  // Parameterised tests have slashes in their names, which would otherwise create nested folders.
  for (char& c : name)
    if (c == '/') c = '_';
  const auto dir = std::filesystem::path(QM_TEST_WORK_DIR) / name;
  // Clearing first removes leftovers of an earlier run; a second call within one test also deletes
  // what that test has already written.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

int run_program(const std::vector<std::string>& argv, const std::filesystem::path& stdout_path,
                std::string* err) {
  std::vector<char*> args;
  // The pointers borrow the strings of argv, which outlive the spawn; argv needs at least the
  // program name.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The process id keeps parallel test processes apart, but calls within one process share this
  // file and must not overlap.
  const auto err_path = std::filesystem::temp_directory_path() /
                        ("qm-audio-err-" + std::to_string(::getpid()) + ".txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1,
                                   stdout_path.empty() ? "/dev/null" : stdout_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err ? err_path.c_str() : "/dev/null",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn returns here with err left untouched.
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  if (err) {
    std::ifstream in(err_path);
    err->assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(err_path);
  }
  // A program ended by a signal has no exit status and also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ffmpeg(const std::vector<std::string>& args, std::string* err) {
  std::vector<std::string> argv{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, {}, err) == 0;
}

std::vector<float> read_f32(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  // Division drops an incomplete last sample: 10 bytes give 2 floats, and 8 bytes are copied.
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

std::vector<float> ffmpeg_decode(const std::filesystem::path& media,
                                 const std::filesystem::path& dir) {
  const auto raw = dir / (media.stem().string() + "-ffmpeg.f32");
  if (!ffmpeg(
          {"-i", media.string(), "-vn", "-ac", "2", "-ar", "48000", "-f", "f32le", raw.string()}))
    return {};
  return read_f32(raw);
}

namespace {
void put_u32(std::ofstream& out, std::uint32_t v) {
  out.write(reinterpret_cast<const char*>(&v), 4);
}
void put_u16(std::ofstream& out, std::uint16_t v) {
  out.write(reinterpret_cast<const char*>(&v), 2);
}
}  // namespace

bool write_wav_f32(const std::filesystem::path& path, const std::vector<float>& samples) {
  std::ofstream out(path, std::ios::binary);
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
  out.write("RIFF", 4);
  // The 36 counts what follows this field before the samples: 4 for WAVE, 24 for the format chunk,
  // 8 for the data header. With 2400 frames the data is 19200 bytes and this field 19236.
  put_u32(out, 36 + data_bytes);
  out.write("WAVEfmt ", 8);
  put_u32(out, 16);
  put_u16(out, 3);  // IEEE float
  put_u16(out, 2);
  put_u32(out, 48000);
  // One frame is two 4-byte floats, hence 8 bytes per frame here and in the next field.
  put_u32(out, 48000 * 8);
  put_u16(out, 8);
  put_u16(out, 32);
  out.write("data", 4);
  put_u32(out, data_bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), data_bytes);
  return static_cast<bool>(out);
}

// Both vectors must hold at least count values; a count of zero gives 0.0 instead of dividing by
// zero.
double rms_difference(const std::vector<float>& a, const std::vector<float>& b, std::size_t count) {
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  return count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

}  // namespace qm_engine::audio::test_media
