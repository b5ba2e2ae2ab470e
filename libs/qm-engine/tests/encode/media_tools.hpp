// Test helpers for the writer: outside programs run with argument vectors, scratch folders,
// synthetic pictures and file bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/engine/encode/video_encoder.hpp"

namespace qm_engine::encode::testing {

struct ChildResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs a program (looked up on PATH) with the given arguments, no shell.
ChildResult run(const std::vector<std::string>& argv);

// A fresh folder for one test under QM_TEST_WORK_DIR.
std::filesystem::path scratch_dir();

// ffprobe's JSON answer about a file (streams, format, chapters; packets when asked).
nlohmann::json probe(const std::filesystem::path& file, bool packets = false);
// The first stream of a codec type ("video", "audio") in a probe answer, or null.
const nlohmann::json* stream_of(const nlohmann::json& info, std::string_view type);

std::string read_bytes(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const std::string& bytes);

// Frame `number` (1 is the first, as webpmux counts) of an animated WebP as libwebp's own
// animation decoder shows it, each frame drawn over the canvas the frames before it left, written
// to `out` as a lossless still WebP (which ffmpeg reads). Empty when the file can't be read.
std::filesystem::path webp_canvas_still(const std::filesystem::path& file, int number,
                                        const std::filesystem::path& out);

// Names of the files in a folder.
std::vector<std::string> folder_names(const std::filesystem::path& folder);

// NV12 picture whose luma carries a smooth pattern shifted by the frame number.
struct SyntheticFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;
  std::vector<std::uint8_t> luma;
  std::vector<std::uint8_t> chroma;
  Nv12Picture view() const;
};
SyntheticFrame synthetic_frame(std::uint32_t width, std::uint32_t height, int index,
                               std::size_t stride = 0);

// Luma PSNR in dB of two planes of equal size (packed rows).
double luma_psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t count);

// ffmpeg's ebur128 summary of a file's first sound stream: integrated loudness (LUFS) and true
// peak (dBTP); -200 where the summary has none.
struct Loudness {
  double integrated = -200, true_peak = -200;
};
Loudness ebur128_summary(const std::filesystem::path& file);

// Interleaved stereo sine at 48 kHz.
std::vector<float> stereo_sine(std::size_t frames, double hz, float amplitude);
// Rises linearly over the first `frames` frames: an abrupt start makes AAC overshoot.
void fade_in(std::vector<float>& samples, std::size_t frames);

}  // namespace qm_engine::encode::testing
