/*
 * Estimates chip widths without measuring glyphs, giving one width per text in input order.
 */
#include "scene/key_captions.hpp"

#include <cstddef>

#include "qm/core/text/utf8.hpp"

namespace qm_engine::scene {

std::vector<float> key_caption_widths(std::span<const std::string> texts, float font_size,
                                      float padding) {
  std::vector<float> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) {
    std::size_t chars = 0;
    // `next` moves `at` on, so a multi-byte character counts once.
    for (std::size_t at = 0; at < text.size(); ++chars) qm_core::text::utf8::next(text, at);
    // Three characters at size 20, padding 8: 16 + 37.2 = 53.2; empty text gives 16.
    out.push_back(2 * padding + float(chars) * font_size * 0.62f);
  }
  return out;
}

}  // namespace qm_engine::scene
