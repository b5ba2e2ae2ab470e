// The follow tool: a layer follows what its `Follow` box holds in a video, through keys of
// its position (and scale and rotation when asked) written from a track of that box.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/clip/keyframes.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::edit {
class Document;
}

namespace qm_mcp::follow {

// The module's tool entry.
nlohmann::json follow_track_entry();
Answer follow_track(ToolHost& host, const nlohmann::json& args);

// Copies of the project, the following clip and its target.
struct FollowSlot {
  qm_core::model::project::Project project;
  qm_core::model::clip::Clip follower;
  qm_core::model::clip::Clip target;
};
// The lookup run on the open project; the slot is only written on success.
std::expected<void, std::string> find_follow_target(const qm_core::model::project::Project& project,
                                                    std::string_view clip_id,
                                                    std::optional<FollowSlot>& slot);

// One motion sample of the follower: where its centre belongs (canvas fractions), its scale
// and rotation, at a time from its start.
struct FollowKey {
  std::int64_t time = 0;
  float x = 0;
  float y = 0;
  float scale = 1;
  float rotation = 0;
  bool operator==(const FollowKey&) const = default;
};

float position_x_key_value(float width, const FollowKey& key);
float position_y_key_value(float height, const FollowKey& key);
float scale_key_value(const FollowKey& key);
float rotation_key_value(const FollowKey& key);

// The calls as one undo step labelled "Follow a target": all applied, or none and the batch's
// error text.
Answer apply_follow_commands(qm_core::edit::Document& document,
                             const std::vector<qm_core::commands::CommandCall>& calls);

// The tracker's progress, passed to the host under "follow_track".
void report_progress(ToolHost& host, float fraction);

// Small steps of building the keys.
using Key = qm_core::commands::clip::keyframes::Key;

// The items at index 0, the last index and every even index between.
template <class T>
std::vector<const T*> thinned_samples(std::span<const T> samples, std::size_t first,
                                      std::size_t last) {
  std::vector<const T*> out;
  for (std::size_t i = first; i <= last && i < samples.size(); ++i)
    if (i == first || i == last || (i - first) % 2 == 0) out.push_back(&samples[i]);
  return out;
}
// One linear key per sample: its time and the value the function gives.
template <class T, class F>
std::vector<Key> sample_values(std::span<const T* const> samples, F value) {
  std::vector<Key> out;
  out.reserve(samples.size());
  for (const T* s : samples)
    out.push_back(
        Key{qm_core::Time{s->time}, value(*s), qm_core::model::animation::easing::Linear{}});
  return out;
}
// Each value moved by (a − b) µs, in seconds.
std::vector<double> shift_seconds(std::span<const double> seconds, std::int64_t a, std::int64_t b);
// The clip's keys of `property` before lo (unless replace_before) or after hi (unless
// replace_after), without their property.
std::vector<Key> keyframes_outside_span(std::span<const qm_core::model::animation::Keyframe> keys,
                                        qm_core::model::animation::AnimProp property,
                                        std::int64_t lo, std::int64_t hi, bool replace_before,
                                        bool replace_after);
// One `keyframe_set` per tracked property, in the given order, for the one clip.
std::vector<qm_core::commands::CommandCall> follow_key_commands(
    std::span<const std::pair<qm_core::model::animation::AnimProp, std::vector<Key>>> tracks,
    qm_core::ClipId clip_id);

}  // namespace qm_mcp::follow
