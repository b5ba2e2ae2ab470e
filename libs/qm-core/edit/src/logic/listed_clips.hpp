// The routine that most clip-setting edits share: each listed clip is looked up for editing, a
// copy goes through the edit's change step, and every copy that really changed becomes one clip
// change, in list order. The timeline is only read.
#pragma once

#include <expected>
#include <span>
#include <utility>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/timeline.hpp"

namespace qm_core::logic {

// "clip_ids must list at least one item".
edit::CoreError empty_clip_ids_error();

// `step(Clip&)` changes a copy and cannot fail. A clip listed twice is changed twice from the
// same stored clip; an unknown clip or a locked lane ends the call with nothing returned.
template <class Step>
std::expected<edit::ChangeList, edit::CoreError> modify_listed_clips(
    const model::timeline::Timeline& timeline, std::span<const ClipId> clip_ids, Step&& step) {
  if (clip_ids.empty()) return std::unexpected(empty_clip_ids_error());
  edit::ChangeList list;
  for (const ClipId& id : clip_ids) {
    auto found = timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const model::clip::Clip& stored = **found;
    model::clip::Clip copy = stored;
    step(copy);
    if (!(copy == stored)) edit::push_clip_changed(list, stored, std::move(copy));
  }
  return list;
}

}  // namespace qm_core::logic
