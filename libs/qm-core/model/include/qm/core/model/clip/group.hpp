// Groups of clips and their auto layout. A group has no record of its own: every member clip
// carries a `ClipGroup` with the group's id and name, and groups nest like folders through the
// membership's `parts`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::clip {

// Which way auto layout stacks.
enum class LayoutDirection : std::uint8_t { column, row };
// Where auto layout puts layers across (and, for `justify`, along) its direction.
enum class LayoutAlign : std::uint8_t { start, center, end };
// How big an auto layout frame is.
enum class FrameSize : std::uint8_t { hug, as_built, fill, fill_canvas, safe_area };
// How a layer sizes on one axis inside an auto layout group.
enum class LayerSize : std::uint8_t { fixed, hug, fill };
// What words too long for a catalogue card's layout do.
enum class LongWords : std::uint8_t { shrink, wrap, cut };
// Which canvas edges a layer keeps to when the canvas changes shape.
enum class PinX : std::uint8_t { left, center, right, stretch };
enum class PinY : std::uint8_t { top, center, bottom, stretch };

// The paint of an auto layout frame. Colours are "#RRGGBB" or "#RRGGBBAA", not checked on
// reading; sizes are px at 1080p.
struct GroupBackground {
  std::string fill{};
  std::optional<std::string> stroke{};
  std::uint16_t stroke_width = 0;
  std::uint16_t radius = 0;
  bool operator==(const GroupBackground&) const = default;
};

// Auto layout of a group or sub-group; sizes in px at 1080 on the short side. Padding:
// `padding_sides` (top, right, bottom, left) when set, else `padding` across and `padding_y`
// down when that is set, else `padding` all round. `between` takes the place of `justify`.
struct GroupLayout {
  std::optional<GroupBackground> background{};
  LayoutDirection direction = LayoutDirection::column;
  std::int32_t gap = 0;
  std::int32_t padding = 0;
  bool between = false;
  FrameSize frame = FrameSize::hug;
  bool wrap = false;
  LayoutAlign align = LayoutAlign::start;
  std::optional<std::int32_t> padding_y{};
  std::optional<std::array<std::int32_t, 4>> padding_sides{};
  LayoutAlign justify = LayoutAlign::start;
  std::optional<std::int32_t> width{};
  std::optional<std::int32_t> height{};
  bool clip = false;
  bool operator==(const GroupLayout&) const = default;
};

// One level of nesting inside a group: a shot's card, a preset's lower third.
struct GroupPart {
  GroupId id{};
  std::string name{};
  std::optional<GroupLayout> layout{};
  bool inner = false;  // a row of layers inside one item, not another item put into the group
  bool operator==(const GroupPart&) const = default;
};

// One clip's membership in a group. Every member carries the same id, name and layout.
struct ClipGroup {
  GroupId id{};
  std::string name{};
  std::vector<GroupPart> parts{};  // outermost first; empty: directly in the group
  std::optional<GroupLayout> layout{};
  // "preset:<name>" for a saved preset put in, or the id of the group this one was duplicated
  // from; every copy of one source (the source too) carries the same text.
  std::optional<std::string> copy_of{};
  bool scale_contents = false;

  // Gives the group (when `group` is its id) or else the first part with that id the layout;
  // an id that names neither changes nothing.
  void set_layout(const GroupId& group, std::optional<GroupLayout> layout);
  // Whether `group` is the group itself or one of its parts.
  bool contains(const GroupId& group) const;
  // The membership as the group or sub-group `group` sees it: the whole membership for the
  // group's own id; for a part, a membership of that part holding the parts inside it.
  std::optional<ClipGroup> as_seen_from(const GroupId& group) const;

  bool operator==(const ClipGroup&) const = default;
};

// How a layer sizes inside an auto layout group; limits in px at 1080p.
struct LayerSizing {
  bool absolute = false;  // out of the line-up
  LayerSize width = LayerSize::fixed;
  LayerSize height = LayerSize::fixed;
  LongWords long_words = LongWords::shrink;
  std::optional<std::uint16_t> min_width{};
  std::optional<std::uint16_t> max_width{};
  std::optional<std::uint16_t> min_height{};
  std::optional<std::uint16_t> max_height{};
  bool operator==(const LayerSizing&) const = default;
};

// Where a layer stays when the canvas changes.
struct ClipPin {
  PinX x = PinX::stretch;
  PinY y = PinY::stretch;
  bool operator==(const ClipPin&) const = default;
};

const rec::EnumDesc& describe(const LayoutDirection*);
const rec::EnumDesc& describe(const LayoutAlign*);
const rec::EnumDesc& describe(const FrameSize*);
const rec::EnumDesc& describe(const LayerSize*);
const rec::EnumDesc& describe(const LongWords*);
const rec::EnumDesc& describe(const PinX*);
const rec::EnumDesc& describe(const PinY*);
const rec::RecordDesc& describe(const GroupBackground*);
const rec::RecordDesc& describe(const GroupLayout*);
const rec::RecordDesc& describe(const GroupPart*);
const rec::RecordDesc& describe(const ClipGroup*);
const rec::RecordDesc& describe(const LayerSizing*);
const rec::RecordDesc& describe(const ClipPin*);

// Every record and enumeration of groups, group motion, masks and multicam, preset references
// and media shots.
std::span<const rec::TypeOps* const> group_types();

}  // namespace qm_core::model::clip
