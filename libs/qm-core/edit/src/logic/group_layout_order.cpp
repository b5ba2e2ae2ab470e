/*
 * Ranks clips by stack height and code keys by time, and gathers the laid-out levels a clip change
 * touches. Both stack comparisons rest on one lane search; the row version resolves row numbers,
 * then hands over. Key order reads loosely typed JSON through two tolerant readers. The level
 * collector adds to a record its caller owns, so one record can gather several changes.
 */
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "logic/group_layout.hpp"

namespace qm_core::logic {

namespace {

using model::clip::Clip;

std::optional<std::size_t> height_of(std::span<const model::timeline::LaneKey> stack,
                                     std::span<const Clip* const> clips) {
  // Empty means no clip sits on a listed lane, which differs from 0, the backmost lane.
  std::optional<std::size_t> best;
  for (const Clip* c : clips)
    for (std::size_t i = 0; i < stack.size(); ++i)
      if (stack[i].track == c->track && stack[i].lane_index == c->lane_index)
        best = best ? std::max(*best, i) : i;
  return best;
}

double at_of(const nlohmann::json& key) {
  if (!key.is_object()) return 0;
  const auto it = key.find("at");
  return it != key.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool is_off(const nlohmann::json& key) {
  if (!key.is_object()) return false;
  const auto it = key.find("value");
  // Just a boolean false counts as off; a 0, a null or a missing value does not.
  return it != key.end() && it->is_boolean() && !it->get<bool>();
}

}  // namespace

bool by_stack_height(std::span<const model::timeline::LaneKey> stack,
                     std::span<const Clip* const> a, std::span<const Clip* const> b) {
  const auto ha = height_of(stack, a);
  const auto hb = height_of(stack, b);
  return ha && (!hb || *hb < *ha);
}

bool by_stack_height_of_rows(std::span<const model::timeline::LaneKey> stack,
                             std::span<const std::vector<const Clip*>> rows, std::size_t a,
                             std::size_t b) {
  // Testing `a` first makes two rows outside the table tie, as a strict ordering needs.
  if (a >= rows.size()) return false;
  if (b >= rows.size()) return true;
  return by_stack_height(stack, rows[a], rows[b]);
}

bool code_key_order(std::span<const nlohmann::json> keys, std::size_t i, std::size_t j) {
  const double ai = at_of(keys[i]), aj = at_of(keys[j]);
  if (std::fabs(ai - aj) > 0.001) return ai < aj;
  const bool off_i = is_off(keys[i]), off_j = is_off(keys[j]);
  if (off_i != off_j) return off_i;
  return i < j;
}

void collect_group_frames(GroupFrames& frames, const Clip* before, const Clip* after, float) {
  // A deleted clip has no later state, so its old one names the levels.
  const Clip* clip = after ? after : before;
  if (!clip || !clip->group) return;
  const auto as_before = [&](const GroupId& id) -> std::optional<model::clip::GroupPart> {
    if (!before || !before->group) return std::nullopt;
    const auto& g = *before->group;
    if (g.id == id) return model::clip::GroupPart{g.id, g.name, g.layout, false};
    for (const auto& p : g.parts)
      if (p.id == id) return p;
    return std::nullopt;
  };
  const auto note = [&](const GroupId& id) {
    if (std::find(frames.ids.begin(), frames.ids.end(), id) == frames.ids.end())
      frames.ids.push_back(id);
    // The first record of a level stays; later changes do not overwrite it.
    frames.before.try_emplace(id, as_before(id));
  };
  if (clip->group->layout) note(clip->group->id);
  for (const auto& p : clip->group->parts)
    if (p.layout) note(p.id);
}

}  // namespace qm_core::logic
