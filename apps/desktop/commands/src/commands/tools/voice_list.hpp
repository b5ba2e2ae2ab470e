// The voices the voice-over generator offers: the system speech program's (espeak-ng, else
// espeak) or those of the person's ElevenLabs account.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/bodies.hpp"

namespace qm_desktop::secrets {
class SecretStore;
}

namespace qm_desktop::commands {

// "--voices" output as voice records: each line after the first with at least four columns,
// the language as id and locale, the voice name with its underscores as spaces.
nlohmann::json system_voices_from(std::string_view listing);
// The service's answer: each item of "voices" with a "voice_id" and a "name" (no locale).
nlohmann::json account_voices_from(const nlohmann::json& answer);

// What the voice list reaches: the provider keys, and the call.
struct VoiceListContext : CallArgs {
  secrets::SecretStore& secrets;
  static VoiceListContext from(Context& c);
};

Result voice_list(VoiceListContext& c);

}  // namespace qm_desktop::commands
