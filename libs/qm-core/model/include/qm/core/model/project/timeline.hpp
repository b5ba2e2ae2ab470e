// The timeline: its clips, the settings of its lanes, the play area, the beat grid, markers,
// zoom blocks, the explicit lane order and the shorts cut from it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/sound.hpp"
#include "qm/core/model/marker.hpp"
#include "qm/core/model/project/short.hpp"
#include "qm/core/model/zoom.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::timeline {

// A lane: its track and its index among that track's lanes, 0 first.
struct LaneKey {
  clip::TrackKind track = clip::TrackKind::Screen;
  std::uint16_t lane_index = 0;
  bool operator==(const LaneKey&) const = default;
};

struct LaneMix {
  float volume = 1;   // 1 leaves the lane as it is
  float balance = 0;  // −1 left to 1 right
  std::optional<sound::VoiceFx> voice{};
  bool operator==(const LaneMix&) const = default;
};

// Volume exactly 1, balance exactly 0 and no voice (a NaN is never the default).
bool is_default_mix(const LaneMix& mix);

// The settings of one lane; a lane without an entry has the defaults.
struct LaneState {
  LaneKey key{};
  bool hidden = false;
  bool muted = false;
  bool solo = false;
  bool locked = false;
  bool collapsed = false;
  std::optional<std::string> name{};
  LaneMix mix{};
  bool room_tone = false;    // gaps between its clips take the recording's room tone
  bool effects_off = false;  // its clips' clip effects are off
  bool operator==(const LaneState&) const = default;
};

// A steady beat over a stretch of the timeline: `bpm` beats a minute from `first`, bars of four
// from beat `bar_offset`.
struct TimelineBeat {
  float bpm = 0;
  Time first{};
  std::uint8_t bar_offset = 0;
  Range range{};
  bool operator==(const TimelineBeat&) const = default;
};

// Where clips were last seen in the written order (track, lane, start, id), by id, so that a
// lookup by id is a binary search instead of a walk. Only hints: a place is used only when the
// clip found there has the id, and a lookup without one walks. The edit document keeps them for
// its own project and turns them on only while its clips pass the check and stand in the written
// order: each id is then unique, so the clip found is the first with its id, and each lane's
// clips follow one another without overlapping. Beside them, once `count` has started them,
// how many clips have each id, kept exact by every write of a change list. A copy (or what a
// move leaves) starts without any; they are never compared or written.
class ClipIdHints {
 public:
  ClipIdHints() = default;
  ClipIdHints(const ClipIdHints&) {}
  ClipIdHints& operator=(const ClipIdHints&) {
    clear();
    return *this;
  }
  ClipIdHints(ClipIdHints&& other) noexcept { *this = std::move(other); }
  ClipIdHints& operator=(ClipIdHints&& other) noexcept {
    places_ = std::move(other.places_);
    on = std::exchange(other.on, false);
    counting_ = std::exchange(other.counting_, false);
    repeated_ = std::exchange(other.repeated_, 0);
    other.places_.clear();
    return *this;
  }
  bool operator==(const ClipIdHints&) const { return true; }

  // The clip with the id where a hint says, or null.
  const clip::Clip* find(const std::vector<clip::Clip>& clips, const ClipId& id) const;
  // Remembers the place of the clip as written, beside the last few places of its id.
  void note(const clip::Clip& clip);
  void clear();
  bool on = false;

  // Starts counting the ids of the clips as they stand.
  void count(const std::vector<clip::Clip>& clips);
  // A clip with the id came in (+1) or went (-1); nothing while not counting.
  void counted(const ClipId& id, int by);
  // How many ids more than one clip has, or none while not counting.
  std::optional<std::size_t> ids_repeated() const;

 private:
  struct Place {
    clip::TrackKind track = clip::TrackKind::Screen;
    std::uint16_t lane_index = 0;
    Time start{};
  };
  struct Places {
    std::array<Place, 4> kept{};
    std::uint8_t count = 0;
    std::uint8_t next = 0;
    std::uint32_t clips = 0;  // clips with the id, while counting
  };
  struct IdHash {
    std::size_t operator()(const ClipId& id) const { return rec::UuidHash{}(id.uuid); }
  };
  std::unordered_map<ClipId, Places, IdHash> places_;
  bool counting_ = false;
  std::size_t repeated_ = 0;
};

struct Timeline {
  std::vector<clip::Clip> clips{};
  std::vector<LaneState> lanes{};
  std::optional<Range> play_area{};
  std::optional<TimelineBeat> beat{};
  std::vector<marker::Marker> markers{};
  std::vector<zoom::ZoomBlock> zooms{};
  std::vector<LaneKey> stack{};  // back to front; lanes left out keep their track's place
  std::vector<shorts::Short> shorts{};
  ClipIdHints clip_hints{};

  // Lane rules and lookups (model/src/model/project/lanes.cpp). Pure reads, linear scans but
  // for a lookup by id that `clip_hints` place and `lane_above_overlaps` while they are on.
  // The visual lanes bottom first: `lane_stack_order` over this timeline's own `stack`.
  std::vector<LaneKey> lane_stack() const;

  // The group repair after a project is read: every group's members lose the levels they all
  // share at the front, then members without levels get those of their preset's layout. Edits
  // member clips in place.
  void normalize_groups();
  // The first entry with that id, or null.
  const clip::Clip* find_clip(const ClipId& id) const;
  const zoom::ZoomBlock* find_zoom(const ZoomId& id) const;
  const shorts::Short* find_short(const ShortId& id) const;
  const marker::Marker* find_marker(const MarkerId& id) const;
  // A copy of the lane's first state, or the default state with that key.
  LaneState lane_state(clip::TrackKind track, std::uint16_t lane_index) const;
  bool lane_locked(clip::TrackKind track, std::uint16_t lane_index) const;
  // The clip's own `effects_off`, else its lane's.
  bool clip_effects_off(const clip::Clip& clip) const;
  // The clip an edit may change: NotFound ("clip") when missing, LaneLocked when its lane is.
  std::expected<const clip::Clip*, edit::CoreError> clip_for_edit(const ClipId& id) const;
  // The first clip with that id, or NotFound ("clip") (model/src/model/project/timeline.cpp).
  std::expected<const clip::Clip*, edit::CoreError> require_clip(const ClipId& id) const;
  // The lane's clips by start; equal starts keep list order.
  std::vector<const clip::Clip*> lane_clips(clip::TrackKind track, std::uint16_t lane_index) const;
  // The latest clip end (held at the 64-bit limit); 0 without clips.
  Time duration() const;
  // The lowest unlocked lane of the track where no clip but the ignored ones overlaps `range`.
  // Fails (Invalid) rather than wrap when no lane up to 65535 qualifies.
  std::expected<std::uint16_t, edit::CoreError> first_free_lane(
      clip::TrackKind track, Range range, std::span<const ClipId> ignored = {}) const;
  // One above every clip of the track that overlaps `range` (0 when none), moved up past
  // locked lanes. Fails (Invalid) rather than wrap past lane 65535.
  std::expected<std::uint16_t, edit::CoreError> lane_above_overlaps(clip::TrackKind track,
                                                                    Range range) const;

  // Out of line: copying and comparing every member costs each includer seconds to compile.
  Timeline();
  Timeline(const Timeline&);
  Timeline(Timeline&&) noexcept;
  Timeline& operator=(const Timeline&);
  Timeline& operator=(Timeline&&) noexcept;
  ~Timeline();
  bool operator==(const Timeline&) const;
};

const rec::RecordDesc& describe(const LaneKey*);
const rec::RecordDesc& describe(const LaneMix*);
const rec::RecordDesc& describe(const LaneState*);
const rec::RecordDesc& describe(const TimelineBeat*);
const rec::RecordDesc& describe(const Timeline*);

}  // namespace qm_core::model::timeline
