// Flex members of a group, their median scale, and the frame a catalogue card was solved in.
#include <algorithm>
#include <cmath>
#include <variant>

#include "logic/group_lists.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"

namespace qm_core::logic {

namespace {

using model::animation::AnimProp;
using model::animation::Keyframe;

bool finite(const std::array<float, 4>& v) {
  return std::all_of(v.begin(), v.end(), [](float f) { return std::isfinite(f); });
}

bool sized_by_keys(const Clip& c) {
  return std::any_of(c.keyframes.begin(), c.keyframes.end(), [](const Keyframe& k) {
    return k.property == AnimProp::Width || k.property == AnimProp::Height;
  });
}

bool is_text(const Clip& c) {
  return c.content && std::holds_alternative<model::clip::TextContent>(*c.content);
}

// The value of the latest key of `prop`: the greatest time, the later of equal ones.
std::optional<float> latest_key(const Clip& c, AnimProp prop) {
  const Keyframe* best = nullptr;
  for (const Keyframe& k : c.keyframes)
    if (k.property == prop && (!best || k.time >= best->time)) best = &k;
  return best ? std::optional<float>(best->value) : std::nullopt;
}

float median(std::vector<float> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

std::array<float, 4> member_box(const Clip& clip) {
  return {latest_key(clip, AnimProp::X).value_or(clip.transform.x),
          latest_key(clip, AnimProp::Y).value_or(clip.transform.y), clip.transform.width,
          clip.transform.height};
}

std::optional<FlexMember> flex_member_of_clip(std::span<const Clip> clips, std::size_t position,
                                              const Clip& clip) {
  if (position >= clips.size() || !clip.flex) return std::nullopt;
  FlexMember m{member_box(clip), is_text(clip), clip.flex->own};
  if (!finite(m.box) || !finite(m.own) || !(m.box[2] > 0) || !(m.box[3] > 0)) return std::nullopt;
  return m;
}

std::vector<FlexMember> flex_member_boxes(std::span<const Clip> clips) {
  std::vector<FlexMember> out;
  for (const Clip& c : clips)
    if (c.flex && !sized_by_keys(c)) out.push_back({member_box(c), is_text(c), c.flex->own});
  return out;
}

std::vector<FlexMember> sizeable_flex_members(std::span<const Clip> clips) {
  std::vector<FlexMember> out;
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (clips[i].flex && !sized_by_keys(clips[i]))
      if (auto m = flex_member_of_clip(clips, i, clips[i])) out.push_back(*m);
  return out;
}

std::optional<std::array<float, 2>> median_member_scale(std::span<const FlexMember> members) {
  const std::vector<FlexMember> natural = members_with_natural_size(members);
  std::vector<const FlexMember*> refs;
  for (const FlexMember& m : natural) refs.push_back(&m);
  std::vector<const FlexMember*> chosen = non_text_members(refs);
  if (chosen.empty()) chosen = refs;
  if (chosen.empty()) return std::nullopt;
  std::vector<float> across, down;
  for (const FlexMember* m : chosen) {
    across.push_back(m->box[2] / m->own[2]);
    down.push_back(m->box[3] / m->own[3]);
  }
  return std::array<float, 2>{median(std::move(across)), median(std::move(down))};
}

std::optional<CardFrameMapping> card_frame_mapping(std::span<const Clip> card, float cw, float ch) {
  const std::vector<FlexMember> members = sizeable_flex_members(card);
  const auto scale = median_member_scale(members);
  if (!scale || !(cw > 0) || !(ch > 0)) return std::nullopt;
  const auto [sx, sy] = *scale;
  if (!std::isfinite(sx) || !std::isfinite(sy) || !(sx > 1e-3f) || !(sy > 1e-3f))
    return std::nullopt;
  // Only a card resized as a whole is solved in its own frame: when one layer was resized by
  // hand, its members disagree, and the card is solved on the canvas as it stands.
  for (const FlexMember& m : members_with_natural_size(members))
    if (!(std::fabs(m.box[2] / m.own[2] - sx) <= 0.01f * sx) ||
        !(std::fabs(m.box[3] / m.own[3] - sy) <= 0.01f * sy))
      return std::nullopt;
  // The offset that carries the scaled own boxes onto the boxes as they stand, the median over
  // the members so that one layer moved by hand doesn't move the card.
  std::vector<float> ox, oy;
  for (const FlexMember& m : members) {
    ox.push_back((m.box[0] - m.own[0] * sx) * cw);
    oy.push_back((m.box[1] - m.own[1] * sy) * ch);
  }
  CardFrameMapping out;
  out.scale = {sx, sy};
  out.offset = {std::round(median(std::move(ox))), std::round(median(std::move(oy)))};
  out.size = std::fmin(sx, sy);
  const bool framed = std::fabs(sx - 1) <= 1e-4f && std::fabs(sy - 1) <= 1e-4f &&
                      out.offset[0] == 0 && out.offset[1] == 0;
  if (framed || !std::isfinite(out.offset[0]) || !std::isfinite(out.offset[1])) return std::nullopt;
  return out;
}

namespace {

// Calls f(value, kind) on every value the frame mapping changes: 0 and 1 positions across and
// down (motion path points and handles too), 2 and 3 extents, 4 sizes of type and strokes.
template <class C, class F>
void each_mapped_value(C& c, F&& f) {
  f(c.transform.x, 0);
  f(c.transform.y, 1);
  f(c.transform.width, 2);
  f(c.transform.height, 3);
  for (auto& k : c.keyframes) {
    if (k.property == AnimProp::X)
      f(k.value, 0);
    else if (k.property == AnimProp::Y)
      f(k.value, 1);
    else if (k.property == AnimProp::Width)
      f(k.value, 2);
    else if (k.property == AnimProp::Height)
      f(k.value, 3);
  }
  if (c.motion_path)
    for (auto& p : c.motion_path->points) {
      f(p.x, 0);
      f(p.y, 1);
      if (p.out) {
        f((*p.out)[0], 0);
        f((*p.out)[1], 1);
      }
    }
  if (!c.content) return;
  if (auto* t = std::get_if<model::clip::TextContent>(&*c.content)) {
    f(t->size, 4);
    f(t->stroke_width, 4);
  } else if (auto* s = std::get_if<model::clip::ShapeContent>(&*c.content)) {
    f(s->stroke_width, 4);
    f(s->corner_radius, 4);
  }
}

}  // namespace

void map_card_clips(std::vector<Clip>& card, const CardFrameMapping& m, float cw, float ch,
                    bool into) {
  const auto map = [&](float& v, int kind) {
    if (kind < 2) {
      const auto axis = static_cast<std::size_t>(kind);
      const float size = axis == 0 ? cw : ch;
      v = into ? (v * size - m.offset[axis]) / m.scale[axis] / size
               : (v * size * m.scale[axis] + m.offset[axis]) / size;
    } else if (kind < 4) {
      const float s = m.scale[static_cast<std::size_t>(kind - 2)];
      v = into ? v / s : v * s;
    } else {
      v = into ? v / m.size : v * m.size;
    }
  };
  for (Clip& c : card) each_mapped_value(c, map);
}

void map_card_clips_back(std::vector<Clip>& solved, const std::vector<Clip>& mapped,
                         const std::vector<Clip>& original, const CardFrameMapping& m, float cw,
                         float ch) {
  for (std::size_t i = 0; i < solved.size(); ++i) {
    std::vector<float> in_frame, was_mapped, was;
    each_mapped_value(solved[i], [&](const float& v, int) { in_frame.push_back(v); });
    if (i < mapped.size() && i < original.size()) {
      each_mapped_value(mapped[i], [&](const float& v, int) { was_mapped.push_back(v); });
      each_mapped_value(original[i], [&](const float& v, int) { was.push_back(v); });
    }
    std::vector<Clip> one{std::move(solved[i])};
    map_card_clips(one, m, cw, ch, false);
    // Values the solve left alone take their first value back exactly: mapping out and back
    // rounds, and a card already in place must come out unchanged.
    if (was.size() == in_frame.size() && was_mapped.size() == in_frame.size()) {
      std::size_t k = 0;
      each_mapped_value(one[0], [&](float& v, int) {
        if (in_frame[k] == was_mapped[k]) v = was[k];
        ++k;
      });
    }
    solved[i] = std::move(one[0]);
  }
}

}  // namespace qm_core::logic
