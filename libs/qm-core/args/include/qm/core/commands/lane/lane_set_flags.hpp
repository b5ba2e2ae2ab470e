// Arguments of the commands that set one flag or the name of a timeline lane.
#pragma once

#include <cstdint>
#include <string>

#include "qm/core/commands/result.hpp"
#include "qm/core/model/clip/kinds.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::lane::lane_set_flags {

using model::clip::TrackKind;

struct LaneSetHidden {
  TrackKind track = TrackKind::Screen;
  std::uint16_t lane_index = 0;
  bool hidden = false;
  bool operator==(const LaneSetHidden&) const = default;
};

struct LaneSetMuted {
  TrackKind track = TrackKind::Screen;
  std::uint16_t lane_index = 0;
  bool muted = false;
  bool operator==(const LaneSetMuted&) const = default;
};

struct LaneSetSolo {
  TrackKind track = TrackKind::Screen;
  std::uint16_t lane_index = 0;
  bool solo = false;
  bool operator==(const LaneSetSolo&) const = default;
};

struct LaneSetEffectsOff {
  TrackKind track = TrackKind::Screen;
  std::uint16_t lane_index = 0;
  bool effects_off = false;
  bool operator==(const LaneSetEffectsOff&) const = default;
};

struct LaneSetCollapsed {
  TrackKind track = TrackKind::Screen;
  std::uint16_t lane_index = 0;
  bool collapsed = false;
  bool operator==(const LaneSetCollapsed&) const = default;
};

struct LaneRename {
  TrackKind track = TrackKind::Screen;
  std::uint16_t lane_index = 0;
  std::string name{};  // empty: the track's own name
  bool operator==(const LaneRename&) const = default;
};

const rec::RecordDesc& describe(const LaneSetHidden*);
const rec::RecordDesc& describe(const LaneSetMuted*);
const rec::RecordDesc& describe(const LaneSetSolo*);
const rec::RecordDesc& describe(const LaneSetEffectsOff*);
const rec::RecordDesc& describe(const LaneSetCollapsed*);
const rec::RecordDesc& describe(const LaneRename*);

// The body (commands/lane/lane_settings.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const LaneSetEffectsOff& args);

// The body (commands/lane/lane_settings.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const LaneSetHidden& args);

// The body (commands/lane/lane_settings.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const LaneSetMuted& args);

// The body (commands/lane/lane_settings.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const LaneSetSolo& args);

// The body (commands/lane/lane_settings.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const LaneSetCollapsed& args);

// The body (commands/lane/lane_settings.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const LaneRename& args);

}  // namespace qm_core::commands::lane::lane_set_flags
