// `mask_track`: the lookups run on the open project and copy what they need; tracking runs on
// the copies outside the project's lock; the one command written at the end is the only
// change, so any failure before it leaves the project as it was.

#include <algorithm>
#include <limits>

#include "qm/core/commands/clip/clip_set_masks.hpp"
#include "qm/core/commands/clip/effect_layer.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/items/item_tests.hpp"
#include "tools/masks/masks.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::masks {

using nlohmann::json;
namespace clip_model = qm_core::model::clip;
using qm_core::model::mask::LayerMask;
using qm_core::model::mask::MaskKey;
using qm_core::model::mask::MaskPoint;
using qm_core::model::project::Project;

json definitions() {
  json out = json::array();
  out.push_back(tools::tool_entry(
      "mask_track",
      "Tracks a video layer's mask (or an Effect layer's subject shape, on the clip it plays on; "
      "or a color layer's mask, on the video under it, so a correction follows a moving object "
      "until that video's cut): follows what the mask covers at `at` (µs from the layer's "
      "start) through the video and keys the mask's shape so it stays on the moving subject "
      "(move and size). `direction`: forward (default) to the layer's end, backward to its "
      "start, or both. Stops where it loses the subject. Returns how many keys it made and how "
      "far it got. Check with render_frame; fix a drifting stretch by moving the mask there and "
      "tracking again.",
      json{{"type", "object"},
           {"properties",
            json{{"clip_id", json{{"type", "string"}}},
                 {"mask_id", json{{"type", "string"},
                                  {"description", "The mask (its id); default the first."}}},
                 {"at", json{{"type", "integer"},
                             {"description",
                              "µs from the layer's start where the mask sits on the subject "
                              "(default 0)."}}},
                 {"direction", json{{"type", "string"},
                                    {"enum", json::array({"forward", "backward", "both"})}}}}},
           {"required", json::array({"clip_id"})}}));
  return out;
}

// None for a foreign name lets the caller try another module.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name != "mask_track") return std::nullopt;
  return mask_track(host, args);
}

// The smallest and largest offset, found by a full scan so that the samples needn't be in time
// order: 400, 600, 200 give 200 and 600. No samples give 0 and 0.
std::pair<std::int64_t, std::int64_t> sample_span(std::span<const tracking::TrackSample> samples) {
  if (samples.empty()) return {0, 0};
  std::int64_t lo = samples.front().offset, hi = lo;
  for (const auto& s : samples) {
    lo = std::min(lo, s.offset);
    hi = std::max(hi, s.offset);
  }
  return {lo, hi};
}

// Picks the old keys that survive a new run. Each direction flag is set by ruling out the opposite
// word, so "both" sets the two of them. For a forward run over 200 to 600, an old key at 100 stays
// because the run never went that way; one at 800 stays if the run ended normally, but goes if the
// subject was lost, since it lies on the side the run tried to follow.
std::vector<MaskKey> shape_keys_outside_span(std::span<const MaskKey> keys, std::size_t n,
                                             std::int64_t lo, std::int64_t hi,
                                             std::string_view direction, bool lost) {
  const items::TrackedSpan span{.points = n,
                                .earliest = lo,
                                .latest = hi,
                                .backward = direction != "forward",
                                .forward = direction != "backward",
                                .lost = lost};
  std::vector<MaskKey> out;
  for (const auto& k : keys)
    if (items::mask_key_outside_track(span, k)) out.push_back(k);
  return out;
}

// Both ends count: a start of 2 s and a length of 3 s let offsets from 2 s to 5 s through. The
// pointers lead into the caller's samples, which must outlive the result.
std::vector<const tracking::TrackSample*> samples_in_window(
    std::span<const tracking::TrackSample> samples, std::int64_t start, std::int64_t length) {
  std::vector<const tracking::TrackSample*> out;
  for (const auto& s : samples)
    if (s.offset - start >= 0 && s.offset - start <= length) out.push_back(&s);
  return out;
}

// Turns seconds of one clip into seconds of another that starts `start` µs later: 3.0 with a start
// of 2,000,000 gives 1.0. Results are held between 0 and the duration, which must not be negative
// because std::clamp needs ordered bounds.
std::vector<double> seconds_in_clip(std::span<const double> seconds, std::int64_t start,
                                    std::int64_t duration) {
  std::vector<double> out;
  const double top = static_cast<double>(duration) / 1'000'000.0;
  for (double s : seconds)
    out.push_back(std::clamp(s - static_cast<double>(start) / 1'000'000.0, 0.0, top));
  return out;
}

// u and v are offsets from o, not positions, so mapping them directly would add the map's shift to
// them. Their end points are mapped and the mapped o is subtracted again. With a map that doubles
// and adds 10, o (1, 1) becomes (12, 12); u (1, 0) ends at (2, 1), which becomes (14, 12), so the
// new u is (2, 0).
std::vector<MaskShape> map_mask_shapes(std::span<const MaskShape> shapes, const PointMap& map) {
  std::vector<MaskShape> out;
  out.reserve(shapes.size());
  for (const auto& s : shapes) {
    const auto o = map({s.ox, s.oy});
    const auto u = map({s.ox + s.ux, s.oy + s.uy});
    const auto v = map({s.ox + s.vx, s.oy + s.vy});
    out.push_back(MaskShape{o[0], o[1], u[0] - o[0], u[1] - o[1], v[0] - o[0], v[1] - o[1]});
  }
  return out;
}

// Carries each point's in and out handles along as the two offsets of a MaskShape, so curves turn
// and scale with the outline. Count and order of the points stay the same, which the later
// comparison by point count relies on.
std::vector<MaskPoint> map_mask_points(std::span<const MaskPoint> points, const PointMap& map) {
  std::vector<MaskShape> shapes;
  shapes.reserve(points.size());
  for (const auto& p : points) shapes.push_back({p.x, p.y, p.in_x, p.in_y, p.out_x, p.out_y});
  std::vector<MaskPoint> out;
  out.reserve(points.size());
  for (const auto& s : map_mask_shapes(shapes, map))
    out.push_back(MaskPoint{s.ox, s.oy, s.ux, s.uy, s.vx, s.vy});
  return out;
}

// A color layer's mask is laid out on the canvas while tracking wants positions within the video;
// this takes a point from the first to the second.
tracking::Point to_video_space(const tracking::LayerPlacement& layer, tracking::Point p) {
  return tracking::from_canvas(layer, p);
}

// The order matters: map_point first carries the point along with the subject inside the video,
// then the sample's own placement puts it on the canvas. Using the placement of that moment makes
// the mask follow a video that itself moves on the canvas.
tracking::Point to_color_layer_space(const tracking::TrackOutcome& track,
                                     const tracking::TrackSample& sample, tracking::Point p) {
  return tracking::to_canvas(sample.placement, tracking::map_point(track, sample, p));
}

namespace {

// Stable by time, the first of equal times kept.
void order_keys(std::vector<MaskKey>& keys) {
  // Sorting has to come first, since std::unique compares neighbours alone.
  std::ranges::stable_sort(keys, {}, [](const MaskKey& k) { return k.time.us; });
  auto last = std::unique(keys.begin(), keys.end(),
                          [](const MaskKey& a, const MaskKey& b) { return a.time == b.time; });
  keys.erase(last, keys.end());
}

// Indexes 0, every even one and the last.
bool keyed_index(std::size_t i, std::size_t n) { return i % 2 == 0 || i + 1 == n; }

// Builds the new mask from the tracked keys and, when merging, the old keys outside the tracked
// span. Without merging the old keys are all dropped. Old keys go in front, so order_keys would
// prefer them at an equal time; the strict comparison with the span keeps them clear of fresh keys
// that lie inside it.
KeyedMask rewritten(const LayerMask& mask, std::size_t outline_points, std::vector<MaskKey> fresh,
                    std::pair<std::int64_t, std::int64_t> span, std::string_view direction,
                    bool lost, bool merge) {
  std::vector<MaskKey> keys;
  if (merge)
    keys = shape_keys_outside_span(mask.keys, outline_points, span.first, span.second, direction,
                                   lost);
  keys.insert(keys.end(), std::make_move_iterator(fresh.begin()),
              std::make_move_iterator(fresh.end()));
  order_keys(keys);
  // The count is read here because the keys are moved away two lines down.
  KeyedMask out{mask, keys.size()};
  // The fixed outline is cleared so that the keys alone describe the shape.
  out.mask.points.clear();
  out.mask.keys = std::move(keys);
  return out;
}

// Just the anchors are tracked; the handles are mapped afterwards with map_mask_points.
std::vector<tracking::Point> positions_of(std::span<const MaskPoint> outline) {
  std::vector<tracking::Point> out;
  out.reserve(outline.size());
  for (const auto& p : outline) out.push_back({p.x, p.y});
  return out;
}

// The arguments as the tool reads them.
struct MaskArgs {
  std::string clip_id;
  std::optional<std::string> mask_id;
  // µs from the layer's start; read_args never leaves it negative, and each run caps it at a
  // clip's length.
  std::int64_t at = 0;
  std::string direction = "forward";
};

// A missing or non-text clip_id is the one thing that fails. An optional argument of the wrong
// type is passed over and its default stays.
std::expected<MaskArgs, std::string> read_args(const json& args) {
  if (!args.is_object()) return std::unexpected(std::string("clip_id is required"));
  auto id = args.find("clip_id");
  if (id == args.end() || !id->is_string())
    return std::unexpected(std::string("clip_id is required"));
  MaskArgs a;
  a.clip_id = id->get<std::string>();
  if (auto m = args.find("mask_id"); m != args.end() && m->is_string())
    a.mask_id = m->get<std::string>();
  if (auto t = args.find("at"); t != args.end() && t->is_number_integer()) {
    // The unsigned case is split off because a value above the signed maximum wouldn't fit: it
    // falls back to 0, the default. Negative numbers become 0 as well.
    if (t->is_number_unsigned()) {
      const auto u = t->get<std::uint64_t>();
      a.at = u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? 0
                 : static_cast<std::int64_t>(u);
    } else {
      a.at = std::max<std::int64_t>(t->get<std::int64_t>(), 0);
    }
  }
  if (auto d = args.find("direction"); d != args.end() && d->is_string())
    a.direction = d->get<std::string>();
  return a;
}

// The pointer leads into the project's own clip list, so it must be used or copied before the
// project can change.
const clip_model::Clip* clip_by_text(const Project& project, std::string_view id) {
  for (const auto& c : project.timeline.clips)
    if (c.id.to_string() == id) return &c;
  return nullptr;
}

// The target is the clip that the effect plays on, not the effect layer itself; the shape is the
// subject taken from the effect layer.
struct EffectTarget {
  clip_model::Clip target;  // its masks: the subject shape alone
  LayerMask shape;
};

// The index counts in the masks of this copied clip, and the runs put the new mask back at the
// same position.
struct LayerTarget {
  Project project;
  clip_model::Clip clip;
  std::size_t index = 0;
};

// Fills the slot only for an effect layer that points at an existing clip and has a mask for its
// subject. Each early return leaves it empty without an error, which mask_track takes as the sign
// to treat the id as an ordinary layer.
void find_effect_subject(const Project& project, std::string_view id,
                         std::optional<EffectTarget>& slot) {
  const auto* c = clip_by_text(project, id);
  if (!c || !c->content) return;
  const auto* lab = std::get_if<clip_model::ClipContent::LabEffect>(&*c->content);
  if (!lab || !lab->target.clip_id() || !lab->subject) return;
  const auto* shape = std::get_if<LayerMask>(&*lab->subject);
  if (!shape) return;
  const auto* target = project.timeline.find_clip(*lab->target.clip_id());
  if (!target) return;
  EffectTarget t{*target, *shape};
  t.target.masks = {*shape};
  slot = std::move(t);
}

// Without a mask_id the first mask is used. An unknown mask_id is an error even when the layer has
// other masks. The slot is filled on success alone.
std::expected<void, std::string> find_layer_mask(const Project& project, const MaskArgs& a,
                                                 std::optional<LayerTarget>& slot) {
  const auto* c = clip_by_text(project, a.clip_id);
  if (!c) return std::unexpected(std::string("no clip with that id"));
  std::size_t index = 0;
  if (a.mask_id) {
    auto it =
        std::ranges::find_if(c->masks, [&](const LayerMask& m) { return m.id == *a.mask_id; });
    if (it == c->masks.end()) return std::unexpected(std::string("no mask with that id"));
    index = static_cast<std::size_t>(it - c->masks.begin());
  } else if (c->masks.empty()) {
    return std::unexpected(std::string("add a mask round the subject first"));
  }
  slot = LayerTarget{project, *c, index};
  return {};
}

// Applies the command, then tells the host.
std::expected<void, std::string> write(ToolHost& host, const qm_core::commands::CommandCall& call) {
  // The lock is held just for the command itself; its answer is checked for an error and otherwise
  // dropped.
  auto done =
      host.with_project([&](qm_core::edit::Document& d) { return apply_mask_command(d, call); });
  if (!done) return std::unexpected(std::move(done.error()));
  // Told after success only, so a refused command doesn't announce a change.
  host.project_changed();
  return {};
}

// The answer as one text block, indented by two spaces.
Answer pretty(const json& value) { return dispatch::text_result(value.dump(2)); }

Answer answer_of(std::size_t keys, std::vector<double> reached, bool lost) {
  json out = json::object();
  out["keys"] = keys;
  out["reached_seconds"] = std::move(reached);
  out["lost"] = lost;
  return pretty(out);
}

// The command carries the layer's full mask list, so callers copy the whole list and swap one
// entry; passing the tracked mask alone would leave out its siblings.
std::expected<qm_core::commands::CommandCall, std::string> set_masks_call(
    std::string_view id_text, std::vector<LayerMask> masks) {
  auto id = qm_core::ClipId::parse(id_text);
  if (!id) return std::unexpected(std::string("bad clip id"));
  return qm_core::commands::CommandCall(
      qm_core::commands::clip::clip_set_masks::ClipSetMasks{*id, std::move(masks)});
}

tracking::Progress progress_of(ToolHost& host) {
  // Holds the host by reference, so the callback must not be kept beyond the tool call.
  return [&host](float f) { report_progress(host, f); };
}

// Tracks on the layer's own video, where the mask and the samples share one time and one space, so
// the keys need no conversion. Nothing is written until tracking has succeeded and the id has
// parsed.
Answer video_run(ToolHost& host, const LayerTarget& t, const MaskArgs& a) {
  const auto& mask = t.clip.masks[t.index];
  const std::int64_t at = std::min(a.at, t.clip.duration.us);
  const auto outline = mask.points_at(at);
  const std::vector<MaskPoint> points(outline.points().begin(), outline.points().end());
  const auto positions = positions_of(points);
  auto track = tracking::track_outline(t.project, t.clip, positions, qm_core::Time{at}, a.direction,
                                       progress_of(host));
  if (!track) return std::unexpected(std::move(track.error()));
  // Merging keeps hand-made keys in stretches the run didn't cover.
  auto keyed = keys_from_track(mask, points, *track, a.direction, true);
  std::vector<LayerMask> masks = t.clip.masks;
  masks[t.index] = keyed.mask;
  auto call = set_masks_call(a.clip_id, std::move(masks));
  if (!call) return std::unexpected(std::move(call.error()));
  if (auto w = write(host, *call); !w) return std::unexpected(std::move(w.error()));
  return answer_of(keyed.keys, track->reached_seconds, track->lost);
}

// Reads and tracks on the target clip but writes to the effect layer named by clip_id. The outline
// and the moment are both taken in the target clip's time.
Answer effect_run(ToolHost& host, const Project& project, const EffectTarget& t,
                  const MaskArgs& a) {
  const std::int64_t at = std::min(a.at, t.target.duration.us);
  const auto outline = t.shape.points_at(at);
  const std::vector<MaskPoint> points(outline.points().begin(), outline.points().end());
  const auto positions = positions_of(points);
  auto track = tracking::track_outline(project, t.target, positions, qm_core::Time{at}, a.direction,
                                       progress_of(host));
  if (!track) return std::unexpected(std::move(track.error()));
  // No merging: the effect's new subject consists of this run's keys alone.
  auto keyed = keys_from_track(t.shape, points, *track, a.direction, false);
  auto id = qm_core::ClipId::parse(a.clip_id);
  if (!id) return std::unexpected(std::string("bad clip id"));
  qm_core::commands::clip::effect_layer::EffectLayerSet set;
  set.clip_id = *id;
  set.subject = clip_model::EffectSubject::shape(keyed.mask);
  if (auto w = write(host, qm_core::commands::CommandCall(std::move(set))); !w)
    return std::unexpected(std::move(w.error()));
  return answer_of(keyed.keys, track->reached_seconds, track->lost);
}

// The video layers the frame scene draws at a moment, in the scene's order, with their
// placements on the canvas.
struct ShownVideo {
  // Leads into the project handed to videos_at, which has to stay alive while the list is in use.
  const clip_model::Clip* clip = nullptr;
  tracking::LayerPlacement placement{};
};

std::vector<ShownVideo> videos_at(const Project& project, qm_core::Time at) {
  std::vector<ShownVideo> out;
  const auto [w, h] = project.canvas_size();
  // The floor of 2 keeps the scene from a zero size and the aspect ratio below from a division by
  // zero.
  const auto width = static_cast<std::uint32_t>(std::max(w, 2.0f));
  const auto height = static_cast<std::uint32_t>(std::max(h, 2.0f));
  const auto frame = qm_engine::scene::build_frame_scene(project, at, width, height);
  for (const auto& box : frame.clip_boxes) {
    const auto* c = project.timeline.find_clip(box.clip);
    if (!c) continue;
    out.push_back({c, tracking::placement_of(
                          box, *c, static_cast<float>(width) / static_cast<float>(height))});
  }
  return out;
}

// Follows the video beneath a color layer, which has no footage of its own. The outline goes from
// the canvas into the video, is tracked there in the video's time, and each chosen sample is
// mapped back to the canvas and the layer's time. Two conversions must stay paired throughout:
// to_video_space with to_color_layer_space for positions, and adding o with subtracting it for
// times.
Answer color_layer_run(ToolHost& host, const LayerTarget& t, const MaskArgs& a) {
  const auto& layer = t.clip;
  const auto& mask = layer.masks[t.index];
  // The last moment allowed is one µs before the end, so that the scene is asked for a time inside
  // the layer: with a duration of 5,000,000 an `at` of 9,000,000 becomes 4,999,999. The outer
  // bound of 0 covers an empty layer.
  const std::int64_t at = std::max<std::int64_t>(std::min(a.at, layer.duration.us - 1), 0);
  const auto outline = mask.points_at(at);
  const std::vector<MaskPoint> points(outline.points().begin(), outline.points().end());
  // Also guards the averages below, which divide by the number of points.
  if (points.empty()) return std::unexpected(std::string("that mask has no shape to track"));
  float cx = 0, cy = 0;
  for (const auto& p : points) {
    cx += p.x;
    cy += p.y;
  }
  cx /= static_cast<float>(points.size());
  cy /= static_cast<float>(points.size());

  // The drawn picture holding the centre, bounds included; of several, the smallest.
  const ShownVideo* under = nullptr;
  // The layer's time is turned into timeline time here. The list must outlive `under`, which
  // points into it.
  const auto shown = videos_at(t.project, qm_core::Time{layer.start.us + at});
  auto area = [](const ShownVideo& v) { return v.placement.box_width * v.placement.box_height; };
  for (const auto& v : shown) {
    // Written as a negated test so that a NaN size is skipped too, along with boxes that have
    // practically no area.
    if (!(v.placement.box_width > 0.0001f && v.placement.box_height > 0.0001f)) continue;
    // In the video's space the picture spans 0 to 1 on both axes, so this tests the mask's centre
    // even on a rotated box.
    const auto q = to_video_space(v.placement, {cx, cy});
    if (q[0] < 0 || q[0] > 1 || q[1] < 0 || q[1] > 1) continue;
    // Strictly smaller, so of equal areas the first in the scene's order stays.
    if (!under || area(v) < area(*under)) under = &v;
  }
  if (!under)
    return std::unexpected(std::string(
        "there is no video under that mask at this moment to follow: move to where the mask "
        "sits on the footage"));
  const auto* found = t.project.timeline.find_clip(under->clip->id);
  if (!found) return std::unexpected(std::string("the video under the mask is gone"));
  const clip_model::Clip video = *found;
  const auto placed = under->placement;

  const auto in_video =
      map_mask_points(points, [&](tracking::Point p) { return to_video_space(placed, p); });
  const auto positions = positions_of(in_video);
  // The distance from the video's start to the layer's, in µs. With the layer at 10 s and the
  // video at 4 s it is 6 s: an `at` of 1 s is tracked from 7 s in the video, and a sample at 8 s
  // becomes a key at 2 s in the layer. It is negative when the layer starts first.
  const std::int64_t o = layer.start.us - video.start.us;
  auto track = tracking::track_outline(t.project, video, positions, qm_core::Time{o + at},
                                       a.direction, progress_of(host));
  if (!track) return std::unexpected(std::move(track.error()));

  // The run may cover more of the video than the layer lasts; samples outside the layer would give
  // keys before its start or after its end.
  const auto used = samples_in_window(track->samples, o, layer.duration.us);
  std::vector<MaskKey> fresh;
  for (std::size_t i = 0; i < used.size(); ++i) {
    // Thins the keys after the window is cut, so the last sample inside the layer still gets one.
    // Six samples give keys at 0, 2, 4 and 5.
    if (!keyed_index(i, used.size())) continue;
    const auto& s = *used[i];
    MaskKey k;
    k.time = qm_core::Time{s.offset - o};
    if (k.time.us == at) {
      // At the starting moment the drawn points are taken as they are, which spares them the
      // rounding of a trip into the video and back.
      k.points = points;
    } else {
      k.points = map_mask_points(
          in_video, [&](tracking::Point p) { return to_color_layer_space(*track, s, p); });
    }
    fresh.push_back(std::move(k));
  }
  // In the layer's time, like the old keys it is compared with; the raw samples count from the
  // video's start and couldn't be used directly. It falls back to the starting moment when no
  // sample lies within the layer.
  std::pair<std::int64_t, std::int64_t> span{at, at};
  if (!fresh.empty()) {
    span = {fresh.front().time.us, fresh.front().time.us};
    for (const auto& k : fresh) {
      span.first = std::min(span.first, k.time.us);
      span.second = std::max(span.second, k.time.us);
    }
  }
  auto keyed =
      rewritten(mask, points.size(), std::move(fresh), span, a.direction, track->lost, true);
  auto call = [&]() {
    std::vector<LayerMask> masks = layer.masks;
    masks[t.index] = keyed.mask;
    return set_masks_call(a.clip_id, std::move(masks));
  }();
  if (!call) return std::unexpected(std::move(call.error()));
  if (auto w = write(host, *call); !w) return std::unexpected(std::move(w.error()));

  json out = json::object();
  out["keys"] = keyed.keys;
  // The tracker reports in the video's time, so the values are shifted and held within the layer.
  out["reached_seconds"] = seconds_in_clip(track->reached_seconds, o, layer.duration.us);
  out["lost"] = track->lost;
  out["followed_clip"] = video.id.to_string();
  const bool forward = a.direction != "backward";
  const bool backward = a.direction != "forward";
  // Worked out from the two clips' extents, not from where tracking ended. A video from 4 s to 12
  // s under a layer from 10 s to 15 s gives true for a forward run, as 12 comes before 15, and
  // false for a backward one, as the video starts before the layer.
  out["stopped_at_cut"] =
      (forward && video.start.us + video.duration.us < layer.start.us + layer.duration.us) ||
      (backward && video.start.us > layer.start.us);
  return pretty(out);
}

}  // namespace

// Every later key is mapped from the starting outline, not from the key before it, so rounding
// doesn't build up along the run. The first sample gets the outline unchanged, which relies on it
// being the moment the outline was read at.
KeyedMask keys_from_track(const LayerMask& mask, std::span<const MaskPoint> outline,
                          const tracking::TrackOutcome& track, std::string_view direction,
                          bool merge) {
  std::vector<MaskKey> fresh;
  const std::size_t n = track.samples.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The last sample is keyed even at an odd index, so the shape is pinned where tracking
    // stopped.
    if (!keyed_index(i, n)) continue;
    const auto& s = track.samples[i];
    MaskKey k;
    k.time = qm_core::Time{s.offset};
    if (i == 0) {
      k.points.assign(outline.begin(), outline.end());
    } else {
      k.points = map_mask_points(
          outline, [&](tracking::Point p) { return tracking::map_point(track, s, p); });
    }
    fresh.push_back(std::move(k));
  }
  // The span covers all samples, including those left without a key, so old keys between the new
  // ones are cleared as well.
  return rewritten(mask, outline.size(), std::move(fresh), sample_span(track.samples), direction,
                   track.lost, merge);
}

Answer apply_mask_command(qm_core::edit::Document& document,
                          const qm_core::commands::CommandCall& call) {
  return dispatch::apply_and_report(document,
                                    [&](qm_core::edit::Document& d) { return d.apply(call); });
}

void report_progress(ToolHost& host, float fraction) { host.task_progress("mask_track", fraction); }

// Tries the id as an effect layer with a subject shape first, then as a layer with masks of its
// own, and hands the copies to the matching run. The lookups pass their results out through the
// captured optionals; the empty JSON they return just signals success. Errors about an unknown
// clip or mask come from the second lookup, since the first stays silent.
Answer mask_track(ToolHost& host, const json& args) {
  auto a = read_args(args);
  if (!a) return std::unexpected(std::move(a.error()));

  std::optional<EffectTarget> effect;
  std::optional<LayerTarget> layer;
  auto looked = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    find_effect_subject(d.project(), a->clip_id, effect);
    return json();
  });
  if (!looked) return std::unexpected(std::move(looked.error()));
  if (effect) {
    std::optional<Project> copy;
    auto snap = host.with_project([&](qm_core::edit::Document& d) -> Answer {
      copy = d.project();
      return json();
    });
    if (!snap) return std::unexpected(std::move(snap.error()));
    // Covers a host that reports success without having run the lambda; the layer check further
    // down does the same.
    if (!copy) return std::unexpected(std::string("no project"));
    return effect_run(host, *copy, *effect, *a);
  }
  auto found = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    auto r = find_layer_mask(d.project(), *a, layer);
    if (!r) return std::unexpected(std::move(r.error()));
    return json();
  });
  if (!found) return std::unexpected(std::move(found.error()));
  if (!layer) return std::unexpected(std::string("no clip with that id"));
  const auto& content = layer->clip.content;
  // A color layer has no video of its own and needs the one beneath; other layers, including those
  // without content, go to video_run.
  if (content && std::holds_alternative<clip_model::ClipContent::ColorLayer>(*content))
    return color_layer_run(host, *layer, *a);
  return video_run(host, *layer, *a);
}

}  // namespace qm_mcp::masks
