// Media the program carries and writes out as ordinary files when they are wanted: the stand-in
// presenter (a short clip of a person and the person's matte), used wherever a presenter clip is
// needed and none is at hand, and the fifty graphics pictures a person can add to a video.
// Files already in place with the right size are left, so a repeated call costs one look each.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "qm/core/model/media/media.hpp"

namespace qm_engine::stand_in {

// The media entry's id and folder ("quillmont-stand-in" in the system's temporary folder).
inline constexpr std::string_view person_media_id = "77777777-7777-4777-8777-777777777777";
inline constexpr std::string_view folder_name = "quillmont-stand-in";

// The carried videos: H.264 in MP4, 720 x 720, 2 frames a second, 40 frames, no sound.
std::string_view person_video();
std::string_view person_matte_video();

// Writes "person.mp4" and "person.matte.mp4" into the folder (made with its parents) unless
// each is there with its exact size, and answers the presenter's media entry: 20 s of video,
// its matte, and the face's box at time 0. Errors are the file system's words.
std::expected<qm_core::model::media::MediaRef, std::string> person_media();

// Writes the graphics pictures into `folder` (made with its parents) as "<name>.png", in their
// catalogue order, leaving each already there with its exact size; stops at the first file that
// cannot be written and answers why.
std::expected<void, std::string> install_graphics_pictures(const std::filesystem::path& folder);

}  // namespace qm_engine::stand_in
