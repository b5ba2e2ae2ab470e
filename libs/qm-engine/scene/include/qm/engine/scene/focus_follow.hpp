// Where a focus that follows the pointer of a screen recording travels: worked out from the
// recording's input log once per clip shape and kept in a cache of the caches' owner (the
// renderer drawing the frame; the process's own when none is bound), and the points a
// "make focus keys" edit takes when it is sent without any.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/commands/clip/clip_set_focus.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/follow_tracks.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_engine::scene {

// One point of the path: microseconds from the clip's start, shares across and down its picture.
struct TimedPoint {
  std::int64_t t = 0;
  float x = 0, y = 0;
  bool operator==(const TimedPoint&) const = default;
};
using FocusPath = std::vector<TimedPoint>;

// The points a following focus takes over the source clip's span: every tenth of a second the
// pointer (smoothed by the focus's smoothing) or, when following clicks, where the last click
// before then landed; positions are shares of the clip's cropped picture, held to 0..1.
FocusPath focus_path_points(const qm_core::model::focus::Focus& focus,
                            const qm_core::model::clip::Clip& source,
                            const qm_core::model::media::MediaRef& media,
                            const std::string& log_path);

// The path of a clip whose focus follows the pointer, from the cache or worked out and stored;
// for a focus layer the path of the recording under it, counted from the layer's start. None
// when following is off or there is no recording with an input log under the clip.
std::shared_ptr<const FocusPath> focus_follow_path(const qm_core::model::project::Project& project,
                                                   const qm_core::model::clip::Clip& clip);

// The cache's key of a clip and the log path (the lane and the start take no part).
std::uint64_t focus_path_key(const qm_core::model::clip::Clip& clip, const std::string& log_path);
// How many paths the cache holds now.
std::size_t focus_path_cache_size();

// The follow tracks of the clips whose focus follows the pointer, by clip id (a later clip with
// the same id replaces the earlier one); none when no clip has a path.
std::shared_ptr<const qm_core::model::clip::held_eval::FollowTracks> follow_tracks_of(
    const qm_core::model::project::Project& project,
    std::span<const qm_core::model::clip::Clip* const> clips);

// For as long as it lives, the calling thread evaluates the focus of those clips where their
// paths have it; the thread's tracks from before come back when it ends, so a scene built inside
// another sees its own. Without any track the thread's tracks are left as they are.
class FollowTracksInPlace {
 public:
  FollowTracksInPlace(const qm_core::model::project::Project& project,
                      std::span<const qm_core::model::clip::Clip* const> clips);
  ~FollowTracksInPlace();
  FollowTracksInPlace(const FollowTracksInPlace&) = delete;
  FollowTracksInPlace& operator=(const FollowTracksInPlace&) = delete;

 private:
  bool placed_ = false;
  std::shared_ptr<const qm_core::model::clip::held_eval::FollowTracks> previous_;
};

// Fills the points of a "make focus keys" edit sent without any, from the clip's path; an edit
// that carries points, or whose clip has no path, is left as it is.
void prefill_focus_bake(qm_core::commands::clip::clip_set_focus::ClipFocusBakeFollow& args,
                        const qm_core::model::project::Project& project);

}  // namespace qm_engine::scene
