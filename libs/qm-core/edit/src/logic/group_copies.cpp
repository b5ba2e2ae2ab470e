/*
 * Tells which groups are copies of one another, and which layers match between them, by comparing
 * text keys. The copy key of a group's first clip is looked for in the other clips, while the
 * layer key joins track, kind, content type and part names.
 */
#include "logic/group_copies.hpp"

#include <algorithm>

#include "qm/core/rec/desc.hpp"

namespace qm_core::logic {

using model::clip::Clip;
using model::clip::ClipContent;
using model::clip::ClipGroup;

std::string group_copy_key(const ClipGroup& group) {
  return group.copy_of ? *group.copy_of : group.id.to_string();
}

std::vector<GroupId> group_copy_ids(std::span<const Clip> clips, const GroupId& group) {
  const auto first = std::find_if(clips.begin(), clips.end(),
                                  [&](const Clip& c) { return c.group && c.group->id == group; });
  std::vector<GroupId> out;
  if (first == clips.end()) return out;
  const std::string key = group_copy_key(*first->group);
  for (const Clip& c : clips) {
    // The group itself is skipped by id, since its own clips share the key too.
    if (!c.group || c.group->id == group || group_copy_key(*c.group) != key) continue;
    if (std::find(out.begin(), out.end(), c.group->id) == out.end()) out.push_back(c.group->id);
  }
  return out;
}

std::string group_layer_key(const Clip& clip) {
  std::string key(model::clip::display_name(clip.track));
  key += '|';
  key += model::clip::display_name(clip.kind);
  key += '|';
  // A clip without content leaves this field empty but keeps both separators, so the later fields
  // don't shift.
  if (clip.content)
    key += describe(static_cast<const ClipContent*>(nullptr)).alts[clip.content->index()].name;
  key += '|';
  if (clip.group)
    for (std::size_t i = 0; i < clip.group->parts.size(); ++i) {
      if (i > 0) key += '/';
      key += clip.group->parts[i].name;
    }
  return key;
}

}  // namespace qm_core::logic
