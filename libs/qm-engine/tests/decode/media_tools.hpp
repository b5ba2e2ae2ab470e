// Test media made by the ffmpeg program during the run, and ffprobe's view of it.
#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm_test::media {

// A fresh folder under QM_TEST_WORK_DIR for the running test case.
std::filesystem::path work_dir();

// Runs a program (argument vector, no shell); its standard output, and false on failure.
bool run(const std::vector<std::string>& argv, std::string* out = nullptr);

// `ffmpeg -v error -y <args>`, its filters and encoder on one thread so that what it makes is
// the same bytes on any machine; fails the test (and returns false) when it fails.
bool ffmpeg(const std::vector<std::string>& args);

// `ffprobe -v error -of json <args> <path>` parsed.
nlohmann::json ffprobe(const std::filesystem::path& path, const std::vector<std::string>& args);

// Presentation times in microseconds of every video frame, from the stream's start, as
// ffprobe reports them.
std::vector<std::int64_t> frame_times_us(const std::filesystem::path& path);

// A lossless clip whose frame k has luma k everywhere (neutral chroma), 64 x 64.
// `container` is "mkv" (FFV1), or "mp4", "ts" or "h264" (lossless H.264, the last a raw stream
// without timestamps); extra output arguments follow.
std::filesystem::path luma_coded(const std::filesystem::path& dir, const std::string& name,
                                 const std::string& rate, double seconds,
                                 const std::string& container,
                                 const std::vector<std::string>& extra = {});

// Raw bytes of ffmpeg's own decode of a file's first video frame into `pix_fmt`; input options
// (a decoder choice) go before the input, output options (filters) after it.
std::vector<std::uint8_t> ffmpeg_raw(const std::filesystem::path& path, const std::string& pix_fmt,
                                     const std::vector<std::string>& input_opts = {},
                                     const std::vector<std::string>& output_opts = {});

// A lossless clip (FFV1 in Matroska, yuv420p) of a lavfi source, tagged BT.709 so the matrix
// is not a guess: `dir`/`name`.mkv.
std::filesystem::path lossless_clip(const std::filesystem::path& dir, const std::string& name,
                                    const std::string& source);

// A media path that is a FIFO: the file's bytes come from a writer that sends the first `sent`
// of them and then goes quiet with its end still open, as a file on a dead mount or a stuck
// source would. Dropping it lets whatever waits on the path end.
class StalledFile {
 public:
  StalledFile(const std::filesystem::path& fifo, std::string bytes, std::size_t sent);
  ~StalledFile();
  StalledFile(const StalledFile&) = delete;
  StalledFile& operator=(const StalledFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::mutex m_;
  std::condition_variable cv_;
  bool released_ = false;
  std::thread writer_;
};

}  // namespace qm_test::media
