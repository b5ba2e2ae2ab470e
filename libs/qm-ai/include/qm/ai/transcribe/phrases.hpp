// Words of scripts written without spaces (Chinese, Japanese, Thai, Lao, Khmer, Myanmar) brought
// to phrase size: long runs cut into pieces, short neighbours joined, a leading hesitation given
// a word of its own. Words of spaced scripts pass through unchanged.
#pragma once

#include <string_view>
#include <vector>

#include "qm/core/model/media/media.hpp"

namespace qm_ai::transcribe::phrases {

// At least one character of an unspaced script and no white space.
bool is_unspaced_text(std::string_view text);

std::vector<qm_core::model::media::Word> group_phrases(
    std::vector<qm_core::model::media::Word> words);

}  // namespace qm_ai::transcribe::phrases
