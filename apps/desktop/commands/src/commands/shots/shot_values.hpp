// A saved shot's values filled into its layers: each value checked against its variable and
// written into every field the variable sets, media values probed and added to the shot's media
// once, and every layer a variable sets keeping a record of it with its value now.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>

#include "qm/core/model/media/media.hpp"
#include "qm/core/model/preset/saved_preset.hpp"

namespace qm_desktop::shots {

// What a file is as media, or the reason it isn't.
using MediaProbe = std::function<std::expected<qm_core::model::media::MediaRef, std::string>(
    const std::string& path)>;

// The plain text of the first value that doesn't fit; the preset is left as it was then.
std::expected<void, std::string> fill_shot_values(qm_core::model::preset::Preset& preset,
                                                  const std::map<std::string, std::string>& values,
                                                  const MediaProbe& probe);

// The media probe of the engine, its refusal worded with the file's name.
std::expected<qm_core::model::media::MediaRef, std::string> probe_value_media(
    const std::string& path);

}  // namespace qm_desktop::shots
