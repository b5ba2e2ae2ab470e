// Sounds and music made by outside services with the person's own key: ElevenLabs' sound
// effects and music (MP3), Stability AI's Stable Audio (a submitted job, polled until its WAV is
// ready). Every request goes through the program's one HTTP client in this process, so the key
// is a header line only, never in an argument vector or a message. Replies are written to a
// ".part" work file beside the target and moved into place only when complete.
// The tools pick the service by the "engine" argument: "elevenlabs" or "stable_audio".
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qm_mcp::cloud {

// One sound to make. The clients clamp the numbers themselves.
struct SoundRequest {
  std::string prompt{};
  std::optional<float> duration_seconds{};
  float prompt_influence = 0.3f;
};

struct SoundError {
  enum class Kind { no_key, failed, save };
  Kind kind = Kind::failed;
  std::string reason{};  // empty for no_key
  // As the person sees it.
  std::string text() const;
};

template <class T>
using SoundResult = std::expected<T, SoundError>;

// The person's key for "elevenlabs" (ELEVENLABS_API_KEY) or "stability" (STABILITY_API_KEY),
// trimmed; none when unset or blank.
std::optional<std::string> provider_key(std::string_view provider);
bool has_provider_key(std::string_view provider);

enum class SoundEngine { elevenlabs, stable_audio };
// The engine a tool's "engine" argument asks for: "elevenlabs" or "stable_audio"; anything else
// or none means whichever key is saved, ElevenLabs first, and ElevenLabs when neither is.
SoundEngine sound_engine(const std::string* asked);

// The services' addresses: $QM_ELEVENLABS_API_URL / $QM_STABILITY_API_URL when set and not
// blank (a local stand-in), else the services' own hosts.
std::string elevenlabs_host();
std::string stability_host();

// "{slug}-{unix ms}.mp3": the text's ASCII letters (lower-cased) and digits, every other
// character a separator, at most six words; "sound" when nothing is left.
std::string timestamped_file_name(std::string_view text);

// The strings of the reply's "errors" array joined with "; ", else its "message" string.
std::optional<std::string> stability_error_text(std::string_view reply);

struct ServiceReply {
  std::uint16_t status = 0;
  std::string text{};  // no message of its own: the error statuses are judged from the body
};

// POSTs the body as JSON and saves the audio reply at `output`; the reason the service gives
// ("detail"), else one naming the status, when it fails. Nothing is left at `output` on failure.
SoundResult<void> post_json_audio(const std::string& url, const std::string& key,
                                  const nlohmann::json& body, const std::filesystem::path& output,
                                  std::uint32_t time_limit_seconds);
// One Stability AI request: a form of text fields POSTed, or a GET when there are none, with
// `accept` as its Accept header; the reply body goes to `output`.
SoundResult<ServiceReply> post_stability(
    const std::string& key, const std::string& url, const std::string& accept,
    const std::vector<std::pair<std::string, std::string>>& form,
    const std::filesystem::path& output);

// A sound effect from ElevenLabs, saved as MP3 in `folder`.
SoundResult<std::filesystem::path> generate_sound(const SoundRequest& request,
                                                  const std::filesystem::path& folder);
// Instrumental music of about `seconds` from ElevenLabs, saved as "music-…" MP3 in `folder`.
SoundResult<std::filesystem::path> generate_music(std::string_view prompt,
                                                  const std::filesystem::path& folder,
                                                  float seconds);
// A sound from Stable Audio (the prompt influence is not used), saved as WAV in `folder`.
SoundResult<std::filesystem::path> generate_stable_audio(const SoundRequest& request,
                                                         const std::filesystem::path& folder);

// The length Stable Audio is asked for, as the form writes it: 4 when none, kept to 1–380, in
// the shortest decimal that reads back as the same float ("4", "12.5", "380").
std::string stable_audio_length(std::optional<float> seconds);

}  // namespace qm_mcp::cloud
