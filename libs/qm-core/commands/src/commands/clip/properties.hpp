// Bodies of clip_modify (the general property editor) and clip_paste_properties, with the
// style merge and the paste of property parts that they are built from.
#pragma once

#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/clip_paste_properties.hpp"
#include "qm/core/model/clip/clip.hpp"

namespace qm_core::commands::clip {

// JSON Merge Patch of one key: null removes it, an object merges into an object already there
// (at every depth), anything else replaces it.
void merge_style(nlohmann::json& target, const std::string& key, const nlohmann::json& value);

// Copies the listed parts of `source` onto `target`, in list order.
void paste_parts(const model::clip::Clip& source, model::clip::Clip& target,
                 std::span<const clip_paste_properties::PropertyPart> parts);

}  // namespace qm_core::commands::clip
