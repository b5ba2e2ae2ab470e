// Arguments of `media_set_faces`: where the main face is through a video.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::media::media_set_faces {

// A still picture taken from the video.
struct StillFile {
  std::string path{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const StillFile&) const = default;
};

struct MediaSetFaces {
  MediaId media_id{};
  std::vector<model::media::FaceSample> faces{};  // in time order
  std::vector<StillFile> stills{};                // added in a folder of their own
  bool operator==(const MediaSetFaces&) const = default;
};

const rec::RecordDesc& describe(const StillFile*);
const rec::RecordDesc& describe(const MediaSetFaces*);

// The body (commands/media/media_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const MediaSetFaces& args);

}  // namespace qm_core::commands::media::media_set_faces
