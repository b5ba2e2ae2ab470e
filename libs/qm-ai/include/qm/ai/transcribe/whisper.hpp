// Transcription on this computer with the Whisper library and a downloaded ggml model. The
// library is loaded at run time from beside the program or the models folder's "linux-runtime";
// the model file comes from the model host, checked against the catalogue's digest.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/ai/transcribe.hpp"

namespace qm_ai::transcribe {

using EngineOutput = CloudTranscript;

// ---- model files ----

struct WhisperModelFile {
  std::string_view file_name;
  std::uint64_t expected_size = 0;  // a divisor for progress only
  std::string_view sha256;          // of the file at the pinned revision
};

// 0: English only ("en"), 1: any language, 2: the large turbo model ("turbo" exactly).
int whisper_model_choice(const TranscribeRequest& request);
WhisperModelFile whisper_model_file(int choice);
// QM_WHISPER_MODEL_URL (the folder the files are in) when set, else the model host's pinned
// revision.
std::string whisper_model_url(std::string_view file_name);

struct WhisperModelPath {
  std::filesystem::path path;
  float progress_base = 0.0f;  // 0.4 when the file was fetched
};

inline constexpr std::uint64_t k_whisper_smallest_download = 100'000'000;

std::expected<WhisperModelPath, TranscribeError> ensure_whisper_model(
    const TranscribeRequest& request, const Progress& progress, int choice);
// The same for one catalogue entry.
std::expected<WhisperModelPath, TranscribeError> ensure_whisper_model_file(
    const TranscribeRequest& request, const Progress& progress, const WhisperModelFile& model);

// ---- the library ----

// Where the library is looked for, in order, and the names it may have there.
std::vector<std::filesystem::path> whisper_library_folders();
std::span<const std::string_view> whisper_library_names();
// The loaded library's version text, or why it can't be used.
std::expected<std::string, TranscribeError> whisper_library_version();

struct CpuFeatures {
  bool avx2 = false;
  bool fma = false;
  bool f16c = false;
};
CpuFeatures cpu_features();

// ---- the engine ----

struct WhisperSegment {
  std::string text;
  double start = 0;  // seconds
  double end = 0;
};

std::vector<qm_core::model::media::Word> whisper_segment_words(
    const std::vector<WhisperSegment>& segments);

// Little-endian signed 16-bit samples as s / 32768 each (a trailing odd byte ignored).
std::vector<float> samples_from_pcm16(std::string_view bytes);
// The samples of a 16 kHz mono 16-bit WAV file's bytes after its 44-byte header, scaled to ±1.
std::vector<float> wav_samples(std::string_view bytes);
// The first sample of the span language detection listens to: the start of the first second
// louder than a root mean square of 0.01, else 0.
std::size_t speech_span_start(std::span<const float> samples);
int whisper_thread_count();

// The library's two notices raise a piece's shared percentage; it never goes down.
void percent_progress(std::atomic<int>& counter, int percent);
void segment_progress(std::atomic<int>& counter, std::int64_t piece_length,
                      std::int64_t segment_end);

std::expected<EngineOutput, TranscribeError> transcribe_whisper(const TranscribeRequest& request,
                                                                const Progress& progress);
// The same on a processor with the given features.
std::expected<EngineOutput, TranscribeError> transcribe_whisper(const TranscribeRequest& request,
                                                                const Progress& progress,
                                                                CpuFeatures cpu);

// The same with a catalogue entry of one's own (a model the catalogue doesn't list).
std::expected<EngineOutput, TranscribeError> transcribe_whisper_using(
    const TranscribeRequest& request, const Progress& progress, CpuFeatures cpu,
    const WhisperModelFile& model_file);

inline constexpr std::size_t k_whisper_window_samples = 4'800'000;

}  // namespace qm_ai::transcribe
