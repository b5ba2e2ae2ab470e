// Picking clips out of a clip list: by id, lane, link, media or a property. Each walks the list
// once, in order, and answers a new list; "refs" point into the list passed in.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

// Whether `id` is one of `ids`.
bool id_listed(std::span<const ClipId> ids, const ClipId& id);

using ClipRefs = std::vector<const model::clip::Clip*>;

// One ref per id, in the ids' order; NotFound ("clip") for the first unknown id.
std::expected<ClipRefs, edit::CoreError> clips_by_ids(std::span<const ClipId> ids,
                                                      std::span<const model::clip::Clip> clips);
// The same, skipping unknown ids.
ClipRefs clips_by_ids_known(std::span<const ClipId> ids, std::span<const model::clip::Clip> clips);

struct CameraTarget {
  float x = 0, y = 0, width = 0, height = 0, depth = 0;  // x, y: the box's centre
  bool operator==(const CameraTarget&) const = default;
};
using DepthMap = std::map<ClipId, std::uint32_t>;

// One target per clip that exists and is in the depth map, in the ids' order; depth is
// (place − base) × spacing + the clip's own z.
std::vector<CameraTarget> camera_move_targets(std::span<const ClipId> ids,
                                              std::span<const model::clip::Clip> clips,
                                              const DepthMap& depth, float base, float spacing);

// Ids of the clips with a `preset_ref`; with `only`, of those among it.
std::vector<ClipId> preset_made_clip_ids(std::span<const model::clip::Clip> clips,
                                         std::optional<std::span<const ClipId>> only);

// The link of each chosen clip that has one, in list order.
std::vector<LinkId> link_ids_of_clips(std::span<const model::clip::Clip> clips,
                                      std::span<const ClipId> chosen);
// Ids of the clips whose link is among `links`, in list order.
std::vector<ClipId> clips_with_links(std::span<const model::clip::Clip> clips,
                                     std::span<const LinkId> links);

// The clips other than `clip` whose link is `link` and whose start and duration are those of
// `reference`.
ClipRefs linked_clips_with_same_span(std::span<const model::clip::Clip> clips,
                                     const model::clip::Clip& clip, const LinkId& link,
                                     const model::clip::Clip& reference);

// The chosen ids without the source clip's, order and repeats kept.
std::vector<ClipId> other_clip_ids(std::span<const ClipId> chosen, const model::clip::Clip& source);
// Copies of the clips not in `set` (an empty set copies all).
std::vector<model::clip::Clip> clips_outside_set_cloned(std::span<const model::clip::Clip> clips,
                                                        std::span<const ClipId> set);
// Lab-effect clips not left out whose target is one of the target clips.
ClipRefs lab_effects_targeting(std::span<const model::clip::Clip> clips,
                               std::span<const ClipId> leave_out, std::span<const ClipId> targets);

struct SourceSpan {
  const model::clip::Clip* clip = nullptr;
  Time from{};  // source_in
  Time to{};    // source_in + the source the duration covers (truncated, saturating)
  bool operator==(const SourceSpan&) const = default;
};
// Source spans of the clips of media `media` on the recording tracks.
std::vector<SourceSpan> media_clip_source_spans(std::span<const model::clip::Clip> clips,
                                                const MediaId& media);

}  // namespace qm_core::logic
