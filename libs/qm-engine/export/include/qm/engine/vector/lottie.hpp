// The Lottie writer: a baked vector document as a Lottie animation (JSON, format "5.7.4").
// Every shape of every layer becomes one Lottie layer (pictures as image layers with embedded
// PNG assets); transforms are linear keyframes reduced from the per-frame tracks.
#pragma once

#include <string>
#include <string_view>

#include "qm/engine/vector/vector_doc.hpp"

namespace qm_engine::vector {

// Compact JSON, members of every object in ascending key order.
std::string write_lottie(const VectorDoc& doc, std::string_view name, bool loop);

}  // namespace qm_engine::vector
