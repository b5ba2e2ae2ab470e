/*
 * Sets or removes the auto layout of one group level, and sets the sizing or pin of listed clips.
 * The layout command checks the new values first, then works out from the stored clips whether
 * text must be realigned and whether the group's masks must go. Only then does it edit a copy of
 * each member, so these decisions rest on the state before the edit. Sizing and pin go straight
 * through the shared helper for listed clips.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/group_layout.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "commands/clip/listed_clips.hpp"
#include "logic/group_layout.hpp"
#include "logic/groups.hpp"
#include "qm/core/flex/tree.hpp"
#include "qm/core/model/clip/group_lists.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/flex/flex.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/hex_colour.hpp"

namespace qm_core::commands::clip::group_layout {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::GroupLayout;

bool is_colour(const std::string& s) {
  return model::hex_colour_digits(s, {.eight = true}).has_value();
}

// Returns the first problem found, or nothing when the layout may be stored. The gap may be
// negative down to -1000, while paddings start at 0; the upper bound is 1000 for each of them.
std::optional<CoreError> check_layout(const GroupLayout& l) {
  if (l.background) {
    const auto& b = *l.background;
    if (!is_colour(b.fill) || (b.stroke && !is_colour(*b.stroke)))
      return CoreError::invalid("frame colors must be #RRGGBB or #RRGGBBAA");
  }
  // Each field is reported with its own bounds and value.
  const auto outside = [](const char* field, std::int32_t lo,
                          std::int32_t v) -> std::optional<CoreError> {
    if (v >= lo && v <= 1000) return std::nullopt;
    return CoreError::out_of_range(field, lo, 1000, v);
  };
  if (auto e = outside("gap", -1000, l.gap)) return e;
  if (auto e = outside("padding", 0, l.padding)) return e;
  if (l.padding_y)
    if (auto e = outside("padding_y", 0, *l.padding_y)) return e;
  if (l.padding_sides)
    for (std::int32_t v : *l.padding_sides)
      if (auto e = outside("padding_sides", 0, v)) return e;
  return std::nullopt;
}

// The part of a layout that decides whether text has to be realigned. It is filled either from a
// stored layout or from the card's own main stack, so both can be compared with the new layout in
// the same way.
struct LineUp {
  bool row = false;
  model::clip::LayoutAlign align = model::clip::LayoutAlign::start;
  model::clip::LayoutAlign justify = model::clip::LayoutAlign::start;
  bool between = false;
};

// The layout a member's group record holds for the level `group`.
const std::optional<GroupLayout>& level_layout(const Clip& c, const GroupId& group) {
  // The function returns a reference, so the empty answer needs an object that outlives the call.
  static const std::optional<GroupLayout> none;
  if (!c.group) return none;
  if (c.group->id == group) return c.group->layout;
  for (const model::clip::GroupPart& p : c.group->parts)
    if (p.id == group) return p.layout;
  return none;
}

model::clip::TextAlign text_align(model::clip::LayoutAlign a) {
  switch (a) {
    case model::clip::LayoutAlign::start:
      return model::clip::TextAlign::left;
    case model::clip::LayoutAlign::center:
      return model::clip::TextAlign::center;
    case model::clip::LayoutAlign::end:
      return model::clip::TextAlign::right;
  }
  // Reached only by a value outside the enumerators, as each of them returns above.
  return model::clip::TextAlign::center;
}

}  // namespace

Result run(const Project& project, const ClipGroupLayout& args) {
  const std::vector<Clip>& clips = project.timeline.clips;
  const std::vector<ClipId> members = model::clip::clip_ids_in_group_or_part(clips, args.group_id);
  if (members.empty()) return std::unexpected(CoreError::invalid("no group with that id"));
  if (args.layout)
    if (auto problem = check_layout(*args.layout)) return std::unexpected(std::move(*problem));

  // A column on a catalogue card realigns the text of the card's main stack when the line-up
  // across changes.
  std::vector<std::uint32_t> realign_slots;
  if (args.layout && args.layout->direction == model::clip::LayoutDirection::column) {
    const std::vector<const Clip*> refs = logic::group_members(clips, args.group_id);
    const std::vector<const Clip*> cards = model::clip::flex_clips_with_tree(refs);
    // Only the first card with a tree is looked at, and only when that tree has at most one root.
    if (!cards.empty() && cards.front()->flex->tree->roots.size() <= 1)
      if (auto stack = flex::layout_summary(*cards.front()->flex->tree)) {
        std::optional<LineUp> old;
        // The first member that holds a layout for this level speaks for the whole group.
        for (const Clip* c : refs)
          if (auto l = level_layout(*c, args.group_id)) {
            old = LineUp{l->direction == model::clip::LayoutDirection::row, l->align, l->justify,
                         l->between};
            break;
          }
        // Without a stored layout, the stack in the card's tree counts as the line-up so far.
        if (!old) old = LineUp{stack->row, stack->cross, stack->justify, stack->between};
        const GroupLayout& n = *args.layout;
        // Example: going from a column aligned to start to one aligned to center fills the slots,
        // and their text is centered. If only the gap changes, the slots stay empty and text keeps
        // its own alignment. Coming from a row counts as a change even when the alignment is
        // equal.
        if (old->row || old->align != n.align || old->justify != n.justify ||
            old->between != n.between)
          realign_slots = stack->text_slots;
      }
  }
  const auto realigned = [&](Clip& c) {
    // The slots are filled only when a layout was given, so this test also guards the use of
    // args.layout below.
    if (realign_slots.empty() || !c.flex) return;
    if (std::find(realign_slots.begin(), realign_slots.end(), c.flex->slot) == realign_slots.end())
      return;
    if (!c.content) return;
    auto* text = std::get_if<model::clip::TextContent>(&*c.content);
    if (!text) return;
    text->align = text_align(args.layout->align);
  };

  // The masks go when the group clips its content now and the new layout does not, which includes
  // removing the layout.
  const bool drop_masks =
      logic::group_layout_clips_now(clips, args.group_id) && (!args.layout || !args.layout->clip);
  edit::ChangeList list;
  for (const ClipId& id : members) {
    auto found = project.timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& stored = **found;
    Clip copy = stored;
    if (copy.group) copy.group->set_layout(args.group_id, args.layout);
    realigned(copy);
    // Masks that belong to other groups of the clip stay.
    if (drop_masks)
      std::erase_if(copy.group_masks, [&](const auto& m) { return m.group == args.group_id; });
    // Members that end up equal to their stored form are left out, so setting the same layout
    // again can give an empty list.
    if (!(copy == stored)) edit::push_clip_changed(list, stored, std::move(copy));
  }
  return list;
}

// A null sizing leaves the clips as they are (the command's documented form).
Result run(const Project& project, const ClipSetSizing& args) {
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    if (args.sizing) c.sizing = args.sizing;
  });
}

// Unlike sizing, the pin is written as given, with no value that means "leave as it is".
Result run(const Project& project, const ClipSetPin& args) {
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) { c.pin = args.pin; });
}

}  // namespace qm_core::commands::clip::group_layout
