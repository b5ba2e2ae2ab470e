// The front door of transcription: one of four engines by name, its words brought to phrase
// size, and what every engine shares (the speech helper's place, the message keys of the
// engines' sentences).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/ai/transcribe.hpp"
#include "qm/ai/transcribe/whisper.hpp"
#include "qm/core/model/media/media.hpp"

namespace qm_ai::transcribe {

enum class TranscribeEngine { OnDevice, ElevenLabs, Groq, Whisper };

std::string_view engine_name(TranscribeEngine engine);
// Exactly "on_device", "elevenlabs", "groq" or "whisper".
std::optional<TranscribeEngine> engine_named(std::string_view name);

std::expected<qm_core::model::media::Transcript, TranscribeError> transcribe_with_engine(
    TranscribeEngine engine, const TranscribeRequest& request, const Progress& progress);

// QM_SPEECH_HELPER when set (unchecked), else a non-empty "quillmont-speech" beside the program.
std::optional<std::filesystem::path> speech_helper_path();

// The speech helper program: the sound file and, for a chosen language, its locale; progress
// and error lines on standard error, the words as JSON on standard output.
std::string helper_locale(std::string_view code);
std::expected<EngineOutput, TranscribeError> run_speech_helper(const TranscribeRequest& request,
                                                               const Progress& progress);

// The primary subtag sent to the speech services ("fil" as "tl").
inline std::string primary_language(std::string_view code) {
  return transcription_language_code(code);
}

struct ErrorKey {
  std::string_view key;
  std::vector<std::pair<std::string_view, std::string>> params;
  bool operator==(const ErrorKey&) const = default;
};
// The message key of a shown engine sentence; none for a text of no known form.
std::optional<ErrorKey> transcribe_error_key(std::string_view text);

}  // namespace qm_ai::transcribe
