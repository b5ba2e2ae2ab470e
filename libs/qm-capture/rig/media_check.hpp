// What ffprobe and ffmpeg say about a recorded file: the outside reference of the capture tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qm_capture::testing {

struct VideoFacts {
  std::string codec;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double duration_s = 0;
};

std::optional<VideoFacts> probe_video(const std::filesystem::path& file);
// The pictures of the file's first video stream, as ffprobe counts them by decoding.
std::optional<std::uint64_t> count_pictures(const std::filesystem::path& file);
// Seconds of the file's first sound stream.
std::optional<double> probe_sound_duration(const std::filesystem::path& file);
// Every picture decoded by ffmpeg as BGRx at the given size, at the file's constant rate.
std::vector<std::uint8_t> decode_pictures(const std::filesystem::path& file, std::uint32_t width,
                                          std::uint32_t height);
// The sound decoded by ffmpeg as mono 48 kHz float.
std::vector<float> decode_sound(const std::filesystem::path& file);
// ffmpeg's volumedetect mean and max volume in dB.
struct Volume {
  double mean_db = 0;
  double max_db = 0;
};
std::optional<Volume> volume_of(const std::filesystem::path& file);
// Whether ffmpeg decodes the whole file without an error message.
bool decodes_cleanly(const std::filesystem::path& file, std::string* messages = nullptr);

// The pitch of a tone in mono 48 kHz sound, in Hz: the median of its quarter seconds' rising
// zero crossings. A starved machine's sound server may drop a block of live sound now and then
// (a gap reads as a higher pitch in its quarter); a wrong rate or channel order shifts every
// quarter.
double tone_pitch(std::span<const float> mono);

// PSNR of two BGRx pictures over the colour bytes.
double psnr(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace qm_capture::testing
