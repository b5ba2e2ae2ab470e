// A sound built from layers of other sounds (the media path "qm:mix/" and the design's JSON in
// hexadecimal): each layer places a sound at a time, trims, pitches, filters, fades, reverses and
// levels it, and the layers are summed. The reader takes the values as written; ranges belong to
// the mix renderer.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/rec/api.hpp"

namespace qm_core::model::mix {

struct Layer {
  std::string sound{};  // a built-in sound or voice, "qm:music/<id>", or an audio file's path
  float at = 0;       // seconds into the designed sound
  float gain = 0;     // dB
  float pitch = 1;    // playback-rate factor
  float from = 0;     // seconds into the layer's sound
  std::optional<float> to{};
  float fade_in = 0;
  float fade_out = 0;
  std::optional<float> lowpass{};   // Hz
  std::optional<float> highpass{};  // Hz
  bool reverse = false;
  std::uint32_t seed = 0;  // variation of a generated sound
  bool operator==(const Layer&) const = default;
};

struct Design {
  std::vector<Layer> layers;
  bool operator==(const Design&) const = default;
};

const rec::RecordDesc& describe(const Layer*);
const rec::RecordDesc& describe(const Design*);

// One design from JSON text (an object, or an array of the values in field order); the reader's
// error otherwise.
std::expected<Design, rec::ReadError> read_design(std::string_view text);

}  // namespace qm_core::model::mix
