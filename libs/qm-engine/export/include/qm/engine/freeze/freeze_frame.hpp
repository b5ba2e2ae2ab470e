// The still picture a freeze frame shows: one frame of a video clip, decoded at the moment it
// holds, turned upright and saved as a PNG picture beside the project's media. The picture's
// name follows from the video's name and the source time alone, so the same moment is decoded
// once and its picture reused.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "qm/core/ids.hpp"
#include "qm/core/model/media/media.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_engine::freeze_frame {

// "media" in the project's folder; without one, "Freeze frames" in the program's videos folder.
std::filesystem::path picture_folder(const std::optional<std::filesystem::path>& project_folder);

// "Freeze <video's stem> <seconds, three decimals>s.png"; the stem with bytes that aren't UTF-8
// replaced, "video" when the path has none.
std::string picture_file_name(const std::string& media_path, std::int64_t source_us);

// The picture of the clip's frame at timeline time `at_us`, saved into `folder` (made when
// missing) unless it is there already, as the media entry a probe of the file makes. Failures
// are texts: "no clip <id>", "freeze frame needs a video clip", the decoder's, "no frame there",
// "bad frame size", the file system's or the picture writer's, and the probe's.
std::expected<qm_core::model::media::MediaRef, std::string> make_picture(
    const qm_core::model::project::Project& project, const qm_core::ClipId& clip_id,
    std::int64_t at_us, const std::filesystem::path& folder);

}  // namespace qm_engine::freeze_frame
