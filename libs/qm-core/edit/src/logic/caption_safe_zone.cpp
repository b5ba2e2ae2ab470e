/*
 * Moves a caption out of the areas that a platform's own controls cover on a tall frame. It
 * prefers a box with equal side margins and falls back to the full free width, aligned left, when
 * the text looks too long for one line.
 */
#include <algorithm>
#include <variant>

#include "logic/caption_layouts.hpp"
#include "qm/core/logic/caption_style.hpp"

namespace qm_core::logic {

namespace {

using model::brand::SafeZone;

// The frame's edges a platform covers with its own buttons and captions, as shares of a
// 1080 × 1920 frame.
struct Margins {
  float left, right, top, bottom;
};

Margins margins_of(SafeZone zone) {
  constexpr float w = 1080;
  constexpr float h = 1920;
  switch (zone) {
    case SafeZone::tiktok:
      return {120 / w, 120 / w, 240 / h, 660 / h};
    case SafeZone::reels:
    case SafeZone::facebook:
      return {65 / w, 65 / w, 269 / h, 672 / h};
    case SafeZone::shorts:
      return {48 / w, 192 / w, 288 / h, 672 / h};
    case SafeZone::all:
      break;
  }
  // The strictest margin on each side, taken over all the platforms above.
  return {120 / w, 192 / w, 288 / h, 672 / h};
}

}  // namespace

void fit_caption_to_safe_zone(const model::project::Project& project, model::clip::Clip& clip) {
  const auto& zone = project.presentation.safe_zone;
  if (!zone || project.aspect != model::project::Aspect::tall() || !clip.content) return;
  auto* text = std::get_if<model::clip::TextContent>(&*clip.content);
  if (!text) return;
  const Margins m = margins_of(*zone);
  model::clip::Transform& t = clip.transform;

  const float side = std::max(m.left, m.right);
  const float symmetric = std::max(1 - 2 * side, 0.1f);
  // Estimated one-line width as a share of the frame: 20 characters at size 48 need 20 × 48 × 0.55
  // / 1080 = 0.49.
  const float need = static_cast<float>(char_count(text->text)) * text->size * 0.55f / 1080;
  if (symmetric >= need) {
    t.x = side;
    t.width = symmetric;
  } else {
    const float room = 1 - m.left - m.right;
    t.x = m.left;
    t.width = room;
    text->align = model::clip::TextAlign::left;
    // Two lines of room are accepted before the text shrinks, and it never drops below half its
    // size.
    if (2 * room < need) text->size *= std::max(2 * room / need, 0.5f);
  }
  t.y = std::max(t.y, m.top);
  // A box too tall for the free height stays at the top margin and runs into the bottom one.
  t.y = std::min(t.y, std::max(m.top, 1 - m.bottom - t.height));
}

}  // namespace qm_core::logic
