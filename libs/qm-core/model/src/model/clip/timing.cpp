/*
 * Works out how clip time maps to source time once speed ramps at cuts are included, and also
 * derives blur exposure, removed length and preset curves. clip_timing takes the clip's own time
 * map, looks up the ramps at both of its edges and stores them in the map, where ramp_offset,
 * speed_at and source_time read them. A ramp is described by the incoming clip's transition, so
 * the outgoing clip finds it through its next neighbour. The lookups go through ClipList, which
 * lets the same search run over the whole timeline or a chosen set of clips.
 */
#include "qm/core/model/clip/timing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "qm/core/model/project/clip_list.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::model::timing {

namespace {

using clip::Clip;
using clip::TrackKind;
using speed_curve::SpeedCurve;
using speed_curve::SpeedPoint;
using speed_curve::SpeedPreset;

// Clips whose edges lie this close count as meeting at a cut.
constexpr std::int64_t kCutSlack = 40000;

// Area under ramp_shape from 0 to w, so the two must change together. A full ramp has area 1/4
// when cubic and 1/2 otherwise, the same factors cut_ramp_in uses for per_speed.
double ramp_area(const EdgeRamp& r, double w) {
  w = std::clamp(w, 0.0, 1.0);
  const double w3 = w * w * w, w4 = w3 * w;
  return r.cubic ? w4 / 4 : w3 - w4 / 2;
}

double ramp_shape(const EdgeRamp& r, double w) { return r.cubic ? w * w * w : w * w * (3 - 2 * w); }

// The clips cuts are looked for among: the timeline's own, or a list of them (one frame's).
struct ClipList {
  // When set, this list is searched and `some` is ignored. The pointers in `some` are dereferenced
  // unchecked, so none may be null, and results point into the caller's clips.
  const std::vector<Clip>* all = nullptr;
  std::span<const Clip* const> some;

  template <class Match>
  const Clip* first(Match match) const {
    if (all) {
      for (const Clip& c : *all)
        if (match(c)) return &c;
      return nullptr;
    }
    for (const Clip* c : some)
      if (match(*c)) return c;
    return nullptr;
  }
};

const Clip* find_in(const ClipList& clips, const ClipId& id) {
  return clips.first([&](const Clip& c) { return c.id == id; });
}

std::int64_t end_of(const Clip& c) { return time::saturating_add(c.start.us, c.duration.us); }

std::int64_t distance(std::int64_t a, std::int64_t b) {
  const std::int64_t d = time::saturating_sub(a, b);
  return d < 0 ? time::saturating_sub(0, d) : d;
}

// The first other clip of the lane whose edge `edge_of` lies within the slack of `at`.
template <class Edge>
const Clip* neighbour(const ClipList& clips, const Clip& clip, std::int64_t at, Edge edge_of) {
  // Takes the first match in list order, not the nearest one. With an edge at 1000000, a clip
  // whose edge is at 1030000 matches and one at 1050000 does not.
  return clips.first([&](const Clip& c) {
    return c.id != clip.id && c.track == clip.track && c.lane_index == clip.lane_index &&
           distance(edge_of(c), at) <= kCutSlack;
  });
}

bool frozen(const Clip& c) { return c.kind == clip::ClipKind::FreezeFrame; }

std::optional<EdgeRamp> edge_ramp(const std::optional<CutRamp>& r, bool rising, double duration) {
  if (!r) return std::nullopt;
  EdgeRamp e;
  // The length is a divisor in ramp_offset and speed_at, so it is kept at 1 or more. `amount` is
  // the speed added on top of the normal 1, so a peak of 6 stores 5.
  e.length = std::max<double>(static_cast<double>(r->length), 1.0);
  e.start = rising ? duration - static_cast<double>(r->length) : 0.0;
  e.amount = std::max(r->peak - 1.0, 0.0);
  e.cubic = r->cubic;
  e.rising = rising;
  return e;
}

}  // namespace

// Extra footage, before the clip's own speed, that the ramps add at offset t. The rising ramp
// counts up from 0 to its full area at the clip's end. The falling one starts at minus its full
// area and reaches 0 where it ends, so the rest of the clip keeps its usual source positions and
// the ramp reads footage from before source_in. For length 500000, peak 6 and the non-cubic shape,
// the full area is 500000 * 5 / 2 = 1250000.
double ramp_offset(const TimeMap& map, double t) {
  double sum = 0;
  for (const std::optional<EdgeRamp>* r : {&map.ramp_in, &map.ramp_out}) {
    if (!*r) continue;
    const EdgeRamp& e = **r;
    const double u = (t - e.start) / e.length;
    const double a = e.length * e.amount;
    sum += e.rising ? a * ramp_area(e, u) : -a * ramp_area(e, 1 - u);
  }
  return sum;
}

// The derivative of source_offset at t: ramp factor times constant speed times curve speed. The
// curve is read at the ramp-shifted position, as source_offset does, or speed and position would
// disagree.
double speed_at(const TimeMap& map, double t) {
  double factor = 1;
  for (const std::optional<EdgeRamp>* r : {&map.ramp_in, &map.ramp_out}) {
    if (!*r) continue;
    const EdgeRamp& e = **r;
    const double u = (t - e.start) / e.length;
    if (e.rising) {
      if (!(u < 0)) factor += e.amount * ramp_shape(e, std::min(u, 1.0));
    } else if (!(u > 1)) {
      factor += e.amount * ramp_shape(e, std::clamp(1 - std::max(u, 0.0), 0.0, 1.0));
    }
  }
  double curve = 1;
  if (map.table && map.duration.us >= 1)
    curve = map.table->speed_at((t + ramp_offset(map, t)) / static_cast<double>(map.duration.us));
  return factor * map.speed * curve;
}

double source_time(const TimeMap& map, double t) {
  const double in = static_cast<double>(map.source_in.us);
  if (map.frozen) return in;
  const double o = source_offset(map, t - static_cast<double>(map.start.us));
  if (!map.reverse) return in + o;
  // Reverse play counts back from the last microsecond: with 1000000 of footage, offset 0 reads
  // source_in + 999999, and the end is held at source_in.
  const double whole = source_offset(map, static_cast<double>(map.duration.us));
  return in + std::max(whole - o - 1, 0.0);
}

std::int64_t source_length(const TimeMap& map) {
  return time::round_saturating(source_offset(map, static_cast<double>(map.duration.us)));
}

bool varies(const TimeMap& map) { return map.ramp_in || map.ramp_out || map.table; }

namespace {

std::optional<CutRamp> cut_ramp_in(const project::Project& project, const ClipList& clips,
                                   const Clip& incoming);
CutRamps cut_ramps_in(const project::Project& project, const ClipList& clips, const Clip& clip);

TimeMap clip_timing_in(const project::Project& project, const ClipList& clips, const Clip& clip) {
  TimeMap m = clip.time_map();
  const CutRamps ramps = cut_ramps_in(project, clips, clip);
  const double d = static_cast<double>(clip.duration.us);
  m.ramp_in = edge_ramp(ramps.first, false, d);
  m.ramp_out = edge_ramp(ramps.second, true, d);
  return m;
}

// Builds the ramp across the cut at the incoming clip's start, or nothing if no clip ends there,
// or if either side is reversed or frozen. The peak is lowered to what the spare footage on both
// sides allows.
std::optional<CutRamp> cut_ramp_in(const project::Project& project, const ClipList& clips,
                                   const Clip& incoming) {
  if (!incoming.transition_in || incoming.transition_in->kind != clip::TransitionKind::speed_ramp)
    return std::nullopt;
  const Clip* c = find_in(clips, incoming.id);
  if (!c) return std::nullopt;
  const Clip* o = neighbour(clips, *c, c->start.us, end_of);
  if (!o) return std::nullopt;
  if (o->reverse || c->reverse || frozen(*o) || frozen(*c)) return std::nullopt;

  const clip::ClipTransition& tr = *incoming.transition_in;
  // Half of the transition lies on each side of the cut, so this is the length of one side.
  const std::int64_t length = std::max<std::int64_t>(tr.duration.us / 2, 1);
  const double asked = tr.peak ? static_cast<double>(*tr.peak) : 6.0;
  const bool cubic =
      tr.easing == clip::TransitionEasing::ease_in || tr.easing == clip::TransitionEasing::ease_out;
  // Footage one side uses for each unit of speed above 1, before the clip's own speed.
  const double per_speed = static_cast<double>(length) * (cubic ? 0.25 : 0.5);

  // Plain time maps are used here because clip_timing itself calls this function to get the ramps,
  // and would recurse.
  const TimeMap om = o->time_map();
  const double o_duration = static_cast<double>(o->duration.us);
  // Footage left after the outgoing clip's last frame. It stays infinite, and so sets no limit,
  // when the media or its duration is unknown.
  double o_footage = std::numeric_limits<double>::infinity();
  if (o->media_id)
    for (const auto& m : project.media)
      if (m.id == *o->media_id) {
        if (m.duration)
          o_footage = static_cast<double>(m.duration->us) - static_cast<double>(o->source_in.us) -
                      source_offset(om, o_duration);
        break;
      }
  const double o_speed = speed_at(om, o_duration);
  const double c_speed = speed_at(c->time_map(), 0);

  // Spare footage before the incoming clip's start, divided by its speed there to match the units
  // of per_speed.
  const double f = static_cast<double>(c->source_in.us) / std::max(c_speed, 0.01);
  const double i = o_footage / std::max(o_speed, 0.01);
  double k = i < f ? i : f;
  if (std::isnan(f)) k = i;
  if (k < 0) k = 0;
  // With length 500000 and the non-cubic shape, per_speed is 250000, so 500000 of spare footage
  // allows a peak of 3. No spare footage gives 1, which the 1.2 minimum then rejects.
  k = k / per_speed + 1;
  const double peak = std::isnan(k) ? asked : std::min(asked, k);
  if (!(peak >= 1.2)) return std::nullopt;

  CutRamp r;
  r.outgoing = o->id;
  r.incoming = c->id;
  r.cut = c->start.us;
  r.length = length;
  r.peak = peak;
  r.asked = asked;
  r.easing = tr.easing;
  r.lowered = peak < asked - 1e-6;
  // Names the side with less spare footage, the incoming one on a tie; it is filled in even when
  // the peak was not lowered.
  r.short_clip = f <= i ? c->id : o->id;
  r.cubic = cubic;
  return r;
}

CutRamps clip_cut_ramps_in(const project::Project& project, const ClipList& clips,
                           const Clip& clip) {
  CutRamps out{cut_ramp_in(project, clips, clip), std::nullopt};
  const Clip* c = find_in(clips, clip.id);
  if (!c) return out;
  auto start_of = [](const Clip& x) { return x.start.us; };
  // The ramp at this clip's end belongs to the next clip's transition, so it is looked up as that
  // clip's incoming ramp.
  if (const Clip* next = neighbour(clips, *c, end_of(*c), start_of))
    out.second = cut_ramp_in(project, clips, *next);
  return out;
}

CutRamps cut_ramps_in(const project::Project& project, const ClipList& clips, const Clip& clip) {
  auto picture = [](TrackKind t) { return t == TrackKind::Screen || t == TrackKind::Broll; };
  if (picture(clip.track)) return clip_cut_ramps_in(project, clips, clip);
  if (!clip.link) return {};
  // A linked clip on another track borrows the ramps of its picture clip. Start and duration must
  // match exactly, since ramps are placed relative to the clip's edges.
  const Clip* partner = clips.first([&](const Clip& p) {
    return p.id != clip.id && p.link == clip.link && picture(p.track) && p.start == clip.start &&
           p.duration == clip.duration;
  });
  return partner ? clip_cut_ramps_in(project, clips, *partner) : CutRamps{};
}

}  // namespace

TimeMap clip_timing(const project::Project& project, const Clip& clip) {
  return clip_timing_in(project, ClipList{&project.timeline.clips, {}}, clip);
}

TimeMap clip_timing(const project::Project& project, std::span<const Clip* const> clips,
                    const Clip& clip) {
  return clip_timing_in(project, ClipList{nullptr, clips}, clip);
}

std::optional<CutRamp> cut_ramp(const project::Project& project, const Clip& incoming) {
  return cut_ramp_in(project, ClipList{&project.timeline.clips, {}}, incoming);
}

CutRamps clip_cut_ramps(const project::Project& project, const Clip& clip) {
  return clip_cut_ramps_in(project, ClipList{&project.timeline.clips, {}}, clip);
}

CutRamps cut_ramps(const project::Project& project, const Clip& clip) {
  return cut_ramps_in(project, ClipList{&project.timeline.clips, {}}, clip);
}

// Returns the exposure in microseconds and the blend count. The clip's setting decides on or off
// ahead of the project's, and its angle falls back to the project's, then to 180. The blend comes
// from the project alone, or is 1. At 30 frames per second, 180 degrees gives 16666.
std::optional<std::pair<std::int64_t, std::uint8_t>> motion_blur_exposure(
    const project::Project& project, const Clip& clip) {
  const auto& own = clip.motion_blur;
  const auto& whole = project.presentation.motion_blur;
  if (!own && !whole) return std::nullopt;
  const bool on = own ? own->on : whole->on;
  std::uint16_t angle = 180;
  if (own && own->shutter_deg)
    angle = *own->shutter_deg;
  else if (whole)
    angle = whole->shutter_deg;
  if (!on || angle == 0) return std::nullopt;
  const double fps = project.frame_rate == 0 ? 1.0 : static_cast<double>(project.frame_rate);
  const double exposure = std::min<double>(angle, 360) / 360 * 1000000 / fps;
  const std::uint8_t blend = whole ? static_cast<std::uint8_t>(whole->frame_blend) : 1;
  return std::pair{time::trunc_saturating(exposure), blend};
}

// Adds up the parts of the ranges that lie before t: ranges 0 to 10 and 20 to 30 with t = 25 give
// 15. Ranges starting after t yield a negative part and are skipped. Overlapping ranges would be
// counted twice.
std::int64_t cut_length_before(std::span<const std::pair<Time, Time>> ranges, Time t) {
  std::int64_t sum = 0;
  for (const auto& [start, end] : ranges) {
    const std::int64_t part = time::saturating_sub(std::min(t, end).us, start.us);
    if (part > 0) sum = time::saturating_add(sum, part);
  }
  return sum;
}

SpeedCurve preset_curve(SpeedPreset preset) {
  struct P {
    float at, speed;
  };
  // Two neighbouring points with equal speeds hold that speed between them, because fill_slopes
  // leaves both level.
  static constexpr P montage[] = {{0, 1},     {0.22f, 3},    {0.42f, 0.6f},
                                  {0.62f, 3}, {0.82f, 0.6f}, {1, 1}};
  static constexpr P hero[] = {{0, 2}, {0.32f, 2}, {0.5f, 0.3f}, {0.68f, 2}, {1, 2}};
  static constexpr P bullet[] = {{0, 1},       {0.25f, 1}, {0.4f, 0.2f},
                                 {0.7f, 0.2f}, {0.85f, 1}, {1, 1}};
  static constexpr P jump_cut[] = {{0, 1}, {0.4f, 1}, {0.47f, 6}, {0.53f, 6}, {0.6f, 1}, {1, 1}};
  static constexpr P flash_in[] = {{0, 8}, {0.22f, 8}, {0.45f, 1}, {1, 1}};
  static constexpr P flash_out[] = {{0, 1}, {0.55f, 1}, {0.78f, 8}, {1, 8}};
  // The tables are static, so this view stays valid after the switch. Custom leaves it empty and
  // gives a curve without points.
  std::span<const P> pts;
  switch (preset) {
    case SpeedPreset::Montage:
      pts = montage;
      break;
    case SpeedPreset::Hero:
      pts = hero;
      break;
    case SpeedPreset::Bullet:
      pts = bullet;
      break;
    case SpeedPreset::JumpCut:
      pts = jump_cut;
      break;
    case SpeedPreset::FlashIn:
      pts = flash_in;
      break;
    case SpeedPreset::FlashOut:
      pts = flash_out;
      break;
    case SpeedPreset::Custom:
      break;
  }
  SpeedCurve curve;
  curve.preset = preset;
  for (const P& p : pts) curve.points.push_back(SpeedPoint{p.at, p.speed, std::nullopt});
  fill_slopes(curve);
  return curve;
}

}  // namespace qm_core::model::timing
