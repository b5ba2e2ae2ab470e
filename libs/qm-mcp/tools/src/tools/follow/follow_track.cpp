// `follow_track`: reads copies of the follower and its target, tracks the follow box outside
// the project's lock, and writes the follower's keys as one "Follow a target" step.

#include <algorithm>
#include <array>
#include <cmath>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/follow/follow.hpp"
#include "tools/follow/tracking.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::follow {

using nlohmann::json;
using qm_core::model::animation::AnimProp;
namespace clip_model = qm_core::model::clip;

json follow_track_entry() {
  return tools::tool_entry(
      "follow_track",
      "Makes a layer follow its target: tracks the box set with `clip_set_follow` through the "
      "target video and writes the layer's Position keys (and Scale when `size` is on, Rotation "
      "when `turn` is on), keeping the layer's place beside the target. `direction`: both "
      "(default), forward to the target's end, or backward to its start. Stops where it loses "
      "the target. The layer must be on screen at the moment the box was drawn. Returns how many "
      "keys it made and how far it got. Check with render_frame; fix a stretch by setting the "
      "box again there and tracking again.",
      json{{"type", "object"},
           {"properties",
            json{{"clip_id", json{{"type", "string"}, {"description", "The layer that follows."}}},
                 {"direction", json{{"type", "string"},
                                    {"enum", json::array({"forward", "backward", "both"})},
                                    {"default", "both"}}}}},
           {"required", json::array({"clip_id"})}});
}

std::expected<void, std::string> find_follow_target(const qm_core::model::project::Project& project,
                                                    std::string_view clip_id,
                                                    std::optional<FollowSlot>& slot) {
  const auto& clips = project.timeline.clips;
  // Ids are compared in their text form, so a malformed id simply matches nothing and gets the
  // same answer as an unknown one.
  auto it = std::ranges::find_if(clips, [&](const auto& c) { return c.id.to_string() == clip_id; });
  if (it == clips.end()) return std::unexpected(std::string("no clip with that id"));
  if (!it->follow)
    return std::unexpected(
        std::string("this layer has nothing to follow yet; set it with clip_set_follow"));
  // The target is looked up by id each time, so a follow setting can outlive the clip it names;
  // that case ends here with its own message.
  const auto* target = project.timeline.find_clip(it->follow->target);
  if (!target)
    return std::unexpected(std::string("the video it followed is gone; pick a target again"));
  // The whole project is copied, not just the two clips, because placing the target at each
  // tracked moment evaluates the scene from the project.
  slot = FollowSlot{project, *it, *target};
  return {};
}

// A position key holds the layer's left edge, while a FollowKey holds its centre, so half the
// width comes off: centre 0.5 with width 0.3 gives 0.35. The next function does the same for the
// top edge.
float position_x_key_value(float width, const FollowKey& key) { return key.x - width * 0.5f; }
float position_y_key_value(float height, const FollowKey& key) { return key.y - height * 0.5f; }
float scale_key_value(const FollowKey& key) { return key.scale; }
float rotation_key_value(const FollowKey& key) { return key.rotation; }

Answer apply_follow_commands(qm_core::edit::Document& document,
                             const std::vector<qm_core::commands::CommandCall>& calls) {
  return dispatch::apply_and_report(document, [&](qm_core::edit::Document& d) {
    return d.apply_batch("Follow a target", calls);
  });
}

void report_progress(ToolHost& host, float fraction) {
  host.task_progress("follow_track", fraction);
}

std::vector<double> shift_seconds(std::span<const double> seconds, std::int64_t a, std::int64_t b) {
  std::vector<double> out;
  out.reserve(seconds.size());
  // Turns seconds counted from one clip's start into seconds from another's. With a = 5,000,000
  // and b = 4,000,000, 2.0 becomes 3.0.
  for (double s : seconds) out.push_back(s + static_cast<double>(a - b) / 1'000'000.0);
  return out;
}

std::vector<Key> keyframes_outside_span(std::span<const qm_core::model::animation::Keyframe> keys,
                                        AnimProp property, std::int64_t lo, std::int64_t hi,
                                        bool replace_before, bool replace_after) {
  std::vector<Key> out;
  for (const auto& k : keys) {
    if (k.property != property) continue;
    // Keys exactly at lo or hi are dropped whatever the flags say, because fresh keys sit on those
    // two times and would otherwise share them with old ones.
    if ((k.time.us < lo && !replace_before) || (k.time.us > hi && !replace_after))
      out.push_back(Key{k.time, k.value, k.easing});
  }
  return out;
}

std::vector<qm_core::commands::CommandCall> follow_key_commands(
    std::span<const std::pair<AnimProp, std::vector<Key>>> tracks, qm_core::ClipId clip_id) {
  std::vector<qm_core::commands::CommandCall> out;
  for (const auto& [property, keys] : tracks) {
    qm_core::commands::clip::keyframes::KeyframeSet set;
    set.clip_ids = {clip_id};
    set.property = property;
    set.keys = keys;
    out.emplace_back(std::move(set));
  }
  return out;
}

namespace {

// Follow keys sorted by time (stable), the later of equal times dropped.
void order_keys(std::vector<FollowKey>& keys) {
  if (keys.size() < 2) return;
  std::ranges::stable_sort(keys, {}, &FollowKey::time);
  // `unique` keeps the first of each run of equal times, and the stable sort leaves equal times in
  // the order they were added, so a sample from the earlier tracking pass wins.
  auto last = std::unique(keys.begin(), keys.end(),
                          [](const FollowKey& a, const FollowKey& b) { return a.time == b.time; });
  keys.erase(last, keys.end());
}

// The four values averaged over up to `smooth` · 10 keys either side; times and ends stay.
void smooth_keys(std::vector<FollowKey>& keys, float smooth) {
  // Rounds to the nearest whole number of neighbours: 0.25 gives 3, 1 gives 10, and 0.04 gives 0,
  // which turns smoothing off.
  const auto n = static_cast<std::size_t>(std::floor(std::clamp(smooth, 0.0f, 1.0f) * 10 + 0.5f));
  if (n == 0 || keys.size() <= 2) return;
  std::vector<tracking::TrackedBox> boxes;
  boxes.reserve(keys.size());
  // Scale and rotation travel in the box's width and height fields, since the averaging treats the
  // four values as plain numbers. They are read back from the same fields below, so both places
  // must change together.
  for (const auto& k : keys) boxes.push_back({k.time, k.x, k.y, k.scale, k.rotation});
  const auto smoothed = tracking::smooth_track(boxes, n, 0);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    keys[i].x = smoothed[i].x;
    keys[i].y = smoothed[i].y;
    keys[i].scale = smoothed[i].w;
    keys[i].rotation = smoothed[i].h;
  }
}

// Canvas width over height, about 1.78 for 16:9. It converts horizontal fractions into canvas
// heights, the unit in which offsets can be turned without skewing.
float canvas_ratio(const qm_core::model::project::Project& project) {
  const auto [w, h] = project.aspect.sides();
  return h == 0 ? 1.0f : static_cast<float>(w) / static_cast<float>(h);
}

}  // namespace

// Works in three stages: copy what is needed under the first `with_project`, track and compute
// keys from the copies, then apply the commands under a second `with_project`. The project can
// change between the two, so the commands carry the clip's id and no reference into the project.
Answer follow_track(ToolHost& host, const json& args) {
  // The empty iterator only fills the slot when args isn't an object; the condition below then
  // stops at its first test and neither compares nor reads it.
  const auto id = args.is_object() ? args.find("clip_id") : json::const_iterator{};
  if (!args.is_object() || id == args.end() || !id->is_string())
    return std::unexpected(std::string("clip_id is required"));
  const std::string clip_id = id->get<std::string>();
  // A missing or non-string direction means both. Another unlisted word isn't refused either:
  // tracking runs it both ways, and the choice of old keys to drop below treats it alike.
  std::string direction = "both";
  if (auto d = args.find("direction"); d != args.end() && d->is_string())
    direction = d->get<std::string>();

  std::optional<FollowSlot> slot;
  // The useful result leaves through `slot`; the empty JSON only satisfies the callback's return
  // type.
  auto read = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    auto found = find_follow_target(d.project(), clip_id, slot);
    if (!found) return std::unexpected(std::move(found.error()));
    return json();
  });
  if (!read) return std::unexpected(std::move(read.error()));
  if (!slot) return std::unexpected(std::string("no clip with that id"));
  const auto& project = slot->project;
  const auto& follower = slot->follower;
  const auto& target = slot->target;
  // Holds a value here because `find_follow_target` refuses a clip without a follow setting.
  const auto& setting = *follower.follow;
  const auto& region = setting.region;

  // The region is x, y, width, height in the target layer's own space. The corners go round its
  // edge in order, because the outline test joins neighbours: 0.2, 0.3, 0.4, 0.2 gives (0.2, 0.3),
  // (0.6, 0.3), (0.6, 0.5), (0.2, 0.5).
  const std::array<tracking::Point, 4> corners{{{region[0], region[1]},
                                                {region[0] + region[2], region[1]},
                                                {region[0] + region[2], region[1] + region[3]},
                                                {region[0], region[1] + region[3]}}};
  auto track = tracking::track_region(project, target, corners, setting.at, direction,
                                      [&](float f) { report_progress(host, f); });
  if (!track) return std::unexpected(std::move(track.error()));
  const float r = canvas_ratio(project);
  if (track->samples.empty()) return std::unexpected(std::string("nothing was tracked"));

  // Sample offsets count from the target's start, so this is the timeline moment of the first
  // sample. The place of the layer beside the target is measured here, which is why the layer must
  // exist at this time.
  const std::int64_t t0 = target.start.us + track->samples.front().offset;
  if (t0 < follower.start.us || t0 > follower.start.us + follower.duration.us)
    return std::unexpected(std::string(
        "the layer isn't on screen where the box was drawn; set the box at a moment both show"));
  const auto f = clip_model::transform_at(follower, qm_core::Time{t0});
  const tracking::Point c{region[0] + region[2] / 2, region[1] + region[3] / 2};
  auto canvas_point = [&](const tracking::TrackSample& s) {
    return tracking::to_canvas(s.placement, tracking::point_at(*track, s, c));
  };
  const auto p0 = canvas_point(track->samples.front());
  // The gap from the tracked centre to the layer's centre, both in canvas heights. Multiplying x
  // by the ratio gives both axes one unit, so the gap keeps its length when it is turned below.
  const float dx = (f.x + f.width / 2 - p0[0]) * r;
  const float dy = f.y + f.height / 2 - p0[1];
  const auto& key = track->key_placement;
  // Mirroring one axis reverses the direction in which a turn appears; mirroring both amounts to a
  // half turn and leaves the direction alone.
  const bool flip = (key.map_scale_x < 0) != (key.map_scale_y < 0);
  const float w0 = std::max(key.box_width, 0.000001f);

  std::vector<FollowKey> keys;
  for (const auto& s : track->samples) {
    // Moves the sample from the target's clock to the follower's. Samples before the follower
    // starts or after it ends get no key.
    const std::int64_t t = target.start.us + s.offset - follower.start.us;
    if (t < 0 || t > follower.duration.us) continue;
    // The target turns on the canvas with its subject and with its own layer.
    const float a =
        setting.turn ? (flip ? -s.angle : s.angle) + (s.placement.rotation - key.rotation) : 0.0f;
    // Three causes of growth multiply: a tighter window on the source, the subject's own growth,
    // and a wider layer box. If the window narrows from 1.0 to 0.5, the subject grows by 1.2 and
    // the box stays, k is 2.4. Mirroring makes the map scales negative, hence the absolute value.
    const float k = setting.size ? std::abs(key.map_scale_x / s.placement.map_scale_x) * s.scale *
                                       (s.placement.box_width / w0)
                                 : 1.0f;
    const auto p = canvas_point(s);
    const float rad = a * 0.017453292f;
    // Turns and scales the gap, then divides x by the ratio to return to fractions of the width.
    // With dx 0.2, dy 0, k 1 and a 90 degrees, the gap becomes ox 0, oy 0.2: a layer to the right
    // of the subject swings below it.
    const float ox = k * (dx * std::cos(rad) - dy * std::sin(rad)) / r;
    const float oy = k * (dx * std::sin(rad) + dy * std::cos(rad));
    // k and a are changes since the key moment, so they are applied on top of the scale and
    // rotation the layer had at t0.
    keys.push_back(FollowKey{t, p[0] + ox, p[1] + oy, k * f.scale, f.rotation + a});
  }
  // Samples arrive pass by pass, so they need time order before smoothing averages neighbours and
  // thinning skips every other one.
  order_keys(keys);
  smooth_keys(keys, setting.smooth);
  // Thinning comes after smoothing, so the dropped keys still shape the kept ones. Indexes 0 to 5
  // keep 0, 2, 4 and 5. With no keys, last is 0 instead of a wrapped size - 1, and the result is
  // empty.
  const auto kept = thinned_samples<FollowKey>(keys, 0, keys.empty() ? 0 : keys.size() - 1);

  const auto f1 = clip_model::transform_at(follower, follower.start);
  std::vector<std::pair<AnimProp, std::vector<Key>>> tracks;
  tracks.emplace_back(AnimProp::X, sample_values<FollowKey>(kept, [&](const FollowKey& k) {
                        return position_x_key_value(f1.width, k);
                      }));
  tracks.emplace_back(AnimProp::Y, sample_values<FollowKey>(kept, [&](const FollowKey& k) {
                        return position_y_key_value(f1.height, k);
                      }));
  if (setting.size)
    tracks.emplace_back(AnimProp::Scale, sample_values<FollowKey>(kept, scale_key_value));
  if (setting.turn)
    tracks.emplace_back(AnimProp::Rotation, sample_values<FollowKey>(kept, rotation_key_value));

  // After a lost track, old keys beyond the fresh span go too, but only on a side that was
  // tracked. A forward run lost at 3 s removes old keys after its last fresh key and keeps those
  // before its first. Without a loss, only old keys inside the span are replaced.
  bool drop_before = track->lost, drop_after = track->lost;
  if (direction == "forward") drop_before = false;
  if (direction == "backward") drop_after = false;
  for (auto& [property, fresh] : tracks) {
    if (fresh.empty()) continue;
    auto merged = keyframes_outside_span(follower.keyframes, property, fresh.front().time.us,
                                         fresh.back().time.us, drop_before, drop_after);
    merged.insert(merged.end(), fresh.begin(), fresh.end());
    // The old keys from both sides come first and the fresh ones were appended after them, so the
    // list needs sorting by time again.
    std::ranges::stable_sort(merged, {}, [](const Key& k) { return k.time.us; });
    fresh = std::move(merged);
  }
  const auto calls = follow_key_commands(tracks, follower.id);

  // The host hears of a change only once the batch has been applied; an error returns before that.
  auto edit = host.with_project(
      [&](qm_core::edit::Document& d) { return apply_follow_commands(d, calls); });
  if (!edit) return std::unexpected(std::move(edit.error()));
  host.project_changed();

  json answer = json::object();
  // Counts the fresh keys of one property, not the sum over properties, and leaves out old keys
  // that were kept.
  answer["keys"] = kept.size();
  // One entry per pass, in pass order, moved from the target's clock to the follower's. An entry
  // can be negative: a target starting at 2 s and reached at its 1 s, with a follower starting at
  // 4 s, gives -1.
  answer["reached_seconds"] =
      shift_seconds(track->reached_seconds, target.start.us, follower.start.us);
  answer["lost"] = track->lost;
  return dispatch::json_text_result(answer);
}

}  // namespace qm_mcp::follow
