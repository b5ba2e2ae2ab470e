// The word list the caption look inference rebuilds every style from: a caption's words
// spread evenly over most of its length.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "qm/core/logic/caption_style.hpp"

namespace qm_core::logic {

// Word i of n starting at i × span / n (whole microseconds).
std::vector<CaptionWord> words_spread_evenly(std::span<const std::string_view> words, Time span);

}  // namespace qm_core::logic
