#pragma once

// Test media for the sound tests: made by the ffmpeg program (argument vectors, no shell) in a
// fresh folder under QM_TEST_WORK_DIR, and read back as raw f32 samples.

#include <filesystem>
#include <string>
#include <vector>

namespace qm_engine::audio::test_media {

// A new, empty folder under QM_TEST_WORK_DIR named after the running test.
std::filesystem::path fresh_work_dir();

// Runs a program with arguments; returns its exit status (-1 when it could not start). Standard
// output goes to `stdout_path` when given; standard error is captured into `err` when given.
int run_program(const std::vector<std::string>& argv, const std::filesystem::path& stdout_path = {},
                std::string* err = nullptr);

// `ffmpeg -hide_banner -loglevel error -y <args>`; true on exit status 0.
bool ffmpeg(const std::vector<std::string>& args, std::string* err = nullptr);

// Every float of a raw f32le file.
std::vector<float> read_f32(const std::filesystem::path& path);

// ffmpeg's own decode of a file as 48 kHz stereo f32 (`-ac 2 -ar 48000 -f f32le`).
std::vector<float> ffmpeg_decode(const std::filesystem::path& media,
                                 const std::filesystem::path& dir);

// Writes interleaved stereo 48 kHz f32 samples as a float WAV file.
bool write_wav_f32(const std::filesystem::path& path, const std::vector<float>& samples);

double rms_difference(const std::vector<float>& a, const std::vector<float>& b, std::size_t count);

}  // namespace qm_engine::audio::test_media
