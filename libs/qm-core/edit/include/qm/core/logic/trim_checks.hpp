// The checks and steps shared by the commands that change which part of its file a clip shows
// or where its edges lie (slip, roll, slide, set duration, trim).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

// Reading up to this far past the end of a file is allowed.
inline constexpr Time source_end_tolerance = Time::from_us(20000);
// A piece of 15999 µs or less is shorter than a frame.
inline constexpr Time shortest_piece = Time::from_us(16000);
// The longest run of a heavy clip effect on an Effect layer.
inline constexpr Time heavy_effect_limit = Time::from_us(3000000);

// The clip (as it would be after the edit) reads neither before its file's start nor more than
// 20 ms past its end. Looped, play-once, picture clips and clips without known media pass.
std::expected<void, edit::CoreError> check_source_range(
    std::span<const model::media::MediaRef> media, const model::clip::Clip& clip);

// Moves the cut between `before` (ending at the cut) and `after` to `cut`; on success appends
// clip changed for both, in that order. Neither piece may become shorter than a frame, and
// both must stay inside their sources.
std::expected<void, edit::CoreError> roll_cut(const model::project::Project& project,
                                              const model::clip::Clip& before,
                                              const model::clip::Clip& after, Time cut,
                                              edit::ChangeList& changes);

// The other clips, in list order, that share the clip's link and have exactly its start and
// duration; empty without a link.
std::vector<const model::clip::Clip*> linked_clips_with_same_span(
    std::span<const model::clip::Clip> clips, const model::clip::Clip& clip);

// An Effect layer playing a heavy clip effect (or one without clip settings) lasts at most 3 s.
std::expected<void, edit::CoreError> check_heavy_effect_length(
    const model::project::Project& project, const model::clip::Clip& clip);

enum class Edge : std::uint8_t { start, end };

// The clip with one edge moved to timeline time `t`, narrowed through `Clip::keep_part` with
// the length of its media: the end must stay after the start ("the end must stay after the
// start of the clip"), the start before the end ("the start must stay before the end of the
// clip"); moving the start moves `start` and a skeleton's time offset along.
std::expected<model::clip::Clip, edit::CoreError> trim_edge(const model::project::Project& project,
                                                            const model::clip::Clip& clip,
                                                            Edge edge, Time t);

// Seconds with exactly three decimals ("0.500"), as the trim messages print them.
std::string seconds_text(std::int64_t us);

}  // namespace qm_core::logic
