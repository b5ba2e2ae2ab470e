/*
 * Turns the ordered clips into the scene's draw steps. Track matte sources are first placed before
 * the clips that use them; the loop then brackets each source with matte marks, wraps clips in
 * their own ramps, and puts the camera overlay between the clips up to the base lane and those
 * above it. Some work for a clip, such as its privacy shapes and lane owner, is finished only when
 * the next clip begins or the loop ends.
 */
#include "scene/layer_loop.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/drawn_layer.hpp"
#include "scene/lights.hpp"
#include "scene/video_layer.hpp"

namespace qm_engine::scene {

namespace clip = qm_core::model::clip;
using compositor::Ramp;
using compositor::Scene;
using compositor::SceneKind;
using compositor::SceneMark;

namespace {

constexpr std::size_t kMissing = std::numeric_limits<std::size_t>::max();

// With matte_source set, the clip's steps serve as the matte of the entry right after it.
struct Entry {
  const clip::Clip* clip;
  bool matte_source;
};

// Clips that another clip uses as its track matte draw only as that matte, right before it.
std::vector<Entry> pair_mattes(const qm_core::model::project::Project& p,
                               std::span<const clip::Clip* const> layers) {
  auto is_matte_of_some_clip = [&](const clip::Clip& c) {
    // Searches the whole timeline, not just the layers given, so a source stays hidden even when
    // the clip using it isn't among them.
    return std::ranges::any_of(p.timeline.clips, [&](const clip::Clip& o) {
      return o.matte && o.matte->source == c.id;
    });
  };
  std::vector<Entry> entries;
  for (const clip::Clip* c : layers) {
    if (is_matte_of_some_clip(*c)) continue;
    if (c->matte) {
      const auto src = std::ranges::find_if(
          layers, [&](const clip::Clip* o) { return o->id == c->matte->source; });
      // A source that isn't among the layers gets no entry; the loop then writes an empty matte.
      if (src != layers.end()) entries.push_back({*src, true});
    }
    entries.push_back({c, false});
  }
  return entries;
}

// The clip's own ramp: bloom, and the track matte mode when it is matted.
std::optional<Ramp> own_ramp(const clip::Clip& c, bool matted, const FrameConstants& k) {
  Ramp r;
  bool any = false;
  if (c.bloom && std::isfinite(c.bloom->intensity) && c.bloom->intensity > 0) {
    r.bloom = {std::clamp(std::isfinite(c.bloom->threshold) ? c.bloom->threshold : 0.0f, 0.0f,
                          1.0f),
               c.bloom->intensity,
               (std::isfinite(c.bloom->radius) ? c.bloom->radius : 0.0f) * k.frame_unit, 0};
    any = true;
  }
  if (matted && c.matte) {
    // One is added so that the first mode, 0, still gives a value above zero.
    r.mask.z = float(static_cast<std::uint8_t>(c.matte->mode) + 1);
    any = true;
  }
  if (!any) return std::nullopt;
  r.focus = {0.5f, 0.5f, 0, 0};
  return r;
}

}  // namespace

void run_layer_loop(const LayerLoopInput& in, FrameScene& out) {
  Scene& s = out.scene;
  auto& owners = out.lane_owners;
  const auto entries = pair_mattes(in.project, in.layers);

  auto below_base = [&](const clip::Clip& c) {
    if (!in.base) return true;
    const auto pos = in.lane_pos(c);
    return pos != kMissing && pos < *in.base;
  };
  // With a base set and no clip below it, or with no clips at all, this loop adds no camera
  // overlay.
  const bool due = std::ranges::any_of(in.layers, [&](const clip::Clip* c) {
    return below_base(*c);
  });
  bool boundary_done = !due;

  std::optional<LaneKey> previous;
  auto fill_owners = [&](std::optional<LaneKey> key) {
    // Gives the key to the steps added since the last call: with 5 steps and 3 owners, steps 3 and
    // 4 get it. It must therefore run before previous moves on to another clip.
    if (owners.size() < s.order.size()) owners.resize(s.order.size(), key);
  };
  auto boundary = [&] {
    // Earlier steps get their owner first, so only the overlay and light pass belong to the framed
    // lane.
    fill_owners(previous);
    s.order.push_back(std::uint8_t(SceneKind::CameraOverlay));
    if (in.lit) push_light_pass(in.k, s);
    fill_owners(in.framed_lane);
    boundary_done = true;
  };

  std::vector<compositor::PrivacyShape> privacy;  // the last clip's, pushed after its steps
  auto push_privacy = [&] {
    for (const auto& shape : privacy) compositor::scene_push_privacy(s, shape);
    privacy.clear();
  };
  std::optional<std::pair<SceneMark, Ramp>> clip_ramp;
  bool matte_open = false;
  auto close_clip_ramp = [&] {
    if (clip_ramp) compositor::scene_close_ramp(s, clip_ramp->first, clip_ramp->second);
    clip_ramp.reset();
  };

  for (const Entry& e : entries) {
    // The last clip's ramp must close before this clip adds steps, or it would cover them too.
    close_clip_ramp();
    bool matted = false;
    if (matte_open) {
      // The entry after a source ends its matte: source S and clip C give MatteBegin, S's steps,
      // MatteEnd, C's steps.
      s.order.push_back(std::uint8_t(SceneKind::MatteEnd));
      if (!e.matte_source) matte_open = false;
    } else if (!e.matte_source && e.clip->matte) {
      // The matte's source does not show: an empty track matte.
      s.order.push_back(std::uint8_t(SceneKind::MatteBegin));
      s.order.push_back(std::uint8_t(SceneKind::MatteEnd));
    }
    if (e.matte_source) {
      push_privacy();
      fill_owners(previous);
      s.order.push_back(std::uint8_t(SceneKind::MatteBegin));
      matte_open = true;
    } else {
      matted = e.clip->matte.has_value();
    }
    push_privacy();
    fill_owners(previous);
    previous = LaneKey{e.clip->track, e.clip->lane_index};

    // Not tested for a source, as the overlay would land inside its open matte; the clip that
    // follows brings it. A clip exactly at the base still goes below the overlay.
    if (!boundary_done && !e.matte_source) {
      const auto pos = in.lane_pos(*e.clip);
      if (pos == kMissing || (in.base && pos > *in.base)) {
        boundary();
      }
    }

    if (!e.matte_source)
      if (auto r = own_ramp(*e.clip, matted, in.k)) clip_ramp.emplace(compositor::scene_mark(s), *r);

    if (auto v = make_video_layer(in.project, *e.clip, in.time, in.k)) {
      out.clip_boxes.push_back(v->box);
      compositor::scene_push_video(s, v->camera);
      // Requests are added in drawing order, and load_frame_media uses their index as the slot
      // number.
      out.media_requests.push_back(std::move(v->request));
    } else {
      push_drawn_layer(s, privacy, in.project, *e.clip, in.time, in.k);
    }
  }
  close_clip_ramp();
  if (matte_open) s.order.push_back(std::uint8_t(SceneKind::MatteEnd));
  push_privacy();
  fill_owners(previous);
  // No clip lay above the base, so the overlay comes last.
  if (!boundary_done) boundary();
}

}  // namespace qm_engine::scene
