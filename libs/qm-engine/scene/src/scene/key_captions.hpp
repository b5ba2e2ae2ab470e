// The widths of the key chips over a recording, estimated from their characters.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace qm_engine::scene {

// Per text: twice the padding plus its characters (code points) times 0.62 of the font size.
std::vector<float> key_caption_widths(std::span<const std::string> texts, float font_size,
                                      float padding);

}  // namespace qm_engine::scene
