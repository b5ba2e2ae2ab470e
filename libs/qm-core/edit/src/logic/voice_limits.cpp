#include "logic/voice_limits.hpp"

#include <optional>
#include <string>

namespace qm_core::logic {

namespace {

struct Limit {
  const char* field;
  float value;
  float lo, hi;
};

// The first value outside its range; NaN is outside every range.
std::optional<edit::CoreError> first_outside(std::initializer_list<Limit> limits) {
  for (const Limit& l : limits)
    if (!(l.value >= l.lo && l.value <= l.hi))
      return edit::CoreError::out_of_range(l.field, l.lo, l.hi, l.value);
  return std::nullopt;
}

}  // namespace

std::expected<model::sound::VoiceFx, edit::CoreError> checked_voice(model::sound::VoiceFx voice) {
  using model::sound::VoicePreset;
  if (voice.preset == VoicePreset::Custom && !voice.custom)
    return std::unexpected(
        edit::CoreError::invalid("a custom voice sound needs its values in `custom`"));
  if (auto bad = first_outside({{"amount", voice.amount, 0, 1},
                                {"enhance", voice.enhance, 0, 1},
                                {"dereverb", voice.dereverb, 0, 1},
                                {"character_amount", voice.character_amount, 0, 1}}))
    return std::unexpected(std::move(*bad));
  if (auto& c = voice.custom) {
    if (c->high_cut <= 0) c->high_cut = 0;
    if (auto bad = first_outside({{"custom.low_cut", c->low_cut, 0, 400},
                                  {"custom.low", c->low, -12, 12},
                                  {"custom.mid", c->mid, -12, 12},
                                  {"custom.high", c->high, -12, 12},
                                  {"custom.threshold", c->threshold, -60, 0},
                                  {"custom.ratio", c->ratio, 1, 20},
                                  {"custom.makeup", c->makeup, 0, 24},
                                  {"custom.deess", c->deess, 0, 1}}))
      return std::unexpected(std::move(*bad));
    if (c->high_cut != 0)
      if (auto bad = first_outside({{"custom.high_cut", c->high_cut, 1000, 20000}}))
        return std::unexpected(std::move(*bad));
  }
  return voice;
}

}  // namespace qm_core::logic
