// The cursor's loop position: when a video is meant to loop, the drawn pointer glides in the
// last moments back to where it was at the start, so the loop shows no jump. Exports tell the
// thread that draws their frames which piece of the timeline they cover.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "qm/core/model/project/project.hpp"

namespace qm_engine::scene {

// The exported piece: the first range's start and the last range's start and end (µs).
struct ExportSpan {
  bool present = false;
  std::int64_t first_start = 0;
  std::int64_t last_start = 0;
  std::int64_t last_end = 0;
  bool operator==(const ExportSpan&) const = default;
};

// The calling thread's span; a thread starts with none.
void set_export_span(const ExportSpan& span);
// Stores `span` as the thread's and gives the one it replaces.
ExportSpan export_thread_state_swap(const ExportSpan& span);

struct LoopGlide {
  std::int64_t source_time = 0;  // µs in the recording to glide towards
  float weight = 0;              // 0..1
  bool operator==(const LoopGlide&) const = default;
};

// Where the recording whose input log is at `input_path` plays next from time `t` (µs) on: of
// the clips that end after `t` and show a media item with that input log (byte for byte), the
// one with the smallest key max(t, its start), the earlier in the list on a tie; `best` is
// the search so far (none: nothing qualifies yet).
struct NextClip {
  const qm_core::model::clip::Clip* clip = nullptr;
  std::int64_t key = 0;
  bool operator==(const NextClip&) const = default;
};
std::optional<NextClip> next_clip_of_recording(
    std::span<const qm_core::model::clip::Clip> clips, std::int64_t t,
    std::span<const qm_core::model::media::MediaRef> media, const std::string& input_path,
    std::optional<NextClip> best = {});

// Where the pointer of the recording whose input log is at `input_path` glides to at timeline
// time `t` (µs), and how far: the recording where it plays when the loop starts. None outside
// the glide or when the project does not loop its cursor.
std::optional<LoopGlide> cursor_loop_glide(const qm_core::model::project::Project& project,
                                           std::int64_t t, const std::string& input_path);

}  // namespace qm_engine::scene
