// Small pictures of things that are not on the timeline (catalogue posters, tiles, frames of a
// preset tried on the project, a clip group): one worker thread draws them one at a time,
// keeping up to three GPU renderers by picture size, so every caller shares them.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/app_error.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/brand.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/decode/decoded_frame.hpp"

namespace qm_desktop::shots {

using qm_core::model::project::Project;

// The JPEG of the project at `time_us`: 384 wide, or (cropped) the visible clips' area of a
// 768-wide frame. Blocks until the worker has drawn it; the error text otherwise.
std::expected<std::vector<std::uint8_t>, std::string> render_poster(Project project,
                                                                    std::int64_t time_us,
                                                                    bool cropped);

// The picture's size for the project's shape: the height follows the aspect, made even.
std::pair<std::uint32_t, std::uint32_t> poster_size(const Project& project, bool cropped);

// Cuts the frame down to what the clips that show cover, with a 6 % margin, on even bounds;
// leaves it as it is when there is nothing to cut to.
void crop_to_content(qm_engine::decode::DecodedFrame& frame,
                     const std::vector<qm_core::model::clip::Clip>& clips);

// A preset laid into a throwaway copy of `source`'s look (on the target clip when one of that id
// is there), with the time at which it shows best (70 % of the way, or `at` into it).
struct PresetPreview {
  Project project;
  std::int64_t time_us = 0;
};
std::expected<PresetPreview, base::AppError> preset_preview(
    const Project& source, const std::string& preset_id, const nlohmann::json& values,
    const std::optional<std::string>& target, std::optional<std::int64_t> at);

// The look of a poster: the project's brand with a dark background and white text.
std::optional<qm_core::model::brand::Brand> neutral_poster_brand(
    const std::optional<qm_core::model::brand::Brand>& brand);

// One line appended to "qm-poster.log" in the temporary folder; failures are ignored.
void poster_log(const std::string& line);

}  // namespace qm_desktop::shots
