/*
 * Describes the enumerations and records of clip groups to the rec layer, and gives ClipGroup its
 * membership methods. Each describe overload takes a pointer it never reads: the pointer's type
 * alone picks the overload, which returns a reference to a descriptor in static storage. The type
 * table near the end gathers one operations entry per type, and group_types hands it out as a
 * span. The membership methods accept the group's own id or the id of a sub-group in its parts, so
 * one call serves both levels.
 */
#include "qm/core/model/clip/group.hpp"

#include <algorithm>

#include "qm/core/model/clip/group_lists.hpp"
#include "qm/core/model/clip/group_motion.hpp"
#include "qm/core/model/clip/preset_ref.hpp"

namespace qm_core::model::clip {

namespace rec = qm_core::rec;

// ---- enumerations ----

const rec::EnumDesc& describe(const LayoutDirection*) {
  // Static, because desc is built from this array and leaves the function by reference: whatever
  // desc keeps of the array has to stay valid after the call. The same holds for each values and
  // fields table below.
  static constexpr rec::EnumValue values[] = {
      {"column", "Top to bottom."},
      {"row", "Left to right."},
  };
  // The enum is tied to the descriptor by the template argument, but both names are plain text.
  // Renaming or moving the type means changing the strings by hand, since the compiler can't check
  // them.
  static constexpr auto desc =
      rec::enum_desc<LayoutDirection>("LayoutDirection", values, "Which way auto layout stacks.",
                                      "qm_core::model::clip::LayoutDirection");
  // Every call returns the same object, which the caller doesn't own. Being constexpr, it is ready
  // before any code runs, so calls from several threads don't race to build it.
  return desc;
}

const rec::EnumDesc& describe(const LayoutAlign*) {
  // The values are named by order rather than by side, because the side depends on the direction:
  // "end" is the right edge in a column and the bottom edge in a row.
  static constexpr rec::EnumValue values[] = {
      {"start", "Left (column) or top (row)."},
      {"center", "Centred."},
      {"end", "Right (column) or bottom (row)."},
  };
  static constexpr auto desc = rec::enum_desc<LayoutAlign>(
      "LayoutAlign", values, "Where auto layout puts layers across its direction.",
      "qm_core::model::clip::LayoutAlign");
  return desc;
}

const rec::EnumDesc& describe(const FrameSize*) {
  // The values differ in what decides the size: the layers for hug, the catalogue design for
  // as_built, the parent for fill, and the canvas for the last two. The width and height fields of
  // GroupLayout are the way to a size typed in px.
  static constexpr rec::EnumValue values[] = {
      {"hug", "It hugs its layers."},
      {"as_built", "The size a catalogue card was designed at."},
      {"fill", "A sub-group: as wide as the room its parent gives it."},
      {"fill_canvas", "The whole canvas, on any canvas."},
      {"safe_area", "The canvas inside its margins, on any canvas."},
  };
  static constexpr auto desc =
      rec::enum_desc<FrameSize>("FrameSize", values, "How big an auto layout group's frame is.",
                                "qm_core::model::clip::FrameSize");
  return desc;
}

const rec::EnumDesc& describe(const LayerSize*) {
  // Shares the words "hug" and "fill" with FrameSize, but here they speak of one layer on one
  // axis, so a layer can fill across and hug down.
  static constexpr rec::EnumValue values[] = {
      {"fixed", "As it is."},
      {"hug", "Around its words (other layers stay as they are)."},
      {"fill", "All the room the group has."},
  };
  static constexpr auto desc = rec::enum_desc<LayerSize>(
      "LayerSize", values, "How a layer sizes on one axis inside an auto layout group.",
      "qm_core::model::clip::LayerSize");
  return desc;
}

const rec::EnumDesc& describe(const LongWords*) {
  // The three choices differ in what gives way when the words don't fit: the size of the text, the
  // height of the card, or the words themselves.
  static constexpr rec::EnumValue values[] = {
      {"shrink", "Smaller, once they've used the lines the design gives them."},
      {"wrap", "More lines, and the card grows."},
      {"cut", "The design's lines at their size, and the rest is cut."},
  };
  static constexpr auto desc = rec::enum_desc<LongWords>(
      "LongWords", values, "What words too long for their room do, in a catalogue item's layout.",
      "qm_core::model::clip::LongWords");
  return desc;
}

const rec::EnumDesc& describe(const PinX*) {
  // With stretch both distances hold and the layer's width changes. A layer 100 from each side of
  // a canvas 1000 wide is 800 wide, and on a canvas 1200 wide it becomes 1000. The other three
  // values hold one distance.
  static constexpr rec::EnumValue values[] = {
      {"left", "Its distance from the left edge."},
      {"center", "Its distance from the middle."},
      {"right", "Its distance from the right edge."},
      {"stretch", "Both edges: it grows with the canvas."},
  };
  static constexpr auto desc =
      rec::enum_desc<PinX>("PinX", values, "Which side of the canvas a layer stays by across.",
                           "qm_core::model::clip::PinX");
  return desc;
}

const rec::EnumDesc& describe(const PinY*) {
  // Mirrors PinX entry for entry, with top and bottom in place of left and right. It is a type of
  // its own, so a pin across can't be passed where a pin down is meant.
  static constexpr rec::EnumValue values[] = {
      {"top", "Its distance from the top edge."},
      {"center", "Its distance from the middle."},
      {"bottom", "Its distance from the bottom edge."},
      {"stretch", "Both edges: it grows with the canvas."},
  };
  static constexpr auto desc =
      rec::enum_desc<PinY>("PinY", values, "Which side of the canvas a layer stays by down.",
                           "qm_core::model::clip::PinY");
  return desc;
}

// ---- records ----

const rec::RecordDesc& describe(const GroupBackground*) {
  using T = GroupBackground;
  // Only the fill is marked required. A frame with no paint is expressed one level up, where
  // GroupLayout's background is optional, and not by a background without a fill.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::fill>("fill", rec::required, "Solid fill as #RRGGBB or #RRGGBBAA."),
      rec::field<&T::stroke>("stroke", rec::optional_defaulted,
                             "Optional border as #RRGGBB or #RRGGBBAA.", rec::skip_none),
      rec::field<&T::stroke_width>("stroke_width", rec::defaulted, "Border width in px at 1080p."),
      rec::field<&T::radius>("radius", rec::defaulted, "Corner radius in px at 1080p."),
  };
  // The initialisers go by position: record name, field table, description, qualified C++ name.
  // Three of them are text, so swapping two would still compile.
  static constexpr rec::RecordDesc desc{
      "GroupBackground", fields,
      "The paint of an auto layout frame. Width and radius are px at 1080p.",
      "qm_core::model::clip::GroupBackground"};
  return desc;
}

const rec::RecordDesc& describe(const GroupLayout*) {
  using T = GroupLayout;
  // The padding fields overlap, and the more specific one wins by their descriptions. A padding of
  // 20 alone gives 20 on all four sides; a padding_y of 8 beside it leaves 20 across and 8 down;
  // padding_sides stands in for both. In the same way between takes the place of justify, and a
  // set width or height that of frame.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::background>("background", rec::optional_defaulted,
                                 "Paint on the layout frame itself, behind its children.",
                                 rec::skip_none),
      rec::field<&T::direction>("direction", rec::defaulted,
                                "Column (top to bottom) or row (left to right)."),
      rec::field<&T::gap>("gap", rec::defaulted, "Space between layers, px."),
      rec::field<&T::padding>("padding", rec::defaulted,
                              "Space inside the frame, px (with a frame rectangle)."),
      rec::field<&T::between>(
          "between", rec::defaulted,
          "Spread the layers to the ends of the frame, rather than by the gap."),
      rec::field<&T::frame>("frame", rec::defaulted, "How big the frame is."),
      rec::field<&T::wrap>("wrap", rec::defaulted, "Layers that don't fit go on to the next line."),
      rec::field<&T::align>("align", rec::defaulted,
                            "Where layers sit across: start (left / top), center or end."),
      rec::field<&T::padding_y>("padding_y", rec::optional_defaulted,
                                "Padding down, when it differs from `padding` (which then is "
                                "across).",
                                rec::skip_none),
      rec::field<&T::padding_sides>("padding_sides", rec::optional_defaulted,
                                    "Each side on its own, in place of `padding` and `padding_y`: "
                                    "top, right, bottom,\nleft, px.",
                                    rec::skip_none),
      rec::field<&T::justify>("justify", rec::defaulted,
                              "Where the line of layers sits along its direction, when there's "
                              "room to spare: start,\ncenter or end. Between takes the place of "
                              "this."),
      rec::field<&T::width>("width", rec::optional_defaulted,
                            "The frame's width when it's set (Fixed: dragged on the canvas or "
                            "typed), px;\nnone, it hugs or fills as `frame` says. Fill canvas and "
                            "Safe area set both sides.",
                            rec::skip_none),
      rec::field<&T::height>("height", rec::optional_defaulted,
                             "The frame's height when it's set (Fixed), px; none, as `frame` says.",
                             rec::skip_none),
      rec::field<&T::clip>("clip", rec::defaulted,
                           "Clip content: whatever falls outside the frame is hidden. The group's\n"
                           "window ([`GroupMask`]) is kept on the frame as laid out, and moves "
                           "with the group's\nown motion.",
                           rec::skip_false),
  };
  // The px figures in this record are relative to a short side of 1080, so they are not output
  // pixels on a canvas of another size.
  static constexpr rec::RecordDesc desc{
      "GroupLayout", fields,
      "Auto layout: a group's layers (each sub-group as one) line up in a row\nor a column with a "
      "gap between them, aligned across. A rectangle behind them all is\nthe frame: it hugs them "
      "with the padding. Sizes are px at 1080 on the short side.",
      "qm_core::model::clip::GroupLayout"};
  return desc;
}

const rec::RecordDesc& describe(const GroupPart*) {
  using T = GroupPart;
  // The inner mark changes behaviour and is more than a label: item_at in group_lists.cpp passes
  // over parts that carry it when it looks for the item at a depth, and the levels that
  // group_levels.cpp makes from a layout tree set it.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required, "The sub-group."),
      rec::field<&T::name>("name", rec::required, "Its name."),
      rec::field<&T::layout>("layout", rec::optional_defaulted,
                             "Its own auto layout, like a group's.", rec::skip_none),
      rec::field<&T::inner>("inner", rec::defaulted,
                            "A level inside one item (a row of its layers), not another item put "
                            "into this group.",
                            rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "GroupPart", fields, "A group inside a group (a shot's card, a preset's lower third).",
      "qm_core::model::clip::GroupPart"};
  return desc;
}

const rec::RecordDesc& describe(const ClipGroup*) {
  using T = ClipGroup;
  // The order of parts carries meaning. Rerooting keeps what follows a part as the path below it,
  // and stripping shared levels takes them from the front, so a path stored innermost first would
  // break both. Membership lives on each clip, so a change to the group's name or layout has to
  // reach every member's copy.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required, "The group."),
      rec::field<&T::name>("name", rec::required,
                           "What the timeline and the Adjust panel call it."),
      rec::field<&T::parts>("parts", rec::defaulted,
                            "The sub-groups the clip is in, outermost first (empty: directly in "
                            "the group).",
                            rec::skip_empty),
      rec::field<&T::layout>("layout", rec::optional_defaulted,
                             "Auto layout: the group's layers stack in a row or column (every "
                             "member carries it).",
                             rec::skip_none),
      rec::field<&T::copy_of>("copy_of", rec::optional_defaulted,
                              "What this group is a copy of, shared by all its copies: "
                              "`preset:<name>` for a saved\npreset put in, or the id of the group "
                              "it was duplicated from (that group is one of\nthem too). "
                              "`clip_group_sync_copies` gives the others one copy's look.",
                              rec::skip_none),
      rec::field<&T::scale_contents>("scale_contents", rec::defaulted,
                                     "Resizing the group scales what's inside (text size, strokes, "
                                     "corners) with it; off,\nonly its layers' boxes move and "
                                     "size, so words keep their size and wrap.",
                                     rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "ClipGroup", fields,
      "Membership in a group of clips. Every member carries the same id and name. Groups\nnest "
      "like folders: `parts` is where the clip sits inside the group, outermost first\n(a shot's "
      "\"Card 3 › Title\" is the shot's group, then its \"Card 3\" part).",
      "qm_core::model::clip::ClipGroup"};
  return desc;
}

const rec::RecordDesc& describe(const LayerSizing*) {
  using T = LayerSizing;
  // The px amounts are in the min and max fields, each optional on its own, so a layer can have a
  // floor without a ceiling.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::absolute>("absolute", rec::defaulted,
                               "Out of the line-up: the layer stays where it's put, and the rest "
                               "close up.",
                               rec::skip_false),
      rec::field<&T::width>("width", rec::defaulted, "Across."),
      rec::field<&T::height>("height", rec::defaulted, "Down."),
      rec::field<&T::long_words>("long_words", rec::defaulted,
                                 "What words too long for a card's layout do."),
      rec::field<&T::min_width>("min_width", rec::optional_defaulted,
                                "Never narrower than this, px at 1080 on the short side.",
                                rec::skip_none),
      rec::field<&T::max_width>("max_width", rec::optional_defaulted, "Never wider than this, px.",
                                rec::skip_none),
      rec::field<&T::min_height>("min_height", rec::optional_defaulted,
                                 "Never shorter than this, px.", rec::skip_none),
      rec::field<&T::max_height>("max_height", rec::optional_defaulted,
                                 "Never taller than this, px.", rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"LayerSizing", fields,
                                        "How a layer sizes inside an auto layout group.",
                                        "qm_core::model::clip::LayerSizing"};
  return desc;
}

const rec::RecordDesc& describe(const ClipPin*) {
  // Both fields are defaulted, and neither has a skip argument, unlike the optional ones in the
  // records above.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ClipPin::x>("x", rec::defaulted, "Across."),
      rec::field<&ClipPin::y>("y", rec::defaulted, "Down."),
  };
  static constexpr rec::RecordDesc desc{"ClipPin", fields,
                                        "Where a layer stays when the canvas changes.",
                                        "qm_core::model::clip::ClipPin"};
  return desc;
}

// ---- membership ----

void ClipGroup::set_layout(const GroupId& group, std::optional<GroupLayout> new_layout) {
  // The group's own id is tried first. The return matters, since new_layout has been moved from by
  // then and must not be used for a part as well.
  if (group == id) {
    layout = std::move(new_layout);
    return;
  }
  // Changes this clip's record only, so a caller that lays out a whole group has to call it on
  // every member. An empty new_layout takes the auto layout away.
  auto part =
      std::find_if(parts.begin(), parts.end(), [&](const GroupPart& p) { return p.id == group; });
  // An id that is neither the group nor one of its parts leaves the record as it was, with no sign
  // to the caller.
  if (part != parts.end()) part->layout = std::move(new_layout);
}

// True at any level of the path: for a clip in group G with parts A and B, the ids of G, A and B
// all match.
bool ClipGroup::contains(const GroupId& group) const {
  return group == id ||
         std::any_of(parts.begin(), parts.end(), [&](const GroupPart& p) { return p.id == group; });
}

// Gives the record as it would read if the given sub-group were the outermost group, or nothing
// when the clip isn't in it. This record stays unchanged.
std::optional<ClipGroup> ClipGroup::as_seen_from(const GroupId& group) const {
  // The helper compares ids as text, hence the conversion.
  return group_rerooted_at(*this, group.to_string());
}

// ---- every type of this module ----

namespace {
// A type left out here is missing from group_types, even if it has a describe overload. The table
// also takes in types from the other included headers, such as the motion and preset ones, and so
// covers more than the overloads above.
constexpr const rec::TypeOps* all_types[] = {
    rec::ops<LayoutDirection>(),
    rec::ops<LayoutAlign>(),
    rec::ops<FrameSize>(),
    rec::ops<LayerSize>(),
    rec::ops<LongWords>(),
    rec::ops<PinX>(),
    rec::ops<PinY>(),
    rec::ops<GroupBackground>(),
    rec::ops<GroupLayout>(),
    rec::ops<GroupPart>(),
    rec::ops<ClipGroup>(),
    rec::ops<LayerSizing>(),
    rec::ops<ClipPin>(),
    rec::ops<GroupInOut>(),
    rec::ops<GroupMotion>(),
    rec::ops<PathKey>(),
    rec::ops<GroupMaskShape>(),
    rec::ops<GroupMask>(),
    rec::ops<GroupDrawnMasks>(),
    rec::ops<MulticamCut>(),
    rec::ops<GroupMulticam>(),
    rec::ops<PresetRef>(),
    rec::ops<MediaShotSettings>(),
    rec::ops<MediaShot>(),
};
}  // namespace

// The span points into a constant table with static storage, so it stays valid for the whole run
// and can be kept.
std::span<const rec::TypeOps* const> group_types() { return all_types; }

}  // namespace qm_core::model::clip
