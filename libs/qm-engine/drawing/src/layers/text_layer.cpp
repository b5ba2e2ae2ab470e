/*
 * Decides whether a sprite source has nothing to draw; text counts as empty only when its spans
 * are empty too, and unrecognised sources count as empty.
 */
#include "qm/engine/layers/text_layer.hpp"

namespace qm_engine::layers {

bool source_empty(const SpriteSource& s) {
  if (const auto* t = std::get_if<TextSource>(&s)) {
    if (!t->spec.text.empty()) return false;
    for (const auto& sp : t->spec.spans)
      if (!sp.text.empty()) return false;
    return true;
  }
  if (const auto* p = std::get_if<PathSource>(&s)) return p->path.path_data.empty();
  if (const auto* i = std::get_if<ImageSource>(&s)) return i->path.empty();
  return true;
}

}  // namespace qm_engine::layers
