/*
 * Works out the order in which staggered items start, tells graphic layers from footage and sound,
 * and sets or removes a clip's repeater. The three public functions are independent of one
 * another. `apply_repeater` edits copies through `modify_listed_clips`, so the timeline stays as
 * it is and a clip that ends up equal to its stored state adds no change.
 */
#include "qm/core/logic/motion_tools.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "logic/listed_clips.hpp"
#include "qm/core/model/project/lanes.hpp"

namespace qm_core::logic {

using model::timeline::is_sound_track;

namespace {

using model::animation::AnimProp;
using model::clip::Clip;
using model::clip::ClipContent;

// Decides which keyframes go when a repeater is removed. A repeater property without a case here
// would keep its keys on the clip.
bool is_repeater_prop(AnimProp p) {
  switch (p) {
    case AnimProp::RepeaterCopies:
    case AnimProp::RepeaterOffsetX:
    case AnimProp::RepeaterOffsetY:
    case AnimProp::RepeaterRotation:
    case AnimProp::RepeaterScale:
    case AnimProp::RepeaterOpacity:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The result is indexed by item and holds that item's place in the order, a permutation of 0 to n
// − 1: `reverse` with three items gives 2, 1, 0.
std::vector<std::uint32_t> stagger_ranks(std::size_t n, model::clip::StaggerOrder order,
                                         std::uint32_t seed) {
  using model::clip::StaggerOrder;
  std::vector<std::uint32_t> steps(n);
  switch (order) {
    case StaggerOrder::forward:
      std::iota(steps.begin(), steps.end(), 0u);
      break;
    case StaggerOrder::reverse:
      for (std::size_t k = 0; k < n; ++k) steps[k] = static_cast<std::uint32_t>(n - 1 - k);
      break;
    case StaggerOrder::center: {
      // The test for 0 keeps n − 1 from wrapping around.
      const float middle = static_cast<float>(n == 0 ? 0 : n - 1) * 0.5f;
      std::vector<std::size_t> items(n);
      std::iota(items.begin(), items.end(), std::size_t{0});
      auto dist = [&](std::size_t k) { return std::fabs(static_cast<float>(k) - middle); };
      // The sort has to be stable so that of two items equally far from the middle the lower index
      // goes first. With four items the middle is 1.5, the sorted items are 1, 2, 0, 3, and the
      // ranks become 2, 0, 1, 3.
      std::stable_sort(items.begin(), items.end(),
                       [&](std::size_t a, std::size_t b) { return dist(a) < dist(b); });
      for (std::size_t p = 0; p < n; ++p) steps[items[p]] = static_cast<std::uint32_t>(p);
      break;
    }
    case StaggerOrder::random: {
      std::iota(steps.begin(), steps.end(), 0u);
      std::uint32_t e = seed * 2654435761u;
      // The xorshift steps below would stay at 0 forever if they started there, which is what seed
      // 0 would cause.
      if (e == 0) e = 1;
      // A Fisher–Yates shuffle from the last item down to index 1, swapping each with one at or
      // below it. It draws on nothing but the seed, so the same `n` and seed give the same order
      // every time.
      for (std::size_t i = n; i-- > 1;) {
        e ^= e << 13;
        e ^= e >> 17;
        e ^= e << 5;
        const std::size_t j = e % (i + 1);
        std::swap(steps[i], steps[j]);
      }
      break;
    }
  }
  return steps;
}

// Stricter than `is_picture_layer`: Camera and Broll tracks are out too, and a clip without
// content must be of the Image kind.
bool is_graphic_layer(const Clip& clip) {
  using model::clip::TrackKind;
  if (clip.track == TrackKind::Screen || clip.track == TrackKind::Camera ||
      clip.track == TrackKind::Broll || is_sound_track(clip.track))
    return false;
  if (!clip.content) return clip.kind == model::clip::ClipKind::Image;
  return std::holds_alternative<ClipContent::Text>(*clip.content) ||
         std::holds_alternative<ClipContent::Shape>(*clip.content) ||
         std::holds_alternative<ClipContent::Image>(*clip.content) ||
         std::holds_alternative<ClipContent::Code>(*clip.content) ||
         std::holds_alternative<ClipContent::Generator>(*clip.content);
}

std::expected<edit::ChangeList, edit::CoreError> apply_repeater(
    const model::timeline::Timeline& timeline, std::span<const ClipId> clip_ids,
    const commands::clip::motion_tools::RepeaterSet& set) {
  return modify_listed_clips(timeline, clip_ids, [&](Clip& after) {
    // Removal takes the repeater's keyframes along with its settings, and any other fields in
    // `set` are ignored.
    if (set.remove) {
      after.repeater.reset();
      std::erase_if(after.keyframes, [](const auto& k) { return is_repeater_prop(k.property); });
    } else {
      // Fields left out keep the clip's current values, or the defaults if it has no repeater yet;
      // a `set` with no fields at all still adds a default one.
      model::motion_tools::Repeater r = after.repeater.value_or(model::motion_tools::Repeater{});
      if (set.copies) r.copies = *set.copies;
      if (set.offset_x) r.offset_x = *set.offset_x;
      if (set.offset_y) r.offset_y = *set.offset_y;
      if (set.rotation) r.rotation = *set.rotation;
      if (set.scale) r.scale = *set.scale;
      if (set.end_opacity) r.end_opacity = *set.end_opacity;
      if (set.order) r.order = *set.order;
      after.repeater = r;
    }
  });
}

}  // namespace qm_core::logic
