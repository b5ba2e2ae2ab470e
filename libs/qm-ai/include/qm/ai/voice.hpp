// Voice-overs: a script read aloud into a sound file by ElevenLabs text-to-speech (the
// person's key) or by the system's speech synthesiser (espeak-ng, or espeak), and the voices
// of either to choose from.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm_ai::voice {

// The sound clients' error record.
struct SoundError {
  enum class Kind : unsigned char { NoKey, Failed, Save };
  Kind kind = Kind::Failed;
  std::string reason;
  std::string text() const;
  bool operator==(const SoundError&) const = default;
};

struct Voice {
  std::string voice_id;
  std::string name;
  std::optional<std::string> language;
  bool operator==(const Voice&) const = default;
};

inline constexpr std::string_view default_voice_id = "pNInz6obpgDQGcFmaJgB";
inline constexpr std::string_view default_model = "eleven_multilingual_v2";

// ElevenLabs' address: QM_ELEVENLABS_API_URL when set and not blank, else the service's own.
std::string elevenlabs_url();

std::expected<std::filesystem::path, SoundError> voice_over(bool elevenlabs,
                                                            std::string_view script,
                                                            const std::optional<std::string>& voice,
                                                            const std::optional<std::string>& model,
                                                            const std::filesystem::path& folder);
std::expected<std::vector<Voice>, SoundError> list_voices(bool elevenlabs);
std::optional<Voice> voice_from_json(const nlohmann::json& element);

// The system's synthesiser.
namespace system_voice {

struct SystemVoice {
  std::string id;
  std::string name;
  std::string language;
  bool operator==(const SystemVoice&) const = default;
};

std::optional<std::string> find_program();
std::expected<std::vector<SystemVoice>, std::string> list_voices();
std::optional<SystemVoice> parse_voice_line(std::string_view line);
// Writes WAV at `output`; the text goes through a file in a private folder of its own.
std::expected<void, std::string> speak_to_file(std::string_view text,
                                               const std::optional<std::string>& voice,
                                               const std::filesystem::path& output);

}  // namespace system_voice

}  // namespace qm_ai::voice
