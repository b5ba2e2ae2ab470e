/*
 * Brings a voice sound's amounts and custom values into fixed ranges, and refuses a custom preset
 * that comes without values.
 */
#include "logic/voice_limits.hpp"

#include <algorithm>

namespace qm_core::logic {

namespace {

float clamp_to(float v, float lo, float hi) { return std::clamp(v, lo, hi); }

}  // namespace

std::expected<model::sound::VoiceFx, edit::CoreError> clamped_voice(model::sound::VoiceFx voice) {
  using model::sound::VoicePreset;
  if (voice.preset == VoicePreset::Custom && !voice.custom)
    return std::unexpected(
        edit::CoreError::invalid("a custom voice sound needs its values in `custom`"));
  voice.amount = clamp_to(voice.amount, 0, 1);
  voice.enhance = clamp_to(voice.enhance, 0, 1);
  voice.dereverb = clamp_to(voice.dereverb, 0, 1);
  voice.character_amount = clamp_to(voice.character_amount, 0, 1);
  // Custom values are clamped whenever they are present, also under another preset.
  if (auto& c = voice.custom) {
    c->low_cut = clamp_to(c->low_cut, 0, 400);
    c->low = clamp_to(c->low, -12, 12);
    c->mid = clamp_to(c->mid, -12, 12);
    c->high = clamp_to(c->high, -12, 12);
    // Zero or less is stored as 0, apart from the range: 300 becomes 1000, 25000 becomes 20000,
    // and -5 becomes 0.
    c->high_cut = c->high_cut <= 0 ? 0 : clamp_to(c->high_cut, 1000, 20000);
    c->threshold = clamp_to(c->threshold, -60, 0);
    c->ratio = clamp_to(c->ratio, 1, 20);
    c->makeup = clamp_to(c->makeup, 0, 24);
    c->deess = clamp_to(c->deess, 0, 1);
  }
  return voice;
}

}  // namespace qm_core::logic
