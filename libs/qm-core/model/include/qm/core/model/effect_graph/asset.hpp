// The pictures and videos packaged with an effect, and the named values a shader layer reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "qm/core/model/transition_effect/value.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::effect_graph {

enum class AssetKind : std::uint8_t { image, video };

struct EffectAsset {
  std::string id;  // what layers call it
  AssetKind kind = AssetKind::image;
  std::string file;              // inside the package, or the local copy once in a project
  std::optional<Time> duration;  // a video's length
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;  // width, height in pixels

  bool operator==(const EffectAsset&) const = default;
};

// Read by the shader as `u.<name>`.
struct ShaderParam {
  std::string name;
  transition_effect::Value value;
  float min = 0;  // the Lab slider's ends
  float max = 1;

  bool operator==(const ShaderParam&) const = default;
};

const rec::EnumDesc& describe(const AssetKind*);
const rec::RecordDesc& describe(const EffectAsset*);
const rec::RecordDesc& describe(const ShaderParam*);

}  // namespace qm_core::model::effect_graph
