/*
 * Turns the clicks or pointer moves in a recording's input log into timed focus points for a clip
 * that follows them. focus_follow_path finds the recording, looks its path up by a hash of the
 * settings and, on a miss, has focus_path_points sample the log. The result is used in two ways:
 * as follow tracks installed for the life of a FollowTracksInPlace, or as points copied into a
 * bake command. Point times are in microseconds from the start of the clip that was asked about.
 */
#include "qm/engine/scene/focus_follow.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <mutex>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/text/sip_hash.hpp"
#include "qm/engine/caches/caches.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "input_log/input_log.hpp"

namespace qm_engine::scene {

namespace clip = qm_core::model::clip;
namespace focus = qm_core::model::focus;
using qm_core::model::project::Project;

namespace {

constexpr std::int64_t kStep = 100000;  // ten points a second

// The lock covers the map alone. The paths are constant and shared, so a reader may go on using
// one after the map is cleared.
struct PathCache {
  std::mutex lock;
  std::map<std::uint64_t, std::shared_ptr<const FocusPath>> paths;
};
// Kept by the caches' owner bound to the drawing thread, else by the process.
PathCache& path_cache() { return qm_engine::caches::current().get<PathCache>(); }

bool is_focus_layer(const clip::Clip& c) {
  return c.content && std::holds_alternative<clip::ClipContent::FocusLayer>(*c.content);
}

bool follows(const clip::Clip& c) { return c.focus && c.focus->follow != focus::FocusFollow::Off; }

// Writes the low byte first whatever the machine's own order, so equal values hash alike
// everywhere. Floats go in by their bits. A two-byte type does not compile, as bit_cast needs
// equal sizes.
template <class T>
void write_le(qm_core::text::SipHash13& h, T value) {
  unsigned char bytes[sizeof(T)];
  const auto bits = std::bit_cast<
      std::conditional_t<sizeof(T) == 8, std::uint64_t,
                         std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint8_t>>>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i)
    bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
  h.write(bytes, sizeof bytes);
}

// Shares of the cropped picture, held to 0..1.
std::array<float, 2> in_crop(const clip::Clip& c, float x, float y) {
  // With a kept part that starts at 0.2 and is 0.5 wide, an x of 0.45 becomes 0.5, and 0.9 becomes
  // 1.4 and is held to 1. A part of no width can give 0/0, which counts as 0.
  const auto r = c.crop ? c.crop->kept_rect() : std::array<float, 4>{0, 0, 1, 1};
  const auto share = [](float v, float from, float size) {
    const float s = (v - from) / size;
    return std::isnan(s) ? 0.0f : std::clamp(s, 0.0f, 1.0f);
  };
  return {share(x, r[0], r[2]), share(y, r[1], r[3])};
}

}  // namespace

FocusPath focus_path_points(const focus::Focus& f, const clip::Clip& source,
                            const qm_core::model::media::MediaRef& media,
                            const std::string& log_path) {
  FocusPath out;
  const auto log = input_log::input_log_cached(log_path);
  if (!log || f.follow == focus::FocusFollow::Off) return out;
  // The setting's 0..1 becomes at most 0.3, so 0.5 gives 0.15; an infinite or NaN setting means no
  // smoothing.
  const float smoothing =
      std::isfinite(f.smoothing) ? 0.3f * std::clamp(f.smoothing, 0.0f, 1.0f) : 0.0f;
  const std::int64_t duration = std::max<std::int64_t>(source.duration.us, 0);
  // The clicks by press time, the later of two at one time after the earlier: the last one
  // pressed by a moment is then one search away, however many the log holds.
  std::vector<const input_log::Click*> pressed;
  if (f.follow == focus::FocusFollow::Clicks) {
    for (const input_log::Click& c : log->clicks) pressed.push_back(&c);
    std::ranges::stable_sort(pressed, {}, &input_log::Click::press);
  }
  // The last step is cut short to land on the end: 250000 us is sampled at 0, 100000, 200000 and
  // 250000. The exit test stays after the push, or the end point would be lost; a clip of no
  // length still gets one sample.
  for (std::int64_t local = 0;; local = std::min(local + kStep, duration)) {
    const std::int64_t at =
        clip_source_time(source, qm_core::Time{source.start.us + local}, media.duration).us;
    std::optional<std::array<float, 2>> p;
    if (f.follow == focus::FocusFollow::Clicks) {
      // upper_bound finds the first click after the moment, so the one before it is the last
      // pressed by then. Ahead of the first click no point is made, and the path starts late.
      const auto after = std::ranges::upper_bound(pressed, at, {}, &input_log::Click::press);
      if (after != pressed.begin()) p = in_crop(source, (*(after - 1))->x, (*(after - 1))->y);
    } else if (const auto s = input_log::smoothed_pointer_at(*log, at, smoothing)) {
      p = in_crop(source, s->x, s->y);
    }
    if (p) out.push_back({local, (*p)[0], (*p)[1]});
    if (local >= duration) break;
  }
  return out;
}

// A setting that shapes the path has to be hashed here, or changing it would go on serving the old
// path.
std::uint64_t focus_path_key(const clip::Clip& c, const std::string& log_path) {
  qm_core::text::SipHash13 h;
  h.write(log_path);
  // 0xFF does not occur in UTF-8 text, so the end of the path cannot run into the numbers that
  // follow.
  const unsigned char end = 0xFF;
  h.write(&end, 1);
  write_le(h, c.source_in.us);
  write_le(h, c.duration.us);
  write_le(h, c.speed);
  write_le(h, std::uint8_t(c.reverse ? 1 : 0));
  if (c.crop) {
    write_le(h, std::uint64_t{4});
    for (const float v : {c.crop->left, c.crop->top, c.crop->right, c.crop->bottom}) write_le(h, v);
  }
  if (c.focus) {
    write_le(h, std::uint8_t(c.focus->follow));
    write_le(h, c.focus->smoothing);
  }
  return h.finish();
}

std::size_t focus_path_cache_size() {
  PathCache& cache = path_cache();
  std::lock_guard hold(cache.lock);
  return cache.paths.size();
}

// Null means the clip does not follow or has no recording with a log; a path that is there can
// still be empty. A focus layer brings its own follow settings but reads the recording beneath it.
std::shared_ptr<const FocusPath> focus_follow_path(const Project& project, const clip::Clip& c) {
  if (!follows(c)) return nullptr;
  const clip::Clip* source = is_focus_layer(c) ? project.recording_under(c) : &c;
  if (!source) return nullptr;
  const auto* media = qm_core::model::project::media_of(project, *source);
  if (!media || !media->input) return nullptr;
  const std::string& log_path = *media->input;
  std::uint64_t key = focus_path_key(*source, log_path);
  // Two layers over one recording need paths of their own, so the distance between the starts and
  // the layer's settings join the key. The rotation keeps two equal hashes from cancelling to
  // zero.
  if (source != &c)
    key = std::uint64_t(c.start.us - source->start.us) ^ key ^
          std::rotl(focus_path_key(c, log_path), 17);
  PathCache& cache = path_cache();
  {
    std::lock_guard hold(cache.lock);
    if (const auto it = cache.paths.find(key); it != cache.paths.end()) return it->second;
  }
  // Worked out without the lock: two threads may both do it, and the later store wins.
  FocusPath path = focus_path_points(*c.focus, *source, *media, log_path);
  // Moves times from the recording's start to the layer's: with the recording at 2 s and the layer
  // at 5 s, a point at 4 s becomes 1 s. Points ahead of the layer turn negative and stay in the
  // path.
  if (source != &c)
    for (TimedPoint& p : path) p.t += source->start.us - c.start.us;
  auto shared = std::make_shared<const FocusPath>(std::move(path));
  std::lock_guard hold(cache.lock);
  // The whole map is emptied once it holds 65 paths, before the new one goes in.
  if (cache.paths.size() > 64) cache.paths.clear();
  cache.paths.insert_or_assign(key, shared);
  return shared;
}

// Stays null unless some clip has points, which tells FollowTracksInPlace to leave the installed
// tracks alone.
std::shared_ptr<const clip::held_eval::FollowTracks> follow_tracks_of(
    const Project& project, std::span<const clip::Clip* const> clips) {
  namespace held = clip::held_eval;
  std::shared_ptr<held::FollowTracks> tracks;
  for (const clip::Clip* c : clips) {
    if (!c || !follows(*c)) continue;
    const auto path = focus_follow_path(project, *c);
    if (!path || path->empty()) continue;
    std::vector<held::FollowSample> samples;
    samples.reserve(path->size());
    for (const TimedPoint& p : *path) samples.push_back({qm_core::Time{p.t}, p.x, p.y});
    if (!tracks) tracks = std::make_shared<held::FollowTracks>();
    (*tracks)[c->id] = std::move(samples);
  }
  return tracks;
}

FollowTracksInPlace::FollowTracksInPlace(const Project& project,
                                         std::span<const clip::Clip* const> clips) {
  if (auto tracks = follow_tracks_of(project, clips)) {
    previous_ = clip::held_eval::install_focus(std::move(tracks));
    placed_ = true;
  }
}

// Puts back what the constructor replaced, so nested objects must end in the reverse order of
// their making.
FollowTracksInPlace::~FollowTracksInPlace() {
  if (placed_) clip::held_eval::restore_focus(std::move(previous_));
}

void prefill_focus_bake(qm_core::commands::clip::clip_set_focus::ClipFocusBakeFollow& args,
                        const Project& project) {
  // A path the caller already supplied is kept as it is.
  if (!args.path.empty()) return;
  const clip::Clip* c = project.timeline.find_clip(args.clip_id);
  if (!c) return;
  const auto path = focus_follow_path(project, *c);
  if (!path) return;
  const bool layer_over_video = is_focus_layer(*c) && project.recording_under(*c);
  for (const TimedPoint& p : *path) {
    // A focus layer keys its own span only.
    if (layer_over_video && (p.t < 0 || p.t > c->duration.us)) continue;
    args.path.push_back({p.t, p.x, p.y});
  }
}

}  // namespace qm_engine::scene
