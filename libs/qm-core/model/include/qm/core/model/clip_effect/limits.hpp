// The limits of a clip effect's settings, controls and Effect layers.
#pragma once

#include <cstddef>

#include "qm/core/time.hpp"

namespace qm_core::model::clip_effect {

inline constexpr std::size_t MAX_CONTROLS = 8;
// The longest an Effect layer playing a heavy effect may run.
inline constexpr Time HEAVY_MAX = Time::from_us(3000000);
inline constexpr Time MIN_CYCLE = Time::from_us(100000);
inline constexpr Time MAX_CYCLE = Time::from_us(10000000);
inline constexpr std::size_t MAX_CONTROL_ID_BYTES = 32;
inline constexpr std::size_t MAX_CONTROL_LABEL_CHARS = 40;
inline constexpr std::size_t MAX_CONTROL_KEYS = 256;
inline constexpr std::size_t BIND_SLOTS = 8;  // one per `BindSource`, in its order

}  // namespace qm_core::model::clip_effect
