// Writing a change list into a project, and the edit summary of a change list. This is the only
// place where an edit reaches the project: the edit document calls it for every command, for
// undo (with the inverted list) and for redo.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_core::edit {

// The ids an edit touched, each once in first-seen order, and three project-level flags.
struct Touched {
  std::vector<ClipId> clips{};
  std::vector<model::timeline::LaneKey> lanes{};
  std::vector<MediaId> media{};
  std::vector<MarkerId> markers{};
  std::vector<ShortId> shorts{};
  std::vector<ZoomId> zooms{};
  std::vector<EffectId> effects{};
  bool play_area_changed = false;  // play area or beat
  bool stack_changed = false;
  bool project_changed = false;  // background, folders, aspect, backdrop, presentation, effects

  // Appends the ids of `other` not yet present and ors the flags.
  void merge(const Touched& other);

  bool operator==(const Touched&) const = default;
};

namespace patch {

// Writes the entries in list order, then sorts the clips (track, lane, start, id) and the
// effects (id). A missing target ends the write with NotFound ("clip", "media", "marker",
// "short", "zoom" and the id): the entries before it stay written and nothing is sorted.
std::expected<void, CoreError> apply(const ChangeList& list, model::project::Project& project);
// The same write; it also notes in the entries what their inverses need to put the project back
// exactly: where each removed record stood, and whether a changed lane had a stored state.
std::expected<void, CoreError> apply(ChangeList& list, model::project::Project& project);

// The NotFound that `apply` would stop with, found without writing anything (entries of the
// list that add or remove records count for the ones behind them).
std::optional<CoreError> missing_target(const ChangeList& list,
                                        const model::project::Project& project);

// `apply` that writes either the whole list or, on a missing target, nothing.
std::expected<void, CoreError> apply_whole(const ChangeList& list,
                                           model::project::Project& project);
std::expected<void, CoreError> apply_whole(ChangeList& list, model::project::Project& project);

// What the writer may take as known of the clips' order before a write.
enum class ClipsBefore : std::uint8_t {
  unknown,   // every clip is compared after the write
  in_order,  // only the clips the list wrote are compared with their neighbours
};
// `apply_whole` on a project whose clips the caller knows to stand in the written order, as every
// write leaves them: the order is then looked at only where the list wrote.
std::expected<void, CoreError> apply_whole(ChangeList& list, model::project::Project& project,
                                           ClipsBefore before);

Touched touched(const ChangeList& list);

// The list that undoes `list` (see invert_changes).
inline ChangeList invert(const ChangeList& list) { return invert_changes(list); }

// The identity of a project effect definition.
EffectId effect_id(const model::project::ProjectEffect& effect);

}  // namespace patch

}  // namespace qm_core::edit
