// What every transcription engine takes and gives back, and the two engines that send the
// speech to an outside service: ElevenLabs speech-to-text and Groq's hosted Whisper. Both upload
// through the program's one HTTP client, read the reply with the records of reply_records.hpp
// and turn its words into timed words.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/media/media.hpp"

namespace qm_ai::transcribe {

// Built by the engine choice; the engines only read it. The audio is a WAV file: PCM, 16,000
// samples a second, one channel, 16-bit little-endian samples, the plain 44-byte header.
struct TranscribeRequest {
  std::filesystem::path audio{};
  std::optional<std::string> language{};
  std::filesystem::path helper{};          // the on-device speech helper program
  std::optional<std::string> quality{};    // "turbo": the large Whisper model
  std::function<void(std::string_view)> stage{};
};

struct TranscribeError {
  enum class Kind : std::uint8_t {
    NoKey,
    NoHelper,
    WhisperDownload,
    WhisperUnsupportedCpu,
    WhisperUnavailable,
    WhisperLanguage,
    WhisperLoadModel,
    WhisperStopped,
    WhisperFailed,
    OnDeviceFailed,
    RequestFailed,
    Message,
    ReadAudio,
  };
  Kind kind = Kind::Message;
  std::string reason{};  // the variant's text, where it has one
  bool operator==(const TranscribeError&) const = default;
  // As the person sees it.
  std::string text() const;
};

// The code sent to speech services: the text before the first "-" or "_", ASCII lower-cased,
// "fil" (any case) as "tl".
std::string transcription_language_code(std::string_view language);

struct CloudTranscript {
  std::optional<std::string> language{};  // as the service wrote it
  std::vector<qm_core::model::media::Word> words{};
  bool operator==(const CloudTranscript&) const = default;
};

using Progress = std::function<void(float)>;

// The services' addresses: QM_ELEVENLABS_API_URL and QM_GROQ_API_URL when set, else their own.
std::string elevenlabs_api();
std::string groq_api();

// Tries "scribe_v2", then "scribe_v1" when the service refuses the model.
std::expected<CloudTranscript, TranscribeError> transcribe_elevenlabs(
    const TranscribeRequest& request, const Progress& progress);
// Sends the recording in parts of 600 seconds, one after another, words shifted by each part's
// start.
std::expected<CloudTranscript, TranscribeError> transcribe_groq(const TranscribeRequest& request,
                                                                const Progress& progress);

// The samples Groq takes in one upload.
inline constexpr std::uint64_t k_groq_part_samples = 9'600'000;

}  // namespace qm_ai::transcribe
