/*
 * Measures recorded media files for the tests by running ffprobe and ffmpeg on them and reading
 * back their JSON, raw output or log text. The probing functions answer facts such as size,
 * duration and picture count, while the decoding ones write raw pictures or samples to a file
 * beside the input and load it. tone_pitch and psnr then work on such decoded data in memory and
 * start no program. A tool that fails shows as an empty optional, an empty vector or false, not as
 * an exception.
 */
#include "rig/media_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <cstring>
#include <sys/wait.h>

#include "rig/private_session.hpp"

namespace qm_capture::testing {

namespace fs = std::filesystem;

namespace {

// Asks for the stream's and the container's duration together, so callers can fall back on the
// second without another run. Parsing with exceptions off turns broken output into an empty
// answer.
std::optional<nlohmann::json> probe(const fs::path& file, const char* streams) {
  std::string out;
  if (!PrivateSession::run(
          {"ffprobe", "-v", "error", "-select_streams", streams, "-show_entries",
           "stream=codec_name,width,height,duration:format=duration", "-of", "json", file.string()},
          &out))
    return std::nullopt;
  auto j = nlohmann::json::parse(out, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

// ffprobe writes durations and counts as JSON strings, such as "2.500000", which gives 2.5.
// Anything neither string nor number, null included, gives 0, which callers take as unknown.
double number_of(const nlohmann::json& v) {
  if (v.is_string()) return std::strtod(v.get<std::string>().c_str(), nullptr);
  if (v.is_number()) return v.get<double>();
  return 0;
}

std::vector<std::uint8_t> read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

std::optional<VideoFacts> probe_video(const fs::path& file) {
  auto j = probe(file, "v:0");
  if (!j || !j->contains("streams") || (*j)["streams"].empty()) return std::nullopt;
  const auto& s = (*j)["streams"][0];
  VideoFacts f;
  f.codec = s.value("codec_name", "");
  f.width = s.value("width", 0u);
  f.height = s.value("height", 0u);
  f.duration_s = s.contains("duration") ? number_of(s["duration"]) : 0;
  // Some containers give the stream no duration of its own, so the whole file's is used. A missing
  // "duration" key in "format" reads as null and so leaves 0.
  if (f.duration_s <= 0 && j->contains("format"))
    f.duration_s = number_of((*j)["format"]["duration"]);
  return f;
}

// Decodes the stream to count its pictures rather than trusting the header. A count of 0 or a
// missing one gives an empty optional, so a returned value is at least 1.
std::optional<std::uint64_t> count_pictures(const fs::path& file) {
  std::string out;
  if (!PrivateSession::run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                            "-show_entries", "stream=nb_read_frames", "-of", "json", file.string()},
                           &out))
    return std::nullopt;
  const auto j = nlohmann::json::parse(out, nullptr, false);
  if (!j.is_object() || !j.contains("streams") || j["streams"].empty()) return std::nullopt;
  const double n = number_of(j["streams"][0].value("nb_read_frames", nlohmann::json()));
  if (n <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(n);
}

std::optional<double> probe_sound_duration(const fs::path& file) {
  auto j = probe(file, "a:0");
  if (!j || !j->contains("streams") || (*j)["streams"].empty()) return std::nullopt;
  const auto& s = (*j)["streams"][0];
  double d = s.contains("duration") ? number_of(s["duration"]) : 0;
  if (d <= 0 && j->contains("format")) d = number_of((*j)["format"]["duration"]);
  return d;
}

std::vector<std::uint8_t> decode_pictures(const fs::path& file, std::uint32_t width,
                                          std::uint32_t height) {
  const fs::path out = fs::path(file).concat(".decoded.bgrx");
  if (!PrivateSession::run({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-vf",
                            "scale=" + std::to_string(width) + ":" + std::to_string(height) +
                                ":in_color_matrix=bt709:in_range=tv",
                            // Pictures the encoder dropped under load are repeated, so a
                            // picture's index is its time.
                            "-fps_mode", "cfr", "-pix_fmt", "bgr0", "-f", "rawvideo",
                            out.string()}))
    return {};
  return read_all(out);
}

std::vector<float> decode_sound(const fs::path& file) {
  const fs::path out = fs::path(file).concat(".decoded.f32");
  if (!PrivateSession::run({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-ac", "1", "-ar",
                            "48000", "-f", "f32le", out.string()}))
    return {};
  const auto bytes = read_all(out);
  // Rounds down to whole samples, so stray bytes at the end are dropped. The copy avoids reading
  // floats through a byte buffer's pointer.
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

std::optional<Volume> volume_of(const fs::path& file) {
  // volumedetect reports on standard error; run it through a log file.
  const fs::path log = fs::path(file).concat(".volume.log");
  // The log level stays at its default because volumedetect reports as information, which "-v
  // error" would hide. The exit status is not looked at: the two figures in the log decide.
  auto child = Child::spawn({"ffmpeg", "-hide_banner", "-nostats", "-i", file.string(), "-af",
                             "volumedetect", "-f", "null", "-"},
                            log);
  if (!child) return std::nullopt;
  child->wait();
  std::ifstream in(log);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  std::smatch mean;
  std::smatch max;
  if (!std::regex_search(text, mean, std::regex("mean_volume: (-?[0-9.]+) dB")) ||
      !std::regex_search(text, max, std::regex("max_volume: (-?[0-9.]+) dB")))
    return std::nullopt;
  return Volume{std::strtod(mean[1].str().c_str(), nullptr),
                std::strtod(max[1].str().c_str(), nullptr)};
}

bool decodes_cleanly(const fs::path& file, std::string* messages) {
  const fs::path log = fs::path(file).concat(".decode.log");
  std::error_code ec;
  // Clears an earlier run's log, whose text would otherwise count against this file.
  fs::remove(log, ec);
  auto child = Child::spawn({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "null", "-"}, log);
  if (!child) return false;
  const int status = child->wait();
  std::ifstream in(log);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  if (messages) *messages = text;
  // ffmpeg can report damaged data, carry on and still exit with 0, so an empty log is required as
  // well.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && text.empty();
}

// Estimates the pitch in hertz of 48 kHz mono sound by counting upward zero crossings in each
// quarter second (12000 samples): 110 rises times 4 is 440. The median keeps a quarter with a gap
// from shifting the result, so 440, 440 and 0 give 440. Sound shorter than a quarter gives 0.
double tone_pitch(std::span<const float> mono) {
  constexpr std::size_t quarter = 12000;
  std::vector<double> pitches;
  for (std::size_t at = 0; at + quarter <= mono.size(); at += quarter) {
    std::size_t rises = 0;
    for (std::size_t i = at + 1; i < at + quarter; ++i)
      if (mono[i - 1] < 0 && mono[i] >= 0) ++rises;
    pitches.push_back(static_cast<double>(rises) * 4);
  }
  if (pitches.empty()) return 0;
  std::sort(pitches.begin(), pitches.end());
  const std::size_t n = pitches.size();
  return n % 2 ? pitches[n / 2] : (pitches[n / 2 - 1] + pitches[n / 2]) / 2;
}

// Compares the three colour bytes of each pixel, skips the fourth, and stops at the end of the
// shorter buffer. A difference of 10 in every colour byte gives a mean square of 100 and about
// 28.1 dB.
double psnr(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      const double d = static_cast<double>(a[i + c]) - static_cast<double>(b[i + c]);
      sum += d * d;
    }
    n += 3;
  }
  if (n == 0) return 0;
  const double mse = sum / static_cast<double>(n);
  // Equal pictures would divide by zero, so they are given 99 dB. Empty input has already answered
  // 0, the worst match.
  if (mse <= 1e-12) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace qm_capture::testing
