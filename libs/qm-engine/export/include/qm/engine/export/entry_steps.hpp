// Steps every export runner takes around the frame loop: the media check (before anything is
// rendered), the MP4's codec, the chapters of the range, the display name of a path and the
// written file's size.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qm/core/model/project/project.hpp"
#include "qm/engine/encode/video_encoder.hpp"
#include "qm/engine/export/frame_loop.hpp"

namespace qm_engine::export_ {

// Media files of clips inside the ranges that cannot be read, in clip order. A deleted file
// passes (the export goes on without it); built-in media ("qm:...") needs no file. Each file is
// tried on a thread of its own, and a file that does not answer within `deadline` counts as
// unreadable, so a stuck drive cannot hang the export.
std::vector<std::string> check_media(const qm_core::model::project::Project& project,
                                     std::span<const Range> ranges,
                                     std::chrono::milliseconds deadline = std::chrono::seconds(20));

// The video codec an MP4 of width x height is written with here: H.264 where a hardware encoder
// for it opens, else VP9, which every computer writes (the sound is AAC either way).
encode::VideoCodec mp4_video_codec(std::uint32_t width, std::uint32_t height);

// Chapter markers inside [start, end), relative to start; "Start" at 0 when the first is later.
std::vector<encode::Chapter> chapters(const qm_core::model::project::Project& project,
                                      std::int64_t start_us, std::int64_t end_us);

// The last component of a path (invalid UTF-8 replaced), or the whole path when it has none.
std::string display_name(const std::string& path);

// The file's length in bytes; 0 when it cannot be read.
std::uint64_t file_len(const std::string& path);

}  // namespace qm_engine::export_
